#pragma once
// Crash report values: named, fixed-size texts that any part of the program registers once and
// keeps up to date, so that a bug report made at any moment, even from a crash, carries them
// without calling back into the failing code.
//
// Storage is one static pool of 102400 bytes taken at registration. Setting and appending take no
// lock and never allocate (they format into a stack buffer of capacity + 1 characters), so they
// may run every frame on any thread; a value written while a report reads it may read half old,
// half new. Registration, lookup and reading for a report take one lock and may allocate.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t k_ErrorReportValuePoolSize = 102400;
constexpr int32_t k_MaxErrorReportValues = 1000;
// Values with a capacity above this travel as attachments named after the value.
constexpr int32_t k_ErrorReportValueAttachmentThreshold = 256;

// Registers a value of `capacity` characters and returns its index. A name registered twice is an
// assertion and gives the existing index; beyond 1000 values it is an assertion and gives -1. An
// exhausted pool is logged and the value gets what is left (possibly nothing).
int32_t RegisterErrorReportValue(const char* name, int32_t capacity);
// The index of a registered name; an unknown name is an assertion and gives -1.
int32_t GetErrorReportValueIndex(const char* name);

// Replaces the text (cut to the capacity). An invalid index does nothing.
void SetErrorReportValue(int32_t index, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetErrorReportValue(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends to the text; when full, the oldest characters are overwritten (the value keeps its
// newest `capacity` characters).
void AppendErrorReportValue(int32_t index, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendErrorReportValue(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The value's text, oldest character first. Empty for an invalid index.
std::string ReadErrorReportValue(int32_t index);
int32_t GetErrorReportValueCapacity(int32_t index);

// What a bug report receives of each value: an attachment (capacity above 256, named after the
// value) or a value element.
class ErrorReportValueSink
{
public:
    virtual ~ErrorReportValueSink() = default;
    virtual void AddValue(const char* name, const std::string& text) = 0;
    virtual void AddAttachment(const char* name, const std::string& bytes) = 0;
};

// Under the values lock, hands every registered value to the sink in registration order.
// Attachments carry at most 200000 bytes (the head).
void AddErrorReportValuesToReport(ErrorReportValueSink& report);

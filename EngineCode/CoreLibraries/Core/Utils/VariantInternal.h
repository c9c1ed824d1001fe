#pragma once
// Helpers shared by the Variant sources (storage access, locale-free number scans, archive
// framing checks). Not part of the Variant interface.

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace variantinternal
{
// The payload read as T. A payload shorter than T (only possible through Reserve and
// SetTypeCode) gives its own bytes followed by zeros instead of reading past the buffer.
template <typename T> T ReadPayload(const Variant& v)
{
    T value{};
    const uint32_t size = v.GetSize();
    std::memcpy(&value, v.GetPayload(), size < sizeof(T) ? size : sizeof(T));
    return value;
}

// The text of a T_STRING payload as a zero-terminated string. Points into the payload when it
// ends with its terminator (always, for values built by the setters or UnflattenFrom); otherwise
// holds a bounded copy.
class TerminatedText
{
public:
    explicit TerminatedText(const Variant& v);
    const char* c_str() const { return m_Text; }
    // Bytes before the first zero.
    size_t length() const { return std::strlen(m_Text); }

private:
    std::string m_Copy;
    const char* m_Text = "";
};

bool EqualsNoCase(const char* text, const char* lowerWord);

// C scan conversions in the C locale: leading white space skipped, the longest valid prefix
// used, no conversion gives 0. "%d"/"%lld" is the signed scan (out-of-range values saturate at
// the 64-bit limits; narrower readers take the low bits), "%u"/"%Lu" the unsigned one (a minus
// sign negates modulo 2^64), "%f" and "%lf" the float and double scans.
int64_t ScanDecimalSigned(const char* text);
uint64_t ScanDecimalUnsigned(const char* text);
float ScanFloat(const char* text);
double ScanDouble(const char* text);

// Whether a payload of `size` bytes is a well-formed value of the kind `type`: fixed kinds need
// their exact size, a text needs its terminating zero, void needs size 0. Archives are checked
// when they are read; unknown codes carry opaque bytes.
bool PayloadFitsType(uint32_t type, const unsigned char* bytes, uint32_t size);

// Layout of a field block inside an archive: a 28-byte header of 32-bit words (link, capacity,
// field size, item size, count, type, name length byte), then the name, then the items.
constexpr uint32_t k_FieldHeaderSize = 28;
constexpr uint32_t k_CapacityOffset = 4;
constexpr uint32_t k_FieldSizeOffset = 8;
constexpr uint32_t k_ItemSizeOffset = 12;
constexpr uint32_t k_CountOffset = 16;
constexpr uint32_t k_TypeOffset = 20;
constexpr uint32_t k_NameLengthOffset = 24;

inline uint32_t ReadWord(const unsigned char* p)
{
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}
inline void WriteWord(unsigned char* p, uint32_t value) { std::memcpy(p, &value, 4); }

// One field of an archive in place: its first byte (the link word of its 28-byte header) and its
// field size.
struct ArchiveField
{
    const unsigned char* bytes;
    uint32_t size;
};

// The one framing of archives, shared by Message unflattening and archive equality. The first
// word is the total (counting itself) and must lie inside `length`; from offset 4 every field
// needs a whole 28-byte header, a field size of at least 28 that stays inside the total, and a
// name, fixed items (count x item size) or chain of variable-item lengths inside its field size.
// `fields` receives the well-formed fields before the first fault, in archive order, and
// `bytesRead` the offset reached (4 after the total word, 0 when not even that was given). True
// when the walk ended exactly at the total.
bool FrameArchive(const void* data, uint32_t length, std::vector<ArchiveField>& fields, uint32_t& bytesRead);

// Message equality of two archives without building the messages: each archive is framed as
// Message unflattening frames it (an archive whose total, fields or items do not fit the bytes
// reads as the empty message), then the fields are compared pair by pair in order: same count,
// same field size and identical bytes from the name on.
bool ArchivesEqual(const void* a, uint32_t aSize, const void* b, uint32_t bSize);
} // namespace variantinternal

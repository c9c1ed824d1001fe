#pragma once
// The one handler every failed run-time check ends in.

#include <cstdint>

enum AssertFlags : uint32_t
{
    e_AssertSilent = 0x01, // report and continue without asking
    e_AssertFatal = 0x02,  // end the process unless the answer is continue or debug
    e_AssertHideContinue = 0x04,
    e_AssertNoBugReport = 0x08,
    e_AssertReturnOnDebug = 0x10, // answer debug returns 2 instead of breaking
    e_AssertIgnoreReportedSites = 0x20,
};

enum AssertAnswer : int32_t
{
    e_AssertAnswerContinue = 1,
    e_AssertAnswerDebug = 2,
    e_AssertAnswerQuit = 3,
};

// Returns 1 when the program goes on (2 after a debug answer that flag 0x10 turned into a return).
int32_t HandleAssert(const char* expression, const char* file, int32_t line, uint32_t flags);

using AssertAnswerCallback = int32_t (*)();
void SetAssertAnswerCallback(AssertAnswerCallback callback);

// Called for every failed check with the handler's inputs, before the reported-site filter.
// Tests install one to record reports; the program installs none.
using AssertObserver = void (*)(const char* expression, const char* file, int32_t line, uint32_t flags);
void SetAssertObserver(AssertObserver observer);

// Accessors of the current record.
const char* GetAssertExpression();
const char* GetAssertFile();
int32_t GetAssertLine();
uint32_t GetAssertFlags();
bool IsInAssert();
// Sets e_AssertNoBugReport on the current record (the dialog's "no bug report" choice).
void SuppressBugReport();

// Reports `cond` through the handler with the given flags when it is false.
#define PAVO_ASSERT_FLAGS(cond, flags)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
            HandleAssert(#cond, __FILE__, __LINE__, (flags));                                                          \
    } while (0)
#define PAVO_ASSERT(cond) PAVO_ASSERT_FLAGS(cond, e_AssertSilent)

#pragma once
// The one handler every failed run-time check ends in.

#include <cstdint>
#include <exception>

class HTTPSubmit_c;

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
// A call site is reported once per process; a reported failure carries a bug report (in the
// background for silent checks, through the shared report and the files callback otherwise).
int32_t HandleAssert(const char* expression, const char* file, int32_t line, uint32_t flags);
// The wide-text form: both texts are converted to UTF-8 (null stays null).
int32_t HandleAssertW(const wchar_t* expression, const wchar_t* file, int32_t line, uint32_t flags);

// Reports an exception that a library would otherwise have thrown: "false", a newline,
// "boost::throw_exception: <what()>" and a newline, as a silent check; nothing is thrown.
void ReportLibraryException(const std::exception& exception);

// The answer to a failed check that is not silent: 1 continue, 2 debug, 3 quit.
using AssertAnswerCallback = int32_t (*)();
void SetAssertAnswerCallback(AssertAnswerCallback callback);
AssertAnswerCallback GetAssertAnswerCallback();
// The crash path asks it whether to send a crash report: 5 sends, any other answer does not.
// InstallErrorHandlers asks it for the crash the previous run left, so a program that wants to
// answer sets it before that call (InstallErrorHandlers sets a default, answering 3, only when
// none is set).
enum CrashReply : int32_t
{
    e_CrashReplyDontSend = 4,
    e_CrashReplySend = 5,
};
using CrashReplyCallback = int32_t (*)();
void SetCrashReplyCallback(CrashReplyCallback callback);
CrashReplyCallback GetCrashReplyCallback();
// Adds the program's files and values to a report before it is sent.
using BugReportFilesCallback = void (*)(HTTPSubmit_c& report);
void SetBugReportFilesCallback(BugReportFilesCallback callback);
BugReportFilesCallback GetBugReportFilesCallback();
// Takes the files callback's place for the report of the crash the previous run left, which is
// made at the next start: the values of the crashed run are the ones its crash callback saved,
// not those of the process that sends the report. Unset (the default): the files callback runs.
void SetCrashReportFilesCallback(BugReportFilesCallback callback);
BugReportFilesCallback GetCrashReportFilesCallback();

// The texts the dialogs fill and the reports read: report type (512 characters), user comment
// (65536) and e-mail address (1024), cut to their sizes; null stores an empty text. The getters'
// texts stay valid until the next setter call.
void SetBugReportType(const char* text);
void SetBugReportComment(const char* text);
void SetBugReportEmail(const char* text);
const char* GetBugReportType();
const char* GetBugReportComment();
const char* GetBugReportEmail();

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

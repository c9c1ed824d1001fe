#pragma once
// The client's answers to the engine's assertion and crash handling: the "Assertion Failed..."
// dialog, the crash dialog, and the crash callback.
//
// The dialogs need text fields, which the game window does not offer at the moment of a failure,
// so a separate reporter program ("PavoBugReporter", beside the client's executable) shows them.
// It is started with posix_spawn; the asking thread waits for its answer with the watchdog told
// that it waits. Without a display (neither DISPLAY nor WAYLAND_DISPLAY) or when the program
// cannot run, there is no dialog: the assertion hook answers 4 and the crash hook follows the
// configuration (a report is sent when bug reports are on).
//
// The e-mail address typed in either dialog is remembered for the user in the key-value file of
// the user registry, key "Software\Orvell\Corvane", value "BugReportEmailAddress".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ClientErrorHandling
{
// What the hooks need from the rest of the client; the program sets them once the platform
// exists. Unset: configuration not loaded, no automatic login, no "autotest".
struct HookSources
{
    // True once the universe configuration is loaded.
    std::function<bool()> m_ConfigurationLoaded;
    // UniversalConfig_t::IsBugReportOn (asked only once the configuration is loaded).
    std::function<bool()> m_BugReportOn;
    // The automatic-login user name (option "username" or the scripted auto-login).
    std::function<std::string()> m_AutoLoginUserName;
};
void SetHookSources(HookSources sources);

// The dialogs' results.
enum DialogResult : int32_t
{
    e_DialogContinue = 1,
    e_DialogDebug = 2,
    e_DialogQuit = 3,
    e_DialogNone = 4, // assertion: no dialog; crash: do not send
    e_DialogSend = 5,
};

// The assertion hook (any thread): 4 at once while the configuration is not loaded or bug
// reports are off; otherwise stores the report kind "ClientAssert", shows the dialog and applies
// its choice (suppressing the report, comment, e-mail address, remembered address).
int32_t ShowAssertionDialog();
// The crash-report hook: 5 without a dialog when an automatic-login user name is set; otherwise
// the crash dialog's answer (5 send, 4 do not send).
int32_t ShowCrashDialog();
// The crash callback, inside the crash signal handler after the crash files are written: unless
// the process runs with "autotest", saves the client values for the next start's report; under
// "autotest" it removes the crash dump so that no report is made. Then ends the process with
// exit code 0 (the launcher learns of the crash from "status.bin"). Async-signal-safe.
void OnClientCrash(int signal);

// The program's start of error handling, replacing a bare InstallErrorHandlers: reads "autotest"
// and "username" from the arguments (the platform parses them only later), sets the crash hook
// and the crash report's values callback, installs the engine's handlers with OnClientCrash,
// then the assertion hook and the report-values hook, and takes a first crash snapshot. Answers
// InstallErrorHandlers' result. Main thread, before other threads exist.
bool InstallClientErrorHandling(int32_t argc, char** argv);

// The remembered e-mail address ("" when none of string type is stored); a failed write is ignored.
std::string ReadRememberedEmail();
void WriteRememberedEmail(const std::string& email);

// What the reporter program answered.
struct ReporterAnswer
{
    int32_t m_Result = 0;
    bool m_NoReport = false;
    std::string m_Comment;
    std::string m_Email;
};
// Runs the reporter program with `arguments` (after the program name) and reads its answer.
// False when there is no display, the program cannot start, or it gives no valid answer.
bool RunReporter(const std::vector<std::string>& arguments, ReporterAnswer& answer);
// Parses the reporter's output; false for anything malformed (bounded by the bytes given).
bool ParseReporterAnswer(const std::string& output, ReporterAnswer& answer);
// Test seam: the reporter program's path (default: "PavoBugReporter" beside the executable).
void SetReporterProgramPath(const std::string& path);
std::string GetReporterProgramPath();
} // namespace ClientErrorHandling

#include "PavoCode/client/ErrorHandling/ErrorDialogs.h"

#include "PavoCode/client/ErrorHandling/ClientBugReport.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

extern char** environ;

namespace ClientErrorHandling
{
namespace
{
constexpr const char* k_RegistryKey = "Software\\Orvell\\Corvane";
constexpr const char* k_EmailValueName = "BugReportEmailAddress";
constexpr size_t k_EmailCapacity = 1024;
// The comment (65535), the address (1023) and the answer's own lines.
constexpr size_t k_MaxAnswerBytes = 65535 + 1023 + 256;

struct HookState
{
    std::mutex m_Lock;
    HookSources m_Sources;
    std::string m_ReporterPath;
    // From the arguments at installation; the sources take over once set.
    std::string m_ArgumentUserName;
};

HookState& GetHookState()
{
    static HookState s_State;
    return s_State;
}

// Read by the crash callback inside the signal handler, so a plain flag set once at start.
std::atomic<bool> g_AutoTest{false};
std::atomic<bool> g_InCrash{false};

HookSources CopySources()
{
    HookState& state = GetHookState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return state.m_Sources;
}

bool BugReportsOn(const HookSources& sources)
{
    if (!sources.m_ConfigurationLoaded || !sources.m_ConfigurationLoaded())
        return false;
    return !sources.m_BugReportOn || sources.m_BugReportOn();
}

std::string AutoLoginUserName()
{
    const HookSources sources = CopySources();
    if (sources.m_AutoLoginUserName)
        return sources.m_AutoLoginUserName();
    HookState& state = GetHookState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return state.m_ArgumentUserName;
}
bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

std::string DefaultReporterPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "PavoBugReporter";
    std::string executable(path, static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    return (slash == std::string::npos ? std::string() : executable.substr(0, slash + 1)) + "PavoBugReporter";
}

// Keeps the watchdog from taking the wait for the player for a hang.
class WatchdogWaitScope
{
public:
    WatchdogWaitScope() { watchdog::SetWaiting(true); }
    ~WatchdogWaitScope() { watchdog::SetWaiting(false); }
    WatchdogWaitScope(const WatchdogWaitScope&) = delete;
    WatchdogWaitScope& operator=(const WatchdogWaitScope&) = delete;
};

// "<key> <number>\n" at `at`; moves past it.
bool ReadNumberLine(const std::string& text, size_t& at, const char* key, uint64_t& value)
{
    const size_t keyLength = std::strlen(key);
    if (text.compare(at, keyLength, key) != 0 || at + keyLength >= text.size() || text[at + keyLength] != ' ')
        return false;
    const size_t end = text.find('\n', at + keyLength + 1);
    if (end == std::string::npos)
        return false;
    const char* first = text.data() + at + keyLength + 1;
    const char* last = text.data() + end;
    const auto [pointer, error] = std::from_chars(first, last, value);
    if (error != std::errc() || pointer != last || first == last)
        return false;
    at = end + 1;
    return true;
}

// "<key> <length>\n<bytes>\n", the length bounded by what is left.
bool ReadBlock(const std::string& text, size_t& at, const char* key, size_t limit, std::string& value)
{
    uint64_t length = 0;
    if (!ReadNumberLine(text, at, key, length) || length > limit || length + 1 > text.size() - at)
        return false;
    value.assign(text, at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    if (text[at] != '\n')
        return false;
    ++at;
    return true;
}

void ApplyCommentAndEmail(const ReporterAnswer& answer)
{
    SetBugReportComment(answer.m_Comment.c_str());
    SetBugReportEmail(answer.m_Email.c_str());
    WriteRememberedEmail(answer.m_Email);
}
} // namespace

void SetHookSources(HookSources sources)
{
    HookState& state = GetHookState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_Sources = std::move(sources);
}

std::string ReadRememberedEmail()
{
    std::string email;
    if (!userregistry::ReadValue(k_RegistryKey, k_EmailValueName, email, k_EmailCapacity))
        return std::string();
    return email;
}

void WriteRememberedEmail(const std::string& email)
{
    userregistry::WriteValue(k_RegistryKey, k_EmailValueName, email);
}

void SetReporterProgramPath(const std::string& path)
{
    HookState& state = GetHookState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_ReporterPath = path;
}

std::string GetReporterProgramPath()
{
    HookState& state = GetHookState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    if (state.m_ReporterPath.empty())
        state.m_ReporterPath = DefaultReporterPath();
    return state.m_ReporterPath;
}

bool ParseReporterAnswer(const std::string& output, ReporterAnswer& answer)
{
    size_t at = 0;
    uint64_t result = 0;
    uint64_t noReport = 0;
    ReporterAnswer parsed;
    if (!ReadNumberLine(output, at, "result", result) || result < e_DialogContinue || result > e_DialogSend)
        return false;
    if (!ReadNumberLine(output, at, "noreport", noReport) || noReport > 1)
        return false;
    if (!ReadBlock(output, at, "comment", 65535, parsed.m_Comment))
        return false;
    if (!ReadBlock(output, at, "email", k_EmailCapacity - 1, parsed.m_Email))
        return false;
    if (at != output.size())
        return false;
    parsed.m_Result = static_cast<int32_t>(result);
    parsed.m_NoReport = noReport == 1;
    answer = std::move(parsed);
    return true;
}

bool RunReporter(const std::vector<std::string>& arguments, ReporterAnswer& answer)
{
    if (!HasDisplay())
        return false;
    const std::string program = GetReporterProgramPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto the standard output clears close-on-exec for the child's copy only.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0)
    {
        ::close(pipeFds[0]);
        if (dbShouldOutput(dbCODEWARNING, CodeName::Main))
            dbPrintf(dbCODEWARNING, CodeName::Main, "Cannot start the bug reporter '%s': %s", program.c_str(),
                     std::strerror(spawned));
        return false;
    }

    std::string output;
    char buffer[4096];
    bool tooLong = false;
    for (;;)
    {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output.size() + static_cast<size_t>(got) > k_MaxAnswerBytes)
            tooLong = true; // keep draining so that the reporter can end
        else
            output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return ParseReporterAnswer(output, answer);
}

int32_t ShowAssertionDialog()
{
    if (!BugReportsOn(CopySources()))
        return e_DialogNone;
    WatchdogWaitScope wait;
    SetBugReportType("ClientAssert");

    const uint32_t flags = GetAssertFlags();
    char location[1200];
    std::snprintf(location, sizeof(location), "%s (%d)", GetAssertFile(), GetAssertLine());
    ReporterAnswer answer;
    // Flags 0x2 and 0x4 mark a failure the program cannot continue after.
    if (!RunReporter({"assert", location, GetAssertExpression(), (flags & 0x6) ? "0" : "1",
                      IsDebuggerAttached() ? "1" : "0", ReadRememberedEmail()},
                     answer))
        return e_DialogNone;
    if (answer.m_Result != e_DialogContinue && answer.m_Result != e_DialogDebug && answer.m_Result != e_DialogQuit)
        return e_DialogNone;
    if (answer.m_Result != e_DialogDebug)
    {
        if (answer.m_NoReport)
            SuppressBugReport();
        ApplyCommentAndEmail(answer);
    }
    return answer.m_Result;
}

int32_t ShowCrashDialog()
{
    if (!AutoLoginUserName().empty())
        return e_DialogSend;
    WatchdogWaitScope wait;
    ReporterAnswer answer;
    if (!RunReporter({"crash", ReadRememberedEmail()}, answer))
    {
        // No dialog: the configuration decides. Before it is loaded (the report of a previous
        // run's crash is made at start) the setting's default holds: reports are on.
        const HookSources sources = CopySources();
        const bool loaded = sources.m_ConfigurationLoaded && sources.m_ConfigurationLoaded();
        const bool on = !loaded || !sources.m_BugReportOn || sources.m_BugReportOn();
        return on ? e_DialogSend : e_DialogNone;
    }
    if (answer.m_Result != e_DialogSend)
        return e_DialogNone;
    ApplyCommentAndEmail(answer);
    return e_DialogSend;
}

void OnClientCrash(int)
{
    // The engine's handler lets one crashing thread through; this guard keeps the callback to one
    // pass should it ever be reached twice.
    if (g_InCrash.exchange(true))
    {
        for (;;)
        {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    if (g_AutoTest.load())
    {
        // Automated runs make no crash report; the launcher status is written already.
        ::unlink("MiniDump.dmp");
    }
    else
    {
        ClientBugReport::WriteCrashSnapshot();
    }
    ::_exit(0);
}

bool InstallClientErrorHandling(int32_t argc, char** argv)
{
    {
        CommandLine commandLine;
        commandLine.SetFromArgs(argv, argc);
        g_AutoTest.store(commandLine.IsSet("autotest"));
        HookState& state = GetHookState();
        std::lock_guard<std::mutex> lock(state.m_Lock);
        state.m_ArgumentUserName = commandLine.GetArg("username");
    }
    SetCrashReplyCallback(&ShowCrashDialog);
    SetCrashReportFilesCallback(&ClientBugReport::AddCrashValues);
    const bool watchdogStarted = InstallErrorHandlers(&OnClientCrash);
    // InstallErrorHandlers set its own assertion answer; the client's replaces it.
    SetAssertAnswerCallback(&ShowAssertionDialog);
    SetBugReportFilesCallback(&ClientBugReport::AddClientValuesHook);
    ClientBugReport::RefreshCrashSnapshot();
    return watchdogStarted;
}
} // namespace ClientErrorHandling

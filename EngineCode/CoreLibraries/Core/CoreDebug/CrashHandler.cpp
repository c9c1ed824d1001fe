#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashDump.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

extern "C" [[noreturn]] void __cxa_pure_virtual();

namespace
{
// The source file that the reports of the run-time handlers name.
constexpr const char* k_ErrorFile = "EngineCode/CoreLibraries/Core/CoreDebug/Error.Windows";
constexpr const char* k_AbortText = "Abnormal program termination (SIGABRT).";
constexpr size_t k_AltStackSize = 256 * 1024;
// A segmentation fault this close to the stack pointer is the stack running out.
constexpr uint64_t k_StackOverflowReach = 64 * 1024;

// The watchdog's check interval, warning limit and alarm limit in milliseconds.
constexpr int32_t k_WatchdogCheckMs = 5000;
constexpr int32_t k_WatchdogWarningMs = 10000;
constexpr int32_t k_WatchdogAlarmMs = 20000;
// Attachment limits of the crash report.
constexpr uint32_t k_CrashTextLimit = 200000;
constexpr uint32_t k_CrashDumpLimit = 921600;

constexpr int k_CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int k_HandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGINT, SIGTERM};
constexpr size_t k_HandledCount = sizeof(k_HandledSignals) / sizeof(k_HandledSignals[0]);

std::mutex g_InstallMutex;
bool g_Installed = false;
struct sigaction g_Previous[k_HandledCount];
std::terminate_handler g_PreviousTerminate = nullptr;

std::atomic<CrashCallback> g_Callback{nullptr};
std::atomic<bool> g_PureCallInstalled{false};
std::atomic<pid_t> g_CrashingThread{0};
std::atomic<int> g_ShutdownSignal{0};
std::atomic<bool> g_ShutdownLogged{false};

// Taken at installation: neither the map nor the dump may be built inside the handler.
CodeModule g_Modules[CrashDumpHeader::k_MaxModules];
uint32_t g_ModuleCount = 0;
CrashDumpHeader g_Dump;
void* g_FrameScratch[CrashDumpHeader::k_MaxFrames];

pid_t CurrentKernelThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

int CreateFile(const char* name)
{
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// 16 upper-case hex digits, async-signal-safe.
void FormatHex16(uint64_t value, char* out)
{
    static const char k_Digits[] = "0123456789ABCDEF";
    for (int i = 15; i >= 0; --i)
    {
        out[i] = k_Digits[value & 0xF];
        value >>= 4;
    }
}

void RestoreSignalHandlers()
{
    for (size_t i = 0; i < k_HandledCount; ++i)
        sigaction(k_HandledSignals[i], &g_Previous[i], nullptr);
}

void SetDefaultAction(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Lets the signal end the process the way it would have without us: it is raised again with the
// default action and delivered when the handler returns (it is blocked while the handler runs).
void ReRaise(int signal)
{
    SetDefaultAction(signal);
    ::syscall(SYS_tgkill, ::getpid(), CurrentKernelThreadId(), signal);
}

void FillDump(int signal, const siginfo_t* info, const ucontext_t* context)
{
    CrashDumpHeader& dump = g_Dump;
    std::memset(&dump, 0, sizeof(dump));
    std::memcpy(dump.m_Magic, CrashDumpHeader::k_Magic, sizeof(dump.m_Magic));
    dump.m_Signal = signal;
    dump.m_SignalCode = info ? info->si_code : 0;
    dump.m_FaultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    dump.m_AccessKind = e_AccessUnknown;

    if (context != nullptr)
    {
        const greg_t* regs = context->uc_mcontext.gregs;
        static const int k_Map[e_RegisterCount] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                                   REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13,
                                                   REG_R14, REG_R15, REG_RSP, REG_RBP, REG_RIP};
        for (uint32_t i = 0; i < e_RegisterCount; ++i)
            dump.m_Registers[i] = static_cast<uint64_t>(regs[k_Map[i]]);
        const uint64_t segments = static_cast<uint64_t>(regs[REG_CSGSFS]);
        uint16_t ds = 0;
        uint16_t es = 0;
        asm volatile("mov %%ds, %0" : "=r"(ds));
        asm volatile("mov %%es, %0" : "=r"(es));
        dump.m_Segments[0] = static_cast<uint32_t>(segments & 0xFFFF);
        dump.m_Segments[1] = ds;
        dump.m_Segments[2] = es;
        dump.m_Segments[3] = static_cast<uint32_t>((segments >> 32) & 0xFFFF);
        dump.m_Segments[4] = static_cast<uint32_t>((segments >> 16) & 0xFFFF);
        dump.m_Segments[5] = static_cast<uint32_t>((segments >> 48) & 0xFFFF);
        dump.m_Flags = static_cast<uint32_t>(regs[REG_EFL]);
        // A page fault's error code tells a write (bit 1) and an instruction fetch (bit 4).
        if (signal == SIGSEGV && regs[REG_TRAPNO] == 14)
        {
            const uint64_t error = static_cast<uint64_t>(regs[REG_ERR]);
            dump.m_AccessKind = (error & 0x10) ? e_AccessExecute : (error & 0x2) ? e_AccessWrite : e_AccessRead;
        }
    }
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    dump.m_FpuControl = control;

    uint8_t probe = 0;
    dump.m_FaultReadable = SafeReadMemory(&probe, reinterpret_cast<const void*>(dump.m_FaultAddress), 1) ? 1 : 0;
    const uint64_t stackPointer = dump.m_Registers[e_RegRsp];
    dump.m_StackReadable =
        SafeReadMemory(dump.m_StackWords, reinterpret_cast<const void*>(stackPointer), sizeof(dump.m_StackWords)) ? 1
                                                                                                                  : 0;
    if (!dump.m_StackReadable)
        std::memset(dump.m_StackWords, 0, sizeof(dump.m_StackWords));

    const uint64_t distance =
        dump.m_FaultAddress > stackPointer ? dump.m_FaultAddress - stackPointer : stackPointer - dump.m_FaultAddress;
    const bool nearStack = signal == SIGSEGV && stackPointer != 0 && distance <= k_StackOverflowReach;
    dump.m_ExceptionCode = GetExceptionCodeForSignal(signal, dump.m_SignalCode, nearStack);

    dump.m_FrameCount = WalkFramePointers(static_cast<uintptr_t>(dump.m_Registers[e_RegRip]),
                                          static_cast<uintptr_t>(dump.m_Registers[e_RegRbp]), g_FrameScratch,
                                          CrashDumpHeader::k_MaxFrames);
    for (uint32_t i = 0; i < dump.m_FrameCount; ++i)
        dump.m_Frames[i] = reinterpret_cast<uintptr_t>(g_FrameScratch[i]);
    dump.m_ModuleCount = g_ModuleCount;
}

bool WriteDumpFile()
{
    const int fd = CreateFile("MiniDump.dmp");
    if (fd < 0)
        return false;
    const bool ok =
        WriteAll(fd, &g_Dump, sizeof(g_Dump)) && WriteAll(fd, g_Modules, sizeof(CodeModule) * g_ModuleCount);
    return ::close(fd) == 0 && ok;
}

void WriteCrashFiles()
{
    // A log left by an earlier crash would otherwise be taken for this one's.
    ::unlink("CrashLog.txt");

    int fd = CreateFile("RawCallstack.txt");
    if (fd >= 0)
    {
        for (uint32_t i = 0; i < g_Dump.m_FrameCount; ++i)
        {
            char line[18];
            FormatHex16(g_Dump.m_Frames[i], line);
            line[16] = '\r';
            line[17] = '\n';
            WriteAll(fd, line, sizeof(line));
        }
        ::close(fd);
    }

    WriteDumpFile();

    // The client status for the launcher: the state's name and one zero byte.
    fd = CreateFile("status.bin");
    if (fd >= 0)
    {
        WriteAll(fd, "Crashed", 8);
        ::close(fd);
    }
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context)
{
    const pid_t self = CurrentKernelThreadId();
    pid_t expected = 0;
    if (!g_CrashingThread.compare_exchange_strong(expected, self))
    {
        if (expected == self)
        {
            // A crash inside the crash path goes to the system.
            ReRaise(signal);
            return;
        }
        // Another thread is writing its crash; this one waits for the process to end.
        for (;;)
        {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    RestoreSignalHandlers();
    FillDump(signal, info, static_cast<const ucontext_t*>(context));
    WriteCrashFiles();
    if (CrashCallback callback = g_Callback.load())
        callback(signal);
    ReRaise(signal);
}

void ShutdownSignalHandler(int signal, siginfo_t*, void*)
{
    int expected = 0;
    if (!g_ShutdownSignal.compare_exchange_strong(expected, signal) && expected == signal)
    {
        // Asked twice: the orderly shutdown is not coming, so the signal ends the process.
        ReRaise(signal);
    }
}

// The answer until the program installs its own: break into an attached debugger, then quit.
// It also serves as the default crash reply, where 3 means "do not send".
int32_t DefaultAnswer()
{
    if (IsDebuggerAttached())
        ::raise(SIGTRAP);
    return e_AssertAnswerQuit;
}

// The crash report of the previous run, from the files its crash left: the handler of a crash
// signal can do only async-signal-safe work, so the report is made here, at the next start, once
// its "CrashLog.txt" has been written. Only a reply of 5 sends it; the files stay either way.
void SendPendingCrashReport(const MD5Digest& digest)
{
    CrashReplyCallback reply = GetCrashReplyCallback();
    if (reply == nullptr || reply() != e_CrashReplySend)
        return;
    HTTPSubmit_c* report = CreateBugReportFromDigest(digest, GetBugReportEmail(), "ClientCrash", nullptr);
    // The largest free block of the address space: the largest gap between the mappings that
    // /proc/self/maps lists. A failed reading skips the value.
    if (const uint64_t largest = GetLargestFreeAddressRange(nullptr); largest != 0)
        report->AddValue("LargestAvailableMemoryBlock", "%llu", static_cast<unsigned long long>(largest));
    report->AddValue("UserComment", "%s", GetBugReportComment());
    report->AttachFile("CrashLog.txt", k_CrashTextLimit, nullptr, false, nullptr);
    report->AttachFile("RawCallstack.txt", k_CrashTextLimit, nullptr, false, nullptr);
    report->AttachFile("MiniDump.dmp", k_CrashDumpLimit, "application/octetstream", false, "Minidump.dmp");
    BugReportFilesCallback files = GetCrashReportFilesCallback();
    SubmitBugReportInteractive(report, files != nullptr ? files : GetBugReportFilesCallback());
}

[[noreturn]] void TerminateHandler()
{
    HandleAssert(k_AbortText, k_ErrorFile, 173, 0);
    std::abort();
}
} // namespace

extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    if (g_PureCallInstalled.load())
    {
        HandleAssert("Pure virtual call.", k_ErrorFile, 164, 0);
    }
    else
    {
        static const char k_Text[] = "pure virtual method called\n";
        WriteAll(STDERR_FILENO, k_Text, sizeof(k_Text) - 1);
    }
    std::abort();
}

__attribute__((noinline)) bool WriteMiniDumpHere()
{
    std::lock_guard<std::mutex> lock(g_InstallMutex);
    // While a crash is being written the dump buffer belongs to the crash.
    if (g_CrashingThread.load() != 0)
        return false;
    if (g_ModuleCount == 0)
        g_ModuleCount = CaptureModuleMap(g_Modules, CrashDumpHeader::k_MaxModules);
    ucontext_t context;
    if (getcontext(&context) != 0)
        return false;
    FillDump(0, nullptr, &context);
    return WriteDumpFile();
}

void InstallCrashStackForCurrentThread()
{
    thread_local bool t_Done = false;
    if (t_Done)
        return;
    t_Done = true;
    stack_t current;
    // A stack set up by someone else (a sanitizer run-time) stays: it frees what it installed.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= 32 * 1024)
        return;
    void* memory = ::mmap(nullptr, k_AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack;
    stack.ss_sp = memory;
    stack.ss_size = k_AltStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, k_AltStackSize);
}

bool InstallErrorHandlers(CrashCallback callback)
{
    {
        std::lock_guard<std::mutex> lock(g_InstallMutex);
        g_Callback.store(callback);
        if (g_Installed)
            return watchdog::IsStarted();
        g_Installed = true;
    }

    // The crash of the previous run is symbolised now that symbol lookup is safe again.
    MD5Digest crashDigest;
    const bool pendingCrash = ProcessPendingCrashDump(&crashDigest);

    std::unique_lock<std::mutex> lock(g_InstallMutex);
    g_ModuleCount = CaptureModuleMap(g_Modules, CrashDumpHeader::k_MaxModules);
    InstallCrashStackForCurrentThread();

    for (size_t i = 0; i < k_HandledCount; ++i)
    {
        const int signal = k_HandledSignals[i];
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        sigemptyset(&action.sa_mask);
        bool crash = false;
        for (int crashSignal : k_CrashSignals)
            crash = crash || crashSignal == signal;
        if (crash)
        {
            action.sa_sigaction = &CrashSignalHandler;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            // A second crash signal on another thread must reach the handler to wait there.
            for (int crashSignal : k_CrashSignals)
                if (crashSignal != signal)
                    sigaddset(&action.sa_mask, crashSignal);
        }
        else
        {
            action.sa_sigaction = &ShutdownSignalHandler;
            action.sa_flags = SA_SIGINFO | SA_RESTART;
        }
        sigaction(signal, &action, &g_Previous[i]);
    }
    g_PreviousTerminate = std::set_terminate(&TerminateHandler);
    g_PureCallInstalled.store(true);
    SetAssertAnswerCallback(&DefaultAnswer);
    // The crash reply is asked below, so a reply the program set beforehand stays.
    if (GetCrashReplyCallback() == nullptr)
        SetCrashReplyCallback(&DefaultAnswer);
    lock.unlock();

    // Outside the lock: the report runs the files callback and may meet a failed check, whose
    // dump takes the lock.
    if (pendingCrash)
        SendPendingCrashReport(crashDigest);
    return watchdog::Start(k_WatchdogCheckMs, k_WatchdogWarningMs, k_WatchdogAlarmMs);
}

void UninstallErrorHandlers()
{
    {
        std::lock_guard<std::mutex> lock(g_InstallMutex);
        if (!g_Installed)
            return;
    }
    // Outside the lock: an alarm in progress may be writing a dump, which takes it.
    watchdog::Shutdown();
    std::lock_guard<std::mutex> lock(g_InstallMutex);
    if (!g_Installed)
        return;
    g_Installed = false;
    RestoreSignalHandlers();
    std::set_terminate(g_PreviousTerminate);
    g_PureCallInstalled.store(false);
}

const char* GetExceptionName(uint32_t code)
{
    struct Entry
    {
        uint32_t m_Code;
        const char* m_Name;
    };
    static const Entry k_Names[] = {
        {0x80000001u, "Guard Page"},
        {0x80000002u, "Datatype Misalignment"},
        {0x80000003u, "Breakpoint"},
        {0x80000004u, "Single Step"},
        {0xC0000005u, "Access Violation"},
        {0xC0000006u, "In Page Error"},
        {0xC0000008u, "Invalid Handle"},
        {0xC000001Du, "Illegal Instruction"},
        {0xC0000025u, "Non Continuable Exception"},
        {0xC0000026u, "Invalid Disposition"},
        {0xC000008Cu, "Array Bounds Exceeded"},
        {0xC000008Du, "Floating Point Denormal Operand"},
        {0xC000008Eu, "Floating Point Divide By Zero"},
        {0xC000008Fu, "Floating Point Inexact Result"},
        {0xC0000090u, "Floating Point Invalid Operation"},
        {0xC0000091u, "Floating Point Overflow"},
        {0xC0000092u, "Floating Point Stack Check"},
        {0xC0000093u, "Floating Point Underflow"},
        {0xC0000094u, "Integer Divide By Zero"},
        {0xC0000095u, "Integer Overflow"},
        {0xC0000096u, "Privileged Instruction"},
        {0xC00000FDu, "Stack Overflow"},
    };
    for (const Entry& entry : k_Names)
    {
        if (entry.m_Code == code)
            return entry.m_Name;
    }
    return nullptr;
}

uint32_t GetExceptionCodeForSignal(int signal, int signalCode, bool nearStack)
{
    switch (signal)
    {
    case SIGSEGV:
        return nearStack ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL:
        return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? 0xC0000096u : 0xC000001Du;
    case SIGFPE:
        switch (signalCode)
        {
        case FPE_INTDIV:
            return 0xC0000094u;
        case FPE_INTOVF:
            return 0xC0000095u;
        case FPE_FLTDIV:
            return 0xC000008Eu;
        case FPE_FLTOVF:
            return 0xC0000091u;
        case FPE_FLTUND:
            return 0xC0000093u;
        case FPE_FLTRES:
            return 0xC000008Fu;
        case FPE_FLTSUB:
            return 0xC000008Cu;
        default:
            return 0xC0000090u;
        }
    case SIGTRAP:
        return signalCode == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    default:
        return 0;
    }
}

// Kept away from the sanitizers, which would report the store instead of letting it fault.
__attribute__((no_sanitize("address", "undefined"))) void ForceCrash()
{
    static volatile uintptr_t s_Zero = 0;
    *reinterpret_cast<volatile int32_t*>(s_Zero) = 57005;
}

bool IsShutdownRequested()
{
    const int signal = g_ShutdownSignal.load();
    if (signal == 0)
        return false;
    if (!g_ShutdownLogged.exchange(true))
    {
        dbPrintf(dbIMPORTANT, CodeName::Main, "%s",
                 signal == SIGINT ? "Interruption request (SIGINT)." : "Termination request (SIGTERM).");
    }
    return true;
}

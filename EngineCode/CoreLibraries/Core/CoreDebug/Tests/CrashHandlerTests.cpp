#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"

#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashDump.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Tests/BugReportTestSupport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The crashing functions have external linkage and plain names so that the symbol texts and
// addr2line agree on them.
namespace crashtest
{
volatile int g_Zero = 0;
volatile uintptr_t g_NullAddress = 0;

// The sanitizers would catch these faults before the processor does; the tests need the real ones.
#define CRASHTEST_REAL_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

CRASHTEST_REAL_FAULT int DivideByZero()
{
    volatile int numerator = 10;
    return numerator / g_Zero;
}

CRASHTEST_REAL_FAULT int ReadFromNull()
{
    return *reinterpret_cast<volatile int*>(g_NullAddress);
}

__attribute__((noinline)) void ExecuteIllegalInstruction()
{
    __builtin_trap();
}

__attribute__((noinline)) int RecurseForever(int depth)
{
    volatile char block[512];
    block[0] = static_cast<char>(depth);
    // The volatile condition keeps the compiler from seeing (and warning about) the endless descent.
    if (g_Zero == 0)
        return RecurseForever(depth + 1) + block[0];
    return block[0];
}

struct PureBase
{
    PureBase() { CallPure(); }
    virtual ~PureBase() = default;
    __attribute__((noinline)) void CallPure() { Pure(); }
    virtual void Pure() = 0;
};

struct PureDerived : PureBase
{
    void Pure() override {}
};

int g_ObserverFd = -1;

void WriteObservedAssert(const char* expression, const char* file, int32_t line, uint32_t flags)
{
    char text[1024];
    const int length = std::snprintf(text, sizeof(text), "%s|%s|%d|%u\n", expression, file, line, flags);
    if (length > 0 && ::write(g_ObserverFd, text, static_cast<size_t>(length)) < 0)
        _exit(102);
}

int32_t AnswerContinue()
{
    return e_AssertAnswerContinue;
}

int32_t ReplySend()
{
    return e_CrashReplySend;
}

int32_t ReplyDontSend()
{
    return e_CrashReplyDontSend;
}
} // namespace crashtest

namespace
{
std::string ExecutablePath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Runs `body` in a child whose working directory is `directory`; returns the wait status.
int RunChild(const std::string& directory, const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(directory.c_str()) != 0)
            _exit(100);
        // A core file of the expected crashes would only fill the disk.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        _exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[512];
        size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, read);
        pclose(pipe);
    }
    return output;
}

struct CrashCase
{
    const char* m_Label;
    std::function<void()> m_Trigger;
    int m_Signal;
    std::string m_FirstLineStart; // name and code
    bool m_InExecutable;          // the faulting instruction is in the test program
    const char* m_Function;       // the function the first call-stack line must name, or null
    std::string m_SecondLine;     // the access line, or empty
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.m_Label;
}

// Under the race detector every function entry calls into its runtime library, so the stack
// may run out inside that library rather than in the recursing function itself.
#if defined(PAVO_TSAN)
constexpr bool k_OverflowFaultsInTheProgram = false;
#else
constexpr bool k_OverflowFaultsInTheProgram = true;
#endif

class CrashFiles : public testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashFiles, ChildLeavesSymbolisedCrashRecord)
{
    const CrashCase& c = GetParam();
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                [&]
                                {
                                    InstallErrorHandlers(nullptr);
                                    c.m_Trigger();
                                });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.m_Signal);

    // The handler leaves the raw record; the next start symbolises it.
    EXPECT_FALSE(std::ifstream(dir.File("CrashLog.txt")).good());
    const std::string status_bin = testsupport::ReadWholeFile(dir.File("status.bin"));
    EXPECT_EQ(status_bin, std::string("Crashed\0", 8));
    const std::string dump = testsupport::ReadWholeFile(dir.File("MiniDump.dmp"));
    ASSERT_GE(dump.size(), sizeof(CrashDumpHeader));
    EXPECT_EQ(dump.substr(0, 8), "PAVODMP1");
    {
        testsupport::ScopedCurrentDirectory cwd(dir.Path());
        ASSERT_TRUE(ProcessPendingCrashDump());
        EXPECT_FALSE(ProcessPendingCrashDump()) << "a written log is not written again";
    }

    const std::vector<std::string> log = SplitLines(testsupport::ReadWholeFile(dir.File("CrashLog.txt")));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].rfind(c.m_FirstLineStart + " in ", 0), 0u) << log[0];
    if (c.m_InExecutable)
    {
        EXPECT_EQ(log[0], c.m_FirstLineStart + " in " + ExecutablePath());
    }
    if (!c.m_SecondLine.empty())
    {
        EXPECT_EQ(log[1], c.m_SecondLine);
    }

    const std::string text = testsupport::ReadWholeFile(dir.File("CrashLog.txt"));
    EXPECT_NE(text.find("\r\n\r\nRegisters\r\nRAX:"), std::string::npos);
    EXPECT_NE(text.find("\r\nFlags:   "), std::string::npos);
    const size_t callstack = text.find("\r\n\r\n\r\nCallstack\r\n");
    ASSERT_NE(callstack, std::string::npos);
    const std::vector<std::string> frames =
        SplitLines(text.substr(callstack + std::strlen("\r\n\r\n\r\nCallstack\r\n")));
    ASSERT_FALSE(frames.empty());

    // RawCallstack.txt holds the same frames as bare addresses.
    const std::vector<std::string> raw = SplitLines(testsupport::ReadWholeFile(dir.File("RawCallstack.txt")));
    ASSERT_EQ(raw.size(), frames.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        ASSERT_EQ(raw[i].size(), 16u);
        EXPECT_EQ(frames[i].substr(0, 20), "[0x" + raw[i] + "]") << i;
    }

    if (c.m_Function == nullptr)
        return;
    const std::string& first = frames[0];
    EXPECT_NE(first.find(c.m_Function), std::string::npos) << first;

    // addr2line, given the same address relative to the executable, names the same function,
    // file and line.
    CodeModule modules[4];
    ASSERT_GE(CaptureModuleMap(modules, 4), 1u);
    const unsigned long long address = std::strtoull(raw[0].c_str(), nullptr, 16);
    char offset[32];
    std::snprintf(offset, sizeof(offset), "0x%llx", address - modules[0].m_Bias);
    const std::string answer = RunCommand("addr2line -f -C -e '" + ExecutablePath() + "' " + offset);
    std::istringstream lines(answer);
    std::string function;
    std::string location;
    std::getline(lines, function);
    std::getline(lines, location);
    EXPECT_NE(function.find(c.m_Function), std::string::npos) << answer;
    const size_t colon = location.rfind(':');
    ASSERT_NE(colon, std::string::npos) << answer;
    // The two tools may spell the source folder differently (relative to the build folder or
    // joined with it), so the file is compared by its name.
    const std::string path = location.substr(0, colon);
    const std::string file = path.substr(path.find_last_of('/') + 1);
    const std::string line = location.substr(colon + 1, location.find(' ', colon) - colon - 1);
    EXPECT_NE(first.find(file + " at line " + line + "."), std::string::npos) << first << " against " << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashFiles,
    testing::Values(CrashCase{"WriteToNull", [] { ForceCrash(); }, SIGSEGV, "Access Violation (0xC0000005)", true,
                              "ForceCrash", "Access violation writing to memory location 0x0000000000000000."},
                    CrashCase{"ReadFromNull", [] { crashtest::ReadFromNull(); }, SIGSEGV,
                              "Access Violation (0xC0000005)", true, "ReadFromNull",
                              "Access violation reading from memory location 0x0000000000000000."},
                    CrashCase{"IntegerDivide", [] { crashtest::DivideByZero(); }, SIGFPE,
                              "Integer Divide By Zero (0xC0000094)", true, "DivideByZero", ""},
                    CrashCase{"IllegalInstruction", [] { crashtest::ExecuteIllegalInstruction(); }, SIGILL,
                              "Illegal Instruction (0xC000001D)", true, "ExecuteIllegalInstruction", ""},
                    CrashCase{"Abort", [] { std::abort(); }, SIGABRT,
                              "Abnormal program termination (SIGABRT). (0x00000006)", false, nullptr, ""},
                    CrashCase{"StackOverflow", [] { crashtest::RecurseForever(0); }, SIGSEGV,
                              "Stack Overflow (0xC00000FD)", k_OverflowFaultsInTheProgram,
                              k_OverflowFaultsInTheProgram ? "RecurseForever" : nullptr, ""}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.m_Label); });

TEST(CrashHandler, PureVirtualCallReportsThroughAssertionThenAborts)
{
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                []
                                {
                                    InstallErrorHandlers(nullptr);
                                    SetAssertAnswerCallback(&crashtest::AnswerContinue);
                                    crashtest::g_ObserverFd =
                                        ::open("asserts.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
                                    SetAssertObserver(&crashtest::WriteObservedAssert);
                                    crashtest::PureDerived derived;
                                });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("asserts.txt")),
              "Pure virtual call.|EngineCode/CoreLibraries/Core/CoreDebug/Error.Windows|164|0\n");
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), std::string("Crashed\0", 8));
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(ProcessPendingCrashDump());
    EXPECT_EQ(testsupport::ReadWholeFile("CrashLog.txt").rfind("Abnormal program termination (SIGABRT).", 0), 0u);
}

TEST(CrashHandler, TerminateReportsThroughAssertionThenAborts)
{
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                []
                                {
                                    InstallErrorHandlers(nullptr);
                                    SetAssertAnswerCallback(&crashtest::AnswerContinue);
                                    crashtest::g_ObserverFd =
                                        ::open("asserts.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
                                    SetAssertObserver(&crashtest::WriteObservedAssert);
                                    std::terminate();
                                });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("asserts.txt")),
              "Abnormal program termination (SIGABRT).|EngineCode/CoreLibraries/Core/CoreDebug/Error.Windows|173|0\n");
}

TEST(CrashHandler, DefaultAnswerQuitsWithoutDebugger)
{
    // InstallErrorHandlers answers quit until the program installs its own answer: a fatal end
    // with exit code 1 and no crash record.
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                []
                                {
                                    InstallErrorHandlers(nullptr);
                                    HandleAssert("interactive", "file", 1, 0);
                                    _exit(50);
                                });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::ifstream(dir.File("MiniDump.dmp")).good());
}

struct ShutdownCase
{
    int m_Signal;
    int m_Raises;
    bool m_ExpectExit; // else the process dies by the signal
};

class ShutdownSignals : public testing::TestWithParam<ShutdownCase>
{
};

TEST_P(ShutdownSignals, FirstRequestsShutdownSecondEnds)
{
    const ShutdownCase& c = GetParam();
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                [&]
                                {
                                    InstallErrorHandlers(nullptr);
                                    if (IsShutdownRequested())
                                        _exit(60);
                                    for (int i = 0; i < c.m_Raises; ++i)
                                        raise(c.m_Signal);
                                    _exit(IsShutdownRequested() ? 7 : 8);
                                });
    if (c.m_ExpectExit)
    {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    else
    {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.m_Signal);
    }
    EXPECT_FALSE(std::ifstream(dir.File("MiniDump.dmp")).good()) << "a shutdown request is no crash";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShutdownSignals,
                         testing::Values(ShutdownCase{SIGINT, 1, true}, ShutdownCase{SIGTERM, 1, true},
                                         ShutdownCase{SIGINT, 2, false}, ShutdownCase{SIGTERM, 2, false}));

TEST(CrashHandler, ExceptionNamesAndSignalCodes)
{
    struct Case
    {
        int m_Signal;
        int m_Code;
        bool m_NearStack;
        uint32_t m_Expected;
        const char* m_Name;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005u, "Access Violation"},
        {SIGSEGV, SEGV_ACCERR, true, 0xC00000FDu, "Stack Overflow"},
        {SIGBUS, BUS_ADRALN, false, 0x80000002u, "Datatype Misalignment"},
        {SIGBUS, BUS_ADRERR, false, 0xC0000006u, "In Page Error"},
        {SIGILL, ILL_ILLOPN, false, 0xC000001Du, "Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, false, 0xC0000096u, "Privileged Instruction"},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094u, "Integer Divide By Zero"},
        {SIGFPE, FPE_INTOVF, false, 0xC0000095u, "Integer Overflow"},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008Eu, "Floating Point Divide By Zero"},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090u, "Floating Point Invalid Operation"},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093u, "Floating Point Underflow"},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003u, "Breakpoint"},
        {SIGABRT, SI_USER, false, 0u, nullptr},
    };
    for (const Case& c : cases)
    {
        const uint32_t code = GetExceptionCodeForSignal(c.m_Signal, c.m_Code, c.m_NearStack);
        EXPECT_EQ(code, c.m_Expected) << c.m_Signal << "/" << c.m_Code;
        const char* name = GetExceptionName(code);
        if (c.m_Name == nullptr)
        {
            EXPECT_EQ(name, nullptr);
        }
        else
        {
            EXPECT_STREQ(name, c.m_Name);
        }
    }
    EXPECT_STREQ(GetExceptionName(0xC0000008u), "Invalid Handle");
    EXPECT_EQ(GetExceptionName(0xC0000001u), nullptr);
}

// Dumps made by hand: what the reporter writes for each field, and what it refuses.
class DumpFile
{
public:
    DumpFile()
    {
        std::memset(&m_Header, 0, sizeof(m_Header));
        std::memcpy(m_Header.m_Magic, CrashDumpHeader::k_Magic, 8);
        m_Header.m_Signal = SIGSEGV;
        m_Header.m_ExceptionCode = 0xC0000005u;
        m_Header.m_AccessKind = e_AccessUnknown;
        m_Header.m_Registers[e_RegRip] = 0x1000;
        m_Header.m_Registers[e_RegRsp] = 0x7000;
        m_Header.m_StackReadable = 1;
        m_Header.m_FrameCount = 1;
        m_Header.m_Frames[0] = 0x1000;
        m_Header.m_ModuleCount = 1;
        m_Module.m_Start = 0x1000;
        m_Module.m_End = 0x2000;
        std::strcpy(m_Module.m_Path, "/nonexistent/module.so");
    }

    std::string Bytes() const
    {
        std::string bytes(reinterpret_cast<const char*>(&m_Header), sizeof(m_Header));
        bytes.append(reinterpret_cast<const char*>(&m_Module), sizeof(m_Module));
        return bytes;
    }

    CrashDumpHeader m_Header;
    CodeModule m_Module;
};

bool WriteLogFor(const testsupport::TempDir& dir, const std::string& bytes, std::string& log)
{
    std::ofstream(dir.File("dump"), std::ios::binary) << bytes;
    const bool ok = WriteCrashLogFromDump(dir.File("dump").c_str(), dir.File("log").c_str());
    log = ok ? testsupport::ReadWholeFile(dir.File("log")) : std::string();
    return ok;
}

TEST(CrashDump, ReporterWritesEachField)
{
    struct Case
    {
        const char* m_Label;
        std::function<void(DumpFile&)> m_Change;
        std::string m_Expected;
    };
    const std::vector<Case> cases = {
        {"module", [](DumpFile&) {}, "Access Violation (0xC0000005) in /nonexistent/module.so\r\n\r\n\r\nRegisters"},
        {"no module", [](DumpFile& d) { d.m_Header.m_Registers[e_RegRip] = 0x5000; },
         "Access Violation (0xC0000005) in <Unknown>\r\n"},
        {"write to readable memory",
         [](DumpFile& d)
         {
             d.m_Header.m_AccessKind = e_AccessWrite;
             d.m_Header.m_FaultReadable = 1;
             d.m_Header.m_FaultAddress = 0x1234;
         },
         "\r\nAccess violation writing to write-protected memory location 0x0000000000001234.\r\n"
         "This could be a random memory overwrite happening.\r\n"},
        {"execute",
         [](DumpFile& d)
         {
             d.m_Header.m_AccessKind = e_AccessExecute;
             d.m_Header.m_FaultAddress = 0xABCDEF0123456789ull;
         },
         "\r\nData execution prevention violation at memory location 0xABCDEF0123456789.\r\n"},
        {"unreadable stack", [](DumpFile& d) { d.m_Header.m_StackReadable = 0; },
         "\r\n\r\nStack memory not accessible.\r\n\r\n\r\nCallstack\r\n"},
        {"stack words",
         [](DumpFile& d)
         {
             for (uint32_t i = 0; i < CrashDumpHeader::k_StackWords; ++i)
                 d.m_Header.m_StackWords[i] = i;
         },
         "\r\n\r\nStack from address 0x0000000000007000\r\n0000000000000000 0000000000000001 "},
        {"ten words a line", [](DumpFile&) {}, "0000000000000000 \r\n0000000000000000 "},
        {"registers",
         [](DumpFile& d)
         {
             d.m_Header.m_Registers[e_RegRax] = 0x1122334455667788ull;
             d.m_Header.m_Segments[0] = 0x33;
             d.m_Header.m_Flags = 0x246;
             d.m_Header.m_FpuControl = 0x37F;
         },
         "Registers\r\nRAX:1122334455667788\r\n"},
        {"segments and flags",
         [](DumpFile& d)
         {
             d.m_Header.m_Segments[0] = 0x33;
             d.m_Header.m_Segments[5] = 0x2B;
             d.m_Header.m_Flags = 0x246;
             d.m_Header.m_FpuControl = 0x37F;
         },
         "\r\n\r\nCS:0033  DS:0000  ES:0000\r\nFS:0000  GS:0000  SS:002B\r\n\r\nFlags:   00000246\r\nFPU "
         "Ctrl:0000037F\r\n"},
        {"unknown symbol", [](DumpFile&) {}, "Callstack\r\n[0x0000000000001000] Symbol not found. ("},
        {"code outside the table",
         [](DumpFile& d)
         {
             d.m_Header.m_Signal = SIGSYS;
             d.m_Header.m_ExceptionCode = 0;
         },
         std::string(sigdescr_np(SIGSYS)) + " (0x0000001F) in "},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases)
    {
        DumpFile dump;
        c.m_Change(dump);
        std::string log;
        ASSERT_TRUE(WriteLogFor(dir, dump.Bytes(), log)) << c.m_Label;
        EXPECT_NE(log.find(c.m_Expected), std::string::npos) << c.m_Label << ":\n" << log;
    }
}

TEST(CrashDump, MalformedDumpsAreRefused)
{
    struct Case
    {
        const char* m_Label;
        std::function<std::string(DumpFile&)> m_Bytes;
    };
    const std::vector<Case> cases = {
        {"empty", [](DumpFile&) { return std::string(); }},
        {"short header", [](DumpFile& d) { return d.Bytes().substr(0, sizeof(CrashDumpHeader) - 1); }},
        {"bad magic",
         [](DumpFile& d)
         {
             d.m_Header.m_Magic[7] = '2';
             return d.Bytes();
         }},
        {"too many frames",
         [](DumpFile& d)
         {
             d.m_Header.m_FrameCount = CrashDumpHeader::k_MaxFrames + 1;
             return d.Bytes();
         }},
        {"modules beyond the file",
         [](DumpFile& d)
         {
             d.m_Header.m_ModuleCount = 2;
             return d.Bytes();
         }},
        {"module cut short", [](DumpFile& d) { return d.Bytes().substr(0, d.Bytes().size() - 1); }},
        {"too many modules",
         [](DumpFile& d)
         {
             d.m_Header.m_ModuleCount = 0xFFFFFFFFu;
             return d.Bytes();
         }},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases)
    {
        DumpFile dump;
        std::string log;
        std::remove(dir.File("log").c_str());
        EXPECT_FALSE(WriteLogFor(dir, c.m_Bytes(dump), log)) << c.m_Label;
        EXPECT_FALSE(std::ifstream(dir.File("log")).good()) << c.m_Label << ": no log for a refused dump";
    }
    EXPECT_FALSE(WriteCrashLogFromDump(dir.File("missing").c_str(), dir.File("log").c_str()));
}

TEST(CrashDump, NextStartWritesTheLogOfThePreviousCrash)
{
    testsupport::TempDir dir;
    std::ofstream(dir.File("MiniDump.dmp"), std::ios::binary) << DumpFile().Bytes();
    const int status = RunChild(dir.Path(),
                                []
                                {
                                    InstallErrorHandlers(nullptr);
                                    _exit(0);
                                });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("CrashLog.txt")).rfind("Access Violation (0xC0000005) in ", 0), 0u);
}

TEST(CrashDump, NothingPendingWithoutACrashDumpOrWithLog)
{
    struct Case
    {
        const char* m_Label;
        std::function<void()> m_Prepare;
    };
    const std::vector<Case> cases = {
        {"no dump", [] {}},
        {"dump with its log written",
         []
         {
             std::ofstream("MiniDump.dmp", std::ios::binary) << DumpFile().Bytes();
             std::ofstream("CrashLog.txt") << "earlier";
         }},
        // The assertion path and the watchdog write the state of a live process under the same
        // name; the next start must not take it for a crash.
        {"dump of a live process", [] { ASSERT_TRUE(WriteMiniDumpHere()); }},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDirectory cwd(dir.Path());
        c.m_Prepare();
        const std::string logBefore = testsupport::ReadWholeFile("CrashLog.txt");
        EXPECT_FALSE(ProcessPendingCrashDump()) << c.m_Label;
        EXPECT_EQ(testsupport::ReadWholeFile("CrashLog.txt"), logBefore) << c.m_Label;
    }
    testsupport::TempDir dir;
    std::ofstream(dir.File("crash.dmp"), std::ios::binary) << DumpFile().Bytes();
    EXPECT_TRUE(IsCrashDumpFile(dir.File("crash.dmp").c_str()));
    EXPECT_FALSE(IsCrashDumpFile(dir.File("missing.dmp").c_str()));
}

// The crash's report is made at the next start: sent to the server only when the crash reply
// callback answers 5; the files the crash left stay either way.
struct CrashReportCase
{
    const char* m_Label;
    CrashReplyCallback m_Reply; // null: the default reply of InstallErrorHandlers
    bool m_Sent;
};

void PrintTo(const CrashReportCase& c, std::ostream* out)
{
    *out << c.m_Label;
}

class CrashReport : public testing::TestWithParam<CrashReportCase>
{
};

TEST_P(CrashReport, NextStartSendsItOnlyWhenTheReplyIsFive)
{
    const CrashReportCase& c = GetParam();
    testsupport::TempDir dir;
    int status = RunChild(dir.Path(),
                          []
                          {
                              InstallErrorHandlers(nullptr);
                              ForceCrash();
                          });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    const std::string dumpBytes = testsupport::ReadWholeFile(dir.File("MiniDump.dmp"));
    const std::string rawBytes = testsupport::ReadWholeFile(dir.File("RawCallstack.txt"));

    const std::string out = dir.File("request.bin");
    // Without a report the server ends by itself after its lifetime.
    bugreporttest::LoopbackServer server(out, c.m_Sent ? "--lifetime 30" : "--lifetime 2");
    ASSERT_NE(server.Port(), 0);
    const std::string address = server.Address();
    status = RunChild(dir.Path(),
                      [&]
                      {
                          SetBugReportServer(address.c_str());
                          SetBugReportComment("it <crashed>");
                          SetCrashReplyCallback(c.m_Reply);
                          const bool watched = InstallErrorHandlers(nullptr);
                          UninstallErrorHandlers();
                          _exit(watched ? 0 : 40);
                      });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    server.Wait();

    const std::string crashLog = testsupport::ReadWholeFile(dir.File("CrashLog.txt"));
    EXPECT_EQ(crashLog.rfind("Access Violation (0xC0000005) in ", 0), 0u) << "the log is written in any case";
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("MiniDump.dmp")), dumpBytes);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("RawCallstack.txt")), rawBytes);
    const std::string request = testsupport::ReadWholeFile(out);
    if (!c.m_Sent)
    {
        EXPECT_TRUE(request.empty()) << request.substr(0, 200);
        return;
    }
    ASSERT_FALSE(request.empty()) << "no report reached the server";
    const std::string document = bugreporttest::RequestBody(request);
    EXPECT_EQ(bugreporttest::XmlLintErrors(document, dir.Path()), "");
    EXPECT_EQ(bugreporttest::ElementText(document, "Type"), "ClientCrash");
    EXPECT_FALSE(bugreporttest::ElementText(document, "Category").has_value());
    EXPECT_EQ(bugreporttest::ElementText(document, "UserComment"), "it &lt;crashed&gt;");
    // The unique id is the digest of the crash's call stack.
    MD5Digest digest;
    ASSERT_TRUE(WriteCrashLogFromDump(dir.File("MiniDump.dmp").c_str(), dir.File("again.txt").c_str(), &digest));
    EXPECT_EQ(bugreporttest::ElementText(document, "UniqueID"), digest.ToHexString(false));
    const std::optional<std::string> largest = bugreporttest::ElementText(document, "LargestAvailableMemoryBlock");
    ASSERT_TRUE(largest.has_value());
    EXPECT_FALSE(largest->empty());
    EXPECT_EQ(largest->find_first_not_of("0123456789"), std::string::npos) << *largest;

    struct Expected
    {
        const char* m_Element;
        std::string m_Bytes;
        const char* m_MimeType;
    };
    const Expected attachments[] = {{"CrashLog.txt", crashLog, nullptr},
                                    {"RawCallstack.txt", rawBytes, nullptr},
                                    {"Minidump.dmp", dumpBytes, "application/octetstream"}};
    for (const Expected& expected : attachments)
    {
        const bugreporttest::Attachment attachment = bugreporttest::FindAttachment(document, expected.m_Element);
        ASSERT_TRUE(attachment.found) << expected.m_Element;
        EXPECT_TRUE(attachment.linesWellFormed) << expected.m_Element;
        EXPECT_TRUE(attachment.bytes == expected.m_Bytes) << expected.m_Element;
        const std::string tag =
            expected.m_MimeType ? std::string("<") + expected.m_Element + " mimeType=\"" + expected.m_MimeType + "\">"
                                : std::string("<") + expected.m_Element + ">";
        EXPECT_EQ(attachment.openTag, tag);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, CrashReport,
                         testing::Values(CrashReportCase{"Send", &crashtest::ReplySend, true},
                                         CrashReportCase{"DontSend", &crashtest::ReplyDontSend, false},
                                         CrashReportCase{"DefaultReply", nullptr, false}),
                         [](const testing::TestParamInfo<CrashReportCase>& info)
                         { return std::string(info.param.m_Label); });

TEST(CrashHandler, InstallStartsTheWatchdogAndUninstallEndsIt)
{
    testsupport::TempDir dir;
    const int status = RunChild(dir.Path(),
                                []
                                {
                                    if (watchdog::IsStarted())
                                        _exit(10);
                                    if (!InstallErrorHandlers(nullptr) || !watchdog::IsStarted())
                                        _exit(11);
                                    UninstallErrorHandlers();
                                    if (watchdog::IsStarted())
                                        _exit(12);
                                    // Installed again, the watchdog runs again.
                                    if (!InstallErrorHandlers(nullptr) || !watchdog::IsStarted())
                                        _exit(13);
                                    UninstallErrorHandlers();
                                    _exit(0);
                                });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
} // namespace

namespace crashtest
{
__attribute__((noinline)) bool DumpFromHere()
{
    const bool written = WriteMiniDumpHere();
    asm volatile("" ::: "memory");
    return written;
}
} // namespace crashtest

namespace
{
TEST(CrashDump, DumpOfTheCurrentStateNamesItsCallers)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(crashtest::DumpFromHere());
    MD5Digest digest;
    ASSERT_TRUE(WriteCrashLogFromDump("MiniDump.dmp", "log.txt", &digest));
    // The digest through the recorded module map is the one the live process computes.
    const std::string bytes = testsupport::ReadWholeFile("MiniDump.dmp");
    ASSERT_GE(bytes.size(), sizeof(CrashDumpHeader));
    CrashDumpHeader header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    std::vector<void*> addresses;
    for (uint32_t i = 0; i < header.m_FrameCount; ++i)
        addresses.push_back(reinterpret_cast<void*>(header.m_Frames[i]));
    EXPECT_EQ(digest, CallstackDigest(addresses.data(), header.m_FrameCount));
    EXPECT_NE(digest, MD5Hash().GetDigest());
    const std::string log = testsupport::ReadWholeFile("log.txt");
    const size_t callstack = log.find("\r\n\r\n\r\nCallstack\r\n");
    ASSERT_NE(callstack, std::string::npos) << log;
    const std::string frames = log.substr(callstack);
    EXPECT_NE(frames.find("WriteMiniDumpHere()"), std::string::npos) << frames;
    EXPECT_NE(frames.find("crashtest::DumpFromHere()"), std::string::npos) << frames;
    EXPECT_NE(log.find("\r\n\r\nStack from address 0x"), std::string::npos);
}
} // namespace

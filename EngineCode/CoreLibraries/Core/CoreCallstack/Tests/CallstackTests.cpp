#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace
{
// Three nested frames whose return addresses must appear in order, innermost first.
struct Capture
{
    void* frames[64] = {};
    uint32_t count = 0;
    void* returnIntoMiddle = nullptr;
    void* returnIntoOuter = nullptr;
};

__attribute__((noinline)) void Inner(Capture& capture)
{
    capture.count = CaptureCallStack(capture.frames, 64, false);
    capture.returnIntoMiddle = __builtin_return_address(0);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Middle(Capture& capture)
{
    Inner(capture);
    capture.returnIntoOuter = __builtin_return_address(0);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Outer(Capture& capture)
{
    Middle(capture);
    asm volatile("" ::: "memory");
}
} // namespace

TEST(CallstackTest, InnermostFirst)
{
    Callstack::Initialize();
    Capture capture;
    Outer(capture);
    ASSERT_GE(capture.count, 3u);
    // frames[0] returns into Inner; then Middle's and Outer's frames follow.
    EXPECT_EQ(capture.frames[1], capture.returnIntoMiddle);
    EXPECT_EQ(capture.frames[2], capture.returnIntoOuter);
    Callstack::Shutdown();
}

TEST(CallstackTest, BoundedByMaxAndSafeOnOtherThreads)
{
    void* frames[2] = {};
    EXPECT_EQ(CaptureCallStack(frames, 0, true), 0u);
    EXPECT_EQ(CaptureCallStack(nullptr, 8, true), 0u);
    EXPECT_LE(CaptureCallStack(frames, 2, true), 2u);
    uint32_t count = 0;
    std::thread(
        [&]
        {
            Capture capture;
            Outer(capture);
            count = capture.count;
        })
        .join();
    EXPECT_GE(count, 3u);
    EXPECT_LT(count, 64u) << "the walk must stop at the end of the thread's stack";
}

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

// Functions with plain external names, so that their symbol texts are predictable.
namespace callstacktest
{
bool g_Release = false;
std::atomic<pid_t> g_StuckThread{0};

__attribute__((noinline)) void StuckFunction()
{
    g_StuckThread.store(static_cast<pid_t>(syscall(SYS_gettid)));
    // A builtin, not std::atomic's member: without optimisation that would be a call of its own
    // and the thread would mostly be caught inside it.
    while (!__atomic_load_n(&g_Release, __ATOMIC_ACQUIRE))
        asm volatile("" ::: "memory");
}

__attribute__((noinline)) int KnownFunction(int value)
{
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

// Its name marks it as part of the assertion machinery for the digest.
__attribute__((noinline)) void HandleAssertStandIn()
{
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void CallerOfKnown(void** frames, uint32_t* count)
{
    *count = CaptureCallStack(frames, 16, true);
    asm volatile("" ::: "memory");
}
} // namespace callstacktest

namespace
{
std::string Describe(const void* address, int32_t mode, int32_t size = 1024)
{
    std::vector<char> buffer(static_cast<size_t>(size), '#');
    const int32_t length = DescribeCodeAddress(address, buffer.data(), size, mode);
    if (length < 0)
        return "<-1>";
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(length));
    return std::string(buffer.data(), static_cast<size_t>(length));
}

const void* InsideKnownFunction()
{
    return reinterpret_cast<const char*>(&callstacktest::KnownFunction) + 4;
}

TEST(CallstackSymbols, TextKindsOfAKnownFunction)
{
    Callstack::Initialize();
    char address[32];
    std::snprintf(address, sizeof(address), "[0x%016llX]",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(InsideKnownFunction())));
    struct Case
    {
        int32_t m_Mode;
        std::string m_Pattern;
    };
    const std::string name = R"(callstacktest::KnownFunction\(int\) \+ 0x4)";
    const std::vector<Case> cases = {
        {e_CodeAddressFull, R"(\[0x[0-9A-F]{16}\] )" + name + R"( in .*CallstackTests\.cpp at line \d+\.)"},
        {e_CodeAddressSourceFirst, R"(.*CallstackTests\.cpp\(\d+\) : )" + name},
        {e_CodeAddressNoLine, R"(\[0x[0-9A-F]{16}\] )" + name},
    };
    for (const Case& c : cases)
    {
        const std::string text = Describe(InsideKnownFunction(), c.m_Mode);
        EXPECT_TRUE(std::regex_match(text, std::regex(c.m_Pattern))) << c.m_Mode << ": " << text;
        if (c.m_Mode != e_CodeAddressSourceFirst)
        {
            EXPECT_EQ(text.rfind(address, 0), 0u) << text;
        }
    }
}

TEST(CallstackSymbols, UnknownAddressesAndShortBuffers)
{
    EXPECT_EQ(Describe(nullptr, e_CodeAddressFull), "[0x0000000000000000] Symbol not found.");
    // Memory that belongs to no module.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "[0x%016llX] Symbol not found. (",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(page)));
    const std::string text = Describe(page, e_CodeAddressFull);
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
    munmap(page, 4096);

    // A text must fit with its terminator, else nothing is written.
    const std::string whole = Describe(InsideKnownFunction(), e_CodeAddressNoLine);
    const int32_t length = static_cast<int32_t>(whole.size());
    EXPECT_EQ(Describe(InsideKnownFunction(), e_CodeAddressNoLine, length + 1), whole);
    char buffer[512];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(DescribeCodeAddress(InsideKnownFunction(), buffer, length, e_CodeAddressNoLine), -1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(DescribeCodeAddress(nullptr, buffer, 10, e_CodeAddressFull), -1);
}

TEST(CallstackSymbols, FormatStopsAtTheFirstLineThatDoesNotFit)
{
    void* frames[3] = {reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0xABC),
                       reinterpret_cast<void*>(0xFFFFFFFFFFFFFFFFull)};
    char buffer[128];
    EXPECT_EQ(FormatCallstack(buffer, sizeof(buffer), frames, 3, true), 3u);
    EXPECT_STREQ(buffer, "0000000000000010\r\n0000000000000ABC\r\nFFFFFFFFFFFFFFFF\r\n");
    // Room for one line and a half.
    EXPECT_EQ(FormatCallstack(buffer, 30, frames, 3, true), 1u);
    EXPECT_STREQ(buffer, "0000000000000010\r\n");
    EXPECT_EQ(FormatCallstack(buffer, 2, frames, 3, true), 0u);
    EXPECT_STREQ(buffer, "");

    // A symbol line longer than the buffer is left out, not cut.
    void* known[2] = {const_cast<void*>(InsideKnownFunction()), const_cast<void*>(InsideKnownFunction())};
    const std::string line = Describe(known[0], e_CodeAddressFull) + "\r\n";
    std::vector<char> exact(line.size() + 1);
    EXPECT_EQ(FormatCallstack(exact.data(), exact.size(), known, 2, false), 1u);
    EXPECT_EQ(std::string(exact.data()), line);
    EXPECT_EQ(FormatCallstack(exact.data(), exact.size() - 1, known, 2, false), 0u);
    EXPECT_STREQ(exact.data(), "");
}

TEST(CallstackSymbols, DigestIgnoresMachineryFramesAndLoadAddresses)
{
    void* frames[16];
    uint32_t count = 0;
    callstacktest::CallerOfKnown(frames, &count);
    ASSERT_GE(count, 3u);
    const MD5Digest digest = CallstackDigest(frames, count);
    EXPECT_EQ(digest, CallstackDigest(frames, count));

    // Frames inside the assertion handler in front change nothing.
    std::vector<void*> withHandler = {reinterpret_cast<void*>(&callstacktest::HandleAssertStandIn)};
    withHandler.insert(withHandler.end(), frames, frames + count);
    EXPECT_EQ(CallstackDigest(withHandler.data(), static_cast<uint32_t>(withHandler.size())), digest)
        << Describe(withHandler[0], e_CodeAddressFull);

    // Only four frames count.
    std::vector<void*> longer(frames, frames + 4);
    longer.push_back(const_cast<void*>(InsideKnownFunction()));
    EXPECT_EQ(CallstackDigest(longer.data(), 5), CallstackDigest(frames, 4));

    // Another displacement in the same function is another failure.
    void* moved[16];
    std::memcpy(moved, frames, sizeof(moved));
    moved[0] = static_cast<char*>(moved[0]) + 1;
    EXPECT_NE(CallstackDigest(moved, count), digest);

    // Nothing hashable: the digest of no bytes.
    EXPECT_EQ(CallstackDigest(frames, 0), MD5Hash().GetDigest());
    EXPECT_EQ(CallstackDigest(nullptr, 3), MD5Hash().GetDigest());
}

TEST(CallstackCapture, AnotherThreadsStackNamesWhereItIsStuck)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds asynchronous signals until the target thread makes a call; "
                    "a spinning thread never receives the capture signal";
#endif
    __atomic_store_n(&callstacktest::g_Release, false, __ATOMIC_RELEASE);
    callstacktest::g_StuckThread.store(0);
    std::thread stuck(&callstacktest::StuckFunction);
    while (callstacktest::g_StuckThread.load() == 0)
        std::this_thread::yield();
    void* frames[64];
    const uint32_t count = CaptureThreadCallStack(callstacktest::g_StuckThread.load(), frames, 64);
    __atomic_store_n(&callstacktest::g_Release, true, __ATOMIC_RELEASE);
    stuck.join();
    ASSERT_GE(count, 2u);
    std::string texts;
    for (uint32_t i = 0; i < 2; ++i)
        texts += Describe(frames[i], e_CodeAddressNoLine) + "\n";
    EXPECT_NE(texts.find("callstacktest::StuckFunction()"), std::string::npos) << texts;

    // The calling thread's own id is a plain capture.
    EXPECT_GE(CaptureThreadCallStack(static_cast<pid_t>(syscall(SYS_gettid)), frames, 64), 1u);
    EXPECT_EQ(CaptureThreadCallStack(0, frames, 0), 0u);
}

TEST(CallstackCapture, ThreadThatCannotAnswerTimesOut)
{
    std::atomic<pid_t> id{0};
    std::atomic<bool> release{false};
    std::thread blocked(
        [&]
        {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            id.store(static_cast<pid_t>(syscall(SYS_gettid)));
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (id.load() == 0)
        std::this_thread::yield();
    void* frames[8];
    EXPECT_EQ(CaptureThreadCallStack(id.load(), frames, 8, 50), 0u);
    release.store(true);
    blocked.join();
    // The pending request the blocked thread took with it does not disturb the next capture.
    EXPECT_GE(CaptureThreadCallStack(0, frames, 8), 1u);
}

TEST(CallstackCapture, SafeReadAndWalkStopAtUnreadableMemory)
{
    void* page = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    char* bytes = static_cast<char*>(page);
    munmap(bytes + 4096, 4096);
    char copy[16];
    std::memset(bytes + 4096 - 16, 7, 16);
    EXPECT_TRUE(SafeReadMemory(copy, bytes + 4096 - 16, 16));
    EXPECT_EQ(copy[15], 7);
    EXPECT_FALSE(SafeReadMemory(copy, bytes + 4096 - 8, 16)) << "crosses into the unmapped page";
    EXPECT_FALSE(SafeReadMemory(copy, nullptr, 1));

    // A hand-made chain: two frames, then a link pointing backwards.
    uintptr_t* chain = reinterpret_cast<uintptr_t*>(bytes);
    chain[0] = reinterpret_cast<uintptr_t>(&chain[4]);
    chain[1] = 0x1111;
    chain[4] = reinterpret_cast<uintptr_t>(&chain[0]);
    chain[5] = 0x2222;
    void* frames[8];
    ASSERT_EQ(WalkFramePointers(0x9999, reinterpret_cast<uintptr_t>(chain), frames, 8), 3u);
    EXPECT_EQ(frames[0], reinterpret_cast<void*>(0x9999));
    EXPECT_EQ(frames[1], reinterpret_cast<void*>(0x1111));
    EXPECT_EQ(frames[2], reinterpret_cast<void*>(0x2222));
    // A frame pointer into unmapped memory ends the walk after the program counter.
    EXPECT_EQ(WalkFramePointers(0x9999, reinterpret_cast<uintptr_t>(bytes + 4096), frames, 8), 1u);
    EXPECT_EQ(WalkFramePointers(0x9999, reinterpret_cast<uintptr_t>(chain), frames, 2), 2u);
    munmap(page, 4096);
}

TEST(CallstackModules, ExecutableFirstWithItsPath)
{
    CodeModule modules[64];
    const uint32_t count = CaptureModuleMap(modules, 64);
    ASSERT_GE(count, 2u);
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(modules[0].m_Path), std::string(path, static_cast<size_t>(length)));
    const uintptr_t code = reinterpret_cast<uintptr_t>(InsideKnownFunction());
    EXPECT_GE(code, modules[0].m_Start);
    EXPECT_LT(code, modules[0].m_End);
    EXPECT_EQ(CaptureModuleMap(modules, 1), 1u);

    // Symbols of a recorded map agree with the live process.
    ModuleSymbols symbols(modules, count);
    char text[1024];
    ASSERT_GT(symbols.Describe(code, text, sizeof(text), e_CodeAddressFull), 0);
    EXPECT_EQ(std::string(text), Describe(InsideKnownFunction(), e_CodeAddressFull));
    EXPECT_STREQ(symbols.FindModulePath(code), modules[0].m_Path);
    EXPECT_EQ(symbols.FindModulePath(0), nullptr);
}
} // namespace

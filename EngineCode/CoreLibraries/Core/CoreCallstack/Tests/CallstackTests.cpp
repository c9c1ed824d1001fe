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

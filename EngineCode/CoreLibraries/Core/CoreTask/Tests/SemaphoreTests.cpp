#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}
} // namespace

TEST(SemaphoreTest, OperationsWithoutASemaphoreAreReportedAndReturn)
{
    struct Case
    {
        const char* name;
        std::function<void(Semaphore&)> operation;
        int32_t line;
    };
    const Case cases[] = {
        {"Wait", [](Semaphore& s) { s.Wait(); }, 44},
        {"TryWait", [](Semaphore& s) { EXPECT_FALSE(s.TryWait()); }, 57},
        {"Release", [](Semaphore& s) { s.Release(); }, 37},
    };
    for (const Case& c : cases)
    {
        for (bool closed : {false, true})
        {
            testsupport::AssertSink sink;
            Semaphore semaphore;
            if (closed)
            {
                ASSERT_TRUE(semaphore.Create(3));
                semaphore.Close();
            }
            c.operation(semaphore);
            ASSERT_EQ(sink.Count(), 1u) << c.name << (closed ? " after Close" : " before Create");
            EXPECT_EQ(sink.Reports()[0].expression, "m_hSemaphore") << c.name;
            EXPECT_EQ(sink.Reports()[0].line, c.line) << c.name;
        }
    }
}

TEST(SemaphoreTest, SecondCreateKeepsTheFirstCount)
{
    Semaphore semaphore;
    ASSERT_TRUE(semaphore.Create(2));
    EXPECT_FALSE(semaphore.Create(5));
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_FALSE(semaphore.TryWait()) << "the count of the first Create was kept";
    semaphore.Release();
    EXPECT_TRUE(semaphore.TryWait());
}

TEST(SemaphoreTest, TryWaitOnZeroDoesNotBlock)
{
    Semaphore semaphore;
    ASSERT_TRUE(semaphore.Create(0));
    const auto start = Clock::now();
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST(SemaphoreTest, ReleaseWakesAWaiterOnAnotherThread)
{
    Semaphore semaphore;
    ASSERT_TRUE(semaphore.Create(0));
    std::atomic<bool> passed{false};
    std::thread waiter(
        [&]
        {
            semaphore.Wait();
            passed = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    semaphore.Release();
    waiter.join();
    EXPECT_TRUE(passed.load());
    EXPECT_FALSE(semaphore.TryWait()) << "the waiter took the only count";
}

TEST(SemaphoreTest, EveryReleaseReachesExactlyOneWait)
{
    // Waiters that block and releases that find them, in several mixes of speed.
    for (int releasersFirst : {0, 1})
    {
        Semaphore semaphore;
        ASSERT_TRUE(semaphore.Create(0));
        constexpr int k_Threads = 4;
        constexpr int k_Rounds = 2000;
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        auto waiters = [&]
        {
            for (int t = 0; t < k_Threads; ++t)
                threads.emplace_back(
                    [&]
                    {
                        for (int i = 0; i < k_Rounds; ++i)
                        {
                            semaphore.Wait();
                            ++taken;
                        }
                    });
        };
        auto releasers = [&]
        {
            for (int t = 0; t < k_Threads; ++t)
                threads.emplace_back(
                    [&]
                    {
                        for (int i = 0; i < k_Rounds; ++i)
                            semaphore.Release();
                    });
        };
        if (releasersFirst)
        {
            releasers();
            waiters();
        }
        else
        {
            waiters();
            releasers();
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(taken.load(), k_Threads * k_Rounds);
        EXPECT_FALSE(semaphore.TryWait()) << "no count is left over";
    }
}

TEST(SemaphoreTest, WaitersThatBlockTogetherAreAllWoken)
{
    // Several threads asleep at once while releases come from several others: every count
    // released must wake a waiter. A lost wake-up leaves a waiter asleep with counts there; it
    // cannot be woken from outside then, so the round is given a deadline and the semaphore and
    // its threads are abandoned when it fails (the test fails instead of hanging).
    constexpr int k_Threads = 8;
    constexpr int k_Waits = 5000;
    constexpr int k_MaxRounds = 400;
    const auto testEnd = Clock::now() + std::chrono::seconds(4);
    for (int round = 0; round < k_MaxRounds && Clock::now() < testEnd; ++round)
    {
        struct Shared
        {
            Semaphore semaphore;
            std::atomic<int> finished{0};
        };
        auto shared = std::make_shared<Shared>();
        ASSERT_TRUE(shared->semaphore.Create(0));
        std::vector<std::thread> threads;
        for (int t = 0; t < k_Threads; ++t)
        {
            threads.emplace_back(
                [shared]
                {
                    for (int i = 0; i < k_Waits; ++i)
                        shared->semaphore.Wait();
                    ++shared->finished;
                });
            threads.emplace_back(
                [shared]
                {
                    for (int i = 0; i < k_Waits; ++i)
                        shared->semaphore.Release();
                });
        }
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (shared->finished.load() < k_Threads && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (shared->finished.load() < k_Threads)
        {
            for (std::thread& thread : threads)
                thread.detach();
            FAIL() << "round " << round << ": a waiter still sleeps although every count was released";
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_FALSE(shared->semaphore.TryWait()) << "no count is left over";
    }
}

TEST(SemaphoreTest, ReleaseAtTheMaximumIsRefused)
{
    testsupport::AssertSink sink;
    Semaphore semaphore;
    ASSERT_TRUE(semaphore.Create(Semaphore::k_MaxCount));
    semaphore.Release();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "success");
    // One count taken makes room for exactly one release.
    EXPECT_TRUE(semaphore.TryWait());
    semaphore.Release();
    EXPECT_EQ(sink.Count(), 1u);
}

TEST(AutoResetEventTest, WithoutAnEventEverythingAnswersAtOnce)
{
    AutoResetEvent event;
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(10000));
    EXPECT_FALSE(event.Set());
    event.Reset();
    event.Close();
    EXPECT_FALSE(event.Wait(10000)) << "closing nothing creates nothing";
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST(AutoResetEventTest, ResetModesAndInitialState)
{
    struct Case
    {
        bool initialState;
        bool manualReset;
        bool setFirst;
        bool expectFirst;
        bool expectSecond; // a second Wait(0) right after the first
    };
    const Case cases[] = {
        {false, false, false, false, false},
        {false, false, true, true, false}, // auto reset: one waiter consumes the signal
        {true, false, false, true, false},
        {false, true, true, true, true}, // manual reset: the signal stays
        {true, true, false, true, true},
    };
    for (const Case& c : cases)
    {
        AutoResetEvent event;
        ASSERT_TRUE(event.Create(c.initialState, c.manualReset));
        if (c.setFirst)
        {
            EXPECT_TRUE(event.Set());
        }
        EXPECT_EQ(event.Wait(0), c.expectFirst) << c.initialState << c.manualReset << c.setFirst;
        EXPECT_EQ(event.Wait(0), c.expectSecond) << c.initialState << c.manualReset << c.setFirst;
        event.Reset();
        EXPECT_FALSE(event.Wait(0)) << "Reset clears any signal";
    }
}

TEST(AutoResetEventTest, OneSetReleasesOneOfTwoWaiters)
{
    AutoResetEvent event;
    ASSERT_TRUE(event.Create(false, false));
    std::atomic<int> woken{0};
    std::atomic<int> ready{0};
    auto waiter = [&]
    {
        ++ready;
        if (event.Wait(400))
            ++woken;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    while (ready.load() != 2)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(event.Set());
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(AutoResetEventTest, CloseWakesAWaiterAndLeavesNoEvent)
{
    AutoResetEvent event;
    ASSERT_TRUE(event.Create(false, false));
    std::atomic<bool> entered{false};
    bool result = false;
    int64_t waited = 0;
    std::thread waiter(
        [&]
        {
            entered = true;
            const auto start = Clock::now();
            result = event.Wait(20000);
            waited = ElapsedMs(start);
        });
    while (!entered.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Close();
    waiter.join();
    EXPECT_TRUE(result) << "closing signals once more";
    EXPECT_LT(waited, 10000);
    EXPECT_FALSE(event.IsCreated());
    EXPECT_FALSE(event.Set());
}

TEST(AutoResetEventTest, TimedWaitEndsWithoutASignal)
{
    AutoResetEvent event;
    ASSERT_TRUE(event.Create(false, false));
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(ElapsedMs(start), 29);
}

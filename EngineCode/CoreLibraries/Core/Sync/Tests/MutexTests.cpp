#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <vector>
#include <thread>

TEST(MutexTest, OwnerFollowsNestingLevels)
{
    Mutex mutex;
    const uint32_t self = GetCurrentThreadId();
    EXPECT_EQ(mutex.GetOwner(), 0u);
    mutex.Lock();
    mutex.Lock();
    EXPECT_EQ(mutex.GetOwner(), self);
    mutex.Unlock();
    EXPECT_EQ(mutex.GetOwner(), self) << "an inner unlock must keep the owner";
    mutex.Unlock();
    EXPECT_EQ(mutex.GetOwner(), 0u);
}

TEST(MutexTest, TryLockNestsForTheHolderAndFailsForOthers)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.TryLock());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    mutex.Unlock();
    mutex.Unlock();
    std::thread(
        [&]
        {
            otherGotIt = mutex.TryLock();
            if (otherGotIt)
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIt);
}

TEST(MutexTest, OwnerNamesTheHoldingThreadSeenFromAnother)
{
    Mutex mutex;
    std::atomic<uint32_t> holderId{0};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]
        {
            mutex.Lock();
            holderId = GetCurrentThreadId();
            while (!release)
                std::this_thread::yield();
            mutex.Unlock();
        });
    while (holderId == 0)
        std::this_thread::yield();
    EXPECT_EQ(mutex.GetOwner(), holderId.load());
    EXPECT_NE(mutex.GetOwner(), GetCurrentThreadId());
    release = true;
    holder.join();
    EXPECT_EQ(mutex.GetOwner(), 0u);
}

// A thread that does not hold the lock must not disturb the holder's nesting bookkeeping.
TEST(MutexTest, UnlockByNonHolderLeavesOwnerAndDepth)
{
    Mutex mutex;
    mutex.Lock();
    std::thread([&] { mutex.Unlock(); }).join();
    EXPECT_EQ(mutex.GetOwner(), GetCurrentThreadId());
    mutex.Unlock();
    EXPECT_EQ(mutex.GetOwner(), 0u);
    std::thread(
        [&]
        {
            EXPECT_TRUE(mutex.TryLock());
            mutex.Unlock();
        })
        .join();
}

TEST(MutexTest, LockSerialisesThreads)
{
    Mutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    ScopedLock lock(mutex);
                    ++counter;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

TEST(ScopedLockTest, LocksUntilUnlockOrScopeEnd)
{
    Mutex mutex;
    {
        ScopedLock lock(mutex);
        EXPECT_EQ(mutex.GetOwner(), GetCurrentThreadId());
        lock.Unlock();
        EXPECT_EQ(mutex.GetOwner(), 0u);
        lock.Unlock(); // a second unlock must not release someone else's hold
    }
    EXPECT_EQ(mutex.GetOwner(), 0u);
    mutex.Lock();
    {
        ScopedLock inner(&mutex);
    }
    EXPECT_EQ(mutex.GetOwner(), GetCurrentThreadId()) << "the scope's unlock leaves the outer hold";
    mutex.Unlock();
}

TEST(ScopedLockTest, NullMutexDoesNothing)
{
    ScopedLock lock(static_cast<Mutex*>(nullptr));
    lock.Unlock();
}

TEST(HandleTest, CloseReportsOnlyARealClose)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    Handle handle(fds[0]);
    EXPECT_EQ(handle.Get(), fds[0]);
    EXPECT_NE(handle.Close(), 0);
    EXPECT_EQ(handle.Get(), -1);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "the descriptor must be closed";
    EXPECT_EQ(handle.Close(), 0);

    Handle empty;
    EXPECT_EQ(empty.Close(), 0);
}

TEST(HandleTest, DestructorClosesTheDescriptor)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        Handle handle(fds[0]);
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}

TEST(GetCurrentThreadIdTest, StablePerThreadAndDistinctAcrossThreads)
{
    const uint32_t self = GetCurrentThreadId();
    EXPECT_NE(self, 0u);
    EXPECT_EQ(self, GetCurrentThreadId());
    uint32_t other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, self);
    EXPECT_EQ(self, static_cast<uint32_t>(::getpid())) << "the main thread's kernel id is the process id";
}

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

TEST(ThreadNameTest, UnnamedThreadAndUnknownId)
{
    std::string name;
    uint32_t id = 0;
    std::thread(
        [&]
        {
            name = Thread::GetCurrentThreadName();
            id = GetCurrentThreadId();
        })
        .join();
    EXPECT_EQ(name, "<unnamed thread>");
    EXPECT_STREQ(Thread::GetThreadName(id), "<unnamed thread>");
    EXPECT_STREQ(Thread::GetThreadName(0xFFFFFFF0u), "<unnamed thread>");
}

TEST(ThreadNameTest, NamesAreSeenByTheThreadAndThroughTheRegistry)
{
    std::atomic<uint32_t> workerId{0};
    std::atomic<bool> done{false};
    std::string seenInside;
    std::thread worker(
        [&]
        {
            Thread::SetCurrentThreadName("Worker One");
            seenInside = Thread::GetCurrentThreadName();
            workerId = GetCurrentThreadId();
            while (!done)
                std::this_thread::yield();
        });
    while (workerId == 0)
        std::this_thread::yield();
    EXPECT_STREQ(Thread::GetThreadName(workerId), "Worker One");
    EXPECT_STREQ(Thread::GetCurrentThreadName(), "<unnamed thread>") << "names are per thread";
    done = true;
    worker.join();
    EXPECT_EQ(seenInside, "Worker One");
    // Threads that named themselves outside Thread objects stay registered.
    EXPECT_STREQ(Thread::GetThreadName(workerId), "Worker One");
}

TEST(ThreadNameTest, RegistryKeepsItsOwnCopyOfTheName)
{
    char name[32] = "Temporary";
    Thread::SetCurrentThreadName(name);
    const char* registered = Thread::GetThreadName(GetCurrentThreadId());
    name[0] = 'X';
    EXPECT_STREQ(registered, "Temporary");
    EXPECT_EQ(Thread::GetCurrentThreadName(), name) << "the thread keeps the caller's pointer";
    Thread::SetCurrentThreadName("Renamed");
    EXPECT_STREQ(Thread::GetThreadName(GetCurrentThreadId()), "Renamed");
    EXPECT_STREQ(registered, "Temporary") << "an earlier answer stays valid after a rename";
}

TEST(ThreadNameTest, OsThreadNameIsCutToFifteenBytes)
{
    struct Case
    {
        const char* name;
        const char* osName;
    };
    const Case cases[] = {
        {"Short", "Short"},
        {"Exactly15Chars!", "Exactly15Chars!"},
        {"ResourceMasterThreadWithALongName", "ResourceMasterT"},
    };
    for (const Case& c : cases)
    {
        std::string osName;
        std::thread(
            [&]
            {
                Thread::SetCurrentThreadName(c.name);
                char buffer[64] = {};
                pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
                osName = buffer;
            })
            .join();
        EXPECT_EQ(osName, c.osName) << c.name;
    }
}

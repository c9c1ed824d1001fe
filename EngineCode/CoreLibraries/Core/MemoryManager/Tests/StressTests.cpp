#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace CoreMemoryManager;

namespace
{
// 16 threads allocate blocks of 1 to 4096 bytes, stamp them, and hand half of them to the next
// thread, which checks the stamp and frees them: frees cross threads and size classes.
TEST(Stress, SixteenThreadsAllocateAndFreeAcrossThreads)
{
    testsupport::AssertSink sink;
    constexpr int k_Threads = 16;
    constexpr int k_Rounds = 4000;
    struct Mailbox
    {
        std::mutex lock;
        std::vector<std::pair<uint8_t*, uint32_t>> blocks;
    };
    std::vector<Mailbox> mailboxes(k_Threads);
    std::atomic<int> corrupt{0};

    auto check = [&](uint8_t* p, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i)
            if (p[i] != uint8_t(size + i))
            {
                corrupt.fetch_add(1);
                break;
            }
    };

    auto worker = [&](int id) {
        uint32_t seed = 2463534242u + uint32_t(id) * 7919u;
        std::vector<std::pair<uint8_t*, uint32_t>> own;
        for (int round = 0; round < k_Rounds; ++round)
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const uint32_t size = 1 + seed % 4096u;
            const uint32_t alignment = 8u << (seed >> 28 & 3u);
            uint8_t* p = static_cast<uint8_t*>(Allocate(size, alignment, 0));
            if (p == nullptr || reinterpret_cast<uintptr_t>(p) % alignment != 0 || GetSize(p) < size)
            {
                corrupt.fetch_add(1);
                continue;
            }
            for (uint32_t i = 0; i < size; ++i)
                p[i] = uint8_t(size + i);
            if (round % 2 == 0)
            {
                Mailbox& next = mailboxes[size_t((id + 1) % k_Threads)];
                std::lock_guard<std::mutex> guard(next.lock);
                next.blocks.emplace_back(p, size);
            }
            else
            {
                own.emplace_back(p, size);
            }
            if (own.size() > 64)
            {
                for (auto& [block, blockSize] : own)
                {
                    check(block, blockSize);
                    Free(block);
                }
                own.clear();
            }
            if (round % 16 == 0)
            {
                std::vector<std::pair<uint8_t*, uint32_t>> mine;
                {
                    std::lock_guard<std::mutex> guard(mailboxes[size_t(id)].lock);
                    mine.swap(mailboxes[size_t(id)].blocks);
                }
                for (auto& [block, blockSize] : mine)
                {
                    check(block, blockSize);
                    Free(block);
                }
            }
        }
        for (auto& [block, blockSize] : own)
        {
            check(block, blockSize);
            Free(block);
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < k_Threads; ++i)
        threads.emplace_back(worker, i);
    for (auto& t : threads)
        t.join();
    for (auto& box : mailboxes)
        for (auto& [block, blockSize] : box.blocks)
        {
            check(block, blockSize);
            Free(block);
        }
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(sink.Count(), 0u);
    ValidateMemory();
    EXPECT_EQ(sink.Count(), 0u);
}
} // namespace

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
class Shared : public PtrTarget
{
public:
    explicit Shared(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
    ~Shared() override { m_Destroyed->fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> m_Touches{0};

private:
    std::atomic<int>* m_Destroyed;
};

// Each round hands every thread its own Ptr and WeakPtr to a few shared objects. The threads
// copy and drop references, take new weak pointers and lock them, drop their last Ptr at
// different moments and keep locking until the objects are gone. Every object must die exactly
// once, after the last strong reference, and no lock may return a dead object.
TEST(PtrStressTest, SixteenThreadsCopyReleaseAndLock)
{
    constexpr int k_Threads = 16;
    constexpr int k_Objects = 4;
    constexpr int k_Rounds = 150;
    constexpr int k_CopiesPerRound = 200;

    struct ThreadState
    {
        std::vector<Ptr<Shared>> strong;
        std::vector<WeakPtr<Shared>> weak;
    };
    std::vector<ThreadState> states(k_Threads);
    std::atomic<int> destroyed{0};
    std::atomic<int> failures{0};
    std::barrier sync(k_Threads + 1);

    auto worker = [&](int index)
    {
        ThreadState& state = states[size_t(index)];
        for (int round = 0; round < k_Rounds; ++round)
        {
            sync.arrive_and_wait(); // the round's objects are handed out
            uint32_t seed = uint32_t(index * 7919 + round);
            for (int i = 0; i < k_CopiesPerRound; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const size_t which = (seed >> 8) % k_Objects;
                if (state.strong[which])
                {
                    Ptr<Shared> copy = state.strong[which];
                    copy->m_Touches.fetch_add(1, std::memory_order_relaxed);
                    WeakPtr<Shared> fresh = copy;
                    Ptr<Shared> relocked = fresh.Lock();
                    if (relocked.Get() != copy.Get())
                        failures.fetch_add(1);
                }
                // Drop the own reference at a point that differs per thread and object.
                if (((seed >> 16) % 64) == 0)
                    state.strong[which].Reset();
                if (Ptr<Shared> locked = state.weak[which].Lock())
                    locked->m_Touches.fetch_add(1, std::memory_order_relaxed);
            }
            for (Ptr<Shared>& p : state.strong)
                p.Reset();
            // Every strong reference of this thread is gone; other threads may still hold some.
            for (WeakPtr<Shared>& w : state.weak)
                if (Ptr<Shared> locked = w.Lock())
                    locked->m_Touches.fetch_add(1, std::memory_order_relaxed);
            sync.arrive_and_wait(); // all threads let go
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < k_Threads; ++i)
        threads.emplace_back(worker, i);
    for (int round = 0; round < k_Rounds; ++round)
    {
        std::vector<WeakPtr<Shared>> observers;
        {
            std::vector<Ptr<Shared>> objects;
            for (int i = 0; i < k_Objects; ++i)
                objects.push_back(ptr_new<Shared>(&destroyed));
            for (ThreadState& state : states)
            {
                state.strong = objects;
                state.weak.assign(objects.begin(), objects.end());
            }
            observers.assign(objects.begin(), objects.end());
        }
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        for (const WeakPtr<Shared>& w : observers)
            EXPECT_TRUE(w.Lock().IsEmpty());
        ASSERT_EQ(destroyed.load(), (round + 1) * k_Objects);
        for (ThreadState& state : states)
            state.weak.clear();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
} // namespace

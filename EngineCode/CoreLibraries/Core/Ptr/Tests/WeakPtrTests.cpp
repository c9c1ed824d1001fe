#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace
{
class Node : public PtrTarget
{
public:
    explicit Node(std::atomic<int>* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~Node() override
    {
        if (m_Destroyed != nullptr)
            ++*m_Destroyed;
    }

private:
    std::atomic<int>* m_Destroyed;
};

class DerivedNode : public Node
{
};

// Notifier records currently handed out by the pool.
uint32_t NotifiersInUse()
{
    MemPool& pool = PtrTargetNotifier::GetPool();
    ScopedLock lock(pool.GetLock());
    uint32_t used = 0;
    for (CoreMemoryManager::MemoryBucket* b = pool.GetFirstBucket(); b != nullptr; b = b->GetNext())
        used += b->GetBlockCount() - b->GetFreeCount();
    return used;
}

TEST(WeakPtrTest, LocksWhileTheObjectLivesAndReturnsTheNotifierAfterwards)
{
    const uint32_t baseline = NotifiersInUse();
    std::atomic<int> destroyed{0};
    Node* raw = new Node(&destroyed);
    Ptr<Node> strong = ptr_new_cast(raw);
    WeakPtr<Node> weak = strong;
    EXPECT_EQ(NotifiersInUse(), baseline + 1);
    EXPECT_EQ(weak.GetNotifier()->GetCount(), 2); // the object's and the weak pointer's
    {
        Ptr<Node> locked = weak.Lock();
        EXPECT_EQ(locked.Get(), raw);
        EXPECT_EQ(raw->GetPtrCount(), 2);
        Ptr<Node> viaConstructor(weak);
        EXPECT_EQ(viaConstructor.Get(), raw);
    }
    EXPECT_EQ(weak.Get(), raw);
    strong.Reset();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_TRUE(weak.Lock().IsEmpty());
    EXPECT_TRUE(weak == nullptr);
    EXPECT_EQ(weak.GetNotifier()->GetCount(), 1); // only the weak pointer's is left
    EXPECT_EQ(NotifiersInUse(), baseline + 1);
    weak = nullptr;
    EXPECT_EQ(NotifiersInUse(), baseline);
}

TEST(WeakPtrTest, CopiesAndAssignmentsKeepTheNotifierCountExact)
{
    std::atomic<int> destroyed{0};
    Ptr<DerivedNode> strong = ptr_new_cast(new DerivedNode);
    WeakPtr<Node> first = strong; // through the base
    PtrTargetNotifier* notifier = first.GetNotifier();
    ASSERT_NE(notifier, nullptr);

    WeakPtr<Node> copy = first;
    EXPECT_EQ(copy.GetNotifier(), notifier);
    EXPECT_EQ(notifier->GetCount(), 3);
    copy = strong; // the object it already observes: released, then taken again
    EXPECT_EQ(notifier->GetCount(), 3);
    copy = copy;
    EXPECT_EQ(notifier->GetCount(), 3);
    WeakPtr<Node> moved = std::move(copy);
    EXPECT_EQ(notifier->GetCount(), 3);
    EXPECT_TRUE(copy == nullptr);
    WeakPtr<DerivedNode> fromRaw(strong.Get());
    EXPECT_EQ(notifier->GetCount(), 4);
    EXPECT_TRUE(moved == fromRaw);

    strong.Reset();
    WeakPtr<Node> afterDeath = first;
    EXPECT_EQ(afterDeath.GetNotifier(), nullptr);
    EXPECT_TRUE(afterDeath == nullptr);
    EXPECT_EQ(notifier->GetCount(), 3); // first, moved, fromRaw
}

TEST(WeakPtrTest, EmptyWeakPointersHoldNothing)
{
    WeakPtr<Node> none;
    WeakPtr<Node> fromNull = static_cast<Node*>(nullptr);
    WeakPtr<Node> fromEmpty = Ptr<Node>();
    for (const WeakPtr<Node>* w : {&none, &fromNull, &fromEmpty})
    {
        EXPECT_EQ(w->GetNotifier(), nullptr);
        EXPECT_TRUE(w->Lock().IsEmpty());
        EXPECT_TRUE(*w == nullptr);
    }
}

TEST(WeakPtrTest, LockSucceedsOnAnObjectUnderConstruction)
{
    Node* raw = new Node;
    WeakPtr<Node> weak(raw);
    {
        Ptr<Node> locked = weak.Lock();
        EXPECT_EQ(locked.Get(), raw);
        EXPECT_EQ(raw->GetPtrCount(), PtrTarget::e_ConstructionRefCount + 1);
    }
    Ptr<Node> owner = ptr_new_cast(raw);
    EXPECT_EQ(raw->GetPtrCount(), 1);
}

TEST(WeakPtrTest, RacingFirstWeakPointersShareOneNotifier)
{
    const uint32_t baseline = NotifiersInUse();
    for (int round = 0; round < 200; ++round)
    {
        Ptr<Node> strong = ptr_new_cast(new Node);
        Ptr<Node> a = strong;
        Ptr<Node> b = strong;
        WeakPtr<Node> weakA;
        WeakPtr<Node> weakB;
        std::barrier start(2);
        std::thread ta(
            [&]
            {
                start.arrive_and_wait();
                weakA = a;
            });
        std::thread tb(
            [&]
            {
                start.arrive_and_wait();
                weakB = b;
            });
        ta.join();
        tb.join();
        ASSERT_EQ(weakA.GetNotifier(), weakB.GetNotifier());
        ASSERT_EQ(weakA.GetNotifier(), strong->GetNotifier());
        ASSERT_EQ(weakA.GetNotifier()->GetCount(), 3);
        ASSERT_EQ(NotifiersInUse(), baseline + 1); // the losing record went back
    }
    EXPECT_EQ(NotifiersInUse(), baseline);
}

TEST(WeakPtrTest, LockWaitingOnADyingObjectFindsItGone)
{
    std::atomic<int> destroyed{0};
    Node* raw = new Node(&destroyed);
    Ptr<Node> strong = ptr_new_cast(raw);
    WeakPtr<Node> weak = strong;
    PtrTargetNotifier* notifier = weak.GetNotifier();

    // This thread is in the middle of a weak lock when the last reference goes on another thread.
    notifier->Lock();
    std::thread releaser([&strong] { strong.Reset(); });
    while (raw->GetPtrCount() != 0)
        std::this_thread::yield();
    EXPECT_TRUE(weak.Lock().IsEmpty()); // count 0: the try fails although the target is set
    EXPECT_EQ(destroyed.load(), 0);     // deletion waits for the lock
    notifier->Unlock();
    releaser.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_TRUE(weak.Lock().IsEmpty());
}

TEST(WeakPtrTest, LockRacingTheLastReleaseEitherWinsOrFindsNothing)
{
    int wins = 0;
    for (int round = 0; round < 500; ++round)
    {
        std::atomic<int> destroyed{0};
        Ptr<Node> strong = ptr_new_cast(new Node(&destroyed));
        WeakPtr<Node> weak = strong;
        std::barrier start(2);
        Ptr<Node> locked;
        std::thread locker(
            [&]
            {
                start.arrive_and_wait();
                locked = weak.Lock();
            });
        start.arrive_and_wait();
        strong.Reset();
        locker.join();
        if (!locked.IsEmpty())
        {
            ++wins;
            ASSERT_EQ(destroyed.load(), 0);
            locked.Reset();
        }
        ASSERT_EQ(destroyed.load(), 1);
        ASSERT_TRUE(weak.Lock().IsEmpty());
    }
    RecordProperty("LockWins", wins);
}
} // namespace

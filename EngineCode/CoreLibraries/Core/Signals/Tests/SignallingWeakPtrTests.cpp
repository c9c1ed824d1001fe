#include "EngineCode/CoreLibraries/Core/Signals/SignallingWeakPtr.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class Watched : public PtrTarget
{
public:
    explicit Watched(int* destroyed) : m_Destroyed(destroyed) {}
    ~Watched() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

// Hears deaths; may keep the dying object, or destroy a SigWeakPtr while it is notified.
class Listener : public SignalTarget
{
public:
    void OnDying(Ptr<Watched> dying)
    {
        m_Seen.push_back(dying.Get());
        m_CountsSeen.push_back(dying->GetPtrCount());
        if (m_Keep)
            m_Kept = dying;
        if (m_Doomed != nullptr)
        {
            delete m_Doomed;
            m_Doomed = nullptr;
        }
    }
    std::vector<Watched*> m_Seen;
    std::vector<int32_t> m_CountsSeen;
    bool m_Keep = false;
    SigWeakPtr<Watched>* m_Doomed = nullptr;
    Ptr<Watched> m_Kept;
};

TEST(SigWeakPtrTest, TheLastReleaseEmitsBeforeTheObjectDies)
{
    struct Case
    {
        const char* name;
        bool keep;
    };
    const Case cases[] = {{"listener lets it die", false}, {"listener keeps it", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        Watched* raw = new Watched(&destroyed);
        Ptr<Watched> owner = ptr_new_cast(raw);
        SigWeakPtr<Watched> watcher(owner);
        Listener listener;
        listener.m_Keep = c.keep;
        watcher.GetSignal().Connect(&listener, &Listener::OnDying);
        EXPECT_EQ(raw->GetFirstMonitor(), &watcher);

        owner.Reset();
        ASSERT_EQ(listener.m_Seen.size(), 1u);
        EXPECT_EQ(listener.m_Seen[0], raw);
        // Alive during the emission: the reference the release put back plus the emitted Ptr's
        // (and whatever copies the signal makes for its slots).
        EXPECT_GE(listener.m_CountsSeen[0], 2);
        EXPECT_EQ(watcher.Get(), nullptr); // unlinked and forgotten after the emission
        if (c.keep)
        {
            EXPECT_EQ(raw->GetFirstMonitor(), nullptr);
            EXPECT_EQ(destroyed, 0);
            EXPECT_EQ(raw->GetPtrCount(), 1);
            listener.m_Kept.Reset();
        }
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(listener.m_Seen.size(), 1u); // the second pass has no monitor left
    }
}

TEST(SigWeakPtrTest, ASlotMayDestroyTheNotifiedPointer)
{
    int destroyed = 0;
    Ptr<Watched> owner = ptr_new_cast(new Watched(&destroyed));
    auto* watcher = new SigWeakPtr<Watched>(owner);
    Listener listener;
    listener.m_Doomed = watcher;
    watcher->GetSignal().Connect(&listener, &Listener::OnDying);
    owner.Reset(); // the sanitizer build catches any write to the deleted watcher
    EXPECT_EQ(listener.m_Seen.size(), 1u);
    EXPECT_EQ(listener.m_Doomed, nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(SigWeakPtrTest, CopiesShareOneSignalAcrossTargets)
{
    int destroyed = 0;
    Watched* rawA = new Watched(&destroyed);
    Watched* rawB = new Watched(&destroyed);
    Ptr<Watched> a = ptr_new_cast(rawA);
    Ptr<Watched> b = ptr_new_cast(rawB);
    SigWeakPtr<Watched> watchA(a);
    SigWeakPtr<Watched> watchB;
    watchB = watchA; // shares the signal, watches A too
    watchB.Set(b);   // moves to B, keeps the shared signal
    EXPECT_EQ(&watchA.GetSignal(), &watchB.GetSignal());
    EXPECT_EQ(watchA.GetSignal().m_nRefCount, 2);
    Listener listener;
    watchA.GetSignal().Connect(&listener, &Listener::OnDying);

    a.Reset();
    b.Reset();
    EXPECT_EQ(listener.m_Seen, (std::vector<Watched*>{rawA, rawB}));
    EXPECT_EQ(destroyed, 2);
}

TEST(SigWeakPtrTest, MovingBetweenTargetsAndSelfAssignment)
{
    int destroyed = 0;
    Watched* rawOld = new Watched(&destroyed);
    Ptr<Watched> oldTarget = ptr_new_cast(rawOld);
    Ptr<Watched> newTarget = ptr_new_cast(new Watched(&destroyed));
    SigWeakPtr<Watched> watcher(oldTarget);
    Listener listener;
    watcher.GetSignal().Connect(&listener, &Listener::OnDying);

    testing::internal::CaptureStdout();
    SigWeakPtr<Watched>& alias = watcher;
    watcher = alias;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SigWeakPtr assignment to self\n");
    EXPECT_EQ(watcher.Get(), rawOld);
    EXPECT_EQ(rawOld->GetFirstMonitor(), &watcher);
    EXPECT_EQ(watcher.GetSignal().m_nRefCount, 1);

    watcher.Set(newTarget);
    EXPECT_EQ(rawOld->GetFirstMonitor(), nullptr);
    oldTarget.Reset();
    EXPECT_TRUE(listener.m_Seen.empty());
    newTarget.Reset();
    EXPECT_EQ(listener.m_Seen.size(), 1u);
    EXPECT_EQ(destroyed, 2);
}

// A slot that moves the notified pointer to another target: it must stay linked there and hear
// that target's death too.
class Retargeter : public SignalTarget
{
public:
    void OnDying(Ptr<Watched>)
    {
        ++m_Calls;
        if (m_Next)
        {
            m_Watcher->Set(m_Next);
            m_Next.Reset();
        }
    }
    SigWeakPtr<Watched>* m_Watcher = nullptr;
    Ptr<Watched> m_Next;
    int m_Calls = 0;
};

TEST(SigWeakPtrTest, ASlotMayMoveThePointerToAnotherTarget)
{
    int destroyed = 0;
    Ptr<Watched> first = ptr_new_cast(new Watched(&destroyed));
    Watched* rawSecond = new Watched(&destroyed);
    Ptr<Watched> second = ptr_new_cast(rawSecond);
    SigWeakPtr<Watched> watcher(first);
    Retargeter retargeter;
    retargeter.m_Watcher = &watcher;
    retargeter.m_Next = second;
    watcher.GetSignal().Connect(&retargeter, &Retargeter::OnDying);

    first.Reset();
    EXPECT_EQ(watcher.Get(), rawSecond);
    EXPECT_EQ(rawSecond->GetFirstMonitor(), &watcher);
    second.Reset();
    EXPECT_EQ(retargeter.m_Calls, 2);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(watcher.Get(), nullptr);
}

TEST(SigWeakPtrTest, DeletingASharedSignalIsReported)
{
    testsupport::AssertSink sink;
    auto* signal = new WeakPtrSignal_c<Watched>; // count 1: one sharer would still hold it
    delete signal;
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "( m_nRefCount == 0 )");
    EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/Signals/SigWeakPtr");
    EXPECT_EQ(sink.Reports()[0].line, 23);

    sink.Clear();
    {
        SigWeakPtr<Watched> a;
        SigWeakPtr<Watched> b(a);
    }
    EXPECT_EQ(sink.Count(), 0u); // the last sharer deletes it with a count of 0
}
} // namespace

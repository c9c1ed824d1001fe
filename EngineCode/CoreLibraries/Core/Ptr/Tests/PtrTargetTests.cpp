#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"

#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Counts its destructions into a caller's counter.
class Counted : public PtrTarget
{
public:
    explicit Counted(int* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~Counted() override
    {
        if (m_Destroyed != nullptr)
            ++*m_Destroyed;
    }

private:
    int* m_Destroyed;
};

// Takes `taken` references to itself during construction and drops `dropped` of them again.
class SelfReferencing : public PtrTarget
{
public:
    SelfReferencing(int taken, int dropped)
    {
        for (int i = 0; i < taken; ++i)
            m_Self.push_back(ptr_tmp_cast(this));
        m_Self.resize(static_cast<size_t>(taken - dropped));
    }
    std::vector<Ptr<SelfReferencing>> m_Self;
};

TEST(PtrTargetTest, ConstructionMarkerIsRemovedByTheFirstPtr)
{
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    EXPECT_EQ(raw->GetPtrCount(), PtrTarget::e_ConstructionRefCount);
    Ptr<Counted> first = ptr_new_cast(raw);
    EXPECT_EQ(raw->GetPtrCount(), 1);
    Ptr<Counted> second = first;
    EXPECT_EQ(raw->GetPtrCount(), 2);
    first.Reset();
    EXPECT_EQ(destroyed, 0);
    second.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(PtrTargetTest, ReferencesTakenDuringConstructionStayCounted)
{
    struct Case
    {
        int taken;
        int dropped;
        int32_t countAfterNewCast;
    };
    const Case cases[] = {{0, 0, 1}, {2, 1, 2}, {3, 3, 1}, {5, 5, 1}, {4, 1, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("taken " + std::to_string(c.taken) + " dropped " + std::to_string(c.dropped));
        SelfReferencing* raw = new SelfReferencing(c.taken, c.dropped);
        EXPECT_EQ(raw->GetPtrCount(), PtrTarget::e_ConstructionRefCount + c.taken - c.dropped);
        Ptr<SelfReferencing> owner = ptr_new_cast(raw);
        EXPECT_EQ(raw->GetPtrCount(), c.countAfterNewCast);
        raw->m_Self.clear(); // breaks the cycle; the owner's reference is the last
        EXPECT_EQ(raw->GetPtrCount(), 1);
    }
}

TEST(PtrTargetTest, TryAddPtrRefSucceedsOnlyWhileTheCountIsAboveZero)
{
    struct Case
    {
        const char* name;
        int32_t plainReferences; // after the marker was removed; -1 keeps the construction marker
        bool expected;
        int32_t countAfter;
    };
    const Case cases[] = {
        {"under construction", -1, true, PtrTarget::e_ConstructionRefCount + 1},
        {"count zero", 0, false, 0},
        {"one reference", 1, true, 2},
        {"three references", 3, true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Counted* raw = new Counted;
        if (c.plainReferences >= 0)
        {
            raw->RemoveConstructionMarker();
            for (int32_t i = 0; i < c.plainReferences; ++i)
                raw->AddPtrRef();
        }
        EXPECT_EQ(raw->TryAddPtrRef(), c.expected);
        EXPECT_EQ(raw->GetPtrCount(), c.countAfter);
        delete raw; // counts were driven by hand; the owner ends the object
    }
}

TEST(PtrTargetTest, NoPtrObjectsSurviveEveryRelease)
{
    int destroyed = 0;
    {
        NoPtr<Counted> object(&destroyed);
        EXPECT_EQ(object.GetPtrCount(), PtrTarget::e_UnmanagedRefCount);
        {
            Ptr<Counted> a = ptr_tmp_cast(static_cast<Counted*>(&object));
            Ptr<Counted> b = a;
            EXPECT_EQ(object.GetPtrCount(), PtrTarget::e_UnmanagedRefCount + 2);
        }
        EXPECT_EQ(object.GetPtrCount(), PtrTarget::e_UnmanagedRefCount);
        EXPECT_EQ(destroyed, 0);
        // Even the creation wrapper cannot make it releasable.
        Ptr<Counted> wrapped = ptr_new_cast(static_cast<Counted*>(&object));
        wrapped.Reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1); // by its scope, once

    NoPtr<PtrTarget> plain;
    Ptr<PtrTarget> p = ptr_tmp_cast(static_cast<PtrTarget*>(&plain));
    EXPECT_EQ(plain.GetPtrCount(), PtrTarget::e_UnmanagedRefCount + 1);
}

// A destructor that hands itself out as a Ptr (and locks a weak pointer to itself) must not
// start a second release.
class SelfReferencingInDestructor : public PtrTarget
{
public:
    struct Observed
    {
        int32_t countInDestructor = 0;
        int32_t countWithTemporary = 0;
        bool weakLocked = false;
    };

    explicit SelfReferencingInDestructor(int* destroyed) : m_Destroyed(destroyed) {}
    ~SelfReferencingInDestructor() override
    {
        s_Last.countInDestructor = GetPtrCount();
        {
            Ptr<SelfReferencingInDestructor> temporary = ptr_tmp_cast(this);
            s_Last.countWithTemporary = GetPtrCount();
            Ptr<SelfReferencingInDestructor> locked = m_Weak.Lock();
            s_Last.weakLocked = locked.Get() == this;
        }
        ++*m_Destroyed;
    }

    static Observed s_Last;
    WeakPtr<SelfReferencingInDestructor> m_Weak;

private:
    int* m_Destroyed;
};
SelfReferencingInDestructor::Observed SelfReferencingInDestructor::s_Last;

TEST(PtrTargetTest, DestructorRunsWithOneReferenceAndIsNotRestarted)
{
    int destroyed = 0;
    Ptr<SelfReferencingInDestructor> p = ptr_new_cast(new SelfReferencingInDestructor(&destroyed));
    p->m_Weak = p;
    WeakPtr<SelfReferencingInDestructor> outside = p;
    p.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(SelfReferencingInDestructor::s_Last.countInDestructor, 1);
    EXPECT_EQ(SelfReferencingInDestructor::s_Last.countWithTemporary, 2);
    EXPECT_TRUE(SelfReferencingInDestructor::s_Last.weakLocked);
    EXPECT_TRUE(outside.Lock().IsEmpty());
}

// Keeps itself alive instead of being deleted.
class Immortal : public PtrTarget
{
public:
    bool DeleteThis() override
    {
        ++m_DeleteRequests;
        return false;
    }
    int m_DeleteRequests = 0;
};

TEST(PtrTargetTest, DeleteThisMayKeepTheObject)
{
    Immortal* raw = new Immortal;
    Ptr<Immortal> p = ptr_new_cast(raw);
    WeakPtr<Immortal> weak = p;
    p.Reset();
    EXPECT_EQ(raw->m_DeleteRequests, 1);
    EXPECT_EQ(raw->GetPtrCount(), 1);
    Ptr<Immortal> again = weak.Lock();
    EXPECT_EQ(again.Get(), raw);
    again.Reset();
    EXPECT_EQ(raw->GetPtrCount(), 1);
    delete raw;
}

// A monitor that records what it saw and may keep the dying object alive.
class ProbeMonitor : public PtrTargetMonitor
{
public:
    ProbeMonitor(PtrTarget* target, std::vector<int>* order, int id, bool revive, bool unlink)
        : m_Target(target), m_Order(order), m_Id(id), m_Revive(revive), m_Unlink(unlink)
    {
        target->AddMonitor(this);
    }
    void OnTargetReleased() override
    {
        if (m_Unlink)
            m_Target->RemoveMonitor(this);
        m_CountSeen = m_Target->GetPtrCount();
        m_Order->push_back(m_Id);
        if (m_Revive)
            m_Kept = ptr_tmp_cast(m_Target);
    }
    PtrTarget* m_Target;
    std::vector<int>* m_Order;
    int m_Id;
    bool m_Revive;
    bool m_Unlink;
    int32_t m_CountSeen = -1;
    Ptr<PtrTarget> m_Kept;
};

TEST(PtrTargetTest, MonitorsAreToldBeforeTheObjectDies)
{
    struct Case
    {
        const char* name;
        bool revive;
        bool unlink;
    };
    const Case cases[] = {
        {"monitor lets it die", false, true},
        {"monitor keeps a reference", true, true},
        {"monitor forgets to unlink itself", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        std::vector<int> order;
        Counted* raw = new Counted(&destroyed);
        Ptr<Counted> p = ptr_new_cast(raw);
        ProbeMonitor monitor(raw, &order, 1, c.revive, c.unlink);
        p.Reset();
        ASSERT_EQ(order.size(), 1u);
        EXPECT_EQ(monitor.m_CountSeen, 1); // the reference put back for the notification
        EXPECT_EQ(monitor.m_pPrev, nullptr);
        EXPECT_EQ(monitor.m_pNext, nullptr);
        if (c.revive)
        {
            EXPECT_EQ(destroyed, 0);
            EXPECT_EQ(raw->GetPtrCount(), 1);
            EXPECT_EQ(raw->GetFirstMonitor(), nullptr);
            monitor.m_Kept.Reset();
        }
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(PtrTargetTest, NewestMonitorIsToldFirst)
{
    int destroyed = 0;
    std::vector<int> order;
    Counted* raw = new Counted(&destroyed);
    Ptr<Counted> p = ptr_new_cast(raw);
    ProbeMonitor first(raw, &order, 1, false, true);
    ProbeMonitor second(raw, &order, 2, false, true);
    ProbeMonitor third(raw, &order, 3, false, true);
    raw->RemoveMonitor(&second); // unlinking from the middle keeps the others chained
    p.Reset();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    EXPECT_EQ(destroyed, 1);
}

// Keeps its count itself and records which of its operations ran, and in which scope.
class Managed : public PtrTarget
{
public:
    explicit Managed(int referencesBeforeSwitch)
    {
        for (int i = 0; i < referencesBeforeSwitch; ++i)
            AddPtrRef();
        m_OwnCount = SetManaged();
    }
    void AddManagedPtrRef() override
    {
        ++m_Adds;
        ++m_OwnCount;
        m_AddScope = ScopeStackEntry::GetCurrentPath();
    }
    void RemoveManagedPtrRef() override
    {
        ++m_Removes;
        --m_OwnCount;
    }
    bool TryAddManagedPtrRef() override
    {
        ++m_Tries;
        return m_OwnCount > 0 && (++m_OwnCount, true);
    }
    int32_t GetManagedPtrCount() override { return m_OwnCount; }
    void OnManagedConstructed() override
    {
        ++m_Constructed;
        m_ConstructedScope = ScopeStackEntry::GetCurrentPath();
    }
    int32_t m_OwnCount = 0;
    int m_Adds = 0;
    int m_Removes = 0;
    int m_Tries = 0;
    int m_Constructed = 0;
    std::string m_AddScope;
    std::string m_ConstructedScope;
};

TEST(PtrTargetTest, ManagedObjectsCountThroughTheirOwnOperations)
{
    Managed object(0);
    EXPECT_TRUE(object.IsManaged());
    {
        ScopeStackGuard outer(1, "Caller", __FILE__, __LINE__);
        Ptr<Managed> p = ptr_new_cast(&object);
        EXPECT_EQ(object.m_Adds, 1);
        EXPECT_EQ(object.m_Constructed, 1);
        EXPECT_EQ(object.m_AddScope, "ptr_new_cast <- Caller");
        EXPECT_EQ(object.m_ConstructedScope, "ptr_new_cast <- Caller");
        Ptr<Managed> copy = p;
        EXPECT_EQ(object.GetPtrCount(), 2);
        EXPECT_TRUE(object.TryAddPtrRef());
        EXPECT_EQ(object.m_Tries, 1);
        object.RemovePtrRef();
    }
    EXPECT_EQ(object.m_Removes, 3);
    EXPECT_EQ(object.GetPtrCount(), 0);
    EXPECT_TRUE(object.IsManaged()); // the word never changes again
}

TEST(PtrTargetTest, SetManagedCarriesOverReferencesAndReportsMisuse)
{
    testsupport::AssertSink sink;
    Managed fresh(3);
    EXPECT_EQ(fresh.m_OwnCount, 3);
    EXPECT_EQ(sink.Count(), 0u);

    // Switching an object that is already managed, or a NoPtr object, is reported and done.
    EXPECT_EQ(fresh.SetManaged(), PtrTarget::e_ManagedRefCount - PtrTarget::e_ConstructionRefCount);
    NoPtr<Counted> pinned;
    EXPECT_EQ(pinned.SetManaged(), PtrTarget::e_UnmanagedRefCount - PtrTarget::e_ConstructionRefCount);
    EXPECT_TRUE(pinned.IsManaged());
    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
    {
        EXPECT_EQ(report.expression, "nRefCount != e_ManagedRefCount && nRefCount < e_UnmanagedRefCount");
        EXPECT_EQ(report.line, 216);
        EXPECT_EQ(report.flags, 1u);
    }
}

TEST(PtrTargetTest, ManagedOperationsOnAPlainObjectReportFalse)
{
    testsupport::AssertSink sink;
    Counted object;
    object.AddManagedPtrRef();
    object.RemoveManagedPtrRef();
    EXPECT_EQ(object.GetManagedPtrCount(), 0);
    EXPECT_TRUE(object.TryAddManagedPtrRef()); // goes through the add, which reports too
    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), 4u);
    const int32_t lines[] = {316, 311, 321, 316};
    for (size_t i = 0; i < reports.size(); ++i)
    {
        EXPECT_EQ(reports[i].expression, "false");
        EXPECT_EQ(reports[i].file, "EngineCode/CoreLibraries/Core/Ptr/PtrTarget");
        EXPECT_EQ(reports[i].line, lines[i]);
    }
}

TEST(PtrTargetTest, OverReleaseIsReportedAndDoesNotDestroy)
{
    testsupport::AssertSink sink;
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    raw->RemoveConstructionMarker(); // count 0, as if its last reference were gone
    raw->RemovePtrRef();
    ASSERT_EQ(sink.Count(), 1u);
    const testsupport::AssertReport report = sink.Reports()[0];
    EXPECT_EQ(report.expression,
              "GetPtrCount() >= 0\nPtrTarget::ReleasePtrRef(): Invalid refcount -1, should be >=0\n");
    EXPECT_EQ(report.line, 269);
    EXPECT_EQ(report.flags, 1u);
    EXPECT_EQ(destroyed, 0);
    delete raw;
}

TEST(PtrTargetTest, ReferenceAddedToADyingObjectPostponesItsDeletion)
{
    testsupport::AssertSink sink;
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    Ptr<Counted> p = ptr_new_cast(raw);
    WeakPtr<Counted> weak = p; // gives the object a notifier
    PtrTargetNotifier* notifier = weak.GetNotifier();

    // While this thread holds the notifier, the releasing thread must wait at the deletion point.
    notifier->Lock();
    std::thread releaser([&p] { p.Reset(); });
    while (raw->GetPtrCount() != 0)
        std::this_thread::yield();
    raw->AddPtrRef(); // a caller's fault: a reference to an object whose last one went
    notifier->Unlock();
    releaser.join();

    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "zrAtomicRead( &m_ReferenceCount ) == 0");
    EXPECT_EQ(sink.Reports()[0].line, 274);
    EXPECT_EQ(destroyed, 0); // still referenced
    EXPECT_EQ(raw->GetPtrCount(), 1);
    raw->RemovePtrRef(); // the holder's release ends it
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(weak.Lock().IsEmpty());
}

TEST(PtrTargetTest, ObjectsAreStampedAndTracked)
{
    ObjectInstanceTracker::TypeInformationBase& record = PtrTarget::GetTypeInformation();
    ObjectInstanceTracker::SetEnabled(true);
    EXPECT_STREQ(record.GetTypeName(), "PtrTarget");
    const int32_t before = record.GetLiveCount();
    Counted* raw = nullptr;
    {
        ScopeStackGuard outer(1, "Creator", __FILE__, __LINE__);
        raw = new Counted;
    }
    EXPECT_STREQ(raw->GetCreationPath(), "Creator");
    EXPECT_EQ(raw->GetCreationFrame(), GetCreationTag());
    EXPECT_EQ(record.GetLiveCount(), before + 1);
    ptr_new_cast(raw).Reset();
    EXPECT_EQ(record.GetLiveCount(), before);
}

TEST(PtrTargetTest, NotifierLockIsRecursiveAndExclusive)
{
    Counted* raw = new Counted;
    Ptr<Counted> p = ptr_new_cast(raw);
    PtrTargetNotifier* notifier = raw->AcquireWeakBlock();
    notifier->Lock();
    notifier->Lock(); // same thread again
    std::atomic<bool> otherGotIt{false};
    std::thread other(
        [&]
        {
            notifier->Lock();
            otherGotIt = true;
            notifier->Unlock();
        });
    notifier->Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load()); // one level still held
    notifier->Unlock();
    other.join();
    EXPECT_TRUE(otherGotIt.load());
    notifier->Release();
}
} // namespace

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"

#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{
class Base : public PtrTarget
{
public:
    explicit Base(int* destroyed = nullptr) : m_Destroyed(destroyed) {}
    ~Base() override
    {
        if (m_Destroyed != nullptr)
            ++*m_Destroyed;
    }

private:
    int* m_Destroyed;
};

class Derived : public Base
{
public:
    using Base::Base;
};

class Unrelated : public PtrTarget
{
};

TEST(PtrTest, AssignmentsChangeCountsOnlyWhenThePointerChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(Ptr<Base>& held, Ptr<Base>& other)> assign;
        int32_t heldCount;  // count of the object first held
        int32_t otherCount; // count of the other object
    };
    const Case cases[] = {
        {"raw pointer it already holds", [](Ptr<Base>& h, Ptr<Base>&) { h = h.Get(); }, 1, 1},
        {"copy of itself",
         [](Ptr<Base>& h, Ptr<Base>&)
         {
             Ptr<Base>& alias = h;
             h = alias;
         },
         1, 1},
        {"move of itself",
         [](Ptr<Base>& h, Ptr<Base>&)
         {
             Ptr<Base>& alias = h;
             h = std::move(alias);
         },
         1, 1},
        {"copy of another", [](Ptr<Base>& h, Ptr<Base>& o) { h = o; }, 0, 2},
        {"move of another", [](Ptr<Base>& h, Ptr<Base>& o) { h = std::move(o); }, 0, 1},
        {"raw pointer of another", [](Ptr<Base>& h, Ptr<Base>& o) { h = o.Get(); }, 0, 2},
        {"null", [](Ptr<Base>& h, Ptr<Base>&) { h = nullptr; }, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int heldDestroyed = 0;
        Base* heldRaw = new Base(&heldDestroyed);
        Ptr<Base> held = ptr_new_cast(heldRaw);
        Base* otherRaw = new Base;
        Ptr<Base> other = ptr_new_cast(otherRaw);
        Ptr<Base> keepOther = other; // keeps the other object observable after a move
        c.assign(held, other);
        if (c.heldCount == 0)
        {
            EXPECT_EQ(heldDestroyed, 1);
        }
        else
        {
            EXPECT_EQ(heldDestroyed, 0);
            EXPECT_EQ(held.Get(), heldRaw);
            EXPECT_EQ(heldRaw->GetPtrCount(), c.heldCount);
        }
        EXPECT_EQ(otherRaw->GetPtrCount(), c.otherCount + 1); // + keepOther
    }
}

// Looks at the Ptr that held it while it is being destroyed.
class WatchesItsOwner : public PtrTarget
{
public:
    explicit WatchesItsOwner(Ptr<WatchesItsOwner>* owner) : m_Owner(owner) {}
    ~WatchesItsOwner() override { s_OwnerWasEmpty = m_Owner->IsEmpty(); }
    static bool s_OwnerWasEmpty;

private:
    Ptr<WatchesItsOwner>* m_Owner;
};
bool WatchesItsOwner::s_OwnerWasEmpty = false;

TEST(PtrTest, ResetClearsTheFieldBeforeTheRelease)
{
    Ptr<WatchesItsOwner> owner;
    owner = ptr_new_cast(new WatchesItsOwner(&owner));
    owner.Reset();
    EXPECT_TRUE(WatchesItsOwner::s_OwnerWasEmpty);
}

TEST(PtrTest, CastsGiveTheSameObjectWithOneMoreReference)
{
    Derived* raw = new Derived;
    Ptr<Base> asBase = ptr_new_cast(static_cast<Base*>(raw));
    Ptr<Base> empty;

    struct Case
    {
        const char* name;
        std::function<Ptr<PtrTarget>()> cast;
        const void* expected;
        int32_t countWhileHeld;
    };
    const Case cases[] = {
        {"static down", [&] { return Ptr<PtrTarget>(ptr_static_cast<Derived>(asBase)); }, raw, 2},
        {"static up", [&] { return Ptr<PtrTarget>(ptr_static_cast<PtrTarget>(asBase)); }, raw, 2},
        {"dynamic down", [&] { return Ptr<PtrTarget>(ptr_dynamic_cast<Derived>(asBase)); }, raw, 2},
        {"dynamic to unrelated", [&] { return Ptr<PtrTarget>(ptr_dynamic_cast<Unrelated>(asBase)); }, nullptr, 1},
        {"static of empty", [&] { return Ptr<PtrTarget>(ptr_static_cast<Derived>(empty)); }, nullptr, 1},
        {"dynamic of empty", [&] { return Ptr<PtrTarget>(ptr_dynamic_cast<Derived>(empty)); }, nullptr, 1},
        {"temporary", [&] { return Ptr<PtrTarget>(ptr_tmp_cast(raw)); }, raw, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            Ptr<PtrTarget> result = c.cast();
            EXPECT_EQ(static_cast<const void*>(result.Get()), c.expected);
            EXPECT_EQ(raw->GetPtrCount(), c.countWhileHeld);
        }
        EXPECT_EQ(raw->GetPtrCount(), 1);
    }
}

// PtrTarget behind another base: the count operations must use the PtrTarget part.
struct Payload
{
    virtual ~Payload() = default;
    int m_Value = 7;
};
class SecondBase : public Payload, public PtrTarget
{
public:
    explicit SecondBase(int* destroyed) : m_Destroyed(destroyed) {}
    ~SecondBase() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

TEST(PtrTest, TargetBehindAnotherBase)
{
    int destroyed = 0;
    SecondBase* raw = new SecondBase(&destroyed);
    ASSERT_NE(static_cast<void*>(raw), static_cast<void*>(static_cast<PtrTarget*>(raw)));
    Ptr<SecondBase> p = ptr_new_cast(raw);
    Ptr<const SecondBase> readOnly = p;
    EXPECT_EQ(raw->GetPtrCount(), 2);
    EXPECT_EQ(readOnly->m_Value, 7);
    p.Reset();
    readOnly.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(PtrTest, NewCastOfNullIsEmptyAndLeavesTheScopeStackAsItWas)
{
    ScopeStackGuard outer(1, "Outer", __FILE__, __LINE__);
    Ptr<Base> p = ptr_new_cast(static_cast<Base*>(nullptr));
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "Outer");
}

// A managed class whose operations may throw.
class ThrowingManaged : public PtrTarget
{
public:
    ThrowingManaged(bool throwOnAdd, bool throwOnConstructed)
        : m_ThrowOnAdd(throwOnAdd), m_ThrowOnConstructed(throwOnConstructed)
    {
        SetManaged();
    }
    void AddManagedPtrRef() override
    {
        if (m_ThrowOnAdd)
            throw std::runtime_error("add");
        ++m_Count;
    }
    void RemoveManagedPtrRef() override
    {
        --m_Count;
        ++m_Removes;
        m_PathAtRemove = ScopeStackEntry::GetCurrentPath();
    }
    int32_t GetManagedPtrCount() override { return m_Count; }
    void OnManagedConstructed() override
    {
        if (m_ThrowOnConstructed)
            throw std::runtime_error("constructed");
    }
    bool m_ThrowOnAdd;
    bool m_ThrowOnConstructed;
    int32_t m_Count = 0;
    int m_Removes = 0;
    std::string m_PathAtRemove;
};

TEST(PtrTest, ThrowingManagedOperationsUnwindTheCreation)
{
    struct Case
    {
        const char* name;
        bool throwOnAdd;
        bool throwOnConstructed;
        int expectedRemoves; // the result gives back only a reference it got
    };
    const Case cases[] = {
        {"add throws", true, false, 0},
        {"construction notice throws", false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThrowingManaged object(c.throwOnAdd, c.throwOnConstructed);
        ScopeStackGuard outer(1, "Outer", __FILE__, __LINE__);
        EXPECT_THROW(ptr_new_cast(&object), std::runtime_error);
        EXPECT_STREQ(ScopeStackEntry::GetCurrentPath(), "Outer");
        EXPECT_EQ(object.m_Removes, c.expectedRemoves);
        EXPECT_EQ(object.m_Count, 0);
        if (c.expectedRemoves != 0)
        {
            EXPECT_EQ(object.m_PathAtRemove, "Outer"); // released after the scope was popped
        }
    }
}

TEST(PtrTest, StaticCastWhoseAddThrowsGivesNoReferenceBack)
{
    ThrowingManaged object(false, false);
    Ptr<ThrowingManaged> p = ptr_new_cast(&object);
    object.m_ThrowOnAdd = true;
    EXPECT_THROW(ptr_static_cast<PtrTarget>(p), std::runtime_error);
    EXPECT_EQ(object.m_Removes, 0);
    EXPECT_EQ(object.m_Count, 1);
}
} // namespace

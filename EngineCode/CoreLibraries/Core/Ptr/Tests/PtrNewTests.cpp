#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include "EngineCode/Platform/FlashUIKit/FlashKitHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A text type that counts how often it is built from a literal, standing for the engine string
// that a literal argument turns into.
struct Label
{
    Label(const char* text) : m_Text(text) { ++s_Built; }
    std::string m_Text;
    static int s_Built;
};
int Label::s_Built = 0;

class Dependency : public PtrTarget
{
};

// What the probe's allocation and constructor do, set by each case.
struct ProbeSettings
{
    bool failAllocation = false;
    bool throwInConstructor = false;
    bool managed = false;
};
ProbeSettings g_Probe;
int g_ProbeAllocations = 0;
int g_ProbeFrees = 0;
int g_ProbeConstructions = 0;
int32_t g_DependencyCountInConstructor = -1;

// A created class with its own allocation function, so that a case can refuse storage.
class Probe : public PtrTarget
{
public:
    Probe(Ptr<Dependency> dependency, const Label& label, int32_t value) : m_Label(label.m_Text), m_Value(value)
    {
        ++g_ProbeConstructions;
        g_DependencyCountInConstructor = dependency ? dependency->GetPtrCount() : 0;
        if (g_Probe.managed)
            m_OwnCount = SetManaged();
        if (g_Probe.throwInConstructor)
            throw std::runtime_error("constructor");
    }

    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        if (g_Probe.failAllocation)
            return nullptr;
        ++g_ProbeAllocations;
        return std::malloc(size);
    }
    static void* operator new(std::size_t size)
    {
        void* p = operator new(size, std::nothrow);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept
    {
        ++g_ProbeFrees;
        std::free(p);
    }

    void AddManagedPtrRef() override
    {
        ++m_OwnCount;
        ++m_ManagedAdds;
    }
    void RemoveManagedPtrRef() override
    {
        if (--m_OwnCount == 0)
            delete this;
    }
    int32_t GetManagedPtrCount() override { return m_OwnCount; }

    std::string m_Label;
    int32_t m_Value;
    int32_t m_OwnCount = 0;
    int m_ManagedAdds = 0;
};

TEST(PtrNewTest, CreationCases)
{
    struct Case
    {
        const char* name;
        ProbeSettings settings;
        bool expectObject;
        bool expectThrow;
        int expectConstructions;
        int expectFreesAfterCall; // storage given back during the call
        int expectLabelsBuilt;
    };
    const Case cases[] = {
        {"plain object", {false, false, false}, true, false, 1, 0, 1},
        {"no storage", {true, false, false}, false, false, 0, 0, 0},
        {"managed target", {false, false, true}, true, false, 1, 0, 1},
        {"throwing constructor", {false, true, false}, false, true, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Probe = c.settings;
        g_ProbeAllocations = g_ProbeFrees = g_ProbeConstructions = 0;
        Label::s_Built = 0;
        Ptr<Dependency> dependency = ptr_new<Dependency>();
        ASSERT_EQ(dependency->GetPtrCount(), 1);

        Ptr<Probe> result;
        bool threw = false;
        try
        {
            result = ptr_new<Probe>(dependency, "caption", int32_t(42));
        }
        catch (const std::runtime_error&)
        {
            threw = true;
        }
        EXPECT_EQ(threw, c.expectThrow);
        EXPECT_EQ(!result.IsEmpty(), c.expectObject);
        EXPECT_EQ(g_ProbeConstructions, c.expectConstructions);
        EXPECT_EQ(g_ProbeFrees, c.expectFreesAfterCall);
        EXPECT_EQ(Label::s_Built, c.expectLabelsBuilt);
        // The by-value Ptr held one more reference only while the constructor ran.
        EXPECT_EQ(dependency->GetPtrCount(), 1);
        if (c.expectConstructions != 0)
        {
            EXPECT_EQ(g_DependencyCountInConstructor, 2);
        }
        if (c.expectObject)
        {
            EXPECT_EQ(result->m_Label, "caption");
            EXPECT_EQ(result->m_Value, 42);
            if (c.settings.managed)
            {
                EXPECT_TRUE(result->IsManaged());
                EXPECT_EQ(result->m_ManagedAdds, 1);
                EXPECT_EQ(result->GetPtrCount(), 1);
            }
            else
            {
                EXPECT_EQ(result->GetPtrCount(), 1);
            }
            result.Reset();
            EXPECT_EQ(g_ProbeFrees, 1); // the last release frees through the class's own function
        }
        EXPECT_EQ(g_ProbeAllocations, c.settings.failAllocation ? 0 : 1);
    }
    g_Probe = {};
}

// Arguments reach the constructor as given: an empty Ptr stays empty, a managed target's count
// goes through its own operation once, and values are copied in order.
class ManagedDependency : public PtrTarget
{
public:
    ManagedDependency() { SetManaged(); }
    void AddManagedPtrRef() override { ++m_Adds; }
    void RemoveManagedPtrRef() override { ++m_Removes; }
    int32_t GetManagedPtrCount() override { return m_Adds - m_Removes; }
    int m_Adds = 0;
    int m_Removes = 0;
};

class Row : public PtrTarget
{
public:
    Row(Ptr<ManagedDependency> owner, std::string text, float a, int32_t b, int32_t c, float d)
        : m_OwnerWasEmpty(owner.IsEmpty()), m_Text(std::move(text)), m_A(a), m_B(b), m_C(c), m_D(d)
    {
        m_OwnerAddsSeen = owner ? owner->m_Adds : -1;
    }
    bool m_OwnerWasEmpty;
    int m_OwnerAddsSeen = -1;
    std::string m_Text;
    float m_A;
    int32_t m_B;
    int32_t m_C;
    float m_D;
};

TEST(PtrNewTest, ArgumentsArePassedAsGiven)
{
    const std::string text = "row";
    Ptr<Row> withEmptyOwner = ptr_new<Row>(Ptr<ManagedDependency>(), text, 1.5f, int32_t(2), int32_t(3), 4.25f);
    ASSERT_FALSE(withEmptyOwner.IsEmpty());
    EXPECT_TRUE(withEmptyOwner->m_OwnerWasEmpty);
    EXPECT_EQ(withEmptyOwner->m_Text, "row");
    EXPECT_EQ(withEmptyOwner->m_A, 1.5f);
    EXPECT_EQ(withEmptyOwner->m_B, 2);
    EXPECT_EQ(withEmptyOwner->m_C, 3);
    EXPECT_EQ(withEmptyOwner->m_D, 4.25f);

    ManagedDependency owner; // managed: it decides itself when to die (never, here)
    Ptr<ManagedDependency> ownerPtr = ptr_tmp_cast(static_cast<ManagedDependency*>(&owner));
    const int addsBefore = owner.m_Adds;
    Ptr<Row> withOwner = ptr_new<Row>(ownerPtr, text, 0.f, int32_t(0), int32_t(0), 0.f);
    EXPECT_FALSE(withOwner->m_OwnerWasEmpty);
    EXPECT_EQ(owner.m_Adds, addsBefore + 1);
    EXPECT_EQ(owner.m_Removes, 1);
    EXPECT_TRUE(owner.IsManaged());
}

// A class of the Flash UI kit: storage from the kit's heap, released there.
class KitObject : public PtrTarget
{
public:
    KitObject() { ++s_Constructions; }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return FlashKitHeap::Allocate(size); }
    static void* operator new(std::size_t size)
    {
        void* p = FlashKitHeap::Allocate(size);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept { FlashKitHeap::Free(p); }
    static int s_Constructions;
};
int KitObject::s_Constructions = 0;

struct FakeKitHeap
{
    static bool s_Fail;
    static std::vector<std::size_t> s_Sizes;
    static std::vector<void*> s_Freed;
    static void* Allocate(std::size_t size)
    {
        if (s_Fail)
            return nullptr;
        s_Sizes.push_back(size);
        return std::malloc(size);
    }
    static void Free(void* p)
    {
        s_Freed.push_back(p);
        std::free(p);
    }
};
bool FakeKitHeap::s_Fail = false;
std::vector<std::size_t> FakeKitHeap::s_Sizes;
std::vector<void*> FakeKitHeap::s_Freed;

TEST(PtrNewTest, KitObjectsLiveInTheKitHeap)
{
    FlashKitHeap::SetFunctions(&FakeKitHeap::Allocate, &FakeKitHeap::Free);

    FakeKitHeap::s_Fail = true;
    EXPECT_TRUE(ptr_new<KitObject>().IsEmpty());
    EXPECT_EQ(KitObject::s_Constructions, 0);
    EXPECT_TRUE(FakeKitHeap::s_Freed.empty()); // nothing to give back

    FakeKitHeap::s_Fail = false;
    Ptr<KitObject> object = ptr_new<KitObject>();
    ASSERT_FALSE(object.IsEmpty());
    ASSERT_EQ(FakeKitHeap::s_Sizes.size(), 1u);
    EXPECT_EQ(FakeKitHeap::s_Sizes[0], sizeof(KitObject));
    void* block = object.Get();
    object.Reset();
    ASSERT_EQ(FakeKitHeap::s_Freed.size(), 1u);
    EXPECT_EQ(FakeKitHeap::s_Freed[0], block);

    FlashKitHeap::SetFunctions(nullptr, nullptr);
    Ptr<KitObject> fromDefaultHeap = ptr_new<KitObject>();
    EXPECT_FALSE(fromDefaultHeap.IsEmpty());
}

struct alignas(64) OverAligned : public PtrTarget
{
    explicit OverAligned(int32_t value) : m_Value(value) {}
    int32_t m_Value;
};

TEST(PtrNewTest, OverAlignedObjectsKeepTheirAlignment)
{
    std::vector<Ptr<OverAligned>> objects;
    for (int32_t i = 0; i < 8; ++i)
    {
        objects.push_back(ptr_new<OverAligned>(i));
        ASSERT_FALSE(objects.back().IsEmpty());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(objects.back().Get()) % 64, 0u);
        EXPECT_EQ(objects.back()->m_Value, i);
    }
}
} // namespace

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
constexpr const char* k_File = "EngineCode/CoreLibraries/Core/Containers/StaticPtr";

// Counts constructions and destructions so that a test sees exactly what the holder ran.
struct Counted
{
    static inline int s_Constructed = 0;
    static inline int s_Destroyed = 0;
    static void Reset() { s_Constructed = s_Destroyed = 0; }

    Counted() : m_Value(7) { ++s_Constructed; }
    Counted(int value, std::string text) : m_Value(value), m_Text(std::move(text)) { ++s_Constructed; }
    ~Counted() { ++s_Destroyed; }

    int m_Value;
    std::string m_Text;
};

// A holder at namespace scope must need no dynamic initialiser: constinit refuses to compile
// otherwise. It is read by the static constructor below, which runs before main.
static_assert(std::is_trivially_destructible_v<StaticPtr<Counted>>);
constinit StaticPtr<Counted> g_NamespaceHolder;

struct ObservedAtStaticInit
{
    ObservedAtStaticInit() : m_Initialized(g_NamespaceHolder.m_Initialized ? 1 : 0) {}
    int m_Initialized;
};
ObservedAtStaticInit g_Observed;

TEST(StaticPtrTest, NamespaceHolderIsEmptyBeforeAnyConstructorAndGetReports)
{
    EXPECT_EQ(g_Observed.m_Initialized, 0);
    EXPECT_FALSE(g_NamespaceHolder.m_Initialized);

    testsupport::AssertSink sink;
    (void)g_NamespaceHolder.Get();
    const StaticPtr<Counted>& constHolder = g_NamespaceHolder;
    (void)constHolder.Get();

    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
    {
        EXPECT_EQ(report.expression, "m_Initialized");
        EXPECT_EQ(report.file, k_File);
        EXPECT_EQ(report.line, 31);
        EXPECT_EQ(report.flags, uint32_t(e_AssertSilent));
    }
}

class StaticPtrLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override { Counted::Reset(); }
    void TearDown() override { m_Holder.Destroy(); }

    StaticPtr<Counted> m_Holder{}; // value-initialised: zeroed like static storage
    testsupport::AssertSink m_Sink;
};

TEST_F(StaticPtrLifecycleTest, ConstructForwardsArgumentsAndDestroyRunsTheDestructorOnce)
{
    Counted* object = m_Holder.Construct(42, std::string("default heap"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<void*>(object), static_cast<void*>(m_Holder.m_Storage));
    EXPECT_TRUE(m_Holder.m_Initialized);
    EXPECT_EQ(&m_Holder.Get(), object);
    EXPECT_EQ(m_Holder.Get().m_Value, 42);
    EXPECT_EQ(m_Holder.Get().m_Text, "default heap");

    m_Holder.Destroy();
    m_Holder.Destroy();
    EXPECT_FALSE(m_Holder.m_Initialized);
    EXPECT_EQ(Counted::s_Constructed, 1);
    EXPECT_EQ(Counted::s_Destroyed, 1);

    // A destroyed holder may be constructed again.
    ASSERT_NE(m_Holder.Construct(), nullptr);
    EXPECT_EQ(m_Holder.Get().m_Value, 7);
    EXPECT_EQ(m_Sink.Count(), 0u);
}

TEST_F(StaticPtrLifecycleTest, DestroyOnEmptyHolderDoesNothing)
{
    m_Holder.Destroy();
    EXPECT_EQ(Counted::s_Destroyed, 0);
    EXPECT_EQ(m_Sink.Count(), 0u);
}

// Each misuse is reported with its own expression and line and leaves the live object alone.
struct MisuseCase
{
    const char* name;
    std::function<Counted*(StaticPtr<Counted>&)> secondConstruct;
    int expectedLine;
};

TEST_F(StaticPtrLifecycleTest, SecondConstructionIsReportedAndKeepsTheFirstObject)
{
    int callableCalls = 0;
    const std::vector<MisuseCase> cases = {
        {"no arguments", [](StaticPtr<Counted>& h) { return h.Construct(); }, 85},
        {"constructor arguments", [](StaticPtr<Counted>& h) { return h.Construct(1, std::string("x")); }, 85},
        {"placement callable",
         [&callableCalls](StaticPtr<Counted>& h)
         {
             return h.Construct(std::function<Counted*(void*)>(
                 [&callableCalls](void* storage)
                 {
                     ++callableCalls;
                     return ::new (storage) Counted();
                 }));
         },
         90},
    };
    for (const MisuseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Counted::Reset();
        m_Sink.Clear();
        m_Holder.Construct(99, std::string("first"));

        EXPECT_EQ(c.secondConstruct(m_Holder), nullptr);

        const auto reports = m_Sink.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].expression, "!m_Initialized");
        EXPECT_EQ(reports[0].file, k_File);
        EXPECT_EQ(reports[0].line, c.expectedLine);
        EXPECT_EQ(m_Holder.Get().m_Value, 99);
        EXPECT_EQ(m_Holder.Get().m_Text, "first");
        EXPECT_EQ(Counted::s_Constructed, 1);
        m_Holder.Destroy();
    }
    EXPECT_EQ(callableCalls, 0);
}

TEST_F(StaticPtrLifecycleTest, PlacementCallableDecidesWhetherTheHolderIsConstructed)
{
    // A lambda goes to the placement form, not to T's constructor arguments.
    void* seenStorage = nullptr;
    EXPECT_EQ(m_Holder.Construct(
                  [&seenStorage](void* storage) -> Counted*
                  {
                      seenStorage = storage;
                      return nullptr;
                  }),
              nullptr);
    EXPECT_EQ(seenStorage, static_cast<void*>(m_Holder.m_Storage));
    EXPECT_FALSE(m_Holder.m_Initialized);

    // The result is handed back unchanged, and a null result leaves the holder free for a later
    // construction without a report.
    Counted* built = m_Holder.Construct([](void* storage) { return ::new (storage) Counted(5, "placed"); });
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(m_Holder.m_Initialized);
    EXPECT_EQ(m_Holder.Get().m_Text, "placed");
    EXPECT_EQ(m_Sink.Count(), 0u);
}

TEST_F(StaticPtrLifecycleTest, EmptyCallableThrowsBadFunctionCallAndLeavesTheHolderEmpty)
{
    EXPECT_THROW(m_Holder.Construct(std::function<Counted*(void*)>()), std::bad_function_call);
    EXPECT_FALSE(m_Holder.m_Initialized);
}

// The flag is cleared before the destructor runs: a destructor that reaches the object through
// its own holder is reported.
struct ReachesBackOnDestruction
{
    ~ReachesBackOnDestruction();
    static inline bool s_FlagSeenInDestructor = true;
};
StaticPtr<ReachesBackOnDestruction> g_ReachBackHolder;
ReachesBackOnDestruction::~ReachesBackOnDestruction()
{
    s_FlagSeenInDestructor = g_ReachBackHolder.m_Initialized;
    (void)g_ReachBackHolder.Get();
}

TEST(StaticPtrTest, DestructorReachingItsHolderIsReported)
{
    testsupport::AssertSink sink;
    g_ReachBackHolder.Construct();
    g_ReachBackHolder.Destroy();
    EXPECT_FALSE(ReachesBackOnDestruction::s_FlagSeenInDestructor);
    EXPECT_EQ(sink.CountContaining("m_Initialized"), 1u);
}

TEST(StaticPtrTest, LifetimeGuardConstructsAndDestroysItsHolder)
{
    Counted::Reset();
    StaticPtr<Counted> holder{};
    {
        StaticPtrLifetime<Counted> guard(holder);
        EXPECT_TRUE(holder.m_Initialized);
        EXPECT_EQ(Counted::s_Constructed, 1);
    }
    EXPECT_FALSE(holder.m_Initialized);
    EXPECT_EQ(Counted::s_Destroyed, 1);
}
} // namespace

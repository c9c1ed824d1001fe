#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
constexpr const char* k_File = "EngineCode/CoreLibraries/Core/Containers/StaticVector";

using Vector3 = StaticVector<char, 3>;

// Zeroed static storage is an empty vector; no initialiser runs.
static_assert(std::is_trivially_default_constructible_v<Vector3>);
constinit Vector3 g_NamespaceVector;

Vector3 Make(const std::string& contents)
{
    Vector3 v{};
    for (char c : contents)
        v.PushBack(c);
    return v;
}

// Indices the compiler cannot see through: out-of-range constants would only exercise its
// bounds warnings, not the vector.
uint32_t Opaque(uint32_t index)
{
    volatile uint32_t hidden = index;
    return hidden;
}

std::string Contents(const Vector3& v)
{
    std::string s;
    for (uint32_t i = 0; i < v.m_Size; ++i)
        s += v[i];
    return s;
}

TEST(StaticVectorTest, NamespaceVectorStartsEmpty)
{
    EXPECT_EQ(g_NamespaceVector.m_Size, 0u);
}

struct EraseCase
{
    std::string before;
    uint32_t index;
    std::string after;
};

TEST(StaticVectorTest, EraseShiftsLaterElementsDownKeepingTheirOrder)
{
    const std::vector<EraseCase> cases = {
        {"abc", 0, "bc"},
        {"abc", 1, "ac"},
        {"abc", 2, "ab"},
        {"a", 0, ""},
    };
    testsupport::AssertSink sink;
    for (const EraseCase& c : cases)
    {
        SCOPED_TRACE(c.before + " erase " + std::to_string(c.index));
        Vector3 v = Make(c.before);
        v.Erase(c.index);
        EXPECT_EQ(Contents(v), c.after);
    }
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(StaticVectorTest, BackAndIndexReadLiveElements)
{
    testsupport::AssertSink sink;
    Vector3 v = Make("xyz");
    EXPECT_EQ(v.Back(), 'z');
    v[1] = 'q';
    const Vector3& cv = v;
    EXPECT_EQ(cv[1], 'q');
    EXPECT_EQ(v.Size(), 3u);
    EXPECT_EQ(sink.Count(), 0u);
}

// Every misuse is reported with its expression and line, and leaves the live elements as they
// were (no write outside them).
struct MisuseCase
{
    const char* name;
    std::string before;
    std::function<void(Vector3&)> action;
    const char* expression;
    int line;
};

TEST(StaticVectorTest, MisuseIsReportedAndTouchesNothingOutsideTheLiveElements)
{
    const std::vector<MisuseCase> cases = {
        {"push on full", "abc", [](Vector3& v) { v.PushBack('d'); }, "m_Size < Capacity", 128},
        {"index past size", "ab", [](Vector3& v) { (void)v[Opaque(2)]; }, "idx < m_Size", 99},
        {"const index past size", "ab", [](Vector3& v) { (void)static_cast<const Vector3&>(v)[Opaque(5)]; },
         "idx < m_Size", 105},
        {"index on empty", "", [](Vector3& v) { (void)v[Opaque(0)]; }, "idx < m_Size", 99},
        {"back on empty", "", [](Vector3& v) { (void)v.Back(); }, "m_Size > 0", 137},
        {"erase at size", "ab", [](Vector3& v) { v.Erase(Opaque(2)); }, "elIdx < m_Size", 143},
        {"erase far out", "abc", [](Vector3& v) { v.Erase(Opaque(1000)); }, "elIdx < m_Size", 143},
    };
    for (const MisuseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::AssertSink sink;
        Vector3 v = Make(c.before);
        c.action(v);
        const auto reports = sink.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].expression, c.expression);
        EXPECT_EQ(reports[0].file, k_File);
        EXPECT_EQ(reports[0].line, c.line);
        EXPECT_EQ(Contents(v), c.before);
    }
}

TEST(StaticVectorTest, OutOfRangeIndexLandsOnTheLastLiveElement)
{
    testsupport::AssertSink sink;
    Vector3 v = Make("ab");
    EXPECT_EQ(&v[Opaque(7)], &v.m_Elements[1]);
}
} // namespace

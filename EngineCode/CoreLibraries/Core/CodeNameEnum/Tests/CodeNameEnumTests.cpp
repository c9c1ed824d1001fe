#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(CodeNameTest, NamesByNumber)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "Null"},
        {1, "Unknown"},
        {CodeName::MemoryManager, "MemoryManager"},
        {27, "GameCode"},
        {28, "Gamecode"},
        {31, "Gamecode.IIR"},
        {64, "Main"},
        {99, "SubstanceHeap"},
        {100, "Substance"},
        {162, "Asserts"},
        {399, "IOFIle"},
        {480, "PlayfieldClimbingDynels.c"},
        {560, "TokenIterator"},
        {CodeName::ServiceManager, "ServiceManager"},
        {601, "ReflectionSystem"},
    };
    testsupport::AssertSink sink;
    for (const Case& c : cases)
        EXPECT_STREQ(GetCodeName(c.code), c.name) << c.code;
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(CodeNameTest, EnumeratorsMatchTheirTexts)
{
    EXPECT_EQ(CodeName::Gamecode_IIR, 31);
    EXPECT_EQ(CodeName::IOFIle, 399);
    EXPECT_EQ(CodeName::Chat_GMCommands, 126);
    EXPECT_EQ(CodeName::BinaryStream, 110);
    EXPECT_EQ(CodeName::ReflectionSystem, e_CodeNamesCount - 1);
}

// Every row must have a distinct, non-empty name of at most 48 characters: log filters compare
// category names over 48 characters, so a longer name could never be matched exactly.
TEST(CodeNameTest, EveryNameIsNonEmptyDistinctAndFitsAFilterSlot)
{
    std::set<std::string> seen;
    for (int32_t code = 0; code < e_CodeNamesCount; ++code)
    {
        const char* name = GetCodeName(code);
        ASSERT_NE(name, nullptr);
        EXPECT_GT(std::strlen(name), 0u) << code;
        EXPECT_LT(std::strlen(name), 48u) << code;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    }
}

TEST(CodeNameTest, OutOfRangeNumbersAreReportedAndStayInTheTable)
{
    for (int32_t code : {e_CodeNamesCount, e_CodeNamesCount + 1000, -1, INT32_MIN})
    {
        testsupport::AssertSink sink;
        EXPECT_STREQ(GetCodeName(code), "Unknown") << code;
        const CodeColor color = GetCodeColor(code, 0.25f);
        EXPECT_EQ(color.m_Alpha, 0.25f);
        EXPECT_EQ(sink.CountContaining("codeName<e_CodeNamesCount"), 2u) << code;
    }
}

TEST(CodeNameTest, ColorsByCodeName)
{
    struct Case
    {
        int32_t code;
        float alpha;
        CodeColor expected;
    };
    const Case cases[] = {
        {24, 0.5f, {0.5f, 0.5f, 1.0f, 0.5f}},   // Rendering: colour 9
        {23, 1.0f, {1.0f, 1.0f, 0.0f, 1.0f}},   // InFrame: colour 3
        {25, 0.0f, {0.5f, 1.0f, 0.5f, 0.0f}},   // RenderingShaders: colour 10
        {26, 0.75f, {0.5f, 0.0f, 0.0f, 0.75f}}, // RenderingSync: colour 12
        {27, 1.0f, {0.5f, 0.5f, 1.0f, 1.0f}},   // GameCode: colour 9
        {35, 1.0f, {0.0f, 0.0f, 0.5f, 1.0f}},   // DebugGUI: colour 14
        {37, 1.0f, {0.0f, 0.5f, 0.0f, 1.0f}},   // Visibility: colour 13
        {38, 1.0f, {0.5f, 0.5f, 1.0f, 1.0f}},   // Particles: colour 9
        {0, 0.3f, {1.0f, 1.0f, 0.0f, 0.3f}},    // every other name: colour 7
        {28, 1.0f, {1.0f, 1.0f, 0.0f, 1.0f}},   {601, 1.0f, {1.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const CodeColor color = GetCodeColor(c.code, c.alpha);
        EXPECT_EQ(color.m_Red, c.expected.m_Red) << c.code;
        EXPECT_EQ(color.m_Green, c.expected.m_Green) << c.code;
        EXPECT_EQ(color.m_Blue, c.expected.m_Blue) << c.code;
        EXPECT_EQ(color.m_Alpha, c.expected.m_Alpha) << c.code;
    }
}

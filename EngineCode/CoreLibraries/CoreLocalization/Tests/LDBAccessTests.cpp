#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"

#include <gtest/gtest.h>

using namespace ldbtest;

TEST(LDBHashKey, PjwElfHash)
{
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"", 0}, {nullptr, 0}, {"abc", 26499}, {"a", 97}, {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0}};
    for (const auto& c : cases)
    {
        uint32_t expected = c.second;
        if (c.first != nullptr && c.first[0] == '\xFF')
        {
            // Reference computation for a high-byte key (bytes are unsigned).
            expected = 0;
            for (const char* p = c.first; *p != 0; ++p)
            {
                expected = (expected << 4) + static_cast<unsigned char>(*p);
                const uint32_t g = expected & 0xF0000000u;
                expected ^= g >> 24;
                expected &= ~g;
            }
        }
        EXPECT_EQ(LDBHashKey(c.first), expected) << (c.first != nullptr ? c.first : "null");
    }
    EXPECT_EQ(LDBHashKey("Hello"), String::GetHash("Hello"));
}

namespace
{
class LDBAccessTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        ASSERT_EQ(Load(MakeCategory(100, 0,
                                    {{LDBHashKey("Greeting"), "Hello {name}"},
                                     {LDBHashKey("Empty"), ""},
                                     {5, "five"},
                                     {6, "count %d"}})),
                  0);
    }
};
} // namespace

TEST_F(LDBAccessTest, KeyedAndNumberedFormsAgree)
{
    EXPECT_EQ(LDBGetTextByKey(100, "Greeting"), LDBGetText(100, LDBHashKey("Greeting")));
    EXPECT_EQ(LDBGetCommonText("Greeting"), LDBGetTextByKey(100, "Greeting"));
    EXPECT_EQ(LDBGetCommonTextById(5), "five");
    EXPECT_EQ(LDBGetTextByCategoryName("100", "Greeting"), LDBGetCommonText("Greeting"));
    EXPECT_STREQ(LDBGetRawTextByKey(100, "Greeting"), "Hello {name}");
}

TEST_F(LDBAccessTest, NameValuesFillTheNamedArgument)
{
    DB().m_NameValue = ptr_new_cast<FlagEntry>(new StringEntry(String("Ada"), 0));
    EXPECT_EQ(LDBGetCommonText("Greeting"), "Hello Ada");
    EXPECT_EQ(LDBApplyNames("Bye {name}"), "Bye Ada");
}

TEST_F(LDBAccessTest, DefaultsAndMissingReports)
{
    String out;
    LDBGetTextOrDefault(out, 100, 99, "fallback");
    EXPECT_EQ(out, "fallback");
    LDBGetTextByKeyOrDefault(out, 100, "Empty", "fallback");
    EXPECT_EQ(out, "");
    LDBGetTextByKeyOrDefault(out, 100, "Nope", "fallback");
    EXPECT_EQ(out, "fallback");

    bool missing = false;
    EXPECT_EQ(LDBGetTextReportMissing(100, 5, &missing), "five");
    EXPECT_FALSE(missing);
    EXPECT_EQ(LDBGetTextByKeyReportMissing(100, "Nope", &missing), "");
    EXPECT_TRUE(missing);

    EXPECT_STREQ(LDBGetRawText(100, 77), "");
    EXPECT_EQ(g_LDBErrorText, "LDB: (100:77) not found");
}

TEST_F(LDBAccessTest, RandomRawTextOfAnEmptyRange)
{
    String out("old");
    bool missing = false;
    LDBGetRandomRawText(out, 100, 5, 5, &missing);
    EXPECT_EQ(out, "five");
    EXPECT_FALSE(missing);
    LDBGetRandomRawText(out, 100, 7, 9, &missing);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(missing);
}

TEST_F(LDBAccessTest, GetFormatGivesTheSameFormatResetEachTime)
{
    LDBformat& first = LDBGetFormat(100, 6);
    first.AddArg(int32_t(3));
    EXPECT_EQ(first.BuildString(), "count 3");
    LDBformat& second = LDBGetFormat(100, 6);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.GetCurrentArg(), 1);
    second.AddArg(int32_t(4));
    EXPECT_EQ(second.BuildString(), "count 4");
    EXPECT_EQ(&LDBGetCommonFormat("Nope"), &LDBEmptyEntry().m_Format);
}

TEST_F(LDBAccessTest, PreloadListAndFlags)
{
    LDBAddPreloadCategory(14000);
    EXPECT_EQ(DB().m_PreloadCategories, std::vector<uint32_t>{14000});
    LDBSetTextServerOffline(true);
    EXPECT_TRUE(g_bTDBServerOffline);
    LDBSetTextsUnavailable();
    EXPECT_EQ(LDBGetCommonTextById(5), "");
    LDBClearTextsUnavailable();
    EXPECT_EQ(LDBGetCommonTextById(5), "five");
}

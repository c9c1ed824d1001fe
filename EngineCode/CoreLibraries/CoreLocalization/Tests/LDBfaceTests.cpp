#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace ldbtest;

TEST_F(LDBTest, MissingTextGivesTheEmptyEntryAndTheErrorText)
{
    bool notFound = false;
    const char* text = nullptr;
    LDBMapEntry& entry = DB().GetMapEntry(7, 9, 9, &text, 0, "", nullptr, &notFound);
    EXPECT_EQ(&entry, &LDBEmptyEntry());
    EXPECT_TRUE(notFound);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(g_LDBErrorText, "LDB: (7:9) not found");
}

TEST_F(LDBTest, FoundTextGetsTheFlagsAdded)
{
    ASSERT_EQ(Load(MakeCategory(7, 0, {{9, "nine", 0x1}})), 0);
    bool notFound = true;
    LDBMapEntry& entry = DB().GetMapEntry(7, 9, 9, nullptr, 0x4, "", nullptr, &notFound);
    EXPECT_FALSE(notFound);
    EXPECT_STREQ(entry.m_Text, "nine");
    EXPECT_EQ(entry.m_Flags, 0x5u);
}

TEST_F(LDBTest, CommonCategoriesAreLookedUpAsCategory100)
{
    LanguageEntry en;
    en.m_Code = "en";
    en.m_CommonCategories = {300};
    UseLanguage(en);
    ASSERT_EQ(Load(MakeCategory(100, 0, {{5, "common"}})), 0);
    EXPECT_EQ(Raw(300, 5), "common");
}

TEST_F(LDBTest, RangeLookupChoosesAmongTheRange)
{
    ASSERT_EQ(Load(MakeCategory(7, 0, {{1, "before"}, {10, "a"}, {11, "b"}, {12, "c"}, {20, "after"}})), 0);
    EngineSRand(1);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const char* text = nullptr;
        DB().GetMapEntry(7, 10, 15, &text, 0, "", nullptr, nullptr);
        seen.insert(text);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));

    const char* single = nullptr;
    DB().GetMapEntry(7, 19, 25, &single, 0, "", nullptr, nullptr);
    EXPECT_STREQ(single, "after");

    g_LDBErrorText = String("kept");
    bool notFound = false;
    LDBMapEntry& none = DB().GetMapEntry(7, 13, 19, nullptr, 0, "", nullptr, &notFound);
    EXPECT_TRUE(notFound);
    EXPECT_EQ(&none, &LDBEmptyEntry());
    EXPECT_EQ(g_LDBErrorText, "kept");
}

TEST_F(LDBTest, CommentStripping)
{
    struct Case
    {
        const char* m_Text;
        const char* m_Expected;
    };
    const std::vector<Case> cases = {
        {"  [comment] Hello [second]world  ", "Hello world"},
        {"[only a comment]", ""},
        {"keep [open to the end", "keep"},
        {"a]b", "ab"},
        {"[x [y] z]", "z"},
        {"   ", ""},
        {"plain", "plain"},
    };
    std::vector<Text> texts;
    for (uint32_t i = 0; i < cases.size(); ++i)
    {
        texts.push_back({i, cases[i].m_Text});
    }
    ASSERT_EQ(Load(MakeCategory(7, 2, texts)), 0);
    for (uint32_t i = 0; i < cases.size(); ++i)
    {
        const LDBMapEntry& entry = DB().m_Entries.at({7, i});
        EXPECT_STREQ(entry.m_Text, cases[i].m_Expected) << cases[i].m_Text;
        EXPECT_EQ(entry.m_Length, strlen(cases[i].m_Expected)) << cases[i].m_Text;
    }
}

TEST_F(LDBTest, StrippingFollowsTheLanguageListAndTheSwitch)
{
    LanguageEntry en;
    en.m_Code = "en";
    en.m_StripCommentCategories = {8};
    UseLanguage(en);
    ASSERT_EQ(Load(MakeCategory(8, 0, {{1, "a [c] b"}})), 0);
    EXPECT_EQ(Raw(8, 1), "a  b");

    g_bLDBStripComments = false;
    ASSERT_EQ(Load(MakeCategory(9, 2, {{1, "a [c] b"}})), 0);
    EXPECT_EQ(Raw(9, 1), "a [c] b");
}

TEST_F(LDBTest, EncipheredTextDeciphersOnceWithATwentyCharacterKey)
{
    ASSERT_EQ(Load(MakeCategory(7, 1 | 2, {{1, "secret [note] text"}}, kLDBDefaultDecipherKey)), 0);
    const LDBMapEntry& stored = DB().m_Entries.at({7, 1});
    ASSERT_TRUE(stored.m_Enciphered);
    const std::string enciphered(stored.m_Text, stored.m_Length);

    LDBMapEntry& withoutKey = LDBGetEntry(7, 1, 0, "");
    EXPECT_TRUE(withoutKey.m_Enciphered);
    EXPECT_EQ(std::string(withoutKey.m_Text, withoutKey.m_Length), enciphered);
    EXPECT_TRUE(LDBGetEntry(7, 1, 0, "short").m_Enciphered);

    LDBMapEntry& deciphered = LDBGetEntry(7, 1, 0, kLDBDefaultDecipherKey);
    EXPECT_FALSE(deciphered.m_Enciphered);
    EXPECT_STREQ(deciphered.m_Text, "secret  text");
    EXPECT_EQ(deciphered.m_Format.BuildString(), "secret text");
    EXPECT_STREQ(LDBGetEntry(7, 1, 0, "").m_Text, "secret  text");
}

TEST_F(LDBTest, DecipherStaysInsideATextWhoseLengthIsNotWholeBlocks)
{
    // Two enciphered 8-byte texts back to back; the first one's table length says 5. Deciphering
    // it must not touch the second text.
    std::string bytes = MakeCategory(7, 1, {{1, "abcdefg"}, {2, "hijklmn"}}, kLDBDefaultDecipherKey);
    const uint32_t dataSize = GetUInt32(bytes, k_CategoryDataSizeOffset);
    PutUInt32(bytes, k_CategoryDataOffset + dataSize + 12, 5);
    ASSERT_EQ(Load(bytes), 0);
    const std::string second(DB().m_Entries.at({7, 2}).m_Text, 8);
    LDBGetEntry(7, 1, 0, kLDBDefaultDecipherKey);
    EXPECT_EQ(std::string(DB().m_Entries.at({7, 2}).m_Text, 8), second);
    EXPECT_STREQ(LDBGetEntry(7, 2, 0, kLDBDefaultDecipherKey).m_Text, "hijklmn");
}

TEST(LDBKeyText, DecodesBase85GroupsAndRoundTrips)
{
    // "!!!!!" is 0, "!!!!\"" is 1, "z" is digit 29 (written as 29 + 93).
    const TeaKey small = LDBDecodeKeyText("!!!!!!!!!\"!!!!z!!!!#");
    EXPECT_EQ(small.m_Words[0], 0u);
    EXPECT_EQ(small.m_Words[1], 1u);
    EXPECT_EQ(small.m_Words[2], 29u);
    EXPECT_EQ(small.m_Words[3], 2u);

    // A character outside the alphabet ends its group early; the next group starts at its own place.
    const TeaKey early = LDBDecodeKeyText("\"\"~!!\"!!!!!!!!!!!!!!");
    EXPECT_EQ(early.m_Words[0], 86u);
    EXPECT_EQ(early.m_Words[1], 85u * 85u * 85u * 85u);

    const std::vector<TeaKey> keys = {TeaKey{{0, 1, 0xFFFFFFFFu, 0x12345678u}}, TeaKey{{25, 29 * 85, 0xDEADBEEF, 7}}};
    for (const TeaKey& key : keys)
    {
        const String text = LDBEncodeKeyText(key);
        ASSERT_EQ(text.GetLength(), 20u);
        const TeaKey back = LDBDecodeKeyText(text.c_str());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(back.m_Words[i], key.m_Words[i]) << text.c_str();
        }
    }
}

TEST_F(LDBTest, LanguageChanges)
{
    DistributedValue_c::Define(String("Language"), Variant(String("")), false);
    LanguageEntry en;
    en.m_Code = "en";
    UseLanguage(en);
    LanguageEntry de;
    de.m_Code = "de";
    DB().m_Languages[String("de")] = de;

    struct Recorder : SignalTarget
    {
        void OnChange(String now, String before) { m_Calls.push_back(std::string(now.c_str()) + "<" + before.c_str()); }
        std::vector<std::string> m_Calls;
    } recorder;
    DB().m_LanguageChanged.Connect(&recorder, &Recorder::OnChange);

    ASSERT_EQ(Load(MakeCategory(7, 0, {{1, "x"}})), 0);
    EXPECT_EQ(SetTextLanguage("en"), 0);
    EXPECT_EQ(DB().m_Entries.size(), 1u) << "setting the same language keeps the texts";
    EXPECT_EQ(SetTextLanguage("fr"), 31);
    EXPECT_EQ(DB().m_Entries.size(), 1u);
    EXPECT_EQ(LDBGetLanguage().m_Code, "en");
    EXPECT_EQ(SetTextLanguage("de"), 0);
    EXPECT_EQ(DB().m_Entries.size(), 0u);
    EXPECT_EQ(LDBGetLanguage().m_Code, "de");
    EXPECT_EQ(DistributedValue_c::GetDValue(String("Language")).GetString(), "de");
    EXPECT_EQ(recorder.m_Calls, std::vector<std::string>{"de<en"});
}

TEST_F(LDBTest, PluralClassFollowsTheLanguageRule)
{
    LanguageEntry pl;
    pl.m_Code = "pl";
    pl.m_PluralRule = "(N != 1) + (N != 1) * ((N % 10 < 2) + (N % 10 > 4) + (N % 100 > 11) * (N % 100 < 15) > 0)";
    UseLanguage(pl);
    const std::vector<std::pair<uint64_t, int32_t>> cases = {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {22, 1}, {0, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(LDBGetPluralClass(c.first), c.second) << c.first;
    }

    LanguageEntry broken;
    broken.m_Code = "xx";
    broken.m_PluralRule = "N +";
    UseLanguage(broken);
    EXPECT_EQ(LDBGetPluralClass(3), -1);
}

TEST_F(LDBTest, ClearMakesTheNextLookupReload)
{
    testsupport::TempDir dir;
    DB().m_RootPath = String(dir.Path() + "/");
    LanguageEntry en;
    en.m_Code = "en";
    en.m_CategoryResources[42] = 1;
    UseLanguage(en);
    WriteFile(dir.Path() + "/text/en/00000042.tdbc", MakeCategory(42, 0, {{1, "first"}}));
    EXPECT_EQ(Raw(42, 1), "first");
    WriteFile(dir.Path() + "/text/en/00000042.tdbc", MakeCategory(42, 0, {{1, "second"}}));
    EXPECT_EQ(Raw(42, 1), "first");
    DB().Clear();
    EXPECT_EQ(Raw(42, 1), "second");
}

TEST_F(LDBTest, FailedCategoryIsNotRetriedUntilClear)
{
    testsupport::TempDir dir;
    DB().m_RootPath = String(dir.Path() + "/");
    LanguageEntry en;
    en.m_Code = "en";
    en.m_CategoryResources[42] = 1;
    UseLanguage(en);
    EXPECT_EQ(Raw(42, 1), "");
    EXPECT_EQ(DB().m_RequestedCategories.count(42), 1u);
    WriteFile(dir.Path() + "/text/en/00000042.tdbc", MakeCategory(42, 0, {{1, "late"}}));
    EXPECT_EQ(Raw(42, 1), "");
    DB().Clear();
    EXPECT_EQ(Raw(42, 1), "late");
}

TEST_F(LDBTest, CategoryNames)
{
    LDBRegisterBuiltInCategoryNames();
    LDBRegisterCategoryName("Quests", 777);
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"1234", 1234}, {"Common", 100}, {"Months", 151}, {"Quests", 777}, {"Nobody", 0}, {"12a", 0}, {"", 0}};
    for (const auto& c : cases)
    {
        g_LDBErrorText = String();
        EXPECT_EQ(LDBCategoryFromText(c.first), c.second) << c.first;
        EXPECT_EQ(g_LDBErrorText.IsEmpty(), c.second != 0) << c.first;
    }
    EXPECT_EQ(g_LDBErrorText, "LDB: category  not found\n");

    LanguageEntry en;
    en.m_Code = "en";
    en.m_CategoryLookup[{String("items"), String("swords")}] = 4000;
    UseLanguage(en);
    EXPECT_EQ(LDBGetCategoryByName("Items", "SWORDS"), 4000u);
    EXPECT_EQ(LDBGetCategoryByName("items", "axes"), 0u);
}

TEST_F(LDBTest, UnreachableTextServerMakesTextsUnavailable)
{
    ASSERT_EQ(Load(MakeCategory(7, 0, {{1, "text"}})), 0);
    EXPECT_EQ(DB().ConnectTextServer("127.0.0.1", 5009, false), -1);
    EXPECT_TRUE(g_bTDBServerOffline);
    EXPECT_TRUE(g_bLDBTextsUnavailable);
    EXPECT_FALSE(DB().IsTextServerMode());
    EXPECT_EQ(LDBGetText(7, 1), "");
    // The local server of another test may be running meanwhile: this test's local server is
    // the closed port.
    LDBface::SetLocalTextServer("127.0.0.1", 5009);
    EXPECT_FALSE(DB().ConfigureTextServer());
    LDBface::SetLocalTextServer(nullptr, 0);
    LDBClearTextsUnavailable();
    EXPECT_EQ(LDBGetText(7, 1), "text");
    DB().DisconnectTextServer(true);
    EXPECT_TRUE(g_bTDBServerOffline);
    EXPECT_EQ(DB().m_Entries.size(), 0u);
}

TEST_F(LDBTest, InitLoadsLanguagesSetsTheLanguageAndLoadsItsCategories)
{
    testsupport::TempDir dir;
    Language de;
    de.m_Code = "de";
    de.m_Categories = {{100, 1}, {42, 2}};
    WriteFile(dir.Path() + "/text/de.tdbl", MakeLanguage(de));
    WriteFile(dir.Path() + "/text/de/00000100.tdbc", MakeCategory(100, 0, {{LDBHashKey("Hello"), "Hallo"}}));
    std::string bad = MakeCategory(42, 0, {{1, "kaputt"}});
    bad[k_CategoryDataOffset] ^= 1;
    WriteFile(dir.Path() + "/text/de/00000042.tdbc", bad);

    DistributedValue_c::Define(String("Language"), Variant(String("de")), false);
    DistributedValue_c::SetDValue(String("Language"), Variant(String("de")));
    EXPECT_EQ(LDBInit(true, (dir.Path() + "/").c_str()), 2);
    EXPECT_EQ(LDBGetLanguage().m_Code, "de");
    EXPECT_EQ(LDBGetCommonText("Hello"), "Hallo");
    EXPECT_FALSE(FileExists(dir.Path() + "/text/de/00000042.tdbc"));
    EXPECT_EQ(LDBCategoryFromText("Common"), 100u);

    // An unknown language falls back to English, which is unknown here too: nothing changes.
    DistributedValue_c::SetDValue(String("Language"), Variant(String("fr")));
    EXPECT_EQ(LDBInit(true, (dir.Path() + "/").c_str()), 0);
    EXPECT_EQ(LDBGetLanguage().m_Code, "de");
}

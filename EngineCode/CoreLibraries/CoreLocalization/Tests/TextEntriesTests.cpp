#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBString.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using ldbtest::MakeCategory;

TEST(LDBFlagsTextTest, LettersForBitsAndBack)
{
    const struct
    {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {(1u << 5) | (1u << 12) | (1u << 27), "fm1"},
        {0xFFFFFFFFu, "abcdefghijklmnopqrstuvwxyz012345"},
        {1u << 31, "5"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LDBFlagsToText(c.flags).GetStdString(), c.text);
        EXPECT_EQ(LDBFlagsFromText(String(c.text)), c.flags) << c.text;
    }
    EXPECT_EQ(LDBFlagsFromText(String("FM1")), (1u << 5) | (1u << 12) | (1u << 27));
    EXPECT_EQ(LDBFlagsFromText(String("9\xC3")), 0u);
}

TEST(TokenizeHTMLTagTest, NamesAndAttributes)
{
    const struct
    {
        const char* tag;
        const char* name;
        std::map<std::string, std::string> attributes;
    } cases[] = {
        {"<", "", {}},
        {"<>", "", {}},
        {"<a>", "a", {}},
        {"<br/>", "br", {}},
        {"<localized id=\"5\" CATEGORY='Common' >", "localized", {{"id", "5"}, {"category", "Common"}}},
        {"<x a=1 b=two/>", "x", {{"a", "1"}, {"b", "two"}}},
        {"<x a = \"sp ace\" a=\"later\">", "x", {{"a", "later"}}},
        {"<x a=\"q\\\"uote\">", "x", {{"a", "q\\\"uote"}}},
        {"<x a=\"unterminated>", "x", {{"a", "unterminated"}}},
        {"<parameter value=\"1;5\" />", "parameter", {{"value", "1;5"}}},
    };
    for (const auto& c : cases)
    {
        std::map<String, String> attributes;
        EXPECT_EQ(TokenizeHTMLTag(String(c.tag), &attributes).GetStdString(), c.name) << c.tag;
        std::map<std::string, std::string> read;
        for (const auto& [k, v] : attributes)
            read[k.GetStdString()] = v.GetStdString();
        EXPECT_EQ(read, c.attributes) << c.tag;
    }

    // Malformed: the attributes read before stay.
    std::map<String, String> attributes;
    EXPECT_EQ(TokenizeHTMLTag(String("<x a=1 b>"), &attributes).GetStdString(), "x");
    EXPECT_EQ(attributes.size(), 1u);
    EXPECT_EQ(TokenizeHTMLTag(String("<x a= >"), nullptr).GetStdString(), "x");
}

class TextEntriesTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        LDBSetDefaultDecipherKeyOverride(String());
        LDBRegisterBuiltInCategoryNames();
    }
};

TEST_F(TextEntriesTest, RemoteEntriesFromTagsAndKeys)
{
    const struct
    {
        const char* text;
        uint32_t category;
        uint32_t instance;
        const char* key;
        uint32_t flags;
        bool valid;
    } cases[] = {
        {"<localized id=\"5\" token=\"abc\" >", 100, 5, "", 0, true},
        {"<localized token=\"a&amp;b\" category=\"7\" flags=\"fm\" >", 7, LDBHashKey("a&b"), "a&b", 0x1020, true},
        {"<localized id=\"5\" category=\"Common\" >", 100, 5, "", 0, true},
        {"<localized id=\"5\" category=\"ItemShop\" >", 20200, 5, "", 0, true},
        {"<localized id=\"5\" category=\"0\" >", 0, 5, "", 0, true},
        {"<localized id=\"5\" category=\"NoSuchName\" >", 0, 5, "", 0, true},
        {"<localized category=\"7\" >", 0, 0, "", 0, false},
        {"PlainKey", 100, LDBHashKey("PlainKey"), "PlainKey", 0, true},
    };
    for (const auto& c : cases)
    {
        const RemoteEntry entry(String(c.text), 0);
        EXPECT_EQ(entry.GetCategory(), c.category) << c.text;
        EXPECT_EQ(entry.GetInstance(), c.instance) << c.text;
        EXPECT_EQ(entry.GetKey().GetStdString(), c.key) << c.text;
        EXPECT_EQ(entry.GetFlags(), c.flags) << c.text;
        EXPECT_EQ(entry.IsValid(), c.valid) << c.text;
        EXPECT_EQ(entry.HasDecipherKey(), c.valid) << c.text;
    }
}

TEST_F(TextEntriesTest, TagsRoundTrip)
{
    std::vector<Ptr<FlagEntry>> entries = {
        ptr_new<RemoteEntry>(uint32_t{150}, uint32_t{3}, uint32_t{(1u << 5) | (1u << 27)}),
        ptr_new<RemoteEntry>(uint32_t{4294967295u}, uint32_t{4294967295u}, uint32_t{0}),
        ptr_new<RemoteEntry>(uint32_t{100}, String("key \"with\" <odd> & chars"), uint32_t{1}),
        ptr_new<StringEntry>(String("Anna"), uint32_t{1u << 5}),
        ptr_new<StringEntry>(String("Tom & Jerry's \"<b>\" &amp;"), uint32_t{0}),
    };
    for (const Ptr<FlagEntry>& entry : entries)
    {
        const String tag = entry->GetTagText();
        const Ptr<FlagEntry> read = CreateTextEntry(tag, 0);
        ASSERT_TRUE(read) << tag.c_str();
        EXPECT_EQ(read->GetType(), entry->GetType()) << tag.c_str();
        EXPECT_EQ(read->GetFlags(), entry->GetFlags()) << tag.c_str();
        EXPECT_EQ(read->GetTagText(), tag);
        if (entry->GetType() == FlagEntry::e_TypeRemote)
        {
            const auto* a = static_cast<const RemoteEntry*>(entry.Get());
            const auto* b = static_cast<const RemoteEntry*>(read.Get());
            EXPECT_EQ(a->GetCategory(), b->GetCategory()) << tag.c_str();
            EXPECT_EQ(a->GetInstance(), b->GetInstance()) << tag.c_str();
            EXPECT_EQ(a->GetKey(), b->GetKey()) << tag.c_str();
            EXPECT_EQ(b->GetDecipherKey().GetStdString(), kLDBDefaultDecipherKey);
        }
        else
        {
            // The literal text reads back as written in the tag, which shows the same text.
            EXPECT_EQ(read->GetText().DecodeHTMLEntities(), entry->GetText().DecodeHTMLEntities()) << tag.c_str();
        }
    }
    EXPECT_EQ(entries[1]->GetTagText().GetStdString(),
              std::string("<localized id=\"-1\" category=\"-1\" flags=\"\" key=\"") + kLDBDefaultDecipherKey + "\" >");
    EXPECT_FALSE(CreateTextEntry(String("<Localized id=\"1\">"), 0));
    EXPECT_FALSE(CreateTextEntry(String("text"), 0));
}

TEST_F(TextEntriesTest, PlayerTextCannotInjectTags)
{
    const String hostile("\" flags=\"z\" ><localized id=\"1\" >");
    const StringEntry entry(hostile, 0);
    const String tag = entry.GetTagText();
    EXPECT_EQ(std::count(tag.View().begin(), tag.View().end(), '<'), 1);
    EXPECT_EQ(std::count(tag.View().begin(), tag.View().end(), '"'), 4);
    const StringEntry read(tag, 0);
    EXPECT_EQ(read.GetFlags(), 0u);
    EXPECT_EQ(read.GetText().DecodeHTMLEntities(), hostile);
    // Expanded, it stays the player's text instead of becoming a lookup.
    EXPECT_EQ(LDBExpandTags(tag).DecodeHTMLEntities(), hostile);
}

TEST_F(TextEntriesTest, StringEntriesKeepTagTextsAndMendInvalidBytes)
{
    EXPECT_EQ(StringEntry(String("<stringentry string=\"a &amp; b\" flags=\"f\" >"), 1).GetText().GetStdString(),
              "a &amp; b");
    EXPECT_EQ(StringEntry(String("<stringentry string=\"x\" flags=\"f\" >"), 1).GetFlags(), 1u | (1u << 5));
    EXPECT_EQ(StringEntry(String("caf\xC3"), 0).GetText().GetStdString(), "caf?");
    EXPECT_EQ(StringEntry(String(""), 0).GetTagText().GetStdString(), "<stringentry string=\"\" flags=\"\" >");
}

class TextEntriesDatabaseTest : public TextEntriesTest
{
protected:
    void SetUp() override
    {
        TextEntriesTest::SetUp();
        LanguageEntry language;
        language.m_Code = "en";
        UseLanguage(language);
        ASSERT_EQ(
            Load(MakeCategory(
                100, 0, {{1, "Banana"}, {2, "apple"}, {3, "Cherry"}, {4, "%d items"}, {LDBHashKey("Fruit"), "fruit"}})),
            0);
        ASSERT_EQ(Load(MakeCategory(7, 1, {{1, "secret"}}, kLDBDefaultDecipherKey)), 0);
    }
};

TEST_F(TextEntriesDatabaseTest, RemoteEntriesResolve)
{
    EXPECT_EQ(RemoteEntry(100, 1, 0).GetText().GetStdString(), "Banana");
    EXPECT_EQ(RemoteEntry(100, String("Fruit"), 0).GetText().GetStdString(), "fruit");
    // Enciphered texts decipher with the default key every entry carries.
    EXPECT_EQ(RemoteEntry(7, 1, 0).GetText().GetStdString().substr(0, 6), "secret");
    // The entry's flags go into the stored text's flags.
    RemoteEntry(100, 3, 1u << 5).GetText();
    EXPECT_EQ(LDBGetEntry(100, 3, 0, "").m_Flags & (1u << 5), 1u << 5);

    EXPECT_TRUE(RemoteEntry(100, 1, 0).CanResolve());
    EXPECT_FALSE(RemoteEntry(100, 77, 0).CanResolve());
    EXPECT_FALSE(RemoteEntry(0, 1, 0).CanResolve());
    EXPECT_FALSE(RemoteEntry(String("<localized >"), 0).CanResolve());
}

TEST_F(TextEntriesDatabaseTest, ExpandingTags)
{
    const std::string remote = LDBString(100, 4).AddArg(3).ToText().GetStdString();
    const struct
    {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"no tags <b>here</b>", "no tags <b>here</b>"},
        {"a <localized id=\"1\" > b", "a Banana b"},
        {"<LOCALIZED id=\"2\">", "apple"},
        {"[<stringentry string=\"Zed\" flags=\"m\" >]", "[Zed]"},
        {"x " + remote + " y", "x 3 items y"},
        {"<remoteformat id=\"4\" > kept <parameter value=\"1;5\" /></remoteformat>", " kept 5 items"},
        {"<localized id=\"1\" token=\"a>b\" >!", "Banana!"},
        // Text after the last expanded tag is kept, also when an unfinished tag follows.
        {"<localized id=\"1\" > and then <localized id=\"2\"", "Banana and then <localized id=\"2\""},
        {"<localized id=\"1\" > tail", "Banana tail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LDBExpandTags(String(c.text)).GetStdString(), c.expected) << c.text;
}

TEST_F(TextEntriesDatabaseTest, OrderingOfReferences)
{
    std::vector<Ptr<RemoteEntry>> list = {ptr_new<RemoteEntry>(uint32_t{100}, uint32_t{3}, uint32_t{0}),
                                          ptr_new<RemoteEntry>(uint32_t{100}, uint32_t{2}, uint32_t{0}),
                                          Ptr<RemoteEntry>(),
                                          ptr_new<RemoteEntry>(uint32_t{100}, uint32_t{1}, uint32_t{0})};
    std::sort(list.begin(), list.end(), [](const Ptr<RemoteEntry>& a, const Ptr<RemoteEntry>& b) { return a < b; });
    ASSERT_FALSE(list[0]);
    EXPECT_EQ(list[1]->GetText().GetStdString(), "Banana");
    EXPECT_EQ(list[2]->GetText().GetStdString(), "Cherry");
    EXPECT_EQ(list[3]->GetText().GetStdString(), "apple");

    // Ordered containers use the identity order, which a change of the texts cannot break.
    std::set<Ptr<RemoteEntry>> set(list.begin() + 1, list.end());
    ASSERT_EQ(Load(MakeCategory(100, 0, {{1, "zzz"}, {2, "aaa"}, {3, "mmm"}})), 0);
    for (const Ptr<RemoteEntry>& entry : list)
    {
        if (entry)
        {
            EXPECT_EQ(set.count(entry), 1u);
        }
    }
    std::vector<uint32_t> instances;
    for (const Ptr<RemoteEntry>& entry : set)
        instances.push_back(entry->GetInstance());
    EXPECT_EQ(instances, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(RemoteEntryIdentityLess()(ptr_new<RemoteEntry>(uint32_t{100}, String("a"), uint32_t{0}),
                                          ptr_new<RemoteEntry>(uint32_t{101}, uint32_t{0}, uint32_t{0})));
}
} // namespace

#include "EngineCode/CoreLibraries/CoreLocalization/LDBString.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBTimeSpan.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using ldbtest::MakeCategory;

TEST(LDBStringArgTest, TextFormRoundTrips)
{
    const struct
    {
        LDBString::Arg arg;
        const char* text;
    } cases[] = {
        {LDBString::Arg::Int32(42), "1;42"},
        {LDBString::Arg::Int32(-1), "1;4294967295"},
        {LDBString::Arg::UInt32(7), "2;7"},
        {LDBString::Arg::Time(1700000000), "3;1700000000"},
        {LDBString::Arg::UInt64(18446744073709551615ull), "4;18446744073709551615"},
        {LDBString::Arg::Float(1.5f), "5;1.500000"},
        {LDBString::Arg::Double(2.25), "6;2.250000"},
        {LDBString::Arg::Text(String("Hello; world")), "7;Hello; world"},
        {LDBString::Arg::TimeSpan(3600, 2), "8;3600,2"},
        {LDBString::Arg(), "0;"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.arg.ToText().GetStdString(), c.text);
        LDBString::Arg read;
        read.FromText(String(c.text));
        EXPECT_EQ(read.GetKind(), c.arg.GetKind()) << c.text;
        EXPECT_EQ(read.GetBits(), c.arg.GetBits()) << c.text;
        EXPECT_EQ(read.GetText(), c.arg.GetText()) << c.text;
    }
}

TEST(LDBStringArgTest, MalformedValuesReadAsZero)
{
    const struct
    {
        const char* text;
        int32_t kind;
        uint64_t bits;
    } cases[] = {
        {"no semicolon", 0, 0}, {"1;", 1, 0},    {"1;abc", 1, 0},     {"1;-5", 1, 0xFFFFFFFFFFFFFFFBull},
        {"8;5", 8, 0},          {"8;5,", 8, 0},  {"8;5,x", 8, 0},     {"5;x", 5, 0},
        {"x;1", 0, 0},          {"42;1", 42, 0}, {" 2;12abc", 2, 12},
    };
    for (const auto& c : cases)
    {
        LDBString::Arg arg;
        arg.FromText(String(c.text));
        EXPECT_EQ(arg.GetKind(), c.kind) << c.text;
        EXPECT_EQ(arg.GetBits(), c.bits) << c.text;
    }
    // A copy of an argument of an unknown kind has kind 0.
    LDBString::Arg unknown;
    unknown.FromText(String("42;1"));
    const LDBString::Arg copy(unknown);
    EXPECT_EQ(copy.GetKind(), 0);
}

class LDBStringTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        LDBSetDefaultDecipherKeyOverride(String());
    }
};

TEST_F(LDBStringTest, TextFormIsExact)
{
    LDBString reference(100, 7);
    reference.AddArg(5).AddArg("Bob");
    const std::string expected = std::string("<remoteformat id=\"7\" category=\"100\" key=\"") +
                                 kLDBDefaultDecipherKey +
                                 "\" murmel=\"0\"  ><parameter value=\"1;5\" /><parameter value=\"7;Bob\" />"
                                 "</remoteformat>";
    EXPECT_EQ(reference.ToText().GetStdString(), expected);

    LDBString keyed(20000, String("Greeting"));
    keyed.SetAntiTag(2);
    keyed.AddNamedArg(String("who"), String("Ann"));
    EXPECT_EQ(keyed.ToText().GetStdString(),
              std::string("<remoteformat token=\"Greeting\" category=\"20000\" key=\"") + kLDBDefaultDecipherKey +
                  "\" murmel=\"0\" antitag=\"2\" ><parameter value=\"7;Ann\" name=\"who\" /></remoteformat>");
}

void ExpectSameReference(const LDBString& a, const LDBString& b, const std::string& label)
{
    EXPECT_EQ(a.GetMurmel(), b.GetMurmel()) << label;
    // A keyed reference reads its instance from the token as written; lookups go by the key.
    if (a.GetKey().IsEmpty())
    {
        EXPECT_EQ(a.GetInstance(), b.GetInstance()) << label;
    }
    EXPECT_EQ(a.GetCategory(), b.GetCategory()) << label;
    EXPECT_EQ(a.GetDecipherKey(), b.GetDecipherKey()) << label;
    EXPECT_EQ(a.GetKey(), b.GetKey()) << label;
    EXPECT_EQ(a.IsTagMode(), b.IsTagMode()) << label;
    EXPECT_EQ(a.GetTagIndex(), b.GetTagIndex()) << label;
    EXPECT_EQ(a.IsAntiTag(), b.IsAntiTag()) << label;
    ASSERT_EQ(a.GetArgs().size(), b.GetArgs().size()) << label;
    for (size_t i = 0; i < a.GetArgs().size(); ++i)
    {
        EXPECT_EQ(a.GetArgs()[i].GetKind(), b.GetArgs()[i].GetKind()) << label << " arg " << i;
        EXPECT_EQ(a.GetArgs()[i].GetBits(), b.GetArgs()[i].GetBits()) << label << " arg " << i;
        EXPECT_EQ(a.GetArgs()[i].GetText(), b.GetArgs()[i].GetText()) << label << " arg " << i;
    }
    ASSERT_EQ(a.GetNamedArgs().size(), b.GetNamedArgs().size()) << label;
    for (const auto& [name, arg] : a.GetNamedArgs())
    {
        const auto it = b.GetNamedArgs().find(name);
        ASSERT_NE(it, b.GetNamedArgs().end()) << label << " " << name.c_str();
        EXPECT_EQ(it->second.GetText(), arg.GetText()) << label;
    }
    EXPECT_EQ(a.ToText(), b.ToText()) << label;
}

TEST_F(LDBStringTest, ReferencesRoundTripThroughTheirTextForm)
{
    std::vector<std::pair<std::string, LDBString>> cases;
    cases.emplace_back("plain", LDBString(100, 7));
    cases.emplace_back("highest instance", LDBString(3, 4294967295u));
    {
        LDBString r(-3, 12, 150);
        r.SetTag(1);
        r.AddArg(int32_t{-5}).AddArg(uint32_t{6}).AddDateArg(1700000000).AddArg(uint64_t{1} << 40);
        r.AddArg(0.5f).AddArg(0.25).AddArg(LDBTimeSpan(90061, 6));
        cases.emplace_back("every kind", r);
    }
    {
        // Player text with everything that could end an attribute or open a tag.
        LDBString r(100, String("key with \"quotes\" & <tags>"));
        r.AddArg("\"/><localized id=\"1\" ><parameter value=\"1;1\" />$\\'\t\n");
        r.AddArg("already &amp; encoded &lt;b&gt;");
        r.AddNamedArg(String("na\"me"), String("</remoteformat>"));
        cases.emplace_back("hostile texts", r);
    }
    {
        LDBString inner(100, 3);
        inner.AddArg("x<y");
        LDBString r(100, 4);
        r.AddArg(inner);
        cases.emplace_back("nested reference", r);
    }
    for (const auto& [label, reference] : cases)
    {
        const String text = reference.ToText();
        const LDBString read(text);
        ExpectSameReference(reference, read, label);
        // Encoded values keep the scanner of the text form out of the arguments.
        EXPECT_EQ(std::count(text.View().begin(), text.View().end(), '<'),
                  static_cast<std::ptrdiff_t>(2 + reference.GetArgs().size() + reference.GetNamedArgs().size()))
            << label;
    }
    EXPECT_NE(LDBString(3, 4294967295u).ToText().View().find("id=\"-1\""), std::string_view::npos);
}

TEST_F(LDBStringTest, ReadingTextForms)
{
    // Both tag and antitag: tag mode with anti-tag false.
    const LDBString both(String("<remoteformat id=\"4\" tag=\"2\" antitag=\"3\" ></remoteformat>"));
    EXPECT_TRUE(both.IsTagMode());
    EXPECT_FALSE(both.IsAntiTag());
    EXPECT_EQ(both.GetTagIndex(), 2);
    EXPECT_EQ(both.GetCategory(), 100u);
    EXPECT_EQ(both.GetDecipherKey().GetStdString(), kLDBDefaultDecipherKey);

    // The token wins over the id here, and the instance is the hash of the token as written.
    const LDBString token(String("<remoteformat id=\"5\" token=\"a&amp;b\" category=\"7\" >"));
    EXPECT_EQ(token.GetKey().GetStdString(), "a&b");
    EXPECT_EQ(token.GetInstance(), LDBHashKey("a&amp;b"));

    // Without id and token reading stops; unknown tags and empty parameters are skipped.
    const LDBString missing(String("<remoteformat category=\"7\" ><parameter value=\"1;1\" />"));
    EXPECT_EQ(missing.GetCategory(), 0u);
    EXPECT_TRUE(missing.GetArgs().empty());
    EXPECT_TRUE(missing.GetDecipherKey().IsEmpty());

    const LDBString skipped(String("<remoteformat id=\"1\" ><b><parameter /><parameter value=\"noSemicolon\" />"
                                   "<parameter value=\"1;9\" /></remoteformat><parameter value=\"1;10\" />"));
    ASSERT_EQ(skipped.GetArgs().size(), 2u);
    EXPECT_EQ(skipped.GetArgs()[0].GetKind(), 0);
    EXPECT_EQ(skipped.GetArgs()[0].ToText().GetStdString(), "0;");
    EXPECT_EQ(skipped.GetArgs()[1].GetInt32(), 9);

    // A text that does not begin with a tag leaves the reference as it was.
    LDBString unchanged(100, 9);
    unchanged.ParseText(String("plain <remoteformat id=\"1\" >"));
    EXPECT_EQ(unchanged.GetInstance(), 9u);
}

class LDBStringResolveTest : public LDBStringTest
{
protected:
    void SetUp() override
    {
        LDBStringTest::SetUp();
        LanguageEntry language;
        language.m_Code = "en";
        language.m_PluralRule = "N != 1";
        UseLanguage(language);
        ASSERT_EQ(Load(MakeCategory(100, 0,
                                    {{1, "%d #1{0:apple|1:apples} for %s"},
                                     {2, "Hello {name}, #{m:sir|f:madam}"},
                                     {5, "Hello {name}"},
                                     {3, "Click {link here} or {link there}"},
                                     {4, "<%s>"},
                                     {LDBHashKey("Keyed"), "keyed %d"},
                                     {6, "%d and %d"}})),
                  0);
    }
};

TEST_F(LDBStringResolveTest, ResolvingFillsArgumentsByKind)
{
    const struct
    {
        LDBString reference;
        const char* expected;
    } cases[] = {
        {LDBString(100, 1).AddArg(1).AddArg("Bob"), "1 apple for Bob"},
        {LDBString(100, 1).AddArg(3).AddArg("Bob"), "3 apples for Bob"},
        {LDBString(100, String("Keyed")).AddArg(uint32_t{4}), "keyed 4"},
        // A double is carried but fills nothing: the next argument takes its place.
        {LDBString(100, 6).AddArg(2.5).AddArg(3).AddArg(4), "3 and 4"},
        {LDBString(100, 5).AddNamedArg(String("name"), String("Ann")), "Hello Ann"},
        // Only a named fill of the empty name reaches a selection without a name.
        {LDBString(100, 2).AddNamedArg(String("name"), String("Ann")), "Hello Ann, #{m:sir|f:madam}"},
        // The stored text's format is shared: the name filled by the case before is still there.
        {LDBString(100, 2).AddNamedArg(String(""), String("<stringentry string=\"\" flags=\"f\" >")),
         "Hello Ann, madam"},
        {LDBString(100, 4).AddArg(LDBString(100, 1).AddArg(2).AddArg("Cy")), "<2 apples for Cy>"},
        {LDBString(100, 4).AddArg(Ptr<FlagEntry>(ptr_new<StringEntry>(String("Dee"), 0))), "<Dee>"},
        {LDBString(100, 99).AddArg(1), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reference.GetText().GetStdString(), c.expected) << c.reference.ToText().c_str();

    LDBString tag(100, 3);
    tag.SetTag(1);
    EXPECT_EQ(tag.GetText().GetStdString(), "there");
    tag.SetAntiTag(1);
    EXPECT_EQ(tag.GetText().GetStdString(), " or ");
    tag.SetTag(5);
    EXPECT_EQ(tag.GetText().GetStdString(), "");
}

TEST_F(LDBStringResolveTest, ANestedReferenceToTheSameTextKeepsTheOuterValues)
{
    LDBString inner(100, 6);
    inner.AddArg(1).AddArg(2);
    // Without care the inner resolution overwrites the shared format the outer one is filling.
    EXPECT_EQ(LDBString(100, 6).AddArg(7).AddArg(inner).GetText().GetStdString(), "7 and 1 and 2");
}

TEST_F(LDBStringResolveTest, StreamsCarryTheResolvedText)
{
    BinaryStream stream;
    LDBString::WriteToStream(stream, LDBString(100, 1).AddArg(1).AddArg("Eve"));
    LDBString read(100, 1);
    read.AddArg(5);
    LDBString::ReadFromStream(stream, read);
    EXPECT_EQ(read.GetCategory(), 0u);
    EXPECT_EQ(read.GetInstance(), 0u);
    EXPECT_TRUE(read.GetArgs().empty());

    // A resolved text that is itself a text form reads back as that reference.
    BinaryStream carrying;
    LDBString::WriteToStream(carrying, LDBString(100, 4).AddArg(""));
    carrying.WriteString(LDBString(100, 6).AddArg(1).ToText().View());
    LDBString first;
    LDBString::ReadFromStream(carrying, first);
    LDBString second;
    LDBString::ReadFromStream(carrying, second);
    EXPECT_EQ(second.GetInstance(), 6u);
    ASSERT_EQ(second.GetArgs().size(), 1u);
}
} // namespace

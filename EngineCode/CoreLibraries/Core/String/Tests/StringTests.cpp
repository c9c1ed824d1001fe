#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
TEST(String, ConstructsFromNullIteratorsAndRanges)
{
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(String("ab\0cd", 5).GetLength(), 5u);

    const String s("a&amp;b\xC3\xA4");
    const String middle(String::const_iterator(s, 1), String::const_iterator(s, 6));
    EXPECT_EQ(middle, String("&amp;"));
    // Reversed iterators give the empty text rather than a wrapped length.
    EXPECT_TRUE(String(String::const_iterator(s, 6), String::const_iterator(s, 1)).IsEmpty());

    String target("old");
    target.Assign(String::const_iterator(s, 6), s.end());
    EXPECT_EQ(target, String("b\xC3\xA4"));
    // Assigning a range of itself.
    target.Assign(String::const_iterator(target, 1), target.end());
    EXPECT_EQ(target, String("\xC3\xA4"));
}

TEST(String, RangeOfTwoStringsIsReportedAndStaysInsideTheFirst)
{
    testsupport::AssertSink sink;
    const String a("abc");
    const String b("much longer text");
    const String mixed(a.begin(), b.end());
    EXPECT_TRUE(sink.Contains("&cBegin.m_String == &cEnd.m_String"));
    EXPECT_EQ(mixed, String("abc"));
    String target;
    target.Assign(a.begin(), b.end());
    EXPECT_EQ(sink.CountContaining("&cBegin.m_String == &cEnd.m_String"), 2u);
}

TEST(String, InsertEraseAndSetCharWorkOnWholeCharacters)
{
    String s("a&amp;b");
    // Erase the entity as one character.
    String::const_iterator it = s.Erase(String::const_iterator(s, 1));
    EXPECT_EQ(s, String("ab"));
    EXPECT_EQ(it.m_Pos, 1);
    EXPECT_EQ(it.m_Char, static_cast<uint32_t>('b'));

    it = s.Insert(String::const_iterator(s, 1), 0x20AC);
    EXPECT_EQ(s, String("a\xE2\x82\xAC"
                        "b"));
    EXPECT_EQ(it.m_Pos, 4);

    // Same length: overwritten in place; other length: replaced.
    it = s.SetChar(String::const_iterator(s, 1), 0x20AD);
    EXPECT_EQ(s, String("a\xE2\x82\xAD"
                        "b"));
    EXPECT_EQ(it.m_Char, static_cast<uint32_t>('b'));
    it = s.SetChar(String::const_iterator(s, 1), 'x');
    EXPECT_EQ(s, String("axb"));
    EXPECT_EQ(it.m_Pos, 2);
    it = s.SetChar(s.end(), 'y');
    EXPECT_EQ(s, String("axb"));
    EXPECT_TRUE(it == s.end());

    String range("0&lt;23456");
    it = range.Erase(String::const_iterator(range, 0), String::const_iterator(range, 1));
    EXPECT_EQ(range, String("23456")); // the last character (the entity) is removed too
    range.Erase(3, 100);
    EXPECT_EQ(range, String("234"));
    range.Erase(10, 1);
    range.Insert(99, "x");
    range.Insert(0, static_cast<const char*>(nullptr));
    EXPECT_EQ(range, String("234x"));
}

TEST(String, EditsWithAnotherStringsIteratorAreReported)
{
    testsupport::AssertSink sink;
    String s("abc");
    const String other("xyz");
    s.Insert(other.begin(), 'q');
    s.Erase(other.begin());
    s.SetChar(other.begin(), 'r');
    s.Erase(other.begin(), s.begin());
    EXPECT_TRUE(sink.Contains("&cPos.m_String == this"));
    EXPECT_TRUE(sink.Contains("&i.m_String == this"));
    EXPECT_TRUE(sink.Contains("&it.m_String == this"));
    EXPECT_TRUE(sink.Contains("(&cFirst.m_String == this) && (&cLast.m_String == this)"));
    EXPECT_EQ(other, String("xyz"));
}

TEST(String, TransformKeepsCodePointsAboveTheBasicPlane)
{
    String s("a\xF0\x9F\x98\x80&#128512;");
    s.Transform([](uint32_t cp) { return cp == 'a' ? 0x1F601u : cp; });
    EXPECT_EQ(s, String("\xF0\x9F\x98\x81\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
}

TEST(String, ReplaceAllContinuesAfterTheReplacement)
{
    struct Case
    {
        const char* source;
        const char* search;
        const char* replacement;
        bool all;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a-b-c", "-", "+", true, "a+b+c"}, {"a-b-c", "-", "+", false, "a+b-c"},
        {"aaa", "a", "aa", true, "aaaaaa"}, {"abc", "", "x", true, "abc"},
        {"", "a", "b", true, ""},           {"xx", "xx", "", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::ReplaceAll(c.source, c.search, c.replacement, c.all), String(c.expected)) << c.source;
}

TEST(String, FromFormattableToleratesMissingArguments)
{
    EXPECT_EQ(String::FromFormattable(boost::format("%1%-%2%") % 1 % "x"), String("1-x"));
    // Missing arguments would throw from str(); here they are left out.
    EXPECT_EQ(String::FromFormattable(boost::format("%1%-%2%") % 1), String("1-"));
    EXPECT_EQ(String::FromFormattable(boost::format("%d/%s")), String("/"));
}

TEST(String, HashIsTheNameHash)
{
    EXPECT_EQ(String("").GetHash(), 0u);
    EXPECT_EQ(String("abc").GetHash(), 0x6783u);
    EXPECT_NE(String("Abc").GetHash(), String("abc").GetHash());
}

TEST(String, LoadFromFileReadsEveryByteOrLeavesTheTextAlone)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    const std::string bytes("line\r\n\0\xFF tail", 13);
    {
        std::ofstream out("data.bin", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream("empty.bin", std::ios::binary);
    }
    String s("previous");
    EXPECT_TRUE(s.LoadFromFile("data.bin", true));
    EXPECT_EQ(s.GetStdString(), bytes);
    EXPECT_TRUE(s.LoadFromFile("empty.bin", true));
    EXPECT_TRUE(s.IsEmpty());

    s = "kept";
    EXPECT_FALSE(s.LoadFromFile("missing.bin", true));
    EXPECT_EQ(s, String("kept"));
    EXPECT_FALSE(s.LoadFromFile(nullptr, true));
    EXPECT_EQ(s, String("kept"));
}
} // namespace

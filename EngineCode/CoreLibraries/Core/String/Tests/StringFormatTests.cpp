#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Keeps the format out of sight of the compiler's printf checks.
const char* volatile g_NullFormat = nullptr;

TEST(StringFormat, KeepsOutputOfEveryLengthWhole)
{
    // Lengths around the stack buffer and the old 8191-byte limit.
    for (const size_t length : {0u, 1u, 4095u, 4096u, 5000u, 8191u, 8192u, 9000u, 70000u})
    {
        String s("previous");
        s.Format("%s", std::string(length, 'x').c_str());
        EXPECT_EQ(s.GetLength(), length);
        EXPECT_EQ(s.GetStdString(), std::string(length, 'x'));
    }
}

TEST(StringFormat, FormatsArgumentsAgainAfterALongFirstAttempt)
{
    // The argument list is read twice when the output outgrows the stack buffer.
    const std::string big(6000, 'a');
    String s;
    s.Format("%d:%s:%d:%s", 12, big.c_str(), -7, "end");
    EXPECT_EQ(s.GetStdString(), "12:" + big + ":-7:end");

    s.AppendFormat("|%s|%u", big.c_str(), 5u);
    EXPECT_EQ(s.GetStdString(), "12:" + big + ":-7:end|" + big + "|5");
    EXPECT_EQ(String::MakeFormatted("%05.1f/%x", 2.25, 255u), String("002.2/ff"));
}

TEST(StringFormat, NullFormatIsReportedAndKeepsTheText)
{
    testsupport::AssertSink sink;
    String s("kept");
    s.Format(g_NullFormat);
    s.AppendFormat(g_NullFormat);
    EXPECT_EQ(s, String("kept"));
    EXPECT_TRUE(String::MakeFormatted(g_NullFormat).IsEmpty());
    EXPECT_EQ(sink.CountContaining("( pzFormat != 0 )"), 3u);
}

TEST(StringFormat, FormatToStdStringCutsAt1023Bytes)
{
    struct Case
    {
        size_t length;
        size_t kept;
    };
    const std::vector<Case> cases = {{0, 0}, {10, 10}, {1023, 1023}, {1024, 1023}, {2000, 1023}};
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'q');
        EXPECT_EQ(FormatToStdString("%s", text.c_str()), text.substr(0, c.kept)) << c.length;
    }
    EXPECT_EQ(FormatToStdString("%d-%s", 4, "x"), "4-x");
    EXPECT_EQ(FormatToStdString(g_NullFormat), "");
}

TEST(StringFormat, RomanNumerals)
{
    struct Case
    {
        int32_t value;
        const char* roman;
    };
    const std::vector<Case> cases = {
        {1994, "MCMXCIV"},   {0, ""},        {-5, ""},        {1, "I"},   {4, "IV"},
        {9, "IX"},           {14, "XIV"},    {40, "XL"},      {90, "XC"}, {400, "CD"},
        {3999, "MMMCMXCIX"}, {4000, "MMMM"}, {INT32_MIN, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::ToRoman(c.value), String(c.roman)) << c.value;
    EXPECT_EQ(String::ToRoman(1000000).GetLength(), 1000u);
}

TEST(StringFormat, GroupsDigitsByTheLocaleGrouping)
{
    struct Case
    {
        int32_t value;
        std::string separator;
        std::string grouping;
        const char* text;
    };
    const std::vector<Case> cases = {
        {-1234567, ",", "\x03", "-1,234,567"},
        {1234567, ",", "\x03\x03", "1,234,567"},
        {123, ",", "\x03", "123"},
        {1000, ".", "\x03", "1.000"},
        {0, ",", "\x03", "0"},
        {INT32_MIN, ",", "\x03", "-2,147,483,648"},
        {INT32_MAX, ",", "\x03", "2,147,483,647"},
        {1234567890, ",", "\x03\x02", "1,23,45,67,890"}, // first three, then twos
        {1234567, ",", "\x03\x7F", "1234,567"},          // CHAR_MAX ends the grouping
        {1234567, "\xE2\x80\xAF", "\x03",
         "1\xE2\x80\xAF"
         "234\xE2\x80\xAF"
         "567"}, // multi-byte separator
        {1234567, "", "\x03", "1234567"},
        {1234567, ",", "", "1234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::FormatGroupedWith(c.value, c.separator, c.grouping), String(c.text)) << c.value;
}

TEST(StringFormat, FormatGroupedFallsBackToPlainDigits)
{
    // The C and C.UTF-8 locales have no thousands separator; an unknown locale cannot be built.
    for (const char* locale : {"C", "C.UTF-8", "xx_NOWHERE.UTF-8"})
    {
        const char* old = std::getenv("LC_ALL");
        const std::string saved = old != nullptr ? old : "";
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(String::FormatGrouped(-1234567), String("-1234567")) << locale;
        if (old != nullptr)
            setenv("LC_ALL", saved.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
}

TEST(StringFormat, FloatsUseTheDotWhateverTheLocale)
{
    EXPECT_EQ(String::FromFloat(1.5f), String("1.500000"));
    EXPECT_EQ(String::FromFloat(-0.25f), String("-0.250000"));
    EXPECT_EQ(String::FromFloat(3.4e38f).GetLength(), 46u);
    EXPECT_DOUBLE_EQ(String::ToFloat("2.5e1x"), 25.0);
    EXPECT_DOUBLE_EQ(String::ToFloat(nullptr), 0.0);
    const char* text = "  -1.25rest";
    char* end = nullptr;
    EXPECT_DOUBLE_EQ(String::ParseDouble(text, &end), -1.25);
    EXPECT_STREQ(end, "rest");
    EXPECT_DOUBLE_EQ(String::ParseDouble("abc", &end), 0.0);
}

TEST(StringFormat, HashesAreTheElfHash)
{
    for (const char* name : {"", "a", "EffectName", "\xC3\xA4\xC3\xB6 long name with spaces"})
    {
        const uint32_t expected = CoreCrypt::ElfHash(name);
        EXPECT_EQ(String(name).GetHash(), expected);
        EXPECT_EQ(String::GetHash(name), expected);
        EXPECT_EQ(StringHash(name).m_Hash, expected);
        EXPECT_EQ(StringHash(String(name)), StringHash(name));
    }
    EXPECT_NE(StringHash("a"), StringHash("b"));
}
} // namespace

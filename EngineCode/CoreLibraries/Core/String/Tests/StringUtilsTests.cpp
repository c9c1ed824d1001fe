#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
TEST(StringUtils, StrictIntegerParsing)
{
    struct Case
    {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"42", true, 42},
        {" 42", true, 42},
        {"+42", true, 42},
        {"-17", true, -17},
        {"\t\n7", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", true, 2147483647}, // saturates like a 32-bit strtol
        {"4294967296", true, 2147483647},
        {"-99999999999999999999", true, INT32_MIN},
        {"", false, 0},
        {"42 ", false, 0},
        {"4x", false, 0},
        {"-", false, 0},
        {" ", false, 0},
        {"0x10", false, 0},
        {std::string("4\0"
                     "2",
                     3),
         false, 0}, // an embedded zero byte is not consumed
    };
    for (const Case& c : cases)
    {
        int32_t value = -555;
        EXPECT_EQ(TryParseInt(String(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -555) << c.text;
        EXPECT_EQ(IsInteger(String(c.text)), c.ok) << c.text;
    }

    int64_t wide = 0;
    EXPECT_TRUE(TryParseInt64(String("4294967296"), wide));
    EXPECT_EQ(wide, 4294967296LL);
    EXPECT_TRUE(TryParseInt64(String("99999999999999999999"), wide));
    EXPECT_EQ(wide, INT64_MAX);
    EXPECT_FALSE(TryParseInt64(String("1.5"), wide));
}

TEST(StringUtils, IntegerLists)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::vector<int32_t> values;
    };
    const std::vector<Case> cases = {
        {"1,2,3", true, {1, 2, 3}},
        {"1,,2,", true, {1, 2}},
        {",,5", true, {5}},
        {" 1,-2", true, {1, -2}},
        {"1,x,3", false, {1}},
        {"1, 2 ,3", false, {1}}, // " 2 " has a trailing space
        {"", false, {}},
        {",", false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> values = {99};
        EXPECT_EQ(TryParseIntList(String(c.text), values), c.ok) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(IsIntList(String(c.text)), c.ok) << c.text;
    }
    std::vector<uint32_t> unsignedValues;
    EXPECT_TRUE(TryParseIntList(String("7,-1"), unsignedValues));
    EXPECT_EQ(unsignedValues, (std::vector<uint32_t>{7u, 0xFFFFFFFFu}));
}

TEST(StringUtils, IntOrFourCC)
{
    struct Case
    {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"-12", true, -12},
        {"0042", true, 42},
        {"TEXT", true, 0x54455854},
        {"12-3", true, 0x31322D33},
        {"ABCDE", false, 0},
        {"ABC", false, 0},
        {"", true, 0},
        {"-", true, 0},
        {"99999999999", true, INT32_MAX}, // saturates instead of overflowing
        {"-99999999999", true, INT32_MIN},
        {"\xFF\xFF\xFF\xFF", true, -16843009}, // bytes taken as signed values
        {"1 23", true, 0x31203233},
    };
    for (const Case& c : cases)
    {
        int32_t value = -555;
        EXPECT_EQ(ParseIntOrFourCC(String(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StringUtils, LenientIntegersAndArrays)
{
    struct Case
    {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"  -17\t", true, -17},
        {"+5", true, 5},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, // out of range fails instead of overflowing
        {"-99999999999999999999", false, 0},
        {"1 2", false, 0},
        {"+", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"- 5", false, 0},
        {"12ab", false, 0},
        {std::string("34\0"
                     "x",
                     4),
         true, 34}, // a zero byte ends the text
    };
    for (const Case& c : cases)
    {
        int32_t value = -555;
        EXPECT_EQ(ParseIntLenient(c.text.data(), c.text.data() + c.text.size(), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    struct ArrayCase
    {
        std::string text;
        int32_t last;
        bool ok;
        std::vector<int32_t> values;
    };
    const std::vector<ArrayCase> arrays = {
        {"1 -2\t3", 2, true, {1, -2, 3}}, {"1 2 3 4", 1, true, {1, 2, 0}}, // stops after index `last`
        {"1 2", 2, true, {1, 2, 0}},                                       // the text ends first
        {"1 2 ", 2, false, {1, 2, 0}},                                     // trailing white space is an empty token
        {"1 x 3", 2, false, {1, 0, 0}},   {"", 0, true, {0, 0, 0}},
    };
    for (const ArrayCase& c : arrays)
    {
        std::vector<int32_t> out(3, 0);
        EXPECT_EQ(ParseIntArray(c.text.data(), c.text.data() + c.text.size(), out.data(), c.last), c.ok) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
    }
    EXPECT_TRUE(IsSpaceOrTab(' '));
    EXPECT_TRUE(IsSpaceOrTab('\t'));
    EXPECT_FALSE(IsSpaceOrTab('\n'));
}

TEST(StringUtils, FloatRanges)
{
    struct Case
    {
        std::string text;
        size_t length; // bytes of the range
        bool ok;
        float value;
    };
    const std::vector<Case> cases = {
        {"1.5", 3, true, 1.5f},   {"-2.25e1", 7, true, -22.5f}, {" 3", 2, true, 3.0f},
        {"1.5x", 4, false, 1.5f}, {"1.5x", 3, true, 1.5f}, // the range ends before the x
        {"", 0, false, 0.0f},                              // nothing converted is not a number
        {"abc", 3, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        float value = -1.0f;
        EXPECT_EQ(ParseFloatRange(c.text.data(), c.text.data() + c.length, value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Longer than any stack buffer.
    const std::string longNumber = "1" + std::string(100000, '0');
    float huge = 0.0f;
    EXPECT_TRUE(ParseFloatRange(longNumber.data(), longNumber.data() + longNumber.size(), huge));
}

TEST(StringUtils, Hexadecimal)
{
    struct Case
    {
        const char* text;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {"0x1F", 31}, {"1fz", 31}, {"", 0}, {"0x", 0}, {"zz", 0}, {"FFFFFFFFFFFFFFFF", UINT64_MAX}, {"0X1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHex64(c.text), c.value) << c.text;
    EXPECT_EQ(ParseHex64(nullptr), 0u);

    uint8_t bytes[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(HexToBytes(bytes, String("0aFF"), 2));
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xEE);
    EXPECT_FALSE(HexToBytes(bytes, String("0a"), 2));
    EXPECT_FALSE(HexToBytes(bytes, String("0a0"), 2));
    EXPECT_FALSE(HexToBytes(bytes, String("12zz"), 2));
    EXPECT_EQ(bytes[0], 0x12); // bytes before the bad one stay written
    EXPECT_TRUE(HexToBytes(bytes, String(""), 0));
    {
        testsupport::AssertSink sink;
        EXPECT_FALSE(HexToBytes(nullptr, String("00"), 1));
        ASSERT_EQ(sink.Count(), 1u);
        EXPECT_EQ(sink.Reports()[0].expression, "pData");
        EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/String/StringUtils");
    }
    EXPECT_EQ(FormatHex32(0xAbC), String("00000ABC"));
    EXPECT_EQ(FormatHex32(0xFFFFFFFFu), String("FFFFFFFF"));
}

TEST(StringUtils, NumberTexts)
{
    struct Case
    {
        String text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {FormatIntWidth(5, 3, true), "005"},
        {FormatIntWidth(5, 3, false), "  5"},
        {FormatIntWidth(5, 0, true), "5"},
        {FormatIntWidth(-5, 4, true), "-005"},
        {FormatIntWidth(12345, 2, false), "12345"},
        {FormatPercent(1, 3), "33.33%"},
        {FormatPercent(5, 0), "0%"},
        {FormatPercent(3, 2), "150.00%"},
        {FormatByteSize(100), "100.00B"},
        {FormatByteSize(1536), "1.50KB"},
        {FormatByteSize(1048576), "1.00MB"},
        {FormatByteSize(1073741824ull * 3), "3.00GB"},
        {FormatByteSize(1099511627776ull * 2), "2.00TB"},
        {FormatByteSize(1023), "1023.00B"},
        {FormatDuration(0), "0 seconds"},
        {FormatDuration(1), "1 second"},
        {FormatDuration(59), "59 seconds"},
        {FormatDuration(3600), "1 hour, 0 seconds"},
        {FormatDuration(90061), "1 day, 1 hour, 1 minute, 1 second"},
        {FormatDuration(172800), "2 days, 0 seconds"},
        {FormatDuration(-61), "-1 minutes, -1 seconds"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.GetStdString(), c.expected);
    // A width wider than the text buffer is cut, never overrun.
    EXPECT_EQ(FormatIntWidth(1, 100000, true).GetLength(), 511u);
}

TEST(StringUtils, DateTimes)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case
    {
        const char* text;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"1/1/1970 0:0:0", 0},
        {"01/02/1970 00:00:01", 86401000},
        {"12/31/1969 23:59:59", 3155759999000LL}, // 31 December 2069
        {"1/1/2000 00:00:00", 946684800000LL},
        {"1/1/2000", 946684800000LL}, // missing time: midnight
        {"2/1/2000 12", 949406400000LL},
    };
    for (const Case& c : cases)
    {
        int64_t out = -7;
        EXPECT_EQ(ParseDateTime(String(c.text), out), c.expected) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    int64_t untouched = -7;
    EXPECT_EQ(ParseDateTime(String("1/1/2147483647 0:0:0"), untouched), -1);
    EXPECT_EQ(untouched, -7);
    unsetenv("TZ");
    tzset();
}

TEST(StringUtils, Paths)
{
    struct JoinCase
    {
        const char* dir;
        const char* name;
        const char* expected;
    };
    const std::vector<JoinCase> joins = {
        {"a/", "/b", "a/b"},  {"a", "b", "a/b"}, {"a\\", "b", "a\\b"}, {"a", "\\b", "a\\b"},
        {"a\\", "/b", "a/b"}, {"", "b", "b"},    {"a", "", "a/"},      {"/", "/x", "/x"},
    };
    for (const JoinCase& c : joins)
        EXPECT_EQ(JoinPath(c.dir, c.name), String(c.expected)) << c.dir << " + " << c.name;

    EXPECT_EQ(EnsureTrailingSlash(""), String("/"));
    EXPECT_EQ(EnsureTrailingSlash("a/"), String("a/"));
    EXPECT_EQ(EnsureTrailingSlash("a\\"), String("a\\"));
    EXPECT_EQ(EnsureTrailingSlash("a"), String("a/"));

    struct StripCase
    {
        const char* base;
        const char* path;
        bool ok;
        const char* rest;
    };
    const std::vector<StripCase> strips = {
        {"C:\\Data", "c:/data/x.txt", true, "/x.txt"},
        {"data/", "DATA\\sub\\f", true, "sub/f"},
        {"data", "dat", false, ""},
        {"data", "other/x", false, ""},
        {"", "a\\b", true, "a/b"},
    };
    for (const StripCase& c : strips)
    {
        String out("stale");
        EXPECT_EQ(StripBasePath(c.base, c.path, out), c.ok) << c.base << " / " << c.path;
        EXPECT_EQ(out, String(c.rest));
    }

    String text("key=value=more");
    EXPECT_EQ(SplitFirst(text, '='), String("key"));
    EXPECT_EQ(text, String("value=more"));
    String none("plain");
    EXPECT_EQ(SplitFirst(none, '='), String("plain"));
    EXPECT_TRUE(none.IsEmpty());
}
} // namespace

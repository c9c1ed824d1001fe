#include "EngineCode/CoreLibraries/Core/String/BraceFormat.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    std::function<int(char*, size_t)> format;
    std::string expected;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        char buffer[512];
        std::memset(buffer, 'Q', sizeof(buffer));
        const int length = c.format(buffer, sizeof(buffer));
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
        EXPECT_EQ(length, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(BraceFormat, PlaceholdersByTypeLetter)
{
    const char* main = "main";
    RunCases({
        {"pointer and text", [&](char* b, size_t n) { return BraceFormat(b, n, "[0x{0p}] {1s}", 6699, main); },
         "[0x0000000000001A2B] main"},
        {"hex", [](char* b, size_t n) { return BraceFormat(b, n, "{0x}:", 26); }, "1A:"},
        {"hex of zero", [](char* b, size_t n) { return BraceFormat(b, n, "{0x}", 0); }, "0"},
        {"index order", [](char* b, size_t n) { return BraceFormat(b, n, "{1d}/{0d}", 1, 2); }, "2/1"},
        {"one argument twice", [](char* b, size_t n) { return BraceFormat(b, n, "{0d}{0x}{0d}", 10); }, "10A10"},
        {"negative decimal", [](char* b, size_t n) { return BraceFormat(b, n, "{0d} {0l}", -42); }, "-42 -42"},
        {"unsigned of a negative 32-bit value", [](char* b, size_t n) { return BraceFormat(b, n, "{0u}", -1); },
         "4294967295"},
        {"unsigned argument keeps its value", [](char* b, size_t n) { return BraceFormat(b, n, "{0d}", 3000000000u); },
         "3000000000"},
        {"64-bit values", [](char* b, size_t n) { return BraceFormat(b, n, "{0d} {1x}", INT64_MIN, UINT64_MAX); },
         "-9223372036854775808 FFFFFFFFFFFFFFFF"},
        {"binary", [](char* b, size_t n) { return BraceFormat(b, n, "{0b}/{1b}", 5, 0); }, "101/0"},
        {"binary of 64 bits", [](char* b, size_t n) { return BraceFormat(b, n, "{0b}", UINT64_MAX); },
         std::string(64, '1')},
        {"character", [](char* b, size_t n) { return BraceFormat(b, n, "{0c}{1c}", 'x', 0x141); }, "xA"},
        {"std::string and String",
         [](char* b, size_t n) { return BraceFormat(b, n, "{0s}-{1s}", std::string("std"), String("engine")); },
         "std-engine"},
        {"pointer",
         [](char* b, size_t n)
         { return BraceFormat(b, n, "{0p}", reinterpret_cast<const void*>(uintptr_t{0xDEADBEEFCAFEull})); },
         "0000DEADBEEFCAFE"},
        {"pointer ignores its options", [](char* b, size_t n) { return BraceFormat(b, n, "{0R20Zp}", 1); },
         "0000000000000001"},
        {"letters index 10 and up",
         [](char* b, size_t n) { return BraceFormat(b, n, "{Ad}{Bs}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "eleven"); },
         "10eleven"},
        {"escaped brace and lone closer", [](char* b, size_t n) { return BraceFormat(b, n, "a{{b}c"); }, "a{b}c"},
        {"no placeholders", [](char* b, size_t n) { return BraceFormat(b, n, "plain"); }, "plain"},
    });
}

TEST(BraceFormat, WidthAlignmentAndZeros)
{
    RunCases({
        {"right", [](char* b, size_t n) { return BraceFormat(b, n, "{0R4d}|", 5); }, "   5|"},
        {"left", [](char* b, size_t n) { return BraceFormat(b, n, "{04d}|", 5); }, "5   |"},
        {"zeros keep the sign outside", [](char* b, size_t n) { return BraceFormat(b, n, "{0Z4d}", -5); }, "-0005"},
        {"minus counts in a space-padded width", [](char* b, size_t n) { return BraceFormat(b, n, "{0R4d}", -5); },
         "  -5"},
        {"zero hex", [](char* b, size_t n) { return BraceFormat(b, n, "{08Zx}", 255); }, "000000FF"},
        {"narrower width than the text", [](char* b, size_t n) { return BraceFormat(b, n, "{02d}", 12345); }, "12345"},
        {"text right", [](char* b, size_t n) { return BraceFormat(b, n, "{0R5s}|", "ab"); }, "   ab|"},
        {"text left", [](char* b, size_t n) { return BraceFormat(b, n, "{05s}|", "ab"); }, "ab   |"},
        {"character padded", [](char* b, size_t n) { return BraceFormat(b, n, "{0R3c}", 'z'); }, "  z"},
        {"number width capped at 256", [](char* b, size_t n) { return BraceFormat(b, n, "{0R999d}", 7); },
         std::string(255, ' ') + "7"},
    });
}

TEST(BraceFormat, FixedPoint)
{
    RunCases({
        {"default precision", [](char* b, size_t n) { return BraceFormat(b, n, "{0f}", 0.25); }, "0.25000"},
        {"precision 2", [](char* b, size_t n) { return BraceFormat(b, n, "{0.2f}", 1.5); }, "1.50"},
        {"precision 0 rounds", [](char* b, size_t n) { return BraceFormat(b, n, "{0.f}", 2.5); }, "3.0"},
        {"rounds away from zero", [](char* b, size_t n) { return BraceFormat(b, n, "{0.1f}", -1.25); }, "-1.3"},
        {"small negative keeps its sign", [](char* b, size_t n) { return BraceFormat(b, n, "{0.2f}", -0.5); }, "-0.50"},
        {"integer part padded in front", [](char* b, size_t n) { return BraceFormat(b, n, "{05.1f}", 3.14); },
         "    3.1"},
        {"integer part zero padded", [](char* b, size_t n) { return BraceFormat(b, n, "{0Z4.1f}", -3.14); }, "-0003.1"},
        {"integer argument", [](char* b, size_t n) { return BraceFormat(b, n, "{0.1f}", 7); }, "7.0"},
        {"large value", [](char* b, size_t n) { return BraceFormat(b, n, "{0.1f}", 1e20); }, "100000000000000000000.0"},
        {"not a number",
         [](char* b, size_t n) { return BraceFormat(b, n, "{0f}", std::numeric_limits<double>::quiet_NaN()); }, "nan"},
        {"infinity",
         [](char* b, size_t n) { return BraceFormat(b, n, "{0f}", -std::numeric_limits<double>::infinity()); }, "-inf"},
        {"float argument", [](char* b, size_t n) { return BraceFormat(b, n, "{0.3f}", 0.5f); }, "0.500"},
    });
}

TEST(BraceFormat, MismatchesAndMalformedPlaceholders)
{
    RunCases({
        {"missing argument", [](char* b, size_t n) { return BraceFormat(b, n, "a{3d}b", 1); }, "ab"},
        {"text under a number letter", [](char* b, size_t n) { return BraceFormat(b, n, "[{0d}]", "x"); }, "[]"},
        {"number under s", [](char* b, size_t n) { return BraceFormat(b, n, "[{0s}]", 5); }, "[]"},
        {"null text", [](char* b, size_t n) { return BraceFormat(b, n, "[{0s}]", static_cast<const char*>(nullptr)); },
         "[]"},
        {"unknown type letter", [](char* b, size_t n) { return BraceFormat(b, n, "[{0q}]", 5); }, "[]"},
        {"no type letter", [](char* b, size_t n) { return BraceFormat(b, n, "[{0}]", 5); }, "[]"},
        {"bad index character", [](char* b, size_t n) { return BraceFormat(b, n, "{a}{", 5); }, "{a}{"},
        {"cut short by the end", [](char* b, size_t n) { return BraceFormat(b, n, "x{0R4", 5); }, "x{0R4"},
        {"no format", [](char* b, size_t n) { return BraceFormat(b, n, nullptr); }, ""},
    });
}

TEST(BraceFormat, AppendsAndNeverWritesPastTheCapacity)
{
    char buffer[16] = "ab";
    EXPECT_EQ(BraceFormat(buffer, sizeof(buffer), "{+}{0d}", 7), 3);
    EXPECT_STREQ(buffer, "ab7");

    struct Case
    {
        const char* format;
        size_t capacity;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"{0s}", 5, "hell"},
        {"{0R9s}", 4, "   "},
        {"{1f}", 1, ""},
        {"{+}{0s}", 6,
         "ab"
         "hel"},
        {"{1f}", 4, "3.1"},
        {"{1Z20d}", 8, "0000000"},
        {"{+}x", 3, "ab"},
        {"{{{{", 3, "{{"},
    };
    for (const Case& c : cases)
    {
        char guarded[32];
        std::memset(guarded, '#', sizeof(guarded));
        std::strcpy(guarded, "ab");
        const int length = BraceFormat(guarded, c.capacity, c.format, "hello", 3.14159);
        EXPECT_EQ(std::string(guarded, static_cast<size_t>(length)), c.expected) << c.format;
        EXPECT_EQ(guarded[length], '\0') << c.format;
        for (size_t i = c.capacity; i < sizeof(guarded); ++i)
            EXPECT_EQ(guarded[i], i < 3 ? guarded[i] : '#') << c.format << " at " << i;
    }
    // An appended buffer without a zero byte is cut to hold one.
    char full[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(BraceFormat(full, sizeof(full), "{+}!"), 3);
    EXPECT_STREQ(full, "wxy");
    EXPECT_EQ(BraceFormat(nullptr, 10, "x"), 0);
    char untouched = '#';
    EXPECT_EQ(BraceFormat(&untouched, 0, "x"), 0);
    EXPECT_EQ(untouched, '#');
}
} // namespace

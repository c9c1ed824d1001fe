#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The kind and storable text of a result, so one column checks both.
std::string Show(const Variant& v)
{
    String text;
    if (!v.ToTextForm(text))
        return "type " + std::to_string(v.GetType());
    return std::to_string(v.GetType()) + ":" + text.GetStdString();
}

constexpr int32_t k_Min32 = std::numeric_limits<int32_t>::min();
constexpr int64_t k_Min64 = std::numeric_limits<int64_t>::min();
} // namespace

TEST(VariantOperatorTests, BinaryArithmeticFollowsTheLeftOperand)
{
    using Op = std::function<Variant(const Variant&, const Variant&)>;
    const Op add = [](const Variant& a, const Variant& b) { return a + b; };
    const Op sub = [](const Variant& a, const Variant& b) { return a - b; };
    const Op mul = [](const Variant& a, const Variant& b) { return a * b; };
    const Op div = [](const Variant& a, const Variant& b) { return a / b; };
    const Op mod = [](const Variant& a, const Variant& b) { return a % b; };
    struct Case
    {
        const char* name;
        Op op;
        Variant a;
        Variant b;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"7 / 2", div, Variant(7), Variant(2), "4:3"},
        {"-7 / 2", div, Variant(-7), Variant(2), "4:-3"},
        {"-7 % 2", mod, Variant(-7), Variant(2), "4:-1"},
        {"int8 + int8 widens", add, Variant(int8_t(100)), Variant(int8_t(100)), "4:200"},
        {"int32 + double truncates", add, Variant(1), Variant(2.5), "4:3"},
        {"double + int32", add, Variant(2.5), Variant(1), "8:3.500000"},
        {"int32 wraps", add, Variant(std::numeric_limits<int32_t>::max()), Variant(1), "4:-2147483648"},
        {"int32 * wraps", mul, Variant(65536), Variant(65536), "4:0"},
        {"int32 - int64 stays int32", sub, Variant(5), Variant(int64_t(1) << 32 | 2), "4:3"},
        {"int32 / 0", div, Variant(5), Variant(0), "0:void"},
        {"int32 % 0", mod, Variant(5), Variant(0), "0:void"},
        {"int32 min / -1", div, Variant(k_Min32), Variant(-1), "0:void"},
        {"int32 min % -1", mod, Variant(k_Min32), Variant(-1), "0:void"},
        {"int32 / text 0", div, Variant(5), Variant("zero"), "0:void"},
        {"int64 + int32", add, Variant(int64_t(1) << 40), Variant(1), "5:1099511627777"},
        {"int64 wraps", sub, Variant(k_Min64), Variant(1), "5:9223372036854775807"},
        {"int64 / 0", div, Variant(int64_t(9)), Variant(0), "0:void"},
        {"int64 min / -1", div, Variant(k_Min64), Variant(-1), "0:void"},
        {"int64 % 4", mod, Variant(int64_t(-9)), Variant(4), "5:-1"},
        {"true + true", add, Variant(true), Variant(true), "4:2"},
        {"false - true", sub, Variant(false), Variant(true), "4:-1"},
        {"true * 7 (as bool)", mul, Variant(true), Variant(7), "4:1"},
        {"true / 0", div, Variant(true), Variant(0), "6:false"},
        {"true / true", div, Variant(true), Variant(true), "6:false"},
        {"true % 1", mod, Variant(true), Variant(1), "0:void"},
        {"float + int", add, Variant(1.5f), Variant(2), "7:3.500000"},
        {"float / 0", div, Variant(1.0f), Variant(0.0f), "7:inf"},
        {"float % float", mod, Variant(5.0f), Variant(2.0f), "0:void"},
        {"double * text", mul, Variant(2.0), Variant("1.25"), "8:2.500000"},
        {"double % double", mod, Variant(5.0), Variant(2.0), "0:void"},
        {"text + int", add, Variant("ab"), Variant(1), "9:\"ab1\""},
        {"text + float", add, Variant("x"), Variant(0.5f), "9:\"x0.500000\""},
        {"text + void", add, Variant("x"), Variant(), "9:\"xvoid\""},
        {"int + text", add, Variant(1), Variant("ab"), "4:1"},
        {"text - text", sub, Variant("ab"), Variant("a"), "0:void"},
        {"vector + vector", add, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 1, 1)),
         "21:Vector3(2.000000,3.000000,4.000000)"},
        {"vector - vector", sub, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 1, 1)),
         "21:Vector3(0.000000,1.000000,2.000000)"},
        {"vector + 1", add, Variant(Vector3(1, 2, 3)), Variant(1), "0:void"},
        {"vector * vector", mul, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 3)), "0:void"},
        {"void + 1", add, Variant(), Variant(1), "0:void"},
        {"point + point", add, Variant(Point(1, 1)), Variant(Point(1, 1)), "0:void"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.op(c.a, c.b)), c.expected) << c.name;

    const Variant nan = Variant(0.0f) / Variant(0.0f);
    EXPECT_EQ(nan.GetType(), Variant::T_FLOAT);
    EXPECT_TRUE(std::isnan(nan.GetFloat()));
}

TEST(VariantOperatorTests, BitwiseAndShifts)
{
    using Op = std::function<Variant(const Variant&, const Variant&)>;
    const Op band = [](const Variant& a, const Variant& b) { return a & b; };
    const Op bor = [](const Variant& a, const Variant& b) { return a | b; };
    const Op shl = [](const Variant& a, const Variant& b) { return a << b; };
    const Op shr = [](const Variant& a, const Variant& b) { return a >> b; };
    struct Case
    {
        const char* name;
        Op op;
        Variant a;
        Variant b;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"3 & int64 5", band, Variant(3), Variant(int64_t(5)), "5:1"},
        {"text 12 & 4", band, Variant("12"), Variant(4), "4:4"},
        {"float & bool", band, Variant(3.9f), Variant(true), "4:1"},
        {"6 | 9", bor, Variant(6), Variant(9), "4:15"},
        {"int64 | int32 -1", bor, Variant(int64_t(0)), Variant(-1), "5:-1"},
        {"void & 1", band, Variant(), Variant(1), "4:0"},
        {"1 << 33", shl, Variant(1), Variant(33), "4:2"},
        {"1 << 31", shl, Variant(1), Variant(31), "4:-2147483648"},
        {"-1 << 4", shl, Variant(-1), Variant(4), "4:-16"},
        {"-8 >> 1", shr, Variant(-8), Variant(1), "4:-4"},
        {"-8 >> 32 (count masked to 0)", shr, Variant(-8), Variant(32), "4:-8"},
        {"1 << -1 (count 31)", shl, Variant(1), Variant(-1), "4:-2147483648"},
        {"int8 << 8", shl, Variant(int8_t(1)), Variant(8), "4:256"},
        {"int64 1 << 64", shl, Variant(int64_t(1)), Variant(64), "5:0"},
        {"int64 1 << 63", shl, Variant(int64_t(1)), Variant(63), "5:-9223372036854775808"},
        {"int64 1 << 256 (count 0)", shl, Variant(int64_t(1)), Variant(256), "5:1"},
        {"int64 1 << 255", shl, Variant(int64_t(1)), Variant(255), "5:0"},
        {"int64 -8 >> 70", shr, Variant(int64_t(-8)), Variant(70), "5:-1"},
        {"int64 8 >> 70", shr, Variant(int64_t(8)), Variant(70), "5:0"},
        {"int64 -8 >> 2", shr, Variant(int64_t(-8)), Variant(2), "5:-2"},
        {"int32 << int64 count", shl, Variant(1), Variant(int64_t(4)), "4:16"},
        {"text << 2", shl, Variant("3"), Variant(2), "4:12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.op(c.a, c.b)), c.expected) << c.name;
}

TEST(VariantOperatorTests, UnaryOperators)
{
    struct Case
    {
        const char* name;
        Variant a;
        std::string negated;
        std::string complemented;
        bool notValue;
    };
    const std::vector<Case> cases = {
        {"int8 -128", Variant(int8_t(-128)), "4:128", "4:127", false},
        {"int32 5", Variant(5), "4:-5", "4:-6", false},
        {"int32 min", Variant(k_Min32), "4:-2147483648", "4:2147483647", false},
        {"int64 min", Variant(k_Min64), "5:-9223372036854775808", "5:9223372036854775807", false},
        {"bool true", Variant(true), "6:false", "6:false", false},
        {"bool false", Variant(false), "6:true", "6:true", true},
        {"float 2.5", Variant(2.5f), "7:-2.500000", "7:-2.500000", false},
        {"double 0", Variant(0.0), "8:-0.000000", "8:-0.000000", true},
        {"vector", Variant(Vector3(1, -2, 0)), "21:Vector3(-1.000000,2.000000,-0.000000)",
         "21:Vector3(-1.000000,2.000000,-0.000000)", true},
        {"text", Variant("abc"), "0:void", "0:void", true},
        {"text true", Variant("TRUE"), "0:void", "0:void", false},
        {"void", Variant(), "0:void", "0:void", true},
        {"point", Variant(Point(1, 1)), "0:void", "0:void", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Show(-c.a), c.negated) << c.name;
        EXPECT_EQ(Show(~c.a), c.complemented) << c.name;
        EXPECT_EQ(!c.a, c.notValue) << c.name;
    }
}

TEST(VariantOperatorTests, RelationsFollowTheLeftOperand)
{
    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool less, lessEqual, greater, greaterEqual;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"void void", Variant(), Variant(), true, true, false, false},
        {"void 5", Variant(), Variant(5), false, false, true, true},
        {"5 void (void reads as 0)", Variant(5), Variant(), false, false, true, true},
        {"1 < 2", Variant(1), Variant(2), true, true, false, false},
        {"2 == 2", Variant(2), Variant(2), false, true, false, true},
        {"int32 -1 vs int64 2^32 (low bits 0)", Variant(-1), Variant(int64_t(1) << 32), true, true, false, false},
        {"int64 -1 vs uint32 max", Variant(int64_t(-1)), Variant(uint32_t(0xFFFFFFFFu)), false, true, false, true},
        {"int64 big vs int32", Variant(int64_t(1) << 40), Variant(5), false, false, true, true},
        {"bool true vs 5", Variant(true), Variant(5), false, true, false, true},
        {"bool false vs 0.5", Variant(false), Variant(0.5), true, true, false, false},
        {"float 1.5 vs int 1", Variant(1.5f), Variant(1), false, false, true, true},
        {"float nan", Variant(nan), Variant(1.0f), false, false, false, false},
        {"float vs nan", Variant(1.0f), Variant(nan), false, false, false, false},
        {"double 0.1 vs float 0.1", Variant(0.1), Variant(0.1f), true, true, false, false},
        {"int 1 vs double 1.9 (truncated)", Variant(1), Variant(1.9), false, true, false, true},
        {"abc < abd", Variant("abc"), Variant("abd"), true, true, false, false},
        {"ab < abc", Variant("ab"), Variant("abc"), true, true, false, false},
        {"B < a (bytes)", Variant("B"), Variant("a"), true, true, false, false},
        {"high bytes sort last", Variant("\xC3\xA9"), Variant("z"), false, false, true, true},
        {"b > 10 as text", Variant("b"), Variant(10), false, false, true, true},
        {"w vs void's text", Variant("w"), Variant(), false, false, true, true},
        {"a vs void's text", Variant("a"), Variant(), true, true, false, false},
        {"10 vs text b", Variant(10), Variant("b"), false, false, true, true},
        {"vector", Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 3)), false, false, false, false},
        {"point", Variant(Point(1, 2)), Variant(5), false, false, false, false},
        {"identity", Variant(ID32(1, 2)), Variant(ID32(1, 3)), false, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a < c.b, c.less) << c.name;
        EXPECT_EQ(c.a <= c.b, c.lessEqual) << c.name;
        EXPECT_EQ(c.a > c.b, c.greater) << c.name;
        EXPECT_EQ(c.a >= c.b, c.greaterEqual) << c.name;
    }
}

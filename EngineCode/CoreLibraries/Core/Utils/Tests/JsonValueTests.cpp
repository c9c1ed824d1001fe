#include "EngineCode/CoreLibraries/Core/Utils/JsonValue.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Json::JsonValue;

struct WriteCase
{
    const char* name;
    std::function<Ptr<JsonValue>()> make;
    std::string expected;
};

TEST(JsonValueTest, ScalarsWriteTheirJsonText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<WriteCase> cases = {
        {"int32 -1", [] { return Json::MakeNumber(int32_t{-1}); }, "-1"},
        {"uint32 max", [] { return Json::MakeNumber(uint32_t{4294967295u}); }, "4294967295"},
        {"uint64 max", [] { return Json::MakeNumber(uint64_t{18446744073709551615u}); }, "18446744073709551615"},
        {"int64 min", [] { return Json::MakeNumber(std::numeric_limits<int64_t>::min()); }, "-9223372036854775808"},
        {"double 0.1", [] { return Json::MakeNumber(0.1); }, "0.100000"},
        {"double -2.5", [] { return Json::MakeNumber(-2.5); }, "-2.500000"},
        {"double rounds to six places", [] { return Json::MakeNumber(1.9999999); }, "2.000000"},
        {"double 1e20 in fixed form", [] { return Json::MakeNumber(1e20); }, "100000000000000000000.000000"},
        {"double 3", [] { return Json::MakeNumber(3.0); }, "3.000000"},
        {"NaN has no JSON form", [nan] { return Json::MakeNumber(nan); }, "null"},
        {"+inf has no JSON form", [inf] { return Json::MakeNumber(inf); }, "null"},
        {"-inf has no JSON form", [inf] { return Json::MakeNumber(-inf); }, "null"},
        {"true", [] { return Json::MakeBool(true); }, "true"},
        {"false", [] { return Json::MakeBool(false); }, "false"},
        {"null", [] { return Json::MakeNull(); }, "null"},
        {"empty object", [] { return Json::MakeObject(); }, "{}"},
        {"empty array", [] { return Json::MakeArray(); }, "[]"},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(c.make()->ToString(), c.expected) << c.name;
}

TEST(JsonValueTest, StringsEscapeWhatJsonRequires)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"quote, backslash, line feed", "a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
        {"named escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"other control characters", std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"slash and DEL stay", "/\x7f", "\"/\x7f\""},
        {"entity written as its character", "&amp;", "\"&\""},
        {"entity quote is escaped", "&quot;", "\"\\\"\""},
        {"numeric entity", "&#233;", "\"\xC3\xA9\""},
        {"plain ampersand", "a & b", "\"a & b\""},
        {"two-byte UTF-8", "\xC3\xA9", "\"\xC3\xA9\""},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"encoded surrogate: three bad bytes", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate entity has no UTF-8 form", "&#55296;", "\"\xEF\xBF\xBD\""},
        {"entity beyond Unicode", "&#4294967296;", "\"\xEF\xBF\xBD\""},
        {"empty", "", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json::MakeString(c.text)->ToString(), c.expected) << c.name;
}

TEST(JsonValueTest, ContainersWriteMembersInKeyByteOrder)
{
    Ptr<Json::JsonObject> object = Json::MakeObject();
    object->Set("b", 2.5);
    Ptr<Json::JsonArray> array = Json::MakeArray();
    array->Add(true);
    array->AddNull();
    object->Set("a", Ptr<JsonValue>(array));
    EXPECT_EQ(object->ToString(), "{\"a\":[true, null], \"b\":2.500000}");

    Ptr<Json::JsonObject> ordered = Json::MakeObject();
    for (const char* key : {"b", "\xC3\xA9", "B", "a", "", "_"})
        ordered->Set(key, int32_t{1});
    EXPECT_EQ(ordered->ToString(), "{\"\":1, \"B\":1, \"_\":1, \"a\":1, \"b\":1, \"\xC3\xA9\":1}");
}

TEST(JsonValueTest, SettingAKeyAgainReplacesTheMember)
{
    Ptr<Json::JsonObject> object = Json::MakeObject();
    object->Set("k", int32_t{1});
    object->Set("k", "second");
    object->Set(Json::MakeString("k"), Ptr<JsonValue>(Json::MakeBool(false)));
    object->Set("other", int32_t{2});
    ASSERT_EQ(object->GetMembers().size(), 2u);
    EXPECT_EQ(object->Get("k")->ToString(), "false");
    EXPECT_TRUE(object->Has("other"));
    EXPECT_FALSE(object->Has("missing"));
    EXPECT_TRUE(object->Get("missing").IsEmpty());
    EXPECT_FALSE(object->Has("K")) << "keys are case-sensitive";
}

// Every overload must store the kind of value its argument names; a text literal in particular
// must not end up as a bool.
TEST(JsonValueTest, SetAndAddStoreTheValueTheirArgumentNames)
{
    struct Case
    {
        const char* name;
        std::function<void(Json::JsonObject&)> set;
        int32_t type;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"literal text", [](Json::JsonObject& o) { o.Set("k", "v"); }, Json::e_String, "\"v\""},
        {"engine text", [](Json::JsonObject& o) { o.Set("k", String("v")); }, Json::e_String, "\"v\""},
        {"standard text", [](Json::JsonObject& o) { o.Set("k", String(std::string("v"))); }, Json::e_String, "\"v\""},
        {"nothing", [](Json::JsonObject& o) { o.Set("k"); }, Json::e_Null, "null"},
        {"int32", [](Json::JsonObject& o) { o.Set("k", int32_t{-7}); }, Json::e_Number, "-7"},
        {"uint32", [](Json::JsonObject& o) { o.Set("k", uint32_t{0xFFFFFFFFu}); }, Json::e_Number, "4294967295"},
        {"int64", [](Json::JsonObject& o) { o.Set("k", int64_t{-5000000000}); }, Json::e_Number, "-5000000000"},
        {"uint64", [](Json::JsonObject& o) { o.Set("k", ~uint64_t{0}); }, Json::e_Number, "18446744073709551615"},
        {"double", [](Json::JsonObject& o) { o.Set("k", 0.25); }, Json::e_Number, "0.250000"},
        {"bool", [](Json::JsonObject& o) { o.Set("k", true); }, Json::e_Bool, "true"},
        {"value", [](Json::JsonObject& o) { o.Set("k", Ptr<JsonValue>(Json::MakeArray())); }, Json::e_Array, "[]"},
        {"empty Ptr becomes null", [](Json::JsonObject& o) { o.Set("k", Ptr<JsonValue>()); }, Json::e_Null, "null"},
    };
    for (const Case& c : cases)
    {
        Ptr<Json::JsonObject> object = Json::MakeObject();
        c.set(*object);
        const Ptr<JsonValue> stored = object->Get("k");
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->GetType(), c.type) << c.name;
        EXPECT_EQ(stored->ToString(), c.text) << c.name;
    }

    Ptr<Json::JsonArray> array = Json::MakeArray();
    array->Add("text");
    array->Add(String("engine"));
    array->Add(1.5);
    array->Add(int64_t{-3});
    array->Add(false);
    array->AddNull();
    array->Add(Ptr<JsonValue>(Json::MakeObject()));
    array->Add(Ptr<JsonValue>());
    EXPECT_EQ(array->ToString(), "[\"text\", \"engine\", 1.500000, -3, false, null, {}, null]");
}

TEST(JsonValueTest, EmptyKeyPtrIsReportedAndStoresNothing)
{
    testsupport::AssertSink sink;
    Ptr<Json::JsonObject> object = Json::MakeObject();
    object->Set(Ptr<Json::JsonString>(), Ptr<JsonValue>(Json::MakeNull()));
    EXPECT_TRUE(object->GetMembers().empty());
    EXPECT_EQ(sink.Count(), 1u);
    EXPECT_EQ(object->ToString(), "{}");
}

TEST(JsonValueTest, AnEmptyPtrPushedIntoTheVectorWritesAsNull)
{
    Ptr<Json::JsonArray> array = Json::MakeArray();
    array->GetElements().push_back(Ptr<JsonValue>());
    EXPECT_EQ(array->ToString(), "[null]");
}

TEST(JsonValueTest, ValuesAreSharedNotCopied)
{
    Ptr<Json::JsonObject> object = Json::MakeObject();
    Ptr<Json::JsonArray> inner = Json::MakeArray();
    object->Set("a", Ptr<JsonValue>(inner));
    inner->Add(int64_t{1});
    EXPECT_EQ(object->ToString(), "{\"a\":[1]}") << "a change through another Ptr shows in the tree";

    Ptr<JsonValue> member = object->Get("a");
    inner.Reset();
    object.Reset();
    // The member outlives the object that held it.
    EXPECT_EQ(member->GetPtrCount(), 1);
    EXPECT_EQ(member->ToString(), "[1]");
}

// ---- Numeric readers ---------------------------------------------------------------------------

struct NumberCase
{
    const char* name;
    std::function<Ptr<Json::JsonNumber>()> make;
    double asDouble;
    int32_t asInt32;
    uint32_t asUInt32;
    int64_t asInt64;
    uint64_t asUInt64;     // the free reader
    uint64_t memberUInt64; // JsonNumber::GetUInt64
};

TEST(JsonValueTest, NumericReadersConvertAsDocumented)
{
    constexpr int32_t i32Bad = std::numeric_limits<int32_t>::min();
    constexpr uint32_t u32Bad = 0x80000000u;
    constexpr int64_t i64Bad = std::numeric_limits<int64_t>::min();
    constexpr uint64_t u64Bad = 0x8000000000000000u;
    constexpr uint64_t u64Max = ~uint64_t{0};
    const double twoPow63 = 9223372036854775808.0;
    const double twoPow64 = 18446744073709551616.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<NumberCase> cases = {
        {"double 2.9", [] { return Json::MakeNumber(2.9); }, 2.9, 2, 2, 2, 2, 2},
        {"double -2.9", [] { return Json::MakeNumber(-2.9); }, -2.9, -2, u32Bad, -2, u64Bad, u64Max - 1},
        {"double -0.5", [] { return Json::MakeNumber(-0.5); }, -0.5, 0, 0, 0, 0, 0},
        {"double above int32", [] { return Json::MakeNumber(3e9); }, 3e9, i32Bad, 3000000000u, 3000000000, 3000000000u,
         3000000000u},
        {"double int32 max + 0.9", [] { return Json::MakeNumber(2147483647.9); }, 2147483647.9, 2147483647, 2147483647u,
         2147483647, 2147483647u, 2147483647u},
        {"double int32 min - 0.9", [] { return Json::MakeNumber(-2147483648.9); }, -2147483648.9, i32Bad, u32Bad,
         -2147483648LL, u64Bad, static_cast<uint64_t>(-2147483648LL)},
        {"double 2^32", [] { return Json::MakeNumber(4294967296.0); }, 4294967296.0, i32Bad, u32Bad, 4294967296LL,
         4294967296u, 4294967296u},
        {"double 2^63", [twoPow63] { return Json::MakeNumber(twoPow63); }, twoPow63, i32Bad, u32Bad, i64Bad,
         0x8000000000000000u, 0x8000000000000000u},
        {"double 1.8e19", [] { return Json::MakeNumber(1.8e19); }, 1.8e19, i32Bad, u32Bad, i64Bad,
         18000000000000000000u, 18000000000000000000u},
        {"double 2^64", [twoPow64] { return Json::MakeNumber(twoPow64); }, twoPow64, i32Bad, u32Bad, i64Bad, u64Bad, 0},
        {"double -1e30", [] { return Json::MakeNumber(-1e30); }, -1e30, i32Bad, u32Bad, i64Bad, u64Bad, u64Bad},
        {"int32 -1", [] { return Json::MakeNumber(int32_t{-1}); }, -1.0, -1, 0xFFFFFFFFu, -1, u64Max, u64Max},
        {"uint32 max", [] { return Json::MakeNumber(uint32_t{0xFFFFFFFFu}); }, 4294967295.0, -1, 0xFFFFFFFFu,
         4294967295LL, 4294967295u, 4294967295u},
        {"int64 keeps only low bits in 32", [] { return Json::MakeNumber(int64_t{0x100000005}); }, 4294967301.0, 5, 5u,
         0x100000005, 0x100000005u, 0x100000005u},
        {"uint64 max reads as signed", [] { return Json::MakeNumber(u64Max); }, -1.0, -1, 0xFFFFFFFFu, -1, u64Max,
         u64Max},
    };
    for (const NumberCase& c : cases)
    {
        const Ptr<Json::JsonNumber> number = c.make();
        const Ptr<JsonValue> value(number);
        double d = 0;
        int32_t i32 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0;
        uint64_t u64 = 0;
        ASSERT_TRUE(Json::GetDouble(value, d)) << c.name;
        ASSERT_TRUE(Json::GetInt32(value, i32)) << c.name;
        ASSERT_TRUE(Json::GetUInt32(value, u32)) << c.name;
        ASSERT_TRUE(Json::GetInt64(value, i64)) << c.name;
        ASSERT_TRUE(Json::GetUInt64(value, u64)) << c.name;
        EXPECT_EQ(d, c.asDouble) << c.name;
        EXPECT_EQ(i32, c.asInt32) << c.name;
        EXPECT_EQ(u32, c.asUInt32) << c.name;
        EXPECT_EQ(i64, c.asInt64) << c.name;
        EXPECT_EQ(u64, c.asUInt64) << c.name;
        EXPECT_EQ(number->GetDouble(), c.asDouble) << c.name;
        EXPECT_EQ(number->GetInt32(), c.asInt32) << c.name;
        EXPECT_EQ(number->GetInt64(), c.asInt64) << c.name;
        EXPECT_EQ(number->GetUInt64(), c.memberUInt64) << c.name;
    }

    // NaN is outside every range.
    const Ptr<Json::JsonNumber> notANumber = Json::MakeNumber(nan);
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    EXPECT_TRUE(Json::GetInt32(Ptr<JsonValue>(notANumber), i32));
    EXPECT_TRUE(Json::GetUInt32(Ptr<JsonValue>(notANumber), u32));
    EXPECT_TRUE(Json::GetInt64(Ptr<JsonValue>(notANumber), i64));
    EXPECT_TRUE(Json::GetUInt64(Ptr<JsonValue>(notANumber), u64));
    EXPECT_EQ(i32, i32Bad);
    EXPECT_EQ(u32, u32Bad);
    EXPECT_EQ(i64, i64Bad);
    EXPECT_EQ(u64, u64Bad);
    EXPECT_EQ(notANumber->GetUInt64(), u64Bad);
}

TEST(JsonValueTest, ReadersRefuseOtherTypesAndLeaveTheOutVariableAlone)
{
    const std::vector<std::pair<const char*, Ptr<JsonValue>>> notNumbers = {
        {"string", Ptr<JsonValue>(Json::MakeString("5"))}, {"bool", Ptr<JsonValue>(Json::MakeBool(true))},
        {"null", Ptr<JsonValue>(Json::MakeNull())},        {"array", Ptr<JsonValue>(Json::MakeArray())},
        {"object", Ptr<JsonValue>(Json::MakeObject())},    {"empty Ptr", Ptr<JsonValue>()},
    };
    for (const auto& [name, value] : notNumbers)
    {
        double d = 7;
        int32_t i32 = 7;
        uint32_t u32 = 7;
        int64_t i64 = 7;
        uint64_t u64 = 7;
        EXPECT_FALSE(Json::GetDouble(value, d)) << name;
        EXPECT_FALSE(Json::GetInt32(value, i32)) << name;
        EXPECT_FALSE(Json::GetUInt32(value, u32)) << name;
        EXPECT_FALSE(Json::GetInt64(value, i64)) << name;
        EXPECT_FALSE(Json::GetUInt64(value, u64)) << name;
        EXPECT_EQ(d, 7);
        EXPECT_EQ(i32, 7);
        EXPECT_EQ(u32, 7u);
        EXPECT_EQ(i64, 7);
        EXPECT_EQ(u64, 7u);
    }

    String out("untouched");
    for (const Ptr<JsonValue>& value :
         {Ptr<JsonValue>(Json::MakeNumber(1.0)), Ptr<JsonValue>(Json::MakeNull()), Ptr<JsonValue>()})
    {
        EXPECT_FALSE(Json::GetString(value, out));
        EXPECT_EQ(out, "untouched");
    }
    EXPECT_TRUE(Json::GetString(Ptr<JsonValue>(Json::MakeString("x&amp;y")), out));
    EXPECT_EQ(out, "x&amp;y") << "the text is copied as stored";
}
} // namespace

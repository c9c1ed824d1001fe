#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::string Describe(const Variant& v)
{
    return "type " + std::to_string(v.GetType()) + " size " + std::to_string(v.GetSize());
}

bool SameRect(const IRect& a, const IRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool SameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<unsigned char> Flat(uint32_t size, uint32_t type, std::vector<unsigned char> payload)
{
    std::vector<unsigned char> out(8 + payload.size());
    std::memcpy(out.data(), &size, 4);
    std::memcpy(out.data() + 4, &type, 4);
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}
} // namespace

TEST(VariantTests, ConstructionGivesKindCodeAndSize)
{
    struct Case
    {
        const char* name;
        Variant value;
        uint32_t type;
        uint32_t size;
    };
    const std::vector<Case> cases = {
        {"default", Variant(), Variant::T_VOID, 0},
        {"int8", Variant(int8_t(-1)), Variant::T_INT8, 1},
        {"uint8", Variant(uint8_t(200)), Variant::T_INT8, 1},
        {"int16", Variant(int16_t(-2)), Variant::T_INT16, 2},
        {"uint16", Variant(uint16_t(60000)), Variant::T_INT16, 2},
        {"int32", Variant(int32_t(7)), Variant::T_INT32, 4},
        {"uint32", Variant(uint32_t(0xFFFFFFFFu)), Variant::T_INT32, 4},
        {"int64", Variant(int64_t(-5)), Variant::T_INT64, 8},
        {"uint64", Variant(uint64_t(5)), Variant::T_INT64, 8},
        {"long long", Variant(5LL), Variant::T_INT64, 8},
        {"bool", Variant(true), Variant::T_BOOL, 1},
        {"float", Variant(1.5f), Variant::T_FLOAT, 4},
        {"double", Variant(1.5), Variant::T_DOUBLE, 8},
        {"null text", Variant(static_cast<const char*>(nullptr)), Variant::T_STRING, 1},
        {"15 chars", Variant("abcdefghijklmno"), Variant::T_STRING, 16},
        {"16 chars", Variant("abcdefghijklmnop"), Variant::T_STRING, 17},
        {"String", Variant(String("xy")), Variant::T_STRING, 3},
        {"irect", Variant(IRect(1, 2, 3, 4)), Variant::T_IRECT, 16},
        {"ipoint", Variant(IPoint(1, 2)), Variant::T_IPOINT, 8},
        {"rect", Variant(Rect(1, 2, 3, 4)), Variant::T_RECT, 16},
        {"point", Variant(Point(1, 2)), Variant::T_POINT, 8},
        {"id", Variant(ID32(5, 6)), Variant::T_IDENTITY, 8},
        {"vector3", Variant(Vector3(1, 2, 3)), Variant::T_VECTOR3, 12},
        {"resource", Variant(ResourceId(1, 2)), Variant::T_RESOURCEID, 24},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.GetType(), c.type) << c.name;
        EXPECT_EQ(c.value.GetSize(), c.size) << c.name;
    }
}

TEST(VariantTests, AssignmentFromIntegerStaysInteger)
{
    Variant v;
    v = 5;
    EXPECT_EQ(v.GetType(), Variant::T_INT32);
    EXPECT_EQ(v.GetInt32(), 5);
    v = true;
    EXPECT_EQ(v.GetType(), Variant::T_BOOL);
    v = ResourceId(3, 4);
    EXPECT_EQ(v.GetType(), Variant::T_RESOURCEID);
    EXPECT_EQ(v.GetResourceID().GetInstance(), 4u);
}

// Every storage transition between void, inline and heap payloads, by copy and by move, in both
// directions. ASan (asan preset) turns a double free or leak here into a failure.
TEST(VariantTests, CopyMoveAndAssignAcrossStorageKinds)
{
    const std::vector<Variant> samples = {Variant(), Variant(42), Variant("short"),
                                          Variant("a text well beyond sixteen bytes"), Variant(ResourceId(7, 8))};
    for (const Variant& from : samples)
    {
        for (const Variant& to : samples)
        {
            Variant copy(from);
            EXPECT_TRUE(copy.Equals(from)) << Describe(from);

            Variant target(to);
            target = from;
            EXPECT_TRUE(target.Equals(from)) << Describe(from) << " onto " << Describe(to);
            EXPECT_EQ(target.GetSize(), from.GetSize());

            Variant moveSource(from);
            Variant moved(std::move(moveSource));
            EXPECT_TRUE(moved.Equals(from));
            EXPECT_EQ(moveSource.GetType(), Variant::T_VOID);
            EXPECT_EQ(moveSource.GetSize(), 0u);

            Variant moveTarget(to);
            Variant source2(from);
            moveTarget = std::move(source2);
            EXPECT_TRUE(moveTarget.Equals(from));
            EXPECT_TRUE(source2.IsVoid());
            EXPECT_EQ(source2.GetSize(), 0u);
        }
    }
}

TEST(VariantTests, MoveHandsTheHeapBlockOver)
{
    Variant source("a text well beyond sixteen bytes");
    const void* block = source.GetPayload();
    Variant target(std::move(source));
    EXPECT_EQ(target.GetPayload(), block);
    Variant assigned;
    assigned = std::move(target);
    EXPECT_EQ(assigned.GetPayload(), block);
}

TEST(VariantTests, SelfAssignmentKeepsTheValue)
{
    for (const Variant& sample : {Variant(3), Variant("a text well beyond sixteen bytes")})
    {
        Variant v(sample);
        Variant& alias = v;
        v = alias;
        EXPECT_TRUE(v.Equals(sample));
        v = std::move(alias);
        EXPECT_TRUE(v.Equals(sample));
    }
}

TEST(VariantTests, ClearAndReserve)
{
    Variant v("a text well beyond sixteen bytes");
    v.Clear();
    EXPECT_TRUE(v.IsVoid());
    EXPECT_EQ(v.GetSize(), 0u);

    v.Reserve(40);
    EXPECT_EQ(v.GetSize(), 40u);
    std::memset(v.GetPayload(), 0xAB, 40); // the block must really hold 40 bytes
    v.Reserve(4);
    EXPECT_EQ(v.GetSize(), 4u);

    testsupport::AssertSink sink;
    v.Reserve(size_t(1) << 32);
    EXPECT_TRUE(sink.Contains("i_nSize <= std::numeric_limits<uint32>::max()"));
    EXPECT_EQ(v.GetSize(), 0u);
}

TEST(VariantTests, SettingAStringFromItsOwnPayload)
{
    Variant v("a text well beyond sixteen bytes");
    v.SetString(static_cast<const char*>(v.GetPayload()) + 2);
    EXPECT_EQ(v.GetString(), String("text well beyond sixteen bytes"));
}

// Each row is one stored value read by every number getter.
TEST(VariantTests, NumberGettersConvertEveryKind)
{
    struct Case
    {
        const char* name;
        Variant value;
        bool b;
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        float f;
        double d;
    };
    const double big = 3e20;
    const std::vector<Case> cases = {
        {"int8 -1", Variant(int8_t(-1)), true, -1, 255, -1, 255, -1, 255, -1, 255, -1.0f, -1.0},
        {"int16 -2", Variant(int16_t(-2)), true, -2, 254, -2, 65534, -2, 65534, -2, 65534, -2.0f, -2.0},
        {"int32 300", Variant(300), true, 44, 44, 300, 300, 300, 300, 300, 300, 300.0f, 300.0},
        {"int32 -1", Variant(-1), true, -1, 255, -1, 65535, -1, 0xFFFFFFFFu, -1, 0xFFFFFFFFull, -1.0f, -1.0},
        {"int64 2^32+5", Variant(int64_t(0x100000005)), true, 5, 5, 5, 5, 5, 5, 0x100000005, 0x100000005, 4294967301.0f,
         4294967301.0},
        {"int64 -1", Variant(int64_t(-1)), true, -1, 255, -1, 65535, -1, 0xFFFFFFFFu, -1, ~0ull, -1.0f, -1.0},
        {"bool true", Variant(true), true, 1, 1, 1, 1, 1, 1, 1, 1, 1.0f, 1.0},
        {"bool false", Variant(false), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"float -2.7", Variant(-2.7f), true, -2, 254, -2, 65534, -2, 0xFFFFFFFEu, -2, 0, -2.7f, double(-2.7f)},
        {"float 300.9", Variant(300.9f), true, 44, 44, 300, 300, 300, 300, 300, 300, 300.9f, double(300.9f)},
        {"float 0", Variant(0.0f), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        // 5e9 passes the 64-bit truncation before its low 32 bits are taken.
        {"double 5e9", Variant(5e9), true, -1, 255, -1, 65535, 2147483647, 705032704u, 5000000000, 5000000000ull, 5e9f,
         5e9},
        {"double 3e20", Variant(big), true, -1, 255, -1, 65535, 2147483647, 0xFFFFFFFFu,
         std::numeric_limits<int64_t>::max(), ~0ull, static_cast<float>(big), big},
        {"text 12abc", Variant("12abc"), true, 12, 12, 12, 12, 12, 12, 12, 12, 12.0f, 12.0},
        {"text abc", Variant("abc"), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"text TRUE", Variant("TRUE"), true, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"text fAlSe", Variant("fAlSe"), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"text 2", Variant("2"), true, 2, 2, 2, 2, 2, 2, 2, 2, 2.0f, 2.0},
        {"text no", Variant("no"), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"text  -3.5", Variant("  -3.5"), true, -3, 253, -3, 65533, -3, 0xFFFFFFFDu, -3, ~0ull - 2, -3.5f, -3.5},
        {"text 4294967296", Variant("4294967296"), false, 0, 0, 0, 0, 0, 0, 4294967296, 4294967296, 4294967296.0f,
         4294967296.0},
        {"void", Variant(), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"point", Variant(Point(3, 4)), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
        {"id", Variant(ID32(1, 2)), false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0},
    };
    for (const Case& c : cases)
    {
        const Variant& v = c.value;
        EXPECT_EQ(v.GetBool(), c.b) << c.name;
        EXPECT_EQ(v.GetInt8(), c.i8) << c.name;
        EXPECT_EQ(v.GetUInt8(), c.u8) << c.name;
        EXPECT_EQ(v.GetInt16(), c.i16) << c.name;
        EXPECT_EQ(v.GetUInt16(), c.u16) << c.name;
        EXPECT_EQ(v.GetInt32(), c.i32) << c.name;
        EXPECT_EQ(v.GetUInt32(), c.u32) << c.name;
        EXPECT_EQ(v.GetInt64(), c.i64) << c.name;
        EXPECT_EQ(v.GetUInt64(), c.u64) << c.name;
        EXPECT_EQ(v.GetFloat(), c.f) << c.name;
        EXPECT_EQ(v.GetDouble(), c.d) << c.name;
    }
}

// Float-to-integer readings of values no integer holds saturate, and NaN reads as 0.
TEST(VariantTests, FloatGettersSaturateInsteadOfOverflowing)
{
    struct Case
    {
        float value;
        int32_t i32;
        int64_t i64;
        uint64_t u64;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {std::nanf(""), 0, 0, 0},
        {inf, std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max(), ~0ull},
        {-inf, std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(), 0},
        {-1e30f, std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(), 0},
        {2147483648.0f, std::numeric_limits<int32_t>::max(), 2147483648, 2147483648},
    };
    for (const Case& c : cases)
    {
        for (const Variant& v : {Variant(c.value), Variant(static_cast<double>(c.value))})
        {
            EXPECT_EQ(v.GetInt32(), c.i32) << c.value;
            EXPECT_EQ(v.GetInt64(), c.i64) << c.value;
            EXPECT_EQ(v.GetUInt64(), c.u64) << c.value;
        }
    }
}

TEST(VariantTests, GeometryGettersConvertBetweenForms)
{
    struct Case
    {
        const char* name;
        Variant value;
        IRect irect;
        Rect rect;
        IPoint ipoint;
        Point point;
    };
    const std::vector<Case> cases = {
        {"irect", Variant(IRect(1, 2, 3, 4)), IRect(1, 2, 3, 4), Rect(1, 2, 3, 4), IPoint(1, 2), Point(1, 2)},
        {"ipoint", Variant(IPoint(3, 4)), IRect(3, 4, 3, 4), Rect(3, 4, 3, 4), IPoint(3, 4), Point(3, 4)},
        {"rect", Variant(Rect(0.5f, -1.5f, 2.7f, 3.0f)), IRect(0, -1, 2, 3), Rect(0.5f, -1.5f, 2.7f, 3.0f),
         IPoint(0, -1), Point(0.5f, -1.5f)},
        {"point", Variant(Point(-2.9f, 7.5f)), IRect(-2, 7, -2, 7), Rect(-2.9f, 7.5f, -2.9f, 7.5f), IPoint(-2, 7),
         Point(-2.9f, 7.5f)},
        {"int32", Variant(5), IRect(0, 0, -1, -1), Rect(0, 0, -1, -1), IPoint(0, 0), Point(0, 0)},
        {"void", Variant(), IRect(0, 0, -1, -1), Rect(0, 0, -1, -1), IPoint(0, 0), Point(0, 0)},
        {"huge rect", Variant(Rect(1e20f, -1e20f, std::nanf(""), 0)),
         IRect(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0, 0),
         Rect(1e20f, -1e20f, std::nanf(""), 0),
         IPoint(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()), Point(1e20f, -1e20f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SameRect(c.value.GetIRect(), c.irect)) << c.name;
        const Rect r = c.value.GetRect();
        EXPECT_TRUE(SameRect(r, c.rect) || (std::isnan(r.right) && std::isnan(c.rect.right))) << c.name;
        EXPECT_EQ(c.value.GetIPoint().x, c.ipoint.x) << c.name;
        EXPECT_EQ(c.value.GetIPoint().y, c.ipoint.y) << c.name;
        EXPECT_EQ(c.value.GetPoint().x, c.point.x) << c.name;
        EXPECT_EQ(c.value.GetPoint().y, c.point.y) << c.name;
    }
}

TEST(VariantTests, IdentityVectorAndResourceGettersGiveZeroForOtherKinds)
{
    ResourceIdSuffix suffix;
    suffix.m_Words[2] = 9;
    const Variant resource(ResourceId(1, 2, suffix));
    EXPECT_EQ(resource.GetResourceID().GetSuffix().m_Words[2], 9u);
    EXPECT_EQ(Variant(ID32(3, 4)).GetID32(), ID32(3, 4));
    EXPECT_EQ(Variant(Vector3(1, 2, 3)).GetVector3().z, 3.0f);

    for (const Variant& other : {Variant(5), Variant("x"), Variant(), Variant(Point(1, 1))})
    {
        EXPECT_EQ(other.GetID32(), ID32());
        const Vector3 v = other.GetVector3();
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);
        const ResourceId id = other.GetResourceID();
        EXPECT_TRUE(id.GetType() == 0 && id.GetInstance() == 0 && id.GetSuffix().IsZero());
    }
}

TEST(VariantTests, GetStringOfANonStringReportsAndGivesEmptyText)
{
    testsupport::AssertSink sink;
    EXPECT_EQ(Variant("text").GetString(), String("text"));
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_TRUE(Variant(12).GetString().IsEmpty());
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "GetType() == T_STRING");
    // The location names the source by its project-relative path, whatever folder the tree was
    // built in.
    EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/Utils/Variant.cpp");
}

TEST(VariantTests, EqualityFollowsTheLeftOperandsKind)
{
    ResourceIdSuffix s1;
    s1.m_Words[0] = 1;
    ResourceIdSuffix s2;
    s2.m_Words[3] = 2;
    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"void void", Variant(), Variant(), true},
        {"void int", Variant(), Variant(0), false},
        {"int void", Variant(0), Variant(), false},
        {"int8 -1 int64 -1", Variant(int8_t(-1)), Variant(int64_t(-1)), true},
        {"int64 2^32 int32 0", Variant(int64_t(1) << 32), Variant(0), false},
        {"bool true int32 5", Variant(true), Variant(5), true},
        {"int32 0 bool false", Variant(0), Variant(false), true},
        {"double 0.5 bool true", Variant(0.5), Variant(true), true},
        {"float 0.1 double 0.1", Variant(0.1f), Variant(0.1), false},
        {"float 0.5 double 0.5", Variant(0.5f), Variant(0.5), true},
        {"int32 3 float 3", Variant(3), Variant(3.0f), true},
        // int64 to float rounding makes neighbours equal.
        {"int64 2^24+1 float 2^24", Variant(int64_t(16777217)), Variant(16777216.0f), true},
        {"int64 2^24+1 double 2^24", Variant(int64_t(16777217)), Variant(16777216.0), false},
        {"float nan float nan", Variant(std::nanf("")), Variant(std::nanf("")), false},
        {"int32 1 text 1", Variant(1), Variant("1"), false},
        {"text A text a", Variant("A"), Variant("a"), false},
        {"text same", Variant("a text well beyond sixteen bytes"), Variant("a text well beyond sixteen bytes"), true},
        {"text int", Variant("1"), Variant(1), false},
        {"irect rect (int form)", Variant(IRect(0, 0, 2, 2)), Variant(Rect(0.5f, 0.5f, 2.7f, 2.7f)), true},
        {"rect irect (float form)", Variant(Rect(0.5f, 0.5f, 2.7f, 2.7f)), Variant(IRect(0, 0, 2, 2)), false},
        {"rect irect exact", Variant(Rect(1, 2, 3, 4)), Variant(IRect(1, 2, 3, 4)), true},
        {"irect ipoint", Variant(IRect(1, 1, 1, 1)), Variant(IPoint(1, 1)), false},
        {"ipoint point", Variant(IPoint(1, 2)), Variant(Point(1.9f, 2.2f)), true},
        {"point ipoint", Variant(Point(1.9f, 2.2f)), Variant(IPoint(1, 2)), false},
        {"id same", Variant(ID32(1, 2)), Variant(ID32(1, 2)), true},
        {"id other", Variant(ID32(1, 2)), Variant(ID32(2, 1)), false},
        {"vector same", Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 3)), true},
        {"vector other", Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 4)), false},
        {"resource suffix ignored", Variant(ResourceId(5, 7, s1)), Variant(ResourceId(5, 7, s2)), true},
        {"resource instance", Variant(ResourceId(5, 7)), Variant(ResourceId(5, 8)), false},
        {"resource id", Variant(ResourceId(5, 7)), Variant(ID32(5, 7)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.name;
}

namespace
{
// One archive field: header words, name, then items.
std::vector<unsigned char> Field(const std::string& name, uint32_t itemSize, uint32_t count, uint32_t type,
                                 const std::vector<unsigned char>& items)
{
    const uint32_t size = static_cast<uint32_t>(28 + name.size() + items.size());
    std::vector<unsigned char> f(size, 0);
    std::memcpy(f.data() + 8, &size, 4);
    std::memcpy(f.data() + 12, &itemSize, 4);
    std::memcpy(f.data() + 16, &count, 4);
    std::memcpy(f.data() + 20, &type, 4);
    f[24] = static_cast<unsigned char>(name.size());
    std::copy(name.begin(), name.end(), f.begin() + 28);
    std::copy(items.begin(), items.end(), f.begin() + 28 + static_cast<std::ptrdiff_t>(name.size()));
    return f;
}

Variant Archive(const std::vector<std::vector<unsigned char>>& fields, int32_t totalDelta = 0)
{
    std::vector<unsigned char> bytes(4);
    for (const auto& f : fields)
        bytes.insert(bytes.end(), f.begin(), f.end());
    const uint32_t total = static_cast<uint32_t>(bytes.size() + totalDelta);
    std::memcpy(bytes.data(), &total, 4);
    Variant v;
    v.Reserve(bytes.size());
    std::memcpy(v.GetPayload(), bytes.data(), bytes.size());
    v.SetTypeCode(Variant::T_ARCHIVE);
    return v;
}
} // namespace

TEST(VariantTests, ArchivesCompareAsTheirMessages)
{
    const auto a = Field("a", 4, 1, 4, {1, 0, 0, 0});
    auto aOtherHeader = a;
    aOtherHeader[0] = 0x55; // link and capacity words carry no meaning
    aOtherHeader[4] = 0x77;
    const auto b = Field("bb", 0, 2, 9, {2, 0, 0, 0, 'x', 0, 1, 0, 0, 0, 0});
    const auto c = Field("a", 4, 1, 4, {2, 0, 0, 0});
    auto badName = Field("abc", 0, 0, 9, {});
    badName[24] = 200;                                               // name runs past the field
    const auto badItems = Field("n", 4, 3, 4, {1, 0, 0, 0});         // 3 items of 4 in 4 bytes
    const auto badChain = Field("n", 0, 1, 9, {9, 0, 0, 0, 'x', 0}); // item length past the end

    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"empty empty", Archive({}), Archive({}), true},
        {"same fields", Archive({a, b}), Archive({a, b}), true},
        {"header words ignored", Archive({a}), Archive({aOtherHeader}), true},
        {"order matters", Archive({a, b}), Archive({b, a}), false},
        {"item differs", Archive({a}), Archive({c}), false},
        {"count differs", Archive({a}), Archive({a, b}), false},
        // Malformed archives read as the empty message.
        {"total past bytes", Archive({a}, 4), Archive({}), true},
        {"total inside a field", Archive({a}, -1), Archive({}), true},
        {"bad name length", Archive({badName}), Archive({}), true},
        {"bad item count", Archive({badItems}), Archive({}), true},
        {"bad variable chain", Archive({badChain}), Archive({}), true},
        {"valid vs malformed", Archive({a}), Archive({a, badItems}), false},
        {"archive vs int", Archive({}), Variant(4), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.name;
}

TEST(VariantTests, FlattenRoundTripsEveryKind)
{
    const std::vector<Variant> values = {Variant(),
                                         Variant(int8_t(-3)),
                                         Variant(int16_t(-300)),
                                         Variant(123456),
                                         Variant(int64_t(-1) << 40),
                                         Variant(true),
                                         Variant(2.5f),
                                         Variant(-0.125),
                                         Variant(""),
                                         Variant("a text well beyond sixteen bytes"),
                                         Variant(IRect(1, 2, 3, 4)),
                                         Variant(IPoint(5, 6)),
                                         Variant(Rect(1, 2, 3, 4)),
                                         Variant(Point(5, 6)),
                                         Variant(ID32(7, 8)),
                                         Variant(Vector3(1, 2, 3)),
                                         Variant(ResourceId(9, 10)),
                                         Archive({Field("a", 4, 1, 4, {1, 0, 0, 0})})};
    for (const Variant& v : values)
    {
        std::vector<unsigned char> buffer(v.GetSize() + 8);
        ASSERT_EQ(v.FlattenTo(buffer.data(), static_cast<uint32_t>(buffer.size())), static_cast<int32_t>(v.GetSize()))
            << Describe(v);
        uint32_t size = 0;
        std::memcpy(&size, buffer.data(), 4);
        EXPECT_EQ(size, v.GetSize());

        Variant back(99);
        ASSERT_EQ(back.UnflattenFrom(buffer.data(), static_cast<uint32_t>(buffer.size())), 0) << Describe(v);
        EXPECT_EQ(back.GetType(), v.GetType());
        EXPECT_EQ(back.GetSize(), v.GetSize());
        EXPECT_EQ(std::memcmp(back.GetPayload(), v.GetPayload(), v.GetSize()), 0) << Describe(v);

        errno = 0;
        EXPECT_EQ(v.FlattenTo(buffer.data(), static_cast<uint32_t>(buffer.size() - 1)), -1) << Describe(v);
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST(VariantTests, UnflattenRefusesInputThatDoesNotFit)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short header", {1, 0, 0, 0, 4, 0}},
        {"size past the bytes", Flat(4, Variant::T_INT32, {1, 2, 3})},
        {"size far past the bytes", Flat(0xFFFFFFFFu, Variant::T_ARCHIVE, {1, 2, 3, 4})},
        {"heap size past the bytes", Flat(24, Variant::T_RESOURCEID, std::vector<unsigned char>(23))},
        {"int32 of 2 bytes", Flat(2, Variant::T_INT32, {1, 2})},
        {"resource of 8 bytes", Flat(8, Variant::T_RESOURCEID, std::vector<unsigned char>(8))},
        {"resource of 20 bytes", Flat(20, Variant::T_RESOURCEID, std::vector<unsigned char>(20))},
        {"vector of 16 bytes", Flat(16, Variant::T_VECTOR3, std::vector<unsigned char>(16))},
        {"void with payload", Flat(1, Variant::T_VOID, {1})},
        {"text without terminator", Flat(3, Variant::T_STRING, {'a', 'b', 'c'})},
        {"empty text", Flat(0, Variant::T_STRING, {})},
    };
    for (const Case& c : cases)
    {
        Variant v("previous value that lives on the heap");
        errno = 0;
        EXPECT_EQ(v.UnflattenFrom(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), -1) << c.name;
        EXPECT_EQ(errno, EINVAL) << c.name;
        EXPECT_TRUE(v.IsVoid()) << c.name;
        EXPECT_EQ(v.GetSize(), 0u) << c.name;
    }
}

TEST(VariantTests, UnflattenAcceptsTrailingBytesAndOpaqueCodes)
{
    Variant v;
    const auto withTail = Flat(4, Variant::T_INT32, {7, 0, 0, 0, 0xEE, 0xEE});
    EXPECT_EQ(v.UnflattenFrom(withTail.data(), static_cast<uint32_t>(withTail.size())), 0);
    EXPECT_EQ(v.GetInt32(), 7);

    const auto opaque = Flat(3, 22, {1, 2, 3});
    EXPECT_EQ(v.UnflattenFrom(opaque.data(), static_cast<uint32_t>(opaque.size())), 0);
    EXPECT_EQ(v.GetType(), 22u);
    EXPECT_EQ(v.GetInt32(), 0);
    String text;
    EXPECT_FALSE(v.ToTextForm(text));
}

// A value whose payload is shorter than its kind (possible only through Reserve and
// SetTypeCode) must not be read past its end.
TEST(VariantTests, ShortPayloadsReadAsZeroFilled)
{
    Variant v;
    v.Reserve(4);
    std::memset(v.GetPayload(), 0, 4);
    v.SetTypeCode(Variant::T_RESOURCEID);
    const ResourceId id = v.GetResourceID();
    EXPECT_EQ(id.GetType(), 0u);
    EXPECT_TRUE(id.GetSuffix().IsZero());

    v.Reserve(2);
    std::memcpy(v.GetPayload(), "ab", 2); // no terminator
    v.SetTypeCode(Variant::T_STRING);
    EXPECT_EQ(v.GetString(), String("ab"));
}

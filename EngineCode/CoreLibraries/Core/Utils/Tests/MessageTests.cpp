#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes FlattenOf(const Message& m)
{
    Bytes out(m.FlattenedSize(), 0xAA);
    EXPECT_EQ(m.Flatten(out.data(), static_cast<uint32_t>(out.size())), 0);
    return out;
}

// Built with Python's struct at authoring time. Each field header is
// struct.pack('<IIIIIIB3x', 0, size, size, itemSize, count, type, len(name)) + name, followed by
// the items; the archive is struct.pack('<I', total) + fields:
//   v:     header(33, 2, 2, 3, b'v') + struct.pack('<hh', 1, -2)
//   t:     header(36, 0, 1, 9, b't') + struct.pack('<I', 3) + b'hi\0'
//   count: header(37, 4, 1, 4, b'count') + struct.pack('<i', 7)
const Bytes k_Golden = {0x6e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00,
                        0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                        0x76, 0x01, 0x00, 0xfe, 0xff, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                        0x00, 0x74, 0x03, 0x00, 0x00, 0x00, 0x68, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00,
                        0x00, 0x25, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                        0x00, 0x05, 0x00, 0x00, 0x00, 0x63, 0x6f, 0x75, 0x6e, 0x74, 0x07, 0x00, 0x00, 0x00};
// Offsets of the fields inside k_Golden.
constexpr size_t k_V = 4;
constexpr size_t k_T = 4 + 33;
constexpr size_t k_Count = 4 + 33 + 36;

// struct.pack('<I', 51) + header(47, 16, 1, 21, b'pos') + struct.pack('<ffff', 1.5, -2.0, 0.25, 0.0)
const Bytes k_GoldenVector = {0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x2f,
                              0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x00,
                              0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x70, 0x6f, 0x73, 0x00, 0x00, 0xc0, 0x3f,
                              0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x80, 0x3e, 0x00, 0x00, 0x00, 0x00};

void PutWord(Bytes& b, size_t at, uint32_t value)
{
    std::memcpy(b.data() + at, &value, 4);
}

// The golden message built through the adders; the second int16 grows "v" and moves it to the
// front.
Message BuildGolden()
{
    Message m;
    m.AddInt32("count", 7);
    m.AddInt16("v", 1);
    m.AddString("t", "hi");
    m.AddInt16("v", -2);
    return m;
}

std::vector<std::string> Names(const Message& m)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < m.GetFieldCount(); ++i)
        names.push_back(m.GetNameAt(i).c_str());
    return names;
}
} // namespace

TEST(MessageArchive, AddersWriteTheGoldenBytes)
{
    EXPECT_EQ(FlattenOf(Message()), (Bytes{4, 0, 0, 0}));
    EXPECT_EQ(FlattenOf(BuildGolden()), k_Golden);

    Message vec;
    vec.AddVector3("pos", Vector3(1.5f, -2.0f, 0.25f));
    EXPECT_EQ(FlattenOf(vec), k_GoldenVector);
}

TEST(MessageArchive, UnflattenReadsGoldenBytesInReverseOrder)
{
    Message m;
    ASSERT_EQ(m.Unflatten(k_Golden.data(), static_cast<uint32_t>(k_Golden.size())), 0);
    EXPECT_EQ(m.FlattenedSize(), k_Golden.size());
    EXPECT_EQ(Names(m), (std::vector<std::string>{"count", "t", "v"}));
    int16_t v = 0;
    EXPECT_EQ(m.FindInt16("v", &v, 1), 0);
    EXPECT_EQ(v, -2);
    // Reading twice restores the written order and the exact bytes.
    Message back(FlattenOf(m).data(), m.FlattenedSize());
    EXPECT_EQ(FlattenOf(back), k_Golden);
    EXPECT_TRUE(back == BuildGolden());
}

TEST(MessageArchive, AcceptsFramingThatOnlyDiffersOutsideTheFields)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t extraLength;
    };
    const std::vector<Case> cases = {
        {"more bytes given than the total", [](Bytes&) {}, 16},
        {"meaningless link and capacity words",
         [](Bytes& b)
         {
             PutWord(b, k_V, 0xDEADBEEF);
             PutWord(b, k_T + 4, 7);
         },
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = k_Golden;
        c.change(b);
        b.resize(b.size() + c.extraLength, 0x55);
        Message m;
        ASSERT_EQ(m.Unflatten(b.data(), static_cast<uint32_t>(b.size())), 0);
        // Written back with the canonical link and capacity words.
        Message again(FlattenOf(m).data(), m.FlattenedSize());
        EXPECT_EQ(FlattenOf(again), k_Golden);
    }
}

TEST(MessageArchive, RefusesArchivesWhoseLengthsDoNotFit)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> change;
        uint32_t length; // 0: the whole buffer
    };
    const std::vector<Case> cases = {
        {"truncated by one byte", [](Bytes&) {}, static_cast<uint32_t>(k_Golden.size() - 1)},
        {"shorter than the total word", [](Bytes&) {}, 3},
        {"total larger than the fields present",
         [](Bytes& b)
         {
             b.resize(b.size() + 8, 0);
             PutWord(b, 0, static_cast<uint32_t>(b.size()));
         },
         0},
        {"total ends inside a field", [](Bytes& b) { PutWord(b, 0, static_cast<uint32_t>(k_Golden.size() - 2)); }, 0},
        {"total below its own word", [](Bytes& b) { PutWord(b, 0, 2); }, 0},
        {"field size below the header", [](Bytes& b) { PutWord(b, k_V + 8, 27); }, 0},
        {"field size past the total", [](Bytes& b) { PutWord(b, k_Count + 8, 38); }, 0},
        {"name longer than the field", [](Bytes& b) { b[k_Count + 24] = 10; }, 0},
        {"fixed items past the field", [](Bytes& b) { PutWord(b, k_V + 16, 3); }, 0},
        {"count times item size overflowing 32 bits", [](Bytes& b) { PutWord(b, k_V + 16, 0x80000001u); }, 0},
        {"variable length past the field", [](Bytes& b) { PutWord(b, k_T + 29, 4); }, 0},
        {"variable length near 2^32", [](Bytes& b) { PutWord(b, k_T + 29, 0xFFFFFFFFu); }, 0},
        {"more variable items than lengths", [](Bytes& b) { PutWord(b, k_T + 16, 2); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = k_Golden;
        c.change(b);
        Message m;
        m.AddInt8("stale", 1);
        errno = 0;
        testing::internal::CaptureStdout();
        const int32_t result = m.Unflatten(b.data(), c.length != 0 ? c.length : static_cast<uint32_t>(b.size()));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_EQ(m.FlattenedSize(), 4u);
        EXPECT_EQ(out.rfind("Message::Unflatten() mismatch between size ", 0), 0u) << out;
    }
}

TEST(MessageArchive, MismatchLineNamesTotalAndBytesRead)
{
    Bytes b = k_Golden;
    PutWord(b, k_Count + 8, 38); // the last field claims one byte past the total
    testing::internal::CaptureStdout();
    Message m(b.data(), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Message::Unflatten() mismatch between size 110, and bytes read 73\n");
}

TEST(MessageArchive, FlattenNeedsRoomForEveryField)
{
    const Message m = BuildGolden();
    Bytes buffer(m.FlattenedSize());
    errno = 0;
    EXPECT_EQ(m.Flatten(buffer.data(), m.FlattenedSize() - 1), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(Message().Flatten(buffer.data(), 3), -1);
    EXPECT_EQ(m.Flatten(buffer.data(), m.FlattenedSize()), 0);
}

TEST(Message, RepeatedAddsGrowOneFieldAndConvertOnFind)
{
    Message m;
    m.AddInt32("a", 1);
    m.AddInt32("a", 2);
    uint32_t type = 0;
    int32_t count = 0;
    ASSERT_EQ(m.GetInfo("a", &type, &count), 0);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m.GetFieldCount(), 1);
    int32_t v = 0;
    EXPECT_EQ(m.FindInt32("a", &v, 1), 0);
    EXPECT_EQ(v, 2);
    float f = 0;
    EXPECT_EQ(m.FindFloat("a", &f, 0), 0);
    EXPECT_EQ(f, 1.0f);
    v = 99;
    EXPECT_EQ(m.FindInt32("a", &v, 2), -1);
    EXPECT_EQ(m.FindInt32("a", &v, -1), -1);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(m.FindInt32("A", &v), -1); // names are case-sensitive
    EXPECT_EQ(m.GetInfo("missing", &type, &count), -1);
}

TEST(Message, SameNameOtherTypeIsASecondField)
{
    Message m;
    m.AddInt32("a", 1);
    EXPECT_EQ(m.AddInt16("a", 2), 0);
    EXPECT_EQ(m.GetFieldCount(), 2);
    uint32_t type = 0;
    m.GetInfo("a", &type, nullptr);
    EXPECT_EQ(type, 3u); // the newest field comes first
    const int16_t two = 2;
    const uint32_t before = m.FlattenedSize();
    EXPECT_EQ(m.AddData("a", 4, &two, 2, true), -1);
    EXPECT_EQ(m.FlattenedSize(), before);
}

TEST(Message, FieldSizesFollowNameAndItems)
{
    Message m;
    m.AddInt32("abcdef", 5);
    EXPECT_EQ(m.FlattenedSize(), 4u + 38u);
    Message s;
    s.AddString("name", "hi");
    EXPECT_EQ(s.FlattenedSize(), 4u + 28u + 4u + 4u + 3u);
}

TEST(Message, AddRefusesWhatCannotBeStored)
{
    testsupport::AssertSink sink;
    Message m;
    const int32_t value = 1;
    errno = 0;
    EXPECT_EQ(m.AddData(std::string(256, 'n').c_str(), 4, &value, 4, true), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(m.AddData(std::string(255, 'n').c_str(), 4, &value, 4, true), 0);
    errno = 0;
    EXPECT_EQ(m.AddData("zero", 4, &value, 0, true), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(m.AddData(nullptr, 4, &value, 4, true), -1);
    EXPECT_EQ(m.AddData("x", 4, nullptr, 4, true), -1);
    EXPECT_TRUE(sink.Contains("pzName != 0"));
    EXPECT_TRUE(sink.Contains("pData != 0"));
    EXPECT_EQ(m.GetFieldCount(), 1);
    // Whatever was stored reads back through an archive.
    Message back(FlattenOf(m).data(), m.FlattenedSize());
    EXPECT_TRUE(back == m);
}

TEST(Message, NullOutputsAndBuffersAreReported)
{
    testsupport::AssertSink sink;
    Message m = BuildGolden();
    EXPECT_EQ(m.FindInt32("count", nullptr), -1);
    EXPECT_EQ(m.FindIRect("count", nullptr), -1);
    EXPECT_EQ(m.Flatten(nullptr, 100), -1);
    EXPECT_EQ(m.Unflatten(nullptr, 100), -1);
    EXPECT_EQ(sink.CountContaining("pnVal != 0"), 1u);
    EXPECT_EQ(sink.CountContaining("pcVal != 0"), 1u);
    EXPECT_EQ(sink.CountContaining("pBuffer != 0"), 2u);
}

TEST(Message, NumericFindersConvertAnyNumberField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void(Message&)> add;
        int64_t asInt64;
        int32_t asInt32;
        int8_t asInt8;
        double asDouble;
        bool asBool;
    };
    const std::vector<Case> cases = {
        {"int8", [](Message& m) { m.AddInt8("n", -5); }, -5, -5, -5, -5.0, true},
        {"int16 wraps into int8", [](Message& m) { m.AddInt16("n", 300); }, 300, 300, 44, 300.0, true},
        {"uint32 reads as int32", [](Message& m) { m.AddUInt32("n", 0xFFFFFFFFu); }, -1, -1, -1, -1.0, true},
        {"int64", [](Message& m) { m.AddInt64("n", int64_t(1) << 40); }, int64_t(1) << 40, 0, 0, 1099511627776.0, true},
        {"bool", [](Message& m) { m.AddBool("n", true); }, 1, 1, 1, 1.0, true},
        {"zero", [](Message& m) { m.AddInt32("n", 0); }, 0, 0, 0, 0.0, false},
        {"float truncates", [](Message& m) { m.AddFloat("n", -2.75f); }, -2, -2, -2, -2.75, true},
        {"float saturates", [](Message& m) { m.AddFloat("n", 3e9f); }, 3000000000, 2147483647, 127, 3e9, true},
        {"double saturates low", [](Message& m) { m.AddDouble("n", -1e20); }, std::numeric_limits<int64_t>::min(),
         std::numeric_limits<int32_t>::min(), -128, -1e20, true},
        {"NaN gives zero", [nan](Message& m) { m.AddFloat("n", nan); }, 0, 0, 0, std::nan(""), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Message m;
        c.add(m);
        int64_t i64 = 0;
        int32_t i32 = 0;
        int8_t i8 = 0;
        double d = 0;
        bool b = false;
        ASSERT_EQ(m.FindInt64("n", &i64), 0);
        ASSERT_EQ(m.FindInt32("n", &i32), 0);
        ASSERT_EQ(m.FindInt8("n", &i8), 0);
        ASSERT_EQ(m.FindDouble("n", &d), 0);
        ASSERT_EQ(m.FindBool("n", &b), 0);
        EXPECT_EQ(i64, c.asInt64);
        EXPECT_EQ(i32, c.asInt32);
        EXPECT_EQ(i8, c.asInt8);
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(d));
        else
            EXPECT_EQ(d, c.asDouble);
        EXPECT_EQ(b, c.asBool);
    }
}

TEST(Message, FindersRefuseFieldsOfOtherKinds)
{
    Message m;
    m.AddString("s", "7");
    m.AddIPoint("p", IPoint(1, 2));
    int32_t i = 5;
    IRect r(1, 1, 1, 1);
    ID32 id(1, 1);
    const char* text = nullptr;
    EXPECT_EQ(m.FindInt32("s", &i), -1);
    EXPECT_EQ(m.FindIRect("p", &r), -1);
    EXPECT_EQ(m.FindIdentity("p", &id), -1);
    EXPECT_EQ(m.FindString("p", &text), -1);
    EXPECT_EQ(i, 5);
}

TEST(Message, GeometricFindersConvertBetweenForms)
{
    Message m;
    m.AddRect("r", Rect(1.9f, -2.9f, 3.5f, 4.0f));
    m.AddIRect("ir", IRect(1, 2, 3, 4));
    m.AddPoint("p", Point(-1.5f, 2.5f));
    m.AddIPoint("ip", IPoint(7, -8));
    IRect ir;
    Rect r;
    IPoint ip;
    Point p;
    ASSERT_EQ(m.FindIRect("r", &ir), 0);
    EXPECT_TRUE(ir.left == 1 && ir.top == -2 && ir.right == 3 && ir.bottom == 4);
    ASSERT_EQ(m.FindRect("ir", &r), 0);
    EXPECT_TRUE(r.left == 1.0f && r.top == 2.0f && r.right == 3.0f && r.bottom == 4.0f);
    ASSERT_EQ(m.FindIPoint("p", &ip), 0);
    EXPECT_TRUE(ip.x == -1 && ip.y == 2);
    ASSERT_EQ(m.FindPoint("ip", &p), 0);
    EXPECT_TRUE(p.x == 7.0f && p.y == -8.0f);
}

TEST(Message, ItemsWhoseSizeDoesNotFitTheirTypeAreNotOverRead)
{
    // Both can arrive through AddData or an outside archive; reading them as typed would step
    // past the stored bytes.
    Message m;
    const int16_t small = 3;
    ASSERT_EQ(m.AddData("i", 4, &small, 2, true), 0);
    ASSERT_EQ(m.AddData("s", 9, "abc", 3, false), 0);
    int32_t i = 0;
    const char* text = nullptr;
    std::string copy = "keep";
    Variant v(int32_t(9));
    EXPECT_EQ(m.FindInt32("i", &i), -1);
    EXPECT_EQ(m.FindVariant("i", v), -1);
    EXPECT_EQ(m.FindString("s", &text), -1);
    EXPECT_EQ(m.FindString("s", copy), -1);
    EXPECT_EQ(copy, "keep");
    const void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(m.FindData("s", 0, &data, &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
}

TEST(Message, TextsCopyUpToTheirTerminator)
{
    Message m;
    m.AddString("t", "first");
    m.AddString("t", std::string("second"));
    const char* p = nullptr;
    std::string s;
    String e;
    ASSERT_EQ(m.FindString("t", &p, 1), 0);
    EXPECT_STREQ(p, "second");
    ASSERT_EQ(m.FindString("t", s, 0), 0);
    EXPECT_EQ(s, "first");
    ASSERT_EQ(m.FindString("t", e, 1), 0);
    EXPECT_TRUE(e == "second");
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(m.FindData("t", 9, &data, &size, 1), 0);
    EXPECT_EQ(size, 7u);
}

TEST(Message, RemovingItemsAndFields)
{
    Message m;
    m.AddString("t", "aa");
    m.AddString("t", "b");
    m.AddString("t", "cccc");
    m.AddInt32("one", 1);
    const uint32_t full = m.FlattenedSize();

    ASSERT_EQ(m.RemoveData("t", 1), 0);
    EXPECT_EQ(m.FlattenedSize(), full - 4 - 2);
    std::string s;
    m.FindString("t", s, 1);
    EXPECT_EQ(s, "cccc");
    int32_t count = 0;
    m.GetInfo("t", nullptr, &count);
    EXPECT_EQ(count, 2);

    errno = 0;
    EXPECT_EQ(m.RemoveData("t", 2), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(m.RemoveData("none", 0), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(m.RemoveName("none"), -1);
    EXPECT_EQ(errno, ENOENT);

    // The only item of a field takes the field with it.
    const uint32_t before = m.FlattenedSize();
    ASSERT_EQ(m.RemoveData("one", 0), 0);
    EXPECT_EQ(m.FlattenedSize(), before - (28 + 3 + 4));
    EXPECT_EQ(m.GetFieldCount(), 1);
    ASSERT_EQ(m.RemoveName("t"), 0);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.FlattenedSize(), 4u);

    // The archive of a message after removals still reads back.
    Message fixed;
    fixed.AddInt16("v", 1);
    fixed.AddInt16("v", 2);
    fixed.AddInt16("v", 3);
    fixed.RemoveData("v", 0);
    Message back(FlattenOf(fixed).data(), fixed.FlattenedSize());
    int16_t v = 0;
    back.FindInt16("v", &v, 0);
    EXPECT_EQ(v, 2);
}

TEST(Message, CopiesReverseTheOrderAndEqualityFollowsIt)
{
    Message m;
    m.AddInt8("a", 1);
    m.AddInt8("b", 2);
    EXPECT_EQ(m.GetNameAt(0), String("b"));
    Message copy(m);
    EXPECT_EQ(copy.GetNameAt(0), String("a"));
    Message copyOfCopy;
    copyOfCopy = copy;
    EXPECT_EQ(copyOfCopy.GetNameAt(0), String("b"));
    EXPECT_EQ(copyOfCopy.GetNameAt(2), String(""));
    EXPECT_FALSE(copy == m);
    EXPECT_TRUE(copyOfCopy == m);
    copyOfCopy = copyOfCopy; // self-assignment keeps the fields
    EXPECT_EQ(copyOfCopy.GetFieldCount(), 2);

    // Header words are not compared; the bytes from the name on are.
    Message wide;
    const int8_t one = 1;
    wide.AddData("x", 7, &one, 1, true);
    Message narrow;
    narrow.AddInt8("x", 1);
    EXPECT_TRUE(wide == narrow);
    narrow.AddInt8("x", 1);
    EXPECT_FALSE(wide == narrow);
}

TEST(Message, FindVariantGivesTheFieldKind)
{
    Message m;
    m.AddInt8("i8", -3);
    m.AddInt16("i16", 300);
    m.AddInt32("i32", 70000);
    m.AddInt64("i64", int64_t(1) << 40);
    m.AddBool("b", true);
    m.AddFloat("f", 1.5f);
    m.AddDouble("d", 2.25);
    m.AddString("s", "text");
    m.AddIRect("ir", IRect(1, 2, 3, 4));
    m.AddRect("r", Rect(1, 2, 3, 4));
    m.AddIPoint("ip", IPoint(5, 6));
    m.AddPoint("p", Point(5, 6));
    m.AddIdentity("id", ID32(7, 8));
    m.AddVector3("v3", Vector3(1, 2, 3));
    m.AddValue32("raw", 5);
    struct Case
    {
        const char* name;
        Variant atZero;
        Variant pastEnd;
    };
    const std::vector<Case> cases = {
        {"i8", Variant(int8_t(-3)), Variant(int8_t(0))},
        {"i16", Variant(int16_t(300)), Variant(int16_t(0))},
        {"i32", Variant(int32_t(70000)), Variant(int32_t(0))},
        {"i64", Variant(int64_t(1) << 40), Variant(int64_t(0))},
        {"b", Variant(true), Variant(false)},
        {"f", Variant(1.5f), Variant(0.0f)},
        {"d", Variant(2.25), Variant(0.0)},
        {"s", Variant("text"), Variant("")},
        {"ir", Variant(IRect(1, 2, 3, 4)), Variant(IRect(0, 0, -1, -1))},
        {"r", Variant(Rect(1, 2, 3, 4)), Variant(Rect(0, 0, -1, -1))},
        {"ip", Variant(IPoint(5, 6)), Variant(IPoint(0, 0))},
        {"p", Variant(Point(5, 6)), Variant(Point(0, 0))},
        {"id", Variant(ID32(7, 8)), Variant(ID32())},
        {"v3", Variant(Vector3(1, 2, 3)), Variant(Vector3())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Variant out;
        ASSERT_EQ(m.FindVariant(c.name, out, 0), 0);
        EXPECT_EQ(out.GetType(), c.atZero.GetType());
        EXPECT_TRUE(out.Equals(c.atZero));
        ASSERT_EQ(m.FindVariant(c.name, out, 1), 0);
        EXPECT_EQ(out.GetType(), c.pastEnd.GetType());
        EXPECT_TRUE(out.Equals(c.pastEnd));
    }
    Variant kept(int32_t(42));
    EXPECT_EQ(m.FindVariant("raw", kept), 0);
    EXPECT_EQ(kept.GetInt32(), 42);
    EXPECT_EQ(m.FindVariant("missing", kept), -1);
}

TEST(Message, NestedMessagesTravelAsArchives)
{
    Message inner = BuildGolden();
    Message outer;
    ASSERT_EQ(outer.AddMessage("inner", inner), 0);
    Message found;
    ASSERT_EQ(outer.FindMessage("inner", found), 0);
    Message expected(inner); // unflattening reverses, as a copy does
    EXPECT_TRUE(found == expected);

    Variant v;
    ASSERT_EQ(outer.FindVariant("inner", v), 0);
    EXPECT_EQ(v.GetType(), static_cast<uint32_t>(Variant::T_ARCHIVE));
    // The variant holds the unflattened message, whose order is reversed once.
    EXPECT_TRUE(v.Equals(Variant(expected)));
    EXPECT_FALSE(v.Equals(Variant(inner)));
}

TEST(Message, AddVariantByKind)
{
    testsupport::AssertSink sink;
    Message m;
    EXPECT_EQ(m.AddVariant("res", Variant(ResourceId(11, 22))), 0);
    ID32 id;
    ASSERT_EQ(m.FindIdentity("res", &id), 0);
    EXPECT_EQ(id, ID32(11, 22));

    EXPECT_EQ(m.AddVariant("vec", Variant(Vector3(1, 2, 3))), 0);
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(m.FindData("vec", Message::e_Vector3, &data, &size), 0);
    EXPECT_EQ(size, 16u);

    EXPECT_EQ(m.AddVariant("text", Variant("hello")), 0);
    std::string s;
    m.FindString("text", s);
    EXPECT_EQ(s, "hello");

    Message nested;
    nested.AddInt8("x", 1);
    EXPECT_EQ(m.AddVariant("arch", Variant(nested)), 0);
    Message back;
    ASSERT_EQ(m.FindMessage("arch", back), 0);
    EXPECT_TRUE(back == nested);

    const int32_t fields = m.GetFieldCount();
    EXPECT_EQ(m.AddVariant("nothing", Variant()), 0);
    EXPECT_EQ(m.GetFieldCount(), fields);
    EXPECT_TRUE(
        sink.Contains("Cannot add variant 'nothing' of unsupported type 0. The value of the variant is 'void'."));
}

TEST(VariantMessage, ArchiveValuesRoundTrip)
{
    const Message m = BuildGolden();
    Variant v(m);
    EXPECT_EQ(v.GetType(), static_cast<uint32_t>(Variant::T_ARCHIVE));
    ASSERT_EQ(v.GetSize(), k_Golden.size());
    EXPECT_EQ(std::memcmp(v.GetPayload(), k_Golden.data(), k_Golden.size()), 0);
    EXPECT_TRUE(v.GetMessage() == Message(m));

    Variant empty;
    empty.SetMessage(Message());
    EXPECT_EQ(empty.GetSize(), 4u);
    EXPECT_TRUE(empty.GetMessage().IsEmpty());
    EXPECT_TRUE(Variant(int32_t(3)).GetMessage().IsEmpty());
}

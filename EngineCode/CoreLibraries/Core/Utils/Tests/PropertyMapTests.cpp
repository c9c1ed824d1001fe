#include "EngineCode/CoreLibraries/Core/Utils/PropertyMap.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Built with Python's struct at authoring time for {"ab": int32 7, "name": string "xyz"}:
// struct.pack('<II', 1, 2)
//   + struct.pack('<I', 2) + pad(b'ab') + struct.pack('<II', 3, 1) + struct.pack('<I', 4) + pad(struct.pack('<i', 7))
//   + struct.pack('<I', 4) + pad(b'name') + struct.pack('<II', 6, 1) + struct.pack('<I', 3) + pad(b'xyz')
// where pad() appends zero bytes to a multiple of 4 in the aligned form only.
const Bytes k_Unaligned = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62,
                           0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00,
                           0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x6e, 0x61, 0x6d, 0x65, 0x06, 0x00, 0x00, 0x00,
                           0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7a};
const Bytes k_Aligned = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62,
                         0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                         0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x6e, 0x61, 0x6d, 0x65, 0x06, 0x00,
                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7a, 0x00};

PropertyMap Sample()
{
    PropertyMap map;
    map.Add("name", std::string("xyz"));
    map.Add("ab", int32_t(7));
    return map;
}

Bytes Image(const PropertyMap& map, bool aligned)
{
    Bytes out(map.GetImageSize(aligned), 0xCC);
    map.WriteImage(out.data(), aligned);
    return out;
}

void PutWord(Bytes& b, size_t at, uint32_t value)
{
    std::memcpy(b.data() + at, &value, 4);
}
} // namespace

TEST(PropertyMapImage, WritesGoldenBytesInBothForms)
{
    const PropertyMap map = Sample();
    EXPECT_EQ(Image(map, false), k_Unaligned);
    EXPECT_EQ(Image(map, true), k_Aligned);
    EXPECT_EQ(Image(PropertyMap(), true), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));

    // SaveToVector always sizes for the aligned form; the unaligned image leaves zeros behind.
    Bytes vec(100, 0xEE);
    map.SaveToVector(vec, false);
    ASSERT_EQ(vec.size(), k_Aligned.size());
    EXPECT_TRUE(std::equal(k_Unaligned.begin(), k_Unaligned.end(), vec.begin()));
    EXPECT_EQ(vec[53], 0);
    EXPECT_EQ(vec[55], 0);

    IOBuffer stream;
    EXPECT_TRUE(map.SaveToStream(stream, true));
    ASSERT_EQ(stream.GetSize(), k_Aligned.size());
    EXPECT_EQ(std::memcmp(stream.GetData(), k_Aligned.data(), k_Aligned.size()), 0);
}

TEST(PropertyMapImage, FormsAgreeWhenEverythingIsAMultipleOfFour)
{
    PropertyMap map;
    map.Add("abcd", int32_t(1));
    map.Add("abcd", int32_t(2));
    map.Add("rect", Rect(1, 2, 3, 4));
    map.Add("wxyz", std::string("12345678"));
    EXPECT_EQ(Image(map, false), Image(map, true));
}

TEST(PropertyMapImage, LoadsWhatItWrites)
{
    for (bool aligned : {false, true})
    {
        SCOPED_TRACE(aligned);
        PropertyMap inner;
        inner.Add("x", 1.5f);
        PropertyMap map = Sample();
        map.Add("nested", inner);
        map.Add("p", Point(1, 2));
        map.Add("d", 2.5);
        map.Add("raw", "a\0b", 3);
        PropertyMap back;
        ASSERT_TRUE(back.Load(Image(map, aligned), aligned));
        EXPECT_EQ(Image(back, aligned), Image(map, aligned));
        PropertyMap nested;
        ASSERT_EQ(back.Get("nested", &nested), 0);
        float x = 0;
        EXPECT_EQ(nested.Get("x", &x), 0);
        EXPECT_EQ(x, 1.5f);
    }
    IOBuffer buffer;
    buffer.Write(k_Unaligned.data(), k_Unaligned.size());
    PropertyMap fromBuffer;
    EXPECT_TRUE(fromBuffer.Load(buffer, false));
    int32_t ab = 0;
    EXPECT_EQ(fromBuffer.Get("ab", &ab), 0);
    EXPECT_EQ(ab, 7);
}

TEST(PropertyMapImage, RefusesImagesThatDoNotFitAndEndsEmpty)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> change;
        bool aligned;
    };
    const std::vector<Case> cases = {
        {"shorter than the header", [](Bytes& b) { b.resize(7); }, false},
        {"entry count beyond the bytes", [](Bytes& b) { PutWord(b, 4, 3); }, false},
        {"name longer than the rest", [](Bytes& b) { PutWord(b, 8, 1000); }, false},
        {"name length near 2^32", [](Bytes& b) { PutWord(b, 8, 0xFFFFFFFFu); }, false},
        {"type code 15", [](Bytes& b) { PutWord(b, 14, 15); }, false},
        {"type code negative", [](Bytes& b) { PutWord(b, 14, 0xFFFFFFFFu); }, false},
        {"last line claims more bytes than remain", [](Bytes& b) { PutWord(b, 46, 4); }, false},
        {"line size near 2^32", [](Bytes& b) { PutWord(b, 46, 0xFFFFFFFFu); }, false},
        {"more lines than bytes", [](Bytes& b) { PutWord(b, 42, 1000000); }, false},
        {"image cut inside the type word", [](Bytes& b) { b.resize(16); }, false},
        {"aligned padding runs past the end", [](Bytes& b) { b.resize(14); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes b = k_Unaligned;
        c.change(b);
        PropertyMap map = Sample();
        EXPECT_FALSE(map.Load(b, c.aligned));
        EXPECT_TRUE(map.IsEmpty());
    }
}

TEST(PropertyMapImage, EmptyAndNullInput)
{
    PropertyMap map = Sample();
    EXPECT_TRUE(map.Load(Bytes{1, 0, 0, 0, 0, 0, 0, 0}, false));
    EXPECT_TRUE(map.IsEmpty());
    map = Sample();
    EXPECT_FALSE(map.Load(nullptr, 8, false));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.Load(k_Unaligned.data(), 0, false));
}

TEST(PropertyMap, GetResultCodes)
{
    PropertyMap map;
    map.Add("f", 1.5f);
    map.Add("two", int32_t(1));
    map.Add("two", int32_t(2));
    struct Case
    {
        const char* name;
        int32_t index;
        int32_t result;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"two", 1, 0, 2},   {"two", 2, 3, -1},
        {"two", -1, 3, -1}, {"f", 0, 1, -1}, // a float is not an int: output unchanged
        {"none", 0, 2, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        int32_t value = -1;
        EXPECT_EQ(map.Get(c.name, &value, c.index), c.result);
        EXPECT_EQ(value, c.value);
        int32_t again = -1;
        EXPECT_EQ(map.GetInt(c.name, &again, c.index), c.result);
    }
}

TEST(PropertyMap, TypedRoundTrips)
{
    PropertyMap map;
    map.Add("b", true);
    map.Add("i8", int8_t(-3));
    map.Add("i16", int16_t(-300));
    map.Add("u32", uint32_t(0xFFFFFFFFu));
    map.Add("d", -0.5);
    map.Add("p", Point(1, 2));
    map.Add("r", Rect(1, 2, 3, 4));
    bool b = false;
    int8_t i8 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    double d = 0;
    Point p;
    Rect r;
    EXPECT_EQ(map.Get("b", &b), 0);
    EXPECT_EQ(map.Get("i8", &i8), 0);
    EXPECT_EQ(map.Get("i16", &i16), 0);
    EXPECT_EQ(map.Get("u32", &u32), 0);
    EXPECT_EQ(map.Get("d", &d), 0);
    EXPECT_EQ(map.Get("p", &p), 0);
    EXPECT_EQ(map.Get("r", &r), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(i8, -3);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(d, -0.5);
    EXPECT_TRUE(p.x == 1 && p.y == 2);
    EXPECT_TRUE(r.left == 1 && r.bottom == 4);
    int32_t asInt = 5;
    EXPECT_EQ(map.Get("u32", &asInt), 1); // int32 and uint32 are different codes
}

TEST(PropertyMap, TextsAreCutAtTheirFirstZero)
{
    PropertyMap map;
    map.Add("s", std::string("ab\0cd", 5));
    map.Add("raw", "xy\0z", 4);
    map.Add("empty", std::string());
    std::string s;
    EXPECT_EQ(map.Get("s", &s), 0);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(map.GetData("raw", &s), 0);
    EXPECT_EQ(s, "xy");
    EXPECT_EQ(map.Get("raw", &s), 1); // code 9 is not code 6
    EXPECT_EQ(map.Get("empty", &s), 0);
    EXPECT_EQ(s, "");
}

TEST(PropertyMap, NamesKeepOneTypeAndSetReplaces)
{
    PropertyMap map;
    map.Add("n", int32_t(1));
    map.Add("n", 2.0f); // relabels the entry; the int line stays
    float f = 0;
    EXPECT_EQ(map.Get("n", &f, 1), 0);
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(map.Get("n", &f, 0), 0); // the old 4-byte line now reads as a float
    map.Set("n", int32_t(9));
    int32_t i = 0;
    EXPECT_EQ(map.Get("n", &i, 0), 0);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(map.Get("n", &i, 1), 3);
    map.Set("raw", "abc", 3);
    std::string s;
    EXPECT_EQ(map.GetData("raw", &s), 0);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(map.Remove("n"), 0);
    EXPECT_EQ(map.Remove("n"), 2);
}

TEST(PropertyMap, SizeMismatchesAreReportedNotCopied)
{
    // A loaded image may hold a 2-byte line under the int32 code; copying it would over-read.
    Bytes b = k_Unaligned;
    PutWord(b, 22, 2);                       // the int32 line of "ab" claims 2 bytes ...
    b.erase(b.begin() + 28, b.begin() + 30); // ... and holds 2
    PropertyMap map;
    ASSERT_TRUE(map.Load(b, false));
    testsupport::AssertSink sink;
    int32_t value = -1;
    EXPECT_EQ(map.Get("ab", &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(sink.Contains("entryLine.m_Size == sizeof(*pnValue)"));
}

TEST(PropertyMap, LinesOwnTheirBytes)
{
    testsupport::AssertSink sink;
    {
        PropertyMap map;
        map.Add("raw", nullptr, 4);
        EXPECT_TRUE(map.IsEmpty());
        EXPECT_TRUE(sink.Contains("buffer"));
    }
    PropertyMap::ValueLine empty;
    PropertyMap::ValueLine copy(empty);
    EXPECT_EQ(copy.GetBuffer(), nullptr);
    EXPECT_TRUE(sink.Contains("other.m_Buffer"));

    PropertyMap original = Sample();
    PropertyMap copied = original;
    original.Set("name", std::string("changed"));
    std::string s;
    copied.Get("name", &s);
    EXPECT_EQ(s, "xyz");
}

#include "EngineCode/CoreLibraries/Core/IO/Patricia.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Entry
{
    const char* key;
    uint64_t value;
};

const std::vector<Entry>& SampleKeys()
{
    static const std::vector<Entry> keys = {
        {"ab", 1},
        {"abc", 2},
        {"Textures/Stone.dds", 3},
        {"textures/stone.png", 4},
        {"Textures/Wood.dds", 5},
        {"Sound\\Music\\theme.ogg", 0x123456789ABCDEF0ull},
        {"model_01-a:b", 7},
        {"x", 8},
        {"line\nbreak\r", 9},
    };
    return keys;
}

void BuildSample(Patricia& table)
{
    for (const Entry& entry : SampleKeys())
        ASSERT_TRUE(table.Insert(entry.key, entry.value)) << entry.key;
    table.Pack();
}

// The blob of a table, with the header's counts replaceable.
IOBuffer SavedBlob(const Patricia& table)
{
    IOBuffer blob;
    EXPECT_TRUE(table.Save(blob));
    blob.Seek(0, 0);
    return blob;
}

void PutWord(IOBuffer& blob, uint64_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        blob.GetData()[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

TEST(PatriciaTest, FindsKeysThroughTheCharacterMap)
{
    Patricia table;
    BuildSample(table);
    struct Case
    {
        const char* key;
        uint64_t value;
    };
    const Case cases[] = {
        {"ab", 1},
        {"abc", 2},                 // both a key and its prefix resolve
        {"AB", 1},                  // case
        {"TEXTURES\\STONE.DDS", 3}, // case and separators
        {"textures/stone.png", 4},
        {"Sound/Music/Theme.OGG", 0x123456789ABCDEF0ull},
        {"model_01-a#b", 7}, // unmapped bytes count as ":"
        {"model_01-a b", 7},
        {"x", 8},
        {"line\nbreak\r", 9},
        {"a", 0}, // prefix of keys, no key itself
        {"abcd", 0},
        {"abd", 0},
        {"Textures/Stone.dd", 0},
        {"Textures/Stone.ddss", 0},
        {"y", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Find(c.key), c.value) << (c.key ? c.key : "(null)");
}

TEST(PatriciaTest, SetReplacesOnlyExistingValues)
{
    Patricia table;
    BuildSample(table);
    EXPECT_TRUE(table.Set("ABC", 42));
    EXPECT_FALSE(table.Set("abcd", 43));
    EXPECT_EQ(table.Find("abc"), 42u);
    EXPECT_EQ(table.Find("ab"), 1u);
    EXPECT_EQ(table.Find("abcd"), 0u);
}

TEST(PatriciaTest, OverlongKeysAreRefusedAndNeverFound)
{
    Patricia table;
    const std::string longest(Patricia::k_MaxKey, 'k');
    const std::string tooLong(Patricia::k_MaxKey + 1, 'k');
    EXPECT_TRUE(table.Insert(longest.c_str(), 5));
    EXPECT_FALSE(table.Insert(tooLong.c_str(), 6));
    EXPECT_FALSE(table.Insert("", 6));
    table.Pack();
    EXPECT_EQ(table.Find(longest.c_str()), 5u);
    EXPECT_EQ(table.Find(tooLong.c_str()), 0u);
    EXPECT_EQ(table.Find(std::string(2000, 'k').c_str()), 0u);
}

TEST(PatriciaTest, SavedTablesLoadInBothByteOrders)
{
    Patricia table;
    BuildSample(table);
    for (bool bigEndian : {false, true})
    {
        IOBuffer blob;
        if (bigEndian)
            blob.SetBigEndian();
        ASSERT_TRUE(table.Save(blob));
        blob.Seek(0, 0);
        Patricia loaded;
        ASSERT_TRUE(loaded.Load(blob)) << bigEndian;
        EXPECT_EQ(loaded.GetNodeCount(), table.GetNodeCount());
        EXPECT_EQ(loaded.GetStringCount(), table.GetStringCount());
        EXPECT_EQ(loaded.GetLabelSize(), table.GetLabelSize());
        for (const Entry& entry : SampleKeys())
            EXPECT_EQ(loaded.Find(entry.key), entry.value) << entry.key;
    }
    // The counts are in the stream's order; a big-endian blob read little-endian is refused.
    IOBuffer big;
    big.SetBigEndian();
    table.Save(big);
    IOBuffer little;
    little.Write(big.GetData(), big.GetSize());
    little.Seek(0, 0);
    Patricia wrong;
    EXPECT_FALSE(wrong.Load(little));
}

TEST(PatriciaTest, DamagedBlobsAreRefusedAndLeaveAnEmptyTable)
{
    Patricia table;
    BuildSample(table);
    const IOBuffer good = SavedBlob(table);
    const uint64_t nodesAt = 12;
    const uint64_t labelsAt = nodesAt + uint64_t(table.GetNodeCount()) * Patricia::k_NodeSize;
    const uint64_t indexAt = labelsAt + table.GetLabelSize();
    const uint64_t lastNodeAt = labelsAt - Patricia::k_NodeSize;

    struct Case
    {
        const char* what;
        void (*damage)(IOBuffer& blob, uint64_t labelsAt, uint64_t indexAt, uint64_t lastNodeAt);
        const char* message;
    };
    const Case cases[] = {
        {"empty stream", [](IOBuffer& b, uint64_t, uint64_t, uint64_t) { b.SetSize(0); },
         "Patricia::Load: premature end of data."},
        {"header cut", [](IOBuffer& b, uint64_t, uint64_t, uint64_t) { b.SetSize(11); },
         "Patricia::Load: premature end of data."},
        {"1,000,001 nodes", [](IOBuffer& b, uint64_t, uint64_t, uint64_t) { PutWord(b, 0, 1000001); },
         "Patricia::Load: sanity check failed! nnodes=1000001, nstrings="},
        {"label size too large", [](IOBuffer& b, uint64_t, uint64_t, uint64_t) { PutWord(b, 8, 1000001); },
         "Patricia::Load: sanity check failed!"},
        {"cut inside the node records", [](IOBuffer& b, uint64_t labels, uint64_t, uint64_t) { b.SetSize(labels - 7); },
         "Patricia::Load: failed reading data. nnodes="},
        {"cut inside the string index", [](IOBuffer& b, uint64_t, uint64_t index, uint64_t) { b.SetSize(index + 1); },
         "Patricia::Load: failed reading data."},
        {"label offset outside the labels",
         [](IOBuffer& b, uint64_t, uint64_t, uint64_t last) { PutWord(b, last + 16, 0x7FFFFFFF); },
         "Patricia::Load: failed reading data."},
        {"labels without a final zero",
         [](IOBuffer& b, uint64_t, uint64_t index, uint64_t) { b.GetData()[index - 1] = 5; },
         "Patricia::Load: failed reading data."},
        {"child base that wraps",
         [](IOBuffer& b, uint64_t, uint64_t, uint64_t last) { PutWord(b, last + 8, 0xFFFFFFF0); },
         "Patricia::Load: failed reading data."},
        {"string index outside the labels",
         [](IOBuffer& b, uint64_t, uint64_t index, uint64_t) { PutWord(b, index, 0xFFFF); },
         "Patricia::Load: failed reading data."},
    };
    for (const Case& c : cases)
    {
        iotest::CapturedLog log;
        IOBuffer blob(good);
        blob.Seek(0, 0);
        c.damage(blob, labelsAt, indexAt, lastNodeAt);
        Patricia loaded;
        ASSERT_TRUE(loaded.Insert("ab", 1));
        EXPECT_FALSE(loaded.Load(blob)) << c.what;
        EXPECT_EQ(loaded.GetNodeCount(), 0u) << c.what;
        EXPECT_EQ(loaded.GetLabelSize(), 0u) << c.what;
        EXPECT_EQ(loaded.Find("ab"), 0u) << c.what;
        EXPECT_EQ(log.Count(c.message), 1u) << c.what;
    }
}

TEST(PatriciaTest, ManyKeysAllResolve)
{
    Patricia table;
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back("Data/Type" + std::to_string(i % 37) + "/Item_" + std::to_string(i) + ".res");
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(table.Insert(keys[i].c_str(), i + 1));
    table.Pack();
    IOBuffer blob = SavedBlob(table);
    Patricia loaded;
    ASSERT_TRUE(loaded.Load(blob));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(loaded.Find(keys[i].c_str()), i + 1) << keys[i];
    EXPECT_EQ(loaded.Find("Data/Type1/Item_1.re"), 0u);
    EXPECT_EQ(loaded.Find("Data/Type1/Item_99999.res"), 0u);
}

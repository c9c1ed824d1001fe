#include "EngineCode/CoreLibraries/Core/Utils/StatisticsCSV.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
class CsvStatsFileTest : public ::testing::Test
{
protected:
    CsvStatsFileTest() : m_Cwd(m_Dir.Path()) {}

    static std::string Read(const char* name) { return testsupport::ReadWholeFile(name); }
    static void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd;
};

TEST_F(CsvStatsFileTest, RowsBuildTheFile)
{
    struct Case
    {
        const char* name;
        std::string before; // existing "stats.csv"; "-" when there is none
        std::function<void(CsvStatsFile&)> fill;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"first row creates header and row", "-",
         [](CsvStatsFile& f)
         {
             f.SetValue("time", Variant(int32_t(5)), false);
             f.SetValue("Playfield", Variant("pf"), false);
         },
         "time;Playfield\n5;pf\n"},
        {"new column goes to the right, old rows stay", "time;Playfield\n5;pf\n",
         [](CsvStatsFile& f)
         {
             f.SetValue("Marker", Variant(int32_t(3)), false);
             f.SetValue("time", Variant(int32_t(6)), false);
         },
         "time;Playfield;Marker\n5;pf\n6;void;3\n"},
        {"file columns keep their order", "b;a\n1;2\n",
         [](CsvStatsFile& f)
         {
             f.SetValue("a", Variant(int32_t(7)), false);
             f.SetValue("b", Variant(int32_t(8)), false);
         },
         "b;a\n1;2\n8;7\n"},
        {"empty lines of old rows are dropped, no stale bytes remain", "x\n1\n\n\n\n2\n\n\n",
         [](CsvStatsFile& f) { f.SetValue("x", Variant(int32_t(3)), false); }, "x\n1\n2\n3\n"},
        {"last old row without line feed", "x\n1", [](CsvStatsFile& f) { f.SetValue("x", Variant(int32_t(2)), false); },
         "x\n1\n2\n"},
        {"empty existing file", "", [](CsvStatsFile& f) { f.SetValue("x", Variant(int32_t(2)), false); }, "x\n2\n"},
        {"value kinds use their display text", "-",
         [](CsvStatsFile& f)
         {
             f.SetValue("f", Variant(1.5f), false);
             f.SetValue("b", Variant(true), false);
             f.SetValue("l", Variant(int64_t(-9000000000)), false);
         },
         "f;b;l\n1.500000;true;-9000000000\n"},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove("stats.csv");
        std::filesystem::remove("stats.csv.old");
        if (c.before != "-")
            Write("stats.csv", c.before);
        CsvStatsFile file("stats");
        c.fill(file);
        EXPECT_TRUE(file.WriteRow()) << c.name;
        EXPECT_EQ(c.after, Read("stats.csv")) << c.name;
        EXPECT_EQ(c.before == "-" ? "" : c.before, Read("stats.csv.old")) << c.name;
    }
}

TEST_F(CsvStatsFileTest, DeltaColumnsWriteDifferences)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> totals;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"growing totals", {10, 15, 15}, "d\n10\n5\n0\n"},
        {"a counter going back", {7, 4}, "d\n7\n-3\n"},
        {"above 2^31 stays exact", {0x80000005u, 0x80000009u}, "d\n-2147483643\n4\n"},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove("delta.csv");
        CsvStatsFile file("delta");
        for (uint32_t total : c.totals)
        {
            file.SetValues({{"d", total}}, true);
            ASSERT_TRUE(file.WriteRow());
        }
        EXPECT_EQ(c.file, Read("delta.csv")) << c.name;
    }
}

TEST_F(CsvStatsFileTest, RowIsClearedAfterWriting)
{
    CsvStatsFile file("clear");
    file.SetValues({{"a", 1u}, {"b", 2u}}, false);
    ASSERT_TRUE(file.WriteRow());
    file.SetValue("b", Variant(int32_t(3)), false);
    ASSERT_TRUE(file.WriteRow());
    EXPECT_EQ("a;b\n1;2\nvoid;3\n", Read("clear.csv"));
    EXPECT_EQ("a;b\n1;2\n", Read("clear.csv.old"));
}

TEST_F(CsvStatsFileTest, NoColumnNoFile)
{
    CsvStatsFile file("empty");
    EXPECT_TRUE(file.WriteRow());
    EXPECT_FALSE(std::filesystem::exists("empty.csv"));
    EXPECT_FALSE(std::filesystem::exists("empty.csv.old"));
}

TEST_F(CsvStatsFileTest, UnwritableLocationFailsWithoutCreatingAFile)
{
    std::filesystem::create_directory("blocked.csv.old");
    CsvStatsFile blocked("blocked");
    blocked.SetValue("a", Variant(int32_t(1)), false);
    EXPECT_FALSE(blocked.WriteRow());
    EXPECT_FALSE(std::filesystem::exists("blocked.csv"));
}
} // namespace

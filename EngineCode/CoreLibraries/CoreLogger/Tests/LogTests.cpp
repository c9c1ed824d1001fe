#include "EngineCode/CoreLibraries/CoreLogger/Log.h"

#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
// File time of a UTC calendar time.
uint64_t FileTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    const int64_t seconds = static_cast<int64_t>(::timegm(&calendar));
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ull + static_cast<uint64_t>(millisecond) * 10000ull;
}

// A log folder for the registry, emptied again afterwards.
class LogFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { corelogger::SetLogFolder(m_Dir.Path().c_str()); }
    void TearDown() override { corelogger::SetLogFolder(""); }
    testsupport::TempDir m_Dir;
};
} // namespace

TEST(LogEntryTest, LinesCarryUtcTimeMillisecondsLevelAndThread)
{
    struct Case
    {
        int32_t level;
        const char* text;
        uint64_t time;
        uint32_t thread;
        const char* line;
    };
    const Case cases[] = {
        {2, "ready", FileTime(2014, 6, 5, 10, 2, 3, 45), 4711, "2014-06-05 10:02:03-0045 WRN [4711] ready\r\n"},
        {1, "go", FileTime(1999, 12, 31, 23, 59, 59, 999), 1, "1999-12-31 23:59:59-0999 INF [1] go\r\n"},
        {4, "", FileTime(2020, 2, 29, 0, 0, 0, 0), 7, "2020-02-29 00:00:00-0000 ERR [7] \r\n"},
        {3, "odd", FileTime(2020, 1, 1, 0, 0, 0, 1), 7, "2020-01-01 00:00:00-0001  [7] odd\r\n"},
    };
    for (const Case& c : cases)
    {
        const corelogger::LogEntry entry{c.level, c.time, c.text, c.thread, nullptr, nullptr};
        EXPECT_EQ(corelogger::FormatEntryLine(entry), c.line);
    }
    const corelogger::LogEntry longEntry{1,      FileTime(2020, 1, 1, 0, 0, 0, 0), std::string(9000, 'x'), 1, nullptr,
                                         nullptr};
    EXPECT_EQ(corelogger::FormatEntryLine(longEntry).size(), 4095u);
}

TEST_F(LogFolderTest, EntriesGoToTheFileOfTheirUtcDay)
{
    corelogger::Log log("Net");
    log.Append(1, "before midnight", FileTime(2014, 6, 5, 23, 59, 59, 900), 10);
    log.Append(2, "after midnight", FileTime(2014, 6, 6, 0, 0, 0, 100), 11);
    log.Append(1, "a year later", FileTime(2015, 6, 6, 8, 0, 0, 0), 12);
    log.WritePendingEntries();
    log.Append(1, "same day again", FileTime(2015, 6, 6, 9, 0, 0, 0), 12);
    log.WritePendingEntries();
    log.Append(1, "new file day", FileTime(2015, 6, 7, 9, 0, 0, 0), 12);
    log.WritePendingEntries();
    // A later log of the same day continues its file.
    corelogger::Log again("Net");
    again.Append(4, "second run", FileTime(2014, 6, 6, 12, 0, 0, 0), 13);
    again.WritePendingEntries();

    struct Case
    {
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"Net-2014-06-05.txt", "-- Log started --\r\n2014-06-05 23:59:59-0900 INF [10] before midnight\r\n"},
        {"Net-2014-06-06.txt", "-- Log started --\r\n2014-06-06 00:00:00-0100 WRN [11] after midnight\r\n"
                               "-- Log started --\r\n2014-06-06 12:00:00-0000 ERR [13] second run\r\n"},
        {"Net-2015-06-06.txt", "-- Log started --\r\n2015-06-06 08:00:00-0000 INF [12] a year later\r\n"
                               "2015-06-06 09:00:00-0000 INF [12] same day again\r\n"},
        {"Net-2015-06-07.txt", "-- Log started --\r\n2015-06-07 09:00:00-0000 INF [12] new file day\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::ReadWholeFile(m_Dir.File(c.file)), c.content) << c.file;
}

TEST_F(LogFolderTest, TrimKeepsFiveHundredAndWhatReadersStandOn)
{
    corelogger::Log log("Trim");
    const uint64_t start = FileTime(2014, 1, 1, 0, 0, 0, 0);
    for (uint32_t i = 0; i < 599; ++i)
        log.Append(1, ("e" + std::to_string(i)).c_str(), start + i * 10000ull, 1);
    EXPECT_EQ(log.GetEntryCount(), 600u);
    log.WritePendingEntries();
    EXPECT_EQ(log.GetEntryCount(), corelogger::Log::k_KeptEntries);

    // A reader standing 500 entries back holds them while 100 more arrive and are written.
    corelogger::LogReader reader(log, 10000);
    for (uint32_t i = 0; i < 100; ++i)
        log.Append(1, "more", start + (600 + i) * 10000ull, 1);
    log.WritePendingEntries();
    EXPECT_EQ(log.GetEntryCount(), 600u);
    const corelogger::LogEntry* first = reader.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "e99");
    // Once the reader moved on, the entries before it may go.
    for (int i = 0; i < 50; ++i)
        reader.Next();
    log.WritePendingEntries();
    EXPECT_EQ(log.GetEntryCount(), 600u - 51u);
}

TEST_F(LogFolderTest, TrimFollowsPositionsEvenWhenTheClockGoesBack)
{
    corelogger::Log log("Clock");
    const uint64_t late = FileTime(2014, 1, 1, 12, 0, 0, 0);
    for (uint32_t i = 0; i < 520; ++i)
        log.Append(1, "late", late + i * 10000ull, 1);
    corelogger::LogReader reader(log, 5);
    // Clock set back: newer entries with older times.
    for (uint32_t i = 0; i < 30; ++i)
        log.Append(1, "early", late - 3600ull * 10000000ull, 1);
    log.WritePendingEntries();
    // Memory stays bounded although the newest entries look older than the rest.
    EXPECT_EQ(log.GetEntryCount(), corelogger::Log::k_KeptEntries);
    // Every entry from the reader's on survived; reading them touches only live entries.
    uint32_t seen = 0;
    while (const corelogger::LogEntry* entry = reader.Next())
    {
        EXPECT_EQ(entry->text, "late");
        ++seen;
    }
    EXPECT_EQ(seen, 6u);
}

TEST(LogReaderTest, BacklogIsCappedByTheLogAndFiveHundred)
{
    struct Case
    {
        uint32_t appended;
        uint32_t backlog;
        uint32_t returned;
    };
    const Case cases[] = {{0, 0, 1}, {3, 0, 1}, {3, 2, 3}, {3, 10, 4}, {700, 1000, 501}};
    for (const Case& c : cases)
    {
        corelogger::Log log("Reader");
        for (uint32_t i = 0; i < c.appended; ++i)
            log.Append(1, "x", 1, 1);
        corelogger::LogReader reader(log, c.backlog);
        log.Append(1, "after the reader", 1, 1); // not returned: past the end entry
        uint32_t returned = 0;
        while (reader.Next() != nullptr)
            ++returned;
        EXPECT_EQ(returned, c.returned) << c.appended << "/" << c.backlog;
        EXPECT_EQ(reader.Next(), nullptr);
    }
}

TEST_F(LogFolderTest, RegistryLogsToNamedLogsAndTheMaster)
{
    testsupport::AssertSink sink;
    corelogger::InitLogging(m_Dir.Path().c_str(), "Master");
    corelogger::Log* master = corelogger::GetMasterLog();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(corelogger::GetMasterName(), "Master");
    EXPECT_EQ(corelogger::GetLog("Other", false), nullptr);

    corelogger::LogTo("Other", 1, "value %d", 42);
    corelogger::Log* other = corelogger::GetLog("Other", false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetEntryCount(), 2u);
    EXPECT_EQ(master->GetEntryCount(), 2u); // copied to the master
    corelogger::LogTo("Master", 1, "to the master only");
    EXPECT_EQ(master->GetEntryCount(), 3u); // once, not twice, and no second "Master" log
    corelogger::LogMaster(2, "%s", "direct");
    EXPECT_EQ(master->GetEntryCount(), 4u);
    const std::string longText(20000, 'y');
    corelogger::LogMaster(1, "%s", longText.c_str());
    {
        corelogger::LogReader reader(*master, 0);
        EXPECT_EQ(reader.Next()->text.size(), 16299u);
    }

    EXPECT_FALSE(corelogger::AddLog(other));
    EXPECT_FALSE(corelogger::RemoveLog(master));
    EXPECT_TRUE(corelogger::RemoveLog(other));
    EXPECT_FALSE(corelogger::RemoveLog(other));
    EXPECT_EQ(corelogger::GetLog("Other", false), nullptr);
    corelogger::DestroyLog(other);

    corelogger::ShutdownLogging();
    EXPECT_EQ(corelogger::GetMasterLog(), nullptr);
    EXPECT_EQ(corelogger::GetLogFolder(), "");
    corelogger::LogMaster(1, "dropped without a master");
    corelogger::ShutdownLogging(); // a second shutdown does nothing
    corelogger::DestroyLog(nullptr);
    EXPECT_EQ(sink.CountContaining("log"), 1u);
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(LogFolderTest, TheWriterThreadWritesWithinAboutASecond)
{
    corelogger::Log* log = corelogger::CreateLog("Threaded");
    ASSERT_NE(log, nullptr);
    log->Append(1, "from the test");
    const std::string path = m_Dir.File("Threaded-");
    std::string content;
    for (int i = 0; i < 60 && content.find("from the test") == std::string::npos; ++i)
    {
        Thread::SleepMs(50);
        const uint64_t now = corelogger::GetSystemFileTime();
        const corelogger::LogEntry probe{0, now, "", 0, nullptr, nullptr};
        const corelogger::LogTime t = probe.GetTime(false);
        char name[64];
        std::snprintf(name, sizeof(name), "%04u-%02u-%02u.txt", t.year, t.month, t.day);
        content = testsupport::ReadWholeFile(path + name);
    }
    corelogger::DestroyLog(log);
    EXPECT_NE(content.find("INF ["), std::string::npos) << content;
    EXPECT_NE(content.find("] from the test\r\n"), std::string::npos) << content;
}

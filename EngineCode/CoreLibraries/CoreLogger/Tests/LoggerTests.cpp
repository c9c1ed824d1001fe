#include "EngineCode/CoreLibraries/CoreLogger/Logger.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::set<std::string> ListFolder(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

class RotationTest : public ::testing::Test
{
protected:
    void SetUp() override { IOFile::ClearPaths(); }
    void TearDown() override { IOFile::ClearPaths(); }
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

// Gives the file the local modification time 2014-03-03 14:05:09.
void StampModified(const char* path)
{
    tm local{};
    local.tm_year = 2014 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const time_t when = ::mktime(&local);
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

TEST_F(RotationTest, PreviousLogMovesIntoOldLogsNamedByItsTime)
{
    WriteFile("ClientLog.txt", "previous run");
    StampModified("ClientLog.txt");

    EXPECT_TRUE(corelogger::RotateLog("./ClientLog.txt"));
    EXPECT_EQ(ListFolder("."), std::set<std::string>{"OldLogs"});
    EXPECT_EQ(ListFolder("OldLogs"), std::set<std::string>{"ClientLog20140303140509.txt"});
    EXPECT_EQ(testsupport::ReadWholeFile("OldLogs/ClientLog20140303140509.txt"), "previous run");
    // Nothing to move the second time.
    EXPECT_FALSE(corelogger::RotateLog("./ClientLog.txt"));
}

TEST_F(RotationTest, LogsOfTheSameSecondAreAllKeptInTheirOrder)
{
    const std::vector<std::string> expected = {"ClientLog20140303140509.txt", "ClientLog20140303140509_01.txt",
                                                "ClientLog20140303140509_02.txt"};
    for (size_t run = 0; run < expected.size(); ++run)
    {
        WriteFile("ClientLog.txt", "run " + std::to_string(run));
        StampModified("ClientLog.txt");
        EXPECT_TRUE(corelogger::RotateLog("./ClientLog.txt"));
    }
    // Text order (the order the rotation deletes by) is the order of the runs.
    const std::set<std::string> names = ListFolder("OldLogs");
    ASSERT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
    for (size_t run = 0; run < expected.size(); ++run)
        EXPECT_EQ(testsupport::ReadWholeFile("OldLogs/" + expected[run]), "run " + std::to_string(run));
}

TEST_F(RotationTest, OnlyTheTenNewestRotatedFilesOfThatLogAreKept)
{
    ::mkdir("OldLogs", 0777);
    std::set<std::string> expected;
    for (int i = 1; i <= 12; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "ClientLog201401%02d120000.txt", i);
        WriteFile(std::string("OldLogs/") + name, "old");
        if (i > 2)
            expected.insert(name);
    }
    // Other logs and other extensions are not counted or touched.
    const char* others[] = {"DownloadErrors20140101120000.txt", "ClientLog20140101110000.bak"};
    for (const char* other : others)
    {
        WriteFile(std::string("OldLogs/") + other, "other");
        expected.insert(other);
    }
    EXPECT_FALSE(corelogger::RotateLog("./ClientLog.txt"));
    EXPECT_EQ(ListFolder("OldLogs"), expected);

    // With the file present the new rotation counts too: the oldest one more goes.
    WriteFile("ClientLog.txt", "now");
    EXPECT_TRUE(corelogger::RotateLog("./ClientLog.txt"));
    const std::set<std::string> after = ListFolder("OldLogs");
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_EQ(after.count("ClientLog20140103120000.txt"), 0u);
    EXPECT_EQ(after.count("ClientLog20140104120000.txt"), 1u);
}

TEST_F(RotationTest, RotationIgnoresSameNamedFilesUnderSearchPaths)
{
    ::mkdir("Data", 0777);
    ::mkdir("Data/OldLogs", 0777);
    WriteFile("Data/ClientLog.txt", "not ours");
    for (int i = 1; i <= 12; ++i)
        WriteFile("Data/OldLogs/ClientLog2014010" + std::to_string(i % 10) + "12000" + std::to_string(i / 10) + ".txt",
                  "x");
    ASSERT_TRUE(IOFile::AddPath("."));
    ASSERT_TRUE(IOFile::AddPath("Data"));
    EXPECT_FALSE(corelogger::RotateLog("./ClientLog.txt"));
    EXPECT_EQ(testsupport::ReadWholeFile("Data/ClientLog.txt"), "not ours");
    EXPECT_EQ(ListFolder("Data/OldLogs").size(), 12u);
}

TEST_F(RotationTest, SyncLogRotatesThenWritesLinesWithTheKindName)
{
    WriteFile("DownloadErrors.txt", "earlier");
    {
        corelogger::SyncLog log("./DownloadErrors.txt");
        EXPECT_EQ(ListFolder("OldLogs").size(), 1u);
        EXPECT_EQ(ListFolder(".").count("DownloadErrors.txt"), 0u) << "nothing is created before the first write";
        log.Write(3, "DownloadManager", "fetch failed");
        log.Write(7, "DownloadManager", "retrying");
        log.Write(2, "", "");
    }
    const std::string content = testsupport::ReadWholeFile("DownloadErrors.txt");
    const std::regex lines("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] ERROR: DownloadManager - fetch failed\r\n"
                           "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] INFO: DownloadManager - retrying\r\n"
                           "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] WARNING:  - \r\n");
    EXPECT_TRUE(std::regex_match(content, lines)) << content;
}

TEST(SyncLineTest, FormatIsFixed)
{
    tm local{};
    local.tm_year = 2014 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 2;
    local.tm_sec = 3;
    EXPECT_EQ(corelogger::FormatSyncLine(3, "src", "text", local), "[2014-06-05 09:02:03] ERROR: src - text\r\n");
    EXPECT_EQ(corelogger::FormatSyncLine(0, nullptr, nullptr, local), "[2014-06-05 09:02:03] INFO:  - \r\n");
    const std::string longText(5000, 'z');
    EXPECT_EQ(corelogger::FormatSyncLine(2, "s", longText.c_str(), local).size(), 4095u);
}

TEST(LoggerInterfacesTest, DefaultsAreStableAndReplaceable)
{
    corelogger::LoggerBase* first = corelogger::GetLogger();
    EXPECT_EQ(corelogger::GetLogger(), first);
    EXPECT_EQ(first->Operation3(), 0);
    EXPECT_EQ(first->Operation7(), 0);

    struct Recording : corelogger::ProgressDialogBase
    {
        void SetText(const char* text, int32_t length) override { last.assign(text, static_cast<size_t>(length)); }
        using corelogger::ProgressDialogBase::SetText;
        std::string last;
    } dialog;
    corelogger::SetProgressDialog(&dialog);
    std::ostringstream stream;
    stream << "step " << 3;
    corelogger::GetProgressDialog()->SetText(stream);
    EXPECT_EQ(dialog.last, "step 3");
    corelogger::GetProgressDialog()->SetText(std::string("done"));
    EXPECT_EQ(dialog.last, "done");
    corelogger::SetProgressDialog(nullptr);
    EXPECT_NE(corelogger::GetProgressDialog(), &dialog);
    EXPECT_EQ(corelogger::GetProgressDialog(), corelogger::GetProgressDialog());
}

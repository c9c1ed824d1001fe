#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace
{
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A fresh current folder searched as "." then "Data".
class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IOFile::ClearPaths();
        ::mkdir("Data", 0777);
        ASSERT_TRUE(IOFile::AddPath("."));
        ASSERT_TRUE(IOFile::AddPath("Data"));
    }
    void TearDown() override { IOFile::ClearPaths(); }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(BackupTest, LatestNumberIsTheLargestDecimalPrefix)
{
    struct Case
    {
        const char* files[4];
        const char* path;
        uint32_t latest;
    };
    const Case cases[] = {
        {{}, "none.txt", 0},
        {{"a.txt.bak.1", "a.txt.bak.7"}, "a.txt", 7},
        {{"b.txt.bak.12abc", "b.txt.bak.3"}, "b.txt", 12}, // decimal prefix
        {{"c.txt.bak.x", "c.txt.bak."}, "c.txt", 0},       // no digits count 0
        {{"Data/d.txt.bak.4", "d.txt.bak.2"}, "d.txt", 4}, // every search path counts
        {{"e.txt.bak.1.bak.9"}, "e.txt", 9},               // after the last ".bak."
        {{"f.txt.bak.99999999999"}, "f.txt", 0xFFFFFFFFu}, // capped, never wrapped
        {{"G.TXT.BAK.5"}, "g.txt", 5},                     // names match ignoring case
    };
    for (const Case& c : cases)
    {
        for (const char* file : c.files)
        {
            if (file != nullptr)
                WriteFile(file, "x");
        }
        EXPECT_EQ(IOFile::FindLatestBackup(c.path), c.latest) << c.path;
    }
    EXPECT_EQ(IOFile::FindLatestBackup(nullptr), 0u);
    EXPECT_EQ(IOFile::FindLatestBackup(""), 0u);
}

TEST_F(BackupTest, CreateCopiesBesideTheFileWithTheNextNumber)
{
    iotest::CapturedLog log;
    WriteFile("file", "current");
    WriteFile("file.bak.1", "one");
    WriteFile("file.bak.7", "seven");
    EXPECT_TRUE(IOFile::CreateBackup("file"));
    EXPECT_EQ(testsupport::ReadWholeFile("file.bak.8"), "current");
    EXPECT_EQ(testsupport::ReadWholeFile("file"), "current");

    // Found through a search path: the backup goes beside the real file.
    WriteFile("Data/deep.xml", "deep");
    EXPECT_TRUE(IOFile::CreateBackup("deep.xml"));
    EXPECT_EQ(testsupport::ReadWholeFile("Data/deep.xml.bak.1"), "deep");
    EXPECT_FALSE(FileExists("deep.xml.bak.1"));

    // An absolute path is found as given while search paths are set.
    const std::string absolute = m_Dir.File("abs.txt");
    WriteFile(absolute, "abs");
    WriteFile(absolute + ".bak.2", "old");
    EXPECT_TRUE(IOFile::CreateBackup(absolute.c_str()));
    EXPECT_EQ(testsupport::ReadWholeFile(absolute + ".bak.3"), "abs");

    // A missing file needs no backup.
    EXPECT_TRUE(IOFile::CreateBackup("missing"));
    EXPECT_FALSE(FileExists("missing.bak.1"));
    EXPECT_EQ(log.Count("Failed"), 0u);
}

TEST_F(BackupTest, FailedCreateLogsAndNumbersNeverWrap)
{
    iotest::CapturedLog log;
    ::mkdir("folder", 0777); // exists, but cannot be copied as a file
    EXPECT_FALSE(IOFile::CreateBackup("folder"));
    EXPECT_EQ(log.Count("Failed to create backup ./folder.bak.1 of file folder"), 1u);

    WriteFile("full", "x");
    WriteFile("full.bak.4294967295", "last");
    EXPECT_FALSE(IOFile::CreateBackup("full"));
    EXPECT_EQ(testsupport::ReadWholeFile("full.bak.4294967295"), "last");
    EXPECT_FALSE(FileExists("full.bak.0"));
    EXPECT_EQ(log.Count("Failed to create backup"), 2u);
}

TEST_F(BackupTest, DeleteAndRestoreTakeTheLatestBackup)
{
    iotest::CapturedLog log;
    EXPECT_FALSE(IOFile::DeleteBackup("file"));
    EXPECT_FALSE(IOFile::RestoreBackup("file"));
    EXPECT_TRUE(log.Take().empty()) << "no backup is no failure to log";

    WriteFile("file", "current");
    WriteFile("file.bak.1", "one");
    WriteFile("file.bak.7", "seven");
    EXPECT_TRUE(IOFile::RestoreBackup("file"));
    EXPECT_EQ(testsupport::ReadWholeFile("file"), "seven");
    EXPECT_FALSE(FileExists("file.bak.7"));
    EXPECT_EQ(IOFile::FindLatestBackup("file"), 1u);

    EXPECT_TRUE(IOFile::DeleteBackup("file"));
    EXPECT_FALSE(FileExists("file.bak.1"));
    EXPECT_EQ(testsupport::ReadWholeFile("file"), "seven");
    EXPECT_FALSE(IOFile::DeleteBackup("file"));

    // A backup under a search path is restored beside itself, even when the file is gone.
    WriteFile("Data/gone.cfg.bak.3", "saved");
    EXPECT_TRUE(IOFile::RestoreBackup("gone.cfg"));
    EXPECT_EQ(testsupport::ReadWholeFile("Data/gone.cfg"), "saved");
    EXPECT_EQ(log.Count("Failed"), 0u);
}

TEST_F(BackupTest, FailedDeleteAndRestoreAreLogged)
{
    iotest::CapturedLog log;
    // A non-empty folder named like the latest backup can be neither unlinked nor moved over
    // a folder that holds entries.
    ::mkdir("thing.bak.2", 0777);
    WriteFile("thing.bak.2/inside", "x");
    EXPECT_FALSE(IOFile::DeleteBackup("thing"));
    EXPECT_EQ(log.Count("Failed to delete backup thing.bak.2 of file thing"), 1u);
    ::mkdir("thing", 0777);
    WriteFile("thing/keep", "x");
    EXPECT_FALSE(IOFile::RestoreBackup("thing"));
    EXPECT_EQ(log.Count("Failed to restore backup thing.bak.2 of file thing"), 1u);
    EXPECT_TRUE(FileExists("thing/keep"));
}

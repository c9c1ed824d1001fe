#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { IOFile::ClearPaths(); }
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(FileSystemTest, CreateDirectoryLogsEachNewFolderOutermostFirst)
{
    iotest::CapturedLog log;
    EXPECT_TRUE(IOFile::CreateDirectory("outer\\middle\\inner\\"));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {"INFO: Created directory: outer\n", "INFO: Created directory: outer/middle\n",
                              "INFO: Created directory: outer/middle/inner\n"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(lines[i].find(" IOFIle - "), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
    struct stat info;
    ASSERT_EQ(::stat("outer/middle/inner", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    EXPECT_TRUE(IOFile::CreateDirectory("outer\\middle\\inner\\"));
    EXPECT_TRUE(log.Take().empty()) << "existing folders are not logged";

    WriteFile("blocker", "file");
    WriteFile("blocker2", "file");
    EXPECT_FALSE(IOFile::CreateDirectory("blocker/sub"));
    EXPECT_FALSE(IOFile::CreateDirectory("blocker2"));
    EXPECT_EQ(log.Count("CODEERROR: IOFIle - INFO: Failed to create directory: blocker\n"), 1u);
    EXPECT_EQ(log.Count("CODEERROR: IOFIle - INFO: Failed to create directory: blocker2\n"), 1u);
}

TEST_F(FileSystemTest, ModificationTimes)
{
    WriteFile("stamp.txt", "t");
    timespec times[2] = {{10, 0}, {10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "stamp.txt", times, 0), 0);
    EXPECT_EQ(IOFile::GetModificationTime("stamp.txt"), 10);
    EXPECT_EQ(IOFile::GetModificationTime("STAMP.TXT"), 10);
    EXPECT_EQ(IOFile::GetModificationTime(""), 0);
    EXPECT_EQ(IOFile::GetModificationTime(nullptr), 0);
    EXPECT_EQ(IOFile::GetModificationTime("absent.txt"), 0);

    struct Case
    {
        uint64_t fileTime;
        int64_t seconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {116444736000000000ull, 0, 0},
        {116444736100000000ull, 10, 0},
        {116444736100000001ull, 10, 100},
        {116444736000000000ull + 13000000000ull * 10000000ull, 13000000000, 0}, // beyond 2038
        {116444735990000000ull, -1, 0},                                         // before 1970
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(IOFile::SetModificationTime("stamp.txt", uint32_t(c.fileTime), uint32_t(c.fileTime >> 32)))
            << c.fileTime;
        struct stat info;
        ASSERT_EQ(::stat("stamp.txt", &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, c.seconds) << c.fileTime;
        EXPECT_EQ(info.st_mtim.tv_nsec, c.nanoseconds) << c.fileTime;
        EXPECT_EQ(IOFile::GetModificationTime("stamp.txt"), c.seconds) << c.fileTime;
    }
    EXPECT_FALSE(IOFile::SetModificationTime("absent.txt", 0, 0));
    EXPECT_FALSE(Exists("absent.txt")) << "setting a time never creates the file";
}

TEST_F(FileSystemTest, CopyMoveAndLink)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // files present before
        int operation; // 0 copy, 1 move, 2 hard link (from existing to target)
        std::string existing;
        std::string target;
        bool succeeds;
        std::vector<std::pair<std::string, std::string>> after; // path, content ("" = must be absent)
    };
    const Case cases[] = {
        {"copy into a new folder",
         {{"src", "S"}},
         0,
         "src",
         "new\\dir\\dst",
         true,
         {{"src", "S"}, {"new/dir/dst", "S"}}},
        {"copy overwrites", {{"src", "S"}, {"dst", "old old"}}, 0, "src", "dst", true, {{"dst", "S"}}},
        {"copy onto itself keeps the file", {{"src", "S"}}, 0, "src", "SRC", false, {{"src", "S"}}},
        {"copy of a missing file", {}, 0, "none", "dst", false, {{"dst", ""}}},
        {"move replaces", {{"src", "S"}, {"dst", "D"}}, 1, "src", "dst", true, {{"src", ""}, {"dst", "S"}}},
        {"move into a new folder", {{"src", "S"}}, 1, "src", "a/b/dst", true, {{"src", ""}, {"a/b/dst", "S"}}},
        {"move of a missing file", {{"dst", "D"}}, 1, "none", "dst", false, {{"dst", "D"}}},
        {"link replaces a file", {{"src", "S"}, {"dst", "D"}}, 2, "src", "dst", true, {{"src", "S"}, {"dst", "S"}}},
        {"link onto itself keeps the file", {{"src", "S"}}, 2, "src", "src", true, {{"src", "S"}}},
        {"link to a missing file keeps the target", {{"dst", "D"}}, 2, "none", "dst", false, {{"dst", "D"}}},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDirectory cwd(dir.Path());
        for (const auto& [path, content] : c.before)
            WriteFile(path, content);
        bool result = false;
        if (c.operation == 0)
            result = IOFile::Copy(c.existing.c_str(), c.target.c_str());
        else if (c.operation == 1)
            result = IOFile::Move(c.existing.c_str(), c.target.c_str());
        else
            result = IOFile::CreateHardLink(c.target.c_str(), c.existing.c_str());
        EXPECT_EQ(result, c.succeeds) << c.name;
        for (const auto& [path, content] : c.after)
        {
            if (content.empty())
            {
                EXPECT_FALSE(Exists(path)) << c.name << ": " << path;
            }
            else
                EXPECT_EQ(testsupport::ReadWholeFile(path), content) << c.name << ": " << path;
        }
    }

    WriteFile("linked", "L");
    ASSERT_TRUE(IOFile::CreateHardLink("second", "linked"));
    struct stat info;
    ASSERT_EQ(::stat("linked", &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    const std::string tooLong(1024, 'x');
    EXPECT_FALSE(IOFile::Copy("linked", tooLong.c_str()));
    EXPECT_FALSE(IOFile::Move(tooLong.c_str(), "x"));
    EXPECT_FALSE(IOFile::Copy(m_Dir.Path().c_str(), "folder-copy")) << "folders are not copied";
}

TEST_F(FileSystemTest, DeleteDirectoryNeverFollowsLinks)
{
    testsupport::TempDir outside;
    WriteFile(outside.File("keep.txt"), "keep");
    ASSERT_TRUE(IOFile::CreateDirectory("tree/a/b"));
    WriteFile("tree/top.txt", "t");
    WriteFile("tree/a/b/deep.txt", "d");
    ASSERT_EQ(::symlink(outside.Path().c_str(), "tree/a/link"), 0);

    EXPECT_TRUE(IOFile::DeleteDirectory("TREE"));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(testsupport::ReadWholeFile(outside.File("keep.txt")), "keep");

    ASSERT_TRUE(IOFile::CreateDirectory("kept/sub"));
    WriteFile("kept/sub/f", "f");
    EXPECT_TRUE(IOFile::DeleteDirectoryContents("kept"));
    EXPECT_TRUE(IOFile::DirectoryExists("kept"));
    EXPECT_FALSE(IOFile::DirectoryHasEntries("kept"));

    EXPECT_FALSE(IOFile::DeleteDirectoryContents(""));
    EXPECT_FALSE(IOFile::DeleteDirectoryContents("missing"));
    EXPECT_FALSE(IOFile::DeleteDirectory("missing"));
}

TEST_F(FileSystemTest, PathQueries)
{
    ASSERT_TRUE(IOFile::CreateDirectory("empty"));
    ASSERT_TRUE(IOFile::CreateDirectory("full"));
    WriteFile("full/f", "f");
    WriteFile("plain", "p");
    struct Case
    {
        const char* path;
        bool exists;
        bool isDirectory;
        bool hasEntries;
    };
    const Case cases[] = {
        {"empty", true, true, false}, // "." and ".." do not count as entries
        {"full", true, true, true},       {"FULL\\", true, true, true}, {"plain", true, false, false},
        {"missing", false, false, false}, {"", false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IOFile::PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(IOFile::DirectoryExists(c.path), c.isDirectory) << c.path;
        EXPECT_EQ(IOFile::DirectoryHasEntries(c.path), c.hasEntries) << c.path;
    }
    EXPECT_FALSE(IOFile::PathExists(nullptr));
    EXPECT_FALSE(IOFile::DirectoryExists(nullptr));

    const std::string longAbsolute = "/" + std::string(260, 'a');
    struct AbsoluteCase
    {
        const char* path;
        bool absolute;
    };
    const AbsoluteCase absolutes[] = {
        {"/usr/lib", true}, {"\\\\server\\share", true},   {"Data/x", false}, {"./x", false},
        {"", false},        {longAbsolute.c_str(), false}, {nullptr, false}};
    for (const AbsoluteCase& c : absolutes)
        EXPECT_EQ(IOFile::IsAbsolutePath(c.path), c.absolute) << (c.path ? c.path : "(null)");

    char real[PATH_MAX];
    ASSERT_NE(::realpath(m_Dir.Path().c_str(), real), nullptr);
    EXPECT_EQ(IOFile::GetCurrentDirectory(), real);
}

TEST_F(FileSystemTest, GetParentDirectory)
{
    struct Case
    {
        const char* path;
        uint32_t capacity;
        bool succeeds;
        const char* parent;
    };
    const Case cases[] = {
        {"a/b/c.txt", 64, true, "a/b"}, {"a\\b\\c.txt", 64, true, "a\\b"},
        {"a/b\\c", 64, true, "a/b"},    {"a\\b/c", 64, true, "a\\b"},
        {"/c", 64, true, ""},           {"c.txt", 64, false, ""},
        {"a/b/c.txt", 4, true, "a/b"},  {"a/b/c.txt", 3, false, ""},
    };
    for (const Case& c : cases)
    {
        char destination[64] = "";
        EXPECT_EQ(IOFile::GetParentDirectory(c.path, destination, c.capacity), c.succeeds) << c.path;
        if (c.succeeds)
        {
            EXPECT_STREQ(destination, c.parent) << c.path;
        }
    }
    testsupport::AssertSink sink;
    char destination[8];
    EXPECT_FALSE(IOFile::GetParentDirectory(nullptr, destination, 8));
    EXPECT_TRUE(sink.Contains("pName != nullptr"));
    EXPECT_FALSE(IOFile::GetParentDirectory("a/b", nullptr, 8));
    EXPECT_TRUE(sink.Contains("pDest != nullptr"));
}

TEST_F(FileSystemTest, VolumeQueries)
{
    WriteFile("here.txt", "h");
    EXPECT_GT(IOFile::GetFreeSpace("here.txt", 0), 0u);
    EXPECT_EQ(IOFile::GetFreeSpace("absent.txt", 0), 0u) << "a path that does not resolve";
    EXPECT_GT(IOFile::GetFreeSpace(), 0u);
    EXPECT_GT(IOFile::GetFreeSpace(m_Dir.Path().c_str()), 0u);
    EXPECT_EQ(IOFile::GetFreeSpace("no/such/folder"), 0u);

    testsupport::AssertSink sink;
    const uint32_t sector = IOFile::GetSectorSize(m_Dir.Path().c_str());
    EXPECT_GE(sector, 512u);
    EXPECT_EQ(sector & (sector - 1), 0u) << "a power of two";
    EXPECT_EQ(IOFile::GetSectorSize((m_Dir.Path() + "/not/yet/made").c_str()), sector);
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_GE(IOFile::GetSectorSize(nullptr), 512u);
    EXPECT_TRUE(sink.Contains("pDirName != 0"));
    sink.Clear();
    EXPECT_GE(IOFile::GetSectorSize("orphan"), 512u);
    EXPECT_EQ(sink.CountContaining("false"), 1u) << "a missing folder with no parent";
}

TEST_F(FileSystemTest, PositionedTransfersLeaveThePointerAlone)
{
    IOFile file;
    ASSERT_TRUE(file.Open("pos.bin", e_IORead | e_IOWrite | e_IOCreate | e_IOLiteralPath | e_IORandomAccess));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    ASSERT_TRUE(file.Seek(2, 0));
    EXPECT_EQ(file.WriteAt("AB", 5, 2), 2u);
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(buffer, 4, 4), 4u);
    EXPECT_STREQ(buffer, "4AB7");
    EXPECT_EQ(file.Tell(), 2u);
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(file.ReadAt(buffer, 8, 4), 2u) << "two bytes are left at offset 8";
    EXPECT_TRUE(file.HasError());
    EXPECT_EQ(file.GetLastStatus(), uint32_t(e_IOStatusEndOfFile));
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile("pos.bin"), "01234AB789");

    testsupport::AssertSink sink;
    ASSERT_TRUE(file.Open("pos.bin", e_IORead | e_IOLiteralPath));
    EXPECT_EQ(file.WriteAt("x", 0, 1), 0u);
    EXPECT_TRUE(sink.Contains("CanWrite()"));
    EXPECT_EQ(file.ReadAt(nullptr, 0, 3), 0u);
    EXPECT_TRUE(sink.Contains("numBytes == 0 || buffer != 0"));
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile("pos.bin"), "01234AB789");
}

TEST_F(FileSystemTest, AppendOnlyAndExclusiveOpens)
{
    WriteFile("log.txt", "start;");
    IOFile appender;
    ASSERT_TRUE(appender.Open("log.txt", e_IOWrite | e_IOAppendOnly | e_IOLiteralPath));
    ASSERT_TRUE(appender.Seek(0, 0));
    EXPECT_TRUE(appender.WriteStringRaw("end", false));
    appender.Close();
    EXPECT_EQ(testsupport::ReadWholeFile("log.txt"), "start;end") << "append-only writes ignore the pointer";

    IOFile first;
    IOFile second;
    IOFile shared;
    ASSERT_TRUE(first.Open("block.bin", e_IORead | e_IOWrite | e_IOLiteralPath | e_IOExclusive));
    int32_t error = 0;
    EXPECT_FALSE(second.Open("block.bin", e_IORead | e_IOWrite | e_IOLiteralPath | e_IOExclusive, &error));
    EXPECT_EQ(error, EBUSY);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(shared.Open("block.bin", e_IORead | e_IOLiteralPath));
    first.Close();
    EXPECT_TRUE(second.Open("block.bin", e_IORead | e_IOWrite | e_IOLiteralPath | e_IOExclusive));
}

TEST_F(FileSystemTest, MasterThreadsAreWarnedAboutBlockingCalls)
{
    iotest::CapturedLog log;
    WriteFile("m.txt", "m");
    struct Call
    {
        bool master;
        bool open; // else search
        const char* warning;
    };
    const Call calls[] = {
        {true, true, "CODEWARNING: Main - IOFile::Open(m.txt) is called on a master thread."},
        {true, false, "CODEWARNING: Main - IOFile::Search() is called on a master thread."},
        {false, true, nullptr},
        {false, false, nullptr},
    };
    for (const Call& c : calls)
    {
        Thread::SetMasterThread(c.master);
        if (c.open)
        {
            IOFile file;
            EXPECT_TRUE(file.Open("m.txt", e_IORead | e_IOLiteralPath));
        }
        else
        {
            IOFileSearch search("*.txt", e_IOLiteralPath);
            EXPECT_TRUE(IOFile::Search(search));
        }
        Thread::SetMasterThread(false);
        const std::vector<std::string> lines = log.Take();
        if (c.warning == nullptr)
        {
            EXPECT_TRUE(lines.empty());
        }
        else
        {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
        }
    }
}

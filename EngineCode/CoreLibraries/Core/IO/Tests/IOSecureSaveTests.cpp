#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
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

class SecureSaveTest : public ::testing::Test
{
protected:
    void SetUp() override { IOFile::ClearPaths(); }
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

constexpr uint32_t k_SecureCreate = e_IOWrite | e_IOCreate | e_IOSecureSave | e_IOLiteralPath;
constexpr uint32_t k_SecureUpdate = e_IOWrite | e_IOSecureSave | e_IOLiteralPath;
} // namespace

TEST_F(SecureSaveTest, TargetChangesOnlyAtACleanClose)
{
    struct Case
    {
        const char* name;
        const char* oldContent; // null: no target before
        uint32_t flags;
        std::string written;
        std::string finalContent;
    };
    const Case cases[] = {
        {"create a missing file", nullptr, k_SecureCreate, "fresh", "fresh"},
        {"create replaces", "old content", k_SecureCreate, "new", "new"},
        {"update continues from the old content", "old;", k_SecureUpdate, "more", "old;more"},
        {"read and update", "abc", k_SecureUpdate | e_IORead, "d", "abcd"},
    };
    for (const Case& c : cases)
    {
        ::unlink("target.dat");
        if (c.oldContent)
            WriteFile("target.dat", c.oldContent);
        IOFile file;
        ASSERT_TRUE(file.Open("target.dat", c.flags)) << c.name;
        EXPECT_TRUE(Exists("target.dat.tmp")) << c.name;
        EXPECT_EQ(file.Write(c.written.data(), c.written.size()), c.written.size()) << c.name;
        if (c.oldContent)
            EXPECT_EQ(testsupport::ReadWholeFile("target.dat"), c.oldContent) << c.name << ": untouched while open";
        else
            EXPECT_FALSE(Exists("target.dat")) << c.name << ": exists only after Close";
        EXPECT_TRUE(file.Close()) << c.name;
        EXPECT_EQ(file.GetFlags(), 0u) << c.name;
        EXPECT_EQ(testsupport::ReadWholeFile("target.dat"), c.finalContent) << c.name;
        EXPECT_FALSE(Exists("target.dat.tmp")) << c.name;
    }

    // The object is reusable with fresh flags: a plain open no longer saves securely.
    IOFile file;
    ASSERT_TRUE(file.Open("target.dat", k_SecureCreate));
    file.Close();
    ASSERT_TRUE(file.Open("target.dat", e_IOWrite | e_IOLiteralPath));
    file.WriteStringRaw("!", false);
    EXPECT_FALSE(Exists("target.dat.tmp"));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadWholeFile("target.dat"), "!");
}

TEST_F(SecureSaveTest, UpdatingAMissingFileFails)
{
    iotest::CapturedLog log;
    IOFile file;
    int32_t error = 0;
    EXPECT_FALSE(file.Open("absent.dat", k_SecureUpdate, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(Exists("absent.dat"));
    EXPECT_FALSE(Exists("absent.dat.tmp"));
    EXPECT_EQ(log.Count("CODEWARNING: IOFIle - Couldn't create secure mode preserving copy absent.dat.tmp, errno 2\n"),
              1u);
}

TEST_F(SecureSaveTest, AFailedWriteDeletesTheTemporaryFile)
{
    iotest::CapturedLog log;
    struct Case
    {
        const char* name;
        uint32_t flags;
    };
    const Case cases[] = {{"keep.dat", k_SecureCreate}, {"keep2.dat", k_SecureUpdate}};
    for (const Case& c : cases)
    {
        WriteFile(c.name, "the old bytes");
        IOFile file;
        ASSERT_TRUE(file.Open(c.name, c.flags)) << c.name;
        EXPECT_TRUE(file.WriteUInt32(0x01020304)) << c.name;
        // What a typed writer's short write leaves behind: some bytes out, the error flag set.
        EXPECT_EQ(file.Write(nullptr, 4), 0u) << c.name;
        EXPECT_TRUE(file.HasError()) << c.name;
        EXPECT_TRUE(file.WriteStringRaw("later", false)) << c.name;
        EXPECT_FALSE(file.Close()) << c.name;
        EXPECT_EQ(testsupport::ReadWholeFile(c.name), "the old bytes") << c.name;
        EXPECT_FALSE(Exists(std::string(c.name) + ".tmp")) << c.name;
    }
    EXPECT_EQ(log.Count("CODEWARNING: IOFIle - Failed to save file keep.dat.tmp, deleting it.\n"), 1u);
    EXPECT_EQ(log.Count("CODEWARNING: IOFIle - Failed to save file keep2.dat.tmp, deleting it.\n"), 1u);
}

namespace
{
// Runs a secure save in a child process whose files may not grow past `limit` bytes (the write
// that crosses it comes back short, SIGXFSZ being ignored). The exit code carries the checks
// the child made; the parent checks the target.
int SaveInLimitedChild(const char* path, uint32_t flags, size_t bytes, rlim_t limit)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            ::_exit(90);
        IOFile file;
        if (!file.Open(path, flags))
            ::_exit(91);
        const std::string payload(bytes, 'n');
        int code = 0;
        if (file.Write(payload.data(), payload.size()) == payload.size() && bytes > limit)
            code |= 1; // a write crossing the limit must come back short
        bool typedWritesFailed = false;
        for (int i = 0; i < 2000; ++i) // typed writes cross the limit or follow a failure
            typedWritesFailed = !file.WriteUInt32(0xDEADBEEF) || typedWritesFailed;
        if (!file.HasError() || !typedWritesFailed)
            code |= 2;
        if (file.GetLastStatus() != e_IOStatusOther)
            code |= 4; // a full file is not a full disk
        if (file.Close())
            code |= 8; // Close must report the failure
        if (::access((std::string(path) + ".tmp").c_str(), F_OK) == 0)
            code |= 16; // the temporary file must be gone
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return WEXITSTATUS(status);
}
} // namespace

TEST_F(SecureSaveTest, WritesCutShortByTheFileSizeLimitLeaveTheTargetAlone)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        size_t bytes;
    };
    const Case cases[] = {
        {"create", k_SecureCreate, 100000},
        {"update", k_SecureUpdate, 100000},
        {"typed writes only", k_SecureCreate, 4096},
    };
    std::string old;
    for (int i = 0; i < 200; ++i)
        old += "old line " + std::to_string(i) + "\n";
    for (const Case& c : cases)
    {
        WriteFile("limited.dat", old);
        EXPECT_EQ(SaveInLimitedChild("limited.dat", c.flags, c.bytes, 8192), 0) << c.name;
        EXPECT_EQ(testsupport::ReadWholeFile("limited.dat"), old) << c.name << ": byte-identical";
        EXPECT_FALSE(Exists("limited.dat.tmp")) << c.name;
    }
}

TEST_F(SecureSaveTest, ReadersSeeOnlyWholeOldOrNewContent)
{
    const std::string first(3000, 'a');
    const std::string second = std::string(5000, 'b') + "end";
    WriteFile("polled.dat", first);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::string tornSample;
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                const std::string seen = testsupport::ReadWholeFile("polled.dat");
                if (seen != first && seen != second)
                {
                    if (torn.fetch_add(1) == 0)
                        tornSample = seen.substr(0, 40) + "... (" + std::to_string(seen.size()) + " bytes)";
                }
                reads.fetch_add(1);
            }
        });
    int failedSaves = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const std::string& content = (i % 2 == 0) ? second : first;
        IOFile file;
        if (!file.Open("polled.dat", k_SecureCreate) || file.Write(content.data(), content.size()) != content.size() ||
            !file.Close())
            ++failedSaves;
    }
    done = true;
    reader.join();
    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(torn.load(), 0) << tornSample;
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(testsupport::ReadWholeFile("polled.dat"), first);
}

TEST_F(SecureSaveTest, BackupOfTheReplacedTarget)
{
    WriteFile("file", "version 1");
    WriteFile("file.bak.1", "b1");
    WriteFile("file.bak.7", "b7");
    WriteFile("file.bak.x", "not numbered");
    IOFile file;
    ASSERT_TRUE(file.Open("file", k_SecureCreate | e_IOKeepBackup));
    file.WriteStringRaw("version 2", false);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadWholeFile("file"), "version 2");
    EXPECT_EQ(testsupport::ReadWholeFile("file.bak.8"), "version 1");
    EXPECT_EQ(testsupport::ReadWholeFile("file.bak.7"), "b7");

    // Nothing to back up: the save goes ahead.
    ASSERT_TRUE(file.Open("newfile", k_SecureCreate | e_IOKeepBackup));
    file.WriteStringRaw("n", false);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadWholeFile("newfile"), "n");
    EXPECT_FALSE(Exists("newfile.bak.1"));

    EXPECT_TRUE(IOFile::BackupFile("absent"));
    EXPECT_FALSE(IOFile::BackupFile(""));
}

TEST_F(SecureSaveTest, FailedBackupOrRenameKeepsTheTarget)
{
    iotest::CapturedLog log;
    // No backup number is left above the largest one present.
    WriteFile("full", "old full");
    WriteFile("full.bak.4294967295", "last");
    IOFile file;
    ASSERT_TRUE(file.Open("full", k_SecureCreate | e_IOKeepBackup));
    file.WriteStringRaw("new full", false);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(testsupport::ReadWholeFile("full"), "old full");
    EXPECT_EQ(testsupport::ReadWholeFile("full.tmp"), "new full") << "kept after a failed backup";
    EXPECT_EQ(log.Count("Failed to create backup full.bak.4294967296 of file full"), 1u);

    // A folder in the target's place cannot be replaced by a file.
    ASSERT_TRUE(IOFile::CreateDirectory("folder"));
    WriteFile("folder/inside", "i");
    ASSERT_TRUE(file.Open("folder", k_SecureCreate));
    file.WriteStringRaw("first", false);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(log.Count("CODEWARNING: IOFIle - Failed to rename file folder.tmp to folder\n"), 1u);
    EXPECT_EQ(testsupport::ReadWholeFile("folder/inside"), "i");
    EXPECT_EQ(testsupport::ReadWholeFile("folder.tmp"), "first");
    // The next save of the same target overwrites the left-over temporary file.
    ASSERT_TRUE(file.Open("folder", k_SecureCreate));
    file.WriteStringRaw("2", false);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(testsupport::ReadWholeFile("folder.tmp"), "2");
}

TEST_F(SecureSaveTest, OverlongTemporaryNameIsRefused)
{
    testsupport::AssertSink sink;
    const std::string name(1020, 'n'); // fits as a path, not with ".tmp"
    IOFile file;
    int32_t error = 0;
    EXPECT_FALSE(file.Open(name.c_str(), k_SecureCreate, &error));
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_TRUE(sink.Contains("sizeof( aBuf ) > 1 + strlen( aBuf ) + strlen( suffix )"));
    EXPECT_FALSE(file.IsOpen());
}

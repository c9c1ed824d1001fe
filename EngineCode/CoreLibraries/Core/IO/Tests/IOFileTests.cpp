#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <regex>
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

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}
} // namespace

TEST(IOFileTest, OpenModes)
{
    struct Case
    {
        const char* name;
        bool fileExists;
        uint32_t flags;
        bool opens;
        uint64_t position;
        std::string contentAfterWritingXY;
        uint32_t stateBits;
    };
    const std::string hundred(100, 'h');
    const Case cases[] = {
        {"write appends at the end", true, e_IOWrite | e_IOLiteralPath, true, 100, hundred + "XY", e_IOStateWrite},
        {"write and create truncates", true, e_IOWrite | e_IOCreate | e_IOLiteralPath, true, 0, "XY", e_IOStateWrite},
        {"write creates a missing file", false, e_IOWrite | e_IOLiteralPath, true, 0, "XY", e_IOStateWrite},
        {"read of a missing file fails", false, e_IORead | e_IOLiteralPath, false, 0, "", 0},
        {"read starts at the beginning", true, e_IORead | e_IOLiteralPath, true, 0, hundred, e_IOStateRead},
        {"read and write keeps the data", true, e_IORead | e_IOWrite | e_IOLiteralPath, true, 100, hundred + "XY",
         e_IOStateRead | e_IOStateWrite},
        {"without the literal flag the name is still a plain path", true, e_IOWrite, true, 100, hundred + "XY",
         e_IOStateWrite},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        const std::string path = dir.File("data.bin");
        if (c.fileExists)
            WriteFile(path, hundred);
        IOFile file;
        int32_t error = 0;
        ASSERT_EQ(file.Open(path.c_str(), c.flags, &error), c.opens) << c.name;
        if (!c.opens)
        {
            EXPECT_EQ(error, ENOENT) << c.name;
            EXPECT_FALSE(file.IsOpen());
            EXPECT_FALSE(Exists(path)) << c.name << ": reading must not create the file";
            continue;
        }
        EXPECT_EQ(file.Tell(), c.position) << c.name;
        EXPECT_EQ(file.GetFlags() & (e_IOStateRead | e_IOStateWrite), c.stateBits) << c.name;
        EXPECT_EQ(file.GetFlags() & c.flags, c.flags) << c.name << ": the open flags join the stream flags";
        if (c.flags & e_IOWrite)
        {
            EXPECT_EQ(file.Write("XY", 2), 2u) << c.name;
        }
        EXPECT_TRUE(file.Close()) << c.name;
        EXPECT_EQ(file.GetFlags(), 0u) << c.name;
        EXPECT_EQ(testsupport::ReadWholeFile(path), c.contentAfterWritingXY) << c.name;
    }
}

TEST(IOFileTest, LiteralPathWriteCreatesMissingFolders)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("one/two\\three/file.txt");
    IOFile file;
    ASSERT_TRUE(file.Open(path.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
    EXPECT_TRUE(file.WriteStringRaw("abc", false));
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("one/two/three/file.txt")), "abc");

    // Reading never creates folders.
    IOFile reader;
    EXPECT_FALSE(reader.Open(dir.File("missing/file.txt").c_str(), e_IORead | e_IOLiteralPath));
    EXPECT_FALSE(Exists(dir.File("missing")));
}

TEST(IOFileTest, WriteThroughIsVisibleToASecondReaderAtOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("log.txt");
    IOFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), e_IOWrite | e_IOLiteralPath | e_IOWriteThrough));
    EXPECT_EQ(writer.Write("first line\n", 11), 11u);
    EXPECT_EQ(testsupport::ReadWholeFile(path), "first line\n");
    IOFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), e_IORead | e_IOLiteralPath));
    char buffer[32] = {};
    EXPECT_EQ(reader.Read(buffer, 11), 11u);
    EXPECT_EQ(std::string(buffer), "first line\n");
}

TEST(IOFileTest, ReadWriteSeekAndSize)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("rw.bin");
    IOFile file;
    ASSERT_TRUE(file.Open(path.c_str(), e_IORead | e_IOWrite | e_IOCreate | e_IOLiteralPath));
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.GetSize(), 10u);
    EXPECT_EQ(file.Tell(), 10u);

    struct SeekCase
    {
        int64_t distance;
        int32_t origin;
        bool succeeds;
        uint64_t position;
    };
    const SeekCase seeks[] = {
        {2, 0, true, 2}, {3, 1, true, 5}, {-1, 2, true, 9}, {-20, 0, false, 9}, {0, 3, false, 9}, {0, -1, false, 9},
    };
    for (const SeekCase& s : seeks)
    {
        EXPECT_EQ(file.Seek(s.distance, s.origin), s.succeeds) << s.distance << " from " << s.origin;
        EXPECT_EQ(file.Tell(), s.position) << s.distance << " from " << s.origin;
    }

    ASSERT_TRUE(file.Seek(4, 0));
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer), "456");
    EXPECT_FALSE(file.HasError());

    // A short read at the end of the file sets the error flag and says end of file.
    EXPECT_EQ(file.Read(buffer, 10), 3u);
    EXPECT_TRUE(file.HasError());
    EXPECT_EQ(file.GetLastStatus(), uint32_t(e_IOStatusEndOfFile));
    file.ClearError();

    EXPECT_TRUE(file.SetSize(4));
    EXPECT_EQ(file.GetSize(), 4u);
    EXPECT_EQ(file.Tell(), 4u);
    EXPECT_TRUE(file.SetSize(6));
    EXPECT_EQ(file.GetSize(), 6u);
    EXPECT_TRUE(file.WriteByte(0x7F));
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile(path), std::string("0123\0\0\x7F", 7));
}

TEST(IOFileTest, ClosedFileAndBadArguments)
{
    testsupport::AssertSink sink;
    IOFile file;
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_TRUE(file.HasError());
    file.ClearError();
    EXPECT_EQ(file.Write("ab", 2), 0u);
    EXPECT_TRUE(file.HasError());
    file.ClearError();
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_TRUE(file.HasError());
    EXPECT_FALSE(file.SetSize(3));
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_FALSE(file.Seek(0, 0));
    EXPECT_TRUE(file.Close()) << "closing a closed file succeeds";

    testsupport::TempDir dir;
    const std::string path = dir.File("f.bin");
    ASSERT_TRUE(file.Open(path.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
    sink.Clear();
    EXPECT_EQ(file.Read(nullptr, 4), 0u) << "a null destination must not be written";
    EXPECT_TRUE(sink.Contains("nBytes == 0 || pDest != 0"));
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_TRUE(sink.Contains("CanRead()"));
    file.ClearError();
    EXPECT_EQ(file.Write(nullptr, 3), 0u);
    EXPECT_TRUE(file.HasError());
    // A write-mode file with its error flag set reports a failed save when it is closed.
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    for (const char* badPath : {static_cast<const char*>(nullptr), ""})
        EXPECT_FALSE(file.Open(badPath, e_IORead | e_IOLiteralPath));
    const std::string tooLong(1100, 'p');
    EXPECT_FALSE(file.Open(tooLong.c_str(), e_IOWrite | e_IOLiteralPath));
}

TEST(IOFileTest, OpenWithoutAccessIsReported)
{
    testsupport::AssertSink sink;
    testsupport::TempDir dir;
    const std::string path = dir.File("exists.txt");
    WriteFile(path, "data");
    IOFile file;
    EXPECT_TRUE(file.Open(path.c_str(), e_IOLiteralPath));
    EXPECT_TRUE(sink.Contains("(((nFlags) & (( (( uint32 )1 << ( 8 )) | (( uint32 )1 << ( 9 )) ))) != 0)"));
    EXPECT_EQ(file.GetFlags() & (e_IOStateRead | e_IOStateWrite), 0u);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u) << "no access was requested";
}

TEST(IOFileTest, ReopeningClosesThePreviousFile)
{
    testsupport::TempDir dir;
    IOFile file;
    ASSERT_TRUE(file.Open(dir.File("a.txt").c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
    file.WriteStringRaw("A", false);
    ASSERT_TRUE(file.Open(dir.File("b.txt").c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
    file.WriteStringRaw("B", true);
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("a.txt")), "A");
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("b.txt")), std::string("B\0", 2));
}

TEST(IOFileTest, WriteStringRaw)
{
    struct Case
    {
        const char* text;
        bool withTerminator;
        std::string written;
    };
    const Case cases[] = {
        {"abc", false, "abc"},
        {"abc", true, std::string("abc\0", 4)},
        {"", true, ""},
        {nullptr, true, ""},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        IOFile file;
        ASSERT_TRUE(file.Open(dir.File("s.txt").c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
        EXPECT_TRUE(file.WriteStringRaw(c.text, c.withTerminator));
        EXPECT_FALSE(file.HasError()) << "an empty text must not count as a failed write";
        file.Close();
        EXPECT_EQ(testsupport::ReadWholeFile(dir.File("s.txt")), c.written);
    }
}

TEST(IOFileTest, Delete)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("gone.txt");
    WriteFile(path, "x");
    EXPECT_TRUE(IOFile::Delete(path.c_str(), e_IOLiteralPath));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(IOFile::Delete(path.c_str(), e_IOLiteralPath)) << "a missing file counts as deleted";
    EXPECT_TRUE(IOFile::Delete(dir.File("no/such/folder/file").c_str(), e_IOLiteralPath));
    EXPECT_FALSE(IOFile::Delete(dir.Path().c_str(), e_IOLiteralPath)) << "a folder is not a file";
}

TEST(IOFileTest, CreateDirectory)
{
    testsupport::TempDir dir;
    const std::string nested = dir.File("x/y/z/");
    EXPECT_TRUE(IOFile::CreateDirectory(nested.c_str()));
    struct stat info;
    ASSERT_EQ(::stat(dir.File("x/y/z").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(IOFile::CreateDirectory(nested.c_str())) << "an existing folder is fine";
    EXPECT_TRUE(IOFile::CreateDirectory(dir.File("x\\\\w").c_str()));
    EXPECT_TRUE(Exists(dir.File("x/w")));

    WriteFile(dir.File("plainfile"), "f");
    EXPECT_FALSE(IOFile::CreateDirectory(dir.File("plainfile/sub").c_str()));
    EXPECT_FALSE(IOFile::CreateDirectory(std::string(1000, 'd').c_str()));
}

TEST(MakeDatedFileNameTest, PrefixLocalMinuteAndFrame)
{
    AdvanceCreationTag();
    AdvanceCreationTag();
    AdvanceCreationTag();
    const time_t before = ::time(nullptr);
    const std::string name = MakeDatedFileName("MemoryReport");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match,
                                 std::regex(R"(MemoryReport (\d{4})-(\d{2})-(\d{2}) \((\d{2})(\d{2})\) (\d+)\.txt)")))
        << name;
    tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(std::stoi(match[1]), local.tm_year + 1900);
    EXPECT_EQ(std::stoi(match[2]), local.tm_mon + 1);
    EXPECT_EQ(match[6], std::to_string(GetCreationTag()));
}

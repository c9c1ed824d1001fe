#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

class WholeFileTest : public ::testing::Test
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

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Had)
            ::setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            ::unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};
} // namespace

TEST_F(WholeFileTest, ReadWholeFileGivesTheBytesOrNull)
{
    WriteFile("Data/blob.bin", std::string("a\0b\xff", 4));
    WriteFile("empty.bin", "");
    struct Case
    {
        const char* path;
        uint32_t flags;
        bool found;
        std::string bytes;
    };
    const Case cases[] = {
        {"blob.bin", 0, true, std::string("a\0b\xff", 4)}, // through the search paths
        {"blob.bin", e_IOLiteralPath, false, ""},          // not in the current folder
        {"Data/blob.bin", e_IOLiteralPath, true, std::string("a\0b\xff", 4)},
        {"empty.bin", 0, false, ""},
        {"missing.bin", 0, false, ""},
        {"Data", e_IOLiteralPath, false, ""}, // a folder is no file
    };
    for (const Case& c : cases)
    {
        uint64_t size = 12345;
        uint8_t* data = IOFile::ReadWholeFile(c.path, &size, c.flags);
        EXPECT_EQ(data != nullptr, c.found) << c.path;
        if (data != nullptr)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), c.bytes) << c.path;
        }
        IOFile::FreeFileData(data);
        std::string text = "untouched";
        EXPECT_EQ(IOFile::ReadTextFile(c.path, text, c.flags), c.found) << c.path;
        EXPECT_EQ(text, c.found ? c.bytes : "untouched") << c.path;
    }
}

TEST_F(WholeFileTest, WriteWholeFileCreatesAndTruncatesThroughTheSearchPaths)
{
    WriteFile("Data/settings.ini", "a much longer old content");
    EXPECT_TRUE(IOFile::WriteWholeFile("settings.ini", "new", 3));
    EXPECT_EQ(testsupport::ReadWholeFile("Data/settings.ini"), "new");
    EXPECT_TRUE(IOFile::WriteWholeFile("sub/fresh.txt", "x", 1)); // found nowhere: created here
    EXPECT_EQ(testsupport::ReadWholeFile("sub/fresh.txt"), "x");
    EXPECT_TRUE(IOFile::WriteWholeFile("settings.ini", nullptr, 0));
    EXPECT_EQ(testsupport::ReadWholeFile("Data/settings.ini"), "");
    EXPECT_FALSE(IOFile::WriteWholeFile("Data", "x", 1)); // a folder cannot be written
}

TEST(PathTextTest, FileNameAndFolder)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "a/b"},
        {"a\\b\\c.txt", "c.txt", "a\\b"},
        {"a/b\\c", "c", "a/b"},
        {"plain", "plain", ""},
        {"dir/", "", "dir"},
        {"/root", "root", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IOFile::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(IOFile::GetFolder(c.path), c.folder) << c.path;
    }
}

TEST(PathTextTest, AppendBoundedNeverWritesPastTheBuffer)
{
    struct Case
    {
        const char* start;
        uint32_t size;
        const char* tail;
        bool result;
        const char* text;
    };
    const Case cases[] = {
        {"ab", 8, "cd", true, "abcd"}, {"ab", 5, "cd", true, "abcd"}, // exactly fits with its terminator
        {"ab", 4, "cd", false, "abc"},                                // cut and terminated
        {"abc", 4, "d", false, "abc"},                                // the text already fills the buffer
        {"abc", 4, "", false, "abc"},  {"ab", 8, nullptr, false, "ab"}, {"ab", 8, "", true, "ab"},
    };
    for (const Case& c : cases)
    {
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.start);
        EXPECT_EQ(AppendBounded(buffer, c.size, c.tail), c.result) << c.start << " + " << (c.tail ? c.tail : "null");
        EXPECT_STREQ(buffer, c.text);
        for (uint32_t i = c.size; i < sizeof(buffer); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " past the buffer was written";
    }
    char none[1] = {'#'};
    EXPECT_FALSE(AppendBounded(none, 0, "x"));
    EXPECT_EQ(none[0], '#');
}

TEST_F(WholeFileTest, OpenStdFileUsesTheLiteralPath)
{
    WriteFile("Data/x.txt", "abc");
    FILE* file = IOFile::OpenStdFile("Data\\x.txt", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, file), 3u);
    std::fclose(file);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(IOFile::OpenStdFile("x.txt", "rb"), nullptr);
    EXPECT_EQ(IOFile::OpenStdFile(nullptr, "rb"), nullptr);
}

TEST_F(WholeFileTest, InitPathsBuildsTheStartUpList)
{
    const std::string data = m_Dir.File("userdata");
    ScopedEnvironment xdg("XDG_DATA_HOME", data.c_str());
    IOFile::SetDocumentsSubPath("Orvell/Pavo");
    std::string programFolder = IOFile::ExecutablePath();
    programFolder.resize(programFolder.rfind('/') + 1);
    const std::string documents = data + "/Orvell/Pavo/";

    struct Case
    {
        const char* dataRoot;
        const char* soundPath;
        bool soundFolder;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {nullptr,
         nullptr,
         false,
         {"./", "Data/", documents, documents + "Data/", programFolder, programFolder + "Data/"}},
        {"/srv/pavo-data",
         "/srv/sound",
         true,
         {"./", "Data/", documents, documents + "Data/", programFolder, "/srv/pavo-data/", "/srv/sound/"}},
        {nullptr,
         nullptr,
         true,
         {"./", "Data/", documents, documents + "Data/", programFolder, programFolder + "Data/", "Sound/"}},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment root("DATAROOT", c.dataRoot);
        ScopedEnvironment sound("SOUNDPATH", c.soundPath);
        if (c.soundFolder)
            ::mkdir("Sound", 0777);
        else
            ::rmdir("Sound");
        IOFile::InitPaths();
        std::vector<std::string> paths;
        for (uint32_t i = 0; i < IOFile::GetPathCount(); ++i)
            paths.push_back(IOFile::GetPath(i));
        EXPECT_EQ(paths, c.expected) << (c.dataRoot ? c.dataRoot : "default root");
        EXPECT_EQ(IOFile::GetDataRoot(), c.dataRoot ? std::string(c.dataRoot) : programFolder + "Data/");
    }
    IOFile::SetDocumentsSubPath("");
}

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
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

void SetModified(const std::string& path, time_t seconds)
{
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> AllPaths()
{
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < IOFile::GetPathCount(); ++i)
        paths.push_back(IOFile::GetPath(i));
    return paths;
}

// Works in a fresh current folder holding "Data/" and starts with an empty search-path list.
class SearchPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IOFile::ClearPaths();
        ::mkdir("Data", 0777);
    }
    void TearDown() override { IOFile::ClearPaths(); }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(SearchPathTest, AddAndInsertNormaliseAndRefuse)
{
    struct Step
    {
        bool insert;
        const char* folder;
        uint32_t index;
        bool added;
    };
    const std::string longest(299, 'f');
    const std::string tooLong(300, 'f');
    const Step steps[] = {
        {false, "Data/", 0, true},
        {false, "Data", 0, false}, // the same folder once normalised
        {false, "data\\", 0, false},
        {false, "DATA//", 0, false},
        {false, "Cache\\\\Sub", 0, true},
        {true, ".", 0, true},
        {true, "Mid", 2, true},
        {true, "Last", 99, true}, // past the end appends
        {false, nullptr, 0, false},
        {false, "", 0, false},
        {false, tooLong.c_str(), 0, false},
        {false, longest.c_str(), 0, true},
        {true, "//net//share", 0, true},
    };
    for (const Step& s : steps)
    {
        const bool added = s.insert ? IOFile::InsertPath(s.folder, s.index) : IOFile::AddPath(s.folder);
        EXPECT_EQ(added, s.added) << (s.folder ? s.folder : "(null)");
    }
    const std::vector<std::string> expected = {"//net/share/", "./",    "Data/",      "Mid/",
                                               "Cache/Sub/",   "Last/", longest + "/"};
    EXPECT_EQ(AllPaths(), expected);
    EXPECT_EQ(IOFile::GetPath(7), "");
    IOFile::ClearPaths();
    EXPECT_EQ(IOFile::GetPathCount(), 0u);
}

TEST_F(SearchPathTest, ResolveTakesTheFirstOrTheNewestMatch)
{
    ASSERT_TRUE(IOFile::AddPath("."));
    ASSERT_TRUE(IOFile::AddPath("Data"));
    WriteFile("Data/a.xml", "data a");
    WriteFile("both.xml", "here");
    WriteFile("Data/both.xml", "data");
    WriteFile("tie.xml", "here");
    WriteFile("Data/tie.xml", "data");
    ::mkdir("Data/gui", 0777);
    WriteFile("Data/gui/Main.xml", "main");
    SetModified("both.xml", 1000);
    SetModified("Data/both.xml", 2000);
    SetModified("tie.xml", 1500);
    SetModified("Data/tie.xml", 1500);
    const std::string outside = m_Dir.File("Data/a.xml");

    struct Case
    {
        const char* name;
        uint32_t flags;
        bool resolves;
        std::string expected;
    };
    const Case cases[] = {
        {"a.xml", 0, true, "Data/a.xml"},
        {"both.xml", 0, true, "./both.xml"},
        {"both.xml", e_IOPickNewest, true, "Data/both.xml"},
        {"tie.xml", e_IOPickNewest, true, "./tie.xml"},
        {"GUI\\main.XML", e_IORead, true, "Data/gui/Main.xml"},
        // Found under no search path: an absolute or current-folder name still resolves.
        {outside.c_str(), 0, true, outside},
        {"missing.xml", 0, false, ""},
        // Literal names are taken as given.
        {"a.xml", e_IOLiteralPath, false, ""},
        {"Data//a.xml", e_IOLiteralPath, true, "Data/a.xml"},
    };
    for (const Case& c : cases)
    {
        char destination[1024] = "untouched";
        EXPECT_EQ(IOFile::ResolvePath(destination, sizeof(destination), c.name, c.flags), c.resolves) << c.name;
        if (c.resolves)
        {
            EXPECT_EQ(std::string(destination), c.expected) << c.name;
        }
    }
}

TEST_F(SearchPathTest, ResolveForWritingCreatesTheParentFolders)
{
    ASSERT_TRUE(IOFile::AddPath("."));
    ASSERT_TRUE(IOFile::AddPath("Data"));
    WriteFile("Data/present.txt", "p");
    struct Case
    {
        const char* name;
        uint32_t flags;
        std::string expected;
        const char* createdFolder;
    };
    const Case cases[] = {
        {"new\\b.txt", e_IOWrite, "new/b.txt", "new"},
        {"present.txt", e_IOWrite, "Data/present.txt", nullptr},
        {"lit/deep/c.txt", e_IOWrite | e_IOLiteralPath, "lit/deep/c.txt", "lit/deep"},
    };
    for (const Case& c : cases)
    {
        char destination[1024];
        ASSERT_TRUE(IOFile::ResolvePath(destination, sizeof(destination), c.name, c.flags)) << c.name;
        EXPECT_EQ(std::string(destination), c.expected) << c.name;
        if (c.createdFolder)
        {
            EXPECT_TRUE(IsDirectory(c.createdFolder)) << c.name;
        }
    }
    // The existence test never creates folders.
    EXPECT_FALSE(IOFile::Exists("other\\d.txt", e_IOWrite));
    EXPECT_FALSE(IsDirectory("other"));

    // Opening through the search paths writes where the name resolves.
    IOFile file;
    ASSERT_TRUE(file.Open("fresh/e.txt", e_IOWrite | e_IOCreate));
    file.WriteStringRaw("e", false);
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile("fresh/e.txt"), "e");
    ASSERT_TRUE(file.Open("present.txt", e_IOWrite));
    file.WriteStringRaw("+", false);
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile("Data/present.txt"), "p+");
}

TEST_F(SearchPathTest, RefusedNamesAndBuffers)
{
    ASSERT_TRUE(IOFile::AddPath("Data"));
    WriteFile("Data/x.txt", "x");
    char destination[1024];
    const std::string longName(700, 'n');
    std::string longestName;
    for (int i = 0; i < 69; ++i)
        longestName += "abcdefghi/";
    longestName += "abcdx.txt"; // 699 characters
    EXPECT_FALSE(IOFile::ResolvePath(nullptr, 10, "x.txt", 0));
    EXPECT_FALSE(IOFile::ResolvePath(destination, sizeof(destination), nullptr, 0));
    EXPECT_FALSE(IOFile::ResolvePath(destination, sizeof(destination), "", 0));
    EXPECT_FALSE(IOFile::ResolvePath(destination, sizeof(destination), longName.c_str(), e_IOWrite))
        << "names of 700 characters are refused, never cut";
    EXPECT_TRUE(IOFile::ResolvePath(destination, sizeof(destination), longestName.c_str(), e_IOWrite));
    // "Data/x.txt" needs 10 characters and the result keeps 3 spare: 13 bytes.
    EXPECT_FALSE(IOFile::ResolvePath(destination, 12, "x.txt", 0));
    EXPECT_TRUE(IOFile::ResolvePath(destination, 13, "x.txt", 0));
    EXPECT_STREQ(destination, "Data/x.txt");
}

TEST_F(SearchPathTest, ExistsAndDeleteFollowTheSearchPaths)
{
    ASSERT_TRUE(IOFile::AddPath("Data"));
    WriteFile("Data/only.txt", "o");
    WriteFile("local.txt", "l");
    const std::string longLiteral(1020, 'l');
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool exists;
    };
    const Case cases[] = {
        {"only.txt", 0, true},
        {"ONLY.TXT", 0, true},
        {"only.txt", e_IOLiteralPath, false},
        {"Data\\only.txt", e_IOLiteralPath, true},
        {"local.txt", 0, true}, // the literal retry after no search path had it
        {"absent.txt", 0, false},
        {"", 0, false},
        {nullptr, 0, false},
        {longLiteral.c_str(), e_IOLiteralPath, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IOFile::Exists(c.name, c.flags), c.exists) << (c.name ? c.name : "(null)") << " " << c.flags;
    EXPECT_TRUE(IOFile::Exists("only.txt"));

    EXPECT_TRUE(IOFile::Delete("only.txt", 0));
    EXPECT_FALSE(IOFile::PathExists("Data/only.txt"));
    EXPECT_TRUE(IOFile::Delete("only.txt", 0)) << "a name that resolves nowhere counts as deleted";
}

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
void WriteFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

std::vector<std::string> Drain(IOFileSearch& search)
{
    std::vector<std::string> found;
    while (IOFile::Search(search))
    {
        found.push_back(search.GetFoundPath());
        if (found.size() > 100)
            break; // a search that never ends
    }
    return found;
}

std::set<std::string> Sorted(const std::vector<std::string>& paths)
{
    return std::set<std::string>(paths.begin(), paths.end());
}

class FileSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IOFile::ClearPaths();
        for (const char* folder : {"one", "two", "one/sub", "two/Gui"})
            ::mkdir(folder, 0777);
        for (const char* file : {"one/a.xml", "one/b.XML", "one/c.txt", "one/noext", "one/[x].xml", "one/ab.xml",
                                 "one/.hidden", "two/d.xml", "two/Gui/e.xml", "two/Gui/f.txt"})
            WriteFile(file);
    }
    void TearDown() override { IOFile::ClearPaths(); }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(FileSearchTest, LiteralPatterns)
{
    struct Case
    {
        const char* pattern;
        std::set<std::string> found;
    };
    const Case cases[] = {
        {"one/*.xml", {"one/a.xml", "one/b.XML", "one/[x].xml", "one/ab.xml"}},
        {"one\\?.xml", {"one/a.xml", "one/b.XML"}},
        {"one/[x].xml", {"one/[x].xml"}}, // brackets are plain characters
        {"one/*.*",
         {"one/a.xml", "one/b.XML", "one/c.txt", "one/noext", "one/[x].xml", "one/ab.xml", "one/.hidden", "one/sub"}},
        {"one/NOEXT", {"one/noext"}},
        {"TWO/gui/*.XML", {"two/Gui/e.xml"}}, // the folder resolves in any case too
        {"one/*.none", {}},
        {"missing/*", {}},
    };
    for (const Case& c : cases)
    {
        IOFileSearch search(c.pattern, e_IOLiteralPath);
        EXPECT_EQ(search.GetIndex(), -3) << c.pattern;
        const std::vector<std::string> found = Drain(search);
        EXPECT_EQ(Sorted(found), c.found) << c.pattern;
        EXPECT_EQ(found.size(), c.found.size()) << c.pattern << ": each entry once";
        EXPECT_FALSE(IOFile::Search(search)) << c.pattern << ": an ended literal search stays ended";
    }
}

TEST_F(FileSearchTest, SearchPathsAreWalkedInOrder)
{
    ASSERT_TRUE(IOFile::AddPath("one"));
    ASSERT_TRUE(IOFile::AddPath("empty"));
    ASSERT_TRUE(IOFile::AddPath("two/"));
    ASSERT_TRUE(IOFile::AddPath("two/Gui"));
    IOFileSearch search("*.xml", 0);
    EXPECT_EQ(search.GetIndex(), -1);
    const std::vector<std::string> found = Drain(search);
    const std::vector<std::string> expectedFirst = {"one/[x].xml", "one/a.xml", "one/ab.xml", "one/b.XML"};
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(Sorted({found.begin(), found.begin() + 4}), Sorted(expectedFirst));
    EXPECT_EQ(found[4], "two/d.xml");
    EXPECT_EQ(found[5], "two/Gui/e.xml");
    EXPECT_FALSE(IOFile::Search(search));

    // Restarting begins again with the first search path.
    ASSERT_TRUE(search.Start("gui/*.txt", 0));
    EXPECT_EQ(Drain(search), std::vector<std::string>{"two/Gui/f.txt"});
}

TEST_F(FileSearchTest, WithoutSearchPathsThePatternIsTakenAsGiven)
{
    IOFileSearch search("two/*.xml", 0);
    EXPECT_EQ(Drain(search), std::vector<std::string>{"two/d.xml"});
}

TEST_F(FileSearchTest, RefusedPatternsFindNothing)
{
    const std::string tooLong(512, 'p');
    IOFileSearch search;
    EXPECT_FALSE(IOFile::Search(search)) << "a search that was never started";
    EXPECT_FALSE(search.Start(tooLong.c_str(), e_IOLiteralPath));
    EXPECT_FALSE(IOFile::Search(search));
    EXPECT_FALSE(search.Start(nullptr, 0));
    EXPECT_FALSE(IOFile::Search(search));
}

TEST_F(FileSearchTest, ClosingInTheMiddleReleasesTheFolder)
{
    IOFileSearch search("one/*", e_IOLiteralPath);
    ASSERT_TRUE(IOFile::Search(search));
    search.Close();
    EXPECT_EQ(search.GetIndex(), -1);
    // A closed search can be restarted and runs whole again.
    ASSERT_TRUE(search.Start("one/*", e_IOLiteralPath));
    EXPECT_EQ(Drain(search).size(), 8u);
}

#include "EngineCode/CoreLibraries/Core/IO/IOPathCase.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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

// Moves a folder's modification time an hour back, so that its listing counts as settled and
// is kept in the cache.
void AgeFolder(const std::string& path)
{
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class PathCaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearPathCaseCache();
        ::mkdir(m_Dir.File("gui").c_str(), 0777);
        ::mkdir(m_Dir.File("Data").c_str(), 0777);
        ::mkdir(m_Dir.File("Data/Textures").c_str(), 0777);
        WriteFile(m_Dir.File("gui/a.xml"), "gui a");
        WriteFile(m_Dir.File("Data/Textures/Stone.DDS"), "stone");
    }
    std::string At(const std::string& relative) const { return m_Dir.Path() + "/" + relative; }

    testsupport::TempDir m_Dir;
};
} // namespace

TEST_F(PathCaseTest, MapsEachComponentToItsSpellingOnDisk)
{
    WriteFile(m_Dir.File("Readme"), "exact");
    WriteFile(m_Dir.File("README"), "upper");
    WriteFile(m_Dir.File("aB"), "1");
    WriteFile(m_Dir.File("AB"), "2");
    struct Case
    {
        const char* request;
        const char* expected;
    };
    const Case cases[] = {
        {"gui/a.xml", "gui/a.xml"},
        {"GUI/A.XML", "gui/a.xml"},
        {"Gui/A.xml", "gui/a.xml"},
        {"data/textures/stone.dds", "Data/Textures/Stone.DDS"},
        {"DATA/Textures/", "Data/Textures/"},
        // The existing part is mapped, the rest kept as given (a file about to be created).
        {"GUI/missing.xml", "gui/missing.xml"},
        {"Gui/New/b.txt", "gui/New/b.txt"},
        {"nothing/at/all", "nothing/at/all"},
        // An exact spelling always wins; otherwise the smallest spelling in byte order.
        {"Readme", "Readme"},
        {"README", "README"},
        {"readme", "README"},
        {"ab", "AB"},
        {"gui/./A.XML", "gui/./a.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathCase(At(c.request)), At(c.expected)) << c.request;
}

TEST_F(PathCaseTest, RelativePathsResolveFromTheCurrentFolder)
{
    testsupport::ScopedCurrentDirectory cwd(m_Dir.Path());
    EXPECT_EQ(ResolvePathCase("GUI/A.XML"), "gui/a.xml");
    EXPECT_EQ(ResolvePathCase("./Gui/a.XML"), "./gui/a.xml");
    EXPECT_EQ(ResolvePathCase(""), "");
}

TEST_F(PathCaseTest, FileCallsFindDataNamedInAnotherCase)
{
    const std::string backslashed = m_Dir.Path() + "\\GUI\\A.xml";
    IOFile file;
    ASSERT_TRUE(file.Open(backslashed.c_str(), e_IORead | e_IOLiteralPath));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 5), 5u);
    EXPECT_STREQ(buffer, "gui a");
    file.Close();

    EXPECT_TRUE(IOFile::Exists(backslashed.c_str(), e_IOLiteralPath));
    EXPECT_TRUE(IOFile::DirectoryExists(At("DATA/TEXTURES").c_str()));

    // Writing through a differently cased folder writes into the existing folder.
    ASSERT_TRUE(file.Open(At("Gui/New.xml").c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
    file.WriteStringRaw("new", false);
    file.Close();
    EXPECT_EQ(testsupport::ReadWholeFile(At("gui/New.xml")), "new");
    struct stat info;
    EXPECT_NE(::stat(At("Gui").c_str(), &info), 0) << "no second folder differing only in case";
}

TEST_F(PathCaseTest, CachedListingsNoticeChangedFolders)
{
    const std::string folder = At("gui");
    AgeFolder(folder);
    EXPECT_EQ(ResolvePathCase(At("GUI/A.XML")), At("gui/a.xml")); // now cached
    EXPECT_EQ(ResolvePathCase(At("GUI/B.XML")), At("gui/B.XML"));

    // Adding, renaming and removing entries all move the folder's time, so the cache re-reads.
    WriteFile(At("gui/b.xml"), "b");
    AgeFolder(folder);
    EXPECT_EQ(ResolvePathCase(At("GUI/B.XML")), At("gui/b.xml"));
    ASSERT_EQ(std::rename(At("gui/a.xml").c_str(), At("gui/Alpha.xml").c_str()), 0);
    EXPECT_EQ(ResolvePathCase(At("GUI/A.XML")), At("gui/A.XML"));
    EXPECT_EQ(ResolvePathCase(At("GUI/ALPHA.XML")), At("gui/Alpha.xml"));
    ASSERT_EQ(std::remove(At("gui/b.xml").c_str()), 0);
    EXPECT_EQ(ResolvePathCase(At("GUI/B.XML")), At("gui/B.XML"));

    // A folder replaced by another of the same name is a different folder.
    ASSERT_EQ(std::rename(At("gui/Alpha.xml").c_str(), At("Alpha.keep").c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    WriteFile(At("gui/c.xml"), "c");
    AgeFolder(folder);
    EXPECT_EQ(ResolvePathCase(At("GUI/C.XML")), At("gui/c.xml"));
}

TEST_F(PathCaseTest, ConcurrentLookupsAgree)
{
    AgeFolder(At("gui"));
    AgeFolder(At("Data/Textures"));
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    if (ResolvePathCase(At("GUI/A.XML")) != At("gui/a.xml") ||
                        ResolvePathCase(At("data/TEXTURES/stone.dds")) != At("Data/Textures/Stone.DDS"))
                        ++wrong[t];
                    if (i % 50 == 0)
                        ClearPathCaseCache();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << t;
}

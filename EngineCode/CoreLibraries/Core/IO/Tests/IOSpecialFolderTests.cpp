#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets or clears an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Old)
            ::setenv(m_Name.c_str(), m_Old->c_str(), 1);
        else
            ::unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

TEST(SpecialFolderTest, DataAndPicturesFoldersFollowTheXdgSettings)
{
    struct Case
    {
        const char* name;
        bool setDataHome;
        const char* userDirsLine; // written to user-dirs.dirs when not null
        const char* subPath;
        std::string documents; // relative to the fake home
        std::string pictures;
    };
    const Case cases[] = {
        {"defaults", false, nullptr, "Pavo", ".local/share/Pavo", "Pictures/Pavo"},
        {"data home set", true, nullptr, "\\Pavo\\Client\\", "xdg-data/Pavo/Client", "Pictures/Pavo/Client"},
        {"pictures under home", false, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Pavo", ".local/share/Pavo", "Bilder/Pavo"},
        {"absolute pictures folder", false, "XDG_PICTURES_DIR=\"@/elsewhere/pics\"", "Pavo", ".local/share/Pavo",
         "elsewhere/pics/Pavo"},
        {"no sub-path", false, nullptr, "", ".local/share", "Pictures"},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir home;
        const std::string dataHome = home.File("xdg-data");
        const std::string configHome = home.File("config");
        ::mkdir(configHome.c_str(), 0777);
        if (c.userDirsLine)
        {
            std::string line = c.userDirsLine;
            const size_t at = line.find('@');
            if (at != std::string::npos)
                line.replace(at, 1, home.Path());
            FILE* file = std::fopen((configHome + "/user-dirs.dirs").c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fprintf(file, "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n%s\n", line.c_str());
            std::fclose(file);
        }
        ScopedEnv homeVariable("HOME", home.Path().c_str());
        ScopedEnv dataVariable("XDG_DATA_HOME", c.setDataHome ? dataHome.c_str() : nullptr);
        ScopedEnv configVariable("XDG_CONFIG_HOME", configHome.c_str());
        IOFile::SetDocumentsSubPath(c.subPath);

        EXPECT_EQ(IOFile::DocumentsDir(), home.File(c.documents)) << c.name;
        EXPECT_EQ(IOFile::CacheDir(), home.File(c.documents)) << c.name;
        EXPECT_EQ(IOFile::PicturesDir(), home.File(c.pictures)) << c.name;
        EXPECT_TRUE(IsDirectory(home.File(c.documents))) << c.name << ": created when missing";
        EXPECT_TRUE(IsDirectory(home.File(c.pictures))) << c.name << ": created when missing";
    }
    IOFile::SetDocumentsSubPath("");
}

TEST(SpecialFolderTest, ExecutablePathIsTheRunningProgram)
{
    const std::string path = IOFile::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("CoreIOTests"), std::string::npos) << path;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0);
}

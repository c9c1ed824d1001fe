#include "EngineCode/CoreLibraries/Core/IO/IOPathComponents.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathComponentsTest, SplitsAndTidiesTheFields)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        bool rooted;
    };
    const Case cases[] = {
        {"/opt/pavo/bin/client.bin", "opt/pavo/bin", "client", "bin", true},
        {"Data\\Gui\\Main.xml", "Data/Gui", "Main", "xml", false},
        {"name.tar.gz", "", "name.tar", "gz", false},
        {"noext", "", "noext", "", false},
        {"/a.txt", "/", "a", "txt", true},
        {"//", "/", "", "", true},
        {"dir//sub//", "dir//sub", "", "", false},
        {".hidden", "", "", "hidden", false},
        {"", "", "", "", false},
        {nullptr, "", "", "", false},
    };
    for (const Case& c : cases)
    {
        const PathComponents parts(c.path);
        const char* label = c.path ? c.path : "(null)";
        EXPECT_STREQ(parts.GetDrive(), "") << label;
        EXPECT_STREQ(parts.GetFolder(), c.folder) << label;
        EXPECT_STREQ(parts.GetName(), c.name) << label;
        EXPECT_STREQ(parts.GetExtension(), c.extension) << label;
        EXPECT_EQ(parts.IsRooted(), c.rooted) << label;
    }
}

TEST(PathComponentsTest, SettersRebuildTheFullPath)
{
    PathComponents parts("/opt/pavo/client.bin");
    EXPECT_STREQ(parts.GetFullPath(), "/opt/pavo/client.bin");
    parts.SetNameOnly("");
    EXPECT_STREQ(parts.GetFullPath(), "/opt/pavo/");
    parts.SetName("log");
    parts.SetExtension(".txt");
    EXPECT_STREQ(parts.GetExtension(), "txt");
    EXPECT_STREQ(parts.GetFullPath(), "/opt/pavo/log.txt");
    parts.SetFolder("\\var\\log\\");
    EXPECT_STREQ(parts.GetFolder(), "var/log");
    EXPECT_STREQ(parts.GetFullPath(), "/var/log/log.txt");
    parts.SetFolder("rel/dir/");
    EXPECT_STREQ(parts.GetFullPath(), "rel/dir/log.txt");
    parts.SetFolder("");
    EXPECT_STREQ(parts.GetFullPath(), "log.txt");
    parts.SetDrive("C:");
    EXPECT_STREQ(parts.GetDrive(), "C");
    EXPECT_STREQ(parts.GetFullPath(), "C:log.txt");
}

TEST(PathComponentsTest, LongTextsAreCutToTheField)
{
    const std::string longPath = "/" + std::string(400, 'a') + ".txt";
    const PathComponents parts(longPath.c_str());
    EXPECT_EQ(std::string(parts.GetFullPath()).size(), PathComponents::k_FieldSize - 1);
    PathComponents other("x.txt");
    other.SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(other.GetName()).size(), PathComponents::k_FieldSize - 1);
    EXPECT_EQ(std::string(other.GetFullPath()).size(), PathComponents::k_FieldSize - 1);
}

#include "EngineCode/CoreLibraries/Core/CoreDebug/SilentAssertFolder.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Sets an environment variable for a test's duration.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

// Type and permission bits, as lstat sees them (0 when missing).
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
}
} // namespace

TEST(SilentAssertFolderTest, PathFormAndUserNameSanitising)
{
    struct Case
    {
        const char* stateHome;
        const char* home;
        std::string user;
        std::string expected;
    };
    const std::string longName(300, 'a');
    const std::vector<Case> cases = {
        {"/state", "/home/u", "bob", "/state/Pavo/silentasserts-bob"},
        {"/state//", "/home/u", "bob", "/state/Pavo/silentasserts-bob"},
        {nullptr, "/home/u", "bob", "/home/u/.local/state/Pavo/silentasserts-bob"},
        {"", "/home/u", "bob", "/home/u/.local/state/Pavo/silentasserts-bob"},
        {"relative/state", "/home/u", "bob", "/home/u/.local/state/Pavo/silentasserts-bob"},
        {nullptr, nullptr, "bob", ""},
        {nullptr, "relative", "bob", ""},
        {"/s", nullptr, "Mary.Ann_O-1", "/s/Pavo/silentasserts-Mary.Ann_O-1"},
        {"/s", nullptr, "../../etc", "/s/Pavo/silentasserts-.._.._etc"},
        {"/s", nullptr, "a b/c\\d", "/s/Pavo/silentasserts-a_b_c_d"},
        {"/s", nullptr, "J\xc3\xbcrgen", "/s/Pavo/silentasserts-J__rgen"},
        {"/s", nullptr, std::string("x\0y", 3), "/s/Pavo/silentasserts-x_y"},
        {"/s", nullptr, "", "/s/Pavo/silentasserts-_"},
        {"/s", nullptr, longName, "/s/Pavo/silentasserts-" + longName.substr(0, 128)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(MakeSilentAssertFolderPath(c.stateHome, c.home, c.user), c.expected);
    }
}

TEST(SilentAssertFolderTest, CreatesEveryMissingLevelPrivate)
{
    testsupport::TempDir dir;
    const std::string state = dir.File("state");
    ScopedEnv xdg("XDG_STATE_HOME", state.c_str());
    const std::string path = PrepareSilentAssertFolder("some user");
    EXPECT_EQ(path, state + "/Pavo/silentasserts-some_user");
    for (const std::string& level : {state, state + "/Pavo", path})
        EXPECT_EQ(ModeOf(level), mode_t(S_IFDIR | 0700)) << level;

    // Again: the existing folder is accepted as it is.
    EXPECT_EQ(PrepareSilentAssertFolder("some user"), path);

    // A folder of ours that others may read is narrowed to the owner.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    EXPECT_EQ(PrepareSilentAssertFolder("some user"), path);
    EXPECT_EQ(ModeOf(path), mode_t(S_IFDIR | 0700));

    // Without an XDG state home the folder lies under the home directory.
    ScopedEnv noXdg("XDG_STATE_HOME", nullptr);
    ScopedEnv home("HOME", dir.Path().c_str());
    EXPECT_EQ(PrepareSilentAssertFolder("bob"), dir.Path() + "/.local/state/Pavo/silentasserts-bob");
    EXPECT_EQ(ModeOf(dir.Path() + "/.local"), mode_t(S_IFDIR | 0700));
}

// Whatever someone planted at the folder's place is refused and left alone.
TEST(SilentAssertFolderTest, RefusesAPlantedLinkOrFile)
{
    struct Case
    {
        const char* name;
        bool link;         // a symbolic link, else a regular file
        bool targetExists; // for a link: whether it points at an existing directory
    };
    const std::vector<Case> cases = {
        {"link to a directory", true, true},
        {"dangling link", true, false},
        {"regular file", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string state = dir.File("state");
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((state + "/Pavo").c_str(), 0700), 0);
        const std::string folder = state + "/Pavo/silentasserts-eve";
        const std::string target = dir.File("elsewhere");
        if (c.link)
        {
            if (c.targetExists)
            {
                ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
            }
            ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
        }
        else
        {
            FILE* file = std::fopen(folder.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
        ScopedEnv xdg("XDG_STATE_HOME", state.c_str());
        EXPECT_EQ(PrepareSilentAssertFolder("eve"), "");
        if (c.link && c.targetExists)
        {
            EXPECT_EQ(ModeOf(target), mode_t(S_IFDIR | 0755)) << "the link's target is not touched";
        }
        if (c.link && !c.targetExists)
        {
            EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing is created through the link";
        }
    }
}

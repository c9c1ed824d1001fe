#include "PavoCode/client/Platforms/Linux/Screenshot.h"

#include "PavoCode/client/Tests/LogLines.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
class NamedCharacterEngine : public EngineInterface
{
public:
    bool HasClientCharacter() override { return m_Has; }
    std::string GetClientCharacterName() override { return "X"; }
    bool m_Has = true;
};

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool s_LogReady = []
        {
            dbInit(0, false);
            return true;
        }();
        (void)s_LogReady;
        dbSetEnabled(true);
    }
    std::string Folder() const { return m_Dir.File("pictures/screenshots"); }
    void Touch(const std::string& name)
    {
        ::mkdir(m_Dir.File("pictures").c_str(), 0755);
        ::mkdir(Folder().c_str(), 0755);
        FILE* file = std::fopen((Folder() + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::string WritePicture(const std::string& name, const std::string& extension = "png")
    {
        return Screenshot::Write(m_Dir.File("pictures"), name, extension, m_Image);
    }

    testsupport::TempDir m_Dir;
    std::vector<uint8_t> m_Image{0x89, 'P', 'N', 'G', 1, 2, 3};
};

TEST_F(ScreenshotTest, TheLowestFreeNumberIsTaken)
{
    struct Case
    {
        const char* name;
        std::vector<int> present;
        std::string expected;
    };
    std::vector<int> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.push_back(i);
    const std::vector<Case> cases = {
        {"none present", {}, "A_picture000.png"},
        {"a run is continued", {0, 1, 2, 3, 4}, "A_picture005.png"},
        {"a gap is filled first", {0, 2}, "A_picture001.png"},
        {"four digits from 1000", thousand, "A_picture1000.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        ::mkdir(dir.File("pictures").c_str(), 0755);
        ::mkdir(dir.File("pictures/screenshots").c_str(), 0755);
        for (int number : c.present)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "%s/A_picture%03d.png", dir.File("pictures/screenshots").c_str(), number);
            std::fclose(std::fopen(name, "wb"));
        }
        const std::string written = Screenshot::Write(dir.File("pictures"), "A", "png", m_Image);
        EXPECT_EQ(written, dir.File("pictures/screenshots/") + c.expected);
        EXPECT_EQ(testsupport::ReadWholeFile(written), std::string(m_Image.begin(), m_Image.end()));
    }
}

TEST_F(ScreenshotTest, AJpegOfXIsSavedWithItsLogLine)
{
    clienttests::LogLines log;
    const std::string written = WritePicture("X", "jpg");
    EXPECT_EQ(written, Folder() + "/X_picture000.jpg") << "the folder is created when missing";
    EXPECT_EQ(log.CountContaining("Saved screenshot to '" + written + "'."), 1u);
}

TEST_F(ScreenshotTest, CharacterNamesCannotLeaveTheFolder)
{
    struct Case
    {
        const char* name;
        std::string characterName;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"plain name", "Ann", "Ann"},
        {"slashes", "a/b\\c", "abc"},
        {"parent folders", "../../etc/passwd", "etcpasswd"},
        {"dots joined by removal", "....", ""},
        {"three dots keep one", "...", "."},
        {"dots joined across a removed slash", "./.", ""},
        {"single dots stay", "a.b", "a.b"},
        {"control characters", std::string("a\nb\tc\x7f") + std::string(1, '\0') + "d", "abcd"},
        {"non-ASCII bytes stay", "J\xc3\xb6rg", "J\xc3\xb6rg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Screenshot::SanitizeName(c.characterName), c.kept) << c.name;

    const std::string written = WritePicture("../../escape");
    EXPECT_EQ(written, Folder() + "/escape_picture000.png");
}

TEST_F(ScreenshotTest, AnExistingLinkIsNeverFollowed)
{
    const std::string victim = m_Dir.File("victim");
    std::fclose(std::fopen(victim.c_str(), "wb"));
    Touch("placeholder");
    ASSERT_EQ(::symlink(victim.c_str(), (Folder() + "/X_picture000.png").c_str()), 0);
    ASSERT_EQ(::symlink(m_Dir.File("nowhere").c_str(), (Folder() + "/X_picture001.png").c_str()), 0);

    EXPECT_EQ(WritePicture("X"), Folder() + "/X_picture002.png");
    EXPECT_EQ(testsupport::ReadWholeFile(victim), "");
    EXPECT_NE(::access(m_Dir.File("nowhere").c_str(), F_OK), 0) << "a dangling link is not created through";
}

TEST_F(ScreenshotTest, FailuresEndWithTheirLogLine)
{
    clienttests::LogLines log;
    // A regular file where the pictures folder should be: the screenshot folder cannot exist.
    std::fclose(std::fopen(m_Dir.File("blocked").c_str(), "wb"));
    EXPECT_EQ(Screenshot::Write(m_Dir.File("blocked"), "X", "png", m_Image), "");
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: Cannot create screenshot folder '" +
                                  m_Dir.File("blocked") + "/screenshots'."),
              1u);

    NamedCharacterEngine engine;
    EngineInterface::SetInstance(&engine);
    RenderCommandInterface::ScreenshotRequest empty;
    Screenshot::OnScreenshotTaken(empty);
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: Empty data received from renderer."), 1u);
    engine.m_Has = false;
    RenderCommandInterface::ScreenshotRequest image;
    image.m_Data = m_Image;
    Screenshot::OnScreenshotTaken(image);
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: No client char."), 1u);
    // The renderer that is not there yet completes with an empty image.
    Screenshot::Request(true);
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: Empty data received from renderer."), 2u);
    EngineInterface::SetInstance(nullptr);
}

TEST_F(ScreenshotTest, AFileThatCannotBeCreatedLogsBothLines)
{
    // A name longer than the file system allows: the file cannot be created (not "exists").
    const std::string longName(300, 'n');
    clienttests::LogLines log;
    EXPECT_EQ(WritePicture(longName), "");
    const std::string path = Folder() + "/" + longName + "_picture000.png";
    EXPECT_EQ(log.CountContaining("Saved screenshot to '" + path + "'."), 1u);
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: Unable to save data to '" + path + "'."), 1u);
    EXPECT_EQ(log.CountContaining("_picture001"), 0u) << "nothing is retried";
}

TEST_F(ScreenshotTest, TenThousandPicturesAreTheLimit)
{
    Touch("placeholder");
    for (int number = 0; number < 10000; ++number)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "X_picture%03d.png", number);
        Touch(name);
    }
    clienttests::LogLines log;
    EXPECT_EQ(WritePicture("X"), "");
    EXPECT_EQ(log.CountContaining("Failed writing screenshot: Refusing to write more than 10000 screenshots."), 1u);
    EXPECT_EQ(log.CountContaining("Saved screenshot"), 0u);
}
} // namespace

#include "PavoCode/client/FlowControl/FlowControl.h"
#include "PavoCode/client/Platforms/Linux/OptimalGraphics.h"
#include "PavoCode/client/Platforms/Linux/PowerCheck.h"
#include "PavoCode/client/Platforms/Linux/RunPermission.h"
#include "PavoCode/client/Platforms/Linux/SystemReport.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/GameUIInterfaces.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GUI/GUIModules.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// Installation lock

std::vector<uint32_t> g_Sleeps;
std::vector<std::string> g_Boxes;
// Runs inside the n-th sleep (1-based) when set.
int32_t g_ReleaseOnSleep = 0;
pid_t g_Holder = -1;
int g_HolderPipe = -1;

void RecordBox(const char* caption, const char* text)
{
    g_Boxes.push_back(std::string(caption) + "|" + text);
}

// The other client: a separate process that opens and locks the file itself, holds it until
// its pipe closes, then ends.
void StartHolder(const std::string& path)
{
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    g_Holder = fork();
    ASSERT_GE(g_Holder, 0);
    if (g_Holder == 0)
    {
        close(ready[0]);
        close(release[1]);
        const int fd = open(path.c_str(), O_RDONLY | O_CREAT, 0644);
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        char byte = 0;
        while (read(release[0], &byte, 1) > 0)
        {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);
    g_HolderPipe = release[1];
}

void StopHolder()
{
    if (g_Holder <= 0)
        return;
    close(g_HolderPipe);
    int status = 0;
    waitpid(g_Holder, &status, 0);
    g_Holder = -1;
}

void RecordSleep(uint32_t milliseconds)
{
    g_Sleeps.push_back(milliseconds);
    if (int32_t(g_Sleeps.size()) == g_ReleaseOnSleep)
        StopHolder();
}

class InstallLockTest : public ::testing::Test
{
protected:
    InstallLockTest() : m_Cwd(m_Dir.Path())
    {
        g_Sleeps.clear();
        g_Boxes.clear();
        g_ReleaseOnSleep = 0;
        linuxplatform::SetLockSleepFunction(&RecordSleep);
        linuxplatform::SetErrorBoxFunction(&RecordBox);
    }
    ~InstallLockTest() override
    {
        StopHolder();
        linuxplatform::ReleaseInstallLockForTesting();
        linuxplatform::SetLockSleepFunction(nullptr);
        linuxplatform::SetErrorBoxFunction(nullptr);
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
    }

    std::vector<std::string> FailedTries() const
    {
        std::vector<std::string> tries;
        for (const std::string& line : m_Log.Lines())
        {
            const size_t at = line.find("Failed to lock Lock2.txt, try ");
            if (at != std::string::npos)
                tries.push_back(line.substr(at + std::strlen("Failed to lock Lock2.txt, try "), 2));
        }
        for (std::string& word : tries)
            word.erase(word.find_last_not_of(" \n") + 1);
        return tries;
    }

    testsupport::CapturedLog m_Log;
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd;
};

// Another client holding the lock for `heldSleeps` sleeps (0: for good), and what this client
// sees: the tries it logs, whether it runs, and whether the already-running box appears.
struct LockCase
{
    const char* m_Name;
    bool m_OtherClient;
    int32_t m_ReleaseOnSleep;
    int32_t m_LoggedTries;
    bool m_Runs;
};

class InstallLockCases : public InstallLockTest, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(InstallLockCases, TriesTenTimesOneSecondApartThenShowsTheBox)
{
    const LockCase& c = GetParam();
    if (c.m_OtherClient)
        StartHolder(m_Dir.File("Lock2.txt"));
    g_ReleaseOnSleep = c.m_ReleaseOnSleep;

    EXPECT_EQ(linuxplatform::TakeInstallLock("Lock2.txt"), c.m_Runs);

    std::vector<std::string> expectedTries;
    for (int32_t attempt = 1; attempt <= c.m_LoggedTries; ++attempt)
        expectedTries.push_back(std::to_string(attempt));
    EXPECT_EQ(FailedTries(), expectedTries);
    EXPECT_EQ(g_Sleeps, std::vector<uint32_t>(size_t(c.m_LoggedTries), 1000u));
    if (c.m_Runs)
    {
        EXPECT_TRUE(g_Boxes.empty());
        EXPECT_GE(linuxplatform::GetInstallLockDescriptor(), 0);
    }
    else
    {
        EXPECT_EQ(g_Boxes, std::vector<std::string>{
                               "Pavo Tovikins|This install of the Pavo Tovikins client is already running.\n\nPavo "
                               "Tovikins client only supports running multiple sessions from different installation "
                               "folders.\n"});
        EXPECT_EQ(linuxplatform::GetInstallLockDescriptor(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, InstallLockCases,
                         ::testing::Values(LockCase{"Alone", false, 0, 0, true},
                                           LockCase{"OtherClientRunning", true, 0, 10, false},
                                           LockCase{"OtherClientEndsAfterThreeTries", true, 3, 3, true},
                                           LockCase{"OtherClientEndsAtTheLastSleep", true, 10, 10, false}),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.m_Name; });

TEST_F(InstallLockTest, HeldLockSurvivesNoExecAndExcludesEveryOtherOpen)
{
    ASSERT_TRUE(linuxplatform::TakeInstallLock("Lock2.txt"));
    const int fd = linuxplatform::GetInstallLockDescriptor();
    // A restart replaces the process image: the lock must go with the old image.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // A second open of the same file (as a second client would) cannot take it.
    const int other = open("Lock2.txt", O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // A second call while held keeps the one lock.
    EXPECT_TRUE(linuxplatform::TakeInstallLock("Lock2.txt"));
    EXPECT_EQ(linuxplatform::GetInstallLockDescriptor(), fd);
}

TEST_F(InstallLockTest, OnlyAPatchedInstallationTakesTheLock)
{
    const std::vector<std::pair<std::string, bool>> cases = {{"", false}, {"http://127.0.0.1:9/patch/", true}};
    for (const auto& [address, locks] : cases)
    {
        SCOPED_TRACE(address);
        UniversalConfig_t::SetString("HttpPatchAddr", address);
        ASSERT_EQ(UniversalConfig_t::GetString("HttpPatchAddr", ""), address);
        // Another client holds the lock: only a patched installation notices.
        StartHolder(m_Dir.File("Lock2.txt"));
        g_Sleeps.clear();
        g_Boxes.clear();
        EXPECT_EQ(linuxplatform::TakeInstallLockIfPatched(), !locks);
        EXPECT_EQ(g_Sleeps.size(), locks ? 10u : 0u);
        EXPECT_EQ(g_Boxes.size(), locks ? 1u : 0u);
        StopHolder();
        unlink("Lock2.txt");
    }
}

TEST_F(InstallLockTest, UnpatchedInstallationCreatesNoLockFile)
{
    UniversalConfig_t::SetString("HttpPatchAddr", "");
    EXPECT_TRUE(linuxplatform::TakeInstallLockIfPatched());
    EXPECT_EQ(access("Lock2.txt", F_OK), -1);
    EXPECT_EQ(linuxplatform::GetInstallLockDescriptor(), -1);
}

// ---------------------------------------------------------------------------------------------
// Power check

struct PowerCommands : RenderCommandInterface
{
    void RCI_SetFrameRateLimit(int32_t framesPerSecond) override
    {
        m_Sent.push_back("fps " + std::to_string(framesPerSecond));
    }
    void RCI_SetPowerSaving(bool on) override { m_Sent.push_back(on ? "saving on" : "saving off"); }
    std::vector<std::string> m_Sent;
};

TEST(PowerCheckTest, TellsTheRendererOnlyWhenTheWantedStateChanges)
{
    using linuxplatform::PowerStatus;
    const PowerStatus mains{true, false, false};
    const PowerStatus battery{true, true, false};
    const PowerStatus unknown{false, false, false};
    struct Step
    {
        PowerStatus m_Status;
        bool m_Option;
        std::vector<std::string> m_Sent;
        bool m_LowPower;
    };
    // One check after the other on the same platform.
    const std::vector<Step> steps = {
        {mains, true, {"fps 0", "saving off"}, false}, // the first check always sends
        {mains, true, {}, false},
        {battery, false, {}, true}, // on battery, option off: nothing wanted
        {battery, true, {"fps 30", "saving on"}, true},
        {battery, true, {}, true},
        {unknown, true, {}, false}, // no power information: nothing sent
        {mains, true, {"fps 0", "saving off"}, false},
        {PowerStatus{true, false, true}, true, {}, true}, // battery saver alone is low power, no saving mode
    };
    PowerCommands renderer;
    RenderCommandInterface::SetInstance(&renderer);
    linuxplatform::PowerCheck check;
    for (size_t index = 0; index < steps.size(); ++index)
    {
        SCOPED_TRACE(index);
        renderer.m_Sent.clear();
        check.Check(steps[index].m_Status, steps[index].m_Option);
        EXPECT_EQ(renderer.m_Sent, steps[index].m_Sent);
        EXPECT_EQ(check.IsLowPower(), steps[index].m_LowPower);
    }
    RenderCommandInterface::SetInstance(nullptr);
}

TEST(PowerCheckTest, UnknownPowerInformationDefersTheFirstUpdate)
{
    PowerCommands renderer;
    RenderCommandInterface::SetInstance(&renderer);
    linuxplatform::PowerCheck check;
    check.Check(linuxplatform::PowerStatus{false, false, false}, false);
    EXPECT_TRUE(renderer.m_Sent.empty());
    check.Check(linuxplatform::PowerStatus{true, false, false}, false);
    EXPECT_EQ(renderer.m_Sent, (std::vector<std::string>{"fps 0", "saving off"}));
    RenderCommandInterface::SetInstance(nullptr);
}

// ---------------------------------------------------------------------------------------------
// System report

TEST(SystemReportTest, WritesTheReportUnderItsFileName)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(linuxplatform::WriteSystemReport(linuxplatform::k_SystemReportFileName));
    const std::string text = testsupport::ReadWholeFile(dir.File("dxdiag.txt"));
    for (const char* field :
         {"Operating System: Linux", "Processor: ", "Logical processors: ", "Memory: ", "Display Devices"})
        EXPECT_NE(text.find(field), std::string::npos) << field;
    EXPECT_FALSE(linuxplatform::WriteSystemReport(dir.File("missing/dxdiag.txt")));
}

// ---------------------------------------------------------------------------------------------
// Detection of optimal graphics settings

struct DetectingRenderer : RenderCommandInterface
{
    void RCI_DetectOptimalSettings(DetectCallback callback) override { m_Pending = std::move(callback); }
    void RCI_EndStartupPhase() override { m_Events.push_back("end start-up"); }
    void RCI_SetAdvancedShadows(bool) override {}
    DetectCallback m_Pending;
    std::vector<std::string> m_Events;
};

struct SavingPrefs : PrefsController
{
    void SaveConfig() override
    {
        m_Saved.push_back(DistributedValue_c::GetDValue(String("DetectedResolution")).GetBool());
    }
    std::vector<bool> m_Saved;
};

struct StatusScreen : ASLoadingScreenInterface, SignalTarget
{
    void OnStatus(const String& text) { m_Texts.push_back(text.c_str()); }
    std::vector<std::string> m_Texts;
};

class OptimalGraphicsTest : public ::testing::Test, public SignalTarget
{
protected:
    OptimalGraphicsTest()
    {
        DistributedValue_c::Define(String("RenderSetting_FXAAQuality"), Variant(int32_t(0)), true);
        DistributedValue_c::Define(String("QualityPreset"), Variant(int32_t(0)), true);
        DistributedValue_c::Define(String("DisplayResolution"), Variant(IPoint(1024, 768)), true);
        DistributedValue_c::Define(String("DetectedResolution"), Variant(false), true);
        DistributedValue_c::Define(String("AdvancedShadows"), Variant(int32_t(0)), true);
        DistributedValue_c::Define(String("DisplayMode"), Variant(int32_t(1)), true);
        RenderCommandInterface::SetInstance(&m_Renderer);
        PrefsController::SetInstance(&m_Prefs);
        OptionsInterface::SignalGraphicsSettingsChanged().Connect(this, &OptimalGraphicsTest::OnOptionsChanged);
    }
    ~OptimalGraphicsTest() override
    {
        OptionsInterface::SignalGraphicsSettingsChanged().Disconnect(this, &OptimalGraphicsTest::OnOptionsChanged);
        ASLoadingScreenInterface::SetInstance(nullptr);
        PrefsController::SetInstance(nullptr);
        RenderCommandInterface::SetInstance(nullptr);
    }
    void OnOptionsChanged() { m_Renderer.m_Events.push_back("options changed"); }

    testsupport::CapturedLog m_Log;
    DetectingRenderer m_Renderer;
    SavingPrefs m_Prefs;
};

TEST_F(OptimalGraphicsTest, StoresTheMeasuredSettingsSavesThemAndTellsTheOptions)
{
    StatusScreen screen;
    screen.SetShown(true);
    screen.SignalStatusText.Connect(&screen, &StatusScreen::OnStatus);
    ASLoadingScreenInterface::SetInstance(&screen);

    linuxplatform::DetectOptimalGraphicSettings();
    EXPECT_EQ(screen.m_Texts, std::vector<std::string>{"Detecting optimal graphical settings"});
    ASSERT_TRUE(m_Renderer.m_Pending);

    const RenderCommandInterface::OptimalSettings measured{1920, 1080, 3, 2, 1};
    m_Renderer.m_Pending(&measured);

    auto value = [](const char* name) { return DistributedValue_c::GetDValue(String(name)); };
    EXPECT_EQ(value("RenderSetting_FXAAQuality").GetInt32(), 2);
    EXPECT_EQ(value("QualityPreset").GetInt32(), 3);
    ASSERT_EQ(value("DisplayResolution").GetType(), Variant::T_IPOINT);
    EXPECT_EQ(value("DisplayResolution").GetIPoint().x, 1920);
    EXPECT_EQ(value("DisplayResolution").GetIPoint().y, 1080);
    EXPECT_TRUE(value("DetectedResolution").GetBool());
    EXPECT_EQ(value("AdvancedShadows").GetInt32(), 1);
    // The player's display mode stays as set.
    EXPECT_EQ(value("DisplayMode").GetInt32(), 1);
    // Saved after the values were stored.
    EXPECT_EQ(m_Prefs.m_Saved, std::vector<bool>{true});
    EXPECT_EQ(m_Log.Count("FinalizeDetectOptimalGraphicSettings: Display settings changes saved"), 1u);
    EXPECT_EQ(m_Renderer.m_Events, (std::vector<std::string>{"end start-up", "options changed"}));
}

TEST_F(OptimalGraphicsTest, HiddenOrMissingLoadingScreenGetsNoStatus)
{
    StatusScreen screen;
    screen.SignalStatusText.Connect(&screen, &StatusScreen::OnStatus);
    ASLoadingScreenInterface::SetInstance(&screen);
    linuxplatform::DetectOptimalGraphicSettings();
    EXPECT_TRUE(screen.m_Texts.empty());
    ASLoadingScreenInterface::SetInstance(nullptr);
    linuxplatform::DetectOptimalGraphicSettings();
    EXPECT_TRUE(m_Renderer.m_Pending);
}

TEST_F(OptimalGraphicsTest, NothingMeasuredKeepsTheSettingsAndStillGoesOn)
{
    EXPECT_FALSE(linuxplatform::FinalizeDetectOptimalGraphicSettings(nullptr));
    EXPECT_FALSE(DistributedValue_c::GetDValue(String("DetectedResolution")).GetBool());
    EXPECT_EQ(DistributedValue_c::GetDValue(String("DisplayResolution")).GetIPoint().x, 1024);
    EXPECT_TRUE(m_Prefs.m_Saved.empty());
    EXPECT_EQ(m_Renderer.m_Events, (std::vector<std::string>{"end start-up", "options changed"}));
}

TEST_F(OptimalGraphicsTest, TheNullRendererCompletesAtOnce)
{
    RenderCommandInterface::SetInstance(nullptr);
    linuxplatform::DetectOptimalGraphicSettings();
    EXPECT_EQ(m_Log.Count("the renderer measured nothing"), 1u);
}
} // namespace

namespace
{
std::vector<FlowControlModule_t::LoginState> g_States;
void RecordState(FlowControlModule_t::LoginState state)
{
    g_States.push_back(state);
}

TEST_F(OptimalGraphicsTest, EntersPlayOnceUnlessAlreadyInPlay)
{
    using FC = FlowControlModule_t;
    FC* flow = new FC();
    flow->SetLoginState(FC::e_LoginStateDetectingOptimalGraphicalSettings);
    g_States.clear();
    FC::s_LoginStateChanged.Connect(&RecordState);

    const RenderCommandInterface::OptimalSettings measured{1280, 720, 1, 0, 0};
    EXPECT_TRUE(linuxplatform::FinalizeDetectOptimalGraphicSettings(&measured));
    EXPECT_EQ(g_States, std::vector<FC::LoginState>{FC::e_LoginStateInPlay});
    // A late second answer while in play changes nothing.
    EXPECT_TRUE(linuxplatform::FinalizeDetectOptimalGraphicSettings(&measured));
    EXPECT_EQ(g_States, std::vector<FC::LoginState>{FC::e_LoginStateInPlay});

    FC::s_LoginStateChanged.Disconnect(&RecordState);
    delete flow;
}
} // namespace

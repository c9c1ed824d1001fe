#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"
#include "PavoCode/client/G15Handler/G15Handler.h"

#include "EngineCode/Platform/KeyboardDisplay/EzLcd.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
int32_t g_HookRuns = 0;
void CountHookRun()
{
    ++g_HookRuns;
}

TEST(PreRenderingPlatformStep, RunsTheProgramsHookOnce)
{
    testsupport::TempDir folder;
    testsupport::ScopedCurrentDirectory inFolder(folder.Path());
    g_HookRuns = 0;
    Platform_c::SetPreRenderingHook(&CountHookRun);
    EXPECT_TRUE(linuxplatform::PreRenderingPlatformInit());
    EXPECT_EQ(g_HookRuns, 1);
    ServiceManager::Closedown<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext());

    // Without a hook the step runs as before.
    Platform_c::SetPreRenderingHook(nullptr);
    EXPECT_TRUE(linuxplatform::PreRenderingPlatformInit());
    EXPECT_EQ(g_HookRuns, 1);
    ServiceManager::Closedown<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext());
}

// A display that opens but is not connected; counts the kit objects alive and made.
int32_t g_LcdAlive = 0;
int32_t g_LcdMade = 0;
class CountingLcd final : public CEzLcd
{
public:
    CountingLcd()
    {
        ++g_LcdAlive;
        ++g_LcdMade;
    }
    ~CountingLcd() override { --g_LcdAlive; }
    bool Initialize(const char*, int32_t, int32_t) override { return true; }
    bool AddNewPage() override { return true; }
    int32_t GetPageCount() override { return 1; }
    void ModifyControlsOnPage(int32_t) override {}
    Control AddText(TextSize, Alignment, int32_t) override { return 0; }
    Control AddProgressBar() override { return 0; }
    void SetOrigin(Control, int32_t, int32_t) override {}
    void SetText(Control, const char*) override {}
    void SetProgressBarPosition(Control, float) override {}
    void ShowPage(int32_t) override {}
    void SetAsForeground(bool) override {}
    void Update() override {}
    bool IsConnected() override { return false; }
};
std::unique_ptr<CEzLcd> MakeCountingLcd()
{
    return std::make_unique<CountingLcd>();
}

// The display step creates the platform's one handler, later uses share it, and the shutdown
// deletes it with its kit object.
TEST(LinuxPlatformKeyboardDisplay, DisplayStepCreatesTheOneHandlerAndShutdownDeletesIt)
{
    CEzLcd::SetFactory(&MakeCountingLcd);
    g_LcdAlive = 0;
    g_LcdMade = 0;
    {
        LinuxPlatform_c platform;
        EXPECT_TRUE(linuxplatform::ApplyDisplay2());
        EXPECT_EQ(g_LcdMade, 1);
        G15Handler_c& handler = platform.GetG15Handler();
        EXPECT_TRUE(handler.HasDisplay());
        EXPECT_EQ(&platform.GetG15Handler(), &handler);
        EXPECT_EQ(g_LcdMade, 1);
        platform.DeleteG15Handler();
        EXPECT_EQ(g_LcdAlive, 0);
        // A frame after that creates it again on first use; the platform's end deletes it.
        platform.GetG15Handler().FrameProcess();
        EXPECT_EQ(g_LcdMade, 2);
    }
    EXPECT_EQ(g_LcdAlive, 0);
    CEzLcd::SetFactory(nullptr);
}
} // namespace

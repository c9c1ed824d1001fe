#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <gtest/gtest.h>

namespace
{
TEST(RenderCommandInterface, NullDeviceCreationSucceedsAndCallbacksCompleteEmpty)
{
    RenderCommandInterface& rci = RenderCommandInterface::GetInstance();
    EXPECT_EQ(rci.RCI_InitializeDevice(nullptr, 1024, 768, 0, 0, 0), RenderCommandInterface::e_DeviceOK);

    bool detected = false;
    rci.RCI_DetectOptimalSettings(
        [&](const RenderCommandInterface::OptimalSettings* settings)
        {
            detected = true;
            EXPECT_EQ(settings, nullptr);
        });
    EXPECT_TRUE(detected);

    RenderCommandInterface::ImageBuffer buffer;
    buffer.m_PixelFormat = "rgb";
    buffer.m_Data.assign(12, 7);
    bool captured = false;
    rci.RCI_CaptureFrame(
        [&](RenderCommandInterface::ImageBuffer& filled)
        {
            captured = true;
            EXPECT_TRUE(filled.m_Data.empty());
            EXPECT_EQ(filled.m_PixelFormat, "rgb");
        },
        buffer);
    EXPECT_TRUE(captured);

    bool shot = false;
    rci.RCI_Screenshot([&](RenderCommandInterface::ScreenshotRequest& request) { shot = request.m_Data.empty(); },
                       RenderCommandInterface::ScreenshotRequest{});
    EXPECT_TRUE(shot);
    EXPECT_EQ(rci.GetCompilingShaderCount(), 0);
}

TEST(RenderCommandInterface, InstalledDoubleAnswersUntilRemoved)
{
    struct Refusing : RenderCommandInterface
    {
        int32_t RCI_InitializeDevice(void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t) override { return 3; }
    } refusing;
    RenderCommandInterface::SetInstance(&refusing);
    EXPECT_EQ(RenderCommandInterface::GetInstance().RCI_InitializeDevice(nullptr, 1, 1, 0, 0, 0), 3);
    RenderCommandInterface::SetInstance(nullptr);
    EXPECT_EQ(RenderCommandInterface::GetInstance().RCI_InitializeDevice(nullptr, 1, 1, 0, 0, 0), 1);
}

TEST(RenderMng, BackBufferSidesAreRaisedTo256AndMarkAResize)
{
    EXPECT_EQ(RenderMng::GetInstance(), nullptr);
    RenderMng* manager = RenderMng::Create();
    manager->SetBackBufferSize(200, 100);
    EXPECT_EQ(manager->GetBackBufferWidth(), 256);
    EXPECT_EQ(manager->GetBackBufferHeight(), 256);
    EXPECT_TRUE(manager->IsResizePending());
    manager->SetBackBufferSize(1920, 1080);
    EXPECT_EQ(manager->GetBackBufferWidth(), 1920);
    EXPECT_EQ(manager->GetBackBufferHeight(), 1080);
    RenderMng::Destroy();
    EXPECT_EQ(RenderMng::GetInstance(), nullptr);
}
} // namespace

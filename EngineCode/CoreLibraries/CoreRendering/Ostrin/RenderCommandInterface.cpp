#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <algorithm>
#include <atomic>

namespace
{
RenderCommandInterface g_NullInterface;
std::atomic<RenderCommandInterface*> g_Interface{nullptr};
RenderMng* g_RenderMng = nullptr;
} // namespace

void RenderCommandInterface::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Rendering, "%s",
                 "RenderCommandInterface: the renderer is not there yet; nothing is drawn.\n");
}

RenderCommandInterface& RenderCommandInterface::GetInstance()
{
    RenderCommandInterface* installed = g_Interface.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_NullInterface;
}

void RenderCommandInterface::SetInstance(RenderCommandInterface* implementation)
{
    g_Interface.store(implementation, std::memory_order_release);
}

bool RenderCommandInterface::IsInstalled()
{
    return g_Interface.load(std::memory_order_acquire) != nullptr;
}

void RenderCommandInterface::SetMainThread(uint32_t)
{
    ReportMissing();
}
void RenderCommandInterface::SetEngineThread(uint32_t)
{
    ReportMissing();
}
void RenderCommandInterface::SetRenderThread(uint32_t)
{
    ReportMissing();
}
void RenderCommandInterface::RCI_ExecuteCommandQueue()
{
    ReportMissing();
}
void RenderCommandInterface::RCI_Render()
{
    ReportMissing();
}
void RenderCommandInterface::RunEngineCallbacks()
{
    ReportMissing();
}
void RenderCommandInterface::Shutdown()
{
    ReportMissing();
}

int32_t RenderCommandInterface::RCI_InitializeDevice(void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t)
{
    ReportMissing();
    return e_DeviceOK;
}

void RenderCommandInterface::RCI_EndStartupPhase()
{
    ReportMissing();
}
void RenderCommandInterface::RCI_SetAdvancedShadows(bool)
{
    ReportMissing();
}

void RenderCommandInterface::RCI_DetectOptimalSettings(DetectCallback callback)
{
    ReportMissing();
    // Nothing was measured: the caller must not wait for ever.
    if (callback)
        callback(nullptr);
}

void RenderCommandInterface::RCI_CaptureFrame(CaptureCallback callback, ImageBuffer buffer)
{
    ReportMissing();
    buffer.m_Data.clear();
    if (callback)
        callback(buffer);
}

void RenderCommandInterface::RCI_Screenshot(ScreenshotCallback callback, ScreenshotRequest request)
{
    ReportMissing();
    request.m_Data.clear();
    if (callback)
        callback(request);
}

int32_t RenderCommandInterface::GetCompilingShaderCount()
{
    ReportMissing();
    return 0;
}

void RenderCommandInterface::RCI_SetFrameRateLimit(int32_t)
{
    ReportMissing();
}
void RenderCommandInterface::RCI_SetPowerSaving(bool)
{
    ReportMissing();
}
void RenderCommandInterface::PostCommand(int32_t, const void*, size_t)
{
    ReportMissing();
}

void RenderCommandInterface::RCI_SetLowHealthVignette(float, float, float, float, float, float, float, float, float)
{
    ReportMissing();
}

uint32_t RenderCommandInterface::RCI_CreateScreenSprite(uint32_t, uint32_t)
{
    ReportMissing();
    return 0;
}
void RenderCommandInterface::RCI_UpdateScreenSprite(uint32_t, const float[6][2])
{
    ReportMissing();
}
void RenderCommandInterface::RCI_DestroyScreenSprite(uint32_t)
{
    ReportMissing();
}

RenderMng* RenderMng::GetInstance()
{
    return g_RenderMng;
}

RenderMng* RenderMng::Create()
{
    if (g_RenderMng == nullptr)
        g_RenderMng = new RenderMng();
    return g_RenderMng;
}

void RenderMng::Destroy()
{
    delete g_RenderMng;
    g_RenderMng = nullptr;
}

void RenderMng::SetBackBufferSize(int32_t width, int32_t height)
{
    m_BackBufferWidth = std::max(width, 256);
    m_BackBufferHeight = std::max(height, 256);
    m_ResizePending = true;
}

namespace DeveloperTools
{
bool HandleEvent(const SDL_Event&)
{
    return false;
}
} // namespace DeveloperTools

#pragma once
// The renderer as the client shell sees it: the render command interface (commands posted by
// the engine side, executed and presented by the rendering side), the render manager's
// back-buffer fields and the developer tools' event filter.
//
// Narrow interface: the renderer is not there yet. RenderCommandInterface::GetInstance answers
// the installed implementation, by default a null one that logs once, at first use, that the
// renderer is not there yet. Its answers are neutral: device creation reports success (so the
// start-up reaches the running state on a window that shows the splash and then nothing),
// commands with a completion callback complete at once with an empty result, everything else
// does nothing. Tests install doubles with SetInstance.
//
// Threads: the engine side posts commands, the rendering side (the main thread in threading
// mode 1) executes and presents; the null implementation keeps no state and is safe from any
// thread. SetInstance is for set-up and tests, while no other thread uses the interface.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

class RenderCommandInterface
{
public:
    // Results of RCI_InitializeDevice.
    enum DeviceResult : int32_t
    {
        e_DeviceOK = 1,
        e_DeviceUnsupportedHardware = 3,
    };

    // Command numbers the shell posts.
    enum Command : int32_t
    {
        e_CmdTexture = 2,
        e_CmdTexture2 = 3,
        e_CmdFocusLost = 45,
        e_CmdPlayfield = 46,
        e_CmdDetectOptimalSettings = 55,
        e_CmdEndStartupPhase = 59,
        e_Cmd73 = 73,
    };

    // What the machine measurement answers.
    struct OptimalSettings
    {
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        int32_t m_QualityPreset = 0;
        int32_t m_FXAAQuality = 0;
        int32_t m_AdvancedShadows = 0;
    };
    // Called on the engine side with the measured settings, or null when nothing was measured.
    using DetectCallback = std::function<void(const OptimalSettings* settings)>;

    // An image the renderer fills: pixel format ("rgb", "rgba", ...), size and bytes.
    struct ImageBuffer
    {
        std::string m_PixelFormat;
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        std::vector<uint8_t> m_Data;
    };
    // Called on the engine side with the buffer; an empty m_Data means no frame was captured.
    using CaptureCallback = std::function<void(ImageBuffer& buffer)>;

    // A screenshot request: the encoded file lands in m_Data.
    struct ScreenshotRequest
    {
        std::string m_Extension;
        bool m_Jpeg = false;
        std::vector<uint8_t> m_Data;
    };
    using ScreenshotCallback = std::function<void(ScreenshotRequest& request)>;

    virtual ~RenderCommandInterface() = default;

    // The installed implementation (never null).
    static RenderCommandInterface& GetInstance();
    // Null restores the null implementation; the caller keeps ownership of its double.
    static void SetInstance(RenderCommandInterface* implementation);
    // True while an implementation is installed (the null one does not count).
    static bool IsInstalled();

    // ---- threads ----
    virtual void SetMainThread(uint32_t threadId);
    virtual void SetEngineThread(uint32_t threadId);
    virtual void SetRenderThread(uint32_t threadId);

    // ---- rendering side ----
    virtual void RCI_ExecuteCommandQueue();
    virtual void RCI_Render();
    // Runs the callbacks the rendering side posted; engine thread.
    virtual void RunEngineCallbacks();
    // Shuts the interface down (the closedown of the rendering stage service).
    virtual void Shutdown();

    // ---- device and start-up ----
    // Creates the graphics device on the window: 1 success, 3 unsupported hardware, anything
    // else failure.
    virtual int32_t RCI_InitializeDevice(void* windowHandle, int32_t width, int32_t height, uint32_t reserved0,
                                         uint32_t reserved1, uint32_t reserved2);
    virtual void RCI_EndStartupPhase();
    virtual void RCI_SetAdvancedShadows(bool on);
    virtual void RCI_DetectOptimalSettings(DetectCallback callback);
    virtual void RCI_CaptureFrame(CaptureCallback callback, ImageBuffer buffer);
    virtual void RCI_Screenshot(ScreenshotCallback callback, ScreenshotRequest request);
    // 0 when no shader is compiling, else the count still compiling.
    virtual int32_t GetCompilingShaderCount();
    // Frames per second, 0 = none.
    virtual void RCI_SetFrameRateLimit(int32_t framesPerSecond);
    virtual void RCI_SetPowerSaving(bool on);
    // Commands without an answer, by number, with their argument bytes.
    virtual void PostCommand(int32_t command, const void* data, size_t size);
    // The low-health screen vignette: the health value, the range it pulses in, the pulse speed,
    // its colour and two further shape values.
    virtual void RCI_SetLowHealthVignette(float value, float minRange, float maxRange, float pulseSpeed, float red,
                                          float green, float blue, float shapeX, float shapeY);

    // ---- screen sprites ----
    virtual uint32_t RCI_CreateScreenSprite(uint32_t type, uint32_t instance);
    virtual void RCI_UpdateScreenSprite(uint32_t handle, const float vertices[6][2]);
    virtual void RCI_DestroyScreenSprite(uint32_t handle);

    // Emitted around the frame hand-over.
    Signal<void> PreSyncSignal;
    Signal<void> PostSyncSignal;

protected:
    // Logs once per process that the renderer is not there yet (what every null answer calls).
    static void ReportMissing();
};

// The render manager's back-buffer and fullscreen fields. It exists only while a renderer does:
// GetInstance is null until Create.
// Thread: the rendering thread (the main thread in threading mode 1).
class RenderMng
{
public:
    static RenderMng* GetInstance();
    static RenderMng* Create();
    static void Destroy();

    // Each side is raised to at least 256; marks the resize as pending.
    void SetBackBufferSize(int32_t width, int32_t height);
    void SetFullscreen(bool fullscreen) { m_Fullscreen = fullscreen; }
    int32_t GetBackBufferWidth() const { return m_BackBufferWidth; }
    int32_t GetBackBufferHeight() const { return m_BackBufferHeight; }
    bool IsResizePending() const { return m_ResizePending; }
    void ClearResizePending() { m_ResizePending = false; }
    bool IsFullscreen() const { return m_Fullscreen; }

private:
    int32_t m_BackBufferWidth = 0;
    int32_t m_BackBufferHeight = 0;
    bool m_ResizePending = false;
    bool m_Fullscreen = false;
};

// The renderer's developer tools (analyzer GUI, debug-render entity, tweak bars); not there
// yet, so no event is consumed.
namespace DeveloperTools
{
bool HandleEvent(const SDL_Event& event);
}

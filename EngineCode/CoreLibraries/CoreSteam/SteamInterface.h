#pragma once
// Steam as the client sees it: start and stop, the per-frame callbacks, the overlay's
// activation and the screenshots the client writes for Steam.
//
// Narrow interface: the Steamworks library is not part of this build. GetInstance answers the
// installed implementation, by default a null one that logs once, at first use, that Steam is
// not there; it answers as a machine without Steam would: Init fails, Steam does not run, no
// callback ever fires, and nothing else does anything. Tests install doubles with SetInstance.
//
// Threads: the frame thread (start, callbacks, shutdown); the callbacks' signals are emitted
// inside RunCallbacks. SetInstance is for set-up and tests, while no other thread uses it.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstddef>
#include <cstdint>

class SteamInterface
{
public:
    virtual ~SteamInterface() = default;

    // The installed implementation (never null).
    static SteamInterface& GetInstance();
    // Null restores the null implementation; the caller keeps ownership of its double.
    static void SetInstance(SteamInterface* implementation);

    // Connects to a running Steam client; true on success.
    virtual bool Init();
    virtual bool IsSteamRunning();
    // Runs the pending callbacks (the signals below).
    virtual void RunCallbacks();
    virtual void Shutdown();
    // True: Steam leaves screenshots to the client, which answers ScreenshotRequested.
    virtual void HookScreenshots(bool hook);
    // Hands Steam one RGB screenshot (three bytes a pixel, rows top down).
    virtual void WriteScreenshot(const uint8_t* rgb, size_t size, int32_t width, int32_t height);

    // The overlay opened (true) or closed (false).
    Signal<void, bool> SignalOverlayActivated;
    // The player asked Steam for a screenshot while screenshots are hooked.
    Signal<void> SignalScreenshotRequested;

protected:
    // Logs once per process that Steam is not there (what every null answer calls).
    static void ReportMissing();
};

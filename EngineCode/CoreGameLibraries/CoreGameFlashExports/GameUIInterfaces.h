#pragma once
// The game UI's loading screen and options window as the client shell sees them.
//
// Narrow interface: the game UI is not there yet. ASLoadingScreenInterface::GetInstance answers
// the installed loading screen, or null (logged once per process) while none is installed, so no
// status text is shown. OptionsInterface's signal is real and has no listener until the options
// window exists. Tests install their own loading screen with SetInstance.
//
// Threads: the frame thread.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

class ASLoadingScreenInterface
{
public:
    virtual ~ASLoadingScreenInterface() = default;
    // The installed loading screen, or null.
    static ASLoadingScreenInterface* GetInstance();
    // Null uninstalls; the caller keeps ownership.
    static void SetInstance(ASLoadingScreenInterface* loadingScreen);

    bool IsShown() const { return m_Shown; }
    void SetShown(bool shown) { m_Shown = shown; }

    // The status line under the loading screen's progress.
    Signal<void, const String&> SignalStatusText;

private:
    bool m_Shown = false;
};

class OptionsInterface
{
public:
    // Tells the options window that the graphics settings were replaced.
    static Signal<void>& SignalGraphicsSettingsChanged();
};

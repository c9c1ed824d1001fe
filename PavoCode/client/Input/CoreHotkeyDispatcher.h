#pragma once
// Connects the client's own hotkey actions to what they do: window toggles, full-screen
// switching, the GUI layout cycle, logout, movement toggles and dodges, targeting aids and the
// developers' position tools. Other actions (combat, shortcut bars, chat, most GUI windows) are
// registered on the hotkey hub by the game code and the Flash UI.
//
// Handlers that need the client character, a camera or the playfield do nothing without them;
// until the character, camera, chat and screenshot systems exist their handlers are registered
// (so masks and the hub's answer are right) and log once that the effect is not there yet.
//
// Lifetime: one dispatcher, created by the client's start-up step and destroyed by the engine
// teardown (Destroy); a second Create while one lives raises "s_pcInstance == 0".
// Threads: handlers run on the thread that processes input, inside the hub's emission.

#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <cstdint>

class CoreHotkeyDispatcher : public SignalTarget
{
public:
    // Creates the dispatcher and registers its handlers; asserts when called twice.
    static void Create();
    // Deletes the dispatcher; nothing without one.
    static void Destroy();
    static CoreHotkeyDispatcher* GetInstance() { return s_pcInstance; }

    // The dodge direction from the held movement keys (3 right, 2 left, 0 forward, 1 back) with
    // the window controller's mouse-button state; -1 for none.
    static int32_t GetDodgeDirection(uint32_t mouseButtonState);

    // The full-screen toggle: one step of the "DisplayMode" cycle.
    static void ToggleFullscreen();
    // Forgets the remembered display mode (tests).
    static void ResetToggleState();
    static bool IsTouchEmulation();

    void OnCampGameToSystem();
    void OnCampGameToLogin();
    void OnFocusLost();

private:
    CoreHotkeyDispatcher();
    static CoreHotkeyDispatcher* s_pcInstance;
};

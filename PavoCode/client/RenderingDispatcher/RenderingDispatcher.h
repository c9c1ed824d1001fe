#pragma once
// The rendering dispatcher: turns game, window and UI events into render commands. It owns only
// the slots it connects (flow control's login state, the input manager's focus signals, and the
// loading-screen, options and low-health signals once those objects exist); each slot posts one
// command to the installed render command interface.
//
// A service with a default constructor, created in place by the post-rendering list after the
// in-game GUI set-up it depends on; its destructor disconnects every slot.
// The low-health vignette's six tuning values are read from the game-tweak table once, at the
// first vignette, and kept for the process.
//
// Thread: the frame thread, where the signals are emitted.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"
#include "PavoCode/client/FlowControl/FlowControl.h"

#include <cstdint>

class DemoMode;

class RenderingDispatcher : public SignalTarget
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(RenderingDispatcher)

public:
    // Connects SlotLoginStateChanged to flow control's login-state signal, then ConnectSlots.
    RenderingDispatcher();
    ~RenderingDispatcher() override;
    RenderingDispatcher(const RenderingDispatcher&) = delete;
    RenderingDispatcher& operator=(const RenderingDispatcher&) = delete;

    // Connects the focus signals of the input manager (again on every call) and, where those
    // objects exist, the UI and character signals.
    void ConnectSlots();

    // Sends the playfield instance of the client's character (0 for none) on reaching
    // WaitingToReceiveInPlay, or on any change while a demo plays back.
    void SlotLoginStateChanged(FlowControlModule_t::LoginState state);
    // The loading screen shown or hidden: command 73, then the two texture records.
    void SlotLoadingScreen(bool shown);
    // The options interface ended the start-up phase.
    void SlotEndStartupPhase();
    // Focus changes reach the renderer only once one is installed.
    void SlotFocusLost();
    void SlotFocusGained();
    // The client character's health fraction: the low-health vignette.
    void SlotLowHealth(float value);

    // The demo whose playback lets every login-state change through; null for none. The platform
    // sets the same object it gives flow control.
    static void SetDemoMode(DemoMode* demoMode);

    // Word 0 of the texture records of commands 2 and 3.
    static constexpr int32_t k_TextureRecordTag = 1010004;
};

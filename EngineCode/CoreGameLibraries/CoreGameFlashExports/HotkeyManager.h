#pragma once
// The hotkey hub: what runs when a key-bound action (an InputID of the input configuration) is
// pressed, double-tapped or released.
//
// Per action it keeps a list of plain handlers (run on press and double tap), a press signal
// without arguments (same timing), a press signal and a release signal that carry the hotkey
// state (eHotkeyDown or eHotkeyRepeat on the press signal, eHotkeyUp on the release signal) and a
// game-master mask: when the mask is not 0 the action runs only while the expression
// "stat:gmlevel & <mask>" is true for the player. Range handlers receive every action of an
// identifier range with its state. The binding-changed signal tells the Flash UI that the key of
// an action changed.
//
// Emit answers whether something ran, so the input configuration can try another binding.
//
// Lifetime: one process-wide hub, created on first use and never destroyed (handlers may be
// registered by objects that outlive the static destructors).
// Threads: the thread that processes input (the frame thread); nothing is locked.
// Cost: an emission is one map lookup, plus one expression evaluation for a masked action.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <map>
#include <vector>

class HotkeyManager_c
{
public:
    enum HotkeyState_e : int32_t
    {
        eHotkeyDown = 0,
        eHotkeyUp = 1,
        eHotkeyRepeat = 2,
    };

    using Handler = void (*)();
    using RangeHandler = void (*)(int32_t action, int32_t state);
    using PressSignal = Signal<void>;
    using StateSignal = Signal<void, int32_t>;

    static HotkeyManager_c& GetInstance();

    // Appends a plain handler of `action` (unless that action has it already) and sets the
    // action's game-master mask to `gmMask`.
    void RegisterHandler(int32_t action, Handler handler, uint32_t gmMask = 0);
    // Calls `handler` for every action in [first, last] (state as emitted); the mask of each
    // action still applies.
    void RegisterRangeHandler(int32_t first, int32_t last, RangeHandler handler);
    void SetGMMask(int32_t action, uint32_t gmMask);
    uint32_t GetGMMask(int32_t action) const;

    // The action's signals, created on first request.
    PressSignal& GetPressSignal(int32_t action);
    StateSignal& GetStateDownSignal(int32_t action);
    StateSignal& GetStateUpSignal(int32_t action);

    // Runs the action for `state` (`key` is the keystroke's key code, for the handlers' logs).
    // True when a handler or slot of the action ran; false when none is registered for that
    // state or the game-master mask refused it.
    bool EmitHotkeyEvent(int32_t action, int32_t state, uint32_t key);

    // Emitted with the action whenever the configuration wrote a keystroke of it.
    Signal<void, int32_t> SignalBindingChanged;

    // True when the player passes the mask (also true for mask 0).
    static bool PassesGMMask(uint32_t gmMask);

    // Drops every registration (tests).
    void Clear();

private:
    struct Entry
    {
        std::vector<Handler> m_Handlers;
        PressSignal m_Press;
        StateSignal m_StateDown;
        StateSignal m_StateUp;
        uint32_t m_GMMask = 0;
    };
    struct Range
    {
        int32_t m_First;
        int32_t m_Last;
        RangeHandler m_Handler;
    };

    HotkeyManager_c() = default;
    Entry& GetEntry(int32_t action);

    // Entries stay where they are (std::map nodes), so signals handed out stay valid.
    std::map<int32_t, Entry> m_Entries;
    std::vector<Range> m_Ranges;
};

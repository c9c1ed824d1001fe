#pragma once
// The platform's slots on the input manager's key and joypad signals: each offers the event to
// the GUI's window controller first and hands what the GUI does not consume to the key bindings
// (InputConfig_t). Until the window controller exists, keys and joypad events reach neither.
// The key-down slot also carries the developer pause key (Ctrl+Alt+Shift with key code 80): the
// window is minimised and the frame thread blocks in the pause box until OK. The process
// priority is left alone while paused: an unprivileged process could not raise it again.
//
// Threads: the slots run inside InputManager::Process on the frame thread, which is the window
// pump thread of the client (the pause box and the window calls need that).

#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

namespace windowsplatform
{
// The pause key's key code; it pauses only with all three modifier groups held.
inline constexpr uint32_t k_PauseKeyCode = 80;

// Connects, in this order, SignalKeyDown, SignalKeyUp, SignalJoypadButtonDown,
// SignalJoypadButtonUp and SignalJoypadStick of the global input manager to the slots below, and
// the keymap-changed signal to the key bindings' layout reload. Once, at start-up; never
// disconnected (a second call connects nothing more).
void ConnectInputSlots();

void SlotKeyboardKeyDown(uint32_t keyCode, uint32_t modifiers, String text);
void SlotKeyboardKeyUp(uint32_t keyCode);
void SlotJoypadButtonDown(uint32_t code, JoypadDevice_n::Button button);
void SlotJoypadButtonUp(uint32_t code, JoypadDevice_n::Button button);
void SlotJoypadStick(JoypadDevice_n::Stick stick, float x, float y, float z, float w, bool injected);

// Where the slots hand unconsumed input; by default the key-binding configuration. Test seam.
struct KeyBindingTarget
{
    // A keystroke: key code (joypad buttons as 0x200 + button) and modifier word.
    void (*m_KeyEvent)(uint32_t keyCode, uint32_t modifiers);
    // Whether the GUI consumed the sticks (camera and movement then ignore them).
    void (*m_StickBlocked)(bool blocked);
};
// Null members restore the defaults.
void SetKeyBindingTarget(const KeyBindingTarget& target);

// Shows the pause box owned by `window` and returns when it is dismissed. Test seam; null
// restores the window system's message box.
using PauseBox = void (*)(void* window);
void SetPauseBox(PauseBox box);
} // namespace windowsplatform

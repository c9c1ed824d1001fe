#pragma once
// The engine's key codes: what a binding names. Keys carry the window system's scancode (SDL2)
// when they come from the window and the Windows virtual-key code when a script injects them as
// Windows key messages; mouse buttons use 1 to 6 and 0x2000 to 0x20FF; joypad buttons and sticks
// 0x1000 to 0x10FF and 0x5800 to 0x5837. The class of a code, the valid codes per device, the
// mouse button masks and the text a binding shows.
//
// Threads: every function is pure, except GetDisplayName and GetMouseButtonName, which read the
// window system's key names and the localised texts (call them where the GUI runs).

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

namespace KeyCodes
{
enum Value_e : uint32_t
{
    Value_None = 0,
    Value_MouseLeft = 1,
    Value_MouseRight = 2,
    Value_MouseMiddle = 4,
    Value_MouseExtra1 = 5,
    Value_MouseExtra2 = 6,
};

// 1 joypad, 2 keyboard, 3 mouse, 0 none (the device type codes of InputDevice).
int32_t GetDeviceType(uint32_t code);

// The valid codes of each device, ended by 0 (159, 17 and 51 codes).
const uint32_t* GetKeyboardCodes();
const uint32_t* GetMouseCodes();
const uint32_t* GetJoypadCodes();

// Mouse key code <-> button mask (1 left, 2 right, 4 middle, 8 and 16 the extra buttons, then the
// engine's own codes); 0 for anything else.
uint32_t ToMouseButtonMask(uint32_t code);
uint32_t FromMouseButtonMask(uint32_t mask);

// The scancode our key messages carry in bits 16 to 23 of lParam for a Windows virtual key: the
// window system's (SDL2) scancode of that key on a US layout; 0 for a key without one below 256.
uint32_t VirtualKeyToScanCode(uint32_t virtualKey);
// The lParam of a Windows key message for `virtualKey`: repeat count 1 and the scancode in bits 16
// to 23; a release (key up, or the release of a key press) adds 0xC0000000.
uint32_t MakeKeyMessageLParam(uint32_t virtualKey, bool release);

// The text a binding of `code` with `modifiers` shows (Ctrl, Shift, Alt names, then the key's
// name). The compact form abbreviates for small buttons.
String GetDisplayName(uint32_t code, uint32_t modifiers, bool compact);
} // namespace KeyCodes

// The localised names of the middle (4) and extra (8, 16) mouse buttons; empty for other masks.
String GetMouseButtonName(uint32_t mask);

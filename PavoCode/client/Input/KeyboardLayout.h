#pragma once
// The keyboard layout identifier that names the layout's binding file ("hotkeys_<id>.xml"): the
// Windows layout identifier (eight hexadecimal digits, e.g. "00000409" for US English) of the
// active keyboard layout. The active layout is the X server's current XKB group, whose name
// ("English (US)", "German", ...) a table of ours maps to the Windows identifier. Without an X
// display, or for a group name the table does not know, it is the default "00000409".
//
// Threads: any thread (each query opens its own display connection); KeyboardLayoutChanged runs
// on the frame thread, where the bindings live.
// Cost: a query opens and closes an X connection; it runs at start and on layout changes only.

#include <cstdint>
#include <string>

// The Windows layout identifier of the default layout (US English).
constexpr uint32_t k_DefaultKeyboardLayoutId = 0x0409;

// The Windows layout identifier of an XKB group name; the default for an unknown name.
uint32_t KeyboardLayoutIdFromXkbName(const std::string& groupName);
// The name of the active XKB group, or "" without an X display or XKB.
std::string GetActiveXkbGroupName();
// The active layout's identifier (KeyboardLayoutIdFromXkbName of the active group).
uint32_t GetKeyboardLayoutId();
// The identifier as eight upper-case hexadecimal digits, e.g. "00000409".
std::string GetKeyboardLayoutName();

// The keyboard layout changed (the window system's keymap-changed event): reloads the bindings,
// the layout's file included. Call on the frame thread.
void KeyboardLayoutChanged();

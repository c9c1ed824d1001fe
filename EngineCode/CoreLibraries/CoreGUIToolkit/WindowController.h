#pragma once
// The native GUI toolkit's window controller as the input layer and the client shell see it:
// the key, joypad and stick handlers that answer whether the GUI consumed the input, and the
// focused text input that typed text goes to.
//
// Narrow interface: the toolkit is not there yet. Until a toolkit registers its controller with
// SetInstance, GetInstance answers null (as it does before the GUI has started) and logs once per
// process that the controller is not there yet; callers then pass nothing to the GUI.
//
// Ownership: the toolkit owns its controller; SetInstance only stores the pointer.
// Threads: the controller is used on the frame thread (key and joypad handlers, during the input
// manager's Process) and on the window-pump thread (text); in the client both are one thread.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

class WindowController_c
{
public:
    virtual ~WindowController_c() = default;

    // The registered controller, or null while none exists.
    static WindowController_c* GetInstance();
    // Registers the toolkit's controller (null unregisters). The caller keeps ownership.
    static void SetInstance(WindowController_c* controller);

    // Key-down with the key's text and the GUI's key code; true when the GUI consumed the key.
    virtual bool OnKeyDown(const String& text, uint32_t guiKeyCode) = 0;
    virtual void OnKeyUp(uint32_t guiKeyCode) = 0;
    // Joypad buttons: the first value of the input manager's joypad signal (the button's key code)
    // and the button; true when consumed.
    virtual bool OnJoypadButtonDown(uint32_t code, int32_t button) = 0;
    virtual bool OnJoypadButtonUp(uint32_t code, int32_t button) = 0;
    // A stick's values; true when the GUI consumed the stick (camera and movement then ignore it).
    virtual bool OnJoypadStick(int32_t stick, float x, float y, float z, float w, bool injected) = 0;

    // Whether a text input has the focus, and the text (UTF-8) handed to it.
    virtual bool HasFocusedTextInput() = 0;
    virtual void InsertText(const String& utf8) = 0;
};

namespace GUIKeyCodes
{
// The GUI's key code for an input key code. The codes belong to the toolkit; until it exists the
// input key code is passed on unchanged.
uint32_t FromInputKey(uint32_t keyCode);
} // namespace GUIKeyCodes

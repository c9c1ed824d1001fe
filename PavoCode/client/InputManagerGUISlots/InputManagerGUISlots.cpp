#include "PavoCode/client/InputManagerGUISlots/InputManagerGUISlots.h"

#include "PavoCode/client/Input/InputConfig.h"
#include "PavoCode/client/Input/KeyboardLayout.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/CoreGUIToolkit/WindowController.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <SDL.h>

#include <atomic>

namespace
{
constexpr const char* k_PauseCaption = "Pavo Tovikins";
constexpr const char* k_PauseText = "Game is now paused. Press OK to unpause";

void ConfigKeyEvent(uint32_t keyCode, uint32_t modifiers)
{
    InputConfig_t::GetInstance().HandleKeyEvent(keyCode, modifiers);
}

void ConfigStickBlocked(bool blocked)
{
    InputConfig_t::GetInstance().SetStickInputBlocked(blocked);
}

void SystemPauseBox(void* window)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, k_PauseCaption, k_PauseText, static_cast<SDL_Window*>(window));
}

std::atomic<void (*)(uint32_t, uint32_t)> g_KeyEvent{&ConfigKeyEvent};
std::atomic<void (*)(bool)> g_StickBlocked{&ConfigStickBlocked};
std::atomic<windowsplatform::PauseBox> g_PauseBox{&SystemPauseBox};

// The window calls need the window system; without it (tests) only the box runs.
SDL_Window* PauseWindow()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return static_cast<SDL_Window*>(InputManager::GetInstance().GetWindowHandle());
}

void Pause()
{
    watchdog::SetWaiting(true);
    SDL_Window* window = PauseWindow();
    if (window != nullptr)
        SDL_MinimizeWindow(window);
    g_PauseBox.load()(window);
    if (window != nullptr)
        SDL_RestoreWindow(window);
    watchdog::SetWaiting(false);
}

void SlotKeyboardLayoutChanged()
{
    KeyboardLayoutChanged();
}
} // namespace

namespace windowsplatform
{
void ConnectInputSlots()
{
    InputManager& input = InputManager::GetInstance();
    input.SignalKeyDown.ConnectStatic(&SlotKeyboardKeyDown);
    input.SignalKeyUp.ConnectStatic(&SlotKeyboardKeyUp);
    input.SignalJoypadButtonDown.ConnectStatic(&SlotJoypadButtonDown);
    input.SignalJoypadButtonUp.ConnectStatic(&SlotJoypadButtonUp);
    input.SignalJoypadStick.ConnectStatic(&SlotJoypadStick);
    input.SignalKeyboardLayoutChanged.ConnectStatic(&SlotKeyboardLayoutChanged);
    InputManager::SetKeyboardLayoutSource(&GetKeyboardLayoutId);
}

void SlotKeyboardKeyDown(uint32_t keyCode, uint32_t modifiers, String text)
{
    const bool allGroups = (modifiers & InputManager::e_ModShift) && (modifiers & InputManager::e_ModCtrl) &&
                           (modifiers & InputManager::e_ModAlt);
    if (keyCode == k_PauseKeyCode && allGroups)
    {
        Pause();
        return;
    }
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "SlotKeyboardKeyDown", CodeName::GUI);
    const uint32_t guiKey = GUIKeyCodes::FromInputKey(keyCode);
    WindowController_c* controller = WindowController_c::GetInstance();
    if (controller != nullptr && !controller->OnKeyDown(text, guiKey))
        g_KeyEvent.load()(keyCode, modifiers);
}

void SlotKeyboardKeyUp(uint32_t keyCode)
{
    if (WindowController_c* controller = WindowController_c::GetInstance())
        controller->OnKeyUp(GUIKeyCodes::FromInputKey(keyCode));
}

void SlotJoypadButtonDown(uint32_t code, JoypadDevice_n::Button button)
{
    WindowController_c* controller = WindowController_c::GetInstance();
    if (controller != nullptr && !controller->OnJoypadButtonDown(code, button))
        g_KeyEvent.load()(InputConfig_t::k_JoypadKeyBase + uint32_t(button), 0);
}

void SlotJoypadButtonUp(uint32_t code, JoypadDevice_n::Button button)
{
    WindowController_c* controller = WindowController_c::GetInstance();
    if (controller != nullptr && !controller->OnJoypadButtonUp(code, button))
        g_KeyEvent.load()(InputConfig_t::k_JoypadKeyBase + uint32_t(button), InputManager::e_ModReleased);
}

void SlotJoypadStick(JoypadDevice_n::Stick stick, float x, float y, float z, float w, bool injected)
{
    if (WindowController_c* controller = WindowController_c::GetInstance())
        g_StickBlocked.load()(controller->OnJoypadStick(stick, x, y, z, w, injected));
}

void SetKeyBindingTarget(const KeyBindingTarget& target)
{
    g_KeyEvent.store(target.m_KeyEvent != nullptr ? target.m_KeyEvent : &ConfigKeyEvent);
    g_StickBlocked.store(target.m_StickBlocked != nullptr ? target.m_StickBlocked : &ConfigStickBlocked);
}

void SetPauseBox(PauseBox box)
{
    g_PauseBox.store(box != nullptr ? box : &SystemPauseBox);
}
} // namespace windowsplatform

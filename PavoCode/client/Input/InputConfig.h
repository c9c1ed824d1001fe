#pragma once
// The client's key bindings: for each hotkey action (InputID) up to two keystrokes read from the
// binding files "Gui/Default/Hotkeys.xml", the keyboard layout's "Gui/Default/hotkeys_<id>.xml"
// and the player's "Hotkeys.xml". Key events that reach it become action events on the hotkey hub
// (HotkeyManager_c): modifier merging, the modifier-free fallback, double taps, releases. It also
// answers whether an action's key is held, keeps the two joypad stick positions for movement and
// turns the text variables "hotkey:<action>" and "hotkey_short:<action>" into a binding's text.
//
// A keystroke is a key code (the SDL2 scancode for keys, 0x200 + button for joypad buttons) and a
// modifier word (1 left Shift, 2 left Ctrl, 4 left Alt, 8 right Shift, 0x10 right Ctrl, 0x20 right
// Alt, 0x40 released). A binding naming a modifier without a side holds both of its bits.
//
// Errors in the shipped default files raise assertions with a message; a player file that is
// missing or broken is skipped silently.
//
// Lifetime: a lazily created singleton (GetInstance) that lives until the process ends.
// Threads: the thread that processes input and runs the frame; nothing is locked.

#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TiXmlDocument;

using InputID = int32_t;

struct Keystroke
{
    uint32_t m_Key = 0;
    uint32_t m_Modifiers = 0;

    bool IsEmpty() const { return m_Key == 0 && m_Modifiers == 0; }
    // Whether an event (key, modifier word) fires this binding: the keys are equal and, for a
    // binding whose modifiers name both sides alike, the event's sides merged equal them; else
    // the six modifier bits equal exactly. The released bit is ignored.
    bool Matches(uint32_t key, uint32_t modifiers) const;
    bool operator==(const Keystroke&) const = default;
};

struct HotkeyRecord
{
    InputID m_Action = 0;
    Keystroke m_Primary;
    Keystroke m_Secondary;
    // The action also fires while a modal view is open.
    bool m_IgnoreModal = false;

    bool Matches(uint32_t key, uint32_t modifiers) const
    {
        return m_Primary.Matches(key, modifiers) || m_Secondary.Matches(key, modifiers);
    }
};

struct HotkeyGroup
{
    int32_t m_Id = 0;
    // Read from the file and kept; nothing uses it.
    int32_t m_GmLevel = 0;
    String m_Label;
    // Records in insertion order, with an index by action.
    std::vector<std::unique_ptr<HotkeyRecord>> m_Records;
    std::unordered_map<InputID, HotkeyRecord*> m_ByAction;
};

class InputConfig_t : public SignalTarget
{
public:
    static constexpr InputID k_MaxInputId = 147;
    static constexpr uint32_t k_JoypadKeyBase = 0x200;
    // The modifier word is the input hub's: key events arrive here straight from its signals.
    static constexpr uint32_t k_Released = InputManager::e_ModReleased;
    static constexpr uint32_t k_Shift = InputManager::e_ModShift;
    static constexpr uint32_t k_Ctrl = InputManager::e_ModCtrl;
    static constexpr uint32_t k_Alt = InputManager::e_ModAlt;

    enum DispatchKind
    {
        e_Normal,
        e_Repeat,
        e_DoubleTap,
    };

    // Whether a key (SDL2 scancode) of the window system's keyboard is down.
    using KeyStateQuery = bool (*)(uint32_t scancode);
    // The current time in microseconds.
    using Clock = uint64_t (*)();

    // The one configuration; created (and its default bindings loaded) on first use, on the
    // frame thread. DestroyInstance (the engine teardown) deletes it; a later use creates it again.
    static InputConfig_t& GetInstance();
    static void DestroyInstance();
    ~InputConfig_t() override;

    // ---- files ----
    // The defaults, then the player's file; answers whether the player's file loaded.
    bool LoadHotkeys();
    // Clears every group, loads "Gui/Default/Hotkeys.xml" and the layout's file, then emits the
    // hub's binding-changed signal once per record.
    void LoadDefaultHotkeys();
    // Binding files larger than this are refused unread (a real one holds a few kilobytes).
    static constexpr uint64_t k_MaxHotkeyFileBytes = 1024 * 1024;
    // Reads one binding file (an engine path); false when it is missing, broken, empty or larger
    // than k_MaxHotkeyFileBytes (checked on the open file before anything is read; logged with
    // the file's name, the bindings already loaded stay).
    bool LoadHotkeyFile(const String& path, bool isDefaultData);
    // Reads an already parsed binding document (the file reader and the fuzz target use it).
    // Groups are found by label in constant time. A slot of the hub's binding-changed signal may
    // reload the bindings while the document is read: the rest of the document then goes into
    // the reloaded groups.
    bool LoadHotkeyDocument(const TiXmlDocument& document, bool isDefaultData);
    // Frees every record and group; the pressed keys stay.
    void ClearHotkeys();

    // ---- bindings ----
    // The record of `action` in any group, or null; an action of 0 or below is reported.
    HotkeyRecord* GetHotkey(InputID action);
    // The first record one of whose keystrokes matches; key code 0 gives null.
    HotkeyRecord* FindHotkeyByKeystroke(uint32_t key, uint32_t modifiers);
    const std::vector<std::unique_ptr<HotkeyGroup>>& GetGroups() const { return m_Groups; }

    // ---- key events ----
    // A key press, or a release when the modifier word has 0x40; joypad buttons as 0x200 + button.
    void HandleKeyEvent(uint32_t key, uint32_t modifiers);
    // Offers (key, modifiers) to every matching record; true when the hub ran a handler.
    bool DispatchKeystroke(uint32_t key, uint32_t modifiers, bool pressed, DispatchKind kind);
    bool IsHotkeyHeld(InputID action);
    // Releases every held key with the modifiers held now and forgets them.
    void ReleaseAllKeys();
    // false ignores key presses and forgets the held keys; true takes them again.
    void SetKeyboardEnabled(bool enabled);
    bool IsKeyboardEnabled() const { return !m_Disabled; }
    // Slot of the window controller's modal-view-changed signal: remembers whether a modal view
    // is open (only ignore-modal actions fire then) and releases every held key.
    void SlotModalViewChanged(bool open);
    bool IsModalViewOpen() const { return m_ModalViewOpen; }

    // ---- modifiers (the window system's keyboard, only while the application is active) ----
    bool IsShiftHeld() const;
    bool IsCtrlHeld() const;
    bool IsAltHeld() const;
    // The modifier word of the held modifiers (Shift 9, Ctrl 0x12, Alt 0x24).
    uint32_t GetHeldModifiers() const;

    // ---- joypad sticks ----
    void SetStickInputBlocked(bool blocked);
    // Slot of the input manager's stick signal: stick 0 is the left, 1 the right stick.
    void OnJoypadStick(JoypadDevice_n::Stick stick, float x, float y, float, float);
    void GetLeftStick(float& x, float& y) const { x = m_LeftStick[0], y = m_LeftStick[1]; }
    void GetRightStick(float& x, float& y) const { x = m_RightStick[0], y = m_RightStick[1]; }
    void ClearSticks();

    // ---- texts ----
    // "hotkey:<action>" gives the primary keystroke's text, "hotkey_short:<action>" its compact
    // text (empty for an unknown action) and true; any other name answers false (not ours).
    bool TranslateTextVariable(const String& name, String& text);
    String GetHotkeyText(InputID action, bool compact);

    // ---- mouse selection tuning, read from the game tweaks ----
    void ApplyMouseSelectionTweaks();
    float GetMouseSelectionAreaThreshold() const { return m_MouseAreaThreshold; }
    float GetMouseSelectionAABBScale() const { return m_MouseAABBScale; }
    bool GetMouseSelectionUseOBB() const { return m_MouseUseOBB; }

    // ---- names and key texts ----
    // 0 for an unknown or empty name (also for "None"; "MAX" is never matched).
    static InputID ActionNameToId(const String& name);
    static InputID ActionNameToId(const char* name);
    // The name of an action 0..147, else null.
    static const char* GetActionName(InputID action);
    // Key text ("CTRL + W", "SHIFT_RIGHT W", "PAD_A", "1A"): true when every token was read; the
    // keystroke keeps what the tokens before a failure set.
    static bool ParseKeyText(const char* text, Keystroke& keystroke);
    // "%08x,%08x" (key code, modifier word); true when it yielded two numbers.
    static bool ParseHexKeystroke(const char* text, Keystroke& keystroke);
    // The binding file name of a keyboard layout identifier: "Gui/Default/hotkeys_%s.xml".
    static String GetLayoutFileName(const char* layoutId);

    // ---- seams ----
    static void SetKeyStateQuery(KeyStateQuery query);
    static void SetClock(Clock clock);
    // The folder of the account's login preferences ("" while unknown); the player's file is
    // looked for there first.
    void SetLoginPrefsFolder(const String& folder) { m_LoginPrefsFolder = folder; }
    // The player's preferences folder: the documents folder joined with "Prefs".
    const String& GetPrefsFolder();

private:
    InputConfig_t();
    HotkeyGroup& GetOrCreateGroup(const String& label, int32_t gmLevel);
    void ReadHotkeyElement(const class TiXmlElement& element, HotkeyGroup& group, bool isDefaultData);
    bool ReportDefaultDataError(bool isDefaultData, const char* message);
    void LoadLayoutHotkeys();
    bool IsPressed(uint32_t key) const { return key == 0 || m_Pressed.count(key) != 0; }

    bool m_StickInputBlocked = false;
    bool m_Disabled = false;
    bool m_ModalViewOpen = false;
    String m_PrefsFolder;
    bool m_PrefsFolderKnown = false;
    String m_LoginPrefsFolder;
    std::vector<std::unique_ptr<HotkeyGroup>> m_Groups;
    // Indexes over m_Groups: the group of each label, the groups that hold records (in group
    // order; at most one per action) and the one record of each action.
    std::unordered_map<std::string, HotkeyGroup*> m_GroupsByLabel;
    std::vector<HotkeyGroup*> m_BoundGroups;
    std::unordered_map<InputID, HotkeyRecord*> m_RecordsByAction;
    uint64_t m_LastPressTime = 0;
    uint32_t m_LastPressedKey = 0;
    std::map<uint32_t, uint32_t> m_Pressed;
    float m_LeftStick[2] = {0.0f, 0.0f};
    float m_RightStick[2] = {0.0f, 0.0f};
    float m_MouseAreaThreshold = 0.0f;
    float m_MouseAABBScale = 0.0f;
    bool m_MouseUseOBB = false;
};

// The key bindings: key texts, keystroke matching, the binding files (defaults, layout, player)
// and how key events become action events on the hotkey hub.

#include "PavoCode/client/Input/InputConfig.h"

#include "PavoCode/client/Input/CoreHotkeyDispatcher.h"
#include "PavoCode/client/Input/KeyboardLayout.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr uint32_t W = 26, S = 22, A = 4, D = 7, I = 12, B = 5, R = 21, SPACE = 44, ESC = 41, ENTER = 40, F11 = 68,
                   LCTRL = 224, LSHIFT = 225, RSHIFT = 229, LALT = 226;
constexpr uint32_t UP = 0x40;

enum : int32_t
{
    Forward = 8,
    Backward = 9,
    TurnLeft = 10,
    StrafeLeft = 12,
    StrafeRight = 13,
    Jump = 14,
    Dodge = 17,
    CameraMode = 56,
    Fullscreen = 59,
    Inventory = 79,
    Character = 81,
    SkillHive = 90,
    ResetCamera = 121,
    AutoLoot = 132,
    ClearScreen = 133,
};

std::set<uint32_t> g_KeysDown;
uint64_t g_Now = 1000000;
bool TestKeyState(uint32_t scancode)
{
    return g_KeysDown.count(scancode) != 0;
}
uint64_t TestClock()
{
    return g_Now;
}

// Every hub event of the actions the tests listen to, as (action, state).
std::vector<std::pair<int32_t, int32_t>> g_Events;
void Record(int32_t action, int32_t state)
{
    g_Events.emplace_back(action, state);
}
void RecordForward(int32_t state)
{
    g_Events.emplace_back(8, state);
}

class InputConfigTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Directory = std::make_unique<testsupport::ScopedCurrentDirectory>(m_Temp.Path());
        std::filesystem::copy(PAVO_HOTKEY_FIXTURES, m_Temp.Path(), std::filesystem::copy_options::recursive);
        RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(
            std::vector<RDBGameTweaks::Record>{{String("DoubleTapTime"), 250.0},
                                               {String("MouseSelection_AABBAreaPerscentThreshold"), 40.0},
                                               {String("MouseSelection_SelectionAABBScale"), 1.5},
                                               {String("MouseSelection_UseOBBSelection"), 1.0}}));
        InputConfig_t::SetKeyStateQuery(&TestKeyState);
        InputConfig_t::SetClock(&TestClock);
        g_KeysDown.clear();
        g_Events.clear();
        g_Now += 10000000;
        HotkeyManager_c::GetInstance().Clear();
        // Every action of the fixture is handled, except those listed in m_Unhandled.
        HotkeyManager_c::GetInstance().RegisterRangeHandler(1, 146, &Record);
        Config().SetLoginPrefsFolder(String((m_Temp.Path() + "/Player").c_str()));
        Config().SetKeyboardEnabled(true);
        Config().SlotModalViewChanged(false);
        Config().LoadHotkeys();
        g_Events.clear();
    }
    void TearDown() override
    {
        Config().ReleaseAllKeys();
        HotkeyManager_c::GetInstance().Clear();
        InputConfig_t::SetKeyStateQuery(nullptr);
        InputConfig_t::SetClock(nullptr);
        RDBGameTweaks::SetInstance(nullptr);
    }
    static InputConfig_t& Config() { return InputConfig_t::GetInstance(); }
    static Keystroke Primary(int32_t action)
    {
        const HotkeyRecord* record = Config().GetHotkey(action);
        return record != nullptr ? record->m_Primary : Keystroke{0xFFFF, 0xFFFF};
    }
    static Keystroke Secondary(int32_t action)
    {
        const HotkeyRecord* record = Config().GetHotkey(action);
        return record != nullptr ? record->m_Secondary : Keystroke{0xFFFF, 0xFFFF};
    }
    // A key press or release with the window system's keyboard following it.
    static void Press(uint32_t key, uint32_t modifiers = 0)
    {
        g_KeysDown.insert(key);
        Config().HandleKeyEvent(key, modifiers);
    }
    static void Release(uint32_t key, uint32_t modifiers = 0)
    {
        g_KeysDown.erase(key);
        Config().HandleKeyEvent(key, modifiers | UP);
    }

    testsupport::TempDir m_Temp;
    std::unique_ptr<testsupport::ScopedCurrentDirectory> m_Directory;
};

using Events = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t Down = HotkeyManager_c::eHotkeyDown, Up = HotkeyManager_c::eHotkeyUp,
                  Again = HotkeyManager_c::eHotkeyRepeat;
} // namespace

TEST(InputConfigKeyText, TokensBecomeKeyCodeAndModifiers)
{
    struct Case
    {
        const char* text;
        bool ok;
        Keystroke keystroke;
    };
    const std::vector<Case> cases = {
        {"CTRL + W", true, {26, 0x12}},
        {"CTRL W", true, {26, 0x12}},
        {"SHIFT_RIGHT W", true, {229 | 26, 0}},
        {"SHIFT W", true, {26, 9}},
        {"ALT F4", true, {61, 0x24}},
        {"CTRL", true, {0, 0x12}},
        {"CTRL SHIFT ALT", true, {0, 0x3F}},
        {"PAD_A", true, {512, 0}},
        {"PAD_DPAD_LEFT", true, {542, 0}},
        {"NUMPAD_0", true, {98, 0}},
        {"0", true, {39, 0}},
        {"F24", true, {115, 0}},
        {"1A", true, {26, 0}},            // not a name: hexadecimal
        {"7FFFFFF", true, {0xFFFFFF, 0}}, // low 24 bits
        {"+ + W", true, {26, 0}},
        {"  W  ", true, {26, 0}},
        {"MBUTTON4", false, {0, 0}},
        {"CTRL + MBUTTON3", false, {0, 0x12}}, // keeps what came before the failure
        {"ctrl", false, {0, 0}},               // names are case-sensitive ... and not hexadecimal
        {"XYZ", false, {0, 0}},
        {"1000000", false, {0, 0}}, // low 24 bits are 0
        {"", false, {0, 0}},
    };
    for (const Case& c : cases)
    {
        Keystroke keystroke;
        EXPECT_EQ(InputConfig_t::ParseKeyText(c.text, keystroke), c.ok) << c.text;
        EXPECT_EQ(keystroke.m_Key, c.keystroke.m_Key) << c.text;
        EXPECT_EQ(keystroke.m_Modifiers, c.keystroke.m_Modifiers) << c.text;
    }
    Keystroke none;
    EXPECT_FALSE(InputConfig_t::ParseKeyText(nullptr, none));
}

TEST(InputConfigKeyText, HexadecimalKeystrokeNeedsTwoNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        Keystroke keystroke;
    };
    const std::vector<Case> cases = {
        {"0000001a,00000001", true, {26, 1}},
        {"1a,9", true, {26, 9}},
        {"0x1A,0x12", true, {26, 0x12}},
        {" 2c, 0", true, {44, 0}},
        {"1a", false, {0, 0}},
        {",1", false, {0, 0}},
        {"1a,", false, {0, 0}},
        {"zz,1", false, {0, 0}},
        {"", false, {0, 0}},
    };
    for (const Case& c : cases)
    {
        Keystroke keystroke;
        EXPECT_EQ(InputConfig_t::ParseHexKeystroke(c.text, keystroke), c.ok) << c.text;
        EXPECT_EQ(keystroke, c.keystroke) << c.text;
    }
}

TEST(InputConfigKeyText, KeystrokeMatchingMergesSidesOnlyForSidelessBindings)
{
    struct Case
    {
        Keystroke binding;
        uint32_t key;
        uint32_t modifiers;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{26, 9}, 26, 1, true},  {{26, 9}, 26, 8, true},     {{26, 9}, 26, 9, true},    {{26, 9}, 26, 0, false},
        {{26, 9}, 26, 3, false}, {{26, 9}, 22, 1, false},    {{26, 1}, 26, 1, true},    {{26, 1}, 26, 8, false},
        {{26, 1}, 26, 9, false}, {{26, 0}, 26, 0, true},     {{26, 0}, 26, 0x40, true}, {{26, 0}, 26, 2, false},
        {{0, 0x12}, 0, 2, true}, {{0, 0x12}, 0, 0x10, true}, {{0, 0}, 0, 0, false},     {{26, 0x12}, 26, 0x52, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.binding.Matches(c.key, c.modifiers), c.matches)
            << c.binding.m_Key << "/" << c.binding.m_Modifiers << " vs " << c.key << "/" << c.modifiers;
}

TEST(InputConfigNames, ActionNamesAndIdentifiers)
{
    const std::vector<std::pair<const char*, InputID>> cases = {
        {"LeftMouseButton", 1},
        {"Shortcutbar_1", 40},
        {"Shortcutbar_8", 47},
        {"InventoryShortcuts_5", 52},
        {"SelectTeammember2", 111},
        {"SelectTeammember10", 119},
        {"Debug_PosToClipboard", 120},
        {"ToggleTouchEmulation", 146},
        {"MAX", 0},
        {"None", 0},
        {"movement_forward", 0},
        {"", 0},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(InputConfig_t::ActionNameToId(name), id) << name;
    EXPECT_STREQ(InputConfig_t::GetActionName(147), "MAX");
    EXPECT_EQ(InputConfig_t::GetActionName(148), nullptr);
    EXPECT_STREQ(InputConfig_t::GetLayoutFileName("00000409").c_str(), "Gui/Default/hotkeys_00000409.xml");
}

TEST(KeyboardLayout, XkbGroupNamesMapToWindowsLayoutIdentifiers)
{
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"English (US)", 0x0409}, {"German", 0x0407},  {"French", 0x040C}, {"English (UK)", 0x0809},
        {"Russian", 0x0419},      {"Klingon", 0x0409}, {"", 0x0409},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(KeyboardLayoutIdFromXkbName(name), id) << name;
    const std::string layout = GetKeyboardLayoutName();
    EXPECT_EQ(layout.size(), 8u);
}

TEST_F(InputConfigTest, FixtureFilesBuildGroupsRecordsAndUnbinding)
{
    const auto& groups = Config().GetGroups();
    ASSERT_EQ(groups.size(), 3u); // "Movement", "Interface", and the player's "Player"; no label skips
    EXPECT_EQ(groups[0]->m_Label.GetStdString(), "Movement");
    EXPECT_EQ(groups[1]->m_Label.GetStdString(), "Interface");
    EXPECT_EQ(groups[1]->m_GmLevel, 3);
    EXPECT_EQ(groups[2]->m_Id, 3);
    EXPECT_TRUE(groups[2]->m_Records.empty());

    struct Case
    {
        int32_t action;
        Keystroke primary;
        Keystroke secondary;
    };
    const std::vector<Case> cases = {
        {Forward, {W, 0}, {}},  // the player's unreadable key leaves it alone
        {Backward, {S, 0}, {}}, // hexadecimal
        {StrafeLeft, {}, {}},   // the layout file gave "A" to TurnLeft
        {TurnLeft, {A, 0}, {}},
        {Dodge, {W, 9}, {}},               // from the layout file
        {Jump, {SPACE, 0}, {SPACE, 0x12}}, // the player's secondary
        {Inventory, {B, 0}, {}},           // the player's file replaces both keystrokes
        {Character, {I, 1}, {}},           // the player's empty element changes nothing
        {Fullscreen, {}, {F11, 0}},        // only the secondary given
        {ResetCamera, {R, 0}, {0x201, 0}}, // created by the player's file
        {SkillHive, {}, {}},               // the failed key text binds nothing
        {CameraMode, {0, 0x12}, {}},       // a modifier alone
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Primary(c.action), c.primary) << InputConfig_t::GetActionName(c.action);
        EXPECT_EQ(Secondary(c.action), c.secondary) << InputConfig_t::GetActionName(c.action);
    }
    EXPECT_EQ(Config().GetHotkey(AutoLoot), nullptr); // its group had no label
    EXPECT_TRUE(Config().GetHotkey(ClearScreen)->m_IgnoreModal);
    EXPECT_FALSE(Config().GetHotkey(Inventory)->m_IgnoreModal);
    // The player's record went into the group of that label.
    EXPECT_EQ(groups[1]->m_ByAction.count(ResetCamera), 1u);
    EXPECT_EQ(Config().FindHotkeyByKeystroke(W, 8)->m_Action, Dodge);
    EXPECT_EQ(Config().FindHotkeyByKeystroke(0, 0x12), nullptr);
}

namespace
{
std::vector<int32_t> g_Changed;
void OnBindingChanged(int32_t action)
{
    g_Changed.push_back(action);
}
} // namespace

TEST_F(InputConfigTest, BindingChangedIsEmittedPerWrittenKeystrokeAndPerRecordAfterTheDefaults)
{
    HotkeyManager_c::GetInstance().SignalBindingChanged.Connect(&OnBindingChanged);
    g_Changed.clear();
    Config().LoadDefaultHotkeys();
    HotkeyManager_c::GetInstance().SignalBindingChanged.Disconnect(&OnBindingChanged);
    // Each element writes two keystrokes: 5 + 6 from the defaults, 2 from the layout file; then
    // one per record of every group: 7 + 6 records (StrafeLeft's record stays, emptied).
    ASSERT_EQ(g_Changed.size(), 2u * (5 + 6 + 2) + 13);
    EXPECT_EQ(g_Changed.front(), Forward);
    EXPECT_EQ(std::vector<int32_t>(g_Changed.end() - 13, g_Changed.end()),
              (std::vector<int32_t>{Forward, Backward, StrafeLeft, StrafeRight, Jump, Dodge, TurnLeft, Inventory,
                                    Character, Fullscreen, ClearScreen, CameraMode, SkillHive}));
}

TEST_F(InputConfigTest, DefaultFileErrorsAssertWithTheirMessagePlayerFilesFailSilently)
{
    const std::string broken = m_Temp.File("broken.xml");
    const std::string empty = m_Temp.File("empty.xml");
    const std::string noRoot = m_Temp.File("noroot.xml");
    std::ofstream(broken) << "<Hotkeys><HotKeyGroup label=\"x\"></Hotkeys>";
    std::ofstream(empty) << "<Hotkeys/>";
    std::ofstream(noRoot) << "<!-- nothing -->";
    const std::vector<std::string> files = {m_Temp.File("missing.xml"), broken, empty, noRoot};
    for (const std::string& file : files)
    {
        for (const bool isDefault : {true, false})
        {
            testsupport::AssertSink sink;
            EXPECT_FALSE(Config().LoadHotkeyFile(String(file.c_str()), isDefault)) << file;
            EXPECT_EQ(sink.Count(), isDefault ? 1u : 0u) << file;
            EXPECT_EQ(sink.Contains("!i_bIsDefaultData"), isDefault) << file;
        }
    }
}

TEST_F(InputConfigTest, ModifierMergingFallbackAndReleases)
{
    struct Step
    {
        bool press;
        uint32_t key;
        uint32_t modifiers;
        Events events;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"SHIFT W binding fires for left and right Shift",
         {{true, LSHIFT, 1, {}},
          {true, W, 1, {{Dodge, Down}}},
          {false, W, 1, {{Dodge, Up}}},
          {false, LSHIFT, 0, {}},
          {true, RSHIFT, 8, {}},
          {true, W, 8, {{Dodge, Down}}},
          {false, W, 8, {{Dodge, Up}}},
          {false, RSHIFT, 0, {}}}},
        {"left-Shift-only hexadecimal binding",
         {{true, I, 1, {{Character, Down}}}, {false, I, 1, {{Character, Up}}}, {true, I, 8, {}}, {false, I, 8, {}}}},
        {"Ctrl + W fires W through the fallback; its release releases nothing",
         {{true, LCTRL, 2, {{CameraMode, Down}}},
          {true, W, 2, {{Forward, Down}}},
          {false, W, 2, {}},
          {false, LCTRL, 0, {{CameraMode, Up}}}}},
        {"releasing D with Shift held releases D's action",
         {{true, D, 0, {{StrafeRight, Down}}},
          {true, LSHIFT, 1, {}},
          {false, D, 1, {{StrafeRight, Up}}},
          {false, LSHIFT, 0, {}}}},
        {"Shift pressed while W is held offers (W, Shift): the Dodge binding",
         {{true, W, 0, {{Forward, Down}}}, {true, LSHIFT, 1, {{Dodge, Down}}}, {false, W, 1, {{Dodge, Up}}}}},
        {"the secondary keystroke and joypad buttons",
         {{true, 0x201, 0, {{ResetCamera, Down}}},
          {false, 0x201, 0, {{ResetCamera, Up}}},
          {true, F11, 0, {{Fullscreen, Down}}},
          {false, F11, 0, {{Fullscreen, Up}}}}},
        {"auto-repeat emits nothing further",
         {{true, D, 0, {{StrafeRight, Down}}}, {true, D, 0, {}}, {true, D, 0, {}}, {false, D, 0, {{StrafeRight, Up}}}}},
        {"unbound key", {{true, 0x33, 0, {}}, {false, 0x33, 0, {}}}},
    };
    for (const Case& c : cases)
    {
        for (const Step& step : c.steps)
        {
            g_Events.clear();
            g_Now += 1000000; // no double taps here
            if (step.press)
                Press(step.key, step.modifiers);
            else
                Release(step.key, step.modifiers);
            EXPECT_EQ(g_Events, step.events) << c.name << ": " << (step.press ? "press " : "release ") << step.key;
        }
        Config().ReleaseAllKeys();
        g_KeysDown.clear();
    }
}

TEST_F(InputConfigTest, PressingCtrlWhileWIsHeldOffersWWithCtrlThenCtrlAlone)
{
    // Only the modifier-alone binding answers, after (W, Ctrl) found nothing.
    Press(W);
    g_Events.clear();
    Press(LCTRL, 2);
    EXPECT_EQ(g_Events, (Events{{CameraMode, Down}}));
}

TEST_F(InputConfigTest, DoubleTapsWithinTheTweakedTime)
{
    struct Case
    {
        uint64_t afterMs; // since the previous press
        uint32_t key;
        int32_t state;
    };
    // The window starts at the recorded press and is not moved by double taps.
    const std::vector<Case> cases = {
        {0, W, Down},    {100, W, Again}, {100, W, Again}, {100, W, Down},
        {249, W, Again}, {1000, W, Down}, {10, S, Down},   {10, W, Down}, // another key in between ends the series
    };
    for (const Case& c : cases)
    {
        g_Now += c.afterMs * 1000;
        g_Events.clear();
        Press(c.key);
        Release(c.key);
        ASSERT_FALSE(g_Events.empty());
        EXPECT_EQ(g_Events.front(), (std::pair<int32_t, int32_t>{c.key == W ? Forward : Backward, c.state}))
            << c.afterMs;
    }
}

TEST_F(InputConfigTest, ModalViewLetsOnlyIgnoreModalActionsThrough)
{
    Config().SlotModalViewChanged(true);
    Press(W);
    Press(ESC);
    EXPECT_EQ(g_Events, (Events{{ClearScreen, Down}}));
    g_Events.clear();
    // Closing the view releases the held keys, now without the modal block; W is forgotten and
    // its next press fires again.
    Config().SlotModalViewChanged(false);
    EXPECT_EQ(g_Events, (Events{{Forward, Up}, {ClearScreen, Up}})); // in key-code order
    g_Events.clear();
    Press(W);
    EXPECT_EQ(g_Events, (Events{{Forward, Down}}));
}

TEST_F(InputConfigTest, HeldTestFocusLossAndDisabling)
{
    Press(W);
    Press(D);
    EXPECT_TRUE(Config().IsHotkeyHeld(Forward));
    EXPECT_TRUE(Config().IsHotkeyHeld(StrafeRight));
    EXPECT_FALSE(Config().IsHotkeyHeld(Backward));
    // W with Shift held is the Dodge binding, so Forward is no longer held; Dodge is.
    g_KeysDown.insert(LSHIFT);
    EXPECT_FALSE(Config().IsHotkeyHeld(Forward));
    EXPECT_TRUE(Config().IsHotkeyHeld(Dodge));
    EXPECT_TRUE(Config().IsHotkeyHeld(StrafeRight)); // (D, Shift) is bound to nothing
    g_KeysDown.erase(LSHIFT);
    EXPECT_FALSE(Config().IsHotkeyHeld(Dodge));

    // Losing the focus releases every held key with the current modifiers.
    g_Events.clear();
    Config().ReleaseAllKeys();
    EXPECT_EQ(g_Events, (Events{{StrafeRight, Up}, {Forward, Up}}));
    EXPECT_FALSE(Config().IsHotkeyHeld(Forward));

    Config().SetKeyboardEnabled(false);
    g_Events.clear();
    Press(W);
    EXPECT_TRUE(g_Events.empty());
    EXPECT_FALSE(Config().IsHotkeyHeld(Forward));
    Config().SetKeyboardEnabled(true);
    Press(W);
    EXPECT_EQ(g_Events, (Events{{Forward, Down}}));

    testsupport::AssertSink sink;
    EXPECT_FALSE(Config().IsHotkeyHeld(0));
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(InputConfigTest, UnhandledActionFallsBackToTheNextMatchingRecord)
{
    // Without the range handler, only Forward's own handler answers.
    HotkeyManager_c::GetInstance().Clear();
    HotkeyManager_c::GetInstance().GetStateDownSignal(Forward).Connect(&RecordForward);
    EXPECT_FALSE(Config().DispatchKeystroke(W, 8, true, InputConfig_t::e_Normal)); // Dodge: nobody listens
    Press(W, 8); // Dodge unhandled: the modifier-free fallback runs Forward
    EXPECT_EQ(g_Events, (Events{{Forward, Down}}));
}

TEST_F(InputConfigTest, SticksTextVariablesAndTweaks)
{
    Config().OnJoypadStick(JoypadDevice_n::Stick(0), 0.5f, -0.25f, 9.0f, 9.0f);
    Config().OnJoypadStick(JoypadDevice_n::Stick(1), -1.0f, 1.0f, 0.0f, 0.0f);
    Config().OnJoypadStick(JoypadDevice_n::Stick(2), 7.0f, 7.0f, 0.0f, 0.0f);
    float x = 0, y = 0;
    Config().GetLeftStick(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.5f, -0.25f));
    Config().GetRightStick(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1.0f, 1.0f));
    Config().SetStickInputBlocked(true);
    Config().OnJoypadStick(JoypadDevice_n::Stick(0), 0.5f, 0.5f, 0.0f, 0.0f);
    Config().GetLeftStick(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0f, 0.0f));
    Config().SetStickInputBlocked(false);

    String text("unchanged");
    EXPECT_FALSE(Config().TranslateTextVariable(String("playername"), text));
    EXPECT_EQ(text.GetStdString(), "unchanged");
    EXPECT_TRUE(Config().TranslateTextVariable(String("hotkey:NoSuchAction"), text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(Config().TranslateTextVariable(String("hotkey_short:Auto_Loot"), text));
    EXPECT_TRUE(text.IsEmpty()); // no record
    EXPECT_TRUE(Config().TranslateTextVariable(String("hotkey:Movement_Forward"), text));
    EXPECT_FALSE(text.IsEmpty());

    EXPECT_FLOAT_EQ(Config().GetMouseSelectionAreaThreshold(), 0.4f);
    EXPECT_FLOAT_EQ(Config().GetMouseSelectionAABBScale(), 1.5f);
    EXPECT_TRUE(Config().GetMouseSelectionUseOBB());
}

// The held-key dodge: right beats left beats forward (or both steering mouse buttons) beats back.
TEST_F(InputConfigTest, DodgeDirectionFollowsTheHeldMovementKeys)
{
    struct Case
    {
        std::vector<uint32_t> held;
        uint32_t mouseButtons;
        int32_t direction;
    };
    // W Forward, S Backward, A TurnLeft, D StrafeRight.
    const std::vector<Case> cases = {
        {{D}, 0, 3}, {{A, D}, 0, 3}, {{A}, 0, 2},    {{A, W}, 3, 2}, {{W}, 0, 0}, {{}, 3, 0},
        {{}, 2, -1}, {{S}, 0, 1},    {{W, S}, 0, 0}, {{S}, 3, 0},    {{}, 0, -1},
    };
    for (const Case& c : cases)
    {
        for (const uint32_t key : c.held)
            Press(key);
        EXPECT_EQ(CoreHotkeyDispatcher::GetDodgeDirection(c.mouseButtons), c.direction)
            << c.held.size() << " keys, mouse " << c.mouseButtons;
        Config().ReleaseAllKeys();
        g_KeysDown.clear();
    }
}

TEST_F(InputConfigTest, MissingLayoutFileIsReportedOncePerLayout)
{
    const std::string layout = GetKeyboardLayoutName();
    std::filesystem::remove(m_Temp.Path() + "/Gui/Default/hotkeys_" + layout + ".xml");
    const std::string message = "Could not load keyboard specific hotkey layout for " + layout;
    testsupport::CapturedLog log;
    Config().LoadDefaultHotkeys();
    const size_t first = log.Count(message);
    // Reported now, or by an earlier test of this process that had no layout file either.
    EXPECT_LE(first, 1u);
    Config().LoadDefaultHotkeys();
    Config().LoadHotkeys();
    EXPECT_EQ(log.Count(message), first);
    EXPECT_EQ(Config().GetHotkey(Dodge), nullptr); // the layout's binding is gone with its file
}

namespace
{
// The peak resident size of this process, in kilobytes.
long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

TEST_F(InputConfigTest, OversizedPlayerFilesAreRefusedUnreadAndTheDefaultsStay)
{
    // A real file of 200,000 groups (6 MB) and a sparse one of 150 MB: both larger than any
    // binding file, both refused from their size before a byte is read.
    const std::string manyGroups = m_Temp.File("Player/Many.xml");
    {
        std::ofstream out(manyGroups);
        out << "<Hotkeys>";
        for (int32_t group = 0; group < 200000; ++group)
            out << "<HotKeyGroup label=\"group" << group << "\"/>";
        out << "</Hotkeys>";
    }
    const std::string huge = m_Temp.File("Player/Huge.xml");
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 150u << 20);
    ASSERT_GT(std::filesystem::file_size(manyGroups), InputConfig_t::k_MaxHotkeyFileBytes);

    for (const std::string& file : {manyGroups, huge})
    {
        testsupport::CapturedLog log;
        const long peakBefore = PeakResidentKilobytes();
        EXPECT_FALSE(Config().LoadHotkeyFile(String(file.c_str()), false)) << file;
        EXPECT_LT(PeakResidentKilobytes() - peakBefore, 8 * 1024) << file;
        EXPECT_EQ(log.Count("Hotkey file '" + file + "' is "), 1u) << file;
        // The defaults and the player's earlier file are untouched.
        EXPECT_EQ(Primary(Forward), (Keystroke{W, 0})) << file;
        EXPECT_EQ(Secondary(Jump), (Keystroke{SPACE, 0x12})) << file;
        EXPECT_EQ(Config().GetGroups().size(), 3u) << file;
    }
}

TEST_F(InputConfigTest, GroupsOfOneLabelMergeWhereverTheyStand)
{
    const std::string file = m_Temp.File("Player/Split.xml");
    std::ofstream(file) << "<Hotkeys><HotKeyGroup label=\"Extra\"><HotKey id=\"Auto_Loot\" key1=\"L\"/></HotKeyGroup>"
                           "<HotKeyGroup label=\"Movement\"/>"
                           "<HotKeyGroup label=\"Extra\"><HotKey id=\"ClearScreen\" key1=\"K\"/></HotKeyGroup>"
                           "</Hotkeys>";
    ASSERT_TRUE(Config().LoadHotkeyFile(String(file.c_str()), false));
    const auto& groups = Config().GetGroups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[3]->m_Label.GetStdString(), "Extra");
    EXPECT_EQ(groups[3]->m_Records.size(), 1u); // ClearScreen has its record in "Interface" already
    EXPECT_EQ(groups[3]->m_ByAction.count(AutoLoot), 1u);
    EXPECT_EQ(Config().FindHotkeyByKeystroke(15, 0)->m_Action, AutoLoot); // L
    EXPECT_EQ(Config().FindHotkeyByKeystroke(14, 0)->m_Action, ClearScreen); // K
}

namespace
{
// Reloads the bindings from a slot of the binding-changed signal, once.
bool g_ReloadArmed = false;
void ReloadOnce(int32_t)
{
    if (!g_ReloadArmed)
        return;
    g_ReloadArmed = false;
    InputConfig_t::GetInstance().LoadDefaultHotkeys();
}
} // namespace

TEST_F(InputConfigTest, ASlotThatReloadsWhileAFileIsReadLeavesTheRestToTheNewGroups)
{
    // The first element's signal frees every group; the second element of the same group must
    // not be written into the freed one (a use after free under AddressSanitizer).
    const std::string file = m_Temp.File("Player/Reload.xml");
    std::ofstream(file) << "<Hotkeys><HotKeyGroup label=\"Fresh\">"
                           "<HotKey id=\"Auto_Loot\" key1=\"L\"/><HotKey id=\"Reset_Camera\" key1=\"K\"/>"
                           "</HotKeyGroup></Hotkeys>";
    HotkeyManager_c::GetInstance().SignalBindingChanged.Connect(&ReloadOnce);
    g_ReloadArmed = true;
    EXPECT_TRUE(Config().LoadHotkeyFile(String(file.c_str()), false));
    HotkeyManager_c::GetInstance().SignalBindingChanged.Disconnect(&ReloadOnce);
    EXPECT_FALSE(g_ReloadArmed);
    // The reload dropped the first element's record with its group; the second went into a
    // "Fresh" group of the reloaded bindings.
    EXPECT_EQ(Config().GetHotkey(AutoLoot), nullptr);
    ASSERT_NE(Config().GetHotkey(ResetCamera), nullptr);
    EXPECT_EQ(Primary(ResetCamera), (Keystroke{14, 0}));
    EXPECT_EQ(Config().GetGroups().back()->m_Label.GetStdString(), "Fresh");
    EXPECT_EQ(Config().GetGroups().back()->m_ByAction.count(ResetCamera), 1u);
}

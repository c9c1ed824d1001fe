#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/KeyCodes.h"

#include "EngineCode/CoreLibraries/CoreGUIToolkit/WindowController.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Key
{
    uint32_t code;
    uint32_t modifiers;
    bool operator==(const Key&) const = default;
};
struct Button
{
    uint32_t type;
    MouseSignal mouse;
};

// Records what a manager delivers.
class Listener : public SignalTarget
{
public:
    void OnKeyDown(uint32_t key, uint32_t modifiers, String) { m_Keys.push_back({key, modifiers}); }
    void OnKeyUp(uint32_t key, uint32_t modifiers) { m_Keys.push_back({key, modifiers}); }
    void OnWheel(MouseSignal mouse) { m_Wheel.push_back(mouse); }
    void OnDown(MouseSignal mouse) { m_Buttons.push_back({13, mouse}); }
    void OnDoubleClick(MouseSignal mouse) { m_Buttons.push_back({14, mouse}); }
    void OnUp(MouseSignal mouse) { m_Buttons.push_back({15, mouse}); }
    void OnComposition(String text, int cursor) { m_Compositions.push_back({text.c_str(), cursor}); }
    void OnCandidatesClosed() { ++m_CandidatesClosed; }

    std::vector<Key> m_Keys;
    std::vector<MouseSignal> m_Wheel;
    std::vector<Button> m_Buttons;
    std::vector<std::pair<std::string, int>> m_Compositions;
    int m_CandidatesClosed = 0;
};

// Events go through SDL's own queue, as the pump takes them.
class SdlEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        int window = 0;
        m_Manager.Initialise(&window);
        m_Manager.SignalKeyDown.Connect(&m_Listener, &Listener::OnKeyDown);
        m_Manager.SignalKeyUp.Connect(&m_Listener, &Listener::OnKeyUp);
        m_Manager.SignalMouseWheel.Connect(&m_Listener, &Listener::OnWheel);
        m_Manager.SignalMouseButtonDown.Connect(&m_Listener, &Listener::OnDown);
        m_Manager.SignalMouseDoubleClick.Connect(&m_Listener, &Listener::OnDoubleClick);
        m_Manager.SignalMouseButtonUp.Connect(&m_Listener, &Listener::OnUp);
        m_Manager.SignalIMEComposition.Connect(&m_Listener, &Listener::OnComposition);
        m_Manager.SignalIMECandidatesClosed.Connect(&m_Listener, &Listener::OnCandidatesClosed);
    }
    void TearDown() override
    {
        m_Manager.ShutdownDevices();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Pushes the events into SDL's queue, pumps them into the manager and delivers the frame.
    void Pump(const std::vector<SDL_Event>& events)
    {
        for (SDL_Event event : events)
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            m_Manager.PlatformProcessEvent(event);
        m_Manager.Process();
    }

    InputManager m_Manager;
    Listener m_Listener;
    std::vector<Key>& m_Keys = m_Listener.m_Keys;
    std::vector<MouseSignal>& m_Wheel = m_Listener.m_Wheel;
    std::vector<Button>& m_Buttons = m_Listener.m_Buttons;
};

SDL_Event KeyEvent(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event WheelEvent(int32_t steps)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = steps;
    return event;
}

SDL_Event ButtonEvent(uint32_t type, uint8_t button, int32_t x, int32_t y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

TEST_F(SdlEvents, KeysCarryTheModifiersOfOtherKeysOnly)
{
    struct Case
    {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t mod;
        uint32_t modifiers;
    };
    const Case cases[] = {
        {"left shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0},
        {"A with left shift", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1},
        {"A with right ctrl and right alt", SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL | KMOD_RALT, 0x30},
        {"left alt with left ctrl", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LCTRL | KMOD_LALT, 0x2},
        {"right ctrl with right shift", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RSHIFT | KMOD_RCTRL, 0x8},
        {"caps lock is no modifier", SDL_SCANCODE_B, SDLK_b, KMOD_CAPS, 0},
    };
    for (const Case& c : cases)
    {
        m_Keys.clear();
        Pump({KeyEvent(SDL_KEYDOWN, c.scancode, c.sym, c.mod), KeyEvent(SDL_KEYUP, c.scancode, c.sym, c.mod)});
        EXPECT_EQ(m_Keys, (std::vector<Key>{{uint32_t(c.scancode), c.modifiers},
                                            {uint32_t(c.scancode), c.modifiers | InputManager::e_ModReleased}}))
            << c.name;
    }
}

TEST_F(SdlEvents, WheelStepsAccumulateAndAccelerate)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> steps;
        std::vector<int32_t> notches;
    };
    const std::vector<Case> cases = {
        {"three single steps", {1, 1, 1}, {1, 1, 1}},
        {"five at once", {5}, {20}},
        {"three at once", {3}, {6}},
        {"two at once", {2}, {2}},
        {"down four", {-4}, {-8}},
        {"down six", {-6}, {-24}},
    };
    for (const Case& c : cases)
    {
        m_Wheel.clear();
        std::vector<SDL_Event> events;
        for (int32_t step : c.steps)
            events.push_back(WheelEvent(step));
        Pump(events);
        std::vector<int32_t> notches;
        for (const MouseSignal& mouse : m_Wheel)
            notches.push_back(mouse.m_Notches);
        EXPECT_EQ(notches, c.notches) << c.name;
    }
}

TEST_F(SdlEvents, WheelAmountsBelowOneNotchWaitForMore)
{
    for (int32_t amount : {60, 30})
        m_Manager.InjectMouseEvent(InputManager::EVENT_MouseWheel, uint32_t(amount), Point(0, 0));
    m_Manager.Process();
    EXPECT_TRUE(m_Wheel.empty());
    m_Manager.InjectMouseEvent(InputManager::EVENT_MouseWheel, 30, Point(0, 0));
    m_Manager.Process();
    ASSERT_EQ(m_Wheel.size(), 1u);
    EXPECT_EQ(m_Wheel[0].m_Notches, 1);
    EXPECT_EQ(m_Manager.GetMouseDevice()->m_Wheel, 0);
}

TEST_F(SdlEvents, TheMouseStaysCapturedUntilTheLastButtonIsUp)
{
    Pump({ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2),
          ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4),
          ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6)});
    EXPECT_TRUE(m_Manager.GetMouseDevice()->IsCaptured());
    EXPECT_EQ(m_Manager.GetMouseDevice()->m_HeldButtons, 2u);
    Pump({ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 7, 8)});
    EXPECT_FALSE(m_Manager.GetMouseDevice()->IsCaptured());
    ASSERT_EQ(m_Buttons.size(), 4u);
    const uint32_t masks[] = {1, 2, 1, 2};
    const uint32_t types[] = {13, 13, 15, 15};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_Buttons[i].type, types[i]) << i;
        EXPECT_EQ(m_Buttons[i].mouse.m_ButtonMask, masks[i]) << i;
        EXPECT_EQ(m_Buttons[i].mouse.m_X, float(1 + 2 * i)) << i;
    }
}

// A GUI with a focused text input that records what it is handed.
class TextSink : public WindowController_c
{
public:
    TextSink() { SetInstance(this); }
    ~TextSink() override { SetInstance(nullptr); }
    bool OnKeyDown(const String&, uint32_t) override { return false; }
    void OnKeyUp(uint32_t) override {}
    bool OnJoypadButtonDown(uint32_t, int32_t) override { return false; }
    bool OnJoypadButtonUp(uint32_t, int32_t) override { return false; }
    bool OnJoypadStick(int32_t, float, float, float, float, bool) override { return false; }
    bool HasFocusedTextInput() override { return m_Focused; }
    void InsertText(const String& utf8) override { m_Texts.push_back(utf8.c_str()); }

    bool m_Focused = true;
    std::vector<std::string> m_Texts;
};

SDL_Event Editing(const char* text, int32_t start)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, text, sizeof(event.edit.text) - 1);
    event.edit.start = start;
    event.edit.length = 0;
    return event;
}

SDL_Event TextInput(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

uint32_t g_Layout = 0x0409;
uint32_t TestLayout()
{
    return g_Layout;
}

TEST_F(SdlEvents, EditingComposesAndTextInputCommitsToTheFocusedInput)
{
    TextSink gui;
    std::vector<std::pair<std::string, int>>& compositions = m_Listener.m_Compositions;
    InputManager::SetKeyboardLayoutSource(&TestLayout);

    struct Case
    {
        const char* name;
        uint32_t layout;
        std::vector<SDL_Event> events;
        std::vector<std::pair<std::string, int>> compositions;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"typed characters, each one", 0x0409, {TextInput("ab\xC3\xA9")}, {}, {"a", "b", "\xC3\xA9"}},
        {"malformed bytes are skipped", 0x0409, {TextInput("a\xFF\xC3z")}, {}, {"a", "z"}},
        {"composition then commit",
         0x0411,
         {Editing("ka", 2), Editing("\xE3\x81\x8B", 1), TextInput("\xE3\x81\x8B")},
         {{"ka", 2}, {"\xE3\x81\x8B", 1}, {"", 0}},
         {"\xE3\x81\x8B"}},
        {"a Korean composition's cursor is 1", 0x0412, {Editing("\xE3\x84\xB1", 0)}, {{"\xE3\x84\xB1", 1}}, {}},
        {"an emptied composition clears", 0x0409, {Editing("x", 1), Editing("", 0)}, {{"x", 1}, {"", 0}}, {}},
    };
    for (const Case& c : cases)
    {
        g_Layout = c.layout;
        compositions.clear();
        gui.m_Texts.clear();
        // The layout is read again when the keymap changes.
        SDL_Event keymap{};
        keymap.type = SDL_KEYMAPCHANGED;
        std::vector<SDL_Event> events = {keymap};
        events.insert(events.end(), c.events.begin(), c.events.end());
        Pump(events);
        EXPECT_EQ(compositions, c.compositions) << c.name;
        EXPECT_EQ(gui.m_Texts, c.texts) << c.name;
        EXPECT_EQ(m_Manager.GetQueuedCount(), 0u) << c.name;
    }
    InputManager::SetKeyboardLayoutSource(nullptr);

    gui.m_Focused = false;
    gui.m_Texts.clear();
    Pump({TextInput("q")});
    EXPECT_TRUE(gui.m_Texts.empty());
}

TEST_F(SdlEvents, CharactersAndCandidatesInjectedAsTextKinds)
{
    TextSink gui;
    // "a", then U+1F600 as a surrogate pair, then a lone low surrogate (dropped).
    for (uint32_t unit : {0x61u, 0xD83Du, 0xDE00u, 0xDE00u})
        EXPECT_TRUE(m_Manager.InjectTextEvent(InputManager::TEXT_Character, unit));
    EXPECT_EQ(gui.m_Texts, (std::vector<std::string>{"a", "\xF0\x9F\x98\x80"}));
    EXPECT_TRUE(m_Manager.InjectTextEvent(InputManager::TEXT_CandidatesClosed, 0));
    EXPECT_EQ(m_Listener.m_CandidatesClosed, 1);

    InputManager bare;
    EXPECT_FALSE(bare.InjectTextEvent(InputManager::TEXT_Character, 0x61));
}

TEST_F(SdlEvents, WindowsMessagesBecomeKeyAndMouseEvents)
{
    const uint32_t lParamA = KeyCodes::MakeKeyMessageLParam('A', false);
    EXPECT_EQ(lParamA, 1u | (uint32_t(SDL_SCANCODE_A) << 16));
    EXPECT_EQ(KeyCodes::MakeKeyMessageLParam('A', true), lParamA | 0xC0000000u);

    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x100, 'A', lParamA));
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x104, 'A', lParamA));
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x102, 'a', lParamA));
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x101, 'A', lParamA | 0xC0000000u));
    m_Manager.Process();
    const uint32_t high = lParamA & 0xFFFF0000u;
    EXPECT_EQ(m_Keys, (std::vector<Key>{{'A', high}, {'A', high | 0x80}, {'A', high | 0xC0000000u | 0x40}}));

    struct Case
    {
        uint32_t message;
        uint32_t wParam;
        uint32_t type;
        uint32_t mask;
    };
    const Case cases[] = {
        {0x201, 0, 13, 1},       {0x202, 0, 15, 1},        {0x203, 0, 14, 1},        {0x204, 0, 13, 2},
        {0x205, 0, 15, 2},       {0x207, 0, 13, 4},        {0x208, 0, 15, 4},        {0x20B, 0x10000, 13, 8},
        {0x20C, 0x10000, 15, 8}, {0x20B, 0x20000, 13, 16}, {0x20D, 0x20000, 14, 16}, {0x20C, 0x20000, 15, 16},
    };
    // x = -3, y = 7 in the signed words of lParam.
    const uint32_t position = 0xFFFDu | (7u << 16);
    for (const Case& c : cases)
        EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(c.message, c.wParam, position));
    m_Manager.Process();
    ASSERT_EQ(m_Buttons.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(m_Buttons[i].type, cases[i].type) << i;
        EXPECT_EQ(m_Buttons[i].mouse.m_ButtonMask, cases[i].mask) << i;
        EXPECT_EQ(m_Buttons[i].mouse.m_X, -3.0f) << i;
        EXPECT_EQ(m_Buttons[i].mouse.m_Y, 7.0f) << i;
    }

    // Two notches down.
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x20A, uint32_t(-240) << 16, position));
    m_Manager.Process();
    ASSERT_EQ(m_Wheel.size(), 1u);
    EXPECT_EQ(m_Wheel[0].m_Notches, -2);
    EXPECT_FALSE(m_Manager.PlatformProcessWindowsMessage(0x0F, 0, 0));
}

TEST_F(SdlEvents, InputMethodMessagesNeedActiveInput)
{
    TextSink gui;
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x286, 'x', 0));
    EXPECT_TRUE(gui.m_Texts.empty());
    m_Manager.SetInputActive(true);
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x286, 'x', 0));
    EXPECT_TRUE(m_Manager.PlatformProcessWindowsMessage(0x281, 0, 0));
    EXPECT_EQ(gui.m_Texts, (std::vector<std::string>{"x"}));
    EXPECT_EQ(m_Manager.GetQueuedCount(), 0u);
}

TEST(KeyModifiers, WindowsKeyStateSkipsTheKeysOwnGroup)
{
    struct Case
    {
        const char* name;
        uint32_t virtualKey;
        std::vector<SDL_Scancode> held;
        bool system;
        uint32_t modifiers;
    };
    const Case cases[] = {
        {"shift key with both shifts", 0x10, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT}, false, 0},
        {"A with both shifts", 'A', {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT}, false, 0x9},
        {"right ctrl key with left alt", 0xA3, {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT}, false, 0x4},
        {"left alt key, system", 0xA4, {SDL_SCANCODE_LALT, SDL_SCANCODE_RCTRL}, true, 0x10 | 0x80},
        {"menu key with right alt", 0x12, {SDL_SCANCODE_RALT}, false, 0},
    };
    for (const Case& c : cases)
    {
        uint8_t state[SDL_NUM_SCANCODES] = {};
        for (SDL_Scancode key : c.held)
            state[key] = 1;
        EXPECT_EQ(
            InputManager::GetModifierFlagsFromKeyState(c.virtualKey, 0x001E0001, c.system, state, SDL_NUM_SCANCODES),
            0x001E0000u | c.modifiers)
            << c.name;
    }
}

TEST(KeyCodes, ClassesListsAndMouseMasks)
{
    struct TypeCase
    {
        uint32_t code;
        int32_t type;
    };
    for (const TypeCase& c :
         {TypeCase{0, 0}, TypeCase{1, 3}, TypeCase{6, 3}, TypeCase{7, 2}, TypeCase{0x41, 2}, TypeCase{0xFF, 2},
          TypeCase{0x100, 0}, TypeCase{0x1000, 1}, TypeCase{0x10FF, 1}, TypeCase{0x2000, 3}, TypeCase{0x20FF, 3},
          TypeCase{0x5800, 1}, TypeCase{0x5837, 1}, TypeCase{0x5838, 0}})
        EXPECT_EQ(KeyCodes::GetDeviceType(c.code), c.type) << c.code;

    const auto count = [](const uint32_t* codes)
    {
        size_t n = 0;
        while (codes[n] != 0)
            ++n;
        return n;
    };
    EXPECT_EQ(count(KeyCodes::GetKeyboardCodes()), 159u);
    EXPECT_EQ(count(KeyCodes::GetMouseCodes()), 17u);
    EXPECT_EQ(count(KeyCodes::GetJoypadCodes()), 51u);
    const uint32_t* keyboard = KeyCodes::GetKeyboardCodes();
    EXPECT_EQ(std::count(keyboard, keyboard + 159, 0x92u), 2);
    EXPECT_EQ(std::count(keyboard, keyboard + 159, 0x16u), 0);
    EXPECT_EQ(keyboard[158], 0xE7u);
    const uint32_t* joypad = KeyCodes::GetJoypadCodes();
    EXPECT_EQ(joypad[34], 0x1022u);
    EXPECT_EQ(joypad[50], 0x5817u);

    struct MaskCase
    {
        uint32_t code;
        uint32_t mask;
    };
    for (const MaskCase& c :
         {MaskCase{1, 1}, MaskCase{2, 2}, MaskCase{4, 4}, MaskCase{5, 8}, MaskCase{6, 16}, MaskCase{0x2002, 32},
          MaskCase{0x2008, 2048}, MaskCase{0x200B, 8192}, MaskCase{0x2000, 0x4000}})
    {
        EXPECT_EQ(KeyCodes::ToMouseButtonMask(c.code), c.mask) << c.code;
        EXPECT_EQ(KeyCodes::FromMouseButtonMask(c.mask), c.code) << c.code;
    }
    EXPECT_EQ(KeyCodes::ToMouseButtonMask(3), 0u);
    EXPECT_EQ(KeyCodes::ToMouseButtonMask(0x2001), 0u);
    EXPECT_EQ(KeyCodes::FromMouseButtonMask(3), 0u);
}

TEST(KeyCodes, DisplayNames)
{
    struct Case
    {
        const char* name;
        uint32_t code;
        uint32_t modifiers;
        bool compact;
        std::string text;
    };
    // Scancodes 1 to 6 (A, B, C among them) share their numbers with the mouse codes.
    const uint32_t q = SDL_SCANCODE_Q;
    const uint32_t escape = SDL_SCANCODE_ESCAPE;
    const Case cases[] = {
        {"Q with ctrl, full", q, 0x2, false, "Left Ctrl + Q"},
        {"Q with right ctrl and alt, full", q, 0x10 | 0x4, false, "Left Ctrl + Left Alt + Q"},
        {"ctrl and shift, compact", q, 0x2 | 0x1, true, "+"},
        {"Q with shift, compact", q, 0x8, true, "Le+Q"},
        {"escape with alt, compact", escape, 0x4, true, "Le+<br>Escape"},
        {"escape alone, compact", escape, 0, true, "Escape"},
        {"ctrl without a key, compact", 0, 0x2, true, "Left Ctrl"},
        {"ctrl without a key, full", 0, 0x2, false, "Left Ctrl"},
        {"scancode from the modifier word", 0x51, q << 16, false, "Q"},
        {"joypad button", 0x5800, 0x2, false, "A Button"},
        {"joypad d-pad", 0x101C, 0, true, "D-Pad 3 Right"},
        {"stick has no button name", 0x101D, 0, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(KeyCodes::GetDisplayName(c.code, c.modifiers, c.compact).c_str()), c.text) << c.name;
    EXPECT_TRUE(GetMouseButtonName(1).IsEmpty());
}
} // namespace

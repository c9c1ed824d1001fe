#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Records what a manager delivers, in order.
class Recorder : public SignalTarget
{
public:
    explicit Recorder(InputManager& manager)
    {
        manager.SignalInputMessage.Connect(this, &Recorder::OnMessage);
        manager.SignalJoypadButtonDown.Connect(this, &Recorder::OnJoypadDown);
        manager.SignalKeyDown.Connect(this, &Recorder::OnKeyDown);
        manager.SignalTouchMove.Connect(this, &Recorder::OnTouchMove);
        manager.SignalMouseButtonDown.Connect(this, &Recorder::OnMouseDown);
    }
    void OnMessage(const InputManager::InputMessage& message) { m_Types.push_back(message.m_Type); }
    void OnJoypadDown(uint32_t keyCode, JoypadDevice_n::Button) { m_JoypadDownKeys.push_back(keyCode); }
    void OnKeyDown(uint32_t key, uint32_t modifiers, String text)
    {
        m_Keys.push_back(key);
        m_Modifiers.push_back(modifiers);
        m_Texts.push_back(text.c_str());
    }
    void OnTouchMove(TouchSignal touch) { m_TouchMoves.push_back(touch); }
    void OnMouseDown(MouseSignal mouse) { m_MouseDowns.push_back(mouse); }

    std::vector<uint32_t> m_Types;
    std::vector<uint32_t> m_JoypadDownKeys;
    std::vector<uint32_t> m_Keys;
    std::vector<uint32_t> m_Modifiers;
    std::vector<std::string> m_Texts;
    std::vector<TouchSignal> m_TouchMoves;
    std::vector<MouseSignal> m_MouseDowns;
};

InputManager::InputMessage TouchMove(uint32_t touchId, float x)
{
    TouchSignal touch;
    touch.m_TouchId = touchId;
    touch.m_X = x;
    return InputManager::InputMessage::Touch(InputManager::EVENT_TouchMove, touch);
}

TEST(InputManager, FullRingDropsTheOldestEventAndKeepsTheNewest)
{
    InputManager manager;
    Recorder recorder(manager);
    for (uint32_t i = 0; i < InputManager::k_RingSize + 1; ++i)
        manager.QueueEvent(InputManager::InputMessage::Key(InputManager::EVENT_KeyDown, i, 0));
    EXPECT_EQ(manager.GetQueuedCount(), InputManager::k_RingSize);
    manager.Process();
    ASSERT_EQ(recorder.m_Keys.size(), InputManager::k_RingSize);
    EXPECT_EQ(recorder.m_Keys.front(), 1u);
    EXPECT_EQ(recorder.m_Keys.back(), InputManager::k_RingSize);
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
}

// A slot that flushes the ring (a focus change dropping stale input, say) ends the pass: the events
// still waiting are gone and nothing stale comes round again.
TEST(InputManager, ASlotThatFlushesEndsThePass)
{
    InputManager manager;
    Recorder recorder(manager);
    struct Flusher : SignalTarget
    {
        InputManager* manager = nullptr;
        void OnKeyDown(uint32_t key, uint32_t, String)
        {
            if (key == 1)
                manager->Flush();
        }
    } flusher;
    flusher.manager = &manager;
    manager.SignalKeyDown.Connect(&flusher, &Flusher::OnKeyDown);
    for (uint32_t key = 1; key <= 3; ++key)
        manager.QueueEvent(InputManager::InputMessage::Key(InputManager::EVENT_KeyDown, key, 0));
    manager.Process();
    EXPECT_EQ(recorder.m_Keys, (std::vector<uint32_t>{1}));
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    manager.Process();
    EXPECT_EQ(recorder.m_Keys, (std::vector<uint32_t>{1}));
}

// The manager's log lines, each at its level: written at that threshold, filtered above it (an
// IMPORTANT line passes every threshold).
TEST(InputManager, LogLinesAndTheirLevels)
{
    struct Case
    {
        const char* line;
        int32_t level;
        void (*action)(InputManager& manager);
    };
    const Case cases[] = {
        {"InputManager::QueueEvent event buffer is full, discarding oldest event.", dbCODEWARNING,
         [](InputManager& manager)
         {
             for (uint32_t i = 0; i < InputManager::k_RingSize + 1; ++i)
                 manager.QueueEvent(InputManager::InputMessage::Key(InputManager::EVENT_KeyDown, i, 0));
         }},
        {"EVENT_ApplicationTerminating queued.", dbIMPORTANT,
         [](InputManager& manager)
         { manager.QueueEvent(InputManager::InputMessage::Plain(InputManager::EVENT_ApplicationTerminating)); }},
        {"PlatformChangeIMEOnOff: Starting text input", dbINFO1,
         [](InputManager& manager) { manager.PlatformChangeIMEOnOff(true); }},
        {"PlatformChangeIMEOnOff: Finished text input", dbINFO1,
         [](InputManager& manager) { manager.PlatformChangeIMEOnOff(false); }},
    };
    int window = 0;
    for (const Case& c : cases)
    {
        for (const int32_t threshold : {c.level, c.level + 1})
        {
            if (threshold > dbIMPORTANT)
                continue;
            testsupport::CapturedLog log;
            dbSetThresholdLevel(threshold);
            InputManager manager;
            manager.Initialise(&window);
            c.action(manager);
            EXPECT_EQ(log.Count(c.line), threshold == c.level ? 1u : 0u) << c.line << " at " << threshold;
        }
    }
}

TEST(InputManager, TouchMovesOfOneTouchCoalesceOnlyWhenAdjacent)
{
    struct Case
    {
        const char* name;
        std::vector<InputManager::InputMessage> queued;
        std::vector<float> deliveredX;
    };
    const std::vector<Case> cases = {
        {"same touch twice", {TouchMove(1, 10), TouchMove(1, 20)}, {20}},
        {"other touch between", {TouchMove(1, 10), TouchMove(2, 15), TouchMove(1, 20)}, {10, 15, 20}},
        {"different touches", {TouchMove(1, 10), TouchMove(2, 20)}, {10, 20}},
    };
    for (const Case& c : cases)
    {
        InputManager manager;
        Recorder recorder(manager);
        for (const InputManager::InputMessage& message : c.queued)
            manager.QueueEvent(message);
        manager.Process();
        std::vector<float> delivered;
        for (const TouchSignal& touch : recorder.m_TouchMoves)
            delivered.push_back(touch.m_X);
        EXPECT_EQ(delivered, c.deliveredX) << c.name;
    }
}

TEST(InputManager, HeldJoypadButtonEmitsOneDownUntilItsUp)
{
    InputManager manager;
    manager.AddJoypad(-1);
    Recorder recorder(manager);
    const auto down =
        InputManager::InputMessage::JoypadButton(InputManager::EVENT_JoypadButtonDown, JoypadDevice_n::Button_A, 0);
    const auto up =
        InputManager::InputMessage::JoypadButton(InputManager::EVENT_JoypadButtonUp, JoypadDevice_n::Button_A, 0);
    for (const auto& message : {down, down, up, down})
        manager.QueueEvent(message);
    manager.Process();
    EXPECT_EQ(recorder.m_JoypadDownKeys, (std::vector<uint32_t>{0x5800, 0x5800}));
    EXPECT_TRUE(manager.IsJoypadButtonDown(0, JoypadDevice_n::Button_A));
}

TEST(InputManager, KeyEventsCarryModifiersAndBoundedText)
{
    const auto up = InputManager::InputMessage::Key(InputManager::EVENT_KeyUp, 4, InputManager::e_ModLeftShift);
    EXPECT_EQ(up.GetModifiers(), InputManager::e_ModLeftShift | InputManager::e_ModReleased);

    InputManager manager;
    Recorder recorder(manager);
    const std::string longText(40, 'x');
    manager.QueueEvent(InputManager::InputMessage::Key(InputManager::EVENT_KeyDown, 7, 2, longText.c_str()));
    manager.Process();
    ASSERT_EQ(recorder.m_Texts.size(), 1u);
    EXPECT_EQ(recorder.m_Texts[0], std::string(InputManager::k_MaxKeyText, 'x'));
    EXPECT_EQ(recorder.m_Modifiers[0], 2u);
}

TEST(InputManager, ProcessFromASecondThreadIsReportedAndStillDelivers)
{
    InputManager& manager = InputManager::GetInstance();
    manager.Process();
    Recorder recorder(manager);
    testsupport::AssertSink sink;
    manager.QueueEvent(InputManager::InputMessage::Plain(InputManager::EVENT_FocusGained));
    std::thread other([&] { manager.Process(); });
    other.join();
    EXPECT_EQ(sink.CountContaining("Please call InputManager::Process from one thread only."), 1u);
    EXPECT_EQ(recorder.m_Types, (std::vector<uint32_t>{InputManager::EVENT_FocusGained}));
}

TEST(InputManager, InjectionNeedsItsDeviceAndAValidPort)
{
    testsupport::AssertSink sink;
    InputManager manager;
    EXPECT_FALSE(manager.InjectKeyboardEvent(InputManager::EVENT_KeyDown, 1, 0));
    EXPECT_FALSE(manager.InjectMouseEvent(InputManager::EVENT_MouseMove, 0, Point(1, 1)));
    EXPECT_FALSE(manager.InjectTouchEvent(InputManager::EVENT_TouchBegin, 1, Point(1, 1)));
    EXPECT_FALSE(manager.InjectJoypadButton(InputManager::EVENT_JoypadButtonDown, 2, 0));
    EXPECT_TRUE(sink.Contains("port < (4) && m_JoypadDevices[port]"));
    EXPECT_FALSE(manager.IsJoypadButtonDown(4, 0));
    EXPECT_TRUE(sink.Contains("Port not in Range!"));
    EXPECT_EQ(manager.GetQueuedCount(), 0u);

    // A portless button queues its value and its down with port 255.
    EXPECT_TRUE(manager.InjectJoypadButton(InputManager::EVENT_JoypadButtonDown, -1, JoypadDevice_n::Button_B));
    EXPECT_EQ(manager.GetQueuedCount(), 2u);
}

TEST(InputManager, PlatformInitialiseRunsOnceAndNeedsAWindow)
{
    testsupport::AssertSink sink;
    InputManager manager;
    manager.PlatformInitialise(nullptr);
    EXPECT_TRUE(sink.Contains("Valid HWND not provided!"));
    EXPECT_FALSE(manager.IsPlatformInitialised());
    int window = 0;
    manager.Initialise(&window);
    EXPECT_TRUE(manager.IsPlatformInitialised());
    manager.PlatformInitialise(&window);
    EXPECT_TRUE(sink.Contains("InputManager_c::PlatformInitialise already called"));
}

TEST(InputManager, MouseButtonsWithinTheTouchCoolDownAreIgnored)
{
    InputManager manager;
    int window = 0;
    manager.Initialise(&window);
    Recorder recorder(manager);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = 3;
    click.button.y = 4;

    EXPECT_TRUE(manager.PlatformProcessEvent(finger));
    EXPECT_TRUE(manager.IsTouchActive());
    for (int frame = 0; frame < 5; ++frame)
    {
        manager.PlatformProcessEvent(click);
        manager.Process();
    }
    EXPECT_TRUE(recorder.m_MouseDowns.empty());
    manager.PlatformProcessEvent(click);
    manager.Process();
    ASSERT_EQ(recorder.m_MouseDowns.size(), 1u);
    EXPECT_EQ(recorder.m_MouseDowns[0].m_ButtonMask, 2u);
    EXPECT_EQ(recorder.m_MouseDowns[0].m_X, 3.0f);
}

TEST(InputManager, ReplayedMouseEventsUpdateTheMouseAndDispatchAtOnce)
{
    InputManager manager;
    int window = 0;
    manager.Initialise(&window);
    Recorder recorder(manager);
    MouseSignal mouse;
    mouse.m_X = 5;
    mouse.m_Y = 6;
    mouse.m_ButtonMask = 1;
    manager.ReplayEvent(InputManager::InputMessage::Mouse(InputManager::EVENT_MouseButtonDown, mouse));
    EXPECT_EQ(recorder.m_MouseDowns.size(), 1u);
    EXPECT_EQ(manager.GetMouseDevice()->m_X, 5.0f);
    EXPECT_EQ(manager.GetMouseDevice()->m_HeldButtons, 1u);
    EXPECT_TRUE(recorder.m_Types.empty());
}

TEST(JoypadDevice, KeyCodesAndButtonsMapBothWays)
{
    struct Case
    {
        int32_t button;
        uint32_t keyCode;
    };
    for (const Case& c :
         {Case{0, 0x5800}, Case{4, 0x1000}, Case{12, 0x5805}, Case{13, 0x5804}, Case{25, 0x5814}, Case{44, 0x101C}})
    {
        EXPECT_EQ(JoypadDevice_n::ButtonToKeyCode(c.button), c.keyCode) << c.button;
        EXPECT_EQ(JoypadDevice_n::KeyCodeToButton(c.keyCode), c.button) << c.button;
    }
    EXPECT_EQ(JoypadDevice_n::ButtonToKeyCode(45), 0u);
    EXPECT_EQ(JoypadDevice_n::KeyCodeToButton(0x41), JoypadDevice_n::Button_None);
    EXPECT_EQ(JoypadDevice_n::StickToKeyCode(5), 0x1022u);
    EXPECT_EQ(JoypadDevice_n::StickToKeyCode(6), 0u);
}
} // namespace

#include "PavoCode/client/InputManagerGUISlots/InputManagerGUISlots.h"

#include "EngineCode/CoreLibraries/CoreGUIToolkit/WindowController.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Handed
{
    uint32_t key;
    uint32_t modifiers;
    bool operator==(const Handed&) const = default;
};
std::vector<Handed> g_Handed;
std::vector<bool> g_StickBlocked;
int g_PauseBoxes = 0;

void RecordKey(uint32_t key, uint32_t modifiers)
{
    g_Handed.push_back({key, modifiers});
}
void RecordStick(bool blocked)
{
    g_StickBlocked.push_back(blocked);
}
void RecordPause(void*)
{
    ++g_PauseBoxes;
}

// A GUI that consumes what it is told to and records what it saw.
class Gui : public WindowController_c
{
public:
    bool OnKeyDown(const String& text, uint32_t key) override
    {
        m_Seen.push_back("down " + std::to_string(key) + " " + text.c_str());
        return m_Consume;
    }
    void OnKeyUp(uint32_t key) override { m_Seen.push_back("up " + std::to_string(key)); }
    bool OnJoypadButtonDown(uint32_t, int32_t button) override
    {
        m_Seen.push_back("pad down " + std::to_string(button));
        return m_Consume;
    }
    bool OnJoypadButtonUp(uint32_t, int32_t button) override
    {
        m_Seen.push_back("pad up " + std::to_string(button));
        return m_Consume;
    }
    bool OnJoypadStick(int32_t stick, float, float, float, float, bool) override
    {
        m_Seen.push_back("stick " + std::to_string(stick));
        return m_Consume;
    }
    bool HasFocusedTextInput() override { return false; }
    void InsertText(const String&) override {}

    bool m_Consume = false;
    std::vector<std::string> m_Seen;
};

class GuiSlots : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        windowsplatform::ConnectInputSlots();
        // A second connection adds no second slot.
        windowsplatform::ConnectInputSlots();
    }
    void SetUp() override
    {
        windowsplatform::SetKeyBindingTarget({&RecordKey, &RecordStick});
        windowsplatform::SetPauseBox(&RecordPause);
        g_Handed.clear();
        g_StickBlocked.clear();
        g_PauseBoxes = 0;
        InputManager::GetInstance().Flush();
    }
    void TearDown() override
    {
        WindowController_c::SetInstance(nullptr);
        windowsplatform::SetKeyBindingTarget({nullptr, nullptr});
        windowsplatform::SetPauseBox(nullptr);
    }
    void Deliver(const std::vector<InputManager::InputMessage>& messages)
    {
        for (const InputManager::InputMessage& message : messages)
            InputManager::GetInstance().QueueEvent(message);
        InputManager::GetInstance().Process();
    }
    static InputManager::InputMessage KeyDown(uint32_t key, uint32_t modifiers)
    {
        return InputManager::InputMessage::Key(InputManager::EVENT_KeyDown, key, modifiers, "k");
    }
    static InputManager::InputMessage Pad(uint32_t type, int32_t button)
    {
        return InputManager::InputMessage::JoypadButton(type, button, 255);
    }
};

TEST_F(GuiSlots, PauseKeyNeedsAllThreeModifierGroupsOnEitherSide)
{
    Gui gui;
    WindowController_c::SetInstance(&gui);
    struct Case
    {
        const char* name;
        uint32_t key;
        uint32_t modifiers;
        bool pauses;
    };
    const Case cases[] = {
        {"left groups", 80, 0x1 | 0x2 | 0x4, true},
        {"right groups", 80, 0x8 | 0x10 | 0x20, true},
        {"mixed sides", 80, 0x8 | 0x2 | 0x20, true},
        {"every bit", 80, 0x3F, true},
        {"no alt", 80, 0x1 | 0x2, false},
        {"no shift", 80, 0x10 | 0x4, false},
        {"other key", 81, 0x3F, false},
    };
    for (const Case& c : cases)
    {
        g_PauseBoxes = 0;
        gui.m_Seen.clear();
        g_Handed.clear();
        Deliver({KeyDown(c.key, c.modifiers)});
        EXPECT_EQ(g_PauseBoxes, c.pauses ? 1 : 0) << c.name;
        EXPECT_EQ(gui.m_Seen.size(), c.pauses ? 0u : 1u) << c.name;
        EXPECT_EQ(g_Handed.size(), c.pauses ? 0u : 1u) << c.name;
    }
}

TEST_F(GuiSlots, WhatTheGuiDoesNotConsumeReachesTheBindings)
{
    Gui gui;
    WindowController_c::SetInstance(&gui);
    Deliver({KeyDown(4, 0x2), InputManager::InputMessage::Key(InputManager::EVENT_KeyUp, 4, 0),
             Pad(InputManager::EVENT_JoypadButtonDown, 3), Pad(InputManager::EVENT_JoypadButtonUp, 3),
             InputManager::InputMessage::JoypadStick(1, false, 0.5f, 0.0f)});
    EXPECT_EQ(gui.m_Seen, (std::vector<std::string>{"down 4 k", "up 4", "pad down 3", "pad up 3", "stick 1"}));
    // Key releases are not the slots' to hand on; joypad buttons are 0x200 + button, a release
    // with the released bit.
    EXPECT_EQ(g_Handed, (std::vector<Handed>{{4, 0x2}, {0x203, 0}, {0x203, 0x40}}));
    EXPECT_EQ(g_StickBlocked, (std::vector<bool>{false}));

    gui.m_Consume = true;
    g_Handed.clear();
    g_StickBlocked.clear();
    Deliver({KeyDown(5, 0), Pad(InputManager::EVENT_JoypadButtonDown, 0), Pad(InputManager::EVENT_JoypadButtonUp, 0),
             InputManager::InputMessage::JoypadStick(0, true, 0.0f, 1.0f)});
    EXPECT_TRUE(g_Handed.empty());
    EXPECT_EQ(g_StickBlocked, (std::vector<bool>{true}));
}

TEST_F(GuiSlots, WithoutAWindowControllerOnlyThePauseKeyActs)
{
    Deliver({KeyDown(4, 0), Pad(InputManager::EVENT_JoypadButtonDown, 1),
             InputManager::InputMessage::JoypadStick(0, true, 0.0f, 1.0f), KeyDown(80, 0x3F)});
    EXPECT_TRUE(g_Handed.empty());
    EXPECT_TRUE(g_StickBlocked.empty());
    EXPECT_EQ(g_PauseBoxes, 1);
}
} // namespace

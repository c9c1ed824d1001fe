// The hotkey hub: which registrations run for which state, the answer of an emission, and the
// game-master mask checked through the player's "stat:gmlevel".

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Resolves "stat:gmlevel" to a fixed game-master level.
class GmLevelContext : public ExpressionContext_c
{
public:
    Ptr<EParserNode_c> Resolve(const char* name) override
    {
        if (std::strcmp(name, "stat:gmlevel") != 0)
            return nullptr;
        return ptr_new<EPConstantNode_c>(Variant(m_Level));
    }
    int32_t m_Level = 0;
};

std::vector<int> g_Calls;
void PlainHandler()
{
    g_Calls.push_back(100);
}
void RangeHandler(int32_t action, int32_t state)
{
    g_Calls.push_back(action * 10 + state);
}

class Listener : public SignalTarget
{
public:
    void OnPress() { g_Calls.push_back(200); }
    void OnDown(int32_t state) { g_Calls.push_back(300 + state); }
    void OnUp(int32_t state) { g_Calls.push_back(400 + state); }
};

class HotkeyManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        HotkeyManager_c::GetInstance().Clear();
        g_Calls.clear();
        m_Context = ptr_new<GmLevelContext>();
        ExpressionParser::AddContext(m_Context);
    }
    void TearDown() override
    {
        ExpressionParser::RemoveContext(m_Context.Get());
        HotkeyManager_c::GetInstance().Clear();
    }
    HotkeyManager_c& Hub() { return HotkeyManager_c::GetInstance(); }
    Ptr<GmLevelContext> m_Context;
};
} // namespace

TEST_F(HotkeyManagerTest, EachRegistrationRunsForItsStatesAndTheAnswerSaysWhetherOneRan)
{
    Listener listener;
    Hub().RegisterHandler(1, &PlainHandler);
    Hub().GetPressSignal(2).Connect(&listener, &Listener::OnPress);
    Hub().GetStateDownSignal(3).Connect(&listener, &Listener::OnDown);
    Hub().GetStateUpSignal(3).Connect(&listener, &Listener::OnUp);
    Hub().GetStateUpSignal(4).Connect(&listener, &Listener::OnUp);

    struct Case
    {
        int32_t action;
        int32_t state;
        bool handled;
        std::vector<int> calls;
    };
    const std::vector<Case> cases = {
        {1, HotkeyManager_c::eHotkeyDown, true, {100}},
        {1, HotkeyManager_c::eHotkeyRepeat, true, {100}},
        {1, HotkeyManager_c::eHotkeyUp, false, {}}, // plain handlers only hear presses
        {2, HotkeyManager_c::eHotkeyDown, true, {200}},
        {2, HotkeyManager_c::eHotkeyUp, false, {}},
        {3, HotkeyManager_c::eHotkeyDown, true, {300}},
        {3, HotkeyManager_c::eHotkeyRepeat, true, {302}},
        {3, HotkeyManager_c::eHotkeyUp, true, {401}},
        {4, HotkeyManager_c::eHotkeyDown, false, {}}, // only a release slot
        {4, HotkeyManager_c::eHotkeyUp, true, {401}},
        {5, HotkeyManager_c::eHotkeyDown, false, {}}, // nothing registered
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        EXPECT_EQ(Hub().EmitHotkeyEvent(c.action, c.state, 26), c.handled) << c.action << "/" << c.state;
        EXPECT_EQ(g_Calls, c.calls) << c.action << "/" << c.state;
    }
}

TEST_F(HotkeyManagerTest, AHandlerRegisteredTwiceForAnActionRunsOnce)
{
    Hub().RegisterHandler(1, &PlainHandler);
    Hub().RegisterHandler(1, &PlainHandler, 4);
    Hub().RegisterHandler(2, &PlainHandler);
    EXPECT_EQ(Hub().GetGMMask(1), 4u); // the later registration's mask holds
    for (const int32_t action : {1, 2})
    {
        g_Calls.clear();
        Hub().SetGMMask(action, 0);
        EXPECT_TRUE(Hub().EmitHotkeyEvent(action, HotkeyManager_c::eHotkeyDown, 0));
        EXPECT_EQ(g_Calls, std::vector<int>{100}) << action;
    }
}

TEST_F(HotkeyManagerTest, RangeHandlersHearEveryStateOfTheirActions)
{
    Hub().RegisterRangeHandler(40, 47, &RangeHandler);
    EXPECT_TRUE(Hub().EmitHotkeyEvent(40, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_TRUE(Hub().EmitHotkeyEvent(47, HotkeyManager_c::eHotkeyUp, 0));
    EXPECT_FALSE(Hub().EmitHotkeyEvent(48, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_EQ(g_Calls, (std::vector<int>{400, 471}));
}

TEST_F(HotkeyManagerTest, GameMasterMaskNeedsAMatchingBitOfThePlayersLevel)
{
    Hub().RegisterHandler(56, &PlainHandler, 4);
    Hub().RegisterHandler(54, &PlainHandler, 32);
    Hub().RegisterHandler(57, &PlainHandler, 0);
    struct Case
    {
        int32_t level;
        int32_t action;
        bool runs;
    };
    const std::vector<Case> cases = {
        {0, 56, false}, {3, 56, false}, {4, 56, true},    {0x24, 56, true},  {4, 54, false},
        {32, 54, true}, {0, 57, true},  {0xFF, 57, true}, {0x1B, 56, false},
    };
    for (const Case& c : cases)
    {
        m_Context->m_Level = c.level;
        g_Calls.clear();
        EXPECT_EQ(Hub().EmitHotkeyEvent(c.action, HotkeyManager_c::eHotkeyDown, 0), c.runs)
            << "level " << c.level << " action " << c.action;
        EXPECT_EQ(g_Calls.size(), c.runs ? 1u : 0u);
    }
    EXPECT_EQ(Hub().GetGMMask(56), 4u);
    Hub().SetGMMask(56, 0);
    m_Context->m_Level = 0;
    EXPECT_TRUE(Hub().EmitHotkeyEvent(56, HotkeyManager_c::eHotkeyDown, 0));
}

TEST_F(HotkeyManagerTest, MaskedActionRefusedWhenTheLevelIsUnknown)
{
    ExpressionParser::RemoveContext(m_Context.Get());
    Hub().RegisterHandler(16, &PlainHandler, 4);
    EXPECT_FALSE(Hub().EmitHotkeyEvent(16, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_TRUE(g_Calls.empty());
    ExpressionParser::AddContext(m_Context);
}

namespace
{
void RegistersAnother()
{
    g_Calls.push_back(1);
    HotkeyManager_c::GetInstance().RegisterHandler(9, &PlainHandler);
    HotkeyManager_c::GetInstance().RegisterHandler(8, &PlainHandler);
}
} // namespace

TEST_F(HotkeyManagerTest, HandlerRegisteringDuringEmissionRunsFromTheNextEmission)
{
    Hub().RegisterHandler(9, &RegistersAnother);
    EXPECT_TRUE(Hub().EmitHotkeyEvent(9, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_EQ(g_Calls, (std::vector<int>{1}));
    g_Calls.clear();
    EXPECT_TRUE(Hub().EmitHotkeyEvent(8, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_EQ(g_Calls, (std::vector<int>{100}));
}

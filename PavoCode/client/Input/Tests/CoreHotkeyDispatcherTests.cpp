// The client's own hotkey handlers: value toggles, the full-screen cycle, the GUI layout cycle,
// game-master masks and the character's own game-master level, and the single instance.

#include "PavoCode/client/Input/CoreHotkeyDispatcher.h"

#include "PavoCode/client/ExpressionNodes.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/FlashClipManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A controlled character with a game-master level.
class TestPlayer : public PlayerStats
{
public:
    bool HasControlledCharacter() override { return m_Present; }
    int32_t GetStat(int32_t id, int32_t) override { return id == GameStats::k_GmLevel ? m_GmLevel : 0; }
    void SetGmLevel(int32_t level)
    {
        m_GmLevel = level;
        GameStats::GetStatChangedSignal(GameStats::k_GmLevel).Emit();
    }
    bool m_Present = true;
    int32_t m_GmLevel = 0;
};

const char* const k_Windows[] = {
    "inventory_visible",     "character_sheet",     "mission_journal_window", "fullscreen_map",
    "skillhive_window",      "pvp_minigame_window", "CraftingWindow",         "tradepost_window",
    "friends_window",        "guild_window",        "claim_window",           "achievement_lore_window",
    "loot_options_window",   "itemshop_window",     "petition_browser",       "leaderboards_browser",
    "web_browser",           "inspection_gui",      "shop_controller",        "character_points_gui",
    "pvp_scoreboard_hotkey",
};

class CoreHotkeyDispatcherTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        HotkeyManager_c::GetInstance().Clear();
        CoreHotkeyDispatcher::Create();
    }
    void SetUp() override
    {
        PlayerStats::SetInstance(&m_Player);
        m_Context = ptr_new<MainExpressionContext_c>();
        ExpressionParser::AddContext(m_Context);
        for (const char* name : k_Windows)
            DistributedValue_c::Define(String(name), Variant(false), false);
        DistributedValue_c::Define(String("DisplayMode"), Variant(int32_t{0}), false);
        CoreHotkeyDispatcher::ResetToggleState();
        SetTweaks(0, 0);
    }
    void TearDown() override
    {
        ExpressionParser::RemoveContext(m_Context.Get());
        PlayerStats::SetInstance(nullptr);
        RDBGameTweaks::SetInstance(nullptr);
    }
    static void SetTweaks(double guild, double chronicle)
    {
        RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(std::vector<RDBGameTweaks::Record>{
            {String("GUIEnableGuild"), guild}, {String("GUIEnableChronicle"), chronicle}}));
    }
    static bool Press(int32_t action)
    {
        return HotkeyManager_c::GetInstance().EmitHotkeyEvent(action, HotkeyManager_c::eHotkeyDown, 0);
    }
    static bool Value(const char* name) { return DistributedValue_c::GetDValue(String(name)).GetBool(); }
    static int32_t DisplayMode() { return DistributedValue_c::GetDValue(String("DisplayMode")).GetInt32(); }

    TestPlayer m_Player;
    Ptr<MainExpressionContext_c> m_Context;
};
} // namespace

TEST_F(CoreHotkeyDispatcherTest, ToggleHandlersFlipTheirValues)
{
    struct Case
    {
        int32_t action;
        int32_t gmLevel;
        double guild;
        double chronicle;
        const char* value;
        bool toggles;
    };
    const std::vector<Case> cases = {
        {79, 0, 0, 0, "inventory_visible", true},       {81, 0, 0, 0, "character_sheet", true},
        {90, 0, 0, 0, "skillhive_window", true},        {93, 0, 0, 0, "mission_journal_window", true},
        {91, 0, 0, 0, "guild_window", false},           {91, 0, 1, 0, "guild_window", true},
        {94, 0, 0, 0, "CraftingWindow", false},         {94, 1, 0, 0, "CraftingWindow", true},
        {141, 0, 0, 0, "pvp_scoreboard_hotkey", false}, {141, 2, 0, 0, "pvp_scoreboard_hotkey", true},
        {96, 1, 0, 0, "leaderboards_browser", false},   {96, 1, 0, 1, "leaderboards_browser", true},
        {96, 0, 0, 1, "leaderboards_browser", false},
    };
    for (const Case& c : cases)
    {
        m_Player.SetGmLevel(c.gmLevel);
        SetTweaks(c.guild, c.chronicle);
        DistributedValue_c::SetDValue(String(c.value), Variant(false));
        EXPECT_TRUE(Press(c.action)) << c.action;
        EXPECT_EQ(Value(c.value), c.toggles) << c.action << " level " << c.gmLevel;
        Press(c.action);
        EXPECT_FALSE(Value(c.value)) << c.action;
    }
}

TEST_F(CoreHotkeyDispatcherTest, CharacterPointsOpenTheSkillHiveFirst)
{
    Press(92);
    EXPECT_TRUE(Value("skillhive_window"));
    EXPECT_TRUE(Value("character_points_gui"));
    Press(92);
    EXPECT_TRUE(Value("skillhive_window"));
    EXPECT_FALSE(Value("character_points_gui"));
}

TEST_F(CoreHotkeyDispatcherTest, ClearScreenSetsAllNineteenValuesFalse)
{
    for (const char* name : k_Windows)
        DistributedValue_c::SetDValue(String(name), Variant(true));
    Press(133);
    for (size_t i = 0; i < 19; ++i)
        EXPECT_FALSE(Value(k_Windows[i])) << k_Windows[i];
    EXPECT_TRUE(Value("character_points_gui")); // not one of them
    Press(133);
    EXPECT_FALSE(Value("inventory_visible"));
}

TEST_F(CoreHotkeyDispatcherTest, FullscreenTogglesAndRestores)
{
    struct Case
    {
        int32_t start;
        std::vector<int32_t> afterPresses;
    };
    const std::vector<Case> cases = {
        {0, {1, 0, 1, 0}},
        {1, {0, 1, 0}},
        {2, {1, 2, 1, 2}},
        // A mode outside 0..2 (say from a hand-edited options file) goes to full screen first.
        {3, {0, 3, 0}},
    };
    for (const Case& c : cases)
    {
        CoreHotkeyDispatcher::ResetToggleState();
        DistributedValue_c::SetDValue(String("DisplayMode"), Variant(c.start));
        for (size_t i = 0; i < c.afterPresses.size(); ++i)
        {
            Press(59);
            EXPECT_EQ(DisplayMode(), c.afterPresses[i]) << "from " << c.start << ", press " << i + 1;
        }
    }
}

TEST_F(CoreHotkeyDispatcherTest, GuiLayoutCyclesAndTouchEmulationFlips)
{
    FlashClipManager::SetLayoutMode(0);
    std::vector<int32_t> modes;
    for (int i = 0; i < 4; ++i)
    {
        Press(145);
        modes.push_back(FlashClipManager::GetLayoutMode());
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0, 1}));
    FlashClipManager::SetLayoutMode(7);
    Press(145);
    EXPECT_EQ(FlashClipManager::GetLayoutMode(), 0);

    const bool before = CoreHotkeyDispatcher::IsTouchEmulation();
    Press(146);
    EXPECT_NE(CoreHotkeyDispatcher::IsTouchEmulation(), before);
}

TEST_F(CoreHotkeyDispatcherTest, GameMasterMasksFollowThePlayersLevel)
{
    struct Case
    {
        int32_t action;
        int32_t gmLevel;
        bool runs;
    };
    const std::vector<Case> cases = {
        {56, 0, false}, {56, 3, false}, {56, 4, true},    {16, 0, false}, {16, 4, true},
        {54, 4, false}, {54, 32, true}, {123, 31, false}, {79, 0, true},
    };
    for (const Case& c : cases)
    {
        m_Player.SetGmLevel(c.gmLevel);
        testsupport::AssertSink sink;
        EXPECT_EQ(Press(c.action), c.runs) << c.action << " level " << c.gmLevel;
    }
    // Without a controlled character the level is unknown and masked actions do not run.
    m_Player.m_Present = false;
    EXPECT_FALSE(Press(56));
    m_Player.m_Present = true;
    m_Player.SetGmLevel(32);
    testsupport::AssertSink sink;
    EXPECT_TRUE(Press(123));
    EXPECT_TRUE(sink.Contains("0"));
}

TEST_F(CoreHotkeyDispatcherTest, SecondCreateAsserts)
{
    testsupport::AssertSink sink;
    CoreHotkeyDispatcher* first = CoreHotkeyDispatcher::GetInstance();
    CoreHotkeyDispatcher::Create();
    EXPECT_TRUE(sink.Contains("s_pcInstance == 0"));
    EXPECT_EQ(CoreHotkeyDispatcher::GetInstance(), first);
}

// The engine teardown destroys the dispatcher and a later start-up creates it again: every
// handler must still run once per press (a toggle run twice would undo itself).
TEST_F(CoreHotkeyDispatcherTest, ADispatcherCreatedAgainHandlesEachPressOnce)
{
    testsupport::AssertSink sink;
    CoreHotkeyDispatcher::Destroy();
    EXPECT_EQ(CoreHotkeyDispatcher::GetInstance(), nullptr);
    CoreHotkeyDispatcher::Destroy();
    CoreHotkeyDispatcher::Create();
    ASSERT_NE(CoreHotkeyDispatcher::GetInstance(), nullptr);
    EXPECT_EQ(sink.Count(), 0u);

    DistributedValue_c::SetDValue(String("inventory_visible"), Variant(false));
    Press(79);
    EXPECT_TRUE(Value("inventory_visible"));
    CoreHotkeyDispatcher::ResetToggleState();
    DistributedValue_c::SetDValue(String("DisplayMode"), Variant(int32_t{0}));
    Press(59);
    EXPECT_EQ(DisplayMode(), 1);
}

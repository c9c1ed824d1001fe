#include "PavoCode/client/G15Handler/G15Handler.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes every kit call but the connection test as one line; the connection tests are counted.
class RecordingLcd;
RecordingLcd* g_pLcd = nullptr;
bool g_InitializeResult = true;
bool g_LcdDestroyed = false;

class RecordingLcd final : public CEzLcd
{
public:
    RecordingLcd() { g_pLcd = this; }
    ~RecordingLcd() override
    {
        g_pLcd = nullptr;
        g_LcdDestroyed = true;
    }

    bool Initialize(const char* name, int32_t width, int32_t height) override
    {
        Record("Initialize(" + std::string(name) + "," + Number(width) + "," + Number(height) + ")");
        return g_InitializeResult;
    }
    bool AddNewPage() override
    {
        Record("AddNewPage");
        ++m_Pages;
        return true;
    }
    int32_t GetPageCount() override { return m_Pages; }
    void ModifyControlsOnPage(int32_t page) override { Record("ModifyControlsOnPage(" + Number(page) + ")"); }
    Control AddText(TextSize size, Alignment alignment, int32_t width) override
    {
        Record("AddText(" + Number(int32_t(size)) + "," + Number(int32_t(alignment)) + "," + Number(width) +
               ")=" + Number(m_NextControl));
        return m_NextControl++;
    }
    Control AddProgressBar() override
    {
        Record("AddProgressBar=" + Number(m_NextControl));
        return m_NextControl++;
    }
    void SetOrigin(Control control, int32_t x, int32_t y) override
    {
        Record("SetOrigin(" + Number(control) + "," + Number(x) + "," + Number(y) + ")");
    }
    void SetText(Control control, const char* text) override
    {
        Record("SetText(" + Number(control) + "," + text + ")");
    }
    void SetProgressBarPosition(Control control, float percent) override
    {
        Record("SetProgressBarPosition(" + Number(control) + "," + Number(percent) + ")");
    }
    void ShowPage(int32_t page) override { Record("ShowPage(" + Number(page) + ")"); }
    void SetAsForeground(bool foreground) override { Record(foreground ? "SetAsForeground(1)" : "SetAsForeground(0)"); }
    void Update() override { Record("Update"); }
    bool IsConnected() override
    {
        ++m_ConnectionTests;
        return m_Connected;
    }

    template <class T> static std::string Number(T value)
    {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof(text), value);
        return std::string(text, result.ptr);
    }
    void Record(std::string line) { m_Calls.push_back(std::move(line)); }

    std::vector<std::string> m_Calls;
    int32_t m_ConnectionTests = 0;
    bool m_Connected = true;

private:
    int32_t m_Pages = 0;
    Control m_NextControl = 0;
};

std::unique_ptr<CEzLcd> MakeRecordingLcd()
{
    return std::make_unique<RecordingLcd>();
}

class FakeEngine : public EngineInterface
{
public:
    float GetLastFrameTime() override { return m_FrameTime; }
    bool HasClientCharacter() override { return m_HasCharacter; }
    std::string GetClientCharacterName() override { return m_Name; }

    float m_FrameTime = 0.0f;
    bool m_HasCharacter = true;
    std::string m_Name = "Tovik";
};

class FakePlayer : public PlayerStats
{
public:
    bool HasControlledCharacter() override { return true; }
    int32_t GetStat(int32_t id, int32_t) override
    {
        const auto found = m_Stats.find(id);
        return found != m_Stats.end() ? found->second : 0;
    }

    std::map<int32_t, int32_t> m_Stats{{G15Handler_c::k_StatHealth, 150}, {G15Handler_c::k_StatMaxHealth, 200}};
};

class G15HandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_InitializeResult = true;
        g_LcdDestroyed = false;
        CEzLcd::SetFactory(&MakeRecordingLcd);
        EngineInterface::SetInstance(&m_Engine);
        PlayerStats::SetInstance(&m_Player);
    }
    void TearDown() override
    {
        m_pHandler.reset();
        CEzLcd::SetFactory(nullptr);
        EngineInterface::SetInstance(nullptr);
        PlayerStats::SetInstance(nullptr);
    }

    // A handler with an opened display whose start-up calls are forgotten.
    G15Handler_c& Open()
    {
        m_pHandler.reset();
        m_pHandler = std::make_unique<G15Handler_c>();
        EXPECT_TRUE(m_pHandler->HasDisplay());
        Lcd().m_Calls.clear();
        Lcd().m_ConnectionTests = 0;
        return *m_pHandler;
    }
    static RecordingLcd& Lcd() { return *g_pLcd; }
    static std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(Lcd().m_Calls);
        return calls;
    }
    static size_t Count(const std::string& call)
    {
        size_t count = 0;
        for (const std::string& line : Lcd().m_Calls)
            count += line == call ? 1 : 0;
        return count;
    }

    FakeEngine m_Engine;
    FakePlayer m_Player;
    std::unique_ptr<G15Handler_c> m_pHandler;
};

TEST_F(G15HandlerTest, StartUpBuildsTitleAndStatusPagesAndShowsTheTitle)
{
    G15Handler_c handler;
    ASSERT_TRUE(handler.HasDisplay());
    const std::vector<std::string> expected = {
        "Initialize(Pavo Tovikins,160,43)",
        "AddNewPage",
        "ModifyControlsOnPage(0)",
        "AddText(1,1,160)=0",
        "SetOrigin(0,0,15)",
        "SetText(0,Pavo Tovikins)",
        "AddNewPage",
        "ModifyControlsOnPage(1)",
        "AddText(0,1,160)=1",
        "SetOrigin(1,0,2)",
        "AddText(0,0,160)=2",
        "SetOrigin(2,0,17)",
        "SetText(2,Health)",
        "AddText(0,0,110)=3",
        "SetOrigin(3,50,17)",
        "AddProgressBar=4",
        "SetOrigin(4,0,25)",
        "ShowPage(0)",
        "SetAsForeground(1)",
        "Update",
    };
    EXPECT_EQ(Lcd().m_Calls, expected);
    EXPECT_EQ(handler.GetTitlePage(), 0);
    EXPECT_EQ(handler.GetStatusPage(), 1);
}

TEST_F(G15HandlerTest, FailedInitialisationDropsTheKitAndLeavesTheHandlerInert)
{
    g_InitializeResult = false;
    G15Handler_c handler;
    EXPECT_FALSE(handler.HasDisplay());
    EXPECT_TRUE(g_LcdDestroyed);
    // Neither the frame step nor the game's signals reach a kit object any more.
    m_Engine.m_FrameTime = 1.0f;
    handler.FrameProcess();
    GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
    GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    handler.SlotStatChanged(G15Handler_c::k_StatHealth);
    EXPECT_EQ(g_pLcd, nullptr);
    EXPECT_FALSE(handler.IsNameShown());
}

TEST_F(G15HandlerTest, NullKitRefusesToOpenAndTheHandlerStaysInert)
{
    CEzLcd::SetFactory(nullptr);
    std::unique_ptr<CEzLcd> lcd = CEzLcd::Create();
    EXPECT_FALSE(lcd->Initialize("x", 1, 1));
    EXPECT_FALSE(lcd->IsConnected());
    G15Handler_c handler;
    EXPECT_FALSE(handler.HasDisplay());
    handler.FrameProcess();
}

// Without a connected display every operation costs only the connection test.
TEST_F(G15HandlerTest, DisconnectedDisplayMakesEveryStepOnlyTestTheConnection)
{
    struct Case
    {
        const char* m_Name;
        void (*m_Run)(G15Handler_c&);
    };
    const Case cases[] = {
        {"frame step", [](G15Handler_c& handler) { handler.FrameProcess(); }},
        {"status update", [](G15Handler_c& handler) { handler.SlotUpdateStatus(); }},
        {"title", [](G15Handler_c& handler) { handler.SlotShowTitle(); }},
        {"health change", [](G15Handler_c& handler) { handler.SlotStatChanged(G15Handler_c::k_StatHealth); }},
        {"name change", [](G15Handler_c& handler) { handler.SlotStatChanged(G15Handler_c::k_StatName); }},
    };
    m_Engine.m_FrameTime = 1.0f;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_Name);
        G15Handler_c& handler = Open();
        Lcd().m_Connected = false;
        entry.m_Run(handler);
        EXPECT_TRUE(Lcd().m_Calls.empty());
        EXPECT_EQ(Lcd().m_ConnectionTests, 1);
        EXPECT_FALSE(handler.IsNameShown());
    }
}

TEST_F(G15HandlerTest, FrameStepRedrawsOnceMoreThanHalfASecondHasGathered)
{
    struct Case
    {
        const char* m_Name;
        std::vector<float> m_FrameTimes;
        // Whether each frame redraws.
        std::vector<bool> m_Updates;
    };
    const Case cases[] = {
        {"three short frames", {0.2f, 0.2f, 0.2f, 0.2f}, {false, false, true, false}},
        {"exactly half a second does not redraw", {0.25f, 0.25f, 0.01f}, {false, false, true}},
        {"one long frame", {2.0f, 0.1f}, {true, false}},
        {"no engine frames", {0.0f, 0.0f}, {false, false}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_Name);
        G15Handler_c& handler = Open();
        for (size_t frame = 0; frame < entry.m_FrameTimes.size(); ++frame)
        {
            m_Engine.m_FrameTime = entry.m_FrameTimes[frame];
            handler.FrameProcess();
            EXPECT_EQ(Count("Update"), entry.m_Updates[frame] ? 1u : 0u) << "frame " << frame;
            Lcd().m_Calls.clear();
        }
    }
}

TEST_F(G15HandlerTest, FrameStepPutsTheNameOnTheStatusPageUntilItIsShown)
{
    struct Case
    {
        const char* m_Name;
        bool m_HasCharacter;
        std::string m_CharacterName;
        std::vector<std::string> m_FirstRedraw;
        bool m_NameShown;
    };
    const Case cases[] = {
        {"character with a name", true, "Tovik", {"ModifyControlsOnPage(1)", "SetText(1,Tovik)", "Update"}, true},
        {"character without a name yet", true, "", {"ModifyControlsOnPage(1)", "Update"}, false},
        {"no character", false, "Tovik", {"Update"}, false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_Name);
        m_Engine.m_HasCharacter = entry.m_HasCharacter;
        m_Engine.m_Name = entry.m_CharacterName;
        m_Engine.m_FrameTime = 0.6f;
        G15Handler_c& handler = Open();
        handler.FrameProcess();
        EXPECT_EQ(TakeCalls(), entry.m_FirstRedraw);
        EXPECT_EQ(handler.IsNameShown(), entry.m_NameShown);
        // The next redraw writes the name only when it was not shown yet.
        handler.FrameProcess();
        EXPECT_EQ(TakeCalls(), entry.m_NameShown ? std::vector<std::string>{"Update"} : entry.m_FirstRedraw);
    }
}

TEST_F(G15HandlerTest, StatusUpdateFillsAndShowsTheStatusPage)
{
    struct Case
    {
        const char* m_Name;
        int32_t m_Health;
        int32_t m_MaxHealth;
        std::string m_CharacterName;
        std::vector<std::string> m_Calls;
    };
    const Case cases[] = {
        {"full status",
         150,
         200,
         "Tovik",
         {"ModifyControlsOnPage(1)", "SetText(3,150/200)", "SetProgressBarPosition(4,75)", "SetText(1,Tovik)",
          "ShowPage(1)"}},
        // A maximum of 0 shows the value but leaves the bar as it was.
        {"maximum health 0",
         7,
         0,
         "Tovik",
         {"ModifyControlsOnPage(1)", "SetText(3,7/0)", "SetText(1,Tovik)", "ShowPage(1)"}},
        {"negative values",
         -5,
         10,
         "",
         {"ModifyControlsOnPage(1)", "SetText(3,-5/10)", "SetProgressBarPosition(4,-50)", "ShowPage(1)"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_Name);
        m_Player.m_Stats = {{G15Handler_c::k_StatHealth, entry.m_Health},
                            {G15Handler_c::k_StatMaxHealth, entry.m_MaxHealth}};
        m_Engine.m_Name = entry.m_CharacterName;
        Open();
        GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
        EXPECT_EQ(TakeCalls(), entry.m_Calls);
    }
}

TEST_F(G15HandlerTest, StatusUpdateWithoutCharacterChangesNothing)
{
    m_Engine.m_HasCharacter = false;
    G15Handler_c& handler = Open();
    handler.SlotUpdateStatus();
    EXPECT_TRUE(Lcd().m_Calls.empty());
    // Nor does it follow the stats.
    m_Engine.m_HasCharacter = true;
    GameStats::GetStatChangedSignal(G15Handler_c::k_StatHealth).Emit();
    EXPECT_TRUE(Lcd().m_Calls.empty());
}

TEST_F(G15HandlerTest, InPlayAnswerShowsTheTitleAgain)
{
    Open();
    GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
    TakeCalls();
    GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ShowPage(0)"});
}

TEST_F(G15HandlerTest, StatChangesAfterAStatusUpdateRewriteThePageWithoutShowingIt)
{
    struct Case
    {
        const char* m_Name;
        int32_t m_Stat;
        std::vector<std::string> m_Calls;
        bool m_NameShown;
    };
    const Case cases[] = {
        {"health",
         G15Handler_c::k_StatHealth,
         {"ModifyControlsOnPage(1)", "SetText(3,20/40)", "SetProgressBarPosition(4,50)"},
         false},
        {"maximum health",
         G15Handler_c::k_StatMaxHealth,
         {"ModifyControlsOnPage(1)", "SetText(3,20/40)", "SetProgressBarPosition(4,50)"},
         false},
        {"name", G15Handler_c::k_StatName, {"ModifyControlsOnPage(1)", "SetText(1,Kivot)"}, true},
        {"another stat", 5, {}, false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.m_Name);
        m_Player.m_Stats = {{G15Handler_c::k_StatHealth, 1}, {G15Handler_c::k_StatMaxHealth, 1}};
        m_Engine.m_Name = "Tovik";
        G15Handler_c& handler = Open();
        // Before the first status update the handler does not follow the stats.
        GameStats::GetStatChangedSignal(entry.m_Stat).Emit();
        EXPECT_TRUE(Lcd().m_Calls.empty());
        handler.SlotUpdateStatus();
        TakeCalls();

        m_Player.m_Stats = {{G15Handler_c::k_StatHealth, 20}, {G15Handler_c::k_StatMaxHealth, 40}};
        m_Engine.m_Name = "Kivot";
        GameStats::GetStatChangedSignal(entry.m_Stat).Emit();
        handler.SlotStatChanged(entry.m_Stat);
        // The signal and the direct call each rewrite the controls once.
        std::vector<std::string> twice = entry.m_Calls;
        twice.insert(twice.end(), entry.m_Calls.begin(), entry.m_Calls.end());
        EXPECT_EQ(TakeCalls(), twice);
        EXPECT_EQ(handler.IsNameShown(), entry.m_NameShown);

        // Without a character the changes are ignored.
        m_Engine.m_HasCharacter = false;
        GameStats::GetStatChangedSignal(entry.m_Stat).Emit();
        EXPECT_TRUE(Lcd().m_Calls.empty());
        m_Engine.m_HasCharacter = true;
    }
}

TEST_F(G15HandlerTest, RepeatedStatusUpdatesFollowEachStatOnce)
{
    Open();
    for (int32_t update = 0; update < 3; ++update)
        GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
    TakeCalls();
    m_Player.m_Stats[G15Handler_c::k_StatHealth] = 100;
    GameStats::GetStatChangedSignal(G15Handler_c::k_StatHealth).Emit();
    EXPECT_EQ(Count("SetText(3,100/200)"), 1u);
    EXPECT_EQ(Count("SetProgressBarPosition(4,50)"), 1u);
}

TEST_F(G15HandlerTest, DeletedHandlerNoLongerHearsTheGameSignals)
{
    Open().SlotUpdateStatus();
    m_pHandler.reset();
    EXPECT_TRUE(g_LcdDestroyed);
    GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
    GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    GameStats::GetStatChangedSignal(G15Handler_c::k_StatHealth).Emit();
    GameStats::GetStatChangedSignal(G15Handler_c::k_StatName).Emit();
    EXPECT_EQ(g_pLcd, nullptr);
}
} // namespace

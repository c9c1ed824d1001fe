#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Posted
{
    int32_t m_Command;
    std::vector<uint8_t> m_Bytes;
};

class RecordingInterface : public RenderCommandInterface
{
public:
    void PostCommand(int32_t command, const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Posted.push_back({command, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void RCI_EndStartupPhase() override { ++m_EndStartup; }
    void RCI_SetLowHealthVignette(float value, float minRange, float maxRange, float pulseSpeed, float red, float green,
                                  float blue, float shapeX, float shapeY) override
    {
        m_Vignettes.push_back({value, minRange, maxRange, pulseSpeed, red, green, blue, shapeX, shapeY});
    }

    std::vector<Posted> m_Posted;
    std::vector<std::vector<float>> m_Vignettes;
    int m_EndStartup = 0;
};

template <class T> T As(const Posted& posted)
{
    T value{};
    EXPECT_EQ(posted.m_Bytes.size(), sizeof(T));
    std::memcpy(&value, posted.m_Bytes.data(), sizeof(T));
    return value;
}

class RenderingDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { RenderCommandInterface::SetInstance(&m_Renderer); }
    void TearDown() override
    {
        RenderCommandInterface::SetInstance(nullptr);
        RDBGameTweaks::SetInstance(nullptr);
    }
    static void LoadTweaks(const std::vector<RDBGameTweaks::Record>& records)
    {
        RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(records));
    }

    RecordingInterface m_Renderer;
};

TEST_F(RenderingDispatcherTest, OnlyWaitingToReceiveInPlaySendsNoPlayfield)
{
    RenderingDispatcher dispatcher;
    for (int32_t state = 0; state < FlowControlModule_t::e_LoginStateCount; ++state)
        FlowControlModule_t::s_LoginStateChanged.Emit(static_cast<FlowControlModule_t::LoginState>(state));
    ASSERT_EQ(m_Renderer.m_Posted.size(), 1u);
    EXPECT_EQ(m_Renderer.m_Posted[0].m_Command, RenderCommandInterface::e_CmdPlayfield);
    EXPECT_EQ(As<int32_t>(m_Renderer.m_Posted[0]), 0);
}

// An engine whose client character stands (or not) on a given playfield.
class PlacedCharacterEngine final : public EngineInterface
{
public:
    bool GetClientCharacterPlayfield(PlayfieldProxy& out) override
    {
        out = m_Playfield;
        return m_bKnown;
    }
    bool m_bKnown = false;
    PlayfieldProxy m_Playfield;
};

TEST_F(RenderingDispatcherTest, WaitingToReceiveInPlaySendsTheCharactersPlayfieldModelInstance)
{
    struct Case
    {
        const char* m_Name;
        bool m_bKnown;
        PlayfieldProxy m_Playfield;
        int32_t m_Expected;
    };
    const std::vector<Case> cases = {
        {"no character or no playfield", false, PlayfieldProxy(), 0},
        // The model instance, not the running instance of the proxy.
        {"on a playfield", true, PlayfieldProxy(51100, 3020, 0, 0, 7, 0), 3020},
        {"on the tutorial playfield", true, PlayfieldProxy(51100, 4000, 0, 0, 1, 0), 4000},
    };
    PlacedCharacterEngine engine;
    EngineInterface::SetInstance(&engine);
    RenderingDispatcher dispatcher;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Renderer.m_Posted.clear();
        engine.m_bKnown = c.m_bKnown;
        engine.m_Playfield = c.m_Playfield;
        FlowControlModule_t::s_LoginStateChanged.Emit(FlowControlModule_t::e_LoginStateWaitingToReceiveInPlay);
        ASSERT_EQ(m_Renderer.m_Posted.size(), 1u);
        EXPECT_EQ(m_Renderer.m_Posted[0].m_Command, RenderCommandInterface::e_CmdPlayfield);
        EXPECT_EQ(As<int32_t>(m_Renderer.m_Posted[0]), c.m_Expected);
    }
    EngineInterface::SetInstance(nullptr);
}

TEST_F(RenderingDispatcherTest, DestroyedDispatcherHearsNothing)
{
    {
        RenderingDispatcher dispatcher;
    }
    FlowControlModule_t::s_LoginStateChanged.Emit(FlowControlModule_t::e_LoginStateWaitingToReceiveInPlay);
    InputManager::GetInstance().SignalFocusLost.Emit();
    EXPECT_TRUE(m_Renderer.m_Posted.empty());
}

TEST_F(RenderingDispatcherTest, FocusChangesReachOnlyAnInstalledRenderer)
{
    RenderingDispatcher dispatcher;
    InputManager::GetInstance().SignalFocusLost.Emit();
    InputManager::GetInstance().SignalFocusGained.Emit();
    ASSERT_EQ(m_Renderer.m_Posted.size(), 2u);
    EXPECT_EQ(m_Renderer.m_Posted[0].m_Command, RenderCommandInterface::e_CmdFocusLost);
    EXPECT_TRUE(As<bool>(m_Renderer.m_Posted[0]));
    EXPECT_FALSE(As<bool>(m_Renderer.m_Posted[1]));

    RenderCommandInterface::SetInstance(nullptr);
    InputManager::GetInstance().SignalFocusLost.Emit();
    EXPECT_EQ(m_Renderer.m_Posted.size(), 2u);
}

TEST_F(RenderingDispatcherTest, LoadingScreenSendsItsFlagThenBothTextureRecords)
{
    LoadTweaks({{String("TWK_NearPlaneClipFillTextureId"), 1234.9}, {String("TWK_HealthBar_TexId"), 77.0}});
    RenderingDispatcher dispatcher;
    dispatcher.SlotLoadingScreen(true);
    ASSERT_EQ(m_Renderer.m_Posted.size(), 3u);
    EXPECT_EQ(m_Renderer.m_Posted[0].m_Command, RenderCommandInterface::e_Cmd73);
    EXPECT_TRUE(As<bool>(m_Renderer.m_Posted[0]));
    struct Record
    {
        int32_t m_Words[6];
    };
    const Record first = As<Record>(m_Renderer.m_Posted[1]);
    const Record second = As<Record>(m_Renderer.m_Posted[2]);
    EXPECT_EQ(m_Renderer.m_Posted[1].m_Command, RenderCommandInterface::e_CmdTexture);
    EXPECT_EQ(m_Renderer.m_Posted[2].m_Command, RenderCommandInterface::e_CmdTexture2);
    const int32_t expectFirst[6] = {1010004, 1234, 0, 0, 0, 0};
    const int32_t expectSecond[6] = {1010004, 77, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(first.m_Words, expectFirst, sizeof(expectFirst)), 0);
    EXPECT_EQ(std::memcmp(second.m_Words, expectSecond, sizeof(expectSecond)), 0);

    dispatcher.SlotEndStartupPhase();
    EXPECT_EQ(m_Renderer.m_EndStartup, 1);
}

TEST_F(RenderingDispatcherTest, VignetteTweaksAreReadOnceAndKept)
{
    LoadTweaks({{String("TWK_LowHealthVignetteMinRange"), 0.25},
                {String("TWK_LowHealthVignetteMaxRange"), 0.75},
                {String("TWK_LowHealthVignettePulseSpeed"), 2.0},
                {String("TWK_LowHealthVignetteColourR"), 1.0},
                {String("TWK_LowHealthVignetteColourG"), 0.5},
                {String("TWK_LowHealthVignetteColourB"), 0.125}});
    RenderingDispatcher dispatcher;
    dispatcher.SlotLowHealth(0.3f);
    LoadTweaks({{String("TWK_LowHealthVignetteMinRange"), 9.0}});
    dispatcher.SlotLowHealth(0.1f);
    const std::vector<std::vector<float>> expected = {{0.3f, 0.25f, 0.75f, 2.0f, 1.0f, 0.5f, 0.125f, 0.5f, 0.5f},
                                                      {0.1f, 0.25f, 0.75f, 2.0f, 1.0f, 0.5f, 0.125f, 0.5f, 0.5f}};
    EXPECT_EQ(m_Renderer.m_Vignettes, expected);
}

} // namespace

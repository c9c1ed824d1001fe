#include "PavoCode/client/Demo/PavoDemoMode.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/DynelEffects.h"
#include "EngineCode/CoreLibraries/Core/Utils/Tests/DemoTestSupport.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace demotest;

// An engine with an optional controlled character whose placement the test sets.
class FakeEngine : public EngineInterface
{
public:
    bool HasClientCharacter() override { return m_HasCharacter; }
    bool GetClientCharacterPlacement(Vector3& position, Quaternion& rotation) override
    {
        if (!m_HasCharacter)
            return false;
        position = m_Position;
        rotation = m_Rotation;
        return true;
    }
    void SetClientCharacterVehiclePlacement(const Vector3& position, const Quaternion& rotation) override
    {
        m_Placed.push_back({position, rotation});
    }

    struct Placement
    {
        Vector3 m_Position;
        Quaternion m_Rotation;
    };
    bool m_HasCharacter = true;
    Vector3 m_Position{1.5f, -2.0f, 3.25f};
    Quaternion m_Rotation{0.0f, 0.5f, 0.0f, 0.75f};
    std::vector<Placement> m_Placed;
};

class FakeEffects : public DynelEffects
{
public:
    bool DynelExists(const ID32& dynel) override
    {
        for (const ID32& known : m_Known)
            if (known == dynel)
                return true;
        return false;
    }
    void PlayEffect(const ID32& dynel, uint32_t effect) override
    {
        m_Played.push_back(std::to_string(dynel.GetInstance()) + " plays " + std::to_string(effect));
    }
    void PlayEffectAt(const ID32& dynel, uint32_t effect, const ID32& target) override
    {
        m_Played.push_back(std::to_string(dynel.GetInstance()) + " plays " + std::to_string(effect) + " at " +
                           std::to_string(target.GetInstance()));
    }
    std::vector<ID32> m_Known;
    std::vector<std::string> m_Played;
};

// Everything the played-back client signals carry, as text.
class PlaybackLog : public SignalTarget
{
public:
    explicit PlaybackLog(PavoDemoMode& demo)
    {
        demo.m_SignalDynelUse.Connect(this, &PlaybackLog::OnDynelUse);
        demo.m_SignalLoginState.Connect(this, &PlaybackLog::OnLoginState);
    }
    void OnDynelUse(const ID32& object, const ID32& user, bool flag)
    {
        m_Lines.push_back("use " + std::to_string(object.GetType()) + ":" + std::to_string(object.GetInstance()) +
                          " by " + std::to_string(user.GetType()) + ":" + std::to_string(user.GetInstance()) +
                          (flag ? " on" : " off"));
    }
    void OnLoginState(FlowControlModule_t::LoginState state) { m_Lines.push_back("state " + std::to_string(state)); }
    std::vector<std::string> m_Lines;
};

InputManager::InputMessage MessageOfType(uint32_t type)
{
    InputManager::InputMessage message;
    message.m_Type = type;
    for (size_t i = 0; i < sizeof(message.m_Payload); ++i)
        message.m_Payload[i] = static_cast<uint8_t>(i + type);
    return message;
}

class PavoDemoModeTest : public demotest::DemoFixture
{
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        EngineInterface::SetInstance(&m_Engine);
        DynelEffects::SetInstance(&m_Effects);
    }
    void TearDown() override
    {
        DynelEffects::SetInstance(nullptr);
        EngineInterface::SetInstance(nullptr);
        DemoFixture::TearDown();
    }
    // The record types of a file with the client's own framing.
    static std::vector<uint16_t> RecordTypes(const std::string& bytes)
    {
        return demotest::RecordTypes<PavoDemoMode>(bytes);
    }

    FakeEngine m_Engine;
    FakeEffects m_Effects;
};

TEST_F(PavoDemoModeTest, ConstructionMakesTheProgramsDemoObject)
{
    EXPECT_EQ(PavoDemoMode::GetInstance(), nullptr);
    EXPECT_FALSE(PavoDemoMode::IsPlaying());
    {
        PavoDemoMode demo;
        EXPECT_EQ(PavoDemoMode::GetInstance(), &demo);
        EXPECT_EQ(PavoDemoMode::Create(), &demo) << "an existing demo object is kept";
        EXPECT_FALSE(PavoDemoMode::IsPlaying()) << "idle until a file plays";
    }
    EXPECT_EQ(PavoDemoMode::GetInstance(), nullptr);
    PavoDemoMode* created = PavoDemoMode::Create();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(PavoDemoMode::GetInstance(), created);
    PavoDemoMode::Destroy();
    EXPECT_EQ(PavoDemoMode::GetInstance(), nullptr);
}

// The client's records lie at fixed byte offsets after the base's display record: each head is
// 2 + 4 + 4 bytes, dynel use 17, login state 4, position 28, and a mouse button gets a position
// sample right before its input record.
TEST_F(PavoDemoModeTest, RecordedBytesFollowTheDocumentedLayout)
{
    {
        PavoDemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        ASSERT_TRUE(demo.IsFileOpen());
        demo.Begin();
        demo.m_SignalDynelUse.Emit(ID32(1, 2), ID32(3, 0x04050607), true);
        demo.m_SignalLoginState.Emit(FlowControlModule_t::e_LoginStateInPlay);
        FrameAt(demo, 600000);
        InputManager::GetInstance().EmitMessage(MessageOfType(InputManager::EVENT_MouseButtonDown));
        demo.Close();
    }
    const std::string bytes = testsupport::ReadWholeFile(m_File);
    ASSERT_EQ(bytes.size(), 207u);
    uint32_t tag = 0;
    std::memcpy(&tag, bytes.data() + 97 + 10, sizeof(tag));

    FileImage expected;
    expected.Head(6, 0).U32(1280).U32(720);                                         // offset 0
    expected.Head(100, 0).U32(1).U32(2).U32(3).U32(0x04050607).U8(1);               // offset 18
    expected.Head(101, 0).U32(13);                                                  // offset 45
    expected.Head(102, 600000).Placement(m_Engine.m_Position, m_Engine.m_Rotation); // offset 59
    expected.Head(5, 600000).U32(tag);                                              // offset 97
    expected.Head(102, 600000).Placement(m_Engine.m_Position, m_Engine.m_Rotation); // offset 111
    expected.Head(0, 600000).U32(44).U32(InputManager::EVENT_MouseButtonDown);      // offset 149
    for (uint8_t i = 0; i < 40; ++i)
        expected.U8(static_cast<uint8_t>(i + InputManager::EVENT_MouseButtonDown));
    EXPECT_EQ(bytes, expected.m_Bytes);
    EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 100);
    EXPECT_EQ(static_cast<uint8_t>(bytes[45]), 101);
    EXPECT_EQ(static_cast<uint8_t>(bytes[59]), 102);
}

TEST_F(PavoDemoModeTest, PositionSamplesEveryHalfSecondAndBeforeButtonAndTouchInput)
{
    struct Case
    {
        const char* name;
        bool hasCharacter;
        uint32_t inputType;
        size_t expectedSamples;
    };
    // Two seconds at 60 frames from a clock at 10 s: samples at 10.0, 10.5167, 11.0333 and 11.55
    // (each more than half a second after the previous), plus one before a sampled input type.
    const Case cases[] = {
        {"mouse button down", true, InputManager::EVENT_MouseButtonDown, 5},
        {"double click", true, InputManager::EVENT_MouseDoubleClick, 5},
        {"mouse button up", true, InputManager::EVENT_MouseButtonUp, 5},
        {"touch begin", true, InputManager::EVENT_TouchBegin, 5},
        {"touch end", true, InputManager::EVENT_TouchEnd, 5},
        {"key down is not sampled", true, InputManager::EVENT_KeyDown, 4},
        {"touch move is not sampled", true, InputManager::EVENT_TouchMove, 4},
        {"without a character nothing is sampled", false, InputManager::EVENT_MouseButtonDown, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Engine.m_HasCharacter = c.hasCharacter;
        {
            PavoDemoMode demo;
            Prepare(demo);
            g_NowUs = 10000000;
            demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
            demo.Begin();
            for (int frame = 0; frame <= 120; ++frame)
            {
                FrameAt(demo, 10000000 + frame * 1000000LL / 60);
                if (frame == 30)
                    demo.RecordInputMessage(MessageOfType(c.inputType));
            }
            demo.Close();
        }
        size_t samples = 0;
        for (uint16_t type : RecordTypes(testsupport::ReadWholeFile(m_File)))
            samples += type == PavoDemoMode::e_EventPosition ? 1 : 0;
        EXPECT_EQ(samples, c.expectedSamples);
    }
}

TEST_F(PavoDemoModeTest, NothingIsRecordedBeforeBeginOrWithoutAnOpenFile)
{
    {
        PavoDemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.m_SignalDynelUse.Emit(ID32(1, 2), ID32(3, 4), true);
        demo.m_SignalLoginState.Emit(FlowControlModule_t::e_LoginStateLoggedOut);
        FrameAt(demo, 600000);
        demo.Close();
    }
    EXPECT_EQ(testsupport::ReadWholeFile(m_File), "");

    PavoDemoMode idle;
    Prepare(idle);
    idle.Start(DemoMode::e_ModeRecording, String(m_Dir.File("missing/dir/x.demo").c_str()));
    EXPECT_EQ(idle.GetMode(), DemoMode::e_ModeNone);
    idle.Begin();
    idle.m_SignalDynelUse.Emit(ID32(1, 2), ID32(3, 4), true); // no recorder connected, no crash
    EXPECT_FALSE(idle.IsFileOpen());
}

TEST_F(PavoDemoModeTest, RecordedSessionReplaysInputPositionsAndClientEvents)
{
    {
        PavoDemoMode demo;
        Prepare(demo);
        demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
        demo.Begin();
        demo.m_SignalLoginState.Emit(FlowControlModule_t::e_LoginStateLoggedOut);
        m_Engine.m_Position = Vector3(10.0f, 20.0f, 30.0f);
        FrameAt(demo, 600000);
        demo.m_SignalDynelUse.Emit(ID32(7, 8), ID32(9, 10), false);
        m_Engine.m_Position = Vector3(11.0f, 21.0f, 31.0f);
        FrameAt(demo, 1200000);
        InputManager::GetInstance().EmitMessage(MessageOfType(InputManager::EVENT_KeyDown));
        FrameAt(demo, 1300000);
        demo.Close();
    }

    m_Engine.m_Position = Vector3();
    PavoDemoMode player;
    Prepare(player);
    PlaybackLog log(player);
    g_NowUs = 0;
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    ASSERT_TRUE(PavoDemoMode::IsPlaying());
    player.Begin();
    FrameAt(player, 0);
    EXPECT_EQ(log.m_Lines, (std::vector<std::string>{"state 1"})) << "only the events of time 0 are due";
    EXPECT_TRUE(m_Engine.m_Placed.empty());
    for (int64_t t = 0; t <= 1500000; t += 50000)
        FrameAt(player, t);

    EXPECT_EQ(log.m_Lines, (std::vector<std::string>{"state 1", "use 7:8 by 9:10 off"}));
    ASSERT_EQ(m_Engine.m_Placed.size(), 2u) << "the samples at 0.6 s and 1.2 s";
    EXPECT_EQ(m_Engine.m_Placed[0].m_Position.x, 10.0f);
    EXPECT_EQ(m_Engine.m_Placed[1].m_Position.z, 31.0f);
    EXPECT_EQ(m_Engine.m_Placed[1].m_Rotation.w, 0.75f);
    ASSERT_EQ(g_ProcessedInput.size(), 1u);
    EXPECT_EQ(g_ProcessedInput[0].m_Type, uint32_t(InputManager::EVENT_KeyDown));
    EXPECT_EQ(g_ProcessedInput[0].m_Payload[39], uint8_t(39 + InputManager::EVENT_KeyDown));
}

TEST_F(PavoDemoModeTest, PlayedEventsThatCannotApplyChangeNothing)
{
    // A position without a character, and login states outside the known ones (a damaged file).
    m_Engine.m_HasCharacter = false;
    FileImage image;
    image.Head(102, 0).Placement(Vector3(1, 2, 3), Quaternion(0, 0, 0, 1));
    image.Head(101, 0).U32(19);
    image.Head(101, 0).U32(0xffffffffu);
    image.Head(101, 0).U32(4);
    WriteFile(image.m_Bytes);

    PavoDemoMode player;
    Prepare(player);
    PlaybackLog log(player);
    player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
    player.Begin();
    FrameAt(player, 0);
    EXPECT_TRUE(m_Engine.m_Placed.empty());
    EXPECT_EQ(log.m_Lines, (std::vector<std::string>{"state 4"}));
}

TEST_F(PavoDemoModeTest, LoadingStopsAtAClientRecordThatDoesNotFit)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        size_t payloadBytes;
    };
    const Case cases[] = {
        {"dynel use one byte short", 100, 16},
        {"login state one byte short", 101, 3},
        {"position one byte short", 102, 27},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FileImage image;
        image.Head(101, 0).U32(1);
        image.Head(c.type, 0);
        for (size_t i = 0; i < c.payloadBytes; ++i)
            image.U8(0);
        PavoDemoMode demo;
        EXPECT_EQ(demo.LoadEvents(reinterpret_cast<const uint8_t*>(image.m_Bytes.data()), image.m_Bytes.size()), 1u);
    }
}

TEST_F(PavoDemoModeTest, PlayedEffectsNeedTheirDynels)
{
    struct Case
    {
        const char* name;
        std::vector<ID32> known;
        ID32 target;
        std::vector<std::string> played;
    };
    const ID32 dynel(50000, 1);
    const ID32 target(50000, 2);
    const Case cases[] = {
        {"missing dynel plays nothing", {}, ID32(), {}},
        {"empty target plays on the dynel", {dynel}, ID32(), {"1 plays 77"}},
        {"missing target plays nothing", {dynel}, target, {}},
        {"existing target is aimed at", {dynel, target}, target, {"1 plays 77 at 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Effects.m_Known = c.known;
        m_Effects.m_Played.clear();
        FileImage image;
        image.Head(11, 0).U32(20).U32(dynel.GetType()).U32(dynel.GetInstance()).U32(77);
        image.U32(c.target.GetType()).U32(c.target.GetInstance());
        WriteFile(image.m_Bytes);
        PavoDemoMode player;
        Prepare(player);
        player.Start(DemoMode::e_ModePlaying, String(m_File.c_str()));
        player.Begin();
        FrameAt(player, 0);
        EXPECT_EQ(m_Effects.m_Played, c.played);
    }
}

TEST_F(PavoDemoModeTest, EffectsAreNotPlayedWhileRecording)
{
    m_Effects.m_Known = {ID32(1, 1)};
    PavoDemoMode demo;
    Prepare(demo);
    demo.Start(DemoMode::e_ModeRecording, String(m_File.c_str()));
    demo.Begin();
    demo.m_SignalRelation.Emit(ID32(1, 1), 5u, ID32());
    EXPECT_TRUE(m_Effects.m_Played.empty());
}

TEST_F(PavoDemoModeTest, PlayAtOnceStartsAndBeginsPlayback)
{
    FileImage image;
    image.Head(101, 0).U32(1);
    WriteFile(image.m_Bytes);
    EXPECT_FALSE(PavoDemoMode::PlayAtOnce(String(m_Dir.File("absent.demo").c_str())));
    ASSERT_NE(PavoDemoMode::GetInstance(), nullptr) << "the demo object is created even when the file is missing";
    EXPECT_FALSE(PavoDemoMode::IsPlaying());
    EXPECT_TRUE(PavoDemoMode::PlayAtOnce(String(m_File.c_str())));
    EXPECT_TRUE(PavoDemoMode::IsPlaying());
    EXPECT_TRUE(PavoDemoMode::GetInstance()->IsRunning());
    PavoDemoMode::Destroy();
}

SDL_Event KeyEvent(uint32_t type, SDL_Scancode scancode, uint16_t modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event EventOfType(uint32_t type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

TEST(PavoDemoModeFilterTest, OnlyWindowSystemAndTheDebugChordPassDuringPlayback)
{
    struct Case
    {
        const char* name;
        SDL_Event event;
        bool heldBack;
    };
    const uint16_t chord = KMOD_LCTRL | KMOD_LSHIFT;
    const Case cases[] = {
        {"W is dropped", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, 0), true},
        {"W release is dropped", KeyEvent(SDL_KEYUP, SDL_SCANCODE_W, 0), true},
        {"left Ctrl passes", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), false},
        {"left Shift passes", KeyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, 0), false},
        {"right Ctrl is dropped", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL), true},
        {"left Ctrl + left Shift + A passes", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, chord), false},
        {"the chord with Num Lock is dropped", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, chord | KMOD_NUM), true},
        {"the chord with Caps Lock is dropped", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, chord | KMOD_CAPS), true},
        {"A with left Ctrl only is dropped", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL), true},
        {"text editing", EventOfType(SDL_TEXTEDITING), true},
        {"text input", EventOfType(SDL_TEXTINPUT), true},
        {"mouse motion", EventOfType(SDL_MOUSEMOTION), true},
        {"mouse button down", EventOfType(SDL_MOUSEBUTTONDOWN), true},
        {"mouse button up", EventOfType(SDL_MOUSEBUTTONUP), true},
        {"mouse wheel", EventOfType(SDL_MOUSEWHEEL), true},
        {"first joystick event", EventOfType(SDL_JOYAXISMOTION), true},
        {"joystick removed", EventOfType(SDL_JOYDEVICEREMOVED), true},
        {"joystick battery is not in the list", EventOfType(SDL_JOYBATTERYUPDATED), false},
        {"controller axis", EventOfType(SDL_CONTROLLERAXISMOTION), true},
        {"controller remapped", EventOfType(SDL_CONTROLLERDEVICEREMAPPED), true},
        {"controller touchpad is not in the list", EventOfType(SDL_CONTROLLERTOUCHPADDOWN), false},
        {"finger down", EventOfType(SDL_FINGERDOWN), true},
        {"finger motion", EventOfType(SDL_FINGERMOTION), true},
        {"window close arrives", EventOfType(SDL_WINDOWEVENT), false},
        {"quit arrives", EventOfType(SDL_QUIT), false},
        {"system event arrives", EventOfType(SDL_SYSWMEVENT), false},
        {"key map change arrives", EventOfType(SDL_KEYMAPCHANGED), false},
    };
    PavoDemoMode demo;
    for (const Case& c : cases)
        EXPECT_EQ(demo.FilterLiveEvent(c.event), c.heldBack) << c.name;
}
} // namespace

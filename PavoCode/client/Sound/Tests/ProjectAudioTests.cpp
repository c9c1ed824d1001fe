#include "PavoCode/client/Sound/ProjectAudio.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreSound/SoundEngine.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class RecordingEngine : public SoundEngine
{
public:
    void SetReverbPresets(const void* presets, int32_t count) override
    {
        m_Calls.push_back("reverb " + std::to_string(count) + " " +
                          static_cast<const ReverbPreset*>(presets)[0].m_Name);
    }
    void SetSoundCategories(const void* categories, int32_t count) override
    {
        m_Calls.push_back("categories " + std::to_string(count) + " " +
                          static_cast<const SoundCategoryRecord*>(categories)[0].m_Bytes);
    }
    void SetSpecialCategories(int32_t a, int32_t b, int32_t c) override
    {
        m_Calls.push_back("special " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void SetUserTableSizes(int32_t a, int32_t b) override
    {
        SoundEngine::SetUserTableSizes(a, b);
        m_Calls.push_back("sizes " + std::to_string(a) + " " + std::to_string(b));
    }
    void BindUserVolumeControl(int32_t control, const char* volume, const char* onOff) override
    {
        SoundEngine::BindUserVolumeControl(control, volume, onOff);
        m_Calls.push_back("bind " + std::to_string(control));
    }
    void SetSwitch(int32_t value) override { m_Calls.push_back("switch " + std::to_string(value)); }
    void SetSoundSettings(int32_t a, int32_t b, int32_t c) override
    {
        m_Calls.push_back("settings " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }

    std::vector<std::string> m_Calls;
};

class ProjectAudioTest : public ::testing::Test
{
protected:
    void SetUp() override { SoundEngine::SetInstance(&m_Engine); }
    void TearDown() override
    {
        SoundEngine::SetInstance(nullptr);
        RDBGameTweaks::SetInstance(nullptr);
    }
    static void LoadTweaks(const std::vector<RDBGameTweaks::Record>& records)
    {
        RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(records));
    }

    RecordingEngine m_Engine;
};

TEST_F(ProjectAudioTest, ConfiguresTheEngineInOrderAndSharesTheOnOffSwitches)
{
    testsupport::AssertSink sink;
    InitProjectSoundSystem();
    const std::vector<std::string> expected = {"reverb 85 Off",   "categories 30 none",
                                               "special 21 2 13", "sizes 5 7",
                                               "bind 1",          "bind 0",
                                               "bind 3",          "bind 2",
                                               "bind 4",          "bind 5",
                                               "bind 6",          "switch 0",
                                               "settings 7 137 2"};
    EXPECT_EQ(m_Engine.m_Calls, expected);
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(SoundEngine::s_TimelineSoundSetting.load(), 7);

    const std::vector<std::pair<std::string, std::string>> controls = {
        {"AudioVolumeVoice", "AudioSoundsOnOff"},          {"AudioVolumeInterface", "AudioSoundsOnOff"},
        {"AudioVolumeAmbience", "AudioSoundsOnOff"},       {"AudioVolumeEffects", "AudioSoundsOnOff"},
        {"AudioVolumeBackgroundMusic", "AudioMusicOnOff"}, {"AudioVolumeCombatMusic", "AudioMusicOnOff"},
        {"AudioVolumeRadioMusic", "AudioMusicOnOff"}};
    ASSERT_EQ(m_Engine.GetUserVolumeControls().size(), controls.size());
    for (size_t i = 0; i < controls.size(); ++i)
    {
        EXPECT_EQ(m_Engine.GetUserVolumeControls()[i].m_VolumeValue, controls[i].first) << i;
        EXPECT_EQ(m_Engine.GetUserVolumeControls()[i].m_SwitchValue, controls[i].second) << i;
    }
    const int32_t ids[4] = {50002, 4, 50000, 5};
    EXPECT_EQ(std::memcmp(VoiceControl::Get().m_Identifiers, ids, sizeof(ids)), 0);
}

TEST_F(ProjectAudioTest, TweakChangesReachTheEngineWithoutARestart)
{
    SoundEngineParametersUpdater::Get().Initialize();
    // No table, and then a table without the perspective: both read 0.
    EXPECT_EQ(m_Engine.GetAudioPerspective(), 0);
    LoadTweaks({{String("TWK_AudioOffset"), 1.5}, {String("TWK_InteractiveMusic_FadeTime"), 4.0}});
    EXPECT_EQ(m_Engine.GetAudioPerspective(), 0);
    EXPECT_FLOAT_EQ(m_Engine.GetAudioOffset(), 1.5f);
    EXPECT_FLOAT_EQ(m_Engine.GetInteractiveMusicFadeTime(), 4.0f);

    LoadTweaks({{String("TWK_AudioPerspective"), 2.9}, {String("TWK_InteractiveMusic_FadeTime"), 0.25}});
    EXPECT_EQ(m_Engine.GetAudioPerspective(), 2);
    EXPECT_FLOAT_EQ(m_Engine.GetAudioOffset(), 0.0f);
    EXPECT_FLOAT_EQ(m_Engine.GetInteractiveMusicFadeTime(), 0.25f);

    // A second Initialize does not connect twice (one update per change).
    SoundEngineParametersUpdater::Get().Initialize();
}

// A sound interface module that records what the client hands it.
class RecordingModule : public SoundInterfaceModule
{
public:
    void Initialize() override { m_Calls.push_back("initialize"); }
    void SetDefaultSettings(const DefaultSettings& settings) override
    {
        SoundInterfaceModule::SetDefaultSettings(settings);
        m_Calls.push_back("settings");
    }
    void SetLoadingScreenSoundMix(int32_t mix) override
    {
        SoundInterfaceModule::SetLoadingScreenSoundMix(mix);
        m_Calls.push_back("mix " + std::to_string(mix));
    }
    std::vector<std::string> m_Calls;
};

class SoundModuleTest : public ProjectAudioTest
{
protected:
    SoundModuleTest() { SoundInterfaceModule::SetInstance(&m_Module); }
    ~SoundModuleTest() override { SoundInterfaceModule::SetInstance(nullptr); }
    RecordingModule m_Module;
};

// The module gets its settings block and the listener slot once per start-up (a second start-up
// does not connect the slot twice), and the loading-screen mix follows the tweak table.
TEST_F(SoundModuleTest, TheStartUpHandsTheModuleItsSettingsListenerSlotAndLoadingScreenMix)
{
    testsupport::AssertSink sink;
    InitProjectSoundSystem();
    InitProjectSoundSystem();
    EXPECT_EQ(m_Module.m_Calls, (std::vector<std::string>{"settings", "mix 0", "settings", "mix 0"}));
    const SoundInterfaceModule::DefaultSettings& settings = m_Module.GetDefaultSettings();
    EXPECT_EQ(std::vector<int32_t>(settings.m_Words, settings.m_Words + 5),
              (std::vector<int32_t>{1090940, 0, 1, 18, 0}));
    EXPECT_EQ(settings.m_Distance, 400.0f);

    // The parameter signal reaches the one connected slot: a second slot would combine again.
    static int s_Slots = 0;
    s_Slots = 0;
    m_Module.GetParameterSignal().Connect(+[](float, float, float, SoundInterfaceModule::ListenerValues&)
                                          { ++s_Slots; });
    SoundInterfaceModule::ListenerValues values;
    m_Module.GetParameterSignal().Emit(4.0f, 4.0f, 1.0f, values);
    EXPECT_EQ(s_Slots, 1);
    ProjectAudio::ListenerValues expected;
    ProjectAudio::CombineListenerValues(4.0f, 4.0f, 1.0f, expected);
    EXPECT_EQ(values.m_First, expected.m_First);
    EXPECT_EQ(values.m_Second, expected.m_Second);

    m_Module.m_Calls.clear();
    LoadTweaks({{String("SoundMix_LoadingScreen"), 3.0}});
    LoadTweaks({});
    EXPECT_EQ(m_Module.m_Calls, (std::vector<std::string>{"mix 3", "mix 0"}));
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(ProjectAudio, CombineListenerValues)
{
    struct Case
    {
        float a, b, c, first, second;
    };
    const float k = 0.27173913f;
    const std::vector<Case> cases = {
        {0.0f, 0.0f, 0.0f, 0.0f, 3.0f},
        {1.0f, 1.0f, 1.0f, 3.0f * k > 1.0f ? 1.0f : 3.0f * k, 3.0f * k * 12.0f + 3.0f}, // x <= 2: capped at 1
        {4.0f, 4.0f, 1.0f, 9.0f * k + 1.0f, 9.0f * k * 12.0f + 3.0f},                   // x > 2: x + 1
        {20.0f, 20.0f, 0.0f, 10.0f, 40.0f * k * 12.0f + 3.0f},                          // x + 1 capped at 10
        {-4.0f, 0.0f, 0.0f, -4.0f * k, -4.0f * k * 12.0f + 3.0f},
    };
    for (const Case& c : cases)
    {
        ProjectAudio::ListenerValues out;
        ProjectAudio::CombineListenerValues(c.a, c.b, c.c, out);
        EXPECT_FLOAT_EQ(out.m_First, c.first) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(out.m_Second, c.second) << c.a << " " << c.b << " " << c.c;
    }
}

} // namespace

#include "PavoCode/client/Sound/ProjectAudio.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/CoreSound/SoundEngine.h"

#include <atomic>
#include <cstring>

namespace
{
// Only the first names are known to the client; the remaining records (names and properties) are
// delivered with the sound subsystem's data and stay empty until then.
ReverbPreset MakePreset(const char* name)
{
    ReverbPreset preset{};
    preset.m_Name = name;
    return preset;
}

struct ReverbTable
{
    ReverbPreset m_Presets[k_ReverbPresetCount];
    ReverbTable()
    {
        for (ReverbPreset& preset : m_Presets)
            preset = MakePreset("");
        m_Presets[0] = MakePreset("Off");
        m_Presets[1] = MakePreset("Generic");
    }
};

struct CategoryTable
{
    SoundCategoryRecord m_Records[k_SoundCategoryCount] = {};
    CategoryTable() { std::strcpy(m_Records[0].m_Bytes, "none"); }
};

// Special categories of the sound engine.
constexpr int32_t k_CategoryCombatImpactSfx = 21;
constexpr int32_t k_CategoryUIGame = 2;
constexpr int32_t k_CategoryCombatMusic = 13;

void ReportPendingOnce()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::SoundEngine, "%s", "ProjectAudio: the Lua reverb enumeration is not there yet.\n");
}
} // namespace

const ReverbPreset* GetReverbPresetTable()
{
    static const ReverbTable s_Table;
    return s_Table.m_Presets;
}

const SoundCategoryRecord* GetSoundCategoryTable()
{
    static const CategoryTable s_Table;
    return s_Table.m_Records;
}

const UserVolumeBinding k_UserVolumeBindings[k_UserVolumeControlCount] = {
    {1, "AudioVolumeInterface", "AudioSoundsOnOff"},      {0, "AudioVolumeVoice", "AudioSoundsOnOff"},
    {3, "AudioVolumeEffects", "AudioSoundsOnOff"},        {2, "AudioVolumeAmbience", "AudioSoundsOnOff"},
    {4, "AudioVolumeBackgroundMusic", "AudioMusicOnOff"}, {5, "AudioVolumeCombatMusic", "AudioMusicOnOff"},
    {6, "AudioVolumeRadioMusic", "AudioMusicOnOff"},
};

void InitProjectSoundSystem()
{
    static uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "InitProjectSoundSystem", CodeName::Sound_Initialization);
    SoundEngine& engine = SoundEngine::GetInstance();
    engine.SetReverbPresets(GetReverbPresetTable(), k_ReverbPresetCount);
    // The "soundreverbtype" enumeration (type 26) of the Lua layer arrives with the Lua runtime.
    ReportPendingOnce();
    engine.SetSoundCategories(GetSoundCategoryTable(), k_SoundCategoryCount);
    engine.SetSpecialCategories(k_CategoryCombatImpactSfx, k_CategoryUIGame, k_CategoryCombatMusic);
    VoiceControl::Get().SetIdentifiers(50002, 4, 50000, 5);
    engine.SetUserTableSizes(5, k_UserVolumeControlCount);
    for (const UserVolumeBinding& binding : k_UserVolumeBindings)
        engine.BindUserVolumeControl(binding.m_Control, binding.m_VolumeValue, binding.m_SwitchValue);
    SoundInterfaceModule& module = SoundInterfaceModule::Get();
    SoundInterfaceModule::DefaultSettings settings;
    settings.m_Words[0] = 1090940;
    settings.m_Words[1] = 0;
    settings.m_Words[2] = 1;
    settings.m_Words[3] = 18;
    settings.m_Words[4] = 0;
    settings.m_Distance = 400.0f;
    module.SetDefaultSettings(settings);
    // Once per module, also when the sound start-up runs again.
    module.GetParameterSignal().ConnectStatic(&ProjectAudio::CombineListenerValues);
    engine.SetSwitch(0);
    engine.SetSoundSettings(7, 137, 2);
    SoundEngine::s_TimelineSoundSetting.store(7, std::memory_order_relaxed);
    SoundEngineParametersUpdater::Get().Initialize();
}

namespace ProjectAudio
{
void CombineListenerValues(float a, float b, float c, ListenerValues& out)
{
    const float x = (a + b + c) * 0.27173913f;
    out.m_Second = x * 12.0f + 3.0f;
    if (x > 2.0f)
        out.m_First = x + 1.0f < 10.0f ? x + 1.0f : 10.0f;
    else
        out.m_First = x < 1.0f ? x : 1.0f;
}
} // namespace ProjectAudio

SoundEngineParametersUpdater& SoundEngineParametersUpdater::Get()
{
    static SoundEngineParametersUpdater s_Updater;
    return s_Updater;
}

void SoundEngineParametersUpdater::Initialize()
{
    if (!m_Connected)
    {
        RDBGameTweaks::GetChangedSignal().Connect(this, &SoundEngineParametersUpdater::UpdateParameters);
        m_Connected = true;
    }
    UpdateParameters();
}

void SoundEngineParametersUpdater::UpdateParameters()
{
    int32_t perspective = 0;
    float offset = 0.0f;
    float fadeTime = 0.0f;
    int32_t loadingScreenMix = 0;
    if (RDBGameTweaks::IsLoaded())
    {
        Ptr<RDBGameTweaks> table = RDBGameTweaks::GetInstancePtr();
        if (table)
        {
            table->GetIntByHash(ElfHash("TWK_AudioPerspective"), perspective);
            table->GetFloatByHash(ElfHash("TWK_AudioOffset"), offset);
            table->GetFloatByHash(ElfHash("TWK_InteractiveMusic_FadeTime"), fadeTime);
            table->GetIntByHash(ElfHash("SoundMix_LoadingScreen"), loadingScreenMix);
        }
    }
    SoundEngine& engine = SoundEngine::GetInstance();
    engine.SetAudioPerspective(perspective);
    engine.SetAudioOffset(offset);
    engine.SetInteractiveMusicFadeTime(fadeTime);
    SoundInterfaceModule::Get().SetLoadingScreenSoundMix(loadingScreenMix);
}

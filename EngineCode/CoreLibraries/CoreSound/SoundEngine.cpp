#include "EngineCode/CoreLibraries/CoreSound/SoundEngine.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
SoundEngine& NullEngine()
{
    static SoundEngine s_Engine;
    return s_Engine;
}
std::atomic<SoundEngine*> g_Engine{nullptr};
} // namespace

void SoundEngine::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::SoundEngine, "%s", "SoundEngine: the sound engine is not there yet; nothing plays.\n");
}

SoundEngine& SoundEngine::GetInstance()
{
    SoundEngine* installed = g_Engine.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : NullEngine();
}

void SoundEngine::SetInstance(SoundEngine* engine)
{
    g_Engine.store(engine, std::memory_order_release);
}

void SoundEngine::Lock()
{
    ReportMissing();
    m_Lock.Lock();
}

void SoundEngine::Unlock()
{
    m_Lock.Unlock();
}

void SoundEngine::SetReverbPresets(const void* presets, int32_t)
{
    ReportMissing();
    if (presets == nullptr)
        HandleAssert("presets != NULL", "EngineCode/CoreLibraries/CoreSound/SoundEngine", __LINE__, e_AssertSilent);
}

void SoundEngine::SetSoundCategories(const void*, int32_t)
{
    ReportMissing();
}

void SoundEngine::SetSpecialCategories(int32_t, int32_t, int32_t)
{
    ReportMissing();
}

void SoundEngine::SetUserTableSizes(int32_t, int32_t second)
{
    ReportMissing();
    m_UserVolumeDefinitions.resize(second < 0 ? 0 : size_t(second));
}

void SoundEngine::BindUserVolumeControl(int32_t control, const char* volumeValue, const char* switchValue)
{
    ReportMissing();
    if (control < 0 || control >= int32_t(m_UserVolumeDefinitions.size()))
    {
        HandleAssert("control >= 0 && control < (int)m_UserVolumeDefinitions.size()",
                     "EngineCode/CoreLibraries/CoreSound/SoundEngine", __LINE__, e_AssertSilent);
        return;
    }
    m_UserVolumeDefinitions[size_t(control)] = {volumeValue != nullptr ? volumeValue : "",
                                                switchValue != nullptr ? switchValue : ""};
}

void SoundEngine::SetSwitch(int32_t)
{
    ReportMissing();
}

void SoundEngine::SetAudioPerspective(int32_t mode)
{
    ReportMissing();
    m_AudioPerspective = mode;
}

void SoundEngine::SetAudioOffset(float offset)
{
    ReportMissing();
    m_AudioOffset = offset;
}

void SoundEngine::SetInteractiveMusicFadeTime(float seconds)
{
    ReportMissing();
    m_FadeTime = seconds;
}

std::atomic<int32_t> SoundEngine::s_TimelineSoundSetting{0};

void SoundEngine::SetSoundSettings(int32_t, int32_t, int32_t)
{
    ReportMissing();
}

void SoundEngine::SetVisemeName(int32_t, const char*)
{
    ReportMissing();
}

namespace
{
void ReportVoiceMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::SoundEngine, "%s", "VoiceControl: voice chat is not there yet.\n");
}
} // namespace

VoiceControl& VoiceControl::Get()
{
    static VoiceControl s_Control;
    return s_Control;
}

void VoiceControl::SetSwitches(bool first, bool second, bool third)
{
    ReportVoiceMissing();
    m_Switches[0] = first;
    m_Switches[1] = second;
    m_Switches[2] = third;
}

void VoiceControl::SetFloatSetting(float value)
{
    ReportVoiceMissing();
    m_FloatSetting = value;
}

void VoiceControl::SetIdentifiers(int32_t first, int32_t second, int32_t third, int32_t fourth)
{
    ReportVoiceMissing();
    m_Identifiers[0] = first;
    m_Identifiers[1] = second;
    m_Identifiers[2] = third;
    m_Identifiers[3] = fourth;
}

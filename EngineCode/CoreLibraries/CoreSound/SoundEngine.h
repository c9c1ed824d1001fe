#pragma once
// The sound engine as the client shell sees it: its frame lock and the set-up the client hands
// it (reverb presets, sound categories, user volume controls and settings).
//
// Narrow interface: the sound subsystem is not there yet. GetInstance answers the installed
// engine, by default a null engine that logs once, at first use, that sound is not there yet;
// it keeps what it is given (so that the set-up can be inspected) and plays nothing. Tests
// install doubles with SetInstance.
//
// Threads: Lock and Unlock from the frame thread (recursive); the setters during start-up.
// SetInstance is for set-up and tests only.

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class SoundEngine
{
public:
    struct UserVolumeControl
    {
        std::string m_VolumeValue;
        std::string m_SwitchValue;
    };

    virtual ~SoundEngine() = default;

    // The installed engine (never null).
    static SoundEngine& GetInstance();
    // Null restores the null engine; the caller keeps ownership of its double.
    static void SetInstance(SoundEngine* engine);

    // The lock the frame core holds from the session's run to the debug-object collector.
    virtual void Lock();
    virtual void Unlock();

    // The reverb preset table (names with their properties) and its count.
    virtual void SetReverbPresets(const void* presets, int32_t count);
    // The sound category table (records that begin with their name) and its count.
    virtual void SetSoundCategories(const void* categories, int32_t count);
    virtual void SetSpecialCategories(int32_t impact, int32_t userInterface, int32_t combatMusic);
    virtual void SetUserTableSizes(int32_t first, int32_t second);
    // Asserts "control >= 0 && control < (int)m_UserVolumeDefinitions.size()" for an index
    // outside the user table.
    virtual void BindUserVolumeControl(int32_t control, const char* volumeValue, const char* switchValue);
    virtual void SetSwitch(int32_t value);
    virtual void SetAudioPerspective(int32_t mode);
    virtual void SetAudioOffset(float offset);
    virtual void SetInteractiveMusicFadeTime(float seconds);
    // The sound system's three sound settings.
    virtual void SetSoundSettings(int32_t first, int32_t second, int32_t third);
    // Names a viseme of the lip-sync system.
    virtual void SetVisemeName(int32_t viseme, const char* name);

    // The sound setting that timeline sounds and animated models read (the first of
    // SetSoundSettings, copied there by the client's sound set-up).
    static std::atomic<int32_t> s_TimelineSoundSetting;

    const std::vector<UserVolumeControl>& GetUserVolumeControls() const { return m_UserVolumeDefinitions; }
    int32_t GetAudioPerspective() const { return m_AudioPerspective; }
    float GetAudioOffset() const { return m_AudioOffset; }
    float GetInteractiveMusicFadeTime() const { return m_FadeTime; }

protected:
    static void ReportMissing();

    Mutex m_Lock;
    std::vector<UserVolumeControl> m_UserVolumeDefinitions;
    int32_t m_AudioPerspective = 0;
    float m_AudioOffset = 0.0f;
    float m_FadeTime = 0.0f;
};

// The voice-chat control as the sound set-up configures it. Narrow interface: voice chat is not
// there yet; the object keeps what it is given and logs once, at first use, that it is missing.
// Thread: start-up (the thread that runs the sound set-up).
class VoiceControl
{
public:
    static VoiceControl& Get();

    void SetSwitches(bool first, bool second, bool third);
    void SetFloatSetting(float value);
    void SetIdentifiers(int32_t first, int32_t second, int32_t third, int32_t fourth);

    bool m_Switches[3] = {};
    float m_FloatSetting = 0.0f;
    int32_t m_Identifiers[4] = {};
};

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

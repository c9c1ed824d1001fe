#pragma once
// The game side of sound: the sound interface module that mixes the game's sound systems.
//
// Narrow interface: the subsystem behind it is not there yet. Get answers the installed module
// or a null one; each operation of the null module logs once per process, at first use, that it
// is not there yet, and otherwise only keeps what it was handed (the settings block and the
// loading-screen mix), so the client's start-up can be checked against it. The parameter signal
// is real: whoever owns the listener emits it and the connected slot fills the output record.
// Tests install a recording double with SetInstance.
//
// Thread: the frame thread; SetInstance is for start-up and tests only.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

class SoundInterfaceModule : public SignalTarget
{
public:
    // The module's settings block: five words and a float, as the game hands them over.
    struct DefaultSettings
    {
        int32_t m_Words[5] = {};
        float m_Distance = 0.0f;
    };

    // What the listener's parameter slot fills in from three inputs.
    struct ListenerValues
    {
        float m_First = 0.0f;
        float m_Second = 0.0f;
    };
    using ParameterSignal = Signal<void, float, float, float, ListenerValues&>;

    SoundInterfaceModule() = default;
    ~SoundInterfaceModule() override = default;
    SoundInterfaceModule(const SoundInterfaceModule&) = delete;
    SoundInterfaceModule& operator=(const SoundInterfaceModule&) = delete;

    // The installed module, or the null module (created on first use, never destroyed).
    static SoundInterfaceModule& Get();
    // Installs `module` (not owned; null restores the null module).
    static void SetInstance(SoundInterfaceModule* module);

    // The module's own start-up (after the client handed it its settings).
    virtual void Initialize();
    // The sound systems' update over the frame time in seconds.
    virtual void UpdateSoundSystems(float frameTime);
    virtual void SetDefaultSettings(const DefaultSettings& settings);
    // The sound mix used while a loading screen is up.
    virtual void SetLoadingScreenSoundMix(int32_t mix);
    // Autotest runs: its own switch and "AudioMasterOnOff", "AudioSoundsOnOff", "AudioMusicOnOff"
    // go to 1 and the master volume is applied again.
    virtual void ResetAudioSwitches();

    const DefaultSettings& GetDefaultSettings() const { return m_DefaultSettings; }
    int32_t GetLoadingScreenSoundMix() const { return m_LoadingScreenSoundMix; }
    ParameterSignal& GetParameterSignal() { return m_ParameterSignal; }

protected:
    static void ReportMissing();

    DefaultSettings m_DefaultSettings;
    int32_t m_LoadingScreenSoundMix = 0;
    ParameterSignal m_ParameterSignal;
};

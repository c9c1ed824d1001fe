#pragma once
// The game's sound configuration, handed to the sound engine once it exists: the reverb presets
// and sound categories, the seven user volume controls bound to their option values, the special
// categories, the voice control, the sound interface module's settings block and listener slot,
// and four sound settings kept in step with the game-tweak table.
//
// Thread: InitProjectSoundSystem runs once, on the thread of the start-up step that calls the
// platform's InitializeSound (the engine thread in threading mode 1); the tweak slot runs where
// the table's changed signal is emitted (the frame thread).

#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <cstdint>

// Sizes of the tables handed to the sound engine.
constexpr int32_t k_ReverbPresetCount = 85;
constexpr int32_t k_SoundCategoryCount = 30;
constexpr int32_t k_UserVolumeControlCount = 7;

// A reverb preset: its name and the reverb properties the sound engine reads.
struct ReverbPreset
{
    const char* m_Name;
    uint8_t m_Properties[80];
};

// A sound category record; the sound engine reads it from its name on.
struct SoundCategoryRecord
{
    char m_Bytes[124];
};
static_assert(sizeof(SoundCategoryRecord) == 124);

// The tables the client hands over (their contents are the sound subsystem's).
const ReverbPreset* GetReverbPresetTable();
const SoundCategoryRecord* GetSoundCategoryTable();

// One user volume control: index in the engine's user table and the names of its option values.
struct UserVolumeBinding
{
    int32_t m_Control;
    const char* m_VolumeValue;
    const char* m_SwitchValue;
};
// In binding order.
extern const UserVolumeBinding k_UserVolumeBindings[k_UserVolumeControlCount];

// Configures the installed sound engine; see the header comment.
void InitProjectSoundSystem();

namespace ProjectAudio
{
// What the sound interface module's parameter signal fills in.
using ListenerValues = SoundInterfaceModule::ListenerValues;

// Combines three listener inputs: x = (a + b + c) * 0.27173913; second = x * 12 + 3; first = x + 1
// capped at 10 when x > 2, else x capped at 1.
void CombineListenerValues(float a, float b, float c, ListenerValues& out);
} // namespace ProjectAudio

// Keeps the sound engine's audio perspective, audio offset and interactive-music fade time in
// step with the game-tweak table. One process-wide object; its slot stays connected for the
// process.
class SoundEngineParametersUpdater : public SignalTarget
{
public:
    static SoundEngineParametersUpdater& Get();

    // Connects UpdateParameters to the table's changed signal (once) and runs it now.
    void Initialize();
    // Re-reads "TWK_AudioPerspective", "TWK_AudioOffset", "TWK_InteractiveMusic_FadeTime" (into
    // the sound engine) and "SoundMix_LoadingScreen" (into the sound interface module); a missing
    // table or name gives 0.
    void UpdateParameters();

private:
    bool m_Connected = false;
};

#pragma once
// The client's demo recorder: the engine's DemoMode with the client's own event types.
//
// Beside the base events it records three of its own, each after the base's record head (16-bit
// type, 32-bit seconds, 32-bit microseconds), little-endian, written field by field:
//   100 dynel use:    object ID32 (type, instance), user ID32 (type, instance), flag byte  (17 bytes)
//   101 login state:  32-bit state                                                        (4 bytes)
//   102 position:     x, y, z and the rotation quaternion x, y, z, w as 32-bit floats      (28 bytes)
// A position sample is written every half second while a controlled character exists, and
// before every mouse-button or touch begin/end input message.
//
// During playback it decides which live window-system events are held back (FilterLiveEvent):
// only window, system and quit events, left Shift, left Ctrl and left Ctrl + left Shift + A
// reach the client, so the recording drives the session alone.
//
// Ownership: exactly one instance is the program's demo object (GetInstance); constructing one
// makes it that, destroying it clears it. Create/Destroy keep one owned instance for the
// platform. Threads: the frame thread (recorders take the base's file lock; input messages,
// flow control and the game's loot bag record from there).

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include <cstdint>

union SDL_Event;

class PavoDemoMode : public DemoMode
{
public:
    enum ClientEventType : uint16_t
    {
        e_EventDynelUse = 100,
        e_EventLoginState = 101,
        e_EventPosition = 102,
    };
    static constexpr uint32_t k_DynelUseSize = 17;
    static constexpr uint32_t k_LoginStateSize = 4;
    static constexpr uint32_t k_PositionSize = 28;
    // Microseconds between two position samples of Update.
    static constexpr int64_t k_PositionIntervalUs = 500000;

    PavoDemoMode();
    ~PavoDemoMode() override;

    // The program's demo object; null when none exists.
    static PavoDemoMode* GetInstance();
    // The program's demo object, created (and owned here) when none exists.
    static PavoDemoMode* Create();
    // Deletes the instance Create made (an instance constructed elsewhere stays).
    static void Destroy();
    // True only while the demo object exists and plays a file back.
    static bool IsPlaying();
    // Starts playback of `fileName` and begins it at once (the "DemoFile" value and the offline
    // demo); creates the demo object when none exists. False when the file does not open.
    static bool PlayAtOnce(const String& fileName);

    // Mode 1 connects the dynel-use and login-state recorders, mode 2 the effect player; then
    // the base opens the file. A file that does not open leaves the mode idle.
    void Start(int32_t mode, const String& fileName) override;
    // True holds the live event back during playback.
    virtual bool FilterLiveEvent(const SDL_Event& event);
    // Writes a position sample when more than half a second passed since the last one, then the
    // base frame.
    void Update() override;
    bool ReadEventPayload(DemoEvent& event, DemoFileReader& reader) override;
    void ApplyEvent(const DemoEvent& event) override;
    // Mouse-button and touch begin/end messages get a position sample before them.
    void RecordInputMessage(const InputManager::InputMessage& message) override;

    // Recording is open and running (what the login-state emitters check).
    bool IsRecordingActive() const { return IsRecording(); }

    // The client loot bag emits (object, user, flag) while recording and listens during playback.
    Signal<void, const ID32&, const ID32&, bool> m_SignalDynelUse;
    // Flow control emits every requested login state while recording; during playback it listens
    // (played type-101 events are emitted here again).
    Signal<void, FlowControlModule_t::LoginState> m_SignalLoginState;

private:
    void OnDynelUse(const ID32& object, const ID32& user, bool flag);
    void OnLoginState(FlowControlModule_t::LoginState state);
    // The base's effect-playback signal: dynel, effect, target.
    void OnEffect(const ID32& dynel, uint32_t effect, const ID32& target);
    // Caller holds the file lock and has checked that recording runs.
    void WritePositionSample();

    TimeValue m_LastPositionSample;
};

#pragma once
// Demo recording and playback.
//
// Recording writes what drives the client into a demo file: input messages, the traffic of the
// registered client connections, and the engine and game events emitted on the five recording
// signals. Playback loads the whole file and replays every event at the moment it happened
// relative to the start of its process: input goes back to the input manager, received bytes to
// the connections, and game events are emitted on the same signals. The game derives from
// DemoMode for record types of its own (100 and up).
//
// File: a flat sequence of records, little-endian, each a uint16 type, an int32 seconds and an
// int32 microseconds time stamp, then the type's payload. Records are written field by field.
// Data the client sent (type 3) is not kept: its record carries zero bytes of the same length.
// Recording creates the file with mode 0600. Loading stops at the first record that does not
// fit in the bytes left.
//
// Threads: connection events arrive on the network thread while the frame thread writes frame
// markers and game events; every writer takes the file lock. Playback runs on the frame thread.
// Registered connections are not owned and must outlive their registration (until Close or
// destruction).

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// One event of a demo file as playback holds it.
struct DemoEvent
{
    uint16_t m_Type = 0;
    TimeValue m_Time;
    uint8_t m_Byte = 0; // the stream id of types 1 to 4
    std::vector<uint8_t> m_Payload;
};

// Reads the fields of a demo file from memory. Every read checks the bytes left; the first read
// that does not fit fails, consumes nothing and leaves the reader failed.
class DemoFileReader
{
public:
    DemoFileReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    // Appends `count` bytes to `out`.
    bool ReadBytes(size_t count, std::vector<uint8_t>& out);

    size_t GetRemaining() const { return m_Size - m_Position; }
    bool HasFailed() const { return m_Failed; }

private:
    bool Take(size_t count, const uint8_t*& bytes);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;
};

// What demo mode uses of the settings and of the resource manager. The base answers as if
// neither were there and logs that once (category "DemoMode"); the client installs the real one.
class DemoModeEnvironment
{
public:
    virtual ~DemoModeEnvironment() = default;
    // The setting "demomode": 0 off, 1 recording, 2 playing.
    virtual void SetDemoModeSetting(int32_t mode);
    // The setting "DisplayResolution"; false when it holds no point.
    virtual bool GetDisplayResolution(IPoint& resolution);
    virtual void SetDisplayResolution(const IPoint& resolution);
    // Resource requests still in flight (playback waits for them at checkpoints).
    virtual int32_t GetLiveResourceRequestCount();
    // Clears a flag of the resource manager's current source settings.
    virtual void ClearResourceSourceFlag(uint32_t flag);

protected:
    void LogMissing();
};

class DemoMode : public SignalTarget
{
public:
    enum Mode : int32_t
    {
        e_ModeNone = 0,
        e_ModeRecording = 1,
        e_ModePlaying = 2,
    };

    enum EventType : uint16_t
    {
        e_EventInput = 0,
        e_EventStreamConnected = 1,
        e_EventStreamDisconnected = 2,
        e_EventStreamSent = 3,
        e_EventStreamReceived = 4,
        e_EventFrame = 5,
        e_EventDisplayResolution = 6,
        e_EventStateStream = 7,
        e_EventPlacement = 8,
        e_EventCheckpoint = 9,
        e_EventObjectMessage = 10,
        e_EventRelation = 11,
        e_EventMovementInput = 12,
        e_EventLastBaseType = 12,
        e_EventFirstGameType = 100,
    };

    using TimeSource = TimeValue (*)();

    DemoMode();
    ~DemoMode() override;
    DemoMode(const DemoMode&) = delete;
    DemoMode& operator=(const DemoMode&) = delete;

    // Mode 1 records into `fileName` (created or replaced), mode 2 plays it. A file that does
    // not open leaves the demo mode off, silently.
    virtual void Start(int32_t mode, const String& fileName);
    virtual bool Initialize(void* platform);
    // Once per frame from the platform's frame.
    virtual void Update();
    // Reads the payload of one event; false when it does not fit (loading stops there). The game
    // reads its own types and hands the others to this one.
    virtual bool ReadEventPayload(DemoEvent& event, DemoFileReader& reader);
    // Applies one played-back event.
    virtual void ApplyEvent(const DemoEvent& event);
    // Records one input message (connected to the input manager's message signal).
    virtual void RecordInputMessage(const InputManager::InputMessage& message);

    // Starts recording or playback proper; only the first call acts.
    void Begin();
    // Closes the file and forgets every registered connection.
    void Close();

    // Adds a client connection under its stream id (see net::DemoStreamId). While running its
    // traffic is connected at once; Start connects the connections registered before it.
    void RegisterClientStream(int32_t streamId, net::Connection* connection);

    void SetMovementInput(int8_t forward, int8_t sideways);
    void GetMovementInput(int8_t& forward, int8_t& sideways) const;

    // Loads the events of a whole file image into the queue (playback start does this with the
    // file's bytes). Stops at the first record that does not fit; returns the events added.
    size_t LoadEvents(const uint8_t* data, size_t size);

    int32_t GetMode() const { return m_Mode; }
    bool IsFileOpen() const { return m_FileOpen; }
    bool IsRunning() const { return m_Running; }
    bool IsPaused() const { return m_Paused; }
    bool IsStreamConnected() const { return m_StreamConnected; }
    bool IsApplying() const { return m_Applying; }
    float GetAspectScale() const { return m_AspectScale; }
    uint32_t GetStateSequence() const { return m_StateSequence; }
    const TimeValue& GetCurrentEventTime() const { return m_CurrentEventTime; }
    const TimeValue& GetPlaybackOffset() const { return m_PlaybackOffset; }
    size_t GetQueuedEventCount() const { return m_Events.size(); }
    const String& GetFileName() const { return m_FileName; }

    // Where the settings and the resource manager are reached; null restores the stand-in.
    void SetEnvironment(DemoModeEnvironment* environment);
    // Test seam: the clock behind the record stamps and playback (TimeValue::Now by default).
    void SetTimeSource(TimeSource source) { m_TimeSource = source ? source : &TimeValue::Now; }

    // The recording signals: the game emits them to record and listens to them for playback.
    Signal<void, const Vector3&, const Quaternion&, const BinaryStream&> m_SignalStateStream;
    Signal<void, const Vector3&, const Quaternion&, uint32_t, const ID32&> m_SignalPlacement;
    Signal<void> m_SignalCheckpoint;
    Signal<void, const ID32&, int32_t, const char*, const void*, uint32_t> m_SignalObjectMessage;
    Signal<void, const ID32&, uint32_t, const ID32&> m_SignalRelation;
    // Playback has used up the file.
    Signal<void> m_SignalFinished;

protected:
    DemoModeEnvironment& Environment();
    // The clock behind the record stamps (the test seam's source when one is set).
    TimeValue Now() const { return m_TimeSource(); }
    bool IsRecording() const { return m_Running && m_FileOpen && m_Mode == e_ModeRecording; }
    // Record head: type and the current time; counts the record. Caller holds the file lock.
    void WriteHead(uint16_t type);
    void WriteUInt32(uint32_t value);
    void WriteBytes(const void* bytes, size_t count);
    void WriteZeros(size_t count);

    Mutex m_FileLock;
    IOFile m_File;
    TimeValue m_CurrentTime;

private:
    void ConnectStreamSlots(net::Connection* connection);
    void PlaybackStep();
    void ApplyDisplayResolution(const DemoEvent& event);
    // Stream id of a registered connection, -1 (after the report) when it is not registered.
    int32_t FindStream(net::Connection* connection, int32_t line);
    void WriteStreamRecord(uint16_t type, net::Connection* connection, const BinaryStreamData* data, int32_t line);

    void OnStreamConnected(Ptr<net::Connection> connection);
    void OnStreamDisconnected(Ptr<net::Connection> connection);
    void OnStreamDataSent(Ptr<net::Connection> connection, const BinaryStreamData& data);
    void OnStreamDataReceived(Ptr<net::Connection> connection, const BinaryStreamData& data);
    void OnStateStream(const Vector3& position, const Quaternion& rotation, const BinaryStream& stream);
    void OnPlacement(const Vector3& position, const Quaternion& rotation, uint32_t value, const ID32& id);
    void OnCheckpoint();
    void OnObjectMessage(const ID32& id, int32_t value, const char* text, const void* data, uint32_t size);
    void OnRelation(const ID32& first, uint32_t value, const ID32& second);

    std::unordered_map<net::Connection*, int32_t> m_StreamIds;
    std::unordered_map<int32_t, net::Connection*> m_ClientStreams;
    int32_t m_Mode = e_ModeNone;
    String m_FileName;
    bool m_FileOpen = false;
    bool m_Running = false;
    bool m_StreamConnected = false;
    bool m_Applying = false;
    uint32_t m_RecordsThisFrame = 0;
    uint32_t m_StateSequence = 0;
    float m_AspectScale = 1.0f;
    int8_t m_MovementInput[2] = {0, 0};
    TimeValue m_CurrentEventTime;
    bool m_Paused = false;
    TimeValue m_PlaybackOffset;
    TimeValue m_PauseStart;
    std::deque<DemoEvent> m_Events;
    DemoModeEnvironment* m_Environment = nullptr;
    TimeSource m_TimeSource = &TimeValue::Now;
};

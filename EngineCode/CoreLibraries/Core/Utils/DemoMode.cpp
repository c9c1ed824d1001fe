#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoRecordFields.h"
#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace
{
constexpr const char* k_DemoModeFile = "EngineCode/CoreLibraries/Core/Utils/DemoMode";
constexpr int32_t k_LineConnected = 467;
constexpr int32_t k_LineDisconnected = 490;
constexpr int32_t k_LineSent = 517;
constexpr int32_t k_LineReceived = 545;

constexpr uint32_t k_InputMessageSize = 44;
constexpr uint32_t k_StateStreamHeaderSize = 32; // sequence, position, rotation
constexpr uint32_t k_PlacementSize = 40;
constexpr uint32_t k_RelationSize = 20;
constexpr int32_t k_DefaultWidth = 1024;
constexpr int32_t k_DefaultHeight = 768;

DemoModeEnvironment g_MissingEnvironment;
std::atomic<bool> g_LoggedMissingEnvironment{false};
} // namespace

using namespace demofields;

// ---- reader ----

bool DemoFileReader::Take(size_t count, const uint8_t*& bytes)
{
    if (m_Failed || count > m_Size - m_Position)
    {
        m_Failed = true;
        return false;
    }
    bytes = m_Data + m_Position;
    m_Position += count;
    return true;
}

bool DemoFileReader::ReadUInt8(uint8_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(1, bytes))
        return false;
    value = bytes[0];
    return true;
}

bool DemoFileReader::ReadUInt16(uint16_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(2, bytes))
        return false;
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool DemoFileReader::ReadUInt32(uint32_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(4, bytes))
        return false;
    value = LoadU32(bytes);
    return true;
}

bool DemoFileReader::ReadInt32(int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool DemoFileReader::ReadBytes(size_t count, std::vector<uint8_t>& out)
{
    const uint8_t* bytes = nullptr;
    if (!Take(count, bytes))
        return false;
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

// ---- environment stand-in ----

void DemoModeEnvironment::LogMissing()
{
    if (!g_LoggedMissingEnvironment.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::DemoMode,
                 "Settings and resource manager not available to demo mode yet: their values are not used");
}

void DemoModeEnvironment::SetDemoModeSetting(int32_t)
{
    LogMissing();
}

bool DemoModeEnvironment::GetDisplayResolution(IPoint&)
{
    LogMissing();
    return false;
}

void DemoModeEnvironment::SetDisplayResolution(const IPoint&)
{
    LogMissing();
}

int32_t DemoModeEnvironment::GetLiveResourceRequestCount()
{
    LogMissing();
    return 0;
}

void DemoModeEnvironment::ClearResourceSourceFlag(uint32_t)
{
    LogMissing();
}

// ---- demo mode ----

DemoMode::DemoMode()
{
    m_StreamIds.reserve(25);
    m_ClientStreams.reserve(25);
}

DemoMode::~DemoMode()
{
    ScopedLock lock(m_FileLock);
    if (m_FileOpen)
        m_File.Close();
}

DemoModeEnvironment& DemoMode::Environment()
{
    return m_Environment ? *m_Environment : g_MissingEnvironment;
}

void DemoMode::SetEnvironment(DemoModeEnvironment* environment)
{
    m_Environment = environment;
}

bool DemoMode::Initialize(void*)
{
    return true;
}

void DemoMode::Start(int32_t mode, const String& fileName)
{
    ScopedLock lock(m_FileLock);
    if (m_FileOpen)
        return;
    const char* name = fileName.c_str();
    if (mode == e_ModeRecording)
    {
        // Created (or emptied) with owner-only access, never through a symbolic link, and written
        // through the very descriptor that was checked: opening the name again would follow
        // whatever was put there meanwhile. A recording holds the player's input and traffic.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        if (::fchmod(fd, 0600) != 0)
        {
            ::close(fd);
            return;
        }
        if (!m_File.Adopt(fd, name, e_IOWrite | e_IOLiteralPath))
            return;
        m_FileOpen = true;
        m_FileName = fileName;
        m_Mode = e_ModeRecording;
        dbPrintf(dbIMPORTANT, CodeName::DemoMode, "Recording demo file:%s", name);
        m_SignalStateStream.Connect(this, &DemoMode::OnStateStream);
        m_SignalPlacement.Connect(this, &DemoMode::OnPlacement);
        m_SignalCheckpoint.Connect(this, &DemoMode::OnCheckpoint);
        m_SignalObjectMessage.Connect(this, &DemoMode::OnObjectMessage);
        m_SignalRelation.Connect(this, &DemoMode::OnRelation);
    }
    else if (mode == e_ModePlaying)
    {
        if (!m_File.Open(name, e_IORead | e_IOLiteralPath))
            return;
        m_FileOpen = true;
        m_FileName = fileName;
        m_Mode = e_ModePlaying;
        dbPrintf(dbIMPORTANT, CodeName::DemoMode, "Playing demo file:%s", name);
        // The whole file, read in steps so that a size that changes under us cannot overrun.
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        for (;;)
        {
            const uint64_t got = m_File.Read(chunk, sizeof(chunk));
            if (got == 0 || got > sizeof(chunk))
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        LoadEvents(bytes.data(), bytes.size());
        m_SignalCheckpoint.Connect(this, &DemoMode::OnCheckpoint);
        Environment().ClearResourceSourceFlag(2);
    }
    else
    {
        return;
    }
    InputManager::GetInstance().GetMessageSignal().Connect(this, &DemoMode::RecordInputMessage);
    for (const auto& [streamId, connection] : m_ClientStreams)
        ConnectStreamSlots(connection);
}

size_t DemoMode::LoadEvents(const uint8_t* data, size_t size)
{
    DemoFileReader reader(data, size);
    size_t added = 0;
    for (;;)
    {
        DemoEvent event;
        int32_t seconds = 0;
        int32_t microseconds = 0;
        if (!reader.ReadUInt16(event.m_Type) || !reader.ReadInt32(seconds) || !reader.ReadInt32(microseconds))
            break;
        event.m_Time = TimeValue(seconds, microseconds);
        if (!ReadEventPayload(event, reader))
            break;
        m_Events.push_back(std::move(event));
        ++added;
    }
    return added;
}

bool DemoMode::ReadEventPayload(DemoEvent& event, DemoFileReader& reader)
{
    const uint16_t type = event.m_Type;
    if (type > e_EventLastBaseType)
        return true;
    switch (type)
    {
    case e_EventStreamConnected:
    case e_EventStreamDisconnected:
        return reader.ReadUInt8(event.m_Byte);
    case e_EventStreamSent:
    case e_EventStreamReceived:
    {
        uint32_t size = 0;
        return reader.ReadUInt8(event.m_Byte) && reader.ReadUInt32(size) && reader.ReadBytes(size, event.m_Payload);
    }
    case e_EventFrame:
        return reader.ReadBytes(4, event.m_Payload);
    case e_EventDisplayResolution:
        return reader.ReadBytes(8, event.m_Payload);
    case e_EventCheckpoint:
        return true;
    default:
    {
        uint32_t size = 0;
        return reader.ReadUInt32(size) && reader.ReadBytes(size, event.m_Payload);
    }
    }
}

void DemoMode::ApplyEvent(const DemoEvent& event)
{
    const std::vector<uint8_t>& payload = event.m_Payload;
    const uint8_t* bytes = payload.data();
    const size_t size = payload.size();
    switch (event.m_Type)
    {
    case e_EventInput:
        if (size == k_InputMessageSize)
        {
            InputManager::InputMessage message;
            message.m_Type = LoadU32(bytes);
            std::memcpy(message.m_Payload, bytes + 4, sizeof(message.m_Payload));
            InputManager::GetInstance().ProcessInputMessage(message);
        }
        break;
    case e_EventStreamConnected:
    {
        m_StreamConnected = true;
        const auto found = m_ClientStreams.find(event.m_Byte);
        if (found != m_ClientStreams.end())
            found->second->PlaybackConnected();
        break;
    }
    case e_EventStreamDisconnected:
        m_StreamConnected = false;
        break;
    case e_EventStreamReceived:
    {
        const auto found = m_ClientStreams.find(event.m_Byte);
        if (found != m_ClientStreams.end())
            found->second->PlaybackDataReceived(BinaryStreamData(bytes, static_cast<uint32_t>(size)));
        break;
    }
    case e_EventDisplayResolution:
        ApplyDisplayResolution(event);
        break;
    case e_EventStateStream:
        if (size >= k_StateStreamHeaderSize)
        {
            m_StateSequence = LoadU32(bytes);
            const BinaryStream stream(bytes + k_StateStreamHeaderSize,
                                      static_cast<uint32_t>(size - k_StateStreamHeaderSize));
            m_SignalStateStream.Emit(LoadVector3(bytes + 4), LoadQuaternion(bytes + 16), stream);
        }
        break;
    case e_EventPlacement:
        if (size == k_PlacementSize)
            m_SignalPlacement.Emit(LoadVector3(bytes), LoadQuaternion(bytes + 12), LoadU32(bytes + 28),
                                   LoadID32(bytes + 32));
        break;
    case e_EventCheckpoint:
        m_SignalCheckpoint.Emit();
        break;
    case e_EventObjectMessage:
    {
        // ID32, the int's low byte, the text with its 16-bit length, the data with its 32-bit size.
        DemoFileReader reader(bytes, size);
        std::vector<uint8_t> id;
        uint8_t low = 0;
        uint16_t textLength = 0;
        std::vector<uint8_t> text;
        uint32_t dataSize = 0;
        std::vector<uint8_t> data;
        if (!reader.ReadBytes(8, id) || !reader.ReadUInt8(low) || !reader.ReadUInt16(textLength) ||
            !reader.ReadBytes(textLength, text) || !reader.ReadUInt32(dataSize) || !reader.ReadBytes(dataSize, data))
            break;
        const std::string textString(text.begin(), text.end());
        m_SignalObjectMessage.Emit(LoadID32(id.data()), static_cast<int32_t>(static_cast<int8_t>(low)),
                                   textString.c_str(), data.data(), dataSize);
        break;
    }
    case e_EventRelation:
        if (size == k_RelationSize)
            m_SignalRelation.Emit(LoadID32(bytes), LoadU32(bytes + 8), LoadID32(bytes + 12));
        break;
    case e_EventMovementInput:
        if (size == 2)
        {
            m_MovementInput[0] = static_cast<int8_t>(bytes[0]);
            m_MovementInput[1] = static_cast<int8_t>(bytes[1]);
        }
        break;
    default:
        break;
    }
}

void DemoMode::ApplyDisplayResolution(const DemoEvent& event)
{
    if (event.m_Payload.size() != 8)
        return;
    const int32_t width = static_cast<int32_t>(LoadU32(event.m_Payload.data()));
    const int32_t height = static_cast<int32_t>(LoadU32(event.m_Payload.data() + 4));
    IPoint current;
    // A recorded height of 0 (or below) has no aspect ratio to take over.
    if (height <= 0 || !Environment().GetDisplayResolution(current))
        return;
    const float currentHeight = static_cast<float>(current.y);
    m_AspectScale = currentHeight / static_cast<float>(height);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Environment().SetDisplayResolution(IPoint(SaturateToInt32(currentHeight * aspect), current.y));
}

void DemoMode::Begin()
{
    if (m_Running)
        return;
    if (m_Mode == e_ModeRecording)
    {
        ScopedLock lock(m_FileLock);
        m_CurrentTime = m_TimeSource();
        IPoint resolution(k_DefaultWidth, k_DefaultHeight);
        if (!Environment().GetDisplayResolution(resolution))
            resolution = IPoint(k_DefaultWidth, k_DefaultHeight);
        WriteHead(e_EventDisplayResolution);
        WriteUInt32(static_cast<uint32_t>(resolution.x));
        WriteUInt32(static_cast<uint32_t>(resolution.y));
    }
    Environment().SetDemoModeSetting(m_Mode);
    m_Running = true;
}

void DemoMode::Update()
{
    m_CurrentTime = m_TimeSource();
    if (m_Paused || !m_Running)
        return;
    if (m_Mode == e_ModeRecording)
    {
        ScopedLock lock(m_FileLock);
        if (m_FileOpen && m_RecordsThisFrame > 0)
        {
            WriteHead(e_EventFrame);
            WriteUInt32(GetCreationTag());
            m_RecordsThisFrame = 0;
        }
    }
    else if (m_Mode == e_ModePlaying)
    {
        PlaybackStep();
    }
}

void DemoMode::PlaybackStep()
{
    const TimeValue elapsed = m_CurrentTime - m_PlaybackOffset;
    bool applied = false;
    while (!m_Events.empty() && !m_Paused && elapsed >= m_Events.front().m_Time)
    {
        // Taken off the queue first: an applied event may lead to re-entry (a checkpoint slot).
        DemoEvent event = std::move(m_Events.front());
        m_Events.pop_front();
        m_CurrentEventTime = event.m_Time;
        m_Applying = true;
        ApplyEvent(event);
        m_Applying = false;
        applied = true;
    }
    if (applied)
        return;
    if (m_Events.empty())
    {
        m_Running = false;
        m_SignalFinished.Emit();
    }
}

void DemoMode::Close()
{
    ScopedLock lock(m_FileLock);
    if (m_FileOpen)
    {
        m_File.Close();
        m_FileOpen = false;
    }
    m_StreamIds.clear();
    m_ClientStreams.clear();
}

void DemoMode::RegisterClientStream(int32_t streamId, net::Connection* connection)
{
    if (connection == nullptr)
        return;
    {
        ScopedLock lock(m_FileLock);
        m_StreamIds[connection] = streamId;
        m_ClientStreams[streamId] = connection;
    }
    if (m_Running)
        ConnectStreamSlots(connection);
}

void DemoMode::ConnectStreamSlots(net::Connection* connection)
{
    connection->m_SignalConnected.Connect(this, &DemoMode::OnStreamConnected);
    connection->m_SignalDisconnected.Connect(this, &DemoMode::OnStreamDisconnected);
    connection->m_SignalDataReceived.Connect(this, &DemoMode::OnStreamDataReceived);
    connection->m_SignalDataSent.Connect(this, &DemoMode::OnStreamDataSent);
}

void DemoMode::SetMovementInput(int8_t forward, int8_t sideways)
{
    ScopedLock lock(m_FileLock);
    if (forward == m_MovementInput[0] && sideways == m_MovementInput[1])
        return;
    m_MovementInput[0] = forward;
    m_MovementInput[1] = sideways;
    if (!IsRecording())
        return;
    WriteHead(e_EventMovementInput);
    WriteUInt32(2);
    const uint8_t bytes[2] = {static_cast<uint8_t>(forward), static_cast<uint8_t>(sideways)};
    WriteBytes(bytes, sizeof(bytes));
}

void DemoMode::GetMovementInput(int8_t& forward, int8_t& sideways) const
{
    forward = m_MovementInput[0];
    sideways = m_MovementInput[1];
}

// ---- writers ----

void DemoMode::WriteHead(uint16_t type)
{
    m_File.WriteUInt16(type);
    m_File.WriteUInt32(static_cast<uint32_t>(m_CurrentTime.GetSeconds()));
    m_File.WriteUInt32(static_cast<uint32_t>(m_CurrentTime.GetMicroseconds()));
    ++m_RecordsThisFrame;
}

void DemoMode::WriteUInt32(uint32_t value)
{
    m_File.WriteUInt32(value);
}

void DemoMode::WriteBytes(const void* bytes, size_t count)
{
    if (count > 0)
        m_File.Write(bytes, count);
}

void DemoMode::WriteZeros(size_t count)
{
    static const uint8_t k_Zeros[4096] = {};
    while (count > 0)
    {
        const size_t step = count < sizeof(k_Zeros) ? count : sizeof(k_Zeros);
        m_File.Write(k_Zeros, step);
        count -= step;
    }
}

void DemoMode::RecordInputMessage(const InputManager::InputMessage& message)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    WriteHead(e_EventInput);
    WriteUInt32(k_InputMessageSize);
    WriteUInt32(message.m_Type);
    WriteBytes(message.m_Payload, sizeof(message.m_Payload));
}

int32_t DemoMode::FindStream(net::Connection* connection, int32_t line)
{
    const auto stream = m_StreamIds.find(connection);
    if (stream == m_StreamIds.end())
    {
        HandleAssert("stream != m_ClientStreams.end()", k_DemoModeFile, line, e_AssertSilent);
        return -1;
    }
    return stream->second;
}

void DemoMode::WriteStreamRecord(uint16_t type, net::Connection* connection, const BinaryStreamData* data, int32_t line)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    const int32_t streamId = FindStream(connection, line);
    if (streamId < 0)
        return;
    WriteHead(type);
    m_File.WriteUInt8(static_cast<uint8_t>(streamId));
    if (data == nullptr)
        return;
    const uint32_t size = data->GetSize();
    WriteUInt32(size);
    if (type == e_EventStreamSent)
    {
        // What the client sent (log-in data among it) is not kept; playback ignores it anyway.
        WriteZeros(size);
        return;
    }
    std::vector<uint8_t> bytes(size);
    data->Peek(bytes.data(), size);
    WriteBytes(bytes.data(), bytes.size());
}

void DemoMode::OnStreamConnected(Ptr<net::Connection> connection)
{
    WriteStreamRecord(e_EventStreamConnected, connection.Get(), nullptr, k_LineConnected);
}

void DemoMode::OnStreamDisconnected(Ptr<net::Connection> connection)
{
    WriteStreamRecord(e_EventStreamDisconnected, connection.Get(), nullptr, k_LineDisconnected);
}

void DemoMode::OnStreamDataSent(Ptr<net::Connection> connection, const BinaryStreamData& data)
{
    WriteStreamRecord(e_EventStreamSent, connection.Get(), &data, k_LineSent);
}

void DemoMode::OnStreamDataReceived(Ptr<net::Connection> connection, const BinaryStreamData& data)
{
    WriteStreamRecord(e_EventStreamReceived, connection.Get(), &data, k_LineReceived);
}

void DemoMode::OnStateStream(const Vector3& position, const Quaternion& rotation, const BinaryStream& stream)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    const uint32_t size = stream.GetSize();
    WriteHead(e_EventStateStream);
    WriteUInt32(size + k_StateStreamHeaderSize);
    WriteUInt32(m_StateSequence);
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        m_File.WriteFloat(value);
    std::vector<uint8_t> bytes(size);
    stream.GetData().Peek(bytes.data(), size);
    WriteBytes(bytes.data(), bytes.size());
    ++m_StateSequence;
}

void DemoMode::OnPlacement(const Vector3& position, const Quaternion& rotation, uint32_t value, const ID32& id)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    WriteHead(e_EventPlacement);
    WriteUInt32(k_PlacementSize);
    for (float component : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        m_File.WriteFloat(component);
    WriteUInt32(value);
    WriteUInt32(id.GetType());
    WriteUInt32(id.GetInstance());
}

void DemoMode::OnCheckpoint()
{
    if (!m_Running)
        return;
    if (m_Mode == e_ModeRecording)
    {
        ScopedLock lock(m_FileLock);
        if (IsRecording())
            WriteHead(e_EventCheckpoint);
        return;
    }
    if (m_Mode != e_ModePlaying)
        return;
    const int32_t outstanding = Environment().GetLiveResourceRequestCount();
    if (outstanding > 0 && !m_Paused)
    {
        m_Paused = true;
        m_PauseStart = m_TimeSource();
    }
    else if (outstanding <= 0 && m_Paused)
    {
        m_PauseStart = m_TimeSource() - m_PauseStart;
        m_PlaybackOffset += m_PauseStart;
        m_Paused = false;
    }
}

void DemoMode::OnObjectMessage(const ID32& id, int32_t value, const char* text, const void* data, uint32_t size)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    const size_t rawLength = text ? std::strlen(text) : 0;
    // The text's length field has 16 bits; a longer text is cut there rather than misframed.
    const uint16_t textLength = static_cast<uint16_t>(rawLength > 0xffff ? 0xffff : rawLength);
    if (data == nullptr)
        size = 0;
    WriteHead(e_EventObjectMessage);
    WriteUInt32(static_cast<uint32_t>(textLength) + size + 15);
    WriteUInt32(id.GetType());
    WriteUInt32(id.GetInstance());
    m_File.WriteUInt8(static_cast<uint8_t>(value));
    m_File.WriteUInt16(textLength);
    WriteBytes(text, textLength);
    WriteUInt32(size);
    WriteBytes(data, size);
}

void DemoMode::OnRelation(const ID32& first, uint32_t value, const ID32& second)
{
    ScopedLock lock(m_FileLock);
    if (!IsRecording())
        return;
    WriteHead(e_EventRelation);
    WriteUInt32(k_RelationSize);
    WriteUInt32(first.GetType());
    WriteUInt32(first.GetInstance());
    WriteUInt32(value);
    WriteUInt32(second.GetType());
    WriteUInt32(second.GetInstance());
}

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
std::atomic<bool> g_LoggedMissing{false};
std::atomic<uint64_t> g_TotalBytesRead{0};
std::atomic<uint64_t> g_TotalBytesWritten{0};

Ptr<net::Socket> CreateProcessSocket()
{
    const Ptr<net::IOService> service = net::NetworkReactor::GetInstance().GetIOService();
    return service != nullptr ? service->CreateSocket() : Ptr<net::Socket>();
}

void LogMissingOnce()
{
    if (!g_LoggedMissing.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::Network,
                 "Network connections not available yet: played-back connection events are dropped");
}
} // namespace

namespace net
{
Connection::Connection() = default;

Connection::Connection(uint32_t id, NetBase* owner) : Connection(id, owner, CreateProcessSocket()) {}

Connection::Connection(uint32_t id, NetBase* owner, Ptr<Socket> socket)
    : m_Socket(std::move(socket)), m_Id(id), m_ReadBuffer(new uint8_t[k_ReadBufferSize]), m_Owner(owner)
{
}

Connection::~Connection()
{
    WriteQueueEntry entry;
    while (m_WriteQueue.try_pop(entry))
    {
    }
}

bool Connection::Send(const BinaryStreamData& data)
{
    Enqueue(data, true);
    return true;
}

void Connection::Disconnect()
{
    if (m_Owner != nullptr)
        m_Owner->DisconnectConnection(GetID());
}

void Connection::SetAuthenticated(bool authenticated)
{
    if (m_Authenticated.exchange(authenticated, std::memory_order_acq_rel) == authenticated)
        return;
    if (m_Owner != nullptr)
        m_Owner->OnConnectionAuthenticated(Ptr<Connection>(this));
}

void Connection::SetID(uint32_t id)
{
    const uint32_t old = m_Id.exchange(id, std::memory_order_relaxed);
    if (m_Owner != nullptr)
        m_Owner->OnConnectionIDChanged(Ptr<Connection>(this), id, old);
}

void Connection::OnConnected()
{
    if (m_Socket == nullptr)
        return;
    m_Socket->SetNoDelay(true);
    m_Socket->SetReuseAddress(true);
    dbPrintf(dbINFO0, CodeName::Net, "%s: Connection established", OwnerClassName().c_str());
    m_Connected.store(true, std::memory_order_release);
    m_AsyncReadOperations.fetch_add(1, std::memory_order_acq_rel);
    StartRead();
}

void Connection::StartRead()
{
    Ptr<Connection> self(this);
    m_Socket->AsyncRead(m_ReadBuffer.get(), k_ReadBufferSize,
                        [self](Result& result, uint32_t bytes) { self->HandleRead(result, bytes); });
}

void Connection::StartWrite()
{
    m_AsyncWriteOperations.fetch_add(1, std::memory_order_acq_rel);
    Ptr<Connection> self(this);
    m_Socket->AsyncWrite(m_InFlight, [self](Result& result, uint32_t bytes) { self->HandleWrite(result, bytes); });
}

void Connection::ProcessWriteQueue()
{
    bool close = false;
    {
        ScopedLock lock(m_WriteLock);
        if (!m_InFlight.empty() || m_Socket == nullptr)
            return;
        const size_t count = m_WriteQueue.unsafe_size();
        WriteQueueEntry entry;
        uint64_t taken = 0;
        for (size_t i = 0; i < count && m_WriteQueue.try_pop(entry); ++i)
        {
            taken += QueuedSize(entry);
            m_InFlight.push_back(std::move(entry.data));
        }
        ReleaseUnsent(taken);
        m_UnsentBytes.fetch_add(InFlightBytes(), std::memory_order_acq_rel);
        if (!m_InFlight.empty())
            StartWrite();
        else
            close = m_DisconnectWhenSent.load(std::memory_order_acquire) && IsConnected();
    }
    if (close)
        Close();
}

void Connection::ProcessIncoming(const BinaryStreamData&) {}

void Connection::CheckPingTimeout() {}

int32_t Connection::GetPingTimeout()
{
    return 0;
}

int32_t Connection::GetFrameOverhead()
{
    return 0;
}

bool Connection::OnHandleRead(const uint8_t* data, uint32_t size)
{
    m_ReceiveQueue.Append(data, size);
    BinaryStreamData message;
    m_ReceiveQueue.ReadInto(message, m_ReceiveQueue.GetSize());
    if (m_Owner != nullptr)
        m_Owner->SlotConnectionMessage(Ptr<Connection>(this), message);
    return true;
}

void Connection::OnClosed() {}

void Connection::PlaybackConnected()
{
    LogMissingOnce();
}

void Connection::PlaybackDataReceived(const BinaryStreamData&)
{
    LogMissingOnce();
}

void Connection::Enqueue(const BinaryStreamData& data, bool startPump)
{
    if (!m_DisconnectWhenSent.load(std::memory_order_acquire))
    {
        WriteQueueEntry entry{BinaryStreamData(data), e_WriteMessage};
        const uint64_t framed = QueuedSize(entry);
        if (PushWrite(std::move(entry)) && m_Owner != nullptr)
            m_Owner->OnBytesQueued(static_cast<uint32_t>(framed));
    }
    if (startPump)
        ProcessWriteQueue();
}

bool Connection::MarkDisconnected()
{
    return m_Connected.exchange(false, std::memory_order_acq_rel);
}

void Connection::FinishClose()
{
    if (m_Socket != nullptr)
        m_Socket->Close();
    if (m_Owner != nullptr)
        m_Owner->OnConnectionDisconnected(Ptr<Connection>(this));
}

void Connection::Close()
{
    if (MarkDisconnected())
        FinishClose();
}

void Connection::DisconnectWhenSent()
{
    m_DisconnectWhenSent.store(true, std::memory_order_release);
    bool close = false;
    {
        ScopedLock lock(m_WriteLock);
        close = m_InFlight.empty() && m_WriteQueue.empty() && IsConnected();
    }
    if (close)
        Close();
}

bool Connection::IsBusy()
{
    const int32_t reads = m_AsyncReadOperations.load(std::memory_order_acquire);
    const int32_t writes = m_AsyncWriteOperations.load(std::memory_order_acquire);
    PAVO_ASSERT(m_AsyncReadOperations >= 0);
    PAVO_ASSERT(m_AsyncWriteOperations >= 0);
    return reads > 0 || writes > 0;
}

String Connection::GetRemoteAddress()
{
    const Ptr<IOService> service = NetworkReactor::GetInstance().GetIOService();
    if (!IsConnected() || m_Socket == nullptr || service == nullptr)
        return String();
    return service->AddressToString(m_Socket->GetRemoteAddress());
}

bool Connection::ReserveUnsent(uint64_t bytes)
{
    const uint64_t before = m_UnsentBytes.fetch_add(bytes, std::memory_order_acq_rel);
    if (before == 0 || before + bytes <= k_MaximumUnsentBytes)
        return true;
    m_UnsentBytes.fetch_sub(bytes, std::memory_order_acq_rel);
    // A peer that stops reading must not make this side hold its messages without end.
    if (IsConnected() && !m_LimitLogged.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::Net,
                 "Connection %u (%s) dropped: more than %" PRIu64 " bytes waiting to be sent.", GetID(),
                 GetRemoteAddress().c_str(), k_MaximumUnsentBytes);
    Close();
    return false;
}

uint64_t Connection::QueuedSize(const WriteQueueEntry& entry)
{
    return uint64_t{entry.data.GetSize()} + (entry.kind == e_WriteMessage ? static_cast<uint32_t>(GetFrameOverhead()) : 0);
}

bool Connection::PushWrite(WriteQueueEntry&& entry)
{
    if (!ReserveUnsent(QueuedSize(entry)))
        return false;
    m_WriteQueue.push(std::move(entry));
    return true;
}

void Connection::ReleaseUnsent(uint64_t bytes)
{
    m_UnsentBytes.fetch_sub(bytes, std::memory_order_acq_rel);
}

uint64_t Connection::InFlightBytes() const
{
    uint64_t total = 0;
    for (const BinaryStreamData& chain : m_InFlight)
        total += chain.GetSize();
    return total;
}

bool Connection::ReserveOwnerQueue(uint32_t bytes)
{
    const uint32_t messages = m_OwnerQueuedMessages.load(std::memory_order_acquire);
    const uint64_t queued = m_OwnerQueuedBytes.load(std::memory_order_acquire);
    // One message always fits, whatever its size: the frame limit bounds that one.
    if (messages >= k_MaximumOwnerQueuedMessages || (queued != 0 && queued + bytes > k_MaximumOwnerQueuedBytes))
    {
        if (IsConnected() && !m_LimitLogged.exchange(true))
            dbPrintf(dbCODEWARNING, CodeName::Net,
                     "Connection %u (%s) dropped: more than %u messages or %" PRIu64
                     " bytes received and not yet processed.",
                     GetID(), GetRemoteAddress().c_str(), k_MaximumOwnerQueuedMessages, k_MaximumOwnerQueuedBytes);
        return false;
    }
    m_OwnerQueuedMessages.fetch_add(1, std::memory_order_acq_rel);
    m_OwnerQueuedBytes.fetch_add(bytes, std::memory_order_acq_rel);
    return true;
}

void Connection::ReleaseOwnerQueue(uint32_t bytes)
{
    m_OwnerQueuedMessages.fetch_sub(1, std::memory_order_acq_rel);
    m_OwnerQueuedBytes.fetch_sub(bytes, std::memory_order_acq_rel);
}

void Connection::OnReadStopped() {}

void Connection::HandleRead(Result& result, uint32_t bytes)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "net::Connection::HandleRead", CodeName::Net);
    g_TotalBytesRead.fetch_add(bytes, std::memory_order_relaxed);
    const int32_t kind = result.GetKind();
    if (kind != Result::e_Aborted && m_Owner != nullptr)
        m_Owner->OnBytesRead(bytes);

    if (bytes > 0)
    {
        if (OnHandleRead(m_ReadBuffer.get(), bytes))
            m_ReceiveQueue.Retain();
        else
        {
            // A link closed meanwhile (by its owner, or by a bound that logged why) is no
            // protocol error of the peer.
            if (IsConnected())
                dbPrintf(dbIMPORTANT, CodeName::Net,
                         "%s::OnHandleRead() told us to disconnect client %u protocol error.",
                         OwnerClassName().c_str(), GetID());
            // Reading ends here; the owner drops the link without waiting (it may first send
            // what a protocol queued through it, such as an error reply).
            Disconnect();
            StopReading();
            return;
        }
    }

    switch (kind)
    {
    case Result::e_Success:
        // A connection closed meanwhile (by the owner on another thread) reads no further.
        if (IsConnected())
        {
            StartRead();
            return;
        }
        break;
    case Result::e_Aborted:
        StopReading();
        return;
    case Result::e_EndOfFile:
    case Result::e_ConnectionReset:
        break;
    default:
        dbPrintf(dbCODEERROR, CodeName::Net, "%s::HandleRead Error: %s", OwnerClassName().c_str(),
                 result.GetMessage().c_str());
        break;
    }
    Close();
    StopReading();
}

void Connection::StopReading()
{
    // Nothing reads into these again: a closed link that is still referenced (by its owner's
    // queue, say) holds no read memory.
    OnReadStopped();
    m_ReceiveQueue.Clear();
    m_ReadBuffer.reset();
    m_AsyncReadOperations.fetch_sub(1, std::memory_order_acq_rel);
}

void Connection::HandleWrite(Result& result, uint32_t bytes)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "net::Connection::HandleWrite", CodeName::Net);
    dbPrintf(dbINFO0, CodeName::Net, "Wrote %u byte(s) to connection: %u", bytes, GetID());
    g_TotalBytesWritten.fetch_add(bytes, std::memory_order_relaxed);
    if (m_Owner != nullptr)
        m_Owner->OnBytesWritten(bytes);
    {
        ScopedLock lock(m_WriteLock);
        m_AsyncWriteOperations.fetch_sub(1, std::memory_order_acq_rel);
        ReleaseUnsent(InFlightBytes());
        m_InFlight.clear();
    }
    const int32_t kind = result.GetKind();
    if (kind == Result::e_Success)
        ProcessWriteQueue();
    else if (kind != Result::e_Aborted && IsConnected())
    {
        dbPrintf(dbCODEERROR, CodeName::Net, "%s::HandleWrite Error: %s", OwnerClassName().c_str(),
                 result.GetMessage().c_str());
        Close();
    }
}

uint64_t Connection::GetTotalBytesRead()
{
    return g_TotalBytesRead.load(std::memory_order_relaxed);
}

uint64_t Connection::GetTotalBytesWritten()
{
    return g_TotalBytesWritten.load(std::memory_order_relaxed);
}

std::string Connection::OwnerClassName() const
{
    if (m_Owner == nullptr)
        return "net::Connection";
    const char* mangled = m_Owner->GetOwnerType().name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    return name;
}
} // namespace net

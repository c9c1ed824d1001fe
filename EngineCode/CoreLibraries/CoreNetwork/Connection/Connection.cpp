#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <atomic>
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
        for (size_t i = 0; i < count && m_WriteQueue.try_pop(entry); ++i)
            m_InFlight.push_back(std::move(entry.data));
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
        if (m_Owner != nullptr)
            m_Owner->OnBytesQueued(data.GetSize() + static_cast<uint32_t>(GetFrameOverhead()));
        m_WriteQueue.push(WriteQueueEntry{BinaryStreamData(data), e_WriteMessage});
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

void Connection::HandleRead(Result& result, uint32_t bytes)
{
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
            dbPrintf(dbIMPORTANT, CodeName::Net, "%s::OnHandleRead() told us to disconnect client %u protocol error.",
                     OwnerClassName().c_str(), GetID());
            Disconnect();
            m_AsyncReadOperations.fetch_sub(1, std::memory_order_acq_rel);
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
        m_AsyncReadOperations.fetch_sub(1, std::memory_order_acq_rel);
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
    m_AsyncReadOperations.fetch_sub(1, std::memory_order_acq_rel);
}

void Connection::HandleWrite(Result& result, uint32_t bytes)
{
    dbPrintf(dbINFO0, CodeName::Net, "Wrote %u byte(s) to connection: %u", bytes, GetID());
    g_TotalBytesWritten.fetch_add(bytes, std::memory_order_relaxed);
    if (m_Owner != nullptr)
        m_Owner->OnBytesWritten(bytes);
    {
        ScopedLock lock(m_WriteLock);
        m_AsyncWriteOperations.fetch_sub(1, std::memory_order_acq_rel);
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
    const char* mangled = typeid(*m_Owner).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    return name;
}
} // namespace net

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include <chrono>
#include <string>
#include <thread>

namespace net
{
namespace
{
std::atomic<DemoMode*> g_DemoMode{nullptr};

// Splits "host:port" at the first ':'; false when there is none.
bool SplitConnectionText(const String& text, String& host, String& port)
{
    const std::string& whole = text.GetStdString();
    const size_t colon = whole.find(':');
    if (colon == std::string::npos)
        return false;
    host = String(whole.substr(0, colon));
    port = String(whole.substr(colon + 1));
    return true;
}

void SleepOneMs()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int64_t ToMicroseconds(const TimeValue& time)
{
    return int64_t{time.GetSeconds()} * 1000000 + time.GetMicroseconds();
}
} // namespace

NetClientBase::NetClientBase() = default;

NetClientBase::~NetClientBase()
{
    Shutdown();
    QueueEntry entry;
    while (m_Queue.try_pop(entry))
        PAVO_TSAN_ACQUIRE(&m_Queue);
}

void NetClientBase::Shutdown()
{
    Ptr<Connection> connection = GetConnection();
    if (!connection)
        return;
    // An outstanding connect to an unreachable host would otherwise hold destruction until the
    // system gives up on it.
    CancelAsyncConnect(connection);
    if (connection->IsConnected())
        connection->Close();
    WaitUntilIdle(*connection);
    PAVO_ASSERT(m_DoingAsyncConnect == false);
    SetConnection(nullptr);
}

void NetClientBase::SetDemoMode(DemoMode* demoMode)
{
    g_DemoMode.store(demoMode, std::memory_order_release);
}

bool NetClientBase::IsDemoPlaying()
{
    DemoMode* demo = g_DemoMode.load(std::memory_order_acquire);
    return demo != nullptr && demo->GetMode() == DemoMode::e_ModePlaying && demo->IsRunning();
}

void NetClientBase::SetClock(NetClock clock)
{
    m_Clock = std::move(clock);
}

TimeValue NetClientBase::Now() const
{
    return m_Clock ? m_Clock() : TimeValue::Now();
}

Ptr<Connection> NetClientBase::GetConnection() const
{
    std::lock_guard<std::mutex> guard(m_ConnectionLock);
    return m_Connection;
}

void NetClientBase::SetConnection(const Ptr<Connection>& connection)
{
    Ptr<Connection> old;
    {
        std::lock_guard<std::mutex> guard(m_ConnectionLock);
        old = std::move(m_Connection);
        m_Connection = connection;
    }
    // The old one is released outside the lock: its destructor may take other locks.
}

size_t NetClientBase::GetQueuedEntryCount() const
{
    return static_cast<size_t>(m_Queue.unsafe_size());
}

void NetClientBase::PushEntry(const Ptr<Connection>& connection, int32_t kind, std::shared_ptr<BinaryStreamData> data)
{
    PAVO_TSAN_RELEASE(&m_Queue);
    m_Queue.push(QueueEntry{connection, kind, std::move(data)});
}

bool NetClientBase::IsServiceAlive()
{
    NetworkReactor& reactor = NetworkReactor::GetInstance();
    return reactor.GetIOService() && reactor.GetWorkerCount() > 0;
}

void NetClientBase::WaitUntilIdle(Connection& connection)
{
    // Without a running "Network" thread no completion will ever come.
    while (connection.IsBusy() && IsServiceAlive())
        std::this_thread::yield();
}

void NetClientBase::CancelAsyncConnect(const Ptr<Connection>& connection)
{
    while (m_DoingAsyncConnect.load(std::memory_order_acquire) && IsServiceAlive())
    {
        if (Ptr<Socket> socket = connection->GetSocket())
        {
            socket->CancelResolve();
            socket->Cancel();
        }
        SleepOneMs();
    }
}

void NetClientBase::PrepareConnection()
{
    m_Statistics.Add(StatisticsInterface::e_ConnectionsTotal, 1);
    if (Ptr<Connection> old = GetConnection())
    {
        if (old->IsConnected())
            old->Close();
        WaitUntilIdle(*old);
    }
    Ptr<Connection> fresh = CreateConnection();
    SetConnection(fresh);
    fresh->SetAuthenticated(true);
}

bool NetClientBase::Connect(const Address& address)
{
    if (IsDemoPlaying())
        return true;
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    Result result = connection->GetSocket()->Connect(address);
    if (result.IsSuccess())
    {
        m_Connected.store(true);
        m_Connecting.store(false);
        connection->OnConnected();
        m_SignalConnected.Emit(connection);
        return true;
    }
    dbPrintf(dbCODEERROR, CodeName::NetClient, "Connect Error: %s", result.GetMessage().c_str());
    connection->GetSocket()->Close();
    m_Connecting.store(false);
    m_SignalDisconnected.Emit(connection);
    return false;
}

bool NetClientBase::Connect(const String& host, const String& port)
{
    if (IsDemoPlaying())
        return true;
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    Result result = connection->GetSocket()->Connect(host, port);
    if (result.IsSuccess())
    {
        m_Connected.store(true);
        m_Connecting.store(false);
        connection->OnConnected();
        m_SignalConnected.Emit(connection);
        return true;
    }
    dbPrintf(dbCODEERROR, CodeName::NetClient, "Connect Error while connecting to %s:%s : %s", host.c_str(),
             port.c_str(), result.GetMessage().c_str());
    m_Connecting.store(false);
    m_SignalDisconnected.Emit(connection);
    return false;
}

bool NetClientBase::Connect(const String& connectionText)
{
    String host;
    String port;
    if (!SplitConnectionText(connectionText, host, port))
        return false;
    return Connect(host, port);
}

bool NetClientBase::ConnectAsync(const Address& address)
{
    if (IsDemoPlaying())
        return true;
    if (m_Connecting.load())
        return false;
    m_DoingAsyncConnect.store(true);
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    connection->GetSocket()->ConnectAsync(address, [this, connection](Result& result)
                                          { HandleAsyncConnect(connection, result); });
    return true;
}

bool NetClientBase::ConnectAsync(const String& host, const String& port)
{
    if (IsDemoPlaying())
        return true;
    if (m_Connecting.load())
        return false;
    m_DoingAsyncConnect.store(true);
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    connection->GetSocket()->ConnectAsync(
        host, port, [this, connection](Result& result) { HandleAsyncConnect(connection, result); });
    return true;
}

bool NetClientBase::ConnectAsync(const String& connectionText)
{
    String host;
    String port;
    if (!SplitConnectionText(connectionText, host, port))
    {
        dbPrintf(dbCODEERROR, CodeName::NetClient_ConnectAsync, "Failed tokenizing connection string '%s'.\n",
                 connectionText.c_str());
        return false;
    }
    return ConnectAsync(host, port);
}

void NetClientBase::HandleAsyncConnect(const Ptr<Connection>& connection, Result& result)
{
    if (result.IsSuccess())
    {
        connection->OnConnected();
        m_Connected.store(true);
        m_Connecting.store(false);
        PushEntry(connection, e_QueueConnected, nullptr);
    }
    else if (result.IsAborted())
    {
        // A cancelled connect is no longer in progress: leaving the flag set would refuse every
        // later asynchronous connect.
        if (Ptr<Socket> socket = connection->GetSocket(); socket && socket->IsOpen())
            socket->Close();
        m_Connecting.store(false);
    }
    else
    {
        dbPrintf(dbIMPORTANT, CodeName::NetClient, "HandleAsyncConnect error: %s", result.GetMessage().c_str());
        if (Ptr<Socket> socket = connection->GetSocket(); socket && socket->IsOpen())
            socket->Close();
        m_Connecting.store(false);
        PushEntry(connection, e_QueueDisconnected, nullptr);
    }
    m_DoingAsyncConnect.store(false, std::memory_order_release);
}

void NetClientBase::Disconnect(bool graceful)
{
    if (IsDemoPlaying())
        return;
    Ptr<Connection> connection = GetConnection();
    if (!connection)
        return;
    if (graceful)
        connection->DisconnectWhenSent();
    else
        connection->Close();
    CancelAsyncConnect(connection);
}

void NetClientBase::DisconnectConnection(uint32_t)
{
    Disconnect(true);
}

void NetClientBase::SendToConnection(uint32_t, const BinaryStreamData& data)
{
    if (IsDemoPlaying())
        return;
    Ptr<Connection> connection = GetConnection();
    if (!connection)
        return;
    if (!m_SignalSent.IsEmpty())
        m_SignalSent.Emit(connection, data);
    m_Statistics.Add(StatisticsInterface::e_MessagesSent, 1);
    connection->Enqueue(data, true);
}

void NetClientBase::SendToInstance(uint32_t instance, const BinaryStreamData& message)
{
    SendToConnection(instance, message);
}

bool NetClientBase::IsConnected()
{
    if (IsDemoPlaying())
        return g_DemoMode.load(std::memory_order_acquire)->IsStreamConnected();
    return m_Connected.load(std::memory_order_acquire);
}

void NetClientBase::SendText(const String& text)
{
    SendToConnection(0, BinaryStreamData(text.GetData(), text.GetLength()));
}

void NetClientBase::SetAuthenticated(bool authenticated)
{
    m_Authenticated.store(authenticated, std::memory_order_release);
    if (!authenticated)
        return;
    Ptr<Connection> connection = GetConnection();
    const String address = connection ? connection->GetRemoteAddress() : String();
    dbPrintf(dbINFO2, CodeName::NetClient, "Connection with  %s is now authenticated.", address.c_str());
    m_SignalAuthenticated.Emit();
}

void NetClientBase::OnConnectionAuthenticated(Ptr<Connection>) {}

void NetClientBase::OnConnectionIDChanged(Ptr<Connection>, uint32_t, uint32_t) {}

void NetClientBase::OnConnectionDisconnected(Ptr<Connection> connection)
{
    if (connection != GetConnection())
    {
        dbPrintf(dbCODEERROR, CodeName::Net, "Got disconnection callback with the wrong connection object");
        return;
    }
    m_Connected.store(false);
    m_Connecting.store(false);
    m_Authenticated.store(false);
    if (Ptr<Socket> socket = connection->GetSocket())
        socket->Close();
    PushEntry(connection, e_QueueDisconnected, nullptr);
}

void NetClientBase::SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data)
{
    m_Statistics.Add(StatisticsInterface::e_MessagesReceived, 1);
    m_Statistics.Add(StatisticsInterface::e_BytesReceived, int64_t{data.GetSize()} + connection->GetFrameOverhead());
    PushEntry(connection, e_QueueMessage, std::make_shared<BinaryStreamData>(data));
}

void NetClientBase::OnBytesRead(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesRead, bytes);
}

void NetClientBase::OnBytesWritten(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesWritten, bytes);
}

void NetClientBase::OnBytesQueued(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesQueued, bytes);
}

void NetClientBase::ProcessMessageQueue(uint32_t timeLimitMicroseconds, uint32_t threshold)
{
    int64_t pending = static_cast<int64_t>(GetQueuedEntryCount());
    if (pending == 0)
        return;
    const TimeValue start = Now();
    QueueEntry entry;
    while (m_Queue.try_pop(entry))
    {
        PAVO_TSAN_ACQUIRE(&m_Queue);
        Ptr<Connection> connection = std::move(entry.m_Connection);
        switch (entry.m_Kind)
        {
        case e_QueueConnected:
            if (!m_SignalConnected.Emit(connection))
                return;
            break;
        case e_QueueDisconnected:
            if (connection)
                connection->OnClosed();
            if (!m_SignalDisconnected.Emit(connection))
                return;
            break;
        case e_QueueMessage:
            if (connection && entry.m_Data)
            {
                connection->ProcessIncoming(*entry.m_Data);
                if (!m_SignalMessage.Emit(connection, *entry.m_Data))
                    return;
            }
            break;
        default:
            break;
        }
        entry = QueueEntry{};

        if (timeLimitMicroseconds == 0)
            continue;
        if (threshold != 0 && --pending >= static_cast<int64_t>(threshold))
            continue;
        if (ToMicroseconds(Now() - start) > int64_t{timeLimitMicroseconds})
        {
            const size_t left = GetQueuedEntryCount();
            if (left != 0)
                dbPrintf(dbCODEWARNING, CodeName::Net,
                         "Stopped ProcessMessageQueue(), time-limit of %uus reached.  Still have %u network messages "
                         "unprocessed.",
                         timeLimitMicroseconds, static_cast<uint32_t>(left));
            return;
        }
    }
}
} // namespace net

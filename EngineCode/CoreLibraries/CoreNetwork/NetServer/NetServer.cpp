#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"
#include "EngineCode/CoreLibraries/Core/Timers/PerformanceTimer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace net
{
namespace
{
void SleepOneMs()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

NetServerBase::NetServerBase()
    : NetOwnerBase(StatisticsInterface::e_KindServer), m_Service(NetworkReactor::GetInstance().GetIOService())
{
    if (m_Service)
    {
        m_ServiceTimer = m_Service->CreateDeadlineTimer();
        m_RetryTimer = m_Service->CreateDeadlineTimer();
        m_Acceptor = m_Service->CreateAcceptor();
    }
    m_Statistics.Register();
}

NetServerBase::~NetServerBase()
{
    Shutdown();
    m_Statistics.Unregister();
    ClearQueue();
    WriteEntry write;
    while (m_WriteQueue.try_pop(write))
        PAVO_TSAN_ACQUIRE(&m_WriteQueue);
}

int64_t NetServerBase::NowSeconds() const
{
    return Now().GetSeconds();
}

bool NetServerBase::Listen(uint16_t port, uint32_t address)
{
    m_Statistics.SetPort(port);
    if (!m_Acceptor || !m_ServiceTimer)
    {
        dbPrintf(dbCODEERROR, CodeName::Net, "Acceptor Error: %s", "no network service");
        return false;
    }
    m_Acceptor->Open();
    m_Acceptor->SetReuseAddress(true);
    m_Acceptor->SetNoDelay(true);
    Result result = m_Acceptor->Bind(Address{address, port});
    if (result.IsSuccess())
        result = m_Acceptor->Listen();
    if (!result.IsSuccess())
    {
        dbPrintf(dbCODEERROR, CodeName::Net, "Acceptor Error: %s", result.GetMessage().c_str());
        m_Acceptor->Close();
        return false;
    }
    const uint16_t bound = m_Acceptor->GetLocalAddress().m_nPort;
    m_Statistics.SetPort(bound);
    dbPrintf(dbIMPORTANT, CodeName::Net, "Successfully started a network listener on port %d with type %s", bound,
             "iocp");
    // The connections' log lines name this class; the object is whole here.
    m_Link.m_Type.store(&typeid(*this));
    m_Running.store(true);
    StartAccept();
    ArmTimer(k_FirstTickMs);
    return true;
}

uint16_t NetServerBase::GetListenPort() const
{
    return m_Acceptor && m_Acceptor->IsOpen() ? m_Acceptor->GetLocalAddress().m_nPort : 0;
}

bool NetServerBase::IsListening() const
{
    return m_Running.load();
}

void NetServerBase::StartAccept()
{
    Ptr<Connection> connection = m_Factory != nullptr ? m_Factory(*this) : CreateConnection();
    m_AcceptsPending.fetch_add(1);
    m_Acceptor->AsyncAccept(connection,
                            [this](Result& result, Ptr<Connection> accepted)
                            {
                                HandleAccept(result, std::move(accepted));
                                // Last touch of this object: the destructor waits for the count to reach 0.
                                m_AcceptsPending.fetch_sub(1);
                            });
}

bool NetServerBase::IsTransientAcceptError(Result& result)
{
    if (result.GetKind() == Result::e_ConnectionAborted)
        return true;
    if (auto* boost = dynamic_cast<BoostResult*>(&result))
    {
        // System and generic codes both map to the portable condition.
        const boost::system::error_condition condition = boost->GetError().default_error_condition();
        if (condition.category() != boost::system::generic_category())
            return false;
        switch (condition.value())
        {
        case ECONNABORTED:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return true;
        default:
            return false;
        }
    }
    return false;
}

void NetServerBase::HandleAccept(Result& result, Ptr<Connection> connection)
{
    if (result.IsSuccess())
    {
        m_Statistics.Add(StatisticsInterface::e_ConnectionsTotal, 1);
        m_Statistics.Add(StatisticsInterface::e_ConnectionsCurrent, 1);
        {
            std::unique_lock<std::shared_mutex> guard(m_MapLock);
            m_Connections.emplace(connection->GetID(), connection);
        }
        {
            std::lock_guard<std::mutex> guard(m_KnownLock);
            std::erase_if(m_Known,
                          [](const Ptr<Connection>& known) { return !known->IsConnected() && !known->IsBusy(); });
            m_Known.push_back(connection);
        }
        const int32_t timeout = m_AuthenticationTimeout.load();
        if (timeout != 0 && !connection->IsAuthenticated())
        {
            {
                ScopedLock guard(&m_UnauthenticatedLock);
                m_Unauthenticated.push_back(Unauthenticated{NowSeconds(), connection});
                m_UnauthenticatedIndex[connection.Get()] = std::prev(m_Unauthenticated.end());
            }
            // The connection reports its address only once it counts as connected: ask the
            // accepted socket itself.
            Ptr<Socket> socket = connection->GetSocket();
            const String address =
                (socket && m_Service) ? m_Service->AddressToString(socket->GetRemoteAddress()) : String();
            dbPrintf(dbINFO2, CodeName::Net, "Connection %s will be closed in %d seconds unless it authenticates.",
                     address.c_str(), timeout);
        }
        connection->OnConnected();
        PushEntry(connection, e_QueueAccepted, nullptr);
        if (m_Running.load())
            StartAccept();
        return;
    }
    // A stop closes the acceptor: the accept in flight then ends aborted, or, when the success
    // path re-armed it just as the stop closed the acceptor, with a closed-descriptor error.
    // Neither is a fault of the server.
    if (result.IsAborted() || !m_Running.load())
        return;
    dbPrintf(dbCODEERROR, CodeName::Net, "HandleAccept() - error: %s", result.GetMessage().c_str());
    if (IsTransientAcceptError(result))
    {
        // Accepting again at once would spin while the condition lasts.
        m_AcceptsPending.fetch_add(1);
        m_RetryTimer->ExpiresFromNow(k_AcceptRetryMs);
        m_RetryTimer->AsyncWait(
            [this](Result& waited)
            {
                if (waited.IsSuccess() && m_Running.load())
                    StartAccept();
                m_AcceptsPending.fetch_sub(1);
            });
        return;
    }
    // Closing the acceptor here would wait for this very thread; the frame thread stops us.
    m_StopRequested.store(true);
}

void NetServerBase::ArmTimer(uint32_t milliseconds)
{
    m_TimerWaits.fetch_add(1);
    m_ServiceTimer->ExpiresFromNow(milliseconds);
    m_ServiceTimer->AsyncWait(
        [this](Result& result)
        {
            ServiceTick(result);
            m_TimerWaits.fetch_sub(1);
        });
}

void NetServerBase::ServiceTick(Result& result)
{
    if (!result.IsSuccess() || !m_Running.load())
        return;
    PeakSensor sensor;
    if (m_AuthenticationTimeout.load() != 0)
        CheckAuthentication();
    SendKeepAlive();
    FlushWriteQueue();
    sensor.Detect("Network service has sending problems! Using unacceptable time to flush send queue.", 50000);
    if (m_Running.load())
        ArmTimer(k_TickMs);
}

void NetServerBase::CheckAuthentication()
{
    const int64_t now = NowSeconds();
    if (now <= m_NextAuthenticationCheck.load())
        return;
    m_NextAuthenticationCheck.store(now + k_CheckIntervalSeconds);
    const int64_t timeout = m_AuthenticationTimeout.load();
    for (;;)
    {
        Ptr<Connection> connection;
        {
            ScopedLock guard(&m_UnauthenticatedLock);
            if (m_Unauthenticated.empty() || now - m_Unauthenticated.front().m_AcceptedAt <= timeout)
                break;
            connection = std::move(m_Unauthenticated.front().m_Connection);
            m_UnauthenticatedIndex.erase(connection.Get());
            m_Unauthenticated.pop_front();
        }
        if (connection->IsAuthenticated())
            continue;
        dbPrintf(dbINFO1, CodeName::Net, "Disconnecting unauthenticated client %s due to timeout",
                 connection->GetRemoteAddress().c_str());
        if (connection->IsConnected())
            connection->Close();
    }
}

void NetServerBase::SendKeepAlive()
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "net::NetServerBase::SendKeepAlive", CodeName::Net);
    const int64_t now = NowSeconds();
    if (now <= m_NextKeepAlive.load())
        return;
    m_NextKeepAlive.store(now + k_CheckIntervalSeconds);
    std::vector<uint32_t> ids;
    {
        std::shared_lock<std::shared_mutex> guard(m_MapLock);
        for (const auto& [id, connection] : m_Connections)
            if (connection->IsConnected())
                ids.push_back(id);
    }
    for (uint32_t id : ids)
        if (Ptr<Connection> connection = GetConnection(id))
            connection->CheckPingTimeout();
}

void NetServerBase::FlushWriteQueue()
{
    const auto size = m_WriteQueue.unsafe_size();
    for (auto i = decltype(size){0}; i < size; ++i)
    {
        WriteEntry entry;
        if (!m_WriteQueue.try_pop(entry))
            break;
        PAVO_TSAN_ACQUIRE(&m_WriteQueue);
        Ptr<Connection> connection = GetConnection(entry.m_ConnectionId);
        if (!connection)
            continue;
        if (entry.m_Kind == e_WriteSend)
        {
            connection->Enqueue(*entry.m_Data, false);
            m_FlushSet.insert(connection);
        }
        else
            connection->DisconnectWhenSent();
    }
    for (const Ptr<Connection>& connection : m_FlushSet)
        connection->ProcessWriteQueue();
    m_FlushSet.clear();
}

void NetServerBase::Stop()
{
    if (!m_Acceptor || !m_Acceptor->IsOpen())
        return;
    m_Running.store(false);
    std::vector<Ptr<Connection>> connections;
    {
        std::shared_lock<std::shared_mutex> guard(m_MapLock);
        for (const auto& [id, connection] : m_Connections)
            connections.push_back(connection);
    }
    for (const Ptr<Connection>& connection : connections)
        if (connection->IsConnected())
            connection->Close();
    m_Acceptor->Close();
    m_RetryTimer->Cancel();
    while (!m_ServiceTimer->Cancel().IsSuccess())
        SleepOneMs();
}

void NetServerBase::Shutdown()
{
    if (m_ShutDown.exchange(true))
        return;
    if (m_ServiceTimer)
        m_ServiceTimer->Cancel();
    Stop();
    m_Running.store(false);
    if (!IsServiceAlive())
        return;
    // Handlers that are still queued hold this object's address: wait for them.
    while (m_TimerWaits.load() != 0 || m_AcceptsPending.load() != 0)
    {
        if (m_ServiceTimer)
            m_ServiceTimer->Cancel();
        if (m_RetryTimer)
            m_RetryTimer->Cancel();
        SleepOneMs();
        if (!IsServiceAlive())
            return;
    }
    std::vector<Ptr<Connection>> known;
    {
        std::lock_guard<std::mutex> guard(m_KnownLock);
        known.swap(m_Known);
    }
    for (const Ptr<Connection>& connection : known)
    {
        if (connection->IsConnected())
            connection->Close();
        WaitUntilIdle(*connection);
    }
}

void NetServerBase::SendToConnection(uint32_t connectionId, const BinaryStreamData& data)
{
    m_Statistics.Add(StatisticsInterface::e_MessagesSent, 1);
    PAVO_TSAN_RELEASE(&m_WriteQueue);
    m_WriteQueue.push(WriteEntry{connectionId, e_WriteSend, std::make_shared<BinaryStreamData>(data)});
}

void NetServerBase::DisconnectConnection(uint32_t connectionId)
{
    PAVO_TSAN_RELEASE(&m_WriteQueue);
    m_WriteQueue.push(WriteEntry{connectionId, e_WriteDisconnectWhenSent, nullptr});
}

void NetServerBase::SendToInstance(uint32_t instance, const BinaryStreamData& message)
{
    SendToConnection(instance, message);
}

void NetServerBase::DisconnectClient(uint32_t connectionId, bool graceful)
{
    Ptr<Connection> connection = GetConnection(connectionId);
    if (!connection)
        return;
    if (!graceful)
    {
        connection->Close();
        return;
    }
    dbPrintf(dbIMPORTANT, CodeName::Net, "Scheduling client %u for disconnect, once send queue is completed.",
             connectionId);
    DisconnectConnection(connectionId);
}

bool NetServerBase::AuthenticateConnection(uint32_t connectionId, uint32_t newId)
{
    Ptr<Connection> connection = GetConnection(connectionId);
    if (!connection)
        return false;
    connection->SetID(newId);
    connection->SetAuthenticated(true);
    return true;
}

Ptr<Connection> NetServerBase::GetConnection(uint32_t connectionId) const
{
    std::shared_lock<std::shared_mutex> guard(m_MapLock);
    auto found = m_Connections.find(connectionId);
    return found == m_Connections.end() ? Ptr<Connection>() : found->second;
}

bool NetServerBase::IsConnectionConnected(uint32_t connectionId) const
{
    Ptr<Connection> connection = GetConnection(connectionId);
    return connection && connection->IsConnected();
}

String NetServerBase::GetConnectionAddress(uint32_t connectionId) const
{
    Ptr<Connection> connection = GetConnection(connectionId);
    return connection ? connection->GetRemoteAddress() : String();
}

size_t NetServerBase::GetConnectionCount() const
{
    std::shared_lock<std::shared_mutex> guard(m_MapLock);
    return m_Connections.size();
}

size_t NetServerBase::GetUnauthenticatedCount() const
{
    ScopedLock guard(&m_UnauthenticatedLock);
    return m_Unauthenticated.size();
}

void NetServerBase::OnConnectionAuthenticated(Ptr<Connection> connection)
{
    dbPrintf(dbINFO2, CodeName::Net, "Connection with instance %u authenticated.", connection->GetID());
    m_SignalAuthenticated.Emit(connection);
}

void NetServerBase::OnConnectionIDChanged(Ptr<Connection> connection, uint32_t, uint32_t oldId)
{
    std::unique_lock<std::shared_mutex> guard(m_MapLock);
    m_Connections.erase(oldId);
    m_Connections.emplace(connection->GetID(), connection);
}

void NetServerBase::OnConnectionDisconnected(Ptr<Connection> connection)
{
    dbPrintf(dbINFO2, CodeName::Net, "Connection with instance %u disconnected.", connection->GetID());
    PushEntry(connection, e_QueueDisconnected, nullptr);
    {
        std::unique_lock<std::shared_mutex> guard(m_MapLock);
        m_Connections.erase(connection->GetID());
    }
    {
        // A closed link has nothing left to time out: holding it here would keep its buffers
        // and compression state for the whole time-out.
        ScopedLock guard(&m_UnauthenticatedLock);
        const auto found = m_UnauthenticatedIndex.find(connection.Get());
        if (found != m_UnauthenticatedIndex.end())
        {
            m_Unauthenticated.erase(found->second);
            m_UnauthenticatedIndex.erase(found);
        }
    }
    m_Statistics.Add(StatisticsInterface::e_ConnectionsCurrent, -1);
}

void NetServerBase::SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data)
{
    NetOwnerBase::SlotConnectionMessage(std::move(connection), data);
}

void NetServerBase::OnBytesRead(uint32_t bytes)
{
    NetOwnerBase::OnBytesRead(bytes);
}

void NetServerBase::OnBytesWritten(uint32_t bytes)
{
    NetOwnerBase::OnBytesWritten(bytes);
}

void NetServerBase::OnBytesQueued(uint32_t bytes)
{
    NetOwnerBase::OnBytesQueued(bytes);
}

void NetServerBase::ProcessMessageQueue(uint32_t timeLimitMicroseconds, uint32_t threshold)
{
    if (m_StopRequested.exchange(false))
        Stop();
    DrainQueue(timeLimitMicroseconds, threshold,
               [this](QueueEntry& entry)
               {
                   const Ptr<Connection>& connection = entry.m_Connection;
                   switch (entry.m_Kind)
                   {
                   case e_QueueAccepted:
                       return m_SignalAccepted.Emit(connection);
                   case e_QueueDisconnected:
                       return m_SignalDisconnected.Emit(connection);
                   case e_QueueMessage:
                       if (entry.m_Data)
                       {
                           connection->ProcessIncoming(*entry.m_Data);
                           return m_SignalMessage.Emit(connection, *entry.m_Data);
                       }
                       return true;
                   default:
                       return true;
                   }
               });
}
} // namespace net

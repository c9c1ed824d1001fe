#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <chrono>
#include <functional>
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
} // namespace

NetClientBase::NetClientBase() : NetOwnerBase(StatisticsInterface::e_KindClient) {}

NetClientBase::~NetClientBase()
{
    Shutdown();
    ClearQueue();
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
    Ptr<Connection> previous;
    {
        std::lock_guard<std::mutex> guard(m_ConnectionLock);
        previous = std::move(m_Previous);
    }
    // Released outside the lock, as in SetConnection.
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
        old = std::move(m_Previous);
        m_Previous = std::move(m_Connection);
        m_Connection = connection;
    }
    // The old one is released outside the lock: its destructor may take other locks.
}

void NetClientBase::CancelAsyncConnect(const Ptr<Connection>& connection)
{
    // On the "Network" thread the handler that ends the wait could never run: cancel once and
    // let the completion clear the flag.
    const bool mayWait = !NetworkReactor::IsNetworkThread();
    while (m_DoingAsyncConnect.load(std::memory_order_acquire) && IsServiceAlive())
    {
        if (Ptr<Socket> socket = connection->GetSocket())
        {
            socket->CancelResolve();
            socket->Cancel();
        }
        if (!mayWait)
            return;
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

bool NetClientBase::ConnectNow(const std::function<Result(Socket&)>& connect,
                               const std::function<void(Socket&, const Result&)>& reportFailure)
{
    if (IsDemoPlaying())
        return true;
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    Result result = connect(*connection->GetSocket());
    if (result.IsSuccess())
    {
        m_Connected.store(true);
        m_Connecting.store(false);
        connection->OnConnected();
        m_SignalConnected.Emit(connection);
        return true;
    }
    reportFailure(*connection->GetSocket(), result);
    m_Connecting.store(false);
    m_SignalDisconnected.Emit(connection);
    return false;
}

bool NetClientBase::Connect(const Address& address)
{
    return ConnectNow([&](Socket& socket) { return socket.Connect(address); },
                      [](Socket& socket, const Result& result)
                      {
                          dbPrintf(dbCODEERROR, CodeName::NetClient, "Connect Error: %s", result.GetMessage().c_str());
                          socket.Close();
                      });
}

bool NetClientBase::Connect(const String& host, const String& port)
{
    return ConnectNow([&](Socket& socket) { return socket.Connect(host, port); },
                      [&](Socket&, const Result& result)
                      {
                          dbPrintf(dbCODEERROR, CodeName::NetClient, "Connect Error while connecting to %s:%s : %s",
                                   host.c_str(), port.c_str(), result.GetMessage().c_str());
                      });
}

bool NetClientBase::Connect(const String& connectionText)
{
    String host;
    String port;
    if (!SplitConnectionText(connectionText, host, port))
        return false;
    return Connect(host, port);
}

bool NetClientBase::StartConnectAsync(const std::function<void(Socket&, ConnectHandler)>& start)
{
    if (IsDemoPlaying())
        return true;
    if (m_Connecting.load())
        return false;
    m_DoingAsyncConnect.store(true);
    PrepareConnection();
    m_Connecting.store(true);
    Ptr<Connection> connection = GetConnection();
    start(*connection->GetSocket(), [this, connection](Result& result) { HandleAsyncConnect(connection, result); });
    return true;
}

bool NetClientBase::ConnectAsync(const Address& address)
{
    return StartConnectAsync([&](Socket& socket, ConnectHandler handler)
                             { socket.ConnectAsync(address, std::move(handler)); });
}

bool NetClientBase::ConnectAsync(const String& host, const String& port)
{
    return StartConnectAsync([&](Socket& socket, ConnectHandler handler)
                             { socket.ConnectAsync(host, port, std::move(handler)); });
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

void NetClientBase::DisconnectConnection(uint32_t connectionId)
{
    if (IsDemoPlaying())
        return;
    Ptr<Connection> current;
    Ptr<Connection> previous;
    {
        std::lock_guard<std::mutex> guard(m_ConnectionLock);
        current = m_Connection;
        previous = m_Previous;
    }
    // An error on a replaced link must never close the fresh one.
    if (current && current->GetID() == connectionId)
        current->DisconnectWhenSent();
    else if (previous && previous->GetID() == connectionId && previous->IsConnected())
        previous->Close();
}

void NetClientBase::SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "net::NetClientBase::SlotConnectionMessage", CodeName::Net);
    NetOwnerBase::SlotConnectionMessage(std::move(connection), data);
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

void NetClientBase::ProcessMessageQueue(uint32_t timeLimitMicroseconds, uint32_t threshold)
{
    DrainQueue(timeLimitMicroseconds, threshold,
               [this](QueueEntry& entry)
               {
                   const Ptr<Connection>& connection = entry.m_Connection;
                   switch (entry.m_Kind)
                   {
                   case e_QueueConnected:
                       return m_SignalConnected.Emit(connection);
                   case e_QueueDisconnected:
                       if (connection)
                           connection->OnClosed();
                       return m_SignalDisconnected.Emit(connection);
                   case e_QueueMessage:
                       if (connection && entry.m_Data)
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

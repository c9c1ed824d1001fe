#pragma once
// The listening end of the network layer.
//
// NetServerBase accepts TCP connections on one port (127.0.0.1 unless another address is
// given), keeps them in a map by connection id, closes those that do not authenticate within
// the time-out, runs the keep-alive check every 5 seconds, sends on them from any thread through
// a write queue that the "Network" thread drains every 5 ms, and hands accepted, disconnected and
// message events to the frame thread through a queue. NetServer<P> fixes the protocol class.
//
// Threads: HandleAccept, the service tick (authentication check, keep-alive, write queue) and
// the connection callbacks run on the "Network" thread; ProcessMessageQueue on the frame thread;
// SendToConnection, DisconnectConnection, DisconnectClient, AuthenticateConnection and
// GetConnection on any thread. The map has a reader-writer lock, the unauthenticated list a
// mutex, the queues are lock-free. All socket writes happen on the "Network" thread.
//
// Accept errors: transient ones (connection aborted, descriptors, buffers or memory exhausted)
// are logged and accepting resumes after a short delay; any other error is logged and the
// server is stopped by the next ProcessMessageQueue on the frame thread (never by the network
// thread, which would wait on itself).
//
// Time: the authentication time-out and the keep-alive read the clock given with SetClock
// (TimeValue::Now unless replaced); accepted packet connections get the same clock.
//
// Lifetime: destroyed through SignalTarget, never on the "Network" thread. The destructor stops
// the server, waits for the service tick and the accept to finish, and waits until every
// connection it knew has no socket operation outstanding, so no completion reaches a dead owner.
// Nothing the "Network" thread runs reaches a derived class: connections report to a member
// object of this base (never through the server's own virtual table), the accept path creates
// connections through a plain function the template installs, and the NetBase operations are
// final. A derived class that does not call Shutdown in its own destructor is therefore safe:
// the base's wait comes later but touches only what the base still owns.
//
// Unauthenticated links wait on a list for their time-out; a link that closes leaves it at
// once, and a closed packet link frees its compression state when its reader stops.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/NetBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/IORouter/IORouter.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Statistics/Statistics.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace net
{
class NetServerBase : public NetOwnerBase, public SignalTarget, public virtual IORouter_i
{
public:
    static constexpr int32_t k_DefaultAuthenticationTimeout = 60;
    static constexpr int64_t k_CheckIntervalSeconds = 5;
    static constexpr uint32_t k_FirstTickMs = 10;
    static constexpr uint32_t k_TickMs = 5;
    static constexpr uint32_t k_AcceptRetryMs = 100;
    static constexpr uint32_t k_LoopbackAddress = 0x7F000001;

    enum QueueKind : int32_t
    {
        e_QueueAccepted = 0,
        e_QueueDisconnected = 1,
        e_QueueMessage = NetOwnerBase::e_QueueMessage,
    };

    enum WriteKind : int32_t
    {
        e_WriteSend = 0,
        e_WriteDisconnectWhenSent = 1,
    };

    struct WriteEntry
    {
        uint32_t m_ConnectionId = 0;
        int32_t m_Kind = e_WriteSend;
        std::shared_ptr<BinaryStreamData> m_Data; // empty for kind 1
    };

    // Timer and acceptor come from the process-wide IO service.
    NetServerBase();
    ~NetServerBase() override;

    // ---- NetBase ----
    // Counts and queues the message for the next service tick; returns at once. Any thread.
    void SendToConnection(uint32_t connectionId, const BinaryStreamData& data) final;
    void OnConnectionAuthenticated(Ptr<Connection> connection) final;
    void OnConnectionIDChanged(Ptr<Connection> connection, uint32_t newId, uint32_t oldId) final;
    void OnConnectionDisconnected(Ptr<Connection> connection) final;
    // Queues a disconnect-when-sent for the connection; unknown ids are dropped at the tick.
    void DisconnectConnection(uint32_t connectionId) final;
    void SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data) final;
    void OnBytesRead(uint32_t bytes) final;
    void OnBytesWritten(uint32_t bytes) final;
    void OnBytesQueued(uint32_t bytes) final;

    // Drains the queue on the frame thread as the client base does; also stops the server when
    // an accept error asked for it.
    virtual void ProcessMessageQueue(uint32_t timeLimitMicroseconds, uint32_t threshold);
    // A new connection whose owner is this object.
    virtual Ptr<Connection> CreateConnection() = 0;

    // ---- IORouter_i ----
    // Sends to the connection whose id equals the instance.
    void SendToInstance(uint32_t instance, const BinaryStreamData& message) override;

    // Opens, binds (address in host order; loopback by default; port 0 lets the system choose)
    // and listens; starts accepting and the service tick. False when the listener cannot be set
    // up (logged).
    bool Listen(uint16_t port, uint32_t address = k_LoopbackAddress);
    // The bound port (the system's choice after Listen with port 0); 0 when not listening.
    uint16_t GetListenPort() const;
    // Closes every connection and the acceptor and ends the service tick. Not on the "Network"
    // thread.
    void Stop();
    bool IsListening() const;

    void DisconnectClient(uint32_t connectionId, bool graceful);
    // Gives the connection the new id and marks it authenticated; false when the id is unknown.
    bool AuthenticateConnection(uint32_t connectionId, uint32_t newId);
    Ptr<Connection> GetConnection(uint32_t connectionId) const;
    bool IsConnectionConnected(uint32_t connectionId) const;
    String GetConnectionAddress(uint32_t connectionId) const;
    size_t GetConnectionCount() const;
    size_t GetUnauthenticatedCount() const;

    // Seconds after its accept that an unauthenticated connection is closed; 0 switches it off.
    void SetAuthenticationTimeout(int32_t seconds) { m_AuthenticationTimeout.store(seconds); }
    int32_t GetAuthenticationTimeout() const { return m_AuthenticationTimeout.load(); }

    Signal<void, Ptr<Connection>> m_SignalAccepted;
    Signal<void, Ptr<Connection>> m_SignalDisconnected;
    Signal<void, Ptr<Connection>> m_SignalAuthenticated;
    Signal<void, const Ptr<Connection>&, const BinaryStreamData&> m_SignalMessage;

protected:
    // Stops and waits until no handler can reach this object any more. Idempotent; the derived
    // template and this base call it in their destructors. The handlers it waits for touch only
    // this base (see Lifetime), so a derived class may but need not call it first.
    void Shutdown();
    void StartAccept();
    void HandleAccept(Result& result, Ptr<Connection> connection);
    void ArmTimer(uint32_t milliseconds);
    void ServiceTick(Result& result);
    void CheckAuthentication();
    void SendKeepAlive();
    void FlushWriteQueue();
    int64_t NowSeconds() const;
    static bool IsTransientAcceptError(Result& result);

    // What a connection of this server reports to (see Lifetime).
    NetBase* GetConnectionOwner() { return &m_Link; }
    // How the accept path makes a connection: a plain function, so that the "Network" thread
    // never calls a virtual of a class derived from this one.
    using ConnectionFactory = Ptr<Connection> (*)(NetServerBase& server);
    void SetConnectionFactory(ConnectionFactory factory) { m_Factory = factory; }
    // A connection of protocol class P owned by `server`, with the server's clock.
    template <typename P> static Ptr<Connection> MakeConnection(NetServerBase& server)
    {
        Ptr<P> connection =
            ptr_new_cast(new P(NetClient<P>::NextID(), server.GetConnectionOwner(), server.m_Service->CreateSocket()));
        GiveClock(*connection, server.m_Clock);
        return connection;
    }

    struct Unauthenticated
    {
        int64_t m_AcceptedAt = 0;
        Ptr<Connection> m_Connection;
    };

    // Forwards every report of a connection to the base's own operations, without a virtual
    // call on the server; it lives exactly as long as the base.
    class Link final : public NetBase
    {
    public:
        explicit Link(NetServerBase& server) : m_Server(server) {}
        void SendToConnection(uint32_t id, const BinaryStreamData& data) override
        {
            m_Server.NetServerBase::SendToConnection(id, data);
        }
        void OnConnectionAuthenticated(Ptr<Connection> connection) override
        {
            m_Server.NetServerBase::OnConnectionAuthenticated(std::move(connection));
        }
        void OnConnectionIDChanged(Ptr<Connection> connection, uint32_t newId, uint32_t oldId) override
        {
            m_Server.NetServerBase::OnConnectionIDChanged(std::move(connection), newId, oldId);
        }
        void OnConnectionDisconnected(Ptr<Connection> connection) override
        {
            m_Server.NetServerBase::OnConnectionDisconnected(std::move(connection));
        }
        void SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data) override
        {
            m_Server.NetServerBase::SlotConnectionMessage(std::move(connection), data);
        }
        void DisconnectConnection(uint32_t id) override { m_Server.NetServerBase::DisconnectConnection(id); }
        void OnBytesRead(uint32_t bytes) override { m_Server.NetServerBase::OnBytesRead(bytes); }
        void OnBytesWritten(uint32_t bytes) override { m_Server.NetServerBase::OnBytesWritten(bytes); }
        void OnBytesQueued(uint32_t bytes) override { m_Server.NetServerBase::OnBytesQueued(bytes); }
        // Log lines name the server's class, taken while the server was whole (Listen).
        const std::type_info& GetOwnerType() const override { return *m_Type.load(); }

        std::atomic<const std::type_info*> m_Type{&typeid(NetServerBase)};

    private:
        NetServerBase& m_Server;
    };

    Ptr<IOService> m_Service;
    Ptr<DeadlineTimer> m_ServiceTimer;
    Ptr<Acceptor> m_Acceptor;
    std::atomic<int32_t> m_AuthenticationTimeout{k_DefaultAuthenticationTimeout};
    mutable Mutex m_UnauthenticatedLock;
    // Oldest first; the index finds a closing connection's entry.
    std::list<Unauthenticated> m_Unauthenticated;
    std::unordered_map<const Connection*, std::list<Unauthenticated>::iterator> m_UnauthenticatedIndex;
    std::atomic<int64_t> m_NextKeepAlive{0};
    std::atomic<int64_t> m_NextAuthenticationCheck{0};
    tbb::concurrent_queue<WriteEntry, BinaryStreamQueueAllocator<WriteEntry>> m_WriteQueue;
    mutable std::shared_mutex m_MapLock;
    std::multimap<uint32_t, Ptr<Connection>> m_Connections;
    std::set<Ptr<Connection>> m_FlushSet; // "Network" thread only
    // Every connection this server accepted and has not yet seen idle after it closed; the
    // destructor waits for them.
    std::mutex m_KnownLock;
    std::vector<Ptr<Connection>> m_Known;
    std::atomic<bool> m_Running{false}; // listening and ticking
    std::atomic<bool> m_ShutDown{false};
    std::atomic<bool> m_StopRequested{false}; // an accept error asks the frame thread to stop
    std::atomic<int32_t> m_TimerWaits{0};     // service-timer waits whose handler has not run
    std::atomic<int32_t> m_AcceptsPending{0}; // accepts and retry waits whose handler has not run
    Ptr<DeadlineTimer> m_RetryTimer;
    ConnectionFactory m_Factory = nullptr;
    Link m_Link{*this};
};

// A server over protocol class P (a Connection with a constructor (id, owner, socket)).
template <typename P> class NetServer : public NetServerBase
{
public:
    NetServer() { SetConnectionFactory(&NetServerBase::MakeConnection<P>); }
    ~NetServer() override { Shutdown(); }

    Ptr<Connection> CreateConnection() override { return MakeConnection<P>(*this); }
};
} // namespace net

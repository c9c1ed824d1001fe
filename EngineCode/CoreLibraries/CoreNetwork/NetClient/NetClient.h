#pragma once
// The client end of one network link.
//
// NetClientBase owns one Connection to a server, connects it synchronously or asynchronously,
// sends on it from any thread, and hands what the "Network" thread observes (connected,
// disconnected, message received) to the frame thread through a lock-free queue that the owner
// drains once per frame with ProcessMessageQueue. NetClient<P> fixes the protocol class.
//
// Threads: the connection callbacks and HandleAsyncConnect run on the "Network" thread and only
// fill the queue; the frame thread drains it and is the only thread that fires the connected,
// disconnected and message signals of asynchronous events. SendToConnection and the sent signal
// run on any sending thread. The connected, connecting, authenticated and async-connect flags
// are atomics. Connect, Disconnect and destruction wait by polling for the network thread's
// completions, so they must never run on the "Network" thread; there (a protocol error, say)
// nothing waits: sockets are closed and cancelled, and the waiting is left to the frame thread.
//
// Time: the message-queue time limit reads the clock given with SetClock (TimeValue::Now unless
// replaced); packet connections get the same clock for their keep-alive.
//
// Demo playback: while a demo plays, Connect and ConnectAsync succeed without doing anything,
// sends are dropped, Disconnect does nothing and IsConnected reports the demo's stream state.
//
// Lifetime: destroyed through SignalTarget. The destructor waits for an outstanding asynchronous
// connect, closes the connection and waits until it has no socket operation outstanding, so no
// completion can reach a dead owner.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/NetBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/IORouter/IORouter.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetOwnerBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Statistics/Statistics.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DemoMode;

namespace net
{
// Hands the clock to a connection class that keeps time (the packet protocol's keep-alive).
template <typename P> void GiveClock(P& connection, const NetClock& clock)
{
    if constexpr (requires { connection.SetClock(clock); })
    {
        if (clock)
            connection.SetClock(clock);
    }
}

class NetClientBase : public NetOwnerBase, public SignalTarget, public virtual IORouter_i
{
public:
    enum QueueKind : int32_t
    {
        e_QueueConnected = 0,
        e_QueueDisconnected = 1,
        e_QueueMessage = NetOwnerBase::e_QueueMessage,
    };

    NetClientBase();
    ~NetClientBase() override;

    // ---- NetBase (called by the connection) ----
    // Sends on the current connection; the id is ignored. Any thread.
    void SendToConnection(uint32_t connectionId, const BinaryStreamData& data) override;
    void OnConnectionAuthenticated(Ptr<Connection> connection) override;
    void OnConnectionIDChanged(Ptr<Connection> connection, uint32_t newId, uint32_t oldId) override;
    void OnConnectionDisconnected(Ptr<Connection> connection) override;
    // Acts on the connection with that id only: the current one is disconnected gracefully
    // (without waiting for an outstanding connect); the one it replaced is closed; other ids
    // change nothing. Never waits, so the "Network" thread may call it.
    void DisconnectConnection(uint32_t connectionId) override;
    // Counts and queues the message as NetOwnerBase does, inside its profiler zone.
    void SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data) override;

    // A new connection whose owner is this object.
    virtual Ptr<Connection> CreateConnection() = 0;
    // Graceful: the connection closes once everything queued is written; otherwise at once.
    virtual void Disconnect(bool graceful);

    // ---- IORouter_i ----
    // Sends on the only connection whatever the instance.
    void SendToInstance(uint32_t instance, const BinaryStreamData& message) override;
    bool IsConnected() override;

    // Synchronous connects; true when connected. The text form is "host:port" (split at the
    // first ':'); a text without ':' does nothing and returns false.
    bool Connect(const Address& address);
    bool Connect(const String& host, const String& port);
    bool Connect(const String& connectionText);
    // Start an asynchronous connect unless one is in progress; the outcome arrives through the
    // queue. True when a connect was started (or a demo plays).
    bool ConnectAsync(const Address& address);
    bool ConnectAsync(const String& host, const String& port);
    bool ConnectAsync(const String& connectionText);

    // The text's bytes without terminator as one message.
    void SendText(const String& text);
    void SetAuthenticated(bool authenticated);
    bool IsAuthenticated() const { return m_Authenticated.load(std::memory_order_acquire); }
    bool IsConnecting() const { return m_Connecting.load(std::memory_order_acquire); }
    bool IsDoingAsyncConnect() const { return m_DoingAsyncConnect.load(std::memory_order_acquire); }

    // Drains the queue on the calling thread (frame thread): at least one entry; after each
    // entry the time limit (microseconds, 0 = none) is checked, once the backlog is below
    // `threshold` (0: always).
    void ProcessMessageQueue(uint32_t timeLimitMicroseconds, uint32_t threshold);

    Ptr<Connection> GetConnection() const;

    // The demo mode whose playback replaces the network (null: none). Frame thread.
    static void SetDemoMode(DemoMode* demoMode);

    Signal<void, Ptr<Connection>> m_SignalConnected;
    Signal<void, Ptr<Connection>> m_SignalDisconnected;
    Signal<void> m_SignalAuthenticated;
    Signal<void, const Ptr<Connection>&, const BinaryStreamData&> m_SignalMessage;
    Signal<void, const Ptr<Connection>&, const BinaryStreamData&> m_SignalSent;

protected:
    // Cancels an outstanding connect, closes the connection and waits until it is idle, so no
    // completion can reach this object. Idempotent; the derived template calls it first in its
    // destructor.
    void Shutdown();
    // Counts the attempt, closes and waits for the old connection, creates a fresh one and
    // marks it authenticated (a client trusts its server).
    void PrepareConnection();
    // A synchronous connect whose socket call is `connect`; `reportFailure` logs a failed one
    // (and may close the socket) before the disconnected signal.
    bool ConnectNow(const std::function<Result(Socket&)>& connect,
                    const std::function<void(Socket&, const Result&)>& reportFailure);
    // An asynchronous connect whose socket call is `start`, given the completion handler.
    bool StartConnectAsync(const std::function<void(Socket&, ConnectHandler)>& start);
    void HandleAsyncConnect(const Ptr<Connection>& connection, Result& result);
    // Cancels the socket's pending connect until its handler has run.
    void CancelAsyncConnect(const Ptr<Connection>& connection);
    void SetConnection(const Ptr<Connection>& connection);
    static bool IsDemoPlaying();

    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_Connecting{false};
    std::atomic<bool> m_Authenticated{false};
    mutable std::mutex m_ConnectionLock; // guards the two Ptrs themselves, not the connections
    Ptr<Connection> m_Connection;
    Ptr<Connection> m_Previous; // the connection the current one replaced (closed by then)
    std::atomic<bool> m_DoingAsyncConnect{false};
};

// A client link over protocol class P (a Connection with a constructor (id, owner) and a static
// NextConnectionID, or a plain counter when it has none).
template <typename P> class NetClient : public NetClientBase
{
public:
    ~NetClient() override { Shutdown(); }

    Ptr<Connection> CreateConnection() override
    {
        Ptr<P> connection = ptr_new_cast(new P(NextID(), this));
        GiveClock(*connection, m_Clock);
        return connection;
    }

    static uint32_t NextID()
    {
        if constexpr (requires { P::NextConnectionID(); })
            return P::NextConnectionID();
        else
        {
            static std::atomic<uint32_t> s_Next{1};
            return s_Next.fetch_add(1, std::memory_order_relaxed);
        }
    }
};
} // namespace net

#pragma once
// One TCP connection of the network layer.
//
// A connection owns one socket of the process-wide IO service, keeps one read outstanding on it,
// collects what arrives in its receive queue and hands it to its protocol (OnHandleRead), and
// sends what any thread queues on it through a lock-free write queue that a write pump drains one
// socket write at a time. Every event (authentication and id changes, disconnection, received
// messages, bytes read, written and queued) is reported to the owner (NetBase). A plain
// Connection treats every read as one message; protocol classes override a few virtuals.
//
// Demo mode sees a client connection through four signals (connected, disconnected, data
// received, data sent; the client links emit them) and drives it during playback through the
// two playback entries, which the client links override; here they drop what they get and log
// once in category "Network".
//
// Bounds on what a peer can make this side hold (each drop is one log line naming the peer):
// - unsent bytes (write queue and the write in flight) above k_MaximumUnsentBytes close the link
//   when another message is queued (one message alone always goes, whatever its size);
// - messages handed to the owner and not yet taken by its thread: more than
//   k_MaximumOwnerQueuedMessages, or more than k_MaximumOwnerQueuedBytes once one is waiting,
//   close the link (ReserveOwnerQueue / ReleaseOwnerQueue, kept by the owner).
//
// A protocol error never waits: the "Network" thread stops reading and asks the owner to drop
// the id (Disconnect), which an owner does without waiting (a server after sending what was
// queued through it, a client by closing that link only). A bound a peer breaks closes at once.
//
// Threads: HandleRead, HandleWrite, OnConnected and OnHandleRead run on the "Network" thread;
// Send, Enqueue and the write pump on any thread (the pump under the write lock); OnClosed and
// ProcessIncoming on the frame thread. The flags and counters that several threads touch are
// atomics. Close reports the disconnection exactly once, whichever thread gets there first.
//
// Lifetime by reference counting (Ptr): every outstanding socket operation holds a reference, so
// a connection lives until its last handler has run. The owner is not owned and must outlive it.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/NetBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace net
{
// The stream ids of the client interfaces in demo files.
enum DemoStreamId : int32_t
{
    e_DemoStreamCommunity = 2,
    e_DemoStreamGameServer = 3,
    e_DemoStreamPlayer = 5,
    e_DemoStreamUniverse = 8,
};

// The abstract connection: what owners and routers use of any connection.
class ConnectionBase : public PtrTarget
{
public:
    virtual bool Send(const BinaryStreamData& data) = 0;
    virtual void Disconnect() = 0;
    virtual void SetAuthenticated(bool authenticated) = 0;
    virtual bool IsAuthenticated() = 0;
    virtual uint32_t GetID() = 0;
    virtual void SetID(uint32_t id) = 0;
};

class Connection : public ConnectionBase
{
public:
    using StateSignal = Signal<void, Ptr<Connection>>;
    using DataSignal = Signal<void, Ptr<Connection>, const BinaryStreamData&>;

    static constexpr uint32_t k_ReadBufferSize = 16384;
    static constexpr uint64_t k_MaximumUnsentBytes = 32u * 1024 * 1024;
    static constexpr uint32_t k_MaximumOwnerQueuedMessages = 65536;
    static constexpr uint64_t k_MaximumOwnerQueuedBytes = 8u * 1024 * 1024;

    enum WriteKind : int32_t
    {
        e_WriteMessage = 0,           // an application message; the protocol frames it
        e_WriteFramed = 1,            // already framed (control messages)
        e_WriteFramedThenCompress = 2, // already framed; the packet pump compresses what follows
        e_WriteFramedReply = 3         // already framed, an answer the protocol keeps at most one of
    };

    struct WriteQueueEntry
    {
        BinaryStreamData data;
        int32_t kind = e_WriteMessage;
    };

    // The bytes received and not yet consumed by the protocol. The current block is borrowed
    // (normally the read buffer right after a read); older bytes live in owned blocks. Used by
    // the "Network" thread only.
    class ReceiveQueue
    {
    public:
        ReceiveQueue() = default;
        ReceiveQueue(const ReceiveQueue&) = delete;
        ReceiveQueue& operator=(const ReceiveQueue&) = delete;

        // Makes the bytes the current block (not copied: they must stay valid until Retain or
        // until they are consumed). An unretained current block is retained first.
        void Append(const uint8_t* data, uint32_t size);
        // Copies n unread bytes without consuming them; false (nothing copied) when fewer are unread.
        bool Peek(void* destination, uint32_t n) const;
        // Copies (or with a null destination skips) n bytes; false (nothing taken) when fewer are unread.
        bool Consume(void* destination, uint32_t n);
        // Moves n bytes into `out` (replacing its content); false when fewer are unread.
        bool ReadInto(BinaryStreamData& out, uint32_t n);
        // Position just behind the first occurrence of `text` at or after `start`; 0 when absent.
        uint32_t Find(const std::string& text, uint32_t start) const;
        // Copies the unread rest of the current block into owned memory and drops the borrow.
        void Retain();
        // Drops every unread byte.
        void Clear();

        uint32_t GetSize() const { return m_nTotal; }
        // Bytes held in owned blocks (memory this queue allocated).
        uint64_t GetOwnedBytes() const { return m_nOwnedBytes; }

    private:
        struct Block
        {
            std::unique_ptr<uint8_t[]> bytes;
            uint32_t length = 0;
        };
        // Walks the unread bytes in order, block by block.
        template <typename Visit> void ForEachSpan(Visit&& visit) const;

        const uint8_t* m_pCurrent = nullptr;
        uint32_t m_nCurrentLength = 0;
        std::deque<Block> m_Owned;
        uint32_t m_nOffset = 0; // into the front owned block, or the current block when none
        uint32_t m_nTotal = 0;
        uint64_t m_nOwnedBytes = 0;
    };

    // A connection without owner and socket: only the demo-mode surface works (the stand-in of
    // client links that have no transport).
    Connection();
    // Creates the socket through the process-wide IO service.
    Connection(uint32_t id, NetBase* owner);
    // With a given socket (another IO service, or a test double).
    Connection(uint32_t id, NetBase* owner, Ptr<Socket> socket);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    // ---- ConnectionBase ----
    // Queues the message and runs the pump; true.
    bool Send(const BinaryStreamData& data) override;
    // Asks the owner to drop this connection.
    void Disconnect() override;
    // Notifies the owner only when the value changes.
    void SetAuthenticated(bool authenticated) override;
    bool IsAuthenticated() override { return m_Authenticated.load(std::memory_order_acquire); }
    uint32_t GetID() override { return m_Id.load(std::memory_order_relaxed); }
    // Always notifies the owner with the new and the old id.
    void SetID(uint32_t id) override;

    // ---- protocol hooks ----
    // The socket has connected or been accepted: options, log line, first read.
    virtual void OnConnected();
    // The plain pump: one gathered write of everything queued, unless a write is outstanding.
    virtual void ProcessWriteQueue();
    virtual void ProcessIncoming(const BinaryStreamData& data);
    virtual void CheckPingTimeout();
    // Seconds of silence before a keep-alive ping; 0 = none.
    virtual int32_t GetPingTimeout();
    // Bytes the protocol adds to each message.
    virtual int32_t GetFrameOverhead();
    // The received bytes; false asks for the connection to be dropped as a protocol error.
    virtual bool OnHandleRead(const uint8_t* data, uint32_t size);
    // Frame thread, after the owner processed the disconnection.
    virtual void OnClosed();

    // ---- demo mode ----
    // Playback of a recorded connect: the client creates its transport object when it has none
    // and treats the link as connected.
    virtual void PlaybackConnected();
    // Playback of recorded incoming bytes: handled as data that arrived on the link.
    virtual void PlaybackDataReceived(const BinaryStreamData& bytes);

    // Queues a message (kind 0) unless DisconnectWhenSent was called; runs the pump when asked
    // (also for a dropped message).
    void Enqueue(const BinaryStreamData& data, bool startPump);
    // Closes the socket and tells the owner, once; nothing when not connected.
    void Close();
    // No message is queued any more; the connection closes once the queue has run dry.
    void DisconnectWhenSent();
    // True while a socket read or write is outstanding.
    bool IsBusy();
    bool IsConnected() const { return m_Connected.load(std::memory_order_acquire); }
    Ptr<Socket> GetSocket() const { return m_Socket; }
    // The peer as "a.b.c.d:port" while connected; empty otherwise.
    String GetRemoteAddress();
    NetBase* GetOwner() const { return m_Owner; }

    // Completion handlers of the socket read and write ("Network" thread).
    void HandleRead(Result& result, uint32_t bytes);
    void HandleWrite(Result& result, uint32_t bytes);

    // The owner's bound on received messages waiting for its thread ("Network" thread): true
    // and counted when one more of `bytes` fits; false (nothing counted) when the link must go.
    bool ReserveOwnerQueue(uint32_t bytes);
    // The owner's thread took (or dropped) a message counted by ReserveOwnerQueue.
    void ReleaseOwnerQueue(uint32_t bytes);
    uint32_t GetOwnerQueuedMessages() const { return m_OwnerQueuedMessages.load(std::memory_order_relaxed); }
    // Bytes queued for sending and not yet written (write queue and the write in flight).
    uint64_t GetUnsentBytes() const { return m_UnsentBytes.load(std::memory_order_relaxed); }

    // Process-wide totals over all connections.
    static uint64_t GetTotalBytesRead();
    static uint64_t GetTotalBytesWritten();

    StateSignal m_SignalConnected;
    StateSignal m_SignalDisconnected;
    DataSignal m_SignalDataReceived;
    DataSignal m_SignalDataSent;

    std::atomic<int32_t> m_AsyncReadOperations{0};
    std::atomic<int32_t> m_AsyncWriteOperations{0};

protected:
    // Starts a read of at most k_ReadBufferSize bytes into the read buffer.
    void StartRead();
    // Starts one gathered write of the in-flight list; the caller holds the write lock and has
    // filled the list.
    void StartWrite();
    // Tests and clears the connected flag: true for the one caller that closes.
    bool MarkDisconnected();
    // What Close does after MarkDisconnected succeeded.
    void FinishClose();
    // The owner's run-time class name, for log lines.
    std::string OwnerClassName() const;
    // Counts `bytes` more as waiting to be sent; when the link already holds unsent bytes and
    // the sum passes k_MaximumUnsentBytes, logs once, closes the link and answers false (the
    // caller drops what it wanted to queue).
    bool ReserveUnsent(uint64_t bytes);
    // Bytes left the write queue or were written.
    void ReleaseUnsent(uint64_t bytes);
    // What an entry counts while it waits: its bytes, and the frame overhead for a message.
    uint64_t QueuedSize(const WriteQueueEntry& entry);
    // Counts the entry as unsent (ReserveUnsent) and pushes it; false (dropped) past the bound.
    bool PushWrite(WriteQueueEntry&& entry);
    // Bytes of the in-flight list (caller holds the write lock).
    uint64_t InFlightBytes() const;
    // "Network" thread, once the read loop has ended for good (the link is closed): what only
    // the reader used may be freed. Runs before the read counter drops to 0.
    virtual void OnReadStopped();
    // Ends the read loop for good: OnReadStopped, the read memory freed, the counter dropped.
    void StopReading();

    Ptr<Socket> m_Socket;
    std::atomic<bool> m_Connected{false};
    std::atomic<uint32_t> m_Id{0};
    std::atomic<bool> m_Authenticated{false};
    std::atomic<bool> m_DisconnectWhenSent{false};
    Mutex m_WriteLock;
    tbb::concurrent_queue<WriteQueueEntry> m_WriteQueue;
    std::vector<BinaryStreamData> m_InFlight; // under m_WriteLock
    std::unique_ptr<uint8_t[]> m_ReadBuffer;
    ReceiveQueue m_ReceiveQueue;
    NetBase* m_Owner = nullptr;
    std::atomic<uint64_t> m_UnsentBytes{0};
    std::atomic<uint64_t> m_OwnerQueuedBytes{0};
    std::atomic<uint32_t> m_OwnerQueuedMessages{0};
    std::atomic<bool> m_LimitLogged{false}; // one drop line per link
};
} // namespace net

#pragma once
// What a client link and a server share as owners of connections: their statistics, their
// clock, the byte and message counting the connections report, and the lock-free queue through
// which the "Network" thread hands connection events and received messages to the frame thread.
//
// Threads: PushEntry and the NetBase counters run on the "Network" thread (OnBytesQueued on any
// sending thread); DrainQueue and ClearQueue on the frame thread. SetClock before the owner
// starts connecting or listening.
//
// Lifetime: not deleted through this class. The derived owner calls ClearQueue in its own
// destructor once no network handler can reach it, so queued connections are released while
// the owner is still whole.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/NetBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Statistics/Statistics.h"

#include <tbb/concurrent_queue.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace net
{
// The time source of the network owners and their connections.
using NetClock = std::function<TimeValue()>;

class NetOwnerBase : public NetBase
{
public:
    struct QueueEntry
    {
        // The connection the event happened on: processing a late event of a replaced
        // connection must not touch the current one.
        Ptr<Connection> m_Connection;
        int32_t m_Kind = 0;                       // the owner's own event kinds; received messages use e_QueueMessage
        std::shared_ptr<BinaryStreamData> m_Data; // a copy of the message; empty for other kinds
    };

    // The kind under which SlotConnectionMessage queues a received message.
    static constexpr int32_t e_QueueMessage = 2;

    // ---- NetBase: counted in the statistics ----
    // Counts the message and queues a copy of it for the frame thread; past the connection's
    // bound on waiting messages (Connection::ReserveOwnerQueue) the link is closed instead.
    void SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data) override;
    void OnBytesRead(uint32_t bytes) override;
    void OnBytesWritten(uint32_t bytes) override;
    void OnBytesQueued(uint32_t bytes) override;

    StatisticsInterface& GetStatistics() { return m_Statistics; }
    size_t GetQueuedEntryCount() const;

    // Replaces the time source; null restores TimeValue::Now.
    void SetClock(NetClock clock);
    TimeValue Now() const;

protected:
    explicit NetOwnerBase(int32_t statisticsKind);
    ~NetOwnerBase();

    void PushEntry(const Ptr<Connection>& connection, int32_t kind, std::shared_ptr<BinaryStreamData> data);
    // Hands queued entries to `handle` on the calling thread (frame thread): at least one entry;
    // after each entry the time limit (microseconds, 0 = none) is checked, once the backlog is
    // below `threshold` (0: always). `handle` answers false when a slot destroyed the owner: the
    // drain then returns at once without touching the owner again.
    void DrainQueue(uint32_t timeLimitMicroseconds, uint32_t threshold, const std::function<bool(QueueEntry&)>& handle);
    // Drops every queued entry.
    void ClearQueue();
    // Counts a message entry off its connection's bound and empties the entry.
    static void ReleaseEntry(QueueEntry& entry);
    // Whether a "Network" thread runs the process-wide IO service (waits for completions need one).
    static bool IsServiceAlive();
    // Polls until the connection has no socket operation outstanding.
    static void WaitUntilIdle(Connection& connection);

    StatisticsInterface m_Statistics;
    NetClock m_Clock;

private:
    tbb::concurrent_queue<QueueEntry, BinaryStreamQueueAllocator<QueueEntry>> m_Queue;
};
} // namespace net

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetOwnerBase.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include <thread>

namespace net
{
namespace
{
int64_t ToMicroseconds(const TimeValue& time)
{
    return int64_t{time.GetSeconds()} * 1000000 + time.GetMicroseconds();
}
} // namespace

NetOwnerBase::NetOwnerBase(int32_t statisticsKind) : m_Statistics(statisticsKind) {}

NetOwnerBase::~NetOwnerBase()
{
    ClearQueue();
}

void NetOwnerBase::SetClock(NetClock clock)
{
    m_Clock = std::move(clock);
}

TimeValue NetOwnerBase::Now() const
{
    return m_Clock ? m_Clock() : TimeValue::Now();
}

bool NetOwnerBase::IsServiceAlive()
{
    NetworkReactor& reactor = NetworkReactor::GetInstance();
    return reactor.GetIOService() && reactor.GetWorkerCount() > 0;
}

void NetOwnerBase::WaitUntilIdle(Connection& connection)
{
    // Without a running "Network" thread no completion will ever come, and on that thread the
    // completion could never run while it waits.
    if (NetworkReactor::IsNetworkThread())
        return;
    while (connection.IsBusy() && IsServiceAlive())
        std::this_thread::yield();
}

size_t NetOwnerBase::GetQueuedEntryCount() const
{
    return static_cast<size_t>(m_Queue.unsafe_size());
}

void NetOwnerBase::PushEntry(const Ptr<Connection>& connection, int32_t kind, std::shared_ptr<BinaryStreamData> data)
{
    PAVO_TSAN_RELEASE(&m_Queue);
    m_Queue.push(QueueEntry{connection, kind, std::move(data)});
}

void NetOwnerBase::ReleaseEntry(QueueEntry& entry)
{
    if (entry.m_Kind == e_QueueMessage && entry.m_Connection && entry.m_Data)
        entry.m_Connection->ReleaseOwnerQueue(entry.m_Data->GetSize());
    entry = QueueEntry{};
}

void NetOwnerBase::ClearQueue()
{
    QueueEntry entry;
    while (m_Queue.try_pop(entry))
    {
        PAVO_TSAN_ACQUIRE(&m_Queue);
        ReleaseEntry(entry);
    }
}

void NetOwnerBase::SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data)
{
    // A peer faster than the owner's thread (a run of tiny frames, say) must not fill memory.
    if (!connection->ReserveOwnerQueue(data.GetSize()))
    {
        connection->Close();
        return;
    }
    m_Statistics.Add(StatisticsInterface::e_MessagesReceived, 1);
    m_Statistics.Add(StatisticsInterface::e_BytesReceived, int64_t{data.GetSize()} + connection->GetFrameOverhead());
    PushEntry(connection, e_QueueMessage, std::make_shared<BinaryStreamData>(data));
}

void NetOwnerBase::OnBytesRead(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesRead, bytes);
}

void NetOwnerBase::OnBytesWritten(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesWritten, bytes);
}

void NetOwnerBase::OnBytesQueued(uint32_t bytes)
{
    m_Statistics.Add(StatisticsInterface::e_BytesQueued, bytes);
}

void NetOwnerBase::DrainQueue(uint32_t timeLimitMicroseconds, uint32_t threshold,
                              const std::function<bool(QueueEntry&)>& handle)
{
    int64_t pending = static_cast<int64_t>(GetQueuedEntryCount());
    if (pending == 0)
        return;
    const TimeValue start = Now();
    QueueEntry entry;
    while (m_Queue.try_pop(entry))
    {
        PAVO_TSAN_ACQUIRE(&m_Queue);
        // Counted off first: a slot may destroy the owner and with it the connection's last
        // reference elsewhere.
        if (entry.m_Kind == e_QueueMessage && entry.m_Connection && entry.m_Data)
            entry.m_Connection->ReleaseOwnerQueue(entry.m_Data->GetSize());
        const bool goOn = handle(entry);
        // The entry's connection and message are released before the next one is handled.
        entry = QueueEntry{};
        if (!goOn)
            return;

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

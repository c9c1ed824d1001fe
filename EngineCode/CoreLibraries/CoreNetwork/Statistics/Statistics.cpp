#include "EngineCode/CoreLibraries/CoreNetwork/Statistics/Statistics.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace net
{
namespace
{
struct RegistryState
{
    std::shared_mutex lock;
    StatisticsInterface::Registry registry;
    StatisticsInterface::GlobalStatistics global;
    TimeValue previousReport;
    // The report timer, separately locked: the timer handler runs while Stop may be called.
    std::mutex timerLock;
    Ptr<DeadlineTimer> timer;
};

RegistryState& State()
{
    static RegistryState* s_State = new RegistryState(); // outlives every static link object
    return *s_State;
}

int64_t Rate(int64_t now, int64_t before, int64_t elapsedMs)
{
    return (now - before) * 1000 / elapsedMs;
}

// Wire bytes as a percentage of message bytes; 0 when nothing went over the wire.
int64_t Ratio(int64_t wire, int64_t message)
{
    if (wire == 0)
        return 0;
    return wire * 100 / (message == 0 ? 1 : message);
}

void ArmReportTimer();

void OnReportTimer(Result& result)
{
    if (!result.IsSuccess())
        return;
    StatisticsInterface::WriteStatusReport(TimeValue::Now(), "status-net.txt");
    ArmReportTimer();
}

void ArmReportTimer()
{
    RegistryState& state = State();
    std::lock_guard<std::mutex> guard(state.timerLock);
    if (!state.timer)
        return;
    state.timer->ExpiresFromNow(1000);
    state.timer->AsyncWait(&OnReportTimer);
}
} // namespace

StatisticsInterface::StatisticsInterface(int32_t kind) : m_Kind(kind) {}

StatisticsInterface::~StatisticsInterface()
{
    Unregister();
}

void StatisticsInterface::SetName(const String& name)
{
    std::unique_lock<std::shared_mutex> guard(State().lock);
    m_Name = name;
}

String StatisticsInterface::GetName() const
{
    std::shared_lock<std::shared_mutex> guard(State().lock);
    return m_Name;
}

StatisticsInterface::Snapshot StatisticsInterface::GetCounters() const
{
    Snapshot snapshot{};
    for (int32_t i = 0; i < e_CounterCount; ++i)
        snapshot[i] = m_Counters[i].load(std::memory_order_relaxed);
    return snapshot;
}

void StatisticsInterface::Register()
{
    RegistryState& state = State();
    std::unique_lock<std::shared_mutex> guard(state.lock);
    if (m_Registered)
        return;
    m_Registered = true;
    state.registry[this] = GetCounters();
}

void StatisticsInterface::Unregister()
{
    RegistryState& state = State();
    std::unique_lock<std::shared_mutex> guard(state.lock);
    if (!m_Registered)
        return;
    m_Registered = false;
    state.registry.erase(this);
}

bool StatisticsInterface::IsRegistered() const
{
    std::shared_lock<std::shared_mutex> guard(State().lock);
    return m_Registered;
}

StatisticsInterface::Registry StatisticsInterface::GetRegistry()
{
    RegistryState& state = State();
    std::shared_lock<std::shared_mutex> guard(state.lock);
    return state.registry;
}

StatisticsInterface::GlobalStatistics StatisticsInterface::GetGlobalStatistics()
{
    RegistryState& state = State();
    std::shared_lock<std::shared_mutex> guard(state.lock);
    return state.global;
}

std::string StatisticsInterface::FormatBytes(uint64_t value, bool scale)
{
    const char* unit = "b";
    // Each step compares the quotient of the smaller unit, so 1048577 is still 1024kb.
    if (scale && value > 1024)
    {
        if ((value >> 20) > 1024)
        {
            value >>= 30;
            unit = "gb";
        }
        else if ((value >> 10) > 1024)
        {
            value >>= 20;
            unit = "mb";
        }
        else
        {
            value >>= 10;
            unit = "kb";
        }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%llu%s", static_cast<unsigned long long>(value), unit);
    return text;
}

const char* StatisticsInterface::FormatKind(int32_t kind)
{
    return kind == e_KindClient ? "Client" : "Server";
}

void StatisticsInterface::StartStatusReport()
{
    Ptr<IOService> service = NetworkReactor::GetInstance().GetIOService();
    if (!service)
        return;
    {
        RegistryState& state = State();
        std::lock_guard<std::mutex> guard(state.timerLock);
        state.timer = service->CreateDeadlineTimer();
    }
    ArmReportTimer();
}

void StatisticsInterface::StopStatusReport()
{
    Ptr<DeadlineTimer> timer;
    {
        RegistryState& state = State();
        std::lock_guard<std::mutex> guard(state.timerLock);
        timer = std::move(state.timer);
    }
    if (timer)
        timer->Cancel();
}

void StatisticsInterface::ResetReportTime()
{
    RegistryState& state = State();
    std::unique_lock<std::shared_mutex> guard(state.lock);
    state.previousReport = TimeValue();
}

void StatisticsInterface::WriteStatusReport(const TimeValue& now, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr)
        return;

    RegistryState& state = State();
    // The snapshots and global values change here, so take the write side.
    std::unique_lock<std::shared_mutex> guard(state.lock);

    std::fprintf(file, "Global Send: %" PRIu64 "b Recv: %" PRIu64 "b, buffers: %d\n",
                 Connection::GetTotalBytesWritten(), Connection::GetTotalBytesRead(),
                 BinaryStreamData::GetAllocatedBufferCount());

    state.global = GlobalStatistics{};
    const TimeValue elapsed = now - state.previousReport;
    int64_t elapsedMs = int64_t{elapsed.GetSeconds()} * 1000 + elapsed.GetMicroseconds() / 1000;
    // Two reports within one millisecond would divide by zero.
    if (elapsedMs <= 0)
        elapsedMs = 1;

    for (auto& [object, snapshot] : state.registry)
    {
        const Snapshot counters = object->GetCounters();
        const int64_t sendRate = Rate(counters[e_BytesWritten], snapshot[e_BytesWritten], elapsedMs);
        const int64_t queuedRate = Rate(counters[e_BytesQueued], snapshot[e_BytesQueued], elapsedMs);
        const int64_t recvRate = Rate(counters[e_BytesRead], snapshot[e_BytesRead], elapsedMs);
        const int64_t receivedRate = Rate(counters[e_BytesReceived], snapshot[e_BytesReceived], elapsedMs);
        const int64_t messagesIn = Rate(counters[e_MessagesReceived], snapshot[e_MessagesReceived], elapsedMs);
        const int64_t messagesOut = Rate(counters[e_MessagesSent], snapshot[e_MessagesSent], elapsedMs);

        std::fprintf(file, "%s:%s:%d - ", FormatKind(object->GetKind()), object->m_Name.c_str(), object->GetPort());
        std::fprintf(file, "Send: %s/s (cmp: %" PRId64 "%%), Tot: %s/%s (cmp: %" PRId64 "%%) ",
                     FormatBytes(static_cast<uint64_t>(sendRate), true).c_str(), Ratio(sendRate, queuedRate),
                     FormatBytes(static_cast<uint64_t>(counters[e_BytesQueued]), false).c_str(),
                     FormatBytes(static_cast<uint64_t>(counters[e_BytesWritten]), false).c_str(),
                     Ratio(counters[e_BytesWritten], counters[e_BytesQueued]));
        std::fprintf(file, "Recv: %s/s (cmp: %" PRId64 "%%) Tot: %s/%s (cmp: %" PRId64 "%%) ",
                     FormatBytes(static_cast<uint64_t>(recvRate), true).c_str(), Ratio(recvRate, receivedRate),
                     FormatBytes(static_cast<uint64_t>(counters[e_BytesReceived]), false).c_str(),
                     FormatBytes(static_cast<uint64_t>(counters[e_BytesRead]), false).c_str(),
                     Ratio(counters[e_BytesRead], counters[e_BytesReceived]));
        std::fprintf(file, "Msg/s: %" PRId64 "/%" PRId64 " ", messagesIn, messagesOut);
        std::fprintf(file, "Handler: %" PRId64 "(%" PRId64 ")\n", counters[e_ConnectionsCurrent],
                     counters[e_ConnectionsTotal]);

        for (int32_t i = 0; i < e_CounterCount; ++i)
            state.global.m_Totals[i] += counters[i];
        state.global.m_BytesWrittenPerSecond += sendRate;
        state.global.m_BytesReadPerSecond += recvRate;
        state.global.m_MessagesReceivedPerSecond += messagesIn;
        state.global.m_MessagesSentPerSecond += messagesOut;
        snapshot = counters;
    }
    state.previousReport = now;
    std::fclose(file);
}
} // namespace net

#pragma once
// Traffic counters of one network link, the process-wide registry of server links, and the
// optional once-a-second report into "status-net.txt".
//
// Every client and server base carries one StatisticsInterface; the connections and the base
// move its eight counters with atomic adds from any thread. Servers enter theirs in the registry
// for their lifetime (the network debug view lists it); client links never do. The registry and
// the global sums are guarded by one reader-writer lock: registration, removal and the report
// take the write side, copies the read side.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace net
{
class StatisticsInterface
{
public:
    enum Kind : int32_t
    {
        e_KindServer = 0,
        e_KindClient = 1,
    };

    enum Counter : int32_t
    {
        e_MessagesReceived = 0,
        e_MessagesSent = 1,
        e_BytesQueued = 2,
        e_BytesReceived = 3,
        e_BytesWritten = 4,
        e_BytesRead = 5,
        e_ConnectionsTotal = 6,
        e_ConnectionsCurrent = 7,
        e_CounterCount = 8,
    };

    using Snapshot = std::array<int64_t, e_CounterCount>;
    using Registry = std::map<StatisticsInterface*, Snapshot>;

    // The global values of the last report: the eight counter sums over all registered objects,
    // then the sums of their rates per second.
    struct GlobalStatistics
    {
        Snapshot m_Totals{};
        int64_t m_BytesWrittenPerSecond = 0;
        int64_t m_BytesReadPerSecond = 0;
        int64_t m_MessagesReceivedPerSecond = 0;
        int64_t m_MessagesSentPerSecond = 0;
    };

    explicit StatisticsInterface(int32_t kind);
    StatisticsInterface(const StatisticsInterface&) = delete;
    StatisticsInterface& operator=(const StatisticsInterface&) = delete;
    // Unregisters.
    virtual ~StatisticsInterface();
    virtual int32_t GetKind() const { return m_Kind; }
    virtual int32_t GetPort() const { return m_Port.load(std::memory_order_relaxed); }

    void SetPort(int32_t port) { m_Port.store(port, std::memory_order_relaxed); }
    // Owner thread only; the report reads it under the registry lock.
    void SetName(const String& name);
    String GetName() const;

    void Add(Counter counter, int64_t amount) { m_Counters[counter].fetch_add(amount, std::memory_order_relaxed); }
    int64_t Get(Counter counter) const { return m_Counters[counter].load(std::memory_order_relaxed); }
    Snapshot GetCounters() const;

    // Enters the object with a snapshot of its counters; nothing when already registered.
    void Register();
    void Unregister();
    bool IsRegistered() const;

    static Registry GetRegistry();
    static GlobalStatistics GetGlobalStatistics();

    // "%llu%s": bytes "b"; scaled, above 1024 in "kb", above 1024 kb in "mb", above 1024 mb in
    // "gb", rounded down.
    static std::string FormatBytes(uint64_t value, bool scale);
    // "Client" for 1, "Server" for 0.
    static const char* FormatKind(int32_t kind);

    // The report every 1000 ms on the "Network" thread, from the process-wide IO service. Nothing
    // when no IO service runs. Stop releases the timer.
    static void StartStatusReport();
    static void StopStatusReport();
    // One report at `now` into `path` (the timer uses "status-net.txt" and TimeValue::Now).
    // When the file cannot be opened nothing changes. Any thread.
    static void WriteStatusReport(const TimeValue& now, const std::string& path);
    // Forgets the time of the previous report (tests).
    static void ResetReportTime();

private:
    bool m_Registered = false; // under the registry lock
    int32_t m_Kind;
    std::atomic<int32_t> m_Port{0};
    String m_Name;
    std::array<std::atomic<int64_t>, e_CounterCount> m_Counters{};
};
} // namespace net

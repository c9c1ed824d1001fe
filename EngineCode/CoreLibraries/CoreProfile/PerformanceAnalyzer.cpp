#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/CoreLibraries/CoreProfile/StringManager.h"
#include "EngineCode/CoreLibraries/CoreProfile/ZoneNameRegistry.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <new>

namespace
{
constexpr const char* k_AnalyzerFile = "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/Analyzer";
constexpr uint32_t k_InstanceCapacity = 128;
constexpr uint32_t k_EventsPerStatsRecord = 14;
constexpr uint32_t k_ReportedEventCount = 65536;
constexpr double k_CollectIntervalMs = 100000.0;
constexpr double k_EndedThreadGraceMs = 10000.0;
constexpr uint32_t k_RingSlotBytes = 20;

StaticPtr<ZoneNameRegistry> g_ZoneNames;

// Built by the first request (also from other static constructors) and destroyed at exit;
// null afterwards, when late callers get id 0 and empty names.
ZoneNameRegistry* GetZoneNames()
{
    static StaticPtrLifetime<ZoneNameRegistry> s_Lifetime(g_ZoneNames);
    return g_ZoneNames.m_Initialized ? &g_ZoneNames.Get() : nullptr;
}

// The instance list and the kind table. Never destroyed: threads may still ask for their
// analyzer while static objects are torn down, and analyzers stay reachable for leak checks.
struct InstanceList
{
    Mutex m_Lock;
    std::vector<PerformanceAnalyzer*>* m_Instances = nullptr;
    int32_t m_KindPositions[PerformanceAnalyzer::e_KindCount] = {-1, -1, -1, -1, -1};
    bool m_CollectStarted = false;
    double m_LastCollectMs = 0.0;
};

InstanceList& Instances()
{
    static InstanceList* s_List = new InstanceList();
    return *s_List;
}

// Calibration: CLOCK_MONOTONIC counts nanoseconds, so it needs no measuring.
struct Calibration
{
    double m_TicksPerSecond;
    double m_SecondsPerTick;
    double m_MsPerTick;
};

const Calibration& GetCalibration()
{
    static const Calibration s_Calibration = []
    {
        const double ticks = static_cast<double>(GetPerformanceFrequency());
        return Calibration{ticks, 1.0 / ticks, 1000.0 / ticks};
    }();
    return s_Calibration;
}

std::atomic<uint32_t> g_RingBytes{0};
std::atomic<uint32_t> g_AllocationCount{0};
std::atomic<uint32_t> g_AllocatedBytes{0};

thread_local PerformanceAnalyzer* tl_Analyzer = nullptr;
// The largest event count of one frame this thread has seen.
thread_local uint32_t tl_MostEventsSeen = 0;

void Report(const char* expression, int32_t line)
{
    HandleAssert(expression, k_AnalyzerFile, line, e_AssertSilent);
}

uint64_t StatsKey(uint32_t frame, uint32_t functionId, int32_t category)
{
    return (uint64_t(frame) << 32) | (uint64_t(uint32_t(category) & 0xFFu) << 24) | (functionId & 0xFFFFFFu);
}
} // namespace

// Linux has neither a thread exit code to poll nor ids that stay unique after a thread ended:
// the thread marks this record from a thread-local destructor when it ends. Every analyzer of
// the thread shares it, so the mark never touches an analyzer that was deleted meanwhile.
struct PerformanceAnalyzer::ThreadLife
{
    std::atomic<bool> m_Ended{false};
};

namespace
{
struct ThreadEndMark
{
    std::shared_ptr<PerformanceAnalyzer::ThreadLife> m_Life = std::make_shared<PerformanceAnalyzer::ThreadLife>();
    ~ThreadEndMark() { m_Life->m_Ended.store(true, std::memory_order_release); }
};
thread_local ThreadEndMark tl_EndMark;
} // namespace

// The event ring shared by all frame slots of one analyzer.
struct PerformanceAnalyzer::Ring
{
    Ring(uint32_t slots, uint32_t eventsPerFrame)
        : m_Capacity(uint64_t(slots) * eventsPerFrame), m_Events(new Event[m_Capacity]()), m_Ranges(slots, FrameRange{0, 0}),
          m_Slots(slots)
    {
    }
    uint32_t Bytes() const { return static_cast<uint32_t>(m_Capacity * sizeof(Event) + uint64_t(m_Slots) * k_RingSlotBytes); }
    Event& At(const FrameRange& range, uint64_t k) { return m_Events[(range.start + k) % m_Capacity]; }

    uint64_t m_Capacity;
    std::unique_ptr<Event[]> m_Events;
    std::vector<FrameRange> m_Ranges;
    uint32_t m_Slots;
    uint32_t m_Current = 0;
    uint32_t m_Previous = 0;
    uint32_t m_FrameCounter = 0;
};

namespace
{
// A fixed pool of map nodes: taken once, handed out from a free list, never grown. The map is
// kept at or below the pool's capacity by its owner, so the pool never runs dry.
struct NodePool
{
    explicit NodePool(uint32_t capacity) : m_Capacity(capacity) {}
    ~NodePool() { ::operator delete(m_Storage); }
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* Take(size_t nodeSize)
    {
        if (m_Storage == nullptr)
        {
            m_NodeSize = (std::max(nodeSize, sizeof(void*)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                         alignof(std::max_align_t);
            m_Storage = static_cast<unsigned char*>(::operator new(m_NodeSize * m_Capacity));
        }
        if (m_FreeList != nullptr)
        {
            void* node = m_FreeList;
            m_FreeList = *static_cast<void**>(node);
            return node;
        }
        if (nodeSize > m_NodeSize || m_NextUnused >= m_Capacity)
            throw std::bad_alloc(); // unreachable while the owner respects the capacity
        return m_Storage + m_NodeSize * m_NextUnused++;
    }
    void Give(void* node)
    {
        *static_cast<void**>(node) = m_FreeList;
        m_FreeList = node;
    }

    uint32_t m_Capacity;
    size_t m_NodeSize = 0;
    unsigned char* m_Storage = nullptr;
    uint32_t m_NextUnused = 0;
    void* m_FreeList = nullptr;
};

template <typename T> class PoolAllocator
{
public:
    using value_type = T;
    explicit PoolAllocator(NodePool* pool) : m_Pool(pool) {}
    template <typename U> PoolAllocator(const PoolAllocator<U>& other) : m_Pool(other.m_Pool) {}
    T* allocate(size_t n)
    {
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(m_Pool->Take(sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n != 1)
            ::operator delete(p);
        else
            m_Pool->Give(p);
    }
    template <typename U> bool operator==(const PoolAllocator<U>& other) const { return m_Pool == other.m_Pool; }

    NodePool* m_Pool;
};
} // namespace

struct PerformanceAnalyzer::StatsTables
{
    using Lookup = std::map<uint64_t, uint32_t, std::less<uint64_t>, PoolAllocator<std::pair<const uint64_t, uint32_t>>>;

    explicit StatsTables(uint32_t perFrame, uint32_t frames)
        : m_Pool(perFrame * frames), m_Lookup(std::less<uint64_t>(), PoolAllocator<std::pair<const uint64_t, uint32_t>>(&m_Pool))
    {
        m_Records.reserve(size_t(perFrame) * frames);
        m_FreeIndices.reserve(perFrame);
    }

    NodePool m_Pool;
    Lookup m_Lookup;
    std::vector<FunctionStats> m_Records;
    std::vector<uint32_t> m_FreeIndices;
};

// ---- Creation and the instance list ----

PerformanceAnalyzer::PerformanceAnalyzer(uint32_t frames, uint32_t eventsPerFrame, int32_t kind)
    : m_Frequency(GetPerformanceFrequency()), m_MsPerTick(1000.0 / static_cast<double>(m_Frequency)),
      m_nFrames(frames == 0 ? 1 : frames), m_nEventsPerFrame(eventsPerFrame == 0 ? 1 : eventsPerFrame), m_Kind(kind),
      m_StartTicks(GetPerformanceCount()), m_StartMs(static_cast<double>(m_StartTicks) * m_MsPerTick),
      m_ThreadHandle(tl_EndMark.m_Life), m_ThreadId(GetCurrentThreadId())
{
    if (kind >= 0 && kind < e_KindCount)
        Instances().m_KindPositions[kind] = -1;
    GetCalibration();
    m_FrameStartId = GetFunctionId("PerformanceAnalyzerFrameStart");
    m_ProcessFrameId = GetFunctionId("PerformanceAnalyzerProcessFrameStart");
    m_CategoryId = GetFunctionId("ANALYZER_CATEGORY");
    GetFunctionId("InFrame");
}

PerformanceAnalyzer::~PerformanceAnalyzer()
{
    if (m_Frames)
        g_RingBytes.fetch_sub(m_Frames->Bytes(), std::memory_order_relaxed);
    // Only the owner forgets its analyzer; a thread deleting others' keeps its own.
    if (tl_Analyzer == this)
        tl_Analyzer = nullptr;
}

PerformanceAnalyzer* PerformanceAnalyzer::CreateForThread(int32_t kind, uint32_t frames, uint32_t eventsPerFrame)
{
    if (tl_Analyzer != nullptr)
    {
        if (kind != e_MainThread)
            Report("!tl_Analyzer", 240);
        return tl_Analyzer;
    }
    InstanceList& list = Instances();
    ScopedLock lock(list.m_Lock);
    PerformanceAnalyzer* analyzer = new PerformanceAnalyzer(frames, eventsPerFrame, kind);
    tl_Analyzer = analyzer;
    if (list.m_Instances == nullptr)
    {
        list.m_Instances = new std::vector<PerformanceAnalyzer*>();
        list.m_Instances->reserve(k_InstanceCapacity);
    }
    std::vector<PerformanceAnalyzer*>& instances = *list.m_Instances;
    int32_t position;
    if (kind == e_MainThread)
    {
        if (!instances.empty())
            Report("g_Instances->empty()", 262);
        instances.push_back(analyzer);
        position = static_cast<int32_t>(instances.size() - 1);
    }
    else if (kind == e_RenderThread && instances.size() >= 2)
    {
        // The display expects the render thread at position 1.
        PerformanceAnalyzer* moved = instances[1];
        instances.push_back(moved);
        moved->m_nIndex = static_cast<int32_t>(instances.size() - 1);
        if (moved->m_Kind >= 0 && moved->m_Kind < e_KindCount && moved->m_Kind != e_JobMasterThread)
            list.m_KindPositions[moved->m_Kind] = moved->m_nIndex;
        instances[1] = analyzer;
        position = 1;
    }
    else
    {
        instances.push_back(analyzer);
        position = static_cast<int32_t>(instances.size() - 1);
    }
    analyzer->m_nIndex = position;
    if (kind >= 0 && kind < e_KindCount && kind != e_JobMasterThread)
        list.m_KindPositions[kind] = position;
    char name[64];
    std::snprintf(name, sizeof(name), "%d_thread_%x", position, analyzer->m_ThreadId);
    analyzer->m_Name = name;
    return analyzer;
}

PerformanceAnalyzer* PerformanceAnalyzer::GetThreadAnalyzer()
{
    if (tl_Analyzer != nullptr)
        return tl_Analyzer;
    return CreateForThread(e_OtherThread, 64, 64);
}

PerformanceAnalyzer* PerformanceAnalyzer::ResetThreadAnalyzer(int32_t kind, uint32_t frames, uint32_t eventsPerFrame)
{
    if (PerformanceAnalyzer* old = tl_Analyzer)
    {
        InstanceList& list = Instances();
        {
            ScopedLock lock(list.m_Lock);
            if (list.m_Instances != nullptr)
            {
                auto found = std::find(list.m_Instances->begin(), list.m_Instances->end(), old);
                if (found != list.m_Instances->end())
                    list.m_Instances->erase(found);
            }
        }
        delete old;
    }
    return CreateForThread(kind, frames, eventsPerFrame);
}

void PerformanceAnalyzer::GetAllAnalyzers(std::vector<PerformanceAnalyzer*>& o_Analyzers)
{
    InstanceList& list = Instances();
    ScopedLock lock(list.m_Lock);
    if (list.m_Instances != nullptr)
        o_Analyzers = *list.m_Instances;
    else
        o_Analyzers.clear();
}

int32_t PerformanceAnalyzer::GetLatestAnalyzerPosition(int32_t kind)
{
    if (kind < 0 || kind >= e_KindCount)
        return -1;
    InstanceList& list = Instances();
    ScopedLock lock(list.m_Lock);
    return list.m_KindPositions[kind];
}

void PerformanceAnalyzer::CollectEndedAnalyzers()
{
    const double msPerTick = GetCalibration().m_MsPerTick;
    const double now = static_cast<double>(GetPerformanceCount()) * msPerTick;
    InstanceList& list = Instances();
    ScopedLock lock(list.m_Lock);
    if (!list.m_CollectStarted)
    {
        list.m_CollectStarted = true;
        list.m_LastCollectMs = now;
        return;
    }
    if (now - list.m_LastCollectMs < k_CollectIntervalMs)
        return;
    const size_t countBefore = list.m_Instances != nullptr ? list.m_Instances->size() : 0;
    if (countBefore > 2)
    {
        std::vector<PerformanceAnalyzer*>& instances = *list.m_Instances;
        int32_t deleted = 0;
        for (size_t i = 2; i < instances.size();)
        {
            PerformanceAnalyzer* analyzer = instances[i];
            if (analyzer != nullptr && !analyzer->IsThreadAlive(now))
            {
                instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(i));
                delete analyzer;
                ++deleted;
            }
            else
                ++i;
            if (deleted != 0 && dbShouldOutput(dbCODEWARNING, CodeName::Analyzer))
                dbPrintf(dbCODEWARNING, CodeName::Analyzer, "Analizer delete count: %d\n", deleted);
        }
    }
    if (dbShouldOutput(dbCODEWARNING, CodeName::Analyzer))
        dbPrintf(dbCODEWARNING, CodeName::Analyzer, "Analizer Memory Usage: %d KB with %d analizers active\n",
                 static_cast<int32_t>(g_RingBytes.load(std::memory_order_relaxed) / 1024), static_cast<int32_t>(countBefore));
    list.m_LastCollectMs = static_cast<double>(GetPerformanceCount()) * msPerTick;
}

void PerformanceAnalyzer::DeleteAllAnalyzers()
{
    InstanceList& list = Instances();
    ScopedLock lock(list.m_Lock);
    if (list.m_Instances == nullptr)
        return;
    for (PerformanceAnalyzer*& analyzer : *list.m_Instances)
    {
        delete analyzer;
        analyzer = nullptr;
    }
    list.m_Instances->clear();
}

bool PerformanceAnalyzer::IsThreadAlive(double nowMs) const
{
    if (m_nIndex <= 1)
        return true;
    const bool ended = m_ThreadHandle && m_ThreadHandle->m_Ended.load(std::memory_order_acquire);
    return !(ended && nowMs - GetLastFrameMs() >= k_EndedThreadGraceMs);
}

double PerformanceAnalyzer::GetCurrentMs() const
{
    return static_cast<double>(GetPerformanceCount()) * m_MsPerTick;
}

void PerformanceAnalyzer::SetName(const char* name)
{
    ScopedLock lock(m_Lock);
    m_Name = name != nullptr ? name : "";
}

std::string PerformanceAnalyzer::GetName() const
{
    ScopedLock lock(m_Lock);
    return m_Name;
}

// ---- Recording and frame processing ----

void PerformanceAnalyzer::Record(uint32_t functionId, int32_t category, uint8_t kind)
{
    Ring& ring = *m_Frames;
    FrameRange& range = ring.m_Ranges[ring.m_Current];
    Event& event = ring.m_Events[range.end % ring.m_Capacity];
    event.time = GetPerformanceCount();
    event.m_funcID = functionId;
    event.partner = 0;
    event.m_catID = static_cast<uint8_t>(category);
    event.kind = kind;
    ++range.end;
}

void PerformanceAnalyzer::CreateBuffers()
{
    const uint32_t perFrame = m_nEventsPerFrame / k_EventsPerStatsRecord;
    if (!m_Stats)
        m_Stats = std::make_unique<StatsTables>(perFrame, m_nFrames);
    if (!m_Frames)
    {
        m_Frames = std::make_unique<Ring>(m_nFrames, m_nEventsPerFrame);
        g_RingBytes.fetch_add(m_Frames->Bytes(), std::memory_order_relaxed);
    }
}

void PerformanceAnalyzer::ProcessFrame()
{
    const int64_t t0 = GetPerformanceCount();
    {
        ScopedLock lock(m_Lock);
        const bool requested = m_bEnableRequested.load(std::memory_order_relaxed);
        if (requested != m_bEnabled)
        {
            m_bEnabled = requested;
            if (requested)
            {
                CreateBuffers();
                EnterZone(m_FrameStartId, static_cast<int32_t>(m_FrameStartCategory));
            }
            else if (m_Frames)
            {
                // The frame in progress is dropped: it starts again empty.
                const uint64_t previousEnd = m_Frames->m_Ranges[m_Frames->m_Previous].end;
                m_Frames->m_Ranges[m_Frames->m_Current] = FrameRange{previousEnd, previousEnd};
            }
        }
        if (m_bEnabled)
        {
            LeaveZone(m_FrameStartId, static_cast<int32_t>(m_FrameStartCategory));
            ProcessEvents(m_nCurrentFrame, t0);
            m_nFramesRecorded = std::min(m_nFramesRecorded + 1, m_nFrames);
            m_nPreviousFrame = m_nCurrentFrame;
            m_nCurrentFrame = (m_nCurrentFrame + 1) % m_nFrames;
            Ring& ring = *m_Frames;
            const uint64_t end = ring.m_Ranges[ring.m_Current].end;
            ring.m_Previous = ring.m_Current;
            ring.m_Current = (ring.m_Current + 1) % ring.m_Slots;
            ring.m_Ranges[ring.m_Current] = FrameRange{end, end};
            ++ring.m_FrameCounter;
            ++m_nFrameCount;
            EnterZone(m_FrameStartId, static_cast<int32_t>(m_FrameStartCategory));
        }
    }
    const int64_t t1 = GetPerformanceCount();
    const double msPerTick = GetCalibration().m_MsPerTick;
    m_LastProcessMs.store(static_cast<double>(t1 - t0) * msPerTick, std::memory_order_relaxed);
    m_LastFrameMs.store(static_cast<double>(t1) * msPerTick, std::memory_order_relaxed);
}

void PerformanceAnalyzer::ReportBusyFrame(uint32_t frame, uint32_t eventCount)
{
    if (dbShouldOutput(dbCODEWARNING, CodeName::Analyzer))
        dbPrintf(dbCODEWARNING, CodeName::Analyzer, "Too many events (%d)\n", static_cast<int32_t>(eventCount));
    if (!dbShouldOutput(dbCODEERROR, CodeName::Analyzer))
        return;
    // Ordered by (category, function id), so that of equal counts the first in that order wins.
    std::map<uint64_t, uint32_t> counts;
    Ring& ring = *m_Frames;
    const FrameRange range = ring.m_Ranges[frame];
    for (uint64_t k = 0; k < eventCount; ++k)
    {
        const Event& event = ring.At(range, k);
        ++counts[(uint64_t(event.m_catID) << 32) | event.m_funcID];
    }
    uint64_t busiest = 0;
    uint32_t most = 0;
    for (const auto& [key, count] : counts)
    {
        if (count > most)
        {
            most = count;
            busiest = key;
        }
    }
    dbPrintf(dbCODEERROR, CodeName::Analyzer, "Too many events (%d) for category %d, function %d\n",
             static_cast<int32_t>(most), static_cast<int32_t>(busiest >> 32), static_cast<int32_t>(busiest & 0xFFFFFFFFu));
}

void PerformanceAnalyzer::ProcessEvents(uint32_t frame, int64_t processStart)
{
    if (!m_Stats || !m_Frames)
    {
        Report("m_FunctionStatsLookup && m_FunctionStats && m_FreeFunctionStatsIndices && m_Frames", 400);
        return;
    }
    Ring& ring = *m_Frames;
    const FrameRange range = ring.m_Ranges[frame];
    if (range.end == range.start)
        return;

    // The records this slot held m_nFrames frames ago go back to the free list.
    StatsTables& stats = *m_Stats;
    auto first = stats.m_Lookup.lower_bound(uint64_t(frame) << 32);
    auto last = stats.m_Lookup.lower_bound(uint64_t(frame + 1) << 32);
    for (auto it = first; it != last; ++it)
        stats.m_FreeIndices.push_back(it->second);
    stats.m_Lookup.erase(first, last);

    m_stack.clear();
    const uint64_t total = range.end - range.start;
    const uint32_t n = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    if (n > tl_MostEventsSeen)
    {
        tl_MostEventsSeen = n;
        if (n > k_ReportedEventCount)
            ReportBusyFrame(frame, n);
    }

    for (uint32_t k = 0; k < n; ++k)
    {
        Event& event = ring.At(range, k);
        if (event.kind == e_Enter)
        {
            GetStatsUnchecked(frame, event.m_funcID, event.m_catID).depth += 1;
            m_stack.push_back(k);
            continue;
        }
        if (event.kind != e_Leave)
            continue;
        // A leave without its enter (zones opened before profiling started, or code that leaves
        // a zone it never entered) is reported and skipped; the open zones stay as they are.
        if (m_stack.empty())
        {
            Report("m_nSize", 420);
            continue;
        }
        Event& enter = ring.At(range, m_stack.back());
        if (enter.m_funcID != event.m_funcID)
        {
            Report("events[m_stack.Back()].m_funcID == events[i].m_funcID", 426);
            continue;
        }
        if (enter.m_catID != event.m_catID)
        {
            Report("events[m_stack.Back()].m_catID == events[i].m_catID", 431);
            continue;
        }
        const int64_t d = event.time - enter.time;
        enter.partner = static_cast<uint16_t>(k);
        event.partner = static_cast<uint16_t>(m_stack.back());
        int64_t childTime;
        {
            FunctionStats& record = GetStatsUnchecked(frame, event.m_funcID, event.m_catID);
            if (record.depth == 1)
                record.time += d;
            record.count += 1;
            childTime = record.currentChildTime;
            record.currentChildTime = 0;
            record.depth -= 1;
        }
        {
            FunctionStats& categoryRecord = GetStatsUnchecked(frame, m_CategoryId, event.m_catID);
            categoryRecord.count += 1;
            categoryRecord.time += d - childTime;
        }
        m_stack.pop_back();
        if (!m_stack.empty())
        {
            const Event& parent = ring.At(range, m_stack.back());
            FunctionStats& parentRecord = GetStatsUnchecked(frame, parent.m_funcID, parent.m_catID);
            parentRecord.childTime += d;
            parentRecord.currentChildTime += d;
        }
    }

    FunctionStats& process = GetStatsUnchecked(frame, m_ProcessFrameId, static_cast<int32_t>(m_ProcessFrameCategory));
    process.count = 1;
    process.time = GetPerformanceCount() - processStart;
}

PerformanceAnalyzer::FunctionStats& PerformanceAnalyzer::GetFunctionStats(uint32_t frame, uint32_t functionId,
                                                                          int32_t category)
{
    if (!m_Stats)
    {
        Report("m_FunctionStatsLookup && m_FunctionStats && m_FreeFunctionStatsIndices", 470);
        m_Scratch = FunctionStats{};
        return m_Scratch;
    }
    return GetStatsUnchecked(frame, functionId, category);
}

PerformanceAnalyzer::FunctionStats& PerformanceAnalyzer::GetStatsUnchecked(uint32_t frame, uint32_t functionId,
                                                                           int32_t category)
{
    StatsTables& stats = *m_Stats;
    const uint64_t key = StatsKey(frame, functionId, category);
    auto found = stats.m_Lookup.find(key);
    if (found != stats.m_Lookup.end())
    {
        if (found->second >= stats.m_Records.size())
        {
            Report("nIdx < m_nSize", 485);
            m_Scratch = FunctionStats{};
            return m_Scratch;
        }
        return stats.m_Records[found->second];
    }
    if (stats.m_Lookup.size() >= stats.m_Pool.m_Capacity)
    {
        // The pool holds the statistics of S zones per frame on average; beyond that the zone
        // goes uncounted rather than into a missing node.
        Report("mem\nContainer is out of memory.\n", 495);
        m_Scratch = FunctionStats{};
        return m_Scratch;
    }
    uint32_t index;
    if (!stats.m_FreeIndices.empty())
    {
        index = stats.m_FreeIndices.back();
        stats.m_FreeIndices.pop_back();
    }
    else
    {
        stats.m_Records.push_back(FunctionStats{});
        index = static_cast<uint32_t>(stats.m_Records.size() - 1);
    }
    stats.m_Lookup.emplace(key, index);
    stats.m_Records[index] = FunctionStats{};
    return stats.m_Records[index];
}

PerformanceAnalyzer::FrameEvents PerformanceAnalyzer::GetFrameEvents(uint32_t frame) const
{
    FrameEvents view;
    if (!m_Frames)
    {
        Report("m_Frames", 520);
        return view;
    }
    view.events = m_Frames->m_Events.get();
    view.range = m_Frames->m_Ranges[frame % m_Frames->m_Slots];
    view.capacity = m_Frames->m_Capacity;
    return view;
}

void PerformanceAnalyzer::UpdateIntactFrames()
{
    if (m_nFrameCount < m_nFrames || !m_Frames)
        return;
    const Ring& ring = *m_Frames;
    const uint32_t n = std::min(ring.m_FrameCounter, ring.m_Slots);
    uint64_t sum = 0;
    uint32_t slot = ring.m_Current;
    uint32_t previousSlot = ring.m_Previous;
    for (uint32_t i = 0; i < n; ++i)
    {
        const FrameRange& range = ring.m_Ranges[slot];
        sum += range.end - range.start;
        if (sum > ring.m_Capacity)
        {
            m_nOldestIntactFrame = previousSlot;
            m_nFramesRecorded = i >= 1 ? i - 1 : 0;
            return;
        }
        previousSlot = slot;
        slot = slot == 0 ? n - 1 : slot - 1;
    }
    m_nFramesRecorded = n;
    m_nOldestIntactFrame = (m_nOldestIntactFrame + 1) % ring.m_Slots;
}

// ---- Process-wide helpers ----

double PerformanceAnalyzer::TicksToMilliseconds(int64_t startTicks, int64_t endTicks)
{
    return static_cast<double>(endTicks - startTicks) / (GetCalibration().m_TicksPerSecond * 0.001);
}

double PerformanceAnalyzer::TicksToMicroseconds(int64_t startTicks, int64_t endTicks)
{
    return static_cast<double>(endTicks - startTicks) / (GetCalibration().m_TicksPerSecond * 0.000001);
}

std::string PerformanceAnalyzer::FormatTicks(int64_t ticks)
{
    if (ticks == 0)
        return "0";
    const Calibration& calibration = GetCalibration();
    std::string text;
    char part[64];
    const struct
    {
        double seconds;
        const char* format;
    } units[] = {{3600.0, "%dh "}, {60.0, "%dm "}, {1.0, "%ds "}};
    for (const auto& unit : units)
    {
        const int32_t count = static_cast<int32_t>(static_cast<double>(ticks) * calibration.m_SecondsPerTick / unit.seconds);
        if (count == 0)
            continue;
        std::snprintf(part, sizeof(part), unit.format, count);
        text += part;
        ticks -= static_cast<int64_t>(static_cast<double>(count) * calibration.m_TicksPerSecond * unit.seconds);
    }
    const double ms = TicksToMilliseconds(0, ticks);
    const double us = TicksToMicroseconds(0, ticks);
    if (ms > 1.0)
        std::snprintf(part, sizeof(part), "%.2fms", ms);
    else if (us >= 0.01)
        std::snprintf(part, sizeof(part), "%.2fus", us);
    else if (ticks != 0)
        std::snprintf(part, sizeof(part), "%" PRId64 "c", ticks);
    else
        part[0] = '\0';
    text += part;
    return text;
}

void PerformanceAnalyzer::CountAllocation(uint32_t bytes)
{
    g_AllocationCount.fetch_add(1, std::memory_order_relaxed);
    g_AllocatedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void PerformanceAnalyzer::CountRelease(uint32_t bytes)
{
    g_AllocationCount.fetch_sub(1, std::memory_order_relaxed);
    g_AllocatedBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

uint32_t PerformanceAnalyzer::GetAllocationCount()
{
    return g_AllocationCount.load(std::memory_order_relaxed);
}

uint32_t PerformanceAnalyzer::GetAllocatedBytes()
{
    return g_AllocatedBytes.load(std::memory_order_relaxed);
}

uint32_t PerformanceAnalyzer::GetEventRingBytes()
{
    return g_RingBytes.load(std::memory_order_relaxed);
}

void PerformanceAnalyzer::PauseExternalProfiler() {}

void PerformanceAnalyzer::ResumeExternalProfiler() {}

void PerformanceAnalyzer::InitializeThreadBuffers(uint32_t kind, uint32_t frames, uint32_t eventsPerFrame)
{
    ResetThreadAnalyzer(static_cast<int32_t>(kind), frames, eventsPerFrame);
}

void PerformanceAnalyzer::RegisterThreadName(const char* name)
{
    GetThreadAnalyzer()->SetName(name);
}

// ---- Zone names ----

uint32_t PerformanceAnalyzer::GetFunctionId(const char* name)
{
    return GetFunctionIdEx(name, false);
}

uint32_t PerformanceAnalyzer::GetFunctionIdEx(const char* name, bool copyName)
{
    ZoneNameRegistry* registry = GetZoneNames();
    return registry ? registry->GetFunctionId(name, copyName) : 0;
}

const char* PerformanceAnalyzer::GetFunctionName(uint32_t functionId)
{
    ZoneNameRegistry* registry = GetZoneNames();
    return registry ? registry->GetFunctionName(functionId) : "";
}

uint32_t StringManager::Printf(const char* format, ...)
{
    constexpr int k_MaxLength = 4095;
    char buffer[k_MaxLength + 1];
    buffer[0] = '\0';
    if (format == nullptr)
        HandleAssert("format != 0", "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/StringManager", 17,
                     e_AssertSilent);
    else
    {
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        va_end(arguments);
        // vsnprintf has cut and terminated the text already.
        if (length > k_MaxLength)
            HandleAssert("nLen <= nMaxLen\nString too long\n",
                         "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/StringManager", 24, e_AssertSilent);
        else if (length < 0)
            buffer[0] = '\0';
    }
    return PerformanceAnalyzer::GetFunctionIdEx(buffer, true);
}

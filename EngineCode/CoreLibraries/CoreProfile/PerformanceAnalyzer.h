#pragma once
// The hierarchical profiler. Every thread owns one analyzer that records enter and leave events
// of named zones, stamped with the performance counter, into a ring of frames; once per pass of
// the thread's loop (ProcessFrame) the finished frame becomes per-zone statistics: calls,
// inclusive time, time in direct children, and self time per category (the pseudo zone
// "ANALYZER_CATEGORY"). The statistics of the last frames stay readable for the analyzer display.
//
// A profiled scope caches its zone id per thread (GetFunctionId), takes the thread's analyzer
// (GetThreadAnalyzer) and brackets its body with EnterZone / LeaveZone using the same id and
// category on every exit path.
//
// Cost: profiling is off until SetEnabled asks for it; while off, EnterZone and LeaveZone are
// one flag test. While on they read the counter and write one 16-byte event into the ring that
// was allocated when profiling was first switched on: no lock, no allocation.
//
// Threads: only the owning thread enters and leaves zones and calls ProcessFrame. Other threads
// may call SetEnabled (an atomic request applied at the owner's next ProcessFrame) and read the
// statistics, names and counters while holding GetLock(). The instance list has its own lock.
//
// The class is itself the analyzer; `PerformanceAnalyzer::Analyzer` names the same class, so
// that callers can write either form.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PerformanceAnalyzer
{
public:
    using Analyzer = PerformanceAnalyzer;

    // Thread kinds; the display finds the main thread at position 0 of the instance list and the
    // render thread at position 1.
    enum Kind : int32_t
    {
        e_MainThread = 0,
        e_RenderThread = 1,
        e_JobMasterThread = 2,
        e_OtherThread = 3,
        e_EngineThread = 4,
        e_KindCount = 5,
    };

    // The statistics of one zone in one frame.
    struct FunctionStats
    {
        int64_t time;             // inclusive ticks, added when the outermost open call ends
        uint32_t count;           // calls that ended in the frame
        int64_t childTime;        // ticks in direct child zones over the frame
        int64_t currentChildTime; // ticks of direct children of the call now open
        int32_t depth;            // calls now open (recursion depth)
    };

    enum EventKind : uint8_t
    {
        e_Enter = 0,
        e_Leave = 1,
    };

    // One record of the ring.
    struct Event
    {
        int64_t time;     // performance-counter ticks
        uint32_t m_funcID;
        uint16_t partner; // index within the frame of the matching event, filled by ProcessFrame
        uint8_t m_catID;  // low 8 bits of the category
        uint8_t kind;     // EventKind
    };
    static_assert(sizeof(Event) == 16, "an event is 16 bytes");

    // Running event numbers of one frame slot (not reduced modulo the capacity).
    struct FrameRange
    {
        uint64_t start;
        uint64_t end;
    };

    // A frame of the ring as the display reads it: event number k lies at
    // events[(range.start + k) % capacity].
    struct FrameEvents
    {
        const Event* events = nullptr;
        FrameRange range{0, 0};
        uint64_t capacity = 0;
        uint32_t Count() const { return static_cast<uint32_t>(range.end - range.start); }
        const Event& At(uint32_t k) const { return events[(range.start + k) % capacity]; }
    };

    // ---- Analyzers of threads ----

    // The calling thread's analyzer, created with (e_OtherThread, 64, 64) when it has none.
    static Analyzer* GetThreadAnalyzer();
    // Destroys the calling thread's analyzer (after taking it out of the instance list), then
    // creates a new one. The main, render, engine and job-manager master threads call it first
    // thing with (0 / 1 / 4 / 2, 512, 4096). A main-thread analyzer expects the list empty.
    static Analyzer* ResetThreadAnalyzer(int32_t kind, uint32_t frames, uint32_t eventsPerFrame);
    // A copy of the instance list, taken under its lock.
    static void GetAllAnalyzers(std::vector<Analyzer*>& o_Analyzers);
    // The list position of the latest analyzer of a kind when it registered (-1: none; job
    // masters are not tracked).
    static int32_t GetLatestAnalyzerPosition(int32_t kind);
    // At most once every 100 s: deletes the analyzers from list position 2 on whose thread has
    // ended and whose last frame lies 10 s or more back, and logs the rings' memory. The first
    // call only starts the 100 s.
    static void CollectEndedAnalyzers();
    // Deletes every analyzer and empties the list. Their threads must not use them afterwards;
    // the calling thread's own analyzer is forgotten, so it gets a new one on its next request.
    static void DeleteAllAnalyzers();

    // ---- Zone names (see ZoneNameRegistry) ----

    // The id of the zone name, registering it on first use: dense ids from 1, the same id for
    // equal texts (compared case-sensitively) from any thread; 0 for a null name. `name` must
    // stay valid for the life of the process (a literal). Takes a lock; any thread.
    static uint32_t GetFunctionId(const char* name);
    // The same; with `copyName` the registry keeps its own copy of a new name, so the text
    // need not outlive the call.
    static uint32_t GetFunctionIdEx(const char* name, bool copyName);
    // The display name of an id: the text after the first "PerformanceAnalyzer::" of the
    // registered name, or the whole name; "" for 0 and for ids never issued. The text lives as
    // long as the process. Takes the lock shared; any thread.
    static const char* GetFunctionName(uint32_t functionId);

    // ---- Recording (owning thread only) ----

    void EnterZone(uint32_t functionId, int32_t category)
    {
        if (m_bEnabled)
            Record(functionId, category, e_Enter);
    }
    void LeaveZone(uint32_t functionId, int32_t category)
    {
        if (m_bEnabled)
            Record(functionId, category, e_Leave);
    }
    // Once per pass of the owning thread's loop: applies a pending enable request and turns the
    // finished frame into statistics.
    void ProcessFrame();

    // ---- Control and reading (any thread) ----

    // Asks for profiling on or off; applied at the owner's next ProcessFrame.
    void SetEnabled(bool enabled) { m_bEnableRequested.store(enabled, std::memory_order_relaxed); }
    void SetName(const char* name);
    // The statistics of a zone in a frame slot, created zeroed when missing. Caller holds GetLock()
    // (the owner inside ProcessFrame holds it already). The reference is valid until the next
    // call that may create a record.
    FunctionStats& GetFunctionStats(uint32_t frame, uint32_t functionId, int32_t category);
    // The events of a frame slot; reported ("m_Frames") and empty before the ring exists.
    FrameEvents GetFrameEvents(uint32_t frame) const;
    // Recomputes the oldest frame whose events are still wholly in the ring and the number of
    // frames recorded. Caller holds GetLock().
    void UpdateIntactFrames();
    // False only for an analyzer from list position 2 on whose thread has ended and whose last
    // frame processing lies `nowMs` - 10000 or earlier.
    bool IsThreadAlive(double nowMs) const;
    // The performance counter in milliseconds.
    double GetCurrentMs() const;

    Mutex& GetLock() { return m_Lock; }
    std::string GetName() const;
    int32_t GetKind() const { return m_Kind; }
    int32_t GetIndex() const { return m_nIndex; }
    uint32_t GetThreadId() const { return m_ThreadId; }
    uint32_t GetFrameCapacity() const { return m_nFrames; }
    uint32_t GetEventsPerFrame() const { return m_nEventsPerFrame; }
    uint32_t GetCurrentFrame() const { return m_nCurrentFrame; }
    uint32_t GetPreviousFrame() const { return m_nPreviousFrame; }
    uint32_t GetFramesRecorded() const { return m_nFramesRecorded; }
    uint32_t GetOldestIntactFrame() const { return m_nOldestIntactFrame; }
    uint32_t GetFrameCount() const { return m_nFrameCount; }
    uint32_t GetCategoryId() const { return m_CategoryId; }
    uint32_t GetFrameStartId() const { return m_FrameStartId; }
    uint32_t GetProcessFrameId() const { return m_ProcessFrameId; }
    bool IsEnabled() const { return m_bEnabled; }
    double GetLastFrameMs() const { return m_LastFrameMs.load(std::memory_order_relaxed); }
    double GetLastProcessMs() const { return m_LastProcessMs.load(std::memory_order_relaxed); }

    // ---- Process-wide figures and helpers ----

    // (end - start) in milliseconds / microseconds of the performance counter.
    static double TicksToMilliseconds(int64_t startTicks, int64_t endTicks);
    static double TicksToMicroseconds(int64_t startTicks, int64_t endTicks);
    // "1h 2m 3s 4.50ms": each of hours, minutes and seconds only when not 0, then the rest in
    // ms (above 1 ms), µs (from 0.01 µs) or raw ticks ("%lldc"); "0" for 0.
    static std::string FormatTicks(int64_t ticks);
    // Atomic counters of the profiler's own allocations; any thread.
    static void CountAllocation(uint32_t bytes);
    static void CountRelease(uint32_t bytes);
    static uint32_t GetAllocationCount();
    static uint32_t GetAllocatedBytes();
    // Bytes held by all event rings (capacity × 16 + slots × 20 each).
    static uint32_t GetEventRingBytes();
    // Pause and resume an attached sampling profiler; none can attach on this platform, so they
    // do nothing. Touch no analyzer.
    static void PauseExternalProfiler();
    static void ResumeExternalProfiler();

    // ---- Older names of the calls above, kept for existing callers ----

    // ResetThreadAnalyzer(kind, frames, eventsPerFrame).
    static void InitializeThreadBuffers(uint32_t kind, uint32_t frames, uint32_t eventsPerFrame);
    // Names the calling thread's analyzer (the text is copied).
    static void RegisterThreadName(const char* name);
    // ProcessFrame.
    void MarkFrame() { ProcessFrame(); }

    virtual ~PerformanceAnalyzer();
    PerformanceAnalyzer(const PerformanceAnalyzer&) = delete;
    PerformanceAnalyzer& operator=(const PerformanceAnalyzer&) = delete;

    struct ThreadLife; // shared with the owning thread, which marks it when it ends

private:
    struct Ring;
    struct StatsTables; // the lookup (nodes from a fixed pool), the records and their free list

    PerformanceAnalyzer(uint32_t frames, uint32_t eventsPerFrame, int32_t kind);
    static Analyzer* CreateForThread(int32_t kind, uint32_t frames, uint32_t eventsPerFrame);
    void Record(uint32_t functionId, int32_t category, uint8_t kind);
    void CreateBuffers();
    void ProcessEvents(uint32_t frame, int64_t processStart);
    void ReportBusyFrame(uint32_t frame, uint32_t eventCount);
    FunctionStats& GetStatsUnchecked(uint32_t frame, uint32_t functionId, int32_t category);

    int64_t m_Frequency;
    double m_MsPerTick;
    uint32_t m_nFrames;
    uint32_t m_nEventsPerFrame;
    int32_t m_Kind;
    std::unique_ptr<Ring> m_Frames;
    std::unique_ptr<StatsTables> m_Stats;
    uint32_t m_nCurrentFrame = 0;
    uint32_t m_nFramesRecorded = 0;
    uint32_t m_nOldestIntactFrame = 0;
    uint32_t m_nPreviousFrame = 0;
    uint32_t m_nFrameCount = 0;
    uint32_t m_FrameStartId = 0;
    uint32_t m_FrameStartCategory = CodeName::PerformanceAnalyzerFrameStart;
    uint32_t m_CategoryId = 0;
    uint32_t m_ProcessFrameId = 0;
    uint32_t m_ProcessFrameCategory = CodeName::PerformanceAnalyzerProcessFrameStart;
    bool m_bEnabled = false;
    std::atomic<bool> m_bEnableRequested{false};
    std::vector<uint32_t> m_stack;
    mutable Mutex m_Lock;
    int32_t m_nIndex = -1;
    std::string m_Name;
    int64_t m_StartTicks;
    double m_StartMs;
    std::atomic<double> m_LastFrameMs{0.0};
    std::atomic<double> m_LastProcessMs{0.0};
    std::shared_ptr<ThreadLife> m_ThreadHandle;
    uint32_t m_ThreadId;
    FunctionStats m_Scratch{}; // handed out when the lookup's pool is exhausted
};

#pragma once
// The profiler as the engine's low layers see it: a per-thread analyzer into which code marks
// the beginning and end of named zones. Zone names are registered once and then referred to by
// a small id that call sites cache per thread.
//
// Profiling is off in this build: entering and leaving a zone records nothing and costs one
// call. The id table is real, so cached ids stay stable for the life of the process.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"

#include <cstdint>

class PerformanceAnalyzer
{
public:
    // Number of distinct zone names the id table holds; further names get id 0.
    static constexpr uint32_t k_MaxFunctionIds = 256;

    // The calling thread's analyzer, created on first use; never null. Lives as long as the thread.
    static PerformanceAnalyzer* GetThreadAnalyzer();

    // The id of the zone name, registering it on first use: 1 and up, the same id for equal
    // texts from any thread; 0 when the table is full (callers then ask again next time).
    // `name` must stay valid for the life of the process (a literal). Takes a lock; any thread.
    static uint32_t GetFunctionId(const char* name);

    // Zone begin and end on this thread's analyzer. Only the owning thread calls them.
    void EnterZone(uint32_t functionId, CodeName::CodeNameEnum codeName);
    void LeaveZone(uint32_t functionId, CodeName::CodeNameEnum codeName);

    // Sizes the calling thread's event buffers before its first zone (the job manager's master
    // threads ask for 2, 512 and 4096). Calling thread only.
    static void InitializeThreadBuffers(uint32_t bufferCount, uint32_t eventsPerBuffer, uint32_t bytesPerBuffer);
    // Names the calling thread in the captures; `name` stays valid for the thread's life.
    static void RegisterThreadName(const char* name);
    // Ends one round of the calling thread's work (threads without a frame mark one per round).
    void MarkFrame();

private:
    PerformanceAnalyzer() = default;
};

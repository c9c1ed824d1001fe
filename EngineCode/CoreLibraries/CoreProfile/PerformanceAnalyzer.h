#pragma once
// The profiler as the engine's low layers see it: a per-thread analyzer into which code marks
// the beginning and end of named zones. Zone names are registered once and then referred to by
// a small id that call sites cache per thread.
//
// Profiling is off in this build: entering and leaving a zone records nothing and costs one
// call. The id table is real (ZoneNameRegistry), so cached ids stay stable for the life of the
// process.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"

#include <cstdint>

class PerformanceAnalyzer
{
public:
    // The calling thread's analyzer, created on first use; never null. Lives as long as the thread.
    static PerformanceAnalyzer* GetThreadAnalyzer();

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

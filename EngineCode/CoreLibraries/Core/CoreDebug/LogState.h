#pragma once
// The log state record and the filter that decides which messages are written. The
// configuration loader and the run-time setters work on this record under its mutex.
//
// The filter's answer for every code name and every level 0..8 is kept in a table of pass
// masks, rebuilt under the mutex by every setter, so that deciding on a message costs one load.
// Levels outside 0..8, categories outside the code-name table and an unknown output mode take
// the full decision (_dbShouldOutput) instead.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace zrDebugInternals
{
constexpr uint32_t k_CategorySlots = 128;
constexpr uint32_t k_CategoryNameLength = 48;
constexpr uint32_t k_LineBufferSize = 32768;
constexpr int32_t k_LevelCount = 9;

enum dbOutputMode : int32_t
{
    e_OutputInclusive = 0,
    e_OutputExclusive = 1,
    e_OutputSelect = 2,
};

struct dbDebugState
{
    int32_t m_ThresholdLevel = 0;
    int32_t nOutputMode = e_OutputInclusive;
    // An empty first character ends the list; names are compared over 48 characters and are
    // always stored with their terminator (at most 47 characters).
    char m_CategoryNames[k_CategorySlots][k_CategoryNameLength] = {};
    int32_t m_CategoryLevels[k_CategorySlots] = {};
    // Read without the lock after every message, so atomic.
    std::atomic<int32_t> m_PrintFlush{0};
    int32_t m_DebuggerOutput = 0;
    char m_LineBuffer[k_LineBufferSize] = {};
    int32_t m_LastLevel = dbINTERNAL;
    char m_LastMessage[k_LineBufferSize] = {};
    uint32_t m_RepeatCount = 0;
    bool m_ShowImportant = false;
    Mutex m_Mutex;

    // Bit n of entry c: a message of level n in category c passes. Valid only while
    // m_PassMaskValid is set; written under m_Mutex, read by anyone.
    std::atomic<uint16_t> m_PassMask[e_CodeNamesCount] = {};
    std::atomic<bool> m_PassMaskValid{false};

    // Back to the values of a newly built record, the mutex aside. The caller holds m_Mutex.
    void Reset()
    {
        m_PassMaskValid.store(false, std::memory_order_release);
        m_ThresholdLevel = 0;
        nOutputMode = e_OutputInclusive;
        std::memset(m_CategoryNames, 0, sizeof(m_CategoryNames));
        std::memset(m_CategoryLevels, 0, sizeof(m_CategoryLevels));
        m_PrintFlush.store(0);
        m_DebuggerOutput = 0;
        m_LineBuffer[0] = '\0';
        m_LastLevel = dbINTERNAL;
        m_LastMessage[0] = '\0';
        m_RepeatCount = 0;
        m_ShowImportant = false;
        for (std::atomic<uint16_t>& mask : m_PassMask)
            mask.store(0, std::memory_order_relaxed);
    }
};

// The state, or null while none is live (before dbInit, after dbShutdown). A shut-down state
// keeps its static storage, so a caller that read it just before the shutdown touches no
// destroyed object; the next dbInit resets it.
dbDebugState* dbGetState();

// Recomputes the pass masks from the settings. The caller holds the state mutex.
void dbRebuildFilterCache(dbDebugState& state);

// Holds the log's lifetime lock and, when a state exists, its mutex: the state can be neither
// built nor destroyed meanwhile. The configuration setters run inside one.
class dbStateLock
{
public:
    dbStateLock();
    ~dbStateLock();
    dbStateLock(const dbStateLock&) = delete;
    dbStateLock& operator=(const dbStateLock&) = delete;
    // Null when no state exists.
    dbDebugState* Get() const { return m_State; }

private:
    dbDebugState* m_State;
};
} // namespace zrDebugInternals

// Whether a message of this level and category passes the state's settings, decided in full
// from the settings (no cache). Takes no lock.
bool _dbShouldOutput(const zrDebugInternals::dbDebugState& state, int32_t level, int32_t category);

namespace zrDebugInternals
{
// The filter through the pass masks: one load for levels 0..8 and known code names.
inline bool dbPassesFilter(const dbDebugState& state, int32_t level, int32_t category)
{
    if (static_cast<uint32_t>(level) < static_cast<uint32_t>(k_LevelCount) &&
        static_cast<uint32_t>(category) < static_cast<uint32_t>(e_CodeNamesCount) &&
        state.m_PassMaskValid.load(std::memory_order_acquire))
        return ((state.m_PassMask[category].load(std::memory_order_relaxed) >> level) & 1u) != 0;
    return _dbShouldOutput(state, level, category);
}
} // namespace zrDebugInternals

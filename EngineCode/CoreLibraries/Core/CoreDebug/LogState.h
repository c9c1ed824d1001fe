#pragma once
// The log state record and the filter that decides which messages are written. The
// configuration loader and the run-time setters work on this record under its mutex.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdint>

namespace zrDebugInternals
{
constexpr uint32_t k_CategorySlots = 128;
constexpr uint32_t k_CategoryNameLength = 48;
constexpr uint32_t k_LineBufferSize = 32768;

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
    // An empty first character ends the list; names are compared over 48 characters.
    char m_CategoryNames[k_CategorySlots][k_CategoryNameLength] = {};
    int32_t m_CategoryLevels[k_CategorySlots] = {};
    int32_t m_PrintFlush = 0;
    int32_t m_DebuggerOutput = 0;
    char m_LineBuffer[k_LineBufferSize] = {};
    int32_t m_LastLevel = dbINTERNAL;
    char m_LastMessage[k_LineBufferSize] = {};
    uint32_t m_RepeatCount = 0;
    bool m_ShowImportant = false;
    Mutex m_Mutex;
};

// The state, or null while none exists (before dbInit, after dbShutdown).
dbDebugState* dbGetState();
} // namespace zrDebugInternals

// Whether a message of this level and category passes the state's settings. Takes no lock.
bool _dbShouldOutput(const zrDebugInternals::dbDebugState& state, int32_t level, int32_t category);

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/LogState.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"

#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using zrDebugInternals::dbDebugState;
using zrDebugInternals::LogAppender;

namespace
{
constexpr const char* k_LogSourceFile = "EngineCode/CoreLibraries/Core/CoreDebug/Log";
constexpr const char* k_NoCategoryText = "[NOCATEGORYPLEASEFIXMENOW] ";
constexpr uint32_t k_RepeatLimit = 50;
constexpr uint32_t k_LogFilePathSize = 260;
constexpr uint32_t k_DebugStringSize = 1024;

struct LevelDisplay
{
    uint16_t m_ConsoleAttribute; // bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity
    const char* m_Text;
};

constexpr LevelDisplay g_InfoLevelDisplay[] = {
    {0x0F, "INFO0: "},       {0x0F, "INFO1: "},       {0x0F, "INFO2: "},
    {0x0E, "CODEWARNING: "}, {0x06, "DATAWARNING: "}, {0x0D, "DATAERROR: "},
    {0x0C, "CODEERROR: "},   {0x0B, "IMPORTANT: "},   {0x0F, "INTERNAL: "},
};
static_assert(sizeof(g_InfoLevelDisplay) / sizeof(*g_InfoLevelDisplay) == zrDebugInternals::k_LevelCount);
using zrDebugInternals::k_LevelCount;

// Static storage starts zeroed, so every holder below is valid and empty before any code runs.
StaticPtr<dbDebugState> g_State;
// Serialises building and tearing down the state and the appender registry. A static
// initialiser: no constructor, no allocation.
pthread_mutex_t g_LifetimeLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::atomic<bool> g_LoggingEnabled{true};
std::atomic<int32_t> g_Sgid{0};
std::atomic<bool> g_ExitHandlerRegistered{false};
// Set when a line reached the appenders and cleared by their flush: a message that wrote
// nothing (filtered or repeated) then has nothing to flush either.
std::atomic<bool> g_FlushPending{false};

StaticVector<LogAppender*, 8> g_Appenders;

// The log file and what the appender needs to know of it.
StaticPtr<IOFile> g_LogFile;
char g_LogFilePath[k_LogFilePathSize];
bool g_LogFileOpen;

// Log calls use the state without the lifetime lock, so that a filtered message costs one load.
// The state therefore outlives its use: dbShutdown withdraws it (g_LiveState), empties the
// appender registry under the state mutex and leaves the record itself in place, and the next
// dbInit resets it under the same mutex. A call that saw the state live just before a shutdown
// writes to no appender (its line is dropped) and never touches a destroyed object.
std::atomic<dbDebugState*> g_LiveState{nullptr};

// The state, or null while none is live (before dbInit, after dbShutdown).
dbDebugState* LiveState()
{
    return g_LiveState.load(std::memory_order_acquire);
}

class LifetimeLock
{
public:
    LifetimeLock() { pthread_mutex_lock(&g_LifetimeLock); }
    ~LifetimeLock() { pthread_mutex_unlock(&g_LifetimeLock); }
    LifetimeLock(const LifetimeLock&) = delete;
    LifetimeLock& operator=(const LifetimeLock&) = delete;
};

// There is no debugger channel on this platform; lines meant for it go nowhere.
void OutputToDebugger(const char*) {}

void CloseLogFile()
{
    g_LogFileOpen = false;
    g_LogFile.Destroy();
}

// The level's console attribute as an ANSI colour code.
int AnsiColourCode(int32_t level)
{
    const uint16_t attribute = level >= 0 && level < k_LevelCount ? g_InfoLevelDisplay[level].m_ConsoleAttribute : 0x0F;
    const int colour = ((attribute & 0x4) ? 1 : 0) | ((attribute & 0x2) ? 2 : 0) | ((attribute & 0x1) ? 4 : 0);
    return ((attribute & 0x8) ? 90 : 30) + colour;
}

class StdoutAppender final : public LogAppender
{
public:
    void Output(const char* text, int32_t level, dbDebugState& state) override
    {
        if (state.m_DebuggerOutput)
            OutputToDebugger(text);
        // Only a terminal gets colour, and each line resets it: redirected output stays free of
        // escape codes and the shell's own text keeps its colour. Asked per line, since the
        // stream may be redirected while the program runs.
        if (::isatty(STDOUT_FILENO) == 1)
            std::printf("\x1b[%dm%s\x1b[0m", AnsiColourCode(level), text);
        else
            std::printf("%s", text);
    }
    void Flush() override { std::fflush(stdout); }
};

class LogFileAppender final : public LogAppender
{
public:
    ~LogFileAppender() override { CloseLogFile(); }
    void Output(const char* text, int32_t, dbDebugState&) override
    {
        if (g_LogFileOpen && g_LogFile.m_Initialized)
            g_LogFile.Get().Write(text, std::strlen(text));
    }
    // The log file is written through: there is nothing buffered to flush.
    void Flush() override {}
};

StaticPtr<StdoutAppender> g_StdoutAppender;
StaticPtr<LogFileAppender> g_LogFileAppender;

bool IsStaticAppender(const LogAppender* appender)
{
    return (g_StdoutAppender.m_Initialized && appender == &g_StdoutAppender.Get()) ||
           (g_LogFileAppender.m_Initialized && appender == &g_LogFileAppender.Get());
}

void RegisterAppender(LogAppender* appender)
{
    if (appender == nullptr)
        return;
    if (g_Appenders.Size() >= 8)
    {
        HandleAssert("m_Size < Capacity", k_LogSourceFile, __LINE__, e_AssertSilent);
        if (!IsStaticAppender(appender))
            delete appender;
        return;
    }
    g_Appenders.PushBack(appender);
}

void WriteToAppenders(const char* text, int32_t level, dbDebugState& state)
{
    g_FlushPending.store(true, std::memory_order_relaxed);
    for (uint32_t i = 0; i < g_Appenders.Size(); ++i)
    {
        LogAppender* appender = g_Appenders[i];
        if (appender->m_Enabled)
            appender->Output(text, level, state);
    }
}

// Writes the prefix "[date time.ms #frame] [SGID:n; TID:n] " and returns its length.
size_t WritePrefix(char* buffer, size_t size)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int written = std::snprintf(buffer, size, "[%u-%02u-%02u %02u:%02u:%02u.%04u #%d] [SGID:%d; TID:%u] ",
                                      static_cast<unsigned>(local.tm_year + 1900),
                                      static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                                      static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                                      static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(now.tv_nsec / 1000000),
                                      static_cast<int>(GetCreationTag()), GetSGID(), GetCurrentThreadId());
    return written < 0 ? 0 : static_cast<size_t>(written);
}

size_t AppendText(char* buffer, size_t used, size_t size, const char* text)
{
    const size_t length = std::strlen(text);
    const size_t room = used + 1 < size ? size - used - 1 : 0;
    const size_t copied = length < room ? length : room;
    std::memcpy(buffer + used, text, copied);
    buffer[used + copied] = '\0';
    return used + copied;
}

// Formats and emits one line; the caller has the state.
void dbOutput(dbDebugState& state, int32_t level, int32_t category, const char* format, va_list args)
{
    ScopedLock lock(state.m_Mutex);
    if (!zrDebugInternals::dbPassesFilter(state, level, category))
        return;

    char* const line = state.m_LineBuffer;
    const size_t size = zrDebugInternals::k_LineBufferSize;
    line[0] = '\0';
    size_t used = WritePrefix(line, size);

    const LevelDisplay* display = nullptr;
    if (level >= 0 && level < k_LevelCount)
        display = &g_InfoLevelDisplay[level];
    else
        HandleAssert("eLevel<( sizeof( g_InfoLevelDisplay ) / sizeof( *( g_InfoLevelDisplay )))", k_LogSourceFile,
                     __LINE__, e_AssertSilent);
    if (display)
        used = AppendText(line, used, size, display->m_Text);

    if (category == CodeName::Null)
    {
        used = AppendText(line, used, size, k_NoCategoryText);
    }
    else
    {
        used = AppendText(line, used, size, GetCodeName(category));
        used = AppendText(line, used, size, " - ");
    }

    // The message may use all but two characters of what is left: one for the line feed that
    // may follow and one for the terminator, so the whole line always fits the buffer.
    char* const message = line + used;
    const size_t room = size - used - 2;
    int formatted = format ? std::vsnprintf(message, room + 1, format, args) : 0;
    if (formatted < 0)
        formatted = 0;
    size_t messageLength = static_cast<size_t>(formatted);
    if (messageLength > room)
    {
        messageLength = room;
        std::memcpy(message + messageLength - 3, "...", 3);
    }
    if (messageLength == 0 || message[messageLength - 1] != '\n')
        message[messageLength++] = '\n';
    message[messageLength] = '\0';

    if (level == state.m_LastLevel && std::strcmp(message, state.m_LastMessage) == 0)
    {
        ++state.m_RepeatCount;
        if (state.m_RepeatCount < k_RepeatLimit)
            return;
    }
    if (state.m_RepeatCount != 0)
    {
        char summary[64];
        std::snprintf(summary, sizeof(summary), "Previous message repeated %d more times\n",
                      static_cast<int>(state.m_RepeatCount));
        WriteToAppenders(summary, level, state);
        state.m_RepeatCount = 0;
    }
    WriteToAppenders(line, level, state);
    std::memcpy(state.m_LastMessage, message, messageLength + 1);
    state.m_LastLevel = level;
}

} // namespace

namespace zrDebugInternals
{
dbDebugState* dbGetState()
{
    return LiveState();
}

dbStateLock::dbStateLock()
{
    pthread_mutex_lock(&g_LifetimeLock);
    m_State = dbGetState();
    if (m_State != nullptr)
        m_State->m_Mutex.Lock();
}

dbStateLock::~dbStateLock()
{
    if (m_State != nullptr)
        m_State->m_Mutex.Unlock();
    pthread_mutex_unlock(&g_LifetimeLock);
}
} // namespace zrDebugInternals

void dbVPrintf(int32_t level, int32_t category, const char* format, va_list args)
{
    dbDebugState* const live = LiveState();
    if (live == nullptr)
        return;
    dbDebugState& state = *live;
    // A message the filter drops costs this one look-up: no lock, no formatting. One that passes
    // is judged again under the lock, against settings that cannot change meanwhile.
    if (zrDebugInternals::dbPassesFilter(state, level, category))
        dbOutput(state, level, category, format, args);
    if (state.m_PrintFlush.load(std::memory_order_relaxed) && g_FlushPending.load(std::memory_order_relaxed))
        dbFlushAppenders();
}

void dbPrintf(int32_t level, int32_t category, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dbVPrintf(level, category, format, args);
    va_end(args);
}

bool dbShouldOutput(int32_t level, int32_t category)
{
    if (!g_LoggingEnabled.load(std::memory_order_relaxed))
        return false;
    const dbDebugState* state = LiveState();
    return state != nullptr && zrDebugInternals::dbPassesFilter(*state, level, category);
}

void dbFlushAppenders()
{
    dbDebugState* state = LiveState();
    if (state == nullptr)
        return;
    ScopedLock lock(state->m_Mutex);
    g_FlushPending.store(false, std::memory_order_relaxed);
    for (uint32_t i = 0; i < g_Appenders.Size(); ++i)
        g_Appenders[i]->Flush();
}

void dbInit(uint32_t appenderFlags, bool registerExitHandler)
{
    // Numbers stay in the "C" form whatever the user's locale says; without a usable locale in
    // the environment the UTF-8 variant of "C" keeps wide-character conversions working.
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");

    LifetimeLock lifetime;
    const bool withdrawn = g_State.m_Initialized && LiveState() == nullptr;
    if (!g_State.m_Initialized)
        g_State.Construct();
    dbDebugState& state = g_State.Get();
    {
        ScopedLock lock(state.m_Mutex);
        // After a shutdown the record is reused: it starts over as a newly built one would.
        if (withdrawn)
            state.Reset();
        state.m_ThresholdLevel = dbCODEWARNING;
        state.m_ShowImportant = true;
        state.nOutputMode = zrDebugInternals::e_OutputExclusive;
        state.m_PrintFlush = 1;
        state.m_LineBuffer[0] = '\0';
        zrDebugInternals::dbRebuildFilterCache(state);
        if (appenderFlags & 0x1)
            RegisterAppender(g_StdoutAppender.Construct());
        if (appenderFlags & 0x2)
            RegisterAppender(g_LogFileAppender.Construct());
    }
    g_LiveState.store(&state, std::memory_order_release);
    if (registerExitHandler && !g_ExitHandlerRegistered.exchange(true))
        std::atexit(&dbShutdown);
}

void dbShutdown()
{
    g_LoggingEnabled.store(false);
    LifetimeLock lifetime;
    dbDebugState* state = zrDebugInternals::dbGetState();
    g_LiveState.store(nullptr, std::memory_order_release);
    if (state != nullptr)
        state->m_Mutex.Lock();
    for (uint32_t i = 0; i < g_Appenders.Size(); ++i)
    {
        if (!IsStaticAppender(g_Appenders[i]))
            delete g_Appenders[i];
    }
    g_Appenders.Clear();
    g_StdoutAppender.Destroy();
    g_LogFileAppender.Destroy();
    CloseLogFile();
    if (state != nullptr)
        state->m_Mutex.Unlock();
}

bool dbSetLogFile(const char* name)
{
    LifetimeLock lifetime;
    dbDebugState* state = zrDebugInternals::dbGetState();
    if (state != nullptr)
        state->m_Mutex.Lock();
    bool open = g_LogFileOpen;
    if (!open && name != nullptr)
    {
        g_LogFilePath[0] = '\0';
        const int length = std::snprintf(g_LogFilePath, sizeof(g_LogFilePath), "%s/%s", dbGetLogDirectory(), name);
        // A path cut to fit would name another file; such a name is refused like any failed open.
        const bool fits = length > 0 && static_cast<size_t>(length) < sizeof(g_LogFilePath);
        if (!g_LogFile.m_Initialized)
            g_LogFile.Construct();
        if (fits && g_LogFile.Get().Open(g_LogFilePath, e_IOWrite | e_IOLiteralPath | e_IOWriteThrough))
        {
            g_LogFileOpen = open = true;
        }
        else
        {
            std::fprintf(stderr, "Unable to open log-file '%s'\n", name);
            g_LogFile.Destroy();
        }
    }
    if (state != nullptr)
        state->m_Mutex.Unlock();
    return open;
}

void dbSetEnabled(bool enabled)
{
    g_LoggingEnabled.store(enabled);
}

void dbOutputDebugString(const char* format, ...)
{
    char text[k_DebugStringSize];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    if (format != nullptr)
        std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OutputToDebugger(text);
    OutputToDebugger("\n");
    dbPrintf(dbIMPORTANT, CodeName::Main, "%s", text);
}

int32_t dbParseLevelPrefix(const char* text, int32_t defaultLevel, uint32_t* prefixLength)
{
    if (prefixLength)
        *prefixLength = 0;
    if (text == nullptr)
        return defaultLevel;
    for (int32_t level = 0; level < k_LevelCount; ++level)
    {
        const size_t length = std::strlen(g_InfoLevelDisplay[level].m_Text);
        if (strncasecmp(text, g_InfoLevelDisplay[level].m_Text, length) == 0)
        {
            if (prefixLength)
                *prefixLength = static_cast<uint32_t>(length);
            return level;
        }
    }
    return defaultLevel;
}

void SetSGID(int32_t sgid)
{
    g_Sgid.store(sgid, std::memory_order_relaxed);
}

int32_t GetSGID()
{
    return g_Sgid.load(std::memory_order_relaxed);
}

const char* dbGetLogDirectory()
{
    return ".";
}

void dbAddAppender(LogAppender* appender)
{
    LifetimeLock lifetime;
    dbDebugState* state = zrDebugInternals::dbGetState();
    if (state != nullptr)
        state->m_Mutex.Lock();
    RegisterAppender(appender);
    if (state != nullptr)
        state->m_Mutex.Unlock();
}

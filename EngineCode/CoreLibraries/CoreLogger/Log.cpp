#include "EngineCode/CoreLibraries/CoreLogger/Log.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <vector>

namespace corelogger
{
namespace
{
constexpr const char* k_LogSource = "EngineCode/CoreLibraries/CoreLogger/Log";
constexpr int64_t k_SecondsFrom1601To1970 = 11644473600;
constexpr uint64_t k_TicksPerSecond = 10000000;
constexpr size_t k_MaxMessage = 16300;
constexpr size_t k_MaxLine = 4096;

uint64_t SteadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct Registry
{
    Mutex lock;
    std::string folder;
    std::string masterName;
    Log* master = nullptr;
    bool initialized = false;
    std::deque<Log*> logs;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry; // log threads may still ask during exit
    return *registry;
}

std::string FormatMessage(const char* format, va_list arguments)
{
    char buffer[k_MaxMessage];
    const int length = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", arguments);
    return length < 0 ? std::string() : std::string(buffer);
}

Log* StartNewLog(const char* name)
{
    Log* log = new Log(name);
    log->Start(true);
    return log;
}
} // namespace

uint64_t GetSystemFileTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec + k_SecondsFrom1601To1970) * k_TicksPerSecond +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

LogTime LogEntry::GetTime(bool local) const
{
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(time / k_TicksPerSecond) - k_SecondsFrom1601To1970);
    tm calendar{};
    if (local)
        localtime_r(&seconds, &calendar);
    else
        gmtime_r(&seconds, &calendar);
    return LogTime{static_cast<uint32_t>(calendar.tm_year + 1900),
                   static_cast<uint32_t>(calendar.tm_mon + 1),
                   static_cast<uint32_t>(calendar.tm_mday),
                   static_cast<uint32_t>(calendar.tm_hour),
                   static_cast<uint32_t>(calendar.tm_min),
                   static_cast<uint32_t>(calendar.tm_sec),
                   static_cast<uint32_t>((time % k_TicksPerSecond) / 10000)};
}

const char* LogEntry::GetLevelName() const
{
    switch (level)
    {
    case 1:
        return "INF";
    case 2:
        return "WRN";
    case 4:
        return "ERR";
    default:
        return "";
    }
}

std::string FormatEntryLine(const LogEntry& entry)
{
    const LogTime t = entry.GetTime(false);
    char line[k_MaxLine];
    std::snprintf(line, sizeof(line), "%04u-%02u-%02u %02u:%02u:%02u-%04u %s [%u] %s\r\n", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond, entry.GetLevelName(), entry.threadId, entry.text.c_str());
    return line;
}

Log::Log(const char* name) : m_Name(name ? name : "")
{
    LogEntry* first = new LogEntry{0, GetSystemFileTime(), "-- Log started --", GetCurrentThreadId(), nullptr, nullptr};
    m_First = first;
    m_Newest = first;
    m_WriteCursor = first;
    m_Count = 1;
}

Log::~Log()
{
    for (LogEntry* entry = m_First; entry != nullptr;)
    {
        LogEntry* next = entry->next;
        delete entry;
        entry = next;
    }
}

void Log::Append(int32_t level, const char* text)
{
    Append(level, text, GetSystemFileTime(), GetCurrentThreadId());
}

void Log::Append(int32_t level, const char* text, uint64_t fileTime, uint32_t threadId)
{
    LogEntry* entry = new LogEntry{level, fileTime, text ? text : "", threadId, nullptr, nullptr};
    ScopedLock guard(m_Lock);
    entry->previous = m_Newest;
    m_Newest->next = entry;
    m_Newest = entry;
    ++m_Count;
}

uint32_t Log::GetEntryCount() const
{
    ScopedLock guard(m_Lock);
    return m_Count;
}

void Log::WritePendingEntries()
{
    LogEntry* end;
    LogEntry* entry;
    {
        ScopedLock guard(m_Lock);
        end = m_Newest;
        entry = m_WriteCursor;
    }
    const std::string folder = GetLogFolder();
    // Entries up to `end` are linked and never dropped while they lie after the write cursor,
    // so they can be read without the lock.
    while (entry != end)
    {
        entry = entry->next;
        const LogTime t = entry->GetTime(false);
        // The file is chosen by the entry's own UTC date (year included), so an entry made
        // before midnight and written after it still goes into its day's file.
        const uint32_t date = t.year * 10000 + t.month * 100 + t.day;
        if (date != m_FileDate && !folder.empty())
        {
            m_File.Close();
            char path[1200];
            std::snprintf(path, sizeof(path), "%s/%s-%04u-%02u-%02u.txt", folder.c_str(), m_Name.c_str(), t.year,
                          t.month, t.day);
            m_FileDate = date;
            if (m_File.Open(path, e_IOWrite | e_IOLiteralPath | e_IOAppendOnly))
                m_File.WriteStringRaw("-- Log started --\r\n", false);
        }
        const std::string line = FormatEntryLine(*entry);
        if (m_File.IsOpen())
            m_File.Write(line.data(), line.size());
        ScopedLock guard(m_Lock);
        m_WriteCursor = entry;
    }
    Trim();
}

void Log::Trim()
{
    std::vector<LogEntry*> dropped;
    {
        ScopedLock guard(m_Lock);
        // Dropped from the oldest on, never the write cursor's entry or one a reader stands
        // on or before: positions, not times, decide, so a clock set back cannot free an entry
        // that a reader still needs.
        while (m_Count > k_KeptEntries && m_First != m_WriteCursor && m_First->next != nullptr)
        {
            bool held = false;
            for (const LogReader* reader : m_Readers)
                held = held || reader->m_Current == m_First;
            if (held)
                break;
            LogEntry* oldest = m_First;
            m_First = oldest->next;
            m_First->previous = nullptr;
            dropped.push_back(oldest);
            --m_Count;
        }
    }
    for (LogEntry* entry : dropped)
        delete entry;
}

uint32_t Log::ThreadFn()
{
    m_ThreadName = "Log(" + m_Name + ")";
    Thread::SetCurrentThreadName(m_ThreadName.c_str());
    uint64_t cycleStart = SteadyMs();
    while (!IsStopRequested())
    {
        try
        {
            if (GetLogFolder().empty())
            {
                Wait(100);
                continue;
            }
            const uint64_t elapsed = SteadyMs() - cycleStart;
            Wait(elapsed + 10 >= 1000 ? 10 : static_cast<uint32_t>(1000 - elapsed));
            WritePendingEntries();
            cycleStart = SteadyMs();
        }
        catch (...)
        {
            Wait(5000);
        }
    }
    m_File.Close();
    return 0;
}

LogReader::LogReader(Log& log, uint32_t backlog) : m_Log(&log)
{
    ScopedLock guard(log.m_Lock);
    m_End = log.m_Newest;
    m_Current = m_End;
    for (uint32_t i = 0; i < backlog && i < Log::k_KeptEntries && m_Current->previous != nullptr; ++i)
        m_Current = m_Current->previous;
    m_Start = m_Current;
    log.m_Readers.insert(this);
}

LogReader::~LogReader()
{
    ScopedLock guard(m_Log->m_Lock);
    auto it = m_Log->m_Readers.find(this);
    if (it == m_Log->m_Readers.end())
        HandleAssert("it!=m_Readers.end()", k_LogSource, 301, e_AssertSilent);
    else
        m_Log->m_Readers.erase(it);
}

const LogEntry* LogReader::Next()
{
    ScopedLock guard(m_Log->m_Lock);
    LogEntry* entry = m_Current;
    if (entry != nullptr)
        m_Current = entry == m_End ? nullptr : entry->next;
    return entry;
}

void InitLogging(const char* folder, const char* name)
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    registry.folder = folder ? folder : "";
    registry.masterName = name ? name : "";
    Log* log = StartNewLog(registry.masterName.c_str());
    if (log == nullptr)
        HandleAssert("log", k_LogSource, 330, e_AssertSilent);
    registry.master = log;
    if (registry.master == nullptr)
        HandleAssert("g_MasterLog", k_LogSource, 333, e_AssertSilent);
    registry.initialized = true;
}

void ShutdownLogging()
{
    std::deque<Log*> logs;
    Log* master;
    {
        Registry& registry = GetRegistry();
        ScopedLock guard(registry.lock);
        if (!registry.initialized)
            return;
        registry.initialized = false;
        registry.folder.clear();
        logs.swap(registry.logs);
        master = registry.master;
        registry.master = nullptr;
    }
    // Stopped outside the registry lock: a log thread asks for the folder while it runs.
    for (Log* log : logs)
    {
        if (log == nullptr)
        {
            HandleAssert("log", k_LogSource, 352, e_AssertSilent);
            continue;
        }
        if (log != master)
            DestroyLog(log);
    }
    if (master != nullptr)
        DestroyLog(master);
}

Log* GetLog(const char* name, bool create)
{
    const std::string wanted = name ? name : "";
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    // The master is not in the list; a second log of its name would write the same day files
    // from two threads.
    if (registry.master != nullptr && registry.masterName == wanted)
        return registry.master;
    for (Log* log : registry.logs)
    {
        if (log != nullptr && log->GetName() == wanted)
            return log;
    }
    if (!create)
        return nullptr;
    Log* log = StartNewLog(wanted.c_str());
    registry.logs.push_back(log);
    return log;
}

void LogTo(const char* name, int32_t level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = FormatMessage(format, arguments);
    va_end(arguments);
    Log* log = GetLog(name, true);
    log->Append(level, message.c_str());
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    if (registry.master != nullptr && registry.masterName != (name ? name : ""))
        registry.master->Append(level, message.c_str());
}

void LogMaster(int32_t level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = FormatMessage(format, arguments);
    va_end(arguments);
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    if (registry.master != nullptr)
        registry.master->Append(level, message.c_str());
}

bool AddLog(Log* log)
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    for (Log* listed : registry.logs)
    {
        if (listed == log)
            return false;
    }
    registry.logs.push_back(log);
    return true;
}

bool RemoveLog(Log* log)
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    if (log == registry.master)
        return false;
    for (auto it = registry.logs.begin(); it != registry.logs.end(); ++it)
    {
        if (*it == log)
        {
            registry.logs.erase(it);
            return true;
        }
    }
    return false;
}

Log* CreateLog(const char* name)
{
    Log* log = StartNewLog(name);
    if (log == nullptr)
        HandleAssert("log", k_LogSource, 420, e_AssertSilent);
    return log;
}

void DestroyLog(Log* log)
{
    if (log == nullptr)
    {
        HandleAssert("log", k_LogSource, 428, e_AssertSilent);
        return;
    }
    log->Stop();
    delete log;
}

std::string GetLogFolder()
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    return registry.folder;
}

void SetLogFolder(const char* folder)
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    registry.folder = folder ? folder : "";
}

std::string GetMasterName()
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    return registry.masterName;
}

Log* GetMasterLog()
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    return registry.master;
}
} // namespace corelogger

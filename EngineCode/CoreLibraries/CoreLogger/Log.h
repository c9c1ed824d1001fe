#pragma once
// Named logs written by their own thread into one file per UTC day, and the registry that keeps
// a master log and further named logs.
//
// Log: entries are queued in memory by Append (any thread) and written by the log's thread
// about once a second to "<log folder>/<name>-YYYY-MM-DD.txt" (appending to an existing day
// file). Nothing is written while the registry's log folder is empty. The log keeps at least
// its newest 500 entries in memory for readers (LogReader); older ones go once they are written
// and no reader stands on or before them.
//
// Locks: each log guards its entries and readers with its own lock; the registry has one lock
// for all of it. The writer never holds a lock while it writes to the file.

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdint>
#include <set>
#include <string>

namespace corelogger
{
// Calendar time of an entry, milliseconds included.
struct LogTime
{
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
};

// The system time now as a file time (100 ns units since 1601-01-01 UTC).
uint64_t GetSystemFileTime();

struct LogEntry
{
    int32_t level;
    uint64_t time; // file time (UTC)
    std::string text;
    uint32_t threadId;
    LogEntry* next;
    LogEntry* previous;

    // The entry's time in UTC, or in local time when `local` is set.
    LogTime GetTime(bool local) const;
    // 1 "INF", 2 "WRN", 4 "ERR", "" for any other level.
    const char* GetLevelName() const;
};

// "YYYY-MM-DD hh:mm:ss-mmmm LVL [thread] text\r\n" of the entry in UTC (cut to 4095 bytes).
std::string FormatEntryLine(const LogEntry& entry);

class LogReader;

class Log : public Thread
{
public:
    static constexpr uint32_t k_KeptEntries = 500;

    // The log with its first entry "-- Log started --" (level 0), on which the write cursor
    // starts, so that entry is never written as a line. The thread is started by the owner.
    explicit Log(const char* name);
    ~Log() override;

    // Queues an entry made now by the calling thread. Any thread; the writer picks it up
    // within a second.
    void Append(int32_t level, const char* text);
    // The same with a given time and thread id (replays and tests).
    void Append(int32_t level, const char* text, uint64_t fileTime, uint32_t threadId);

    const std::string& GetName() const { return m_Name; }
    uint32_t GetEntryCount() const;

    // One writer cycle after its wait: writes the entries after the write cursor, changing
    // files when the UTC day changes, then drops what is no longer needed. The writer thread
    // calls it; tests call it on a log whose thread is not running.
    void WritePendingEntries();

protected:
    uint32_t ThreadFn() override;

private:
    friend class LogReader;
    void Trim();

    LogEntry* m_First = nullptr;
    LogEntry* m_Newest = nullptr;
    LogEntry* m_WriteCursor = nullptr;
    uint32_t m_Count = 0;
    std::set<LogReader*> m_Readers;
    std::string m_Name;
    std::string m_ThreadName;
    mutable Mutex m_Lock;

    // The writer's file and its UTC date (year * 10000 + month * 100 + day; 0 when none).
    IOFile m_File;
    uint32_t m_FileDate = 0;
};

// Follows a log's entries in memory from a point in its recent past up to its newest entry at
// registration. The log must outlive the reader.
class LogReader
{
public:
    // Stands min(backlog, 500) entries before the newest (fewer when the log is shorter).
    LogReader(Log& log, uint32_t backlog);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // The current entry, advancing; null after the end entry.
    const LogEntry* Next();

private:
    friend class Log;
    Log* m_Log;
    LogEntry* m_Current;
    LogEntry* m_End;
    LogEntry* m_Start;
};

// ---- registry ----
// Stores the folder and master name, creates and starts the master log.
void InitLogging(const char* folder, const char* name);
// Stops and deletes every named log and the master; the registry is empty afterwards.
void ShutdownLogging();
// The log of that exact name; created, started and listed when missing and `create` is set.
Log* GetLog(const char* name, bool create);
// Appends the formatted message (at most 16300 bytes) to the named log (created when missing),
// and also to the master when there is one and the name is not the master's.
void LogTo(const char* name, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends to the master log; dropped without one.
void LogMaster(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Lists a log not yet listed; false when it is.
bool AddLog(Log* log);
// Unlists a log without deleting it; false for the master and for a log not listed.
bool RemoveLog(Log* log);
Log* CreateLog(const char* name);
void DestroyLog(Log* log);
std::string GetLogFolder();
void SetLogFolder(const char* folder);
std::string GetMasterName();
Log* GetMasterLog();
} // namespace corelogger

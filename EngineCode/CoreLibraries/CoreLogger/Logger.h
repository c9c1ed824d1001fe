#pragma once
// Plain-text logs written synchronously by the caller (SyncLog), the rotation of a previous
// log file into "OldLogs", and two interfaces other parts may implement and install.
//
// The client rotates "./ClientLog.txt" at start (RotateLog) before the engine's main log opens
// it again, and keeps the download errors in a SyncLog of "./DownloadErrors.txt".

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

namespace corelogger
{
constexpr uint32_t k_KeptOldLogs = 10;

// Moves an existing file at `path` (taken literally) to
// "./OldLogs/<base><YYYYMMDDhhmmss>.<ext>" after its local modification time, or, when a rotated
// log of that second is there already, to the first free "<base><YYYYMMDDhhmmss>_NN.<ext>"
// (01 to 99); then deletes the oldest rotated files of that base name and extension until 10
// remain. Returns whether a file was moved.
bool RotateLog(const char* path);

// One log file written on the caller's thread; not locked (its owner serialises its use).
// File errors are not reported: lines that cannot be written are lost.
class SyncLog
{
public:
    // Kinds of Write: any other value prints INFO.
    enum Kind : int32_t
    {
        e_Warning = 2,
        e_Error = 3,
    };

    // Rotates the file that is at the path now.
    explicit SyncLog(const char* path);
    ~SyncLog();
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // Creates (truncating) the file unless it is open already.
    void Open();
    // "[YYYY-MM-DD hh:mm:ss] KIND: source - text\r\n" in local time, cut to 4095 bytes.
    void Write(int32_t kind, const char* source, const char* text);

    const std::string& GetPath() const { return m_Path; }

private:
    std::string m_Path;
    std::unique_ptr<IOFile> m_File;
};

// The line SyncLog::Write writes for the given local time.
std::string FormatSyncLine(int32_t kind, const char* source, const char* text, const tm& local);

// Hooks for a logger front end; nothing in the program implements them, so every operation of
// the default does nothing (and the value-returning ones give 0).
class LoggerBase
{
public:
    virtual ~LoggerBase() = default;
    virtual void Operation1() {}
    virtual void Operation2() {}
    virtual int32_t Operation3() { return 0; }
    virtual void Operation4() {}
    virtual void Operation5() {}
    virtual void Operation6() {}
    virtual int32_t Operation7() { return 0; }
};

// Hooks for a progress dialog; the text setters all arrive at SetText(text, length).
class ProgressDialogBase
{
public:
    virtual ~ProgressDialogBase() = default;
    virtual void SetText(const std::ostringstream& text);
    virtual void SetText(const std::string& text);
    virtual void SetText(const char* /*text*/, int32_t /*length*/) {}
    virtual void Operation4() {}
    virtual void Operation5() {}
    virtual void Operation6() {}
    virtual int32_t Operation7() { return 0; }
    virtual void Operation8() {}
    virtual void Operation9() {}
};

// The installed objects, or a default object made on first use (the same one every call).
// Installing does not take ownership; null returns to the default.
void SetLogger(LoggerBase* logger);
LoggerBase* GetLogger();
void SetProgressDialog(ProgressDialogBase* dialog);
ProgressDialogBase* GetProgressDialog();
} // namespace corelogger

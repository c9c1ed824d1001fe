#include "EngineCode/CoreLibraries/CoreLogger/Logger.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <set>

namespace corelogger
{
namespace
{
constexpr size_t k_MaxSyncLine = 4096;
// Names tried for logs of one modification second: the plain one, then "_01" to "_99". Only the
// ten newest rotated logs are kept, so more are never needed; beyond them the last is replaced.
constexpr int k_MaxSameSecondLogs = 99;

const char* KindName(int32_t kind)
{
    switch (kind)
    {
    case SyncLog::e_Warning:
        return "WARNING";
    case SyncLog::e_Error:
        return "ERROR";
    default:
        return "INFO";
    }
}

std::atomic<LoggerBase*> g_Logger{nullptr};
std::atomic<ProgressDialogBase*> g_ProgressDialog{nullptr};
} // namespace

bool RotateLog(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string fileName = IOFile::GetFileName(path);
    const size_t dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);

    bool moved = false;
    // The path names the file in the current folder: it is taken literally, as are the old
    // logs, so that a same-named file under another search path is never moved or deleted.
    if (IOFile::Exists(path, e_IOLiteralPath))
    {
        const time_t modified = static_cast<time_t>(IOFile::GetModificationTime(path));
        tm local{};
        localtime_r(&modified, &local);
        char stamp[1100];
        std::snprintf(stamp, sizeof(stamp), "%s/OldLogs/%s%d%02d%02d%02d%02d%02d", ".", base.c_str(),
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // Logs modified within the same second would get the same name: a later one takes the
        // next free "_NN" instead of overwriting the earlier one. The suffix sorts after the
        // plain name and before the next second, so text order stays age order.
        char target[1200];
        std::snprintf(target, sizeof(target), "%s.%s", stamp, extension.c_str());
        for (int suffix = 1; suffix <= k_MaxSameSecondLogs && IOFile::Exists(target, e_IOLiteralPath); ++suffix)
            std::snprintf(target, sizeof(target), "%s_%02d.%s", stamp, suffix, extension.c_str());
        moved = IOFile::Move(path, target);
    }

    char pattern[1200];
    std::snprintf(pattern, sizeof(pattern), "%s/OldLogs/%s*.%s", ".", base.c_str(), extension.c_str());
    std::set<std::string> rotated;
    IOFileSearch search(pattern, e_IOLiteralPath);
    while (IOFile::Search(search))
        rotated.insert(search.GetFoundPath());
    // The names carry the time stamp, so text order is age order.
    for (auto it = rotated.begin(); rotated.size() > k_KeptOldLogs && it != rotated.end();)
    {
        IOFile::Delete(it->c_str(), e_IOLiteralPath);
        it = rotated.erase(it);
    }
    return moved;
}

std::string FormatSyncLine(int32_t kind, const char* source, const char* text, const tm& local)
{
    char line[k_MaxSyncLine];
    std::snprintf(line, sizeof(line), "[%04u-%02u-%02u %02u:%02u:%02u] %s: %s - %s\r\n",
                  static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec), KindName(kind),
                  source ? source : "", text ? text : "");
    return line;
}

SyncLog::SyncLog(const char* path) : m_Path(path ? path : "")
{
    RotateLog(m_Path.c_str());
}

SyncLog::~SyncLog()
{
    if (m_File)
        m_File->Close();
}

void SyncLog::Open()
{
    if (m_File)
        return;
    m_File = std::make_unique<IOFile>();
    // Literal, like the rotation: the log is the file in the current folder.
    m_File->Open(m_Path.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath);
}

void SyncLog::Write(int32_t kind, const char* source, const char* text)
{
    Open();
    const time_t now = ::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const std::string line = FormatSyncLine(kind, source, text, local);
    if (m_File->IsOpen())
        m_File->Write(line.data(), line.size());
}

void ProgressDialogBase::SetText(const std::ostringstream& text)
{
    const std::string copy = text.str();
    SetText(copy.c_str(), static_cast<int32_t>(copy.size()));
}

void ProgressDialogBase::SetText(const std::string& text)
{
    SetText(text.c_str(), static_cast<int32_t>(text.size()));
}

void SetLogger(LoggerBase* logger)
{
    g_Logger.store(logger);
}

LoggerBase* GetLogger()
{
    static LoggerBase s_Default;
    LoggerBase* logger = g_Logger.load();
    return logger ? logger : &s_Default;
}

void SetProgressDialog(ProgressDialogBase* dialog)
{
    g_ProgressDialog.store(dialog);
}

ProgressDialogBase* GetProgressDialog()
{
    static ProgressDialogBase s_Default;
    ProgressDialogBase* dialog = g_ProgressDialog.load();
    return dialog ? dialog : &s_Default;
}
} // namespace corelogger

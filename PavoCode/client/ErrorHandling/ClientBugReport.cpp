#include "PavoCode/client/ErrorHandling/ClientBugReport.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/BucketReports.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/MemoryReports.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>
#include <vector>

namespace ClientBugReport
{
namespace
{
constexpr const char* k_SnapshotFile = "CrashValues.txt";
// Each of the two snapshot buffers; a snapshot that does not fit is cut after its last whole line.
constexpr size_t k_SnapshotCapacity = 256 * 1024;
// The crash report's reader takes no more than this from the file.
constexpr size_t k_SnapshotReadLimit = k_SnapshotCapacity;
constexpr size_t k_MemoryBenchmarkLimit = 1024;
constexpr uint32_t k_RegisteredAttachmentLimit = 200000;

struct TeleportEntry
{
    uint32_t m_Playfield;
    float m_X;
    float m_Y;
    float m_Z;
};

struct State
{
    std::mutex m_Lock;
    Sources m_Sources;
    std::string m_TooltipInfo;
    std::vector<TeleportEntry> m_TeleportHistory;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

// Two buffers in static storage: the frame thread fills the one not published and then
// publishes it, so the signal handler always finds a whole snapshot.
char g_SnapshotBuffers[2][k_SnapshotCapacity];
std::atomic<uint32_t> g_SnapshotLength[2];
std::atomic<int32_t> g_Published{-1};
std::atomic<bool> g_CrashWriting{false};
std::chrono::steady_clock::time_point g_LastRefresh;
bool g_Refreshed = false;

// Where the values go: a report, or the text of a snapshot.
class ValueWriter
{
public:
    virtual ~ValueWriter() = default;
    virtual bool AddField(const char* name, const std::string& text) = 0;
    virtual void AddAttachment(const char* name, const std::string& bytes) = 0;
    virtual void AddMarkup(const std::string& markup) = 0;
};

class ReportWriter : public ValueWriter
{
public:
    explicit ReportWriter(HTTPSubmit_c& report) : m_Report(report) {}
    bool AddField(const char* name, const std::string& text) override
    {
        return m_Report.AddValue(name, "%s", text.c_str());
    }
    void AddAttachment(const char* name, const std::string& bytes) override
    {
        m_Report.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), name, false,
                              k_RegisteredAttachmentLimit, nullptr);
    }
    void AddMarkup(const std::string& markup) override { m_Report.AddDetailsMarkup(markup.c_str()); }

private:
    HTTPSubmit_c& m_Report;
};

// Snapshot lines: a kind letter (F field, A attachment, M markup), a tab, the name, a tab and the
// escaped text, so every value is one line whatever it holds.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
}

class SnapshotWriter : public ValueWriter
{
public:
    bool AddField(const char* name, const std::string& text) override
    {
        Line('F', name, text);
        return true;
    }
    void AddAttachment(const char* name, const std::string& bytes) override { Line('A', name, bytes); }
    void AddMarkup(const std::string& markup) override { Line('M', "", markup); }
    const std::string& GetText() const { return m_Text; }

private:
    void Line(char kind, const char* name, const std::string& text)
    {
        m_Text += kind;
        m_Text += '\t';
        AppendEscaped(m_Text, name);
        m_Text += '\t';
        AppendEscaped(m_Text, text);
        m_Text += '\n';
    }
    std::string m_Text;
};

class RegisteredValuesSink : public ErrorReportValueSink
{
public:
    explicit RegisteredValuesSink(ValueWriter& writer) : m_Writer(writer) {}
    void AddValue(const char* name, const std::string& text) override { m_Writer.AddField(name, text); }
    void AddAttachment(const char* name, const std::string& bytes) override { m_Writer.AddAttachment(name, bytes); }

private:
    ValueWriter& m_Writer;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// The stream form of a number, independent of the locale.
std::string StreamNumber(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

Sources CopySources()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return state.m_Sources;
}

void AttachInstallationFiles(HTTPSubmit_c& report, const Sources& sources)
{
    struct File
    {
        const char* m_Name;
        uint32_t m_Limit;
    };
    static const File k_Files[] = {
        {"Version.json", 10000},       {"dbDebug.log", 10000},     {"ClientLog.txt", 65536}, {"Patcher.log", 10000},
        {"DownloadErrors.txt", 10000}, {"LocalConfig.xml", 10000}, {"dxdiag.txt", 100000},
    };
    for (const File& file : k_Files)
        report.AttachFile(file.m_Name, file.m_Limit, nullptr, false, nullptr);
    std::string preferences;
    if (sources.m_PreferencesFile && sources.m_PreferencesFile(preferences))
        report.AttachFile(preferences.c_str(), 10000, nullptr, false, nullptr);
}

// Only for an assertion that asks for a memory report (flag 0x2); the files go after sending.
void AttachMemoryReport(HTTPSubmit_c& report, const Sources& sources)
{
    if (!IsInAssert() || !(GetAssertFlags() & 0x2))
        return;
    const std::string buckets = WriteMemoryBucketsReport();
    if (!buckets.empty())
        report.AttachFile(buckets.c_str(), 10000, nullptr, true, nullptr);
    report.AddValue("LargestAvailableMemoryBlock", "%llu",
                    static_cast<unsigned long long>(GetLargestFreeAddressRange(nullptr)));
    std::string heaps;
    if (CoreProfile::WriteHeapReport(heaps))
        report.AttachFile(heaps.c_str(), 10000, nullptr, true, nullptr);
    std::string codeNames;
    if (CoreProfile::WriteCodeNameDump(codeNames))
        report.AttachFile(codeNames.c_str(), 51200, nullptr, true, nullptr);
    uint32_t snapshotLimit = 0;
    std::string snapshot;
    if (sources.m_MemorySnapshotLimit && sources.m_MemorySnapshotLimit(snapshotLimit) &&
        CoreProfile::WriteMemorySnapshot(snapshot))
        report.AttachFile(snapshot.c_str(), snapshotLimit, nullptr, true, nullptr);
    std::string resourceReport;
    if (sources.m_ResourceManagerReport && sources.m_ResourceManagerReport(resourceReport))
        report.AttachFile(resourceReport.c_str(), 10000, nullptr, true, nullptr);
}

// Steps three to thirteen: everything but the files.
bool WriteValues(ValueWriter& writer, const Sources& sources, bool emptyTooltip)
{
    writer.AddField("Build", GetBuildDescription());
    {
        RegisteredValuesSink sink(writer);
        AddErrorReportValuesToReport(sink);
    }

    CharacterFacts character;
    if (sources.m_Character && sources.m_Character(character))
    {
        writer.AddField("PlayerPos", Format("%.2f %.2f %.2f", character.m_X, character.m_Y, character.m_Z));
        if (character.m_HasFigure)
        {
            writer.AddField("ActiveTovikinName", character.m_FigureName);
            writer.AddField("ActiveTovikinInstance", Format("%d", character.m_FigureInstance));
        }
        else
        {
            writer.AddField("ActiveTovikinInstance", "NONE");
        }
        writer.AddField("Character", character.m_Name);
        if (character.m_HasRace)
            writer.AddField("Race", character.m_Race);
        if (character.m_HasClass)
            writer.AddField("Class", character.m_Class);
        writer.AddField("Level", Format("%d", character.m_Level));
        if (character.m_HasPlayfield)
        {
            writer.AddField("Playfield", Format("%d", character.m_Playfield));
            writer.AddField("TeleportLoc", Format("/teleportself %.2f %.2f y %.2f %d", character.m_X, character.m_Z,
                                                  character.m_Y, character.m_Playfield));
        }
    }

    ClientFacts client;
    if (sources.m_Client && sources.m_Client(client))
    {
        writer.AddField("Territory", client.m_Territory);
        if (client.m_GameServer != "<unknown>")
            writer.AddField("GameServer", client.m_GameServer);
        writer.AddField("LoginName", client.m_LoginName);
        writer.AddField("Latency", StreamNumber(client.m_Latency));
    }

    std::string text;
    if (sources.m_UniverseAddress && sources.m_UniverseAddress(text))
        writer.AddField("Universe", text);
    text.clear();
    if (sources.m_DataSet && sources.m_DataSet(text))
        writer.AddField("DataSet", text);

    std::vector<TeleportEntry> history;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.m_Lock);
        text = state.m_TooltipInfo;
        if (emptyTooltip)
            state.m_TooltipInfo.clear();
        history = state.m_TeleportHistory;
    }
    if (!text.empty())
        writer.AddField("TooltipInfo", text);

    writer.AddField("LastAllocationSize", Format("%u", CoreMemoryManager::GetLastAllocationSize()));
    writer.AddField("LastFailedAllocationSize", Format("%u", CoreMemoryManager::GetLastFailedAllocationSize()));
    std::string benchmark = sources.m_MemoryBenchmark ? sources.m_MemoryBenchmark() : std::string();
    if (benchmark.size() >= k_MemoryBenchmarkLimit)
        benchmark.resize(k_MemoryBenchmarkLimit - 1);
    writer.AddField("MemoryBenchmark", benchmark);

    if (!history.empty())
    {
        std::string markup = "<TeleportHistory>\r\n";
        for (const TeleportEntry& entry : history)
        {
            markup += Format("<TeleportEntry><PF>%u</PF><X>%.2f</X><Y>%.2f</Y><Z>%.2f</Z></TeleportEntry>\r\n",
                             entry.m_Playfield, entry.m_X, entry.m_Y, entry.m_Z);
        }
        markup += "</TeleportHistory>\r\n";
        writer.AddMarkup(markup);
    }

    return writer.AddField("x64", IsRunningOn64BitWindows() ? "true" : "false");
}

std::string Unescape(const char* begin, const char* end)
{
    std::string out;
    for (const char* at = begin; at < end; ++at)
    {
        if (*at != '\\' || at + 1 == end)
        {
            out += *at;
            continue;
        }
        ++at;
        switch (*at)
        {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        default:
            out += *at;
        }
    }
    return out;
}

// Replays the saved lines into the report; a line that is not of the three kinds ends the
// reading (the file is ours, so anything else means it was cut or damaged).
void ReplaySnapshot(const std::string& text, HTTPSubmit_c& report)
{
    ReportWriter writer(report);
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;
        const char* line = text.data() + start;
        const char* lineEnd = text.data() + end;
        const char* firstTab = line + 1;
        const char* secondTab = firstTab < lineEnd
                                    ? static_cast<const char*>(std::memchr(firstTab + 1, '\t', lineEnd - firstTab - 1))
                                    : nullptr;
        if (lineEnd - line < 3 || *firstTab != '\t' || secondTab == nullptr)
            break;
        const std::string name = Unescape(firstTab + 1, secondTab);
        const std::string value = Unescape(secondTab + 1, lineEnd);
        if (line[0] == 'F')
            writer.AddField(name.c_str(), value);
        else if (line[0] == 'A')
            writer.AddAttachment(name.c_str(), value);
        else if (line[0] == 'M')
            writer.AddMarkup(value);
        else
            break;
        start = end + 1;
    }
}
} // namespace

void SetSources(Sources sources)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_Sources = std::move(sources);
}

bool AddClientValues(HTTPSubmit_c& report)
{
    const Sources sources = CopySources();
    AttachInstallationFiles(report, sources);
    AttachMemoryReport(report, sources);
    ReportWriter writer(report);
    return WriteValues(writer, sources, true);
}

void AddClientValuesHook(HTTPSubmit_c& report)
{
    AddClientValues(report);
}

void AppendTooltipInfo(const std::string& text)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_TooltipInfo += text;
}

std::string GetTooltipInfo()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return state.m_TooltipInfo;
}

void OnNewMainDynel(bool hasPlayfield, uint32_t playfield, float x, float y, float z)
{
    if (!hasPlayfield)
        return;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_TeleportHistory.push_back({playfield, x, y, z});
}

void ResetForTesting()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_TooltipInfo.clear();
    state.m_TeleportHistory.clear();
    state.m_Sources = Sources();
    g_CrashWriting.store(false);
    g_Published.store(-1);
}

void RefreshCrashSnapshot()
{
    if (g_CrashWriting.load())
        return;
    SnapshotWriter writer;
    WriteValues(writer, CopySources(), false);
    const std::string& text = writer.GetText();
    size_t length = text.size();
    if (length > k_SnapshotCapacity)
    {
        const size_t lastLine = text.rfind('\n', k_SnapshotCapacity - 1);
        length = lastLine == std::string::npos ? 0 : lastLine + 1;
    }
    const int32_t published = g_Published.load();
    const int32_t target = published == 0 ? 1 : 0;
    std::memcpy(g_SnapshotBuffers[target], text.data(), length);
    g_SnapshotLength[target].store(static_cast<uint32_t>(length));
    if (!g_CrashWriting.load())
        g_Published.store(target);
    g_LastRefresh = std::chrono::steady_clock::now();
    g_Refreshed = true;
}

void RefreshCrashSnapshotPeriodically()
{
    if (g_Refreshed && std::chrono::steady_clock::now() - g_LastRefresh < std::chrono::seconds(1))
        return;
    RefreshCrashSnapshot();
}

void WriteCrashSnapshot()
{
    g_CrashWriting.store(true);
    const int32_t published = g_Published.load();
    if (published < 0)
        return;
    const int fd = ::open(k_SnapshotFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, g_SnapshotBuffers[published], g_SnapshotLength[published].load());
    ::close(fd);
}

void AddCrashValues(HTTPSubmit_c& report)
{
    AttachInstallationFiles(report, CopySources());
    const int fd = ::open(k_SnapshotFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text;
    char buffer[8192];
    while (text.size() < k_SnapshotReadLimit)
    {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (text.size() > k_SnapshotReadLimit)
        text.resize(k_SnapshotReadLimit);
    ReplaySnapshot(text, report);
    ::unlink(k_SnapshotFile);
}

const char* GetCrashSnapshotFileName()
{
    return k_SnapshotFile;
}

std::string GetPublishedCrashSnapshot()
{
    const int32_t published = g_Published.load();
    if (published < 0)
        return std::string();
    return std::string(g_SnapshotBuffers[published], g_SnapshotLength[published].load());
}
} // namespace ClientBugReport

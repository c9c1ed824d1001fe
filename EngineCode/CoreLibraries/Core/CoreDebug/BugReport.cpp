#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"
#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t k_ValueTextSize = 16384;
constexpr uint32_t k_UserNameSize = 1024;
constexpr uint32_t k_ElementNameSize = 260;
constexpr uint32_t k_Base64LineBytes = 57; // 76 characters of base64 per line
constexpr uint64_t k_MegaByte = 1024 * 1024;

struct BugReportSettings
{
    std::mutex m_Lock; // guards the texts below against a report built while they change
    std::string m_UserName = "noname";
    std::string m_Project;
    std::vector<std::string> m_CCs;
    uint32_t m_MainThreadId = 0;
    int64_t m_StartMicroseconds = 0;
};

BugReportSettings& Settings()
{
    static BugReportSettings s_Settings;
    return s_Settings;
}

std::atomic<bool> g_Initialized{false};

HTTPSubmit_c& SharedReport()
{
    static HTTPSubmit_c s_Report(20000, 20000, 1048576, 20000);
    return s_Report;
}

// Grows `part` so that `extra` more bytes fit; steps are rounded up to 8 bytes. On failure the
// part is left as it was.
bool Reserve(HTTPSubmit_c::Part& part, uint64_t extra)
{
    const uint64_t needed = uint64_t(part.m_Length) + extra;
    if (needed <= part.m_Capacity)
        return true;
    if (needed > 0xFFFFFFF0u)
        return false;
    const uint64_t capacity = (needed + 7) & ~uint64_t(7);
    char* data = static_cast<char*>(std::realloc(part.m_Data, capacity));
    if (data == nullptr)
        return false;
    part.m_Data = data;
    part.m_Capacity = static_cast<uint32_t>(capacity);
    return true;
}

bool Append(HTTPSubmit_c::Part& part, const char* bytes, size_t length)
{
    if (length == 0)
        return true;
    if (!Reserve(part, length))
        return false;
    std::memcpy(part.m_Data + part.m_Length, bytes, length);
    part.m_Length += static_cast<uint32_t>(length);
    return true;
}

bool Append(HTTPSubmit_c::Part& part, const char* text)
{
    return Append(part, text, std::strlen(text));
}

// Characters that make XML ill-formed (control characters other than tab, line feed and
// carriage return) are dropped with all non-ASCII bytes; markup characters are escaped.
bool AppendEscaped(HTTPSubmit_c::Part& part, const char* text)
{
    std::string escaped;
    for (const char* at = text; *at != '\0'; ++at)
    {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c >= 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            continue;
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += static_cast<char>(c);
    }
    return Append(part, escaped.data(), escaped.size());
}

// Attachment element names keep letters, digits, '-' and '.'. An '@' (which XML does not allow
// in a name) is dropped too, and a name that would start with a digit, '-' or '.' gets a leading
// '_', so that every element name keeps the document well-formed.
std::string FilterElementName(const char* name)
{
    std::string filtered;
    for (const char* at = name; *at != '\0'; ++at)
    {
        const char c = *at;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
            filtered += c;
    }
    if (!filtered.empty() &&
        !((filtered[0] >= 'a' && filtered[0] <= 'z') || (filtered[0] >= 'A' && filtered[0] <= 'Z')))
        filtered.insert(filtered.begin(), '_');
    return filtered;
}

// A MIME type keeps the characters of its grammar that cannot end the attribute or start markup.
std::string FilterMimeType(const char* type)
{
    std::string filtered;
    for (const char* at = type; *at != '\0'; ++at)
    {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '&')
            filtered += static_cast<char>(c);
    }
    return filtered;
}

const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* at = path; *at != '\0'; ++at)
    {
        if (*at == '/' || *at == '\\')
            base = at + 1;
    }
    return base;
}

void ClearPart(HTTPSubmit_c::Part& part)
{
    part.m_Length = 0;
}
} // namespace

HTTPSubmit_c::HTTPSubmit_c(uint32_t headerCapacity, uint32_t detailsCapacity, uint32_t attachmentsCapacity,
                           uint32_t trailerCapacity)
{
    Reserve(m_Header, headerCapacity);
    Reserve(m_Details, detailsCapacity);
    Reserve(m_Attachments, attachmentsCapacity);
    Reserve(m_Trailer, trailerCapacity);
}

HTTPSubmit_c::~HTTPSubmit_c()
{
    CloseSocket();
    std::free(m_Header.m_Data);
    std::free(m_Details.m_Data);
    std::free(m_Attachments.m_Data);
    std::free(m_Trailer.m_Data);
}

uint32_t HTTPSubmit_c::GetBodyLength() const
{
    return m_Header.m_Length + m_Details.m_Length + m_Attachments.m_Length + m_Trailer.m_Length;
}

void HTTPSubmit_c::Start(const char* uniqueId, const char* email, const char* type, const char* category)
{
    m_Cancelled = false;
    ClearPart(m_Header);
    ClearPart(m_Details);
    ClearPart(m_Attachments);
    ClearPart(m_Trailer);

    // The header values are built into the details part, then moved: AddValue writes there.
    Append(m_Header, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");
    Append(m_Header, "<BugReport>\r\n");
    std::string userName;
    std::string project;
    std::vector<std::string> ccs;
    uint32_t mainThreadId;
    int64_t startMicroseconds;
    {
        BugReportSettings& settings = Settings();
        std::lock_guard<std::mutex> lock(settings.m_Lock);
        userName = settings.m_UserName;
        project = settings.m_Project;
        ccs = settings.m_CCs;
        mainThreadId = settings.m_MainThreadId;
        startMicroseconds = settings.m_StartMicroseconds;
    }
    AddValue("UniqueID", "%s", uniqueId ? uniqueId : "");
    AddValue("UserName", "%s", userName.c_str());
    AddValue("Type", "%s", type ? type : "");
    AddValue("Project", "%s", project.c_str());
    AddValue("Platform", "%s", GetBugReportPlatform());
    if (email != nullptr && email[0] != '\0')
        AddValue("Email", "%s", email);
    if (category != nullptr)
        AddValue("Category", "%s", category);
    if (!ccs.empty())
    {
        Append(m_Details, "<ExtraCCs>\r\n");
        for (const std::string& cc : ccs)
            AddValue("CC", "%s", cc.c_str());
        Append(m_Details, "</ExtraCCs>\r\n");
    }
    Append(m_Header, m_Details.m_Data, m_Details.m_Length);
    ClearPart(m_Details);

    Append(m_Details, "<Body>\r\n");
    Append(m_Attachments, "</Body>\r\n");
    Append(m_Attachments, "<Attachments>\r\n");
    Append(m_Trailer, "</Attachments>\r\n");
    Append(m_Trailer, "</BugReport>\r\n");

    AddValue("MemoryUsed", "%llu MB", static_cast<unsigned long long>(GetProcessPrivateBytes() / k_MegaByte));
    AddValue("MemoryAvailable", "%llu MB / %llu MB",
             static_cast<unsigned long long>(GetAvailableVirtualMemory() / k_MegaByte),
             static_cast<unsigned long long>(GetTotalVirtualMemory() / k_MegaByte));
    const int64_t running = DeltaTimer::GetInstance().GetTimeMicroseconds() - startMicroseconds;
    AddValue("RunningTime", "%u", static_cast<uint32_t>(running > 0 ? running / 1000000 : 0));

    if (mainThreadId != 0 && mainThreadId == GetCurrentThreadId())
        GetBugReportCreatedSignal().Emit(*this, type, category);
}

bool HTTPSubmit_c::AddValue(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool added = AddValueV(name, format, args);
    va_end(args);
    return added;
}

bool HTTPSubmit_c::AddValueV(const char* name, const char* format, va_list args)
{
    if (format == nullptr || format[0] == '\0' || name == nullptr)
        return false;
    std::vector<char> text(k_ValueTextSize);
    const int written = std::vsnprintf(text.data(), k_ValueTextSize, format, args);
    if (written < 0)
        text[0] = '\0';
    const bool cut = written >= static_cast<int>(k_ValueTextSize);
    const uint32_t before = m_Details.m_Length;
    bool ok = Append(m_Details, "\r\n<") && Append(m_Details, name) && Append(m_Details, ">") &&
              AppendEscaped(m_Details, text.data()) && (!cut || Append(m_Details, "(...)")) &&
              Append(m_Details, "</") && Append(m_Details, name) && Append(m_Details, ">\r\n");
    if (!ok)
        m_Details.m_Length = before; // never leave half an element behind
    return ok;
}

bool HTTPSubmit_c::AddDetailsText(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    return AppendEscaped(m_Details, text);
}

bool HTTPSubmit_c::AddDetailsMarkup(const char* markup)
{
    if (markup == nullptr || markup[0] == '\0')
        return false;
    return Append(m_Details, markup);
}

bool HTTPSubmit_c::AttachFile(const char* path, uint32_t maxBytes, const char* mimeType, bool deleteAfter,
                              const char* storedName)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    IOFile file;
    if (!file.Open(path, e_IORead))
        return false;
    const bool attached = AddAttachment(file, BaseName(storedName ? storedName : path), true, maxBytes, mimeType);
    file.Close();
    if (attached && deleteAfter)
        IOFile::Delete(path, 0);
    return attached;
}

bool HTTPSubmit_c::AttachMemory(const void* data, uint32_t length, const char* name, bool keepTail, uint32_t maxBytes,
                                const char* mimeType)
{
    IOBuffer buffer;
    if (length > 0 && buffer.Write(data, length) != length)
        return false;
    buffer.Seek(0, 0);
    return AddAttachment(buffer, name, keepTail, maxBytes, mimeType);
}

bool HTTPSubmit_c::AttachText(const char* text, const char* name, bool keepTail, uint32_t maxBytes,
                              const char* mimeType)
{
    const char* content = text ? text : "";
    return AttachMemory(content, static_cast<uint32_t>(std::strlen(content)), name, keepTail, maxBytes, mimeType);
}

bool HTTPSubmit_c::AddAttachment(IOBase& stream, const char* name, bool keepTail, uint32_t maxBytes,
                                 const char* mimeType)
{
    const char* attachmentName = name ? name : "";
    const uint64_t fullSize = stream.GetSize();
    const bool truncated = fullSize > maxBytes;
    const uint64_t size = truncated ? maxBytes : fullSize;

    const uint64_t encoded = (size + 2) / 3 * 4;
    const uint64_t lineBreaks = 2 * ((encoded + 75) / 76);
    const uint64_t reserve = encoded + lineBreaks + 512 + 2 * k_ElementNameSize;
    if (!Reserve(m_Attachments, reserve))
    {
        dbPrintf(dbCODEERROR, CodeName::Main,
                 "Failed allocating memory (%u bytes) for storing the contents of file %s! Aborting.",
                 static_cast<uint32_t>(reserve), attachmentName);
        return false;
    }

    std::string elementName = attachmentName;
    if (truncated)
    {
        const char* dot = std::strrchr(attachmentName, '.');
        const std::string stem(attachmentName, dot ? size_t(dot - attachmentName) : std::strlen(attachmentName));
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), "-TRUNCATED-FROM-%llu", static_cast<unsigned long long>(fullSize));
        elementName = stem + suffix + (dot ? dot : "");
        if (elementName.size() > k_ElementNameSize - 1)
            elementName.resize(k_ElementNameSize - 1);
    }
    elementName = FilterElementName(elementName.c_str());
    if (elementName.empty())
        elementName = "Attachment"; // an element needs a name to stay well-formed

    const uint32_t before = m_Attachments.m_Length;
    Append(m_Attachments, "<");
    Append(m_Attachments, elementName.c_str());
    if (mimeType != nullptr)
    {
        Append(m_Attachments, " mimeType=\"");
        Append(m_Attachments, FilterMimeType(mimeType).c_str());
        Append(m_Attachments, "\"");
    }
    Append(m_Attachments, ">\r\n<![CDATA[");

    stream.Seek(truncated && keepTail ? static_cast<int64_t>(fullSize - size) : 0, 0);
    uint8_t chunk[k_Base64LineBytes * 256];
    uint64_t left = size;
    std::string lines;
    while (left > 0)
    {
        const uint64_t want = left < sizeof(chunk) ? left : sizeof(chunk);
        const uint64_t got = stream.Read(chunk, want);
        if (got != want)
        {
            // A stream that ends early would leave a document that lies about its content.
            m_Attachments.m_Length = before;
            return false;
        }
        lines.clear();
        for (uint64_t at = 0; at < got; at += k_Base64LineBytes)
        {
            const uint64_t lineBytes = got - at < k_Base64LineBytes ? got - at : k_Base64LineBytes;
            Base64Encode(chunk + at, lineBytes, lines);
            lines += "\r\n";
        }
        Append(m_Attachments, lines.data(), lines.size());
        left -= got;
    }
    Append(m_Attachments, "]]>\r\n</");
    Append(m_Attachments, elementName.c_str());
    Append(m_Attachments, ">\r\n");
    return true;
}

void InitBugReporting(uint32_t mainThreadId)
{
    BugReportSettings& settings = Settings();
    {
        std::lock_guard<std::mutex> lock(settings.m_Lock);
        settings.m_MainThreadId = mainThreadId;
        settings.m_StartMicroseconds = DeltaTimer::GetInstance().GetTimeMicroseconds();
        if (const char* user = std::getenv("USERNAME"))
            settings.m_UserName.assign(user, strnlen(user, k_UserNameSize - 1));
    }
    SharedReport();
    g_Initialized.store(true);
}

bool IsBugReportingInitialized()
{
    return g_Initialized.load();
}

HTTPSubmit_c* CreateBugReport(const char* uniqueId, const char* email, const char* type, const char* category)
{
    HTTPSubmit_c& report = SharedReport();
    report.Start(uniqueId, email, type, category);
    return &report;
}

HTTPSubmit_c* CreateAsyncBugReport(const char* uniqueId, const char* email, const char* type, const char* category)
{
    HTTPSubmit_c* report = new HTTPSubmit_c(20000, 20000, 65536, 20000);
    report->SetAsync(true);
    report->Start(uniqueId, email, type, category);
    return report;
}

HTTPSubmit_c* CreateBugReportFromDigest(const MD5Digest& digest, const char* email, const char* type,
                                        const char* category)
{
    return CreateBugReport(digest.ToHexString(false).c_str(), email, type, category);
}

HTTPSubmit_c* CreateAsyncBugReportFromDigest(const MD5Digest& digest, const char* email, const char* type,
                                             const char* category)
{
    return CreateAsyncBugReport(digest.ToHexString(false).c_str(), email, type, category);
}

const char* GetBuildDescription()
{
#ifdef NDEBUG
    return "Linux 64 bit LE SSE RELEASE GL Q7_CLIENT QV_BUNDLE_DATA";
#else
    return "Linux 64 bit LE SSE DEBUG GL Q7_CLIENT QV_BUNDLE_DATA";
#endif
}

const char* GetBugReportPlatform()
{
    return "Linux-GL";
}

void SetBugReportProject(const char* project)
{
    BugReportSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    settings.m_Project = project ? project : "";
}

void AddBugReportCCs(const char* text)
{
    if (text == nullptr)
        return;
    BugReportSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    std::string part;
    for (const char* at = text;; ++at)
    {
        if (*at == '\0' || std::strchr(",; ", *at) != nullptr)
        {
            if (!part.empty())
                settings.m_CCs.push_back(part);
            part.clear();
            if (*at == '\0')
                break;
        }
        else
        {
            part += *at;
        }
    }
}

void ClearBugReportCCs()
{
    BugReportSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    settings.m_CCs.clear();
}

const char* GetBugReportUserName()
{
    return Settings().m_UserName.c_str();
}

Signal<void, HTTPSubmit_c&, const char*, const char*>& GetBugReportCreatedSignal()
{
    static Signal<void, HTTPSubmit_c&, const char*, const char*> s_Signal;
    return s_Signal;
}

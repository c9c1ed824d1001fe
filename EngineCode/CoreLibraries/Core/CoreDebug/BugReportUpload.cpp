#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <curl/curl.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// Background uploads still running (started by Send on an asynchronous report).
std::atomic<uint32_t> g_PendingAsyncReports{0};

constexpr int32_t k_ConnectAttempts = 5;
constexpr uint32_t k_ReceiveSize = 1024;
constexpr uint32_t k_StatusLineSize = 2048;
constexpr const char* k_DefaultServer = "bugs.pavo-client.net";
constexpr const char* k_DefaultPath = "/bugs/bugsubmit.php";
constexpr const char* k_SenderAddress = "bugreport@pavo-client.net";
constexpr const char* k_HttpsPrefix = "https://";

struct UploadSettings
{
    std::mutex m_Lock;
    std::string m_Server = k_DefaultServer;
    std::string m_Path = k_DefaultPath;
    std::string m_CertificateAuthorities;
};

bool WaitForPendingBugReportsAtExit();

UploadSettings& Settings()
{
    static UploadSettings s_Settings;
    // Registered after the settings exist, so it runs before they are destroyed: a background
    // upload still running at exit (a report of a late failed check) reads them.
    static const bool s_WaitAtExit = WaitForPendingBugReportsAtExit();
    (void)s_WaitAtExit;
    return s_Settings;
}

std::atomic<uint32_t> g_ReplyTimeoutSeconds{60};

void LogUpload(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogUpload(const char* format, ...)
{
    if (!dbShouldOutput(dbCODEERROR, CodeName::BugReport))
        return;
    va_list args;
    va_start(args, format);
    dbVPrintf(dbCODEERROR, CodeName::BugReport, format, args);
    va_end(args);
}

// The names the lookup errors are logged under.
const char* LookupErrorName(int error)
{
    switch (error)
    {
    case EAI_NONAME:
        return "WSAHOST_NOT_FOUND.\n";
    case EAI_AGAIN:
        return "WSATRY_AGAIN.\n";
    case EAI_FAIL:
        return "WSANO_RECOVERY.\n";
#ifdef EAI_NODATA
    case EAI_NODATA:
        return "WSANO_DATA.\n";
#endif
    case EAI_SYSTEM:
        return errno == EINTR ? "WSAEINTR.\n" : "UNKNOWN.\n";
    default:
        return "UNKNOWN.\n";
    }
}

struct ServerAddress
{
    bool m_Https = false;
    std::string m_Host;
    std::string m_Port = "80";
    std::string m_Url; // https only: the server text without a trailing '/', then the path
    std::string m_Path;
    std::string m_CertificateAuthorities;
};

ServerAddress GetServerAddress()
{
    UploadSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    ServerAddress address;
    address.m_Path = settings.m_Path;
    address.m_CertificateAuthorities = settings.m_CertificateAuthorities;
    const std::string& server = settings.m_Server;
    if (server.compare(0, std::strlen(k_HttpsPrefix), k_HttpsPrefix) == 0)
    {
        address.m_Https = true;
        address.m_Url = server;
        while (!address.m_Url.empty() && address.m_Url.back() == '/')
            address.m_Url.pop_back();
        address.m_Url += settings.m_Path;
        return address;
    }
    // "host:port" when exactly one ':' is followed by digits only; anything else is a host name.
    const size_t colon = server.find(':');
    if (colon != std::string::npos && colon + 1 < server.size() && server.find(':', colon + 1) == std::string::npos &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos)
    {
        address.m_Host = server.substr(0, colon);
        address.m_Port = server.substr(colon + 1);
    }
    else
    {
        address.m_Host = server;
    }
    return address;
}

std::string BuildRequestHeaders(const ServerAddress& address, uint32_t bodyLength)
{
    std::string headers = "POST " + address.m_Path + " HTTP/1.1\r\n";
    headers += "Host: " + address.m_Host + "\r\n";
    headers += "Connection: close\r\n";
    headers += std::string("From: ") + k_SenderAddress + "\r\n";
    headers += "User-Agent: OSKUClient/1.0\r\n";
    headers += "Content-Type: application/octet-stream\r\n";
    headers += "Content-Length: " + std::to_string(bodyLength) + "\r\n\r\n";
    return headers;
}

// The status code after the first blank of the answer's first line: 0 for 200 or 302, else 2.
int32_t ParseStatusLine(const std::string& answer)
{
    std::string line = answer.substr(0, answer.find_first_of("\r\n"));
    if (line.size() > k_StatusLineSize - 1)
        line.resize(k_StatusLineSize - 1);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
    {
        LogUpload("Invalid response header.\n");
        return e_BugReportBadReply;
    }
    const int code = std::atoi(line.c_str() + blank + 1);
    if (code == 200 || code == 302)
        return e_BugReportSent;
    LogUpload("Got the wrong response code from the server: %d.\n", code);
    return e_BugReportBadReply;
}

// There is no message box on this platform: the user reads the text on the error output, and
// the log keeps it.
void ShowBugReportErrorBox(const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    LogUpload("%s", text);
}

std::once_flag g_CurlOnce;

size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// https: the same request through libcurl, which checks the server's certificate.
int32_t SendThroughCurl(const HTTPSubmit_c& report, const ServerAddress& address)
{
    std::call_once(g_CurlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        LogUpload("Couldn't open socket for sending bug report.\n");
        return e_BugReportSocketFailed;
    }
    std::string body;
    body.reserve(report.GetBodyLength());
    for (const HTTPSubmit_c::Part* part :
         {&report.GetHeader(), &report.GetDetails(), &report.GetAttachments(), &report.GetTrailer()})
        body.append(part->m_Data ? part->m_Data : "", part->m_Length);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Connection: close");
    headers = curl_slist_append(headers, (std::string("From: ") + k_SenderAddress).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept:");

    curl_easy_setopt(curl, CURLOPT_URL, address.m_Url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "OSKUClient/1.0");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!address.m_CertificateAuthorities.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, address.m_CertificateAuthorities.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(g_ReplyTimeoutSeconds.load()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    switch (code)
    {
    case CURLE_OK:
        if (status == 200 || status == 302)
            return e_BugReportSent;
        LogUpload("Got the wrong response code from the server: %d.\n", static_cast<int>(status));
        return e_BugReportBadReply;
    case CURLE_COULDNT_RESOLVE_HOST:
        LogUpload("Error looking up host for sending bug report.\n");
        LogUpload("%s", curl_easy_strerror(code));
        return e_BugReportLookupFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return e_BugReportTimedOut;
    case CURLE_SEND_ERROR:
        LogUpload("Failed sending some of our data.\n");
        return e_BugReportSendFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        LogUpload("Invalid response header.\n");
        return e_BugReportBadReply;
    default:
        // Refused connections and certificates that do not check out: no usable connection.
        LogUpload("Couldn't connect to bug report server.\n");
        LogUpload("%s", curl_easy_strerror(code));
        return e_BugReportConnectFailed;
    }
}
} // namespace

const char* GetBugReportSendResultText(int32_t result)
{
    switch (result)
    {
    case e_BugReportTimedOut:
        return "Timed out sending data.";
    case e_BugReportBadReply:
        return "Invalid reply from server.";
    case e_BugReportSendFailed:
        return "Socket error while sending data.";
    case e_BugReportConnectFailed:
        return "Error connecting to bug report server.";
    case e_BugReportLookupFailed:
        return "Error looking up IP address of the bug report server.";
    case e_BugReportSocketFailed:
        return "Error opening socket.";
    default:
        return "Unknown error.";
    }
}

void SetBugReportServer(const char* server)
{
    UploadSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    settings.m_Server = server ? server : "";
}

void SetBugReportURL(const char* path)
{
    UploadSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    settings.m_Path = path ? path : "";
}

const char* GetBugReportServer()
{
    return Settings().m_Server.c_str();
}

const char* GetBugReportURL()
{
    return Settings().m_Path.c_str();
}

void SetBugReportCertificateAuthorities(const char* path)
{
    UploadSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.m_Lock);
    settings.m_CertificateAuthorities = path ? path : "";
}

void SetBugReportReplyTimeout(uint32_t seconds)
{
    g_ReplyTimeoutSeconds.store(seconds);
}

void HTTPSubmit_c::CloseSocket()
{
    if (m_Socket >= 0)
    {
        ::close(m_Socket);
        m_Socket = -1;
    }
}

bool HTTPSubmit_c::SendRaw(const char* bytes, uint32_t length)
{
    if (bytes == nullptr)
        return true;
    size_t left = length != 0 ? length : std::strlen(bytes);
    while (left > 0)
    {
        const ssize_t sent = ::send(m_Socket, bytes, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
        {
            LogUpload("Socket error while sending bugreport.\n");
            CloseSocket();
            return false;
        }
        bytes += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

int32_t HTTPSubmit_c::ReadResponse()
{
    const time_t deadline = std::time(nullptr) + static_cast<time_t>(g_ReplyTimeoutSeconds.load());
    std::string answer;
    char buffer[k_ReceiveSize];
    while (std::time(nullptr) < deadline)
    {
        // Wait in short slices so that the deadline is kept even when nothing arrives.
        pollfd poller{m_Socket, POLLIN, 0};
        const int ready = ::poll(&poller, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        const ssize_t received = ready > 0 ? ::recv(m_Socket, buffer, sizeof(buffer), 0) : -1;
        if (received > 0)
        {
            answer.append(buffer, static_cast<size_t>(received));
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        CloseSocket(); // closed by the server, or a socket error: the answer is complete
        return ParseStatusLine(answer);
    }
    return e_BugReportTimedOut;
}

int32_t HTTPSubmit_c::Send()
{
    if (m_Async)
    {
        m_Async = false;
        g_PendingAsyncReports.fetch_add(1);
        std::thread(
            [this]
            {
                HTTPSubmit_AsyncSendThreadProc(this);
                g_PendingAsyncReports.fetch_sub(1);
            })
            .detach();
        return e_BugReportSent;
    }

    const ServerAddress address = GetServerAddress();
    if (address.m_Https)
        return SendThroughCurl(*this, address);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(address.m_Host.c_str(), address.m_Port.c_str(), &hints, &found);
    if (lookup != 0 || found == nullptr)
    {
        const char* name = LookupErrorName(lookup);
        LogUpload("Error looking up host for sending bug report.\n");
        LogUpload("%s", name);
        if (found != nullptr)
            ::freeaddrinfo(found);
        return e_BugReportLookupFailed;
    }

    int32_t failure = e_BugReportConnectFailed;
    bool connected = false;
    for (int32_t attempt = 0; attempt < k_ConnectAttempts && !connected; ++attempt)
    {
        CloseSocket();
        m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_Socket < 0)
        {
            LogUpload("Couldn't open socket for sending bug report.\n");
            failure = e_BugReportSocketFailed;
            continue;
        }
        if (::connect(m_Socket, found->ai_addr, found->ai_addrlen) != 0)
        {
            LogUpload("Couldn't connect to bug report server.\n");
            failure = e_BugReportConnectFailed;
            continue;
        }
        connected = true;
    }
    ::freeaddrinfo(found);
    if (!connected)
    {
        CloseSocket();
        return failure;
    }

    const std::string headers = BuildRequestHeaders(address, GetBodyLength());
    bool sent = SendRaw(headers.data(), static_cast<uint32_t>(headers.size()));
    for (const Part* part : {&m_Header, &m_Details, &m_Attachments, &m_Trailer})
    {
        if (sent && part->m_Length > 0)
            sent = SendRaw(part->m_Data, part->m_Length);
    }
    if (!sent)
    {
        LogUpload("Failed sending some of our data.\n");
        CloseSocket();
        return e_BugReportSendFailed;
    }

    const int32_t result = ReadResponse();
    CloseSocket();
    return result;
}

namespace
{
bool WaitForPendingBugReportsAtExit()
{
    std::atexit([] { WaitForPendingBugReports(15000); });
    return true;
}
} // namespace

bool WaitForPendingBugReports(uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_PendingAsyncReports.load() != 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void HTTPSubmit_AsyncSendThreadProc(HTTPSubmit_c* report)
{
    static const uint32_t s_ZoneId = PerformanceAnalyzer::GetFunctionId("HTTPSubmit_AsyncSendThreadProc");
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
    analyzer->EnterZone(s_ZoneId, CodeName::BugReport);
    {
        ScopeStackGuard scope(CodeName::BugReport, "HTTPSubmit_AsyncSendThreadProc",
                              "EngineCode/CoreLibraries/Core/CoreDebug/HTTPSubmit", 703);
        report->Send();
        delete report;
    }
    analyzer->LeaveZone(s_ZoneId, CodeName::BugReport);
}

bool SubmitBugReportInteractive(HTTPSubmit_c* report)
{
    return SubmitBugReportInteractive(report, GetBugReportFilesCallback());
}

bool SubmitBugReportInteractive(HTTPSubmit_c* report, BugReportFilesCallback files)
{
    if (report == nullptr)
        return false;
    if (files != nullptr)
        files(*report);
    const int32_t result = report->Send();
    if (result == e_BugReportSent)
        return true;
    char text[1024];
    std::snprintf(text, sizeof(text), "Failed sending bug report: %s", GetBugReportSendResultText(result));
    // The watchdog must not blame the thread while the user reads the error.
    watchdog::SetWaiting(true);
    ShowBugReportErrorBox("Bug Report", text);
    watchdog::SetWaiting(false);
    return false;
}

#include "EngineCode/CoreLibraries/Core/Utils/URLWrapper.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// libcurl's global state is set up once per process, before the first handle exists.
struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurlGlobal()
{
    static CurlGlobal s_Global;
}

void LogCurlError(const char* call, int32_t code)
{
    if (dbShouldOutput(dbCODEERROR, CodeName::URLWrapper))
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "%s returned error : %d", call, code);
}
} // namespace

// Integer option values travel to libcurl as long, the type its variadic setters read.
template <typename T> auto CurlArg(T value)
{
    if constexpr (std::is_integral_v<T>)
        return static_cast<long>(value);
    else
        return value;
}

// Runs a libcurl call and logs a refusal with the call's text, so a log line names the exact
// option that failed.
#define URL_CHECKED_AS(text, call)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const int32_t urlCode_ = static_cast<int32_t>(call);                                                           \
        if (urlCode_ != 0)                                                                                             \
            LogCurlError(text, urlCode_);                                                                              \
    } while (0)
#define URL_CHECKED(call) URL_CHECKED_AS(#call, call)
#define URL_SETOPT(handle, option, value)                                                                              \
    URL_CHECKED_AS("curl_easy_setopt(" #handle ", " #option ", " #value ")",                                           \
                   curl_easy_setopt(handle, option, CurlArg(value)))
#define URL_MULTI_SETOPT(handle, option, value)                                                                        \
    URL_CHECKED_AS("curl_multi_setopt(" #handle ", " #option ", " #value ")",                                          \
                   curl_multi_setopt(handle, option, CurlArg(value)))

struct URLWrapper::Data
{
    CURL* m_Curl = nullptr;
    String m_RemoteAddress;
    curl_slist* m_Headers = nullptr;
    char m_ErrorBuffer[CURL_ERROR_SIZE] = {};
    IOBuffer m_ReceivedData;
};

static_assert(CURL_ERROR_SIZE == 256, "the error text buffer holds 256 bytes");

URLWrapper::URLWrapper() : m_Data(new Data)
{
    EnsureCurlGlobal();
    m_Data->m_Curl = curl_easy_init();
    if (!m_Data->m_Curl)
    {
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "curl_easy_init failed");
        return;
    }
    URL_SETOPT(m_Data->m_Curl, CURLOPT_ERRORBUFFER, m_Data->m_ErrorBuffer);
    URL_SETOPT(m_Data->m_Curl, CURLOPT_WRITEFUNCTION, CurlWriteDataCallback);
    URL_SETOPT(m_Data->m_Curl, CURLOPT_WRITEDATA, this);
    URL_SETOPT(m_Data->m_Curl, CURLOPT_XFERINFOFUNCTION, CurlXferInfoCallback);
    URL_SETOPT(m_Data->m_Curl, CURLOPT_XFERINFODATA, this);
    // libcurl calls the transfer-information callback only with the progress meter on; without
    // it an abort request would never be seen.
    URL_SETOPT(m_Data->m_Curl, CURLOPT_NOPROGRESS, 0);
}

URLWrapper::~URLWrapper()
{
    if (m_Data->m_Curl)
        curl_easy_cleanup(m_Data->m_Curl);
    curl_slist_free_all(m_Data->m_Headers);
    delete m_Data;
}

void URLWrapper::SetURL(const String& url)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_URL, url.c_str());
}

void URLWrapper::SetUserAgent(const String& userAgent)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_USERAGENT, userAgent.c_str());
}

void URLWrapper::SetProxy(const String& host, uint16_t port)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_PROXY, host.c_str());
    URL_SETOPT(m_Data->m_Curl, CURLOPT_PROXYPORT, port);
}

void URLWrapper::SetTimeout(int32_t seconds)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_TIMEOUT, seconds);
}

void URLWrapper::SetConnectTimeout(int32_t seconds)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_CONNECTTIMEOUT, seconds);
}

void URLWrapper::SetLowSpeedLimit(int32_t bytesPerSec)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_LOW_SPEED_LIMIT, bytesPerSec);
}

void URLWrapper::SetLowSpeedTime(int32_t seconds)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_LOW_SPEED_TIME, seconds);
}

void URLWrapper::SetMaxReceiveSpeed(int32_t bytesPerSec)
{
    curl_easy_setopt(m_Data->m_Curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(bytesPerSec));
}

void URLWrapper::SetMaxRedirects(int32_t redirects)
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_MAXREDIRS, redirects);
}

void URLWrapper::SetFollowLocation()
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_FOLLOWLOCATION, 1);
}

void URLWrapper::SetNoProgress()
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_NOPROGRESS, 1);
}

void URLWrapper::SetNoSignal()
{
    URL_CHECKED_AS("curl_easy_setopt( m_Data->m_Curl, CURLOPT_NOSIGNAL, 1)",
                   curl_easy_setopt(m_Data->m_Curl, CURLOPT_NOSIGNAL, 1L));
}

void URLWrapper::SetHttpOnly()
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_PROTOCOLS_STR, "http");
}

void URLWrapper::InstallHeaderCallback()
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_HEADERFUNCTION, CurlHeaderDataCallback);
    URL_SETOPT(m_Data->m_Curl, CURLOPT_WRITEHEADER, this);
}

void URLWrapper::InstallRequestHeaders()
{
    URL_SETOPT(m_Data->m_Curl, CURLOPT_HTTPHEADER, m_Data->m_Headers);
}

void URLWrapper::SetHeaderCallback(URLDataCallback callback)
{
    InstallHeaderCallback();
    m_HeaderCallback = callback;
}

void URLWrapper::SetDataCallback(URLDataCallback callback)
{
    m_DataCallback = callback;
}

void URLWrapper::AddHeader(const String& name, const String& value)
{
    String line(name);
    line += ": ";
    line += value;
    curl_slist* extended = curl_slist_append(m_Data->m_Headers, line.c_str());
    if (!extended)
    {
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "curl_slist_append failed for header %s", name.c_str());
        return;
    }
    m_Data->m_Headers = extended;
}

void URLWrapper::SetPostData(const String& data)
{
    AddHeader("Content-Type", "application/x-www-form-urlencoded");
    AddHeader("Content-Length", String::MakeFormatted("%d", static_cast<int32_t>(data.GetLength())));
    URL_SETOPT(m_Data->m_Curl, CURLOPT_POST, 1);
    // The size first: without it libcurl measures the copy with strlen and would cut binary data.
    URL_SETOPT(m_Data->m_Curl, CURLOPT_POSTFIELDSIZE_LARGE, data.GetLength());
    URL_SETOPT(m_Data->m_Curl, CURLOPT_COPYPOSTFIELDS, data.c_str());
}

void URLWrapper::Pause()
{
    URL_CHECKED(curl_easy_pause(m_Data->m_Curl, CURLPAUSE_ALL));
}

void URLWrapper::Continue()
{
    URL_CHECKED(curl_easy_pause(m_Data->m_Curl, CURLPAUSE_CONT));
}

void URLWrapper::Reset()
{
    Continue();
    m_DataCallback = nullptr;
    m_UserData = nullptr;
    curl_slist_free_all(m_Data->m_Headers);
    m_Data->m_Headers = nullptr;
    URL_SETOPT(m_Data->m_Curl, CURLOPT_POST, 0);
    URL_CHECKED_AS("curl_easy_setopt(m_Data->m_Curl, CURLOPT_HTTPHEADER, NULL)",
                   curl_easy_setopt(m_Data->m_Curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr)));
}

bool URLWrapper::Perform(const String& url)
{
    m_Data->m_ReceivedData.Clear(false);
    if (!url.IsEmpty())
        URL_SETOPT(m_Data->m_Curl, CURLOPT_URL, url.c_str());
    if (m_HeaderCallback)
        InstallHeaderCallback();
    if (m_Data->m_Headers)
        InstallRequestHeaders();
    m_Data->m_ErrorBuffer[0] = 0;
    const CURLcode code = m_Data->m_Curl ? curl_easy_perform(m_Data->m_Curl) : CURLE_FAILED_INIT;
    SetResultFromCode(code);
    return code == CURLE_OK;
}

void URLWrapper::SetResultFromCode(int32_t code)
{
    switch (code)
    {
    case CURLE_OK:
        m_Result = e_Ok;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        m_Result = e_ProxyNotResolved;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        m_Result = e_HostNotResolved;
        break;
    case CURLE_COULDNT_CONNECT:
        m_Result = e_ConnectFailed;
        break;
    default:
        m_Result = e_OtherError;
        if (dbShouldOutput(dbCODEWARNING, CodeName::URLWrapper))
            dbPrintf(dbCODEWARNING, CodeName::URLWrapper, "Unknown CURL warning occurred: %d", code);
        break;
    }
}

int32_t URLWrapper::GetResponseCode()
{
    long responseCode = 0;
    const CURLcode code = curl_easy_getinfo(m_Data->m_Curl, CURLINFO_RESPONSE_CODE, &responseCode);
    if (code != CURLE_OK)
    {
        LogCurlError("curl_easy_getinfo( m_Data->m_Curl, CURLINFO_RESPONSE_CODE, &responseCode )", code);
        return 0;
    }
    return static_cast<int32_t>(responseCode);
}

String URLWrapper::GetDataAsString() const
{
    const IOBuffer& data = m_Data->m_ReceivedData;
    if (data.GetUsedSize() == 0)
        return String();
    return String(reinterpret_cast<const char*>(data.GetData()), static_cast<size_t>(data.GetUsedSize()));
}

const String& URLWrapper::GetRemoteAddress() const
{
    return m_Data->m_RemoteAddress;
}

String URLWrapper::GetErrorText() const
{
    return String(m_Data->m_ErrorBuffer, strnlen(m_Data->m_ErrorBuffer, sizeof(m_Data->m_ErrorBuffer)));
}

namespace
{
// Hands one chunk to a callback in a buffer of its own, positioned at its start.
int CallWithBuffer(URLDataCallback callback, const char* bytes, size_t n, URLWrapper* wrapper)
{
    IOBuffer chunk;
    if (n != 0 && chunk.Write(bytes, n) != n)
        return 0; // cannot hold the chunk: end the transfer rather than lose bytes silently
    chunk.Seek(0, 0);
    return callback(&chunk, wrapper);
}
} // namespace

size_t URLWrapper::CurlWriteDataCallback(char* bytes, size_t size, size_t count, void* wrapperPointer)
{
    const size_t n = size * count;
    URLWrapper* wrapper = static_cast<URLWrapper*>(wrapperPointer);
    if (!wrapper)
        return n;
    if (wrapper->m_DataCallback)
        return static_cast<size_t>(CallWithBuffer(wrapper->m_DataCallback, bytes, n, wrapper));
    if (n != 0 && wrapper->m_Data->m_ReceivedData.Write(bytes, n) != n)
        return 0;
    return n;
}

size_t URLWrapper::CurlHeaderDataCallback(char* bytes, size_t size, size_t count, void* wrapperPointer)
{
    const size_t n = size * count;
    URLWrapper* wrapper = static_cast<URLWrapper*>(wrapperPointer);
    if (!wrapper || !wrapper->m_HeaderCallback)
        return n;
    return static_cast<size_t>(CallWithBuffer(wrapper->m_HeaderCallback, bytes, n, wrapper));
}

int URLWrapper::CurlXferInfoCallback(void* wrapperPointer, int64_t, int64_t, int64_t, int64_t)
{
    const URLWrapper* wrapper = static_cast<const URLWrapper*>(wrapperPointer);
    return wrapper && wrapper->IsAbortRequested() ? -1 : 0;
}

// ---- URLMultiWrapper ----

struct URLMultiWrapper::Data
{
    CURLM* m_MultiCurl = nullptr;
    bool m_ForceHttp11 = false;
};

URLMultiWrapper::URLMultiWrapper() : m_Data(new Data)
{
    EnsureCurlGlobal();
    m_Data->m_MultiCurl = curl_multi_init();
    if (!m_Data->m_MultiCurl)
    {
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "curl_multi_init failed");
        PAVO_ASSERT(m_Data->m_MultiCurl);
    }
}

URLMultiWrapper::~URLMultiWrapper()
{
    if (m_Data->m_MultiCurl)
        curl_multi_cleanup(m_Data->m_MultiCurl);
    delete m_Data;
}

bool URLMultiWrapper::IsValid() const
{
    return m_Data->m_MultiCurl != nullptr;
}

void URLMultiWrapper::EnablePipelining()
{
    ScopedLock lock(m_Lock);
    if (!m_Data->m_MultiCurl)
        return;
    URL_MULTI_SETOPT(m_Data->m_MultiCurl, CURLMOPT_PIPELINING, 1);
    m_Data->m_ForceHttp11 = true;
    URL_MULTI_SETOPT(m_Data->m_MultiCurl, CURLMOPT_MAX_PIPELINE_LENGTH, 2);
    URL_MULTI_SETOPT(m_Data->m_MultiCurl, CURLMOPT_MAX_HOST_CONNECTIONS, 8);
    URL_MULTI_SETOPT(m_Data->m_MultiCurl, CURLMOPT_CONTENT_LENGTH_PENALTY_SIZE, 1048576);
    URL_MULTI_SETOPT(m_Data->m_MultiCurl, CURLMOPT_CHUNK_LENGTH_PENALTY_SIZE, 1048576);
}

void URLMultiWrapper::Add(URLWrapper* urlWrapper)
{
    ScopedLock lock(m_Lock);
    if (!urlWrapper || !m_Data->m_MultiCurl)
        return;
    if (urlWrapper->m_HeaderCallback)
    {
        const auto CurlHeaderDataCallback = &URLWrapper::CurlHeaderDataCallback;
        URL_SETOPT(urlWrapper->m_Data->m_Curl, CURLOPT_HEADERFUNCTION, CurlHeaderDataCallback);
        URL_SETOPT(urlWrapper->m_Data->m_Curl, CURLOPT_WRITEHEADER, urlWrapper);
    }
    if (urlWrapper->m_Data->m_Headers)
        URL_SETOPT(urlWrapper->m_Data->m_Curl, CURLOPT_HTTPHEADER, urlWrapper->m_Data->m_Headers);
    if (m_Data->m_ForceHttp11)
        URL_SETOPT(urlWrapper->m_Data->m_Curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    urlWrapper->m_Data->m_ReceivedData.Clear(false);
    urlWrapper->m_Result = URLWrapper::e_NotDone;
    m_CurrentlyLoading.push_back(urlWrapper);
    const CURLMcode code = curl_multi_add_handle(m_Data->m_MultiCurl, urlWrapper->m_Data->m_Curl);
    if (code != CURLM_OK)
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "curl_multi_add_handle failed %d", static_cast<int32_t>(code));
}

void URLMultiWrapper::Remove(URLWrapper* urlWrapper)
{
    ScopedLock lock(m_Lock);
    auto found = std::find(m_CurrentlyLoading.begin(), m_CurrentlyLoading.end(), urlWrapper);
    if (found != m_CurrentlyLoading.end())
        m_CurrentlyLoading.erase(found);
    if (!urlWrapper || !m_Data->m_MultiCurl)
        return;
    const CURLMcode code = curl_multi_remove_handle(m_Data->m_MultiCurl, urlWrapper->m_Data->m_Curl);
    if (code != CURLM_OK)
        dbPrintf(dbCODEERROR, CodeName::URLWrapper, "curl_multi_remove_handle failed %d", static_cast<int32_t>(code));
}

std::vector<URLWrapper*> URLMultiWrapper::Update()
{
    ScopedLock lock(m_Lock);
    std::vector<URLWrapper*> finished;
    if (!m_Data->m_MultiCurl)
        return finished;

    int running = 0;
    CURLMcode performCode;
    do
    {
        performCode = curl_multi_perform(m_Data->m_MultiCurl, &running);
    } while (performCode == CURLM_CALL_MULTI_PERFORM);
    if (performCode != CURLM_OK)
        LogCurlError("curl_multi_perform(m_Data->m_MultiCurl, &running)", performCode);

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_Data->m_MultiCurl, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto i = std::find_if(m_CurrentlyLoading.begin(), m_CurrentlyLoading.end(),
                              [message](const URLWrapper* w) { return w->m_Data->m_Curl == message->easy_handle; });
        if (i == m_CurrentlyLoading.end())
        {
            PAVO_ASSERT(i != m_CurrentlyLoading.end());
            continue;
        }
        URLWrapper* wrapper = *i;
        wrapper->SetResultFromCode(message->data.result);

        char* ip = nullptr;
        const CURLcode ipCode = curl_easy_getinfo(wrapper->m_Data->m_Curl, CURLINFO_PRIMARY_IP, &ip);
        // A transfer that never connected answers with an empty address rather than an error.
        if (ipCode != CURLE_OK || !ip || !*ip)
        {
            wrapper->m_Data->m_RemoteAddress = "unresolved ip address";
        }
        else
        {
            long port = 0;
            URL_CHECKED(curl_easy_getinfo(wrapper->m_Data->m_Curl, CURLINFO_PRIMARY_PORT, &port));
            wrapper->m_Data->m_RemoteAddress = String::MakeFormatted("%s:%d", ip, static_cast<int32_t>(port));
        }
        finished.push_back(wrapper);
    }
    return finished;
}

int32_t URLMultiWrapper::Wait()
{
    ScopedLock lock(m_Lock);
    if (!m_Data->m_MultiCurl)
        return -1;
    int ready = 0;
    const CURLMcode code = curl_multi_poll(m_Data->m_MultiCurl, nullptr, 0, 100, &ready);
    if (code != CURLM_OK)
    {
        LogCurlError("curl_multi_poll(m_Data->m_MultiCurl, nullptr, 0, 100, &ready)", code);
        return -1;
    }
    return ready;
}

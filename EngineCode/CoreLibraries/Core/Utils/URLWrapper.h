#pragma once
// HTTP transfers over libcurl.
//
// URLWrapper is one transfer object on a libcurl easy handle: options are set through its
// setters, URLWrapper::Perform runs a blocking transfer, and URLMultiWrapper runs many wrappers
// at once over a multi handle. Every refused libcurl call is logged at CODEERROR in category
// "URLWrapper" with the call's source text and the code; nothing throws.
//
// Threads: a URLWrapper is used by one thread at a time; only SetAbort may be called from
// another thread while a transfer runs. URLMultiWrapper serialises all its operations with its
// own recursive lock. The wrappers added to a URLMultiWrapper are not owned by it and must stay
// alive until they are removed.
//
// Cost: the constructor creates a libcurl handle (a few KiB); received bodies grow one IOBuffer.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IOBuffer;
class URLWrapper;
class URLMultiWrapper;

// Receives bytes (a buffer positioned at 0 holding the chunk) and the wrapper. The body callback
// must return the chunk's size to go on; any other value ends the transfer with a write error.
using URLDataCallback = int (*)(IOBuffer* data, URLWrapper* wrapper);

class URLWrapper
{
public:
    enum Result : int32_t
    {
        e_NotDone = 0,
        e_Ok = 1,
        e_ProxyNotResolved = 2,
        e_HostNotResolved = 3,
        e_ConnectFailed = 4,
        e_OtherError = 5,
    };

    // Creates the easy handle with the error buffer, the body and transfer-information
    // callbacks installed, and the progress meter on so that SetAbort can end a transfer.
    URLWrapper();
    ~URLWrapper();
    URLWrapper(const URLWrapper&) = delete;
    URLWrapper& operator=(const URLWrapper&) = delete;

    void SetURL(const String& url);
    void SetUserAgent(const String& userAgent);
    void SetProxy(const String& host, uint16_t port);
    void SetTimeout(int32_t seconds);
    void SetConnectTimeout(int32_t seconds);
    void SetLowSpeedLimit(int32_t bytesPerSec);
    void SetLowSpeedTime(int32_t seconds);
    // 0 means no limit. A refusal is not logged.
    void SetMaxReceiveSpeed(int32_t bytesPerSec);
    void SetMaxRedirects(int32_t redirects);
    void SetFollowLocation();
    // Turns the transfer-information callback off, and with it SetAbort.
    void SetNoProgress();
    void SetNoSignal();
    // Allows HTTP only (no HTTPS, no other scheme, also on redirects).
    void SetHttpOnly();
    void SetHeaderCallback(URLDataCallback callback);
    void SetDataCallback(URLDataCallback callback);
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    // A running transfer ends at its next progress tick (result e_OtherError); the request stays
    // until it is cleared with SetAbort(false). Any thread.
    void SetAbort(bool abort) { m_AbortRequested.store(abort, std::memory_order_relaxed); }
    bool IsAbortRequested() const { return m_AbortRequested.load(std::memory_order_relaxed); }

    // Appends "name: value" to the request headers sent from the next transfer on.
    void AddHeader(const String& name, const String& value);
    // Makes the next transfer a form POST of a copy of `data`.
    void SetPostData(const String& data);
    void Pause();
    void Continue();
    // Continues a paused transfer, forgets the data callback, the user data and the request
    // headers and turns POST off: the next transfer is a plain GET.
    void Reset();

    // Blocking transfer of `url` (the URL set before when empty). True when libcurl reports
    // success; the HTTP status is not judged (see GetResponseCode).
    bool Perform(const String& url);

    // The last response's HTTP status, 0 when there is none.
    int32_t GetResponseCode();
    int32_t GetResult() const { return m_Result; }
    // The body received while no data callback was set.
    String GetDataAsString() const;
    // "ip:port" of the peer after a URLMultiWrapper transfer, or "unresolved ip address".
    const String& GetRemoteAddress() const;
    String GetErrorText() const;

private:
    friend class URLMultiWrapper;
    struct Data;

    // Maps a libcurl code to the result code.
    void SetResultFromCode(int32_t code);
    void InstallHeaderCallback();
    void InstallRequestHeaders();

    static size_t CurlWriteDataCallback(char* bytes, size_t size, size_t count, void* wrapper);
    static size_t CurlHeaderDataCallback(char* bytes, size_t size, size_t count, void* wrapper);
    static int CurlXferInfoCallback(void* wrapper, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                                    int64_t uploadNow);

    Data* m_Data;
    URLDataCallback m_DataCallback = nullptr;
    URLDataCallback m_HeaderCallback = nullptr;
    void* m_UserData = nullptr;
    std::atomic<bool> m_AbortRequested{false};
    int32_t m_Result = e_NotDone;
};

class URLMultiWrapper
{
public:
    // Reports "m_Data->m_MultiCurl" when libcurl cannot create the multi handle; every operation
    // then does nothing (IsValid tells).
    URLMultiWrapper();
    // Frees the multi handle; the wrappers still added are not freed.
    ~URLMultiWrapper();
    URLMultiWrapper(const URLMultiWrapper&) = delete;
    URLMultiWrapper& operator=(const URLMultiWrapper&) = delete;

    bool IsValid() const;
    // Sets the connection-sharing options and forces HTTP/1.1 on wrappers added afterwards.
    // libcurl no longer pipelines; those calls are kept and do nothing harmful.
    void EnablePipelining();
    // Starts the wrapper's transfer; it stays listed even when libcurl refuses it.
    void Add(URLWrapper* urlWrapper);
    void Remove(URLWrapper* urlWrapper);
    // Drives the transfers and returns the ones that ended since the last call, with their
    // result and remote address set. They stay added until Remove.
    std::vector<URLWrapper*> Update();
    // Waits at most 100 ms for socket activity; the number of ready descriptors, -1 on failure.
    int32_t Wait();
    static int32_t GetMaxTransfers() { return 32; }

private:
    struct Data;

    Data* m_Data;
    std::vector<URLWrapper*> m_CurrentlyLoading;
    mutable Mutex m_Lock;
};

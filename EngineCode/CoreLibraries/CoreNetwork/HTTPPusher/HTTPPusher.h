#pragma once
// The sender of fire-and-forget HTTP requests (usage reports, script requests, shader-cache
// submissions).
//
// Any thread hands the pusher a URL (GET) or a URL with post data (POST); one of two worker
// threads, both named "HTTP Pusher", performs the requests of its queue in order. Nothing reports
// back except the counters of GetStatistics. The normal queue is short and lossy (fewer than
// 128 items); the important queue has its own thread and takes items while it holds fewer than
// 1048576 of them and fewer than k_ImportantQueueByteLimit bytes (URL, post data and item
// overhead), so a stalled server cannot make it hold unbounded memory.
//
// Requests: http:// and https:// URLs only (HTTPS with the HTTP library's certificate and host
// checks); time-out and connect time-out 5 seconds each; no redirects followed; the response
// body is discarded. A failed request is counted and logged, never retried. Other schemes fail
// the same way without being tried.
//
// Lifetime: absent until Initialize; Shutdown stops both threads (the request in progress is
// finished, the rest of the queue dropped unsent) and destroys the pusher; Initialize may start
// it again. Calls while it is absent queue nothing and answer false.
//
// Test seam: SetBackend routes Initialize, Push, PushImportant and Post to another backend (null
// restores the real pusher); GetStatistics and Shutdown always concern the real pusher.
//
// Threads: every call from any thread; Shutdown must not race with Initialize. Cost of queueing:
// one allocation of the item and two atomic counter updates; no network work on the caller.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

// What the pusher does with the calls; the real pusher unless a test installs another one.
class HTTPPusherBackend
{
public:
    virtual ~HTTPPusherBackend() = default;
    virtual void Initialize() = 0;
    // Queues a GET of `url`; false when nothing was queued. Must not block on the network.
    virtual bool Push(const char* url) = 0;
    // The important queue; a backend without one refuses.
    virtual bool PushImportant(const char*) { return false; }
    // A POST; a backend without posts refuses.
    virtual bool Post(const char*, const char*, const char*) { return false; }
};

class HTTPPusher
{
public:
    // The item field sizes: each text keeps at most its size minus one bytes.
    static constexpr uint32_t k_UrlSize = 65535;
    static constexpr uint32_t k_PostDataSize = 65535;
    static constexpr uint32_t k_AuthorizationSize = 36;
    static constexpr uint32_t k_NormalQueueLimit = 128;
    static constexpr uint32_t k_ImportantQueueLimit = 0x100000;
    static constexpr uint64_t k_ImportantQueueByteLimit = 64ull * 1024 * 1024;
    static constexpr int32_t k_TimeoutSeconds = 5;

    struct Statistics
    {
        int32_t succeeded = 0;
        int32_t dropped = 0;
        int32_t failed = 0;
        int32_t pending = 0;
    };

    // One queued request.
    struct Item
    {
        String url;
        String postData;
        String authorization; // no header when empty
        bool important = false;
        bool post = false;

        // What the item holds in memory, for the important queue's byte limit.
        uint64_t GetByteCost() const;
    };

    class QueueProcessor;

    // Creates the pusher and starts both threads; does nothing when it exists.
    static void Initialize();
    // Queues a GET on the normal queue; false when the pusher does not exist or the queue is full.
    // URLs longer than 65534 bytes are cut.
    static bool Push(const String& url);
    static bool Push(const char* url);
    // Queues a GET on the important queue; same answers (a full important queue logs the URL).
    static bool PushImportant(const String& url);
    static bool PushImportant(const char* url);
    // Queues a POST on the normal queue with an "Authorization" header unless `authorization` is
    // empty. Post data longer than 65535 bytes is reported ("postData.Length() <=
    // sizeof(newItem->postData)") and cut; an authorization holding CR or LF is refused (false),
    // since it would inject header lines.
    static bool Post(const String& authorization, const String& url, const String& postData);
    // {succeeded, dropped, failed, pending in both queues}; zeros while the pusher is absent.
    static Statistics GetStatistics();
    // Stops both threads and destroys the pusher; nothing when it is absent.
    static void Shutdown();

    // Test seam: routes the calls to `backend` (null restores the real pusher). Not owned; it must
    // outlive every call that may still reach it.
    static void SetBackend(HTTPPusherBackend* backend);
};

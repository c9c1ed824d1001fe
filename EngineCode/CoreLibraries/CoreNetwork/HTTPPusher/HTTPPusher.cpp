#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/Utils/URLWrapper.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>

namespace
{
// Each text field keeps its terminating zero, so the text itself is one byte shorter.
constexpr size_t k_MaxUrlLength = HTTPPusher::k_UrlSize - 1;
constexpr size_t k_MaxPostDataLength = HTTPPusher::k_PostDataSize - 1;
constexpr size_t k_MaxAuthorizationLength = HTTPPusher::k_AuthorizationSize - 1;
constexpr uint32_t k_WaitForever = 0xFFFFFFFFu;

struct Counters
{
    std::atomic<int32_t> succeeded{0};
    std::atomic<int32_t> dropped{0};
    std::atomic<int32_t> failed{0};
};

String CutText(const char* text, size_t maxLength)
{
    if (text == nullptr)
        return String();
    return String(std::string(text, strnlen(text, maxLength)).c_str());
}

bool HasAllowedScheme(const String& url)
{
    return url.StartsWithNoCase("http://") || url.StartsWithNoCase("https://");
}

// The response body is of no interest: it is consumed without being kept.
int DiscardBody(IOBuffer* data, URLWrapper*)
{
    return static_cast<int>(data->GetSize());
}
} // namespace

uint64_t HTTPPusher::Item::GetByteCost() const
{
    return sizeof(Item) + url.GetLength() + postData.GetLength() + authorization.GetLength();
}

class HTTPPusher::QueueProcessor final : public Thread
{
public:
    QueueProcessor(bool important, Counters& counters) : m_Important(important), m_Counters(counters)
    {
        m_Busy.Create(1);
        m_Request.SetTimeout(k_TimeoutSeconds);
        m_Request.SetConnectTimeout(k_TimeoutSeconds);
        m_Request.SetNoProgress();
        m_Request.SetNoSignal();
        m_Request.SetDataCallback(DiscardBody);
    }

    ~QueueProcessor() override { DropQueued(); }

    // Takes the item: queued, or dropped (counted) when the queue is full.
    bool Push(std::unique_ptr<Item> item)
    {
        static thread_local uint32_t s_ZoneId = 0;
        ProfilerZone zone(s_ZoneId, "HTTPPusher::QueueProcessor::Push", CodeName::HTTPPusher);
        const uint64_t cost = item->GetByteCost();
        const uint32_t limit = m_Important ? k_ImportantQueueLimit : k_NormalQueueLimit;
        const bool countFits = m_Count.fetch_add(1, std::memory_order_acq_rel) < limit;
        const bool bytesFit = !m_Important || m_Bytes.fetch_add(cost, std::memory_order_acq_rel) + cost <=
                                                  k_ImportantQueueByteLimit;
        if (!countFits || !bytesFit)
        {
            m_Count.fetch_sub(1, std::memory_order_acq_rel);
            if (m_Important)
            {
                m_Bytes.fetch_sub(cost, std::memory_order_acq_rel);
                dbPrintf(dbCODEERROR, CodeName::HTTPPusher, "Important message was dropped with URL %s",
                         item->url.c_str());
            }
            m_Counters.dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (!m_Important)
            m_Bytes.fetch_add(cost, std::memory_order_acq_rel);
        m_Queue.push(item.release());
        Set();
        return true;
    }

    // Performs queued requests until the queue is empty or a stop is requested; true when at
    // least one was processed.
    bool ProcessQueue()
    {
        static thread_local uint32_t s_ZoneId = 0;
        ProfilerZone zone(s_ZoneId, "HTTPPusher::QueueProcessor::ProcessQueue", CodeName::HTTPPusher);
        bool processed = false;
        Item* popped = nullptr;
        while (!IsStopRequested() && m_Queue.try_pop(popped))
        {
            std::unique_ptr<Item> item(popped);
            Unaccount(*item);
            Perform(*item);
            processed = true;
        }
        return processed;
    }

    // Lets a request in progress finish, stops the thread and drops what is still queued.
    void Shutdown()
    {
        // The stop request comes first so that a batch in progress ends after its current request
        // instead of working through the whole queue.
        RequestStop();
        m_Busy.Wait();
        m_Busy.Release();
        Stop();
        DropQueued();
    }

    int32_t GetPending() const { return static_cast<int32_t>(m_Count.load(std::memory_order_acquire)); }

protected:
    uint32_t ThreadFn() override
    {
        Thread::SetCurrentThreadName("HTTP Pusher");
        while (!IsStopRequested())
        {
            m_Busy.Wait();
            const bool processed = ProcessQueue();
            m_Busy.Release();
            if (!processed)
                Wait(k_WaitForever);
        }
        return 0;
    }

private:
    void Unaccount(const Item& item)
    {
        m_Count.fetch_sub(1, std::memory_order_acq_rel);
        m_Bytes.fetch_sub(item.GetByteCost(), std::memory_order_acq_rel);
    }

    void DropQueued()
    {
        Item* popped = nullptr;
        while (m_Queue.try_pop(popped))
        {
            std::unique_ptr<Item> item(popped);
            Unaccount(*item);
        }
    }

    void Perform(const Item& item)
    {
        bool ok = false;
        String error;
        if (!HasAllowedScheme(item.url))
            error = "Unsupported protocol";
        else if (item.post)
        {
            if (!item.authorization.IsEmpty())
                m_Request.AddHeader(String("Authorization"), item.authorization);
            m_Request.SetPostData(item.postData);
            ok = m_Request.Perform(item.url);
            if (!ok)
                error = m_Request.GetErrorText();
            // Reset forgets the body callback with the headers and the POST.
            m_Request.Reset();
            m_Request.SetDataCallback(DiscardBody);
        }
        else
        {
            ok = m_Request.Perform(item.url);
            if (!ok)
                error = m_Request.GetErrorText();
        }

        if (ok)
        {
            m_Counters.succeeded.fetch_add(1, std::memory_order_relaxed);
            dbPrintf(dbINFO1, CodeName::HTTPPusher, item.post ? "Successfully posted %s" : "Successfully requested %s",
                     item.url.c_str());
        }
        else
        {
            m_Counters.failed.fetch_add(1, std::memory_order_relaxed);
            dbPrintf(dbINFO2, CodeName::HTTPPusher, "Failed to perform url request. Error: %s", error.c_str());
        }
    }

    const bool m_Important;
    Counters& m_Counters;
    URLWrapper m_Request; // the worker thread's alone
    tbb::concurrent_queue<Item*> m_Queue;
    Semaphore m_Busy; // held while a batch is processed
    std::atomic<uint32_t> m_Count{0};
    std::atomic<uint64_t> m_Bytes{0};
};

namespace
{
struct Pusher
{
    Counters counters;
    HTTPPusher::QueueProcessor normal{false, counters};
    HTTPPusher::QueueProcessor important{true, counters};
};

// Pushes hold it shared while they use the pusher; Initialize and Shutdown exclusively.
std::shared_mutex g_PusherLock;
Pusher* g_Pusher = nullptr;

bool Queue(std::unique_ptr<HTTPPusher::Item> item)
{
    std::shared_lock<std::shared_mutex> lock(g_PusherLock);
    if (g_Pusher == nullptr)
        return false;
    HTTPPusher::QueueProcessor& processor = item->important ? g_Pusher->important : g_Pusher->normal;
    return processor.Push(std::move(item));
}

class RealPusher final : public HTTPPusherBackend
{
public:
    void Initialize() override
    {
        std::unique_lock<std::shared_mutex> lock(g_PusherLock);
        if (g_Pusher != nullptr)
            return;
        g_Pusher = new Pusher;
        g_Pusher->normal.Start(true);
        g_Pusher->important.Start(true);
    }

    bool Push(const char* url) override
    {
        auto item = std::make_unique<HTTPPusher::Item>();
        item->url = String(url);
        return Queue(std::move(item));
    }

    bool PushImportant(const char* url) override
    {
        auto item = std::make_unique<HTTPPusher::Item>();
        item->url = String(url);
        item->important = true;
        return Queue(std::move(item));
    }

    bool Post(const char* authorization, const char* url, const char* postData) override
    {
        auto item = std::make_unique<HTTPPusher::Item>();
        item->authorization = String(authorization);
        item->url = String(url);
        item->postData = String(postData);
        item->post = true;
        return Queue(std::move(item));
    }
};

RealPusher g_RealPusher;
std::atomic<HTTPPusherBackend*> g_Backend{nullptr};

HTTPPusherBackend& Backend()
{
    HTTPPusherBackend* backend = g_Backend.load(std::memory_order_acquire);
    return backend ? *backend : g_RealPusher;
}
} // namespace

void HTTPPusher::Initialize()
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "HTTPPusher::Initialize", CodeName::HTTPPusher);
    Backend().Initialize();
}

bool HTTPPusher::Push(const String& url)
{
    return Push(url.c_str());
}

bool HTTPPusher::Push(const char* url)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "HTTPPusher::Push", CodeName::HTTPPusher);
    if (!url)
        return false;
    return Backend().Push(CutText(url, k_MaxUrlLength).c_str());
}

bool HTTPPusher::PushImportant(const String& url)
{
    return PushImportant(url.c_str());
}

bool HTTPPusher::PushImportant(const char* url)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "HTTPPusher::PushImportant", CodeName::HTTPPusher);
    if (!url)
        return false;
    return Backend().PushImportant(CutText(url, k_MaxUrlLength).c_str());
}

bool HTTPPusher::Post(const String& authorization, const String& url, const String& postData)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "HTTPPusher::Post", CodeName::HTTPPusher);
    if (postData.GetLength() > k_PostDataSize)
        HandleAssert("postData.Length() <= sizeof(newItem->postData)", __FILE__, __LINE__, e_AssertSilent);
    const std::string_view auth = authorization.View();
    if (auth.find_first_of("\r\n") != std::string_view::npos)
        return false;
    return Backend().Post(CutText(authorization.c_str(), k_MaxAuthorizationLength).c_str(),
                          CutText(url.c_str(), k_MaxUrlLength).c_str(),
                          CutText(postData.c_str(), k_MaxPostDataLength).c_str());
}

HTTPPusher::Statistics HTTPPusher::GetStatistics()
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "HTTPPusher::GetStatistics", CodeName::HTTPPusher);
    std::shared_lock<std::shared_mutex> lock(g_PusherLock);
    Statistics statistics;
    if (g_Pusher == nullptr)
        return statistics;
    statistics.succeeded = g_Pusher->counters.succeeded.load(std::memory_order_relaxed);
    statistics.dropped = g_Pusher->counters.dropped.load(std::memory_order_relaxed);
    statistics.failed = g_Pusher->counters.failed.load(std::memory_order_relaxed);
    statistics.pending = g_Pusher->normal.GetPending() + g_Pusher->important.GetPending();
    return statistics;
}

void HTTPPusher::Shutdown()
{
    Pusher* pusher = nullptr;
    {
        std::unique_lock<std::shared_mutex> lock(g_PusherLock);
        pusher = g_Pusher;
        g_Pusher = nullptr;
    }
    if (pusher == nullptr)
        return;
    pusher->normal.Shutdown();
    pusher->important.Shutdown();
    delete pusher;
}

void HTTPPusher::SetBackend(HTTPPusherBackend* backend)
{
    g_Backend.store(backend, std::memory_order_release);
}

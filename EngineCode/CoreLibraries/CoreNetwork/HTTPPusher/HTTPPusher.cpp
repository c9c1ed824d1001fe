#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>
#include <cstring>

namespace
{
// The longest URL an item of the real pusher keeps (its text field holds 0xffff bytes with the
// terminating zero); callers see the same cut with the stand-in and the real sender.
constexpr size_t k_MaxUrlLength = 0xffff - 1;

class UnavailablePusher final : public HTTPPusherBackend
{
public:
    void Initialize() override { LogOnce(); }
    bool Push(const char*) override
    {
        LogOnce();
        return false;
    }

private:
    void LogOnce()
    {
        if (!m_Logged.exchange(true))
            dbPrintf(dbCODEWARNING, CodeName::HTTPPusher, "HTTP pusher not available yet: requests are dropped");
    }
    std::atomic<bool> m_Logged{false};
};

UnavailablePusher g_UnavailablePusher;
std::atomic<HTTPPusherBackend*> g_Backend{nullptr};

HTTPPusherBackend& Backend()
{
    HTTPPusherBackend* backend = g_Backend.load(std::memory_order_acquire);
    return backend ? *backend : g_UnavailablePusher;
}
} // namespace

void HTTPPusher::Initialize()
{
    Backend().Initialize();
}

bool HTTPPusher::Push(const String& url)
{
    return Push(url.c_str());
}

bool HTTPPusher::Push(const char* url)
{
    if (!url)
        return false;
    const size_t length = strnlen(url, k_MaxUrlLength + 1);
    if (length <= k_MaxUrlLength)
        return Backend().Push(url);
    const std::string cut(url, k_MaxUrlLength);
    return Backend().Push(cut.c_str());
}

void HTTPPusher::SetBackend(HTTPPusherBackend* backend)
{
    g_Backend.store(backend, std::memory_order_release);
}

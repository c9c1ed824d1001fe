#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"

#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"

#include <mutex>

namespace
{
std::mutex g_PrefixLock;

// Built on first use so that reports sent during static initialisation find it.
String& Prefix()
{
    static String s_Prefix;
    return s_Prefix;
}

String CopyPrefix()
{
    std::lock_guard<std::mutex> lock(g_PrefixLock);
    return Prefix();
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == ':';
}

void Send(const String& action, const String* value, const int32_t* subscriptionId)
{
    String url = CopyPrefix();
    if (url.IsEmpty())
        return;
    url += EscapeUsageEventText(action);
    if (value)
    {
        url += "&value=";
        url += EscapeUsageEventText(*value);
    }
    if (subscriptionId)
        url.AppendFormat("&subscription_id=%d", *subscriptionId);
    HTTPPusher::Push(url);
}
} // namespace

String EscapeUsageEventText(const String& text)
{
    static const char k_Hex[] = "0123456789ABCDEF";
    String escaped;
    escaped.Reserve(text.GetLength());
    for (const char byte : text.View())
    {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (IsUnreserved(c))
        {
            escaped += byte;
            continue;
        }
        escaped += '%';
        escaped += k_Hex[c >> 4];
        escaped += k_Hex[c & 0xF];
    }
    return escaped;
}

void InitUsageEvents(const String& address, const String& category, const String& platform)
{
    if (address.IsEmpty() || category.IsEmpty() || platform.IsEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(g_PrefixLock);
        String& prefix = Prefix();
        prefix = address;
        prefix += "?category=";
        prefix += category;
        prefix += "&platform=";
        prefix += platform;
        prefix += "&action=";
    }
    HTTPPusher::Initialize();
}

void ResetUsageEvents()
{
    std::lock_guard<std::mutex> lock(g_PrefixLock);
    Prefix().Clear();
}

bool AreUsageEventsEnabled()
{
    std::lock_guard<std::mutex> lock(g_PrefixLock);
    return !Prefix().IsEmpty();
}

void SendUsageEvent(const String& action)
{
    Send(action, nullptr, nullptr);
}

void SendUsageEventValue(const String& action, const String& value)
{
    Send(action, &value, nullptr);
}

void SendUsageEventSubscription(const String& action, int32_t subscriptionId)
{
    Send(action, nullptr, &subscriptionId);
}

void SendUsageEventValueSubscription(const String& action, const String& value, int32_t subscriptionId)
{
    Send(action, &value, &subscriptionId);
}

#include "EngineCode/CoreLibraries/CoreNetwork/Proxy/Proxy.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr uint16_t k_DefaultProxyPort = 80;

const char* EnvironmentProxyValue()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return nullptr;
}

bool FromUserSettings(String& host, uint16_t& port)
{
    String list;
    if (!ProxyListFromEnvironmentValue(EnvironmentProxyValue(), list))
        return false;
    dbPrintf(dbIMPORTANT, CodeName::Proxy, "Proxy string: \"%s\"", list.c_str());
    return FindHttpProxyInList(list, host, port);
}
} // namespace

bool ProxyListFromEnvironmentValue(const char* value, String& list)
{
    if (value == nullptr)
        return false;
    std::string text = value;
    const size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string::npos)
    {
        if (String(text.substr(0, schemeEnd).c_str()).CompareNoCase("http") != 0)
            return false;
        text.erase(0, schemeEnd + 3);
    }
    // Credentials sit in front of the host, before any path.
    const size_t at = text.rfind('@', text.find('/'));
    if (at != std::string::npos)
        text.erase(0, at + 1);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty())
        return false;
    list = String(text.c_str());
    return true;
}

bool FindHttpProxyInList(const String& list, String& host, uint16_t& port)
{
    std::vector<String::Token> entries;
    list.Split(entries, 0, String(";"));
    String foundHost;
    uint16_t foundPort = 0;
    for (const String::Token& token : entries)
    {
        String entry(token.m_Text.c_str());
        entry.Trim();
        dbPrintf(dbIMPORTANT, CodeName::Proxy, "Proxy substring: \"%s\"", entry.c_str());
        const bool hasEquals = entry.Find(String("=")) >= 0;
        if (!entry.StartsWithNoCase("http=") && (hasEquals || !foundHost.IsEmpty()))
            continue;
        dbPrintf(dbIMPORTANT, CodeName::Proxy, "Proxy candidate substring: \"%s\"", entry.c_str());
        String address = entry;
        if (hasEquals)
        {
            const std::string text = entry.c_str();
            address = String(text.substr(text.find('=') + 1).c_str());
            address.Trim();
        }
        // The parser reports an invalid port itself.
        const NetAddress parsed(address, k_DefaultProxyPort);
        if (parsed.m_nPort == 0 || parsed.m_Host.IsEmpty())
            continue;
        foundHost = parsed.m_Host;
        foundPort = parsed.m_nPort;
        dbPrintf(dbIMPORTANT, CodeName::Proxy, "Proxy candidate substring: \"%s\":%d", entry.c_str(),
                 static_cast<int>(foundPort));
    }
    if (foundHost.IsEmpty())
        return false;
    dbPrintf(dbIMPORTANT, CodeName::Proxy, "Proxy: \"%s\":%d", foundHost.c_str(), static_cast<int>(foundPort));
    host = foundHost;
    port = foundPort;
    return true;
}

bool GetSystemProxy(int32_t mode, String& host, uint16_t& port)
{
    switch (mode)
    {
    case 0:
    case 2:
        return FromUserSettings(host, port);
    default:
        return false;
    }
}

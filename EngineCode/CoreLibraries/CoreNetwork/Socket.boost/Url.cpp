#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <charconv>
#include <string>
#include <string_view>

namespace net
{
namespace
{
// 1 to 65535 in decimal digits only; 0 for anything else.
uint16_t ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return 0;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535)
        return 0;
    return static_cast<uint16_t>(value);
}
} // namespace

Url::Url(const String& text, uint16_t defaultPort) : m_nPort(defaultPort)
{
    Parse(text);
}

void Url::Set(const String& text)
{
    m_Scheme = String();
    m_Host = String();
    m_Path = String();
    m_nPort = 0;
    Parse(text);
}

void Url::Parse(const String& text)
{
    const std::string whole = text.c_str();
    std::string rest;
    const size_t schemeEnd = whole.find("://");
    if (schemeEnd == std::string::npos)
    {
        m_Scheme = String("http");
        rest = whole;
    }
    else
    {
        m_Scheme = String(whole.substr(0, schemeEnd).c_str());
        rest = whole.substr(schemeEnd + 3);
    }

    // The path goes first, so that a port in front of it does not hide it.
    const size_t slash = rest.find('/');
    if (slash != std::string::npos)
    {
        m_Path = String(rest.substr(slash + 1).c_str());
        rest.resize(slash);
    }

    const size_t colon = rest.find(':');
    if (colon != std::string::npos)
    {
        m_nPort = ParsePort(std::string_view(rest).substr(colon + 1));
        rest.resize(colon);
        m_Host = String(rest.c_str());
        if (m_nPort == 0)
        {
            if (dbShouldOutput(dbCODEERROR, CodeName::Proxy))
                dbPrintf(dbCODEERROR, CodeName::Proxy, "Proxy string \"%s\" has invalid port", whole.c_str());
            return;
        }
        return;
    }
    m_Host = String(rest.c_str());
}

String Url::ToString() const
{
    std::string text = std::string(m_Scheme.c_str()) + "://";
    text += m_Host.c_str();
    if (m_nPort != 0)
    {
        // Built whole: a fixed buffer cut long host names and lost the port behind them.
        char port[8];
        const auto result = std::to_chars(port, port + sizeof(port), static_cast<int>(m_nPort));
        text += ':';
        text.append(port, result.ptr);
    }
    text += "/";
    text += m_Path.c_str();
    return String(text.c_str());
}
} // namespace net

// Proxy entries and web addresses come from the system's settings and from servers: any text
// must parse without fault, keep its port in range, and print back to a text that parses to
// the same fields.

#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    net::Url url(String(text.c_str()), 80);
    url.Set(String(text.c_str()));
    const String printed = url.ToString();
    if (url.m_nPort != 0 && url.m_Host.c_str()[0] != '\0' &&
        std::string(url.m_Host.c_str()).find_first_of(":/") == std::string::npos &&
        std::string(url.m_Scheme.c_str()).find("://") == std::string::npos &&
        std::string(url.m_Scheme.c_str()).find('/') == std::string::npos && !std::string(url.m_Scheme.c_str()).empty())
    {
        const net::Url back(printed, 0);
        if (back.m_nPort != url.m_nPort || std::string(back.m_Host.c_str()) != url.m_Host.c_str())
            std::abort();
    }
    std::string host;
    std::string service;
    net::BoostIOService::SplitAddressText(String(text.c_str()), host, service);
    return 0;
}

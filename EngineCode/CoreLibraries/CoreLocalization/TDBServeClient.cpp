#include "EngineCode/CoreLibraries/CoreLocalization/TDBServeClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

bool TDBServeClient::Connect(const char* host, const char* port)
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
    {
        dbPrintf(dbINFO2, CodeName::LDB, "TDBServeClient: no network client yet, text server %s:%s unreachable.\n",
                 host != nullptr ? host : "", port != nullptr ? port : "");
    }
    return false;
}

void TDBServeClient::Disconnect(int32_t)
{
}

bool TDBServeClient::IsConnectedOrConnecting() const
{
    return false;
}

void TDBServeClient::Send(const void*, uint32_t)
{
}

uint32_t TDBServeClient::ReadExactly(void*, uint32_t)
{
    return 0;
}

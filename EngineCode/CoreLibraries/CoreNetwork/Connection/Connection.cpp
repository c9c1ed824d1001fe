#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
std::atomic<bool> g_LoggedMissing{false};

void LogMissingOnce()
{
    if (!g_LoggedMissing.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::Network,
                 "Network connections not available yet: played-back connection events are dropped");
}
} // namespace

namespace net
{
void Connection::PlaybackConnected()
{
    LogMissingOnce();
}

void Connection::PlaybackDataReceived(const BinaryStreamData&)
{
    LogMissingOnce();
}
} // namespace net

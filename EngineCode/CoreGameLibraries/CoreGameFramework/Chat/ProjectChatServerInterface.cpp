#include "EngineCode/CoreGameLibraries/CoreGameFramework/Chat/ProjectChatServerInterface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(ProjectChatServerInterface);

ProjectChatServerInterface::ProjectChatServerInterface()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(
            dbINFO2, CodeName::Chat, "%s",
            "ProjectChatServerInterface: the chat-server interface is not there yet; no chat connection is made.\n");
}

ProjectChatServerInterface::~ProjectChatServerInterface() = default;

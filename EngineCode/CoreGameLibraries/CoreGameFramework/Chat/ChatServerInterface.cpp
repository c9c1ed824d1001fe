#include "EngineCode/CoreGameLibraries/CoreGameFramework/Chat/ChatServerInterface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
ChatServerInterface_c* s_pLink = nullptr;
CoreChatGUIModule* s_pModule = nullptr;
} // namespace

ChatServerInterface_c& ChatServerInterface_c::GetInstance()
{
    static ChatServerInterface_c* s_pNull = new ChatServerInterface_c();
    return s_pLink != nullptr ? *s_pLink : *s_pNull;
}

void ChatServerInterface_c::SetInstance(ChatServerInterface_c* link)
{
    s_pLink = link;
}

void ChatServerInterface_c::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Chat, "%s",
                 "ChatServerInterface_c: the chat-server link is not there yet; no chat connection is made.\n");
}

void ChatServerInterface_c::Enable(bool demoPlayback)
{
    ReportMissing();
    if (!demoPlayback)
        m_bEnabled = true;
}

void ChatServerInterface_c::Disable()
{
    ReportMissing();
    m_bEnabled = false;
}

void ChatServerInterface_c::OnPatchingDone()
{
    ReportMissing();
}

CoreChatGUIModule& CoreChatGUIModule::GetInstance()
{
    static CoreChatGUIModule* s_pNull = new CoreChatGUIModule();
    return s_pModule != nullptr ? *s_pModule : *s_pNull;
}

void CoreChatGUIModule::SetInstance(CoreChatGUIModule* module)
{
    s_pModule = module;
}

void CoreChatGUIModule::OnTeleport()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Chat, "%s", "CoreChatGUIModule: the chat GUI module is not there yet.\n");
}

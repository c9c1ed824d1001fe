#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/GameClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace KorvoNet_n
{
namespace
{
GameClient_t* s_pInstance = nullptr;
} // namespace

GameClient_t::GameClient_t() = default;

GameClient_t::~GameClient_t()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

GameClient_t& GameClient_t::GetInstance()
{
    if (s_pInstance == nullptr)
    {
        HandleAssert("s_pInstance", "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/GameClient", __LINE__,
                     e_AssertSilent);
        // Never destroyed: a caller that goes on after the report still reaches a session.
        static GameClient_t* s_pNull = new GameClient_t();
        return *s_pNull;
    }
    return *s_pInstance;
}

bool GameClient_t::HasInstance()
{
    return s_pInstance != nullptr;
}

void GameClient_t::SetInstance(GameClient_t* session)
{
    s_pInstance = session;
}

void GameClient_t::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Client, "%s",
                 "GameClient_t: the client session is not there yet; no server is contacted.\n");
}

void GameClient_t::Run(int64_t)
{
    ReportMissing();
}
void GameClient_t::FrameProcess()
{
    ReportMissing();
}
void GameClient_t::Shutdown()
{
    ReportMissing();
}
void GameClient_t::SetClientVersion(const String&)
{
    ReportMissing();
}
void GameClient_t::ConnectToUniverseManager()
{
    ReportMissing();
}
void GameClient_t::SetLoginCredentials(const String&, const String&, int32_t)
{
    ReportMissing();
}
void GameClient_t::InitiateLogin(const String&, const String&)
{
    ReportMissing();
}
void GameClient_t::CancelLogin()
{
    ReportMissing();
}
void GameClient_t::DisconnectTerritoryManager(int32_t)
{
    ReportMissing();
}
void GameClient_t::ResetAccountSession()
{
    ReportMissing();
}
void GameClient_t::DropGameServerLink()
{
    ReportMissing();
}
bool GameClient_t::ConnectGame()
{
    ReportMissing();
    SignalGameServerConnectFailed.Emit();
    return false;
}
void GameClient_t::LoginFromCrash(uint32_t, const String&, uint32_t)
{
    ReportMissing();
}
void GameClient_t::EnterLoggingInState()
{
    ReportMissing();
}
void GameClient_t::LoginCharacter(uint32_t, const String&, int32_t, int32_t, int32_t, const String&, int32_t, int32_t)
{
    ReportMissing();
}
void GameClient_t::CreateCharacterWithData(int32_t, int32_t, int32_t, int32_t, const String&, int32_t, int32_t)
{
    ReportMissing();
}
bool GameClient_t::ConnectLoginLink()
{
    ReportMissing();
    return false;
}
void GameClient_t::SetSelectedDimension(int32_t)
{
    ReportMissing();
}
void GameClient_t::RefreshUniverseSettings()
{
    ReportMissing();
}
void GameClient_t::SetUniverseSettings(const universe::UniverseLinkSettings&)
{
    ReportMissing();
}
void GameClient_t::StoreGameServerLogin(const String&, const String&, const ID32&)
{
    ReportMissing();
}
bool GameClient_t::IsLoginLinkConnected()
{
    return false;
}
int32_t GameClient_t::GetCharacterCount()
{
    return -1;
}
uint32_t GameClient_t::GetFirstCharacterInstance()
{
    return 0;
}
ID32 GameClient_t::GetClientCharacterID()
{
    return ID32();
}
String GameClient_t::GetLoginCookie()
{
    return String();
}
uint32_t GameClient_t::GetPlayerId()
{
    return 0;
}
bool GameClient_t::HasUniverseInterface()
{
    return false;
}
universe::UniverseLinkSettings GameClient_t::GetUniverseSettings()
{
    return {};
}

void KeepLoginCredentialsAcrossRestart()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Client, "%s",
                 "GameClient_t: the login cache is not there yet; credentials are not kept across a restart.\n");
}
} // namespace KorvoNet_n

GameserverToClientRPC& GameserverToClientRPC::GetInstance()
{
    static GameserverToClientRPC* s_pLink = new GameserverToClientRPC();
    return *s_pLink;
}

OnlinePreferencesManager& OnlinePreferencesManager::GetInstance()
{
    static OnlinePreferencesManager* s_pManager = new OnlinePreferencesManager();
    return *s_pManager;
}

void OnlinePreferencesManager::SetLoginCookie(const String& cookie)
{
    m_LoginCookie = cookie;
}

#include "PavoCode/client/Client/Client.h"

#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/FlowControl/FlowControl.h"
#include "PavoCode/client/Input/CoreHotkeyDispatcher.h"
#include "PavoCode/client/Input/InputConfig.h"
#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ASDialogBox.h"
#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include <atomic>
#include <string>

namespace
{
Client_t* s_pClient = nullptr;

void NotThereYet(std::atomic<bool>& reported, const char* what)
{
    if (!reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Client, "%s is not there yet; the client goes on without it.\n", what);
}
} // namespace

Client_t& Client_t::GetInstance()
{
    if (s_pClient == nullptr)
    {
        s_pClient = new Client_t();
        if (!KorvoNet_n::GameClient_t::HasInstance())
            KorvoNet_n::GameClient_t::SetInstance(s_pClient);
    }
    return *s_pClient;
}

bool Client_t::Exists()
{
    return s_pClient != nullptr;
}

void Client_t::DestroyInstance()
{
    Client_t* client = s_pClient;
    s_pClient = nullptr;
    delete client;
}

Client_t::~Client_t() = default;

void Client_t::ApplyUniverseSettings()
{
    universe::UniverseLinkSettings settings;
    settings.m_ServerAddress = String(UniversalConfig_t::GetString("UniverseAddr", "").c_str());
    const int32_t version = UniversalConfig_t::GetInt("UniverseVersion", 0);
    settings.m_ProtocolVersion = version == 0 ? 1 : version;
    if (!KorvoNet_n::GameClient_t::HasInstance())
        GetInstance();
    KorvoNet_n::GameClient_t::GetInstance().SetUniverseSettings(settings);
}

void Client_t::SetUniverseSettings(const universe::UniverseLinkSettings& settings)
{
    m_UniverseSettings = settings;
}

void Client_t::OnCharacterNeedsNewName(uint32_t characterInstance, int32_t reason, const String& requestedName)
{
    SignalNewNameRequested.Emit(characterInstance, reason, requestedName);
}

void Client_t::OnResetLanguage(const String& language)
{
    SignalLanguageReset.Emit(language);
}

void Client_t::OnSuggestedName(const String& name)
{
    SignalSuggestedName.Emit(name);
}

void Client_t::OnGameServerAuthenticationAnswer(int32_t status)
{
    if (status == -1)
        if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
            flow->SetLoginState(FlowControlModule_t::e_LoginStateClientPatchError);
    DropGameServerLink();
}

void Client_t::OnServerQuitOrder()
{
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
        flow->ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
}

void Client_t::OnMessageForPlayer(const String& message)
{
    if (Ptr<ASDialogBox> box = ASDialogBox::Create(message, DialogBox_c::e_ButtonsOk))
    {
        box->SignalSelected.Connect(&FlowControlModule_t::QuitMessageBoxAnswer);
        box->SetIgnoreHideModule(true);
        box->Activate(Variant());
    }
    DropGameServerLink();
}

void Client_t::LoginConnectReady(const String& gameServerAddress, const String& cookie, const ID32& clientCharacter,
                                 const PlayfieldProxy& playfield)
{
    StoreGameServerLogin(gameServerAddress, cookie, clientCharacter);
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
        flow->OnLoginConnectReady(clientCharacter, playfield);
}

Signal<void>& GetLauncherStartSignal()
{
    static Signal<void>* s_pSignal = new Signal<void>();
    return *s_pSignal;
}

void ClientShutdownStep()
{
    CoreHotkeyDispatcher::Destroy();
    InputConfig_t::DestroyInstance();
}

bool ClientStartupStep()
{
    static std::atomic<bool> s_Containers{false};
    NotThereYet(s_Containers, "The XML data containers' registration");
    // The key bindings (the default files are read here) and the client's own hotkey handlers.
    InputConfig_t::GetInstance();
    if (Platform_c* platform = Platform_c::GetInstance())
        FlowControlModule_t::s_LoginStateChanged.Connect(platform, &Platform_c::SlotLoginStateChanged);
    CoreHotkeyDispatcher::Create();
    static std::atomic<bool> s_Game{false};
    NotThereYet(s_Game, "The effects, character services, game interface, game project, chat GUI module, Lua "
                        "bindings and cameras");
    // Automatic test runs always start with sound on, whatever the saved options say.
    if (Platform_c* platform = Platform_c::GetInstance())
        if (platform->GetFlags() & Platform_c::e_FlagAutoTest)
            SoundInterfaceModule::Get().ResetAudioSwitches();

    if (!IOFile::Exists("startup.lua"))
    {
        GetLauncherStartSignal().Emit();
        return true;
    }
    static std::atomic<bool> s_Lua{false};
    NotThereYet(s_Lua, "The Lua runtime (\"startup.lua\" and the smoke tests)");
    const Platform_c::CommandLineValues& options = Platform_c::GetCommandLineValues();
    if (options.m_bSmokeTest)
    {
        const std::string name = options.m_SmokeTestName.empty() ? std::string("default") : options.m_SmokeTestName;
        const std::string script = "SmokeTests/" + name + ".lua";
        // A missing script is the test data's fault, not the client's: logged, and start-up goes on.
        if (IOFile::Exists(script.c_str()))
            dbPrintf(dbIMPORTANT, CodeName::Main, "Attempting to run smoketest script: %s", script.c_str());
        else
            dbPrintf(dbDATAERROR, CodeName::Main, "Cannot find smoketest script: %s", script.c_str());
    }

    // The value exists only once a demo start stored a name in it; until then there is no demo to
    // play, and reading an undefined value would be reported as a fault.
    const String demoFile = DistributedValue_c::IsDefined(String("DemoFile"))
                                ? DistributedValue_c::GetDValue(String("DemoFile")).GetString()
                                : String();
    if (demoFile.IsEmpty())
        return true;
    DistributedValue_c::SetDValue(String("DemoFile"), Variant(String()));
    PavoDemoMode::PlayAtOnce(demoFile);
    return true;
}

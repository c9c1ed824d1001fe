#include "PavoCode/client/FlowControl/FlowControl.h"

#include "PavoCode/client/Client/Client.h"
#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/ErrorHandling/BugReportSending.h"
#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ASDialogBox.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Chat/ChatServerInterface.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GUI/GUIModules.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/CoreLibraries/CoreSubstance/CoreSubstance.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(FlowControlModule_t);

Signal<void, FlowControlModule_t::LoginState> FlowControlModule_t::s_LoginStateChanged;
String FlowControlModule_t::s_LoginUserName;
String FlowControlModule_t::s_LoginPassword;
String FlowControlModule_t::s_AutoLoginUserName;
String FlowControlModule_t::s_AutoLoginPassword;
int32_t FlowControlModule_t::s_LoginKind = 0;

namespace
{
constexpr char k_File[] = "PavoCode/client/FlowControl/FlowControl";

FlowControlModule_t* s_pcInstance = nullptr;
DemoMode* s_pDemoMode = nullptr;
FlowControlModule_t::JobPoster s_JobPoster;
FlowControlModule_t::Clock s_Clock;

// The readiness throttle: the checks run on every fifth call.
int32_t s_InPlayThrottle = 5;

constexpr uint32_t k_StateFlags[FlowControlModule_t::e_LoginStateCount] = {4, 12, 0, 14, 12, 12, 1, 12, 12, 9,
                                                                           9, 9,  1, 16, 1,  1,  1, 1,  9};

constexpr const char* k_StateNames[FlowControlModule_t::e_LoginStateCount] = {
    "Initializing",
    "LoggedOut",
    "NetworkDown",
    "ClientPatching",
    "ClientPatched",
    "ClientPatchError",
    "WaitingForCharacterData",
    "WaitingToEnterGame",
    "WaitingForGameServerConnection",
    "WaitingForFullUpdate",
    "WaitingToSendInPlay",
    "WaitingToReceiveInPlay",
    "WaitingForCinematic",
    "InPlay",
    "LocalTeleport",
    "DeepTeleport",
    "WaitingForLogout",
    "DetectingOptimalGraphicalSettings",
    "WaitingForPlayfieldShutdownBeforeRelog",
};

constexpr const char* k_CloseReasonNames[] = {
    "None",   "ReturnToCharSelect", "ReturnToLogin", "QuitToSystem",  "ReLog",
    "Kicked", "ClientTimeout",      "ServerLost",    "ServerTimeout", "ProgramExit"};

struct PatchErrorText
{
    int32_t m_Code;
    uint32_t m_Instance; // 0: by the key "UnknownError"
    const char* m_English;
};

constexpr PatchErrorText k_PatchErrors[] = {
    {1, 100, "Fatal Error: Could not connect to patch server."},
    {2, 106, "Fatal Error: Failed to download updated LocalConfig.xml."},
    {3, 104, "Fatal Error: Failed to download the latest patcher."},
    {5, 102, "Fatal Error: Failed to download file hashes from the server."},
    {6, 122, "Fatal error: Failed to download common resource list."},
    {7, 123, "Fatal error: Failed to download platform specific resource list."},
    {8, 121, "Fatal error: not enough disk space for patching"},
    {9, 117, "Fatal error: Out of disk space"},
    {10, 113, "Fatal Error: Unable to locate \"Roothash\" key in patch information."},
    {11, 113, "Fatal Error: could not download one of more game files!"},
    {13, 0, "Unspecified error"},
};

constexpr uint32_t k_PatchErrorCategory = 14000;
constexpr uint32_t k_LoginProblemCategory = 105;
constexpr uint32_t k_CommonCategory = 100;

// Collaborators of the flow whose subsystems are not there yet: one line per process each.
void NotThereYet(std::atomic<bool>& reported, const char* what)
{
    if (!reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::FlowControl, "%s is not there yet; the flow goes on without it.\n", what);
}

KorvoNet_n::GameClient_t& Session()
{
    if (!KorvoNet_n::GameClient_t::HasInstance())
        Client_t::GetInstance();
    return KorvoNet_n::GameClient_t::GetInstance();
}

bool PostToFrameThread(std::function<void()> job)
{
    if (s_JobPoster)
        return s_JobPoster(std::move(job), 0);
    return JobManager::AddJob(std::move(job), 0);
}

bool PostToTarget(std::function<void()> job, int32_t target)
{
    if (s_JobPoster)
        return s_JobPoster(std::move(job), target);
    return JobManager::AddJob(std::move(job), target);
}

// A tweak's value in whole seconds toward zero; no table or an unknown name reads 0.
int64_t TweakSeconds(const char* name)
{
    if (!RDBGameTweaks::IsLoaded())
        return 0;
    const Ptr<RDBGameTweaks> table = RDBGameTweaks::GetInstancePtr();
    if (!table)
        return 0;
    const double value = table->GetValue(String(name));
    if (!(value > -9.2e18 && value < 9.2e18))
        return 0;
    return static_cast<int64_t>(value);
}

String LocalisedByKey(uint32_t category, const char* key, const char* english)
{
    String text;
    if (english != nullptr)
        LDBGetTextByKeyOrDefault(text, category, key, english);
    else
        text = LDBGetTextByKey(category, key);
    return text;
}
} // namespace

void ReportUsageEvent(const char* key, const char* value)
{
    SendUsageEventValue(String(key), String(value));
}

FlowControlModule_t::FlowControlModule_t()
{
    for (int32_t i = 0; i < e_LoginStateCount; ++i)
        m_aStateFlags[i] = k_StateFlags[i];

    // The values the flow keeps current; defined here so that their writes are kept.
    if (!DistributedValue_c::IsDefined(String("login_state")))
        DistributedValue_c::Define(String("login_state"), Variant(static_cast<int32_t>(e_LoginStateInitializing)),
                                   false);
    if (!DistributedValue_c::IsDefined(String("Login_UserName")))
        DistributedValue_c::Define(String("Login_UserName"), Variant(String()), false);

    KorvoNet_n::GameClient_t& session = Session();
    if (!session.HasUniverseInterface())
        HandleAssert("universeInterface != 0", k_File, __LINE__, e_AssertSilent);

    session.SignalLoginReset.Connect(this, &FlowControlModule_t::SlotLoginReset);
    session.SignalLoginStatus.Connect(this, &FlowControlModule_t::SlotLoginStatus);
    session.SignalLoginProblem.Connect(this, &FlowControlModule_t::SlotLoginProblem);
    session.SignalTerritoryAuthenticated.Connect(this, &FlowControlModule_t::SlotTerritoryAuthenticated);
    session.SignalTerritoryAuthFailed.Connect(this, &FlowControlModule_t::SlotTerritoryAuthFailed);
    session.SignalTerritoryConnectionLost.Connect(this, &FlowControlModule_t::SlotTerritoryConnectionLost);
    session.SignalCharacterDataReceived.Connect(this, &FlowControlModule_t::SlotCharacterDataReceived);
    session.SignalGameServerConnected.Connect(this, &FlowControlModule_t::SlotGameServerConnected);
    session.SignalGameServerConnectFailed.Connect(this, &FlowControlModule_t::SlotGameServerConnectFailed);
    session.SignalCharacterLoginRefused.Connect(this, &FlowControlModule_t::SlotCharacterLoginRefused);

    GameserverToClientRPC& gameLink = GameserverToClientRPC::GetInstance();
    gameLink.SignalKicked.Connect(this, &FlowControlModule_t::SlotKicked);
    gameLink.SignalClientIdle.Connect(this, &FlowControlModule_t::SlotClientInactive);
    gameLink.SignalServerLost.Connect(this, &FlowControlModule_t::OfferRelocation);

    GlobalSignals& global = GlobalSignals::GetInstance();
    global.SignalPlayerCharacterFullUpdate.Connect(this, &FlowControlModule_t::SlotPlayerCharacterFullUpdateReceived);
    global.SignalInPlayReceived.Connect(this, &FlowControlModule_t::SlotInPlayReceivedFromServer);
    global.SignalCinematicEntered.Connect(this, &FlowControlModule_t::SlotCinematicStarted);
    global.SignalTeleportStarted.Connect(this, &FlowControlModule_t::SlotTeleportStarted);
    global.SignalTeleportFailed.Connect(this, &FlowControlModule_t::SlotTeleportFailed);

    OnlinePreferencesManager::GetInstance().SignalSaveFailed.Connect(
        this, &FlowControlModule_t::SlotOnlinePreferencesSaveFailed);

    m_PlayfieldLoadingTimer.GetSignal().Connect(this, &FlowControlModule_t::SlotPlayfieldLoadingTimedOut);
    m_PatcherPollTimer.GetSignal().Connect(this, &FlowControlModule_t::PollPatcherFinished);

    EngineInterface::SetCloseHandler(
        [](q7Engine::CloseReason_e reason)
        {
            if (s_pcInstance != nullptr)
                s_pcInstance->OnEngineClosed(reason);
        });
    FollowDemoLoginStates();
    s_pcInstance = this;
}

void FlowControlModule_t::FollowDemoLoginStates()
{
    // A played demo drives the login states it recorded; playback may also start after this
    // module exists ("DemoFile", the offline demo), so the connection is made once either way.
    if (PavoDemoMode* demo = dynamic_cast<PavoDemoMode*>(s_pDemoMode); demo != nullptr && IsDemoPlaying())
        demo->m_SignalLoginState.ConnectUnique(this, &FlowControlModule_t::SetLoginState);
}

void FlowControlModule_t::OnDemoPlaybackStarted()
{
    if (s_pcInstance != nullptr)
        s_pcInstance->FollowDemoLoginStates();
}

FlowControlModule_t::~FlowControlModule_t()
{
    if (s_pcInstance == this)
    {
        s_pcInstance = nullptr;
        EngineInterface::SetCloseHandler(nullptr);
    }
    if (m_nStartupJobId > 0)
        JobManager::CancelDelayedJob(m_nStartupJobId);
}

FlowControlModule_t* FlowControlModule_t::GetInstance()
{
    if (s_pcInstance == nullptr)
        HandleAssert("s_pcInstance", k_File, __LINE__, e_AssertSilent);
    return s_pcInstance;
}

void FlowControlModule_t::SetDemoMode(DemoMode* demoMode)
{
    s_pDemoMode = demoMode;
}

void FlowControlModule_t::SetJobPoster(JobPoster poster)
{
    s_JobPoster = std::move(poster);
}

void FlowControlModule_t::SetClock(Clock clock)
{
    s_Clock = std::move(clock);
}

String FlowControlModule_t::LoginStateName(int32_t state)
{
    if (state >= 0 && state < e_LoginStateCount)
        return String(k_StateNames[state]);
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown(%d)", state);
    return String(text);
}

String FlowControlModule_t::CloseReasonName(int32_t reason)
{
    if (reason >= 0 && reason < static_cast<int32_t>(std::size(k_CloseReasonNames)))
        return String(k_CloseReasonNames[reason]);
    char text[40];
    std::snprintf(text, sizeof(text), "Illegal enum [%u]", static_cast<uint32_t>(reason));
    return String(text);
}

bool FlowControlModule_t::IsDemoPlaying() const
{
    return s_pDemoMode != nullptr && s_pDemoMode->GetMode() == DemoMode::e_ModePlaying;
}

void FlowControlModule_t::LogInvalidState(const char* format) const
{
    dbPrintf(dbCODEERROR, CodeName::FlowControl, format, GetLoginStateName().c_str());
}

uint32_t FlowControlModule_t::GetLoginStateFlags(LoginState state) const
{
    if (static_cast<uint32_t>(state) >= static_cast<uint32_t>(e_LoginStateCount))
    {
        HandleAssert("state<e_LoginStateCount", k_File, __LINE__, e_AssertSilent);
        return 0;
    }
    return m_aStateFlags[state];
}

void FlowControlModule_t::SetLoginState(LoginState newState)
{
    // A recording keeps every request, also the ones ignored below.
    if (PavoDemoMode* demo = dynamic_cast<PavoDemoMode*>(s_pDemoMode); demo != nullptr && demo->IsRecordingActive())
        demo->m_SignalLoginState.Emit(newState);
    if (newState == m_eLoginState && m_PendingStates.empty())
        return;
    if (newState == e_LoginStateWaitingForGameServerConnection)
        HandleAssert("newState != e_LoginStateWaitingForGameServerConnection", k_File, __LINE__, e_AssertSilent);
    if (newState == e_LoginStateWaitingToEnterGame)
        HandleAssert("newState != e_LoginStateWaitingToEnterGame", k_File, __LINE__, e_AssertSilent);

    m_PendingStates.push_back(newState);
    if (m_bTransitionInProgress)
        return;

    m_bTransitionInProgress = true;
    while (!m_PendingStates.empty())
    {
        const LoginState state = m_PendingStates.front();
        m_PendingStates.pop_front();
        const LoginState previous = m_eLoginState;
        if (state == previous)
            continue;
        dbPrintf(dbINFO2, CodeName::FlowControl, "State changing from '%s' to '%s'", LoginStateName(previous).c_str(),
                 LoginStateName(state).c_str());
        m_eLoginState = state;
        const size_t queuedBefore = m_PendingStates.size();
        EnterState(state);
        DistributedValue_c::SetDValue(String("login_state"), Variant(static_cast<int32_t>(state)));
        s_LoginStateChanged.Emit(state);
        const size_t queuedDuring = m_PendingStates.size() - queuedBefore;
        if (queuedDuring > 1)
            dbPrintf(dbCODEWARNING, CodeName::FlowControl,
                     "%d state transition(s) queued during transition from '%s' to '%s'",
                     static_cast<int32_t>(queuedDuring), LoginStateName(previous).c_str(),
                     LoginStateName(state).c_str());
    }
    m_bTransitionInProgress = false;
}

void FlowControlModule_t::EnterState(LoginState state)
{
    if (state < e_LoginStateWaitingForGameServerConnection)
    {
        m_CurrentPlayfield = PlayfieldProxy();
        PrefsController::GetInstance().SetCharacter(ID32());
    }
    switch (state)
    {
    case e_LoginStateLoggedOut:
        if (m_eCloseReason == q7Engine::e_CloseReasonNone)
            StartPatching();
        if (!s_AutoLoginUserName.IsEmpty())
        {
            s_LoginUserName = s_AutoLoginUserName;
            s_LoginPassword = s_AutoLoginPassword;
            BeginLogin();
        }
        else if (m_bLuaLoginRequested)
        {
            BeginLogin();
        }
        break;
    case e_LoginStateClientPatchError:
        ShowPatchError();
        break;
    case e_LoginStateWaitingToEnterGame:
        ClientBugReport::SendDXDiagOnce();
        break;
    case e_LoginStateWaitingForLogout:
        m_CurrentPlayfield = PlayfieldProxy(51100, 0xFFFFFFFFu, 0, 0, 0, 0);
        break;
    default:
        break;
    }
}

void FlowControlModule_t::FrameProcess()
{
    if (m_eLoginState == e_LoginStateWaitingForPlayfieldShutdownBeforeRelog &&
        EngineInterface::Get().GetPlayfieldCount() == 0)
        ReloginAfterRelocation();
    if (m_eLoginState == e_LoginStateWaitingToSendInPlay)
        SendInPlayToServerIfReady();

    GameserverToClientRPC& gameLink = GameserverToClientRPC::GetInstance();
    if (gameLink.IsDisconnectRequested())
    {
        gameLink.ClearDisconnectRequest();
        Session().DropGameServerLink();
    }
    else if (m_eCloseReason != q7Engine::e_CloseReasonNone)
    {
        const CloseReason_e reason = m_eCloseReason;
        m_eCloseReason = q7Engine::e_CloseReasonNone;
        EngineInterface::Get().RequestClose(reason);
    }
}

// ---------------------------------------------------------------------------------------------
// Boxes

void FlowControlModule_t::ShowBox(const String& text, int32_t buttons, bool withAnswer,
                                  void (FlowControlModule_t::*answer)(int32_t), const Variant& value)
{
    Ptr<ASDialogBox> box = ASDialogBox::Create(text, static_cast<DialogBox_c::StandardButtons_e>(buttons));
    if (!box)
        return;
    if (withAnswer && answer != nullptr)
        box->SignalSelected.Connect(this, answer);
    box->SetIgnoreHideModule(true);
    if (withAnswer)
        box->SetBlockMovement(true);
    box->Activate(value);
}

// ---------------------------------------------------------------------------------------------
// Start-up, patching and account login

bool FlowControlModule_t::FlowControlStartupStep()
{
    static std::atomic<bool> s_ViewReported{false};
    NotThereYet(s_ViewReported, "The GUI toolkit's top-level view");
    if (Platform_c* platform = Platform_c::GetInstance())
        platform->InitializeSound();
    static std::atomic<bool> s_ColliderReported{false};
    NotThereYet(s_ColliderReported, "The movement layer's surface-collider parameters");
    m_nStartupJobId = JobManager::AddDelayedJob(
        []
        {
            if (FlowControlModule_t* flow = s_pcInstance)
                flow->StartupNetworkWatch();
        },
        250, true, -1);
    return true;
}

void FlowControlModule_t::StartupNetworkWatch()
{
    const net::InternetStatus_e status = net::GetInternetStatus();
    const int32_t jobId = m_nStartupJobId;
    if (status == net::e_InternetConnected)
    {
        PostToFrameThread(
            []
            {
                if (s_pcInstance != nullptr)
                    s_pcInstance->SetLoginState(e_LoginStateLoggedOut);
            });
        JobManager::CancelDelayedJob(jobId);
        return;
    }
    if (status != net::e_InternetDown)
        return;
    if (!ModuleController_c::GetInstance().AreModulesReady())
        return;
    if (IOFile::Exists("default_windowsx86.demo"))
    {
        PostToFrameThread(
            []
            {
                // The offline demo lies on the engine's search paths.
                char path[1024];
                if (IOFile::ResolvePath(path, sizeof(path), "default_windowsx86.demo", 0))
                    PavoDemoMode::PlayAtOnce(String(path));
                if (s_pcInstance != nullptr)
                    s_pcInstance->SetLoginState(e_LoginStateLoggedOut);
            });
    }
    else
    {
        dbPrintf(dbIMPORTANT, CodeName::FlowControl, "All Modules Ready");
        PostToFrameThread(
            []
            {
                if (s_pcInstance != nullptr)
                    s_pcInstance->ShowNetworkDown();
            });
    }
    JobManager::CancelDelayedJob(jobId);
}

void FlowControlModule_t::ShowNetworkDown()
{
    SetLoginState(e_LoginStateNetworkDown);
    ShowBox(LocalisedByKey(k_LoginProblemCategory, "LoginProblem_NetworkIsDown",
                           "Can't connect! Please check your network status."),
            DialogBox_c::e_ButtonsOk, true, &FlowControlModule_t::SlotNetworkDownAnswer, Variant());
}

void FlowControlModule_t::SlotNetworkDownAnswer(int32_t)
{
    ModuleController_c::GetInstance().SetFlag(false);
    ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
}

void FlowControlModule_t::StartPatching()
{
    m_pPatcher = CorePatcher::Patcher::Create();
    if (!m_pPatcher)
        return;
    CorePatcher::Patcher& patcher = *m_pPatcher;
    patcher.SignalProgress.Connect(this, &FlowControlModule_t::SlotPatcherProgress);
    patcher.SignalStateChanged.Connect(this, &FlowControlModule_t::SlotPatcherStateChanged);
    patcher.SignalError.Connect(this, &FlowControlModule_t::SlotPatcherError);
    patcher.SignalDone.Connect(this, &FlowControlModule_t::SlotPatchingDone);
    ReportUsageEvent("patching", "start");

    const std::string patchAddress = UniversalConfig_t::GetString("HttpPatchAddr", "");
    if (!patchAddress.empty() && !IsDemoPlaying())
    {
        patcher.SignalSelfUpdate.Connect(&KorvoNet_n::KeepLoginCredentialsAcrossRestart);
        patcher.StartThread();
        m_PatcherPollTimer.Start(100000, true);
        return;
    }
    // Nothing to patch: the patcher's signals in the order a finished run gives them. The
    // reference is held locally: a handler may start a new run and replace m_pPatcher.
    Ptr<CorePatcher::Patcher> keep = m_pPatcher;
    patcher.SetClientFilesDone(true);
    patcher.SignalClientFilesDone.Emit();
    patcher.SignalProgress.Emit();
    patcher.SignalStateChanged.Emit();
    patcher.SignalDone.Emit();
    if (m_pPatcher == keep)
        m_pPatcher = nullptr;
}

void FlowControlModule_t::SlotPatcherError(CorePatcher::Patcher::PatcherErrors error)
{
    PostToFrameThread(
        [error]
        {
            FlowControlModule_t* flow = s_pcInstance;
            if (flow == nullptr || flow->m_ePatcherError != CorePatcher::Patcher::e_NoError)
                return;
            flow->m_ePatcherError = error;
            flow->SetLoginState(e_LoginStateClientPatchError);
        });
}

void FlowControlModule_t::SlotPatcherProgress()
{
    PostToFrameThread([] { Client_t::ApplyUniverseSettings(); });
}

void FlowControlModule_t::SlotPatcherStateChanged()
{
    PostToTarget(
        []
        {
            if (s_pcInstance == nullptr)
                return;
            static std::atomic<bool> s_Reported{false};
            NotThereYet(s_Reported, "The instance manager's Patricia-trie tables");
            PostToFrameThread(
                []
                {
                    if (s_pcInstance != nullptr)
                        s_LoginStateChanged.Emit(s_pcInstance->m_eLoginState);
                });
        },
        2);
}

void FlowControlModule_t::PollPatcherFinished()
{
    if (m_pPatcher && !m_pPatcher->IsRunning())
    {
        m_PatcherPollTimer.Stop();
        m_pPatcher = nullptr;
    }
}

void FlowControlModule_t::SlotPatchingDone()
{
    ReportUsageEvent("patching", "done");
    if (ResourceManager* manager = ResourceManager::GetInstance())
        manager->SetPatched(true);
    static std::atomic<bool> s_LoadingScreens{false};
    NotThereYet(s_LoadingScreens, "The loading-screen list");
    static std::atomic<bool> s_TextReload{false};
    NotThereYet(s_TextReload, "The localisation reload after patching");
    ChatServerInterface_c::GetInstance().OnPatchingDone();
    EngineInterface::Get().PostPatchInitialize();
    static std::atomic<bool> s_Scripts{false};
    NotThereYet(s_Scripts, "The script group preloading");
    EngineInterface::Get().PreloadEffectPackages();
    Session().RefreshUniverseSettings();
    if (s_LoginUserName.IsEmpty())
        return;
    SetLoginState(e_LoginStateClientPatched);
}

void FlowControlModule_t::ShowPatchError()
{
    for (const PatchErrorText& entry : k_PatchErrors)
    {
        if (entry.m_Code != m_ePatcherError)
            continue;
        String text;
        if (entry.m_Instance == 0)
            LDBGetTextByKeyOrDefault(text, k_PatchErrorCategory, "UnknownError", entry.m_English);
        else
            LDBGetTextOrDefault(text, k_PatchErrorCategory, entry.m_Instance, entry.m_English);
        ShowBox(text, DialogBox_c::e_ButtonsOk, true, &FlowControlModule_t::SlotPatchErrorAnswer, Variant());
        return;
    }
}

void FlowControlModule_t::SlotPatchErrorAnswer(int32_t)
{
    GameserverToClientRPC::GetInstance().RequestDisconnect();
    ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
}

void FlowControlModule_t::BeginLogin()
{
    PrefsController::GetInstance().SetLoginName(s_LoginUserName);
    KorvoNet_n::GameClient_t& session = Session();
    session.ConnectToUniverseManager();
    session.SetLoginCredentials(s_LoginUserName, s_LoginPassword, s_LoginKind);
    if (m_pPatcher && !m_pPatcher->AreClientFilesDone())
        SetLoginState(e_LoginStateClientPatching);
    else
        SetLoginState(e_LoginStateClientPatched);
}

void FlowControlModule_t::SlotLuaAutoLogin(const String& userName, const String& password)
{
    s_AutoLoginUserName = userName;
    s_AutoLoginPassword = password;
    if (m_eLoginState == e_LoginStateLoggedOut)
    {
        dbPrintf(dbIMPORTANT, CodeName::FlowControl_AutoLogin, "Logging in via lua auto-login. User '%s'",
                 userName.c_str());
        BeginLogin();
    }
    else
    {
        dbPrintf(dbCODEWARNING, CodeName::FlowControl_AutoLogin,
                 "Auto-login deferred to %s; client is still patching. User '%s'",
                 LoginStateName(e_LoginStateLoggedOut).c_str(), userName.c_str());
    }
}

void FlowControlModule_t::SlotLuaLogin(const String& userName, const String& password)
{
    m_bLuaLoginRequested = true;
    s_LoginUserName = userName;
    s_LoginPassword = password;
    if (m_eLoginState == e_LoginStateLoggedOut)
    {
        dbPrintf(dbIMPORTANT, CodeName::FlowControl_AutoLogin, "Logging in via lua login. User '%s'", userName.c_str());
        BeginLogin();
    }
    else
    {
        dbPrintf(dbCODEWARNING, CodeName::FlowControl_AutoLogin,
                 "Login deferred to %s; client is still patching. User '%s'",
                 LoginStateName(e_LoginStateLoggedOut).c_str(), userName.c_str());
    }
}

bool FlowControlModule_t::LoginAccount(const String& userName, const String& password, void* context)
{
    ReportUsageEvent("login", "start");
    if (m_eLoginState != e_LoginStateClientPatched)
    {
        dbPrintf(dbCODEERROR, CodeName::FlowControl,
                 "LoginAccount() called while state is '%s', only valid in state '%s'.", GetLoginStateName().c_str(),
                 "ClientPatched");
        return false;
    }
    m_UserName = userName;
    m_Password = password;
    m_pLoginContext = context;
    DistributedValue_c::SetDValue(String("Login_UserName"), Variant(userName));
    PrefsController::GetInstance().SetLoginName(m_UserName);
    KorvoNet_n::GameClient_t& session = Session();
    if (session.IsLoginLinkConnected())
    {
        ReportUsageEvent("login", "ok");
        ContinueWithCharacter();
    }
    else
    {
        session.InitiateLogin(m_UserName, m_Password);
        SetLoginState(e_LoginStateWaitingForCharacterData);
    }
    return true;
}

void FlowControlModule_t::CancelAccountLogin()
{
    if (m_eLoginState != e_LoginStateLoggedOut && !IsDemoPlaying())
    {
        dbPrintf(dbCODEERROR, CodeName::FlowControl, "CancelAccountLogin() called in invalid state %s\n",
                 GetLoginStateName().c_str());
        return;
    }
    Session().CancelLogin();
    SetLoginState(e_LoginStateLoggedOut);
}

void FlowControlModule_t::SlotLoginReset()
{
    SetLoginState(e_LoginStateClientPatched);
    SignalLoginReset.Emit();
}

void FlowControlModule_t::SlotLoginStatus(universe::LoginStatus status)
{
    SignalLoginStatus.Emit(status);
}

void FlowControlModule_t::SlotLoginProblem(universe::LoginStatus status)
{
    GameserverToClientRPC::GetInstance().RequestDisconnect();
    if (status == universe::e_ThisDimensionFull || status == universe::e_InvalidCookie)
        SetLoginState(e_LoginStateLoggedOut);
    else
        ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
}

void FlowControlModule_t::SlotTerritoryAuthenticated()
{
    if (m_eLoginState == e_LoginStateWaitingForCharacterData)
        ReportUsageEvent("login", "ok");
    PrefsController::GetInstance().SaveAll();
}

void FlowControlModule_t::SlotTerritoryAuthFailed()
{
    ReportUsageEvent("login", "failed");
    SetLoginState(e_LoginStateLoggedOut);
    dbPrintf(dbCODEERROR, CodeName::FlowControl, "Got an Territory Manager authentication failure.\n");
    SignalTerritoryAuthFailed.Emit();
}

void FlowControlModule_t::SlotTerritoryConnectionLost()
{
    switch (m_eLoginState)
    {
    case e_LoginStateLoggedOut:
    case e_LoginStateClientPatching:
    case e_LoginStateClientPatched:
    case e_LoginStateClientPatchError:
    case e_LoginStateWaitingToEnterGame:
    case e_LoginStateWaitingForFullUpdate:
        return;
    default:
        break;
    }
    // The session defines the address once it has one; a loss before that logs an empty address
    // instead of reporting a read of an undefined value.
    const String address = DistributedValue_c::IsDefined(String("Login_TerritoryAddress"))
                               ? DistributedValue_c::GetDValue(String("Login_TerritoryAddress")).GetString()
                               : String();
    dbPrintf(dbCODEERROR, CodeName::FlowControl, "Lost connection to the Territory Manager at '%s'", address.c_str());
    Session().DisconnectTerritoryManager(0);
    SetLoginState(e_LoginStateLoggedOut);
    SignalTerritoryConnectionLost.Emit();
}

void FlowControlModule_t::SlotOnlinePreferencesSaveFailed()
{
    ShowBox(LDBGetCommonText("OnlinePreferencesErrorSaving"), DialogBox_c::e_ButtonsOk, false, nullptr, Variant());
}

// ---------------------------------------------------------------------------------------------
// Character login and game-server hand-over

namespace
{
const String& IgrId()
{
    static const String* s_pId = new String("_");
    return *s_pId;
}
} // namespace

void FlowControlModule_t::ContinueWithCharacter()
{
    KorvoNet_n::GameClient_t& session = Session();
    session.EnterLoggingInState();
    const int32_t count = session.GetCharacterCount();
    if (count < 0)
    {
        SetLoginState(e_LoginStateWaitingForCharacterData);
        return;
    }
    if (count == 0)
        session.CreateCharacterWithData(1, 0, 0, 0, IgrId(), 0, 0);
    else
        session.LoginCharacter(session.GetFirstCharacterInstance(), LDBGetLanguage().m_Code, 0, 0, 0, IgrId(), 0, 0);
    SetLoginState(e_LoginStateWaitingForFullUpdate);
}

void FlowControlModule_t::SlotCharacterDataReceived()
{
    if (m_eLoginState == e_LoginStateWaitingForCharacterData)
        ContinueWithCharacter();
}

void FlowControlModule_t::OnLoginConnectReady(const ID32& clientCharacter, const PlayfieldProxy& playfield)
{
    PrefsController::GetInstance().SetCharacter(clientCharacter);
    EngineInterface::Get().SetupClientCharacter(clientCharacter.GetInstance());
    m_CurrentPlayfield = playfield;
    KorvoNet_n::GameClient_t& session = Session();
    session.DropGameServerLink();
    session.ConnectGame();
}

void FlowControlModule_t::EnterGame(uint32_t characterInstance, int32_t dimension)
{
    ReportUsageEvent("enter_game", "start");
    if (m_eLoginState != e_LoginStateWaitingToEnterGame && !IsDemoPlaying())
    {
        LogInvalidState("EnterGame() called in invalid state '%s'\n");
        return;
    }
    KorvoNet_n::GameClient_t& session = Session();
    session.DropGameServerLink();
    ChatServerInterface_c::GetInstance().Disable();
    session.SetSelectedDimension(dimension);
    static std::atomic<bool> s_Reported{false};
    NotThereYet(s_Reported, "The guild holder's one-time notice");
    session.LoginCharacter(characterInstance, LDBGetLanguage().m_Code, 0, 0, 0, IgrId(), 0, 0);
    SetLoginState(e_LoginStateWaitingForGameServerConnection);
}

void FlowControlModule_t::CreateCharacter(int32_t dimension)
{
    if (m_eLoginState != e_LoginStateWaitingToEnterGame && !IsDemoPlaying())
    {
        LogInvalidState("CreateCharacter() called in invalid state '%s'\n");
        return;
    }
    KorvoNet_n::GameClient_t& session = Session();
    session.DropGameServerLink();
    ChatServerInterface_c::GetInstance().Disable();
    session.SetSelectedDimension(dimension);
    session.CreateCharacterWithData(dimension, 0, 0, 0, IgrId(), 0, 0);
    SetLoginState(e_LoginStateWaitingForGameServerConnection);
}

void FlowControlModule_t::SlotGameServerConnected()
{
    if (m_eLoginState != e_LoginStateWaitingForGameServerConnection)
        return;
    PrefsController::GetInstance().SetCharacter(Session().GetClientCharacterID());
    SetLoginState(e_LoginStateWaitingForFullUpdate);
}

void FlowControlModule_t::SlotGameServerConnectFailed()
{
    // Also in WaitingForFullUpdate, where the live flow waits after the hand-over: without this
    // a failed connect would leave the client waiting for ever when no loading time-out is set.
    if (m_eLoginState != e_LoginStateWaitingForGameServerConnection &&
        m_eLoginState != e_LoginStateWaitingForFullUpdate)
        return;
    dbPrintf(dbCODEERROR, CodeName::FlowControl, "Failed to connect to game server ");
    ActivateGameClosing(q7Engine::e_CloseReasonServerLost);
}

void FlowControlModule_t::SlotCharacterLoginRefused(uint32_t, int32_t, const String&)
{
    if (m_eLoginState != e_LoginStateWaitingForGameServerConnection)
        return;
    SetLoginState(e_LoginStateWaitingToEnterGame);
}

// ---------------------------------------------------------------------------------------------
// Entering play and teleports

void FlowControlModule_t::SlotPlayerCharacterFullUpdateReceived()
{
    dbPrintf(dbINFO2, CodeName::FlowControl, "FlowControlModule_t::SlotPlayerCharacterFullUpdateReceived()\n");
    if (m_eLoginState != e_LoginStateWaitingForFullUpdate && m_eLoginState != e_LoginStateDeepTeleport &&
        !IsDemoPlaying())
    {
        LogInvalidState("SlotPlayerCharacterFullUpdateReceived() called in invalid state '%s'");
        return;
    }
    ChatServerInterface_c::GetInstance().Enable(IsDemoPlaying());
    const int64_t timeout = TweakSeconds("FlowControl_PlayfieldLoadingTimeout");
    if (timeout != 0)
        m_PlayfieldLoadingTimer.Start(timeout * 1000000, false);
    SetLoginState(e_LoginStateWaitingToSendInPlay);
}

void FlowControlModule_t::SendInPlay()
{
    ReportUsageEvent("enter_game", "sending_inplay");
    EngineInterface::Get().SendCharInPlay();
}

void FlowControlModule_t::SendInPlayToServerIfReady()
{
    if (m_eLoginState != e_LoginStateWaitingToSendInPlay)
        return;
    if (--s_InPlayThrottle >= 1)
        return;
    s_InPlayThrottle = 5;

    EngineInterface& engine = EngineInterface::Get();
    if (!engine.HasCurrentPlayfield())
    {
        dbPrintf(dbINFO2, CodeName::FlowControl, "SendInPlayToServerIfReady() Keeping - no playfield exist in engine.");
        return;
    }
    if (!engine.IsCurrentPlayfieldLoaded())
    {
        dbPrintf(dbINFO2, CodeName::FlowControl,
                 "SendInPlayToServerIfReady() Keeping - Playfield is not finished loading");
        return;
    }
    if (ResourceManager* manager = ResourceManager::GetInstance(); manager != nullptr && manager->IsLoading())
    {
        dbPrintf(dbINFO2, CodeName::FlowControl,
                 "SendInPlayToServerIfReady() Keeping - resourcemanager still has resources it is loading");
        return;
    }
    uint32_t loading = 0;
    uint32_t loaded = 0;
    CoreSubstance::GetLoadingCounts(loading, loaded);
    if (loading != 0)
    {
        dbPrintf(dbIMPORTANT, CodeName::FlowControl,
                 "SendInPlayToServerIfReady() Keeping - %u / %u substance resource(s) still loading", loading,
                 loading + loaded);
        return;
    }
    if (const int32_t compiling = RenderCommandInterface::GetInstance().GetCompilingShaderCount(); compiling != 0)
    {
        dbPrintf(dbIMPORTANT, CodeName::FlowControl,
                 "SendInPlayToServerIfReady() Keeping - %d shader(s) still compiling", compiling);
        return;
    }
    m_PlayfieldLoadingTimer.Stop();
    if (!engine.HasClientCharacter())
        return;
    SendInPlay();
    dbPrintf(dbIMPORTANT, CodeName::FlowControl, "SendInPlayToServerIfReady() InPlay sent to server");
    SetLoginState(e_LoginStateWaitingToReceiveInPlay);
}

void FlowControlModule_t::SlotPlayfieldLoadingTimedOut()
{
    if (m_eLoginState != e_LoginStateWaitingToSendInPlay)
        return;
    // Fires once: the time-out enters the playfield or leaves it.
    m_PlayfieldLoadingTimer.Stop();
    if (EngineInterface::Get().HasClientCharacter())
    {
        HandleAssert("Playfield loading timed out. Entering playfield as is.", k_File, __LINE__, e_AssertSilent);
        SendInPlay();
        dbPrintf(dbIMPORTANT, CodeName::FlowControl, "SlotPlayfieldLoadingTimedOut() InPlay message sent to server.");
        SetLoginState(e_LoginStateWaitingToReceiveInPlay);
    }
    else
    {
        HandleAssert("Playfield loading timed out. Bailing out to the login screen.", k_File, __LINE__, e_AssertSilent);
        ActivateGameClosing(q7Engine::e_CloseReasonReturnToLogin);
    }
}

void FlowControlModule_t::SlotInPlayReceivedFromServer()
{
    ReportUsageEvent("enter_game", "inplay");
    dbPrintf(dbINFO2, CodeName::FlowControl, "FlowControlModule_t::SlotInPlayReceivedFromServer()");
    if (m_eLoginState != e_LoginStateWaitingToReceiveInPlay && m_eLoginState != e_LoginStateLocalTeleport &&
        !IsDemoPlaying())
    {
        LogInvalidState("SlotInPlayReceivedFromServer() called in invalid state '%s'");
        return;
    }
    PlayfieldProxy playfield;
    const bool known = EngineInterface::Get().GetClientCharacterPlayfield(playfield);
    if (known && playfield.GetModelID().GetInstance() == 4000)
        SetLoginState(e_LoginStateInPlay);
    else
        SetLoginState(e_LoginStateDetectingOptimalGraphicalSettings);
}

void FlowControlModule_t::SlotCinematicStarted()
{
    if (m_eLoginState == e_LoginStateWaitingForCinematic || IsDemoPlaying())
        SetLoginState(e_LoginStateInPlay);
}

void FlowControlModule_t::SlotTeleportStarted(const PlayfieldProxy& destination, bool localTeleport)
{
    m_CurrentPlayfield = destination;
    if (m_eLoginState == e_LoginStateInPlay || IsDemoPlaying())
        SetLoginState(localTeleport ? e_LoginStateLocalTeleport : e_LoginStateDeepTeleport);
    else
        dbPrintf(dbINFO1, CodeName::FlowControl, "SlotTeleportStarted() called in invalid state '%s'",
                 GetLoginStateName().c_str());
    CoreChatGUIModule::GetInstance().OnTeleport();
}

void FlowControlModule_t::SlotTeleportFailed()
{
    if (m_eLoginState == e_LoginStateLocalTeleport || m_eLoginState == e_LoginStateDeepTeleport || IsDemoPlaying())
        SetLoginState(e_LoginStateInPlay);
    else
        LogInvalidState("SlotTeleportFailed() called in invalid state '%s'");
}

void FlowControlModule_t::EnterPlayState()
{
    SetLoginState(e_LoginStateInPlay);
}

// ---------------------------------------------------------------------------------------------
// Logout, closing, lost connections and relocation

bool FlowControlModule_t::InitiateLogout(CloseReason_e reason, int32_t flags)
{
    dbPrintf(dbIMPORTANT, CodeName::FlowControl, "InitiateLogout() called: %s, flags=%d",
             CloseReasonName(reason).c_str(), flags);
    if (reason == q7Engine::e_CloseReasonNone)
        return false;
    if (!SignalQueryCloseVeto.IsEmpty() && SignalQueryCloseVeto.Call(reason))
        return false;
    KorvoNet_n::GameClient_t& session = Session();
    OnlinePreferencesManager::GetInstance().SetLoginCookie(session.GetLoginCookie());
    if (flags == 3)
    {
        m_pMessageBox = nullptr;
        CompleteLogout(reason);
        return true;
    }
    if (!m_pMessageBox && !IsDemoPlaying())
    {
        String text;
        DialogBox_c::StandardButtons_e buttons = DialogBox_c::e_ButtonsOk;
        if (reason == q7Engine::e_CloseReasonQuitToSystem)
        {
            text = LDBGetTextByKey(k_LoginProblemCategory, "LoginProblem_DoYouReally");
            buttons = DialogBox_c::e_ButtonsYesNo;
        }
        else if (reason == q7Engine::e_CloseReasonClientTimeout)
        {
            session.ResetAccountSession();
            session.DropGameServerLink();
            text = LDBGetTextByKey(k_LoginProblemCategory, "LoginProblem_InactiveLoggedOut");
        }
        else
        {
            HandleAssert("FlowControlModule_t::InitiateLogout: Unknown reason to quit", k_File, __LINE__,
                         e_AssertSilent);
            return false;
        }
        m_pMessageBox = ASDialogBox::Create(text, buttons);
        if (m_pMessageBox)
        {
            m_pMessageBox->SignalSelected.Connect(this, &FlowControlModule_t::SlotLogoutDialogAnswer);
            m_pMessageBox->SetIgnoreHideModule(true);
            m_pMessageBox->SetBlockMovement(true);
            m_pMessageBox->Activate(Variant(static_cast<int32_t>(q7Engine::e_CloseReasonQuitToSystem)));
        }
        return true;
    }
    m_pMessageBox = nullptr;
    CompleteLogout(reason);
    return true;
}

void FlowControlModule_t::SlotLogoutDialogAnswer(int32_t button, const Variant& value)
{
    if (button == DialogBox_c::e_ButtonIDYes)
    {
        CompleteLogout(static_cast<CloseReason_e>(value.GetInt32()));
        SignalLogoutConfirmed.Emit();
    }
    m_pMessageBox = nullptr;
}

void FlowControlModule_t::CompleteLogout(CloseReason_e reason)
{
    if (reason != q7Engine::e_CloseReasonNone)
    {
        ActivateGameClosing(reason);
        return;
    }
    EngineInterface::Get().SendLogoutCancelledNotice();
}

void FlowControlModule_t::ActivateGameClosing(CloseReason_e reason)
{
    if (m_eCloseReason != q7Engine::e_CloseReasonNone)
        return;
    MemoryEventLog::LogMessage("Game closing");
    // Closing saves preferences and stops the patcher: a long step the hang watchdog must not
    // take for a stuck frame thread.
    struct WatchdogWaitScope
    {
        WatchdogWaitScope() { watchdog::SetWaiting(true); }
        ~WatchdogWaitScope() { watchdog::SetWaiting(false); }
        WatchdogWaitScope(const WatchdogWaitScope&) = delete;
        WatchdogWaitScope& operator=(const WatchdogWaitScope&) = delete;
    } waitScope;
    ModuleController_c::GetInstance().SignalClosing.Emit();
    EngineInterface::Get().SendLoggingOutNotice();
    Session().ResetAccountSession();
    PrefsController& prefs = PrefsController::GetInstance();
    if (prefs.IsLoaded())
        prefs.SaveAll();
    if (m_pPatcher && m_pPatcher->IsRunning())
        m_pPatcher->Stop();
    if (m_eLoginState != e_LoginStateClientPatchError)
        SetLoginState(e_LoginStateWaitingForLogout);
    dbPrintf(dbINFO2, CodeName::FlowControl, "FlowControlModule_t::ActivateGameClosing. Status: %s\n",
             CloseReasonName(reason).c_str());
    ChatServerInterface_c::GetInstance().Disable();
    m_eCloseReason = reason;
}

void FlowControlModule_t::OnEngineClosed(CloseReason_e reason)
{
    Session();
    CloseReason_e effective = reason;
    Platform_c* platform = Platform_c::GetInstance();
    if (platform != nullptr && (platform->GetFlags() & Platform_c::e_FlagTerminate) != 0)
        effective = q7Engine::e_CloseReasonQuitToSystem;
    else if (!s_AutoLoginUserName.IsEmpty() && reason != q7Engine::e_CloseReasonReLog)
        effective = q7Engine::e_CloseReasonQuitToSystem;

    if (effective == q7Engine::e_CloseReasonQuitToSystem)
    {
        if (platform != nullptr)
            platform->Terminate();
        return;
    }
    const char* key = nullptr;
    uint32_t category = k_CommonCategory;
    if (effective == q7Engine::e_CloseReasonKicked)
    {
        key = "LoginProblem_KickedFromServer";
        category = k_LoginProblemCategory;
    }
    else if (effective == q7Engine::e_CloseReasonClientTimeout)
        key = "disconnect_idle";
    else if (effective == q7Engine::e_CloseReasonServerLost)
        key = "LostConnectionToServer";
    if (key != nullptr)
        ShowBox(LDBGetTextByKey(category, key), DialogBox_c::e_ButtonsOk, false, nullptr, Variant());
    if (effective != q7Engine::e_CloseReasonReLog)
        SetLoginState(e_LoginStateLoggedOut);
}

void FlowControlModule_t::OfferRelocation()
{
    KorvoNet_n::GameClient_t& session = Session();
    if ((m_eLoginState != e_LoginStateInPlay && net::GetInternetStatus() != net::e_InternetDown) ||
        session.GetLoginCookie().IsEmpty())
    {
        GameserverToClientRPC::GetInstance().RequestDisconnect();
        ActivateGameClosing(q7Engine::e_CloseReasonServerLost);
        return;
    }
    if (m_eLoginState < e_LoginStateInPlay)
        SetLoginState(e_LoginStateNetworkDown);
    ShowBox(LocalisedByKey(k_CommonCategory, "ServerCrashedRelocate",
                           "Lost connection to server.  Would you like to relocate to a new server and continue "
                           "playing?"),
            DialogBox_c::e_ButtonsYesNo, true, &FlowControlModule_t::SlotRelocationAnswer, Variant());
}

void FlowControlModule_t::SlotRelocationAnswer(int32_t button)
{
    if (button == DialogBox_c::e_ButtonIDYes)
    {
        if (Platform_c* platform = Platform_c::GetInstance())
            platform->RenderingProcessCore();
        EngineInterface::Get().RequestClose(q7Engine::e_CloseReasonReLog);
        SetLoginState(e_LoginStateWaitingForPlayfieldShutdownBeforeRelog);
        return;
    }
    GameserverToClientRPC::GetInstance().RequestDisconnect();
    ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
}

void FlowControlModule_t::ReloginAfterRelocation()
{
    SetLoginState(e_LoginStateWaitingForFullUpdate);
    KorvoNet_n::GameClient_t& session = Session();
    if (!session.IsLoginLinkConnected())
    {
        if (session.ConnectLoginLink())
        {
            const int64_t start = s_Clock ? s_Clock() : 0;
            const auto steadyStart = std::chrono::steady_clock::now();
            while (!session.IsLoginLinkConnected())
            {
                const int64_t elapsedUs = s_Clock ? s_Clock() - start
                                                  : std::chrono::duration_cast<std::chrono::microseconds>(
                                                        std::chrono::steady_clock::now() - steadyStart)
                                                        .count();
                if (elapsedUs >= 10000000)
                    break;
                session.Run(1000);
            }
        }
        if (!session.IsLoginLinkConnected())
        {
            GameserverToClientRPC::GetInstance().RequestDisconnect();
            OfferRelocation();
            return;
        }
    }
    EngineInterface& engine = EngineInterface::Get();
    (void)engine;
    session.LoginFromCrash(session.GetPlayerId(), session.GetLoginCookie(),
                           session.GetClientCharacterID().GetInstance());
}

void FlowControlModule_t::SlotKicked()
{
    ActivateGameClosing(q7Engine::e_CloseReasonKicked);
}

void FlowControlModule_t::SlotClientInactive()
{
    InitiateLogout(q7Engine::e_CloseReasonClientTimeout, 0);
}

void FlowControlModule_t::QuitMessageBoxAnswer(int32_t button)
{
    if (button != DialogBox_c::e_ButtonIDYes)
        return;
    if (FlowControlModule_t* flow = GetInstance())
        flow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 3);
}

#pragma once
// The flow-control module: the client's login state machine. It leads the player from start-up
// through patching, account login and the automatic character login into play, through
// teleports, and out again through logout, relocation or quitting.
//
// One object per process, a service of the global context with a default constructor (created
// in place by the post-rendering list, or just in time by a lookup). Its state changes only
// through SetLoginState; every change is announced on s_LoginStateChanged and mirrored in the
// distributed value "login_state". Everything else is a reaction to a request or to a signal of
// the session, the patcher, the game-server link or the global game signals.
//
// Threads: the frame thread only (the engine thread in threading mode 1). Work that starts on
// other threads (patcher signals, the start-up network watch) reaches it only as jobs on the job
// manager's queue 0, so nothing here locks.

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/GameClient.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/CorePatcher/Patcher.h"

#include <cstdint>
#include <deque>
#include <functional>

class ASDialogBox;
class DemoMode;

class FlowControlModule_t : public SignalTarget
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(FlowControlModule_t)

public:
    enum LoginState : int32_t
    {
        e_LoginStateInitializing = 0,
        e_LoginStateLoggedOut = 1,
        e_LoginStateNetworkDown = 2,
        e_LoginStateClientPatching = 3,
        e_LoginStateClientPatched = 4,
        e_LoginStateClientPatchError = 5,
        e_LoginStateWaitingForCharacterData = 6,
        e_LoginStateWaitingToEnterGame = 7,
        e_LoginStateWaitingForGameServerConnection = 8,
        e_LoginStateWaitingForFullUpdate = 9,
        e_LoginStateWaitingToSendInPlay = 10,
        e_LoginStateWaitingToReceiveInPlay = 11,
        e_LoginStateWaitingForCinematic = 12,
        e_LoginStateInPlay = 13,
        e_LoginStateLocalTeleport = 14,
        e_LoginStateDeepTeleport = 15,
        e_LoginStateWaitingForLogout = 16,
        e_LoginStateDetectingOptimalGraphicalSettings = 17,
        e_LoginStateWaitingForPlayfieldShutdownBeforeRelog = 18,
        e_LoginStateCount = 19,

        // Short names the platform uses.
        InPlay = e_LoginStateInPlay,
        DetectingOptimalGraphicalSettings = e_LoginStateDetectingOptimalGraphicalSettings,
    };

    using CloseReason_e = q7Engine::CloseReason_e;

    FlowControlModule_t();
    virtual ~FlowControlModule_t();
    FlowControlModule_t(const FlowControlModule_t&) = delete;
    FlowControlModule_t& operator=(const FlowControlModule_t&) = delete;

    // The instance; reports "s_pcInstance" and answers null when there is none.
    static FlowControlModule_t* GetInstance();

    // "Initializing" ... ; any other value "Unknown(%d)".
    static String LoginStateName(int32_t state);
    // "None" ... "ProgramExit"; any other value "Illegal enum [%u]".
    static String CloseReasonName(int32_t reason);

    // ---- the state machine ----
    // Requests a transition. Requests made during a transition are queued and performed in
    // order by the outermost call.
    void SetLoginState(LoginState newState);
    LoginState GetLoginState() const { return m_eLoginState; }
    String GetLoginStateName() const { return LoginStateName(m_eLoginState); }
    // The GUI flag word of a state; a state of 19 or more reports "state<e_LoginStateCount" and
    // answers 0.
    uint32_t GetLoginStateFlags(LoginState state) const;
    // Once per frame, after the session's own frame.
    void FrameProcess();

    // ---- start-up, patching and account login ----
    // The post-rendering start-up step: sound, and the start-up network watch. Always true.
    bool FlowControlStartupStep();
    // One run of the network watch (the delayed-jobs thread); touches no flow state.
    void StartupNetworkWatch();
    void ShowNetworkDown();
    void StartPatching();
    void BeginLogin();
    bool LoginAccount(const String& userName, const String& password, void* context);
    void CancelAccountLogin();
    void SlotLuaAutoLogin(const String& userName, const String& password);
    void SlotLuaLogin(const String& userName, const String& password);
    void SlotLoginReset();
    void SlotLoginStatus(universe::LoginStatus status);
    void SlotLoginProblem(universe::LoginStatus status);
    void SlotTerritoryAuthenticated();
    void SlotTerritoryAuthFailed();
    void SlotTerritoryConnectionLost();
    void SlotOnlinePreferencesSaveFailed();
    void SlotPatcherError(CorePatcher::Patcher::PatcherErrors error);
    void SlotPatcherProgress();
    void SlotPatcherStateChanged();
    void SlotPatchingDone();
    void PollPatcherFinished();

    // ---- character login and game-server hand-over ----
    void ContinueWithCharacter();
    void SlotCharacterDataReceived();
    void EnterGame(uint32_t characterInstance, int32_t dimension);
    void CreateCharacter(int32_t dimension);
    void SlotGameServerConnected();
    void SlotGameServerConnectFailed();
    void SlotCharacterLoginRefused(uint32_t value, int32_t code, const String& text);
    // The login link's LoginConnectReady, after the session stored its part.
    void OnLoginConnectReady(const ID32& clientCharacter, const PlayfieldProxy& playfield);

    // ---- entering play and teleports ----
    void SlotPlayerCharacterFullUpdateReceived();
    void SendInPlayToServerIfReady();
    void SlotPlayfieldLoadingTimedOut();
    void SlotInPlayReceivedFromServer();
    void SlotCinematicStarted();
    void SlotTeleportStarted(const PlayfieldProxy& destination, bool localTeleport);
    void SlotTeleportFailed();
    // Graphics detection ended or was not needed.
    void EnterPlayState();

    // ---- logout, closing, lost connections and relocation ----
    bool InitiateLogout(CloseReason_e reason, int32_t flags);
    void ActivateGameClosing(CloseReason_e reason);
    void CompleteLogout(CloseReason_e reason);
    void SlotLogoutDialogAnswer(int32_t button, const Variant& value);
    void OnEngineClosed(CloseReason_e reason);
    void OfferRelocation();
    void SlotRelocationAnswer(int32_t button);
    void ReloginAfterRelocation();
    void SlotKicked();
    void SlotClientInactive();
    static void QuitMessageBoxAnswer(int32_t button);

    // ---- what the flow is wired to ----
    // The demo-mode object (the platform's); null when none. Its playback skips the state checks.
    static void SetDemoMode(DemoMode* demoMode);
    // Playback of the installed demo began after this module was created: the module follows
    // the login states it plays from now on (nothing without a module).
    static void OnDemoPlaybackStarted();
    // Posts a job to a job-manager target (0 = the frame thread's queue); the job manager's
    // AddJob by default. Tests post into their own queue.
    using JobPoster = std::function<bool(std::function<void()> job, int32_t target)>;
    static void SetJobPoster(JobPoster poster);
    // Microseconds of a monotonic clock for the relocation's 10-second wait; the steady clock by
    // default.
    using Clock = std::function<int64_t()>;
    static void SetClock(Clock clock);

    // ---- state for the platform, the GUI and tests ----
    CloseReason_e GetCloseReason() const { return m_eCloseReason; }
    const PlayfieldProxy& GetCurrentPlayfield() const { return m_CurrentPlayfield; }
    const Ptr<CorePatcher::Patcher>& GetPatcher() const { return m_pPatcher; }
    CorePatcher::Patcher::PatcherErrors GetPatcherError() const { return m_ePatcherError; }
    const Ptr<ASDialogBox>& GetMessageBox() const { return m_pMessageBox; }
    bool IsLuaLoginRequested() const { return m_bLuaLoginRequested; }
    int32_t GetStartupJobId() const { return m_nStartupJobId; }

    // Process-wide login state signal (the new state).
    static Signal<void, LoginState> s_LoginStateChanged;
    // Login credentials; read and written also by the platform's login window and the session's
    // login cache. The password never reaches a log.
    static String s_LoginUserName;
    static String s_LoginPassword;
    static String s_AutoLoginUserName;
    static String s_AutoLoginPassword;
    // 2 for credentials from the login page, 0 otherwise.
    static int32_t s_LoginKind;

    // ---- instance signals ----
    Signal<void> SignalLoginReset;
    Signal<void, universe::LoginStatus> SignalLoginStatus;
    Signal<void> SignalTerritoryAuthFailed;
    Signal<void> SignalTerritoryConnectionLost;
    Signal<void> SignalLogoutConfirmed;
    // At most one answer is used: the newest slot's.
    VFConnector<bool, CloseReason_e> SignalQueryCloseVeto;

private:
    void FollowDemoLoginStates();
    void EnterState(LoginState state);
    void ShowPatchError();
    void ShowBox(const String& text, int32_t buttons, bool withAnswer, void (FlowControlModule_t::*answer)(int32_t),
                 const Variant& value);
    void SendInPlay();
    bool IsDemoPlaying() const;
    void SlotNetworkDownAnswer(int32_t button);
    void SlotPatchErrorAnswer(int32_t button);
    // Logs the invalid-state message `format` (with one %s for the state) at CODEERROR.
    void LogInvalidState(const char* format) const;

    CloseReason_e m_eCloseReason = q7Engine::e_CloseReasonNone;
    LoginState m_eLoginState = e_LoginStateInitializing;
    uint32_t m_aStateFlags[e_LoginStateCount];
    PlayfieldProxy m_CurrentPlayfield;
    EventTimer m_PlayfieldLoadingTimer;
    String m_UserName;
    String m_Password;
    void* m_pLoginContext = nullptr;
    bool m_bLuaLoginRequested = false;
    Ptr<CorePatcher::Patcher> m_pPatcher;
    CorePatcher::Patcher::PatcherErrors m_ePatcherError = CorePatcher::Patcher::e_NoError;
    EventTimer m_PatcherPollTimer;
    int32_t m_nStartupJobId = 0;
    Ptr<ASDialogBox> m_pMessageBox;

    std::deque<LoginState> m_PendingStates;
    bool m_bTransitionInProgress = false;
};

// Reports one step of the flow as a usage event (key, "&value=", value); nothing when no
// usage-report address is configured.
void ReportUsageEvent(const char* key, const char* value);

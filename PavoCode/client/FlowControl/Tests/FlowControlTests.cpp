#include "PavoCode/client/Client/Client.h"
#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/FlowControl/FlowControl.h"
#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ASDialogBox.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GUI/GUIModules.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using FC = FlowControlModule_t;

// A session whose answers the test scripts and whose requests it records.
class ScriptedSession final : public KorvoNet_n::GameClient_t
{
public:
    void ConnectToUniverseManager() override { m_Calls.push_back("ConnectToUniverseManager"); }
    void SetLoginCredentials(const String& user, const String&, int32_t) override
    {
        m_Calls.push_back(std::string("SetLoginCredentials ") + user.c_str());
    }
    void InitiateLogin(const String& user, const String&) override
    {
        m_Calls.push_back(std::string("InitiateLogin ") + user.c_str());
    }
    void CancelLogin() override { m_Calls.push_back("CancelLogin"); }
    void DisconnectTerritoryManager(int32_t) override { m_Calls.push_back("DisconnectTerritoryManager"); }
    void ResetAccountSession() override { m_Calls.push_back("ResetAccountSession"); }
    void DropGameServerLink() override { m_Calls.push_back("DropGameServerLink"); }
    bool ConnectGame() override
    {
        m_Calls.push_back("ConnectGame");
        if (!m_bConnectGameWorks)
            SignalGameServerConnectFailed.Emit();
        return m_bConnectGameWorks;
    }
    void LoginFromCrash(uint32_t, const String& cookie, uint32_t) override
    {
        m_Calls.push_back(std::string("LoginFromCrash ") + cookie.c_str());
    }
    void EnterLoggingInState() override {}
    void LoginCharacter(uint32_t instance, const String&, int32_t, int32_t, int32_t, const String& igr, int32_t,
                        int32_t) override
    {
        m_Calls.push_back("LoginCharacter " + std::to_string(instance) + " " + igr.c_str());
    }
    void CreateCharacterWithData(int32_t dimension, int32_t, int32_t, int32_t, const String&, int32_t, int32_t) override
    {
        m_Calls.push_back("CreateCharacterWithData " + std::to_string(dimension));
    }
    bool ConnectLoginLink() override
    {
        m_Calls.push_back("ConnectLoginLink");
        return m_bLoginLinkConnectStarts;
    }
    void Run(int64_t) override
    {
        ++m_nRuns;
        if (m_nRunsUntilConnected > 0 && m_nRuns >= m_nRunsUntilConnected)
            m_bLoginLinkConnected = true;
    }
    void RefreshUniverseSettings() override {}
    void SetUniverseSettings(const universe::UniverseLinkSettings& settings) override { m_Universe = settings; }
    bool IsLoginLinkConnected() override { return m_bLoginLinkConnected; }
    int32_t GetCharacterCount() override { return m_nCharacters; }
    uint32_t GetFirstCharacterInstance() override { return 77; }
    String GetLoginCookie() override { return m_Cookie; }
    bool HasUniverseInterface() override { return true; }

    bool Called(const std::string& call) const
    {
        for (const std::string& c : m_Calls)
            if (c == call)
                return true;
        return false;
    }

    std::vector<std::string> m_Calls;
    bool m_bConnectGameWorks = true;
    bool m_bLoginLinkConnected = false;
    bool m_bLoginLinkConnectStarts = true;
    int32_t m_nRunsUntilConnected = 0;
    int32_t m_nRuns = 0;
    int32_t m_nCharacters = -1;
    String m_Cookie = "cookie";
    universe::UniverseLinkSettings m_Universe;
};

class ScriptedEngine final : public EngineInterface
{
public:
    void RequestClose(q7Engine::CloseReason_e reason) override { m_Closes.push_back(reason); }
    int32_t GetPlayfieldCount() override { return m_nPlayfields; }
    bool HasCurrentPlayfield() override { return m_bPlayfield; }
    bool IsCurrentPlayfieldLoaded() override { return m_bLoaded; }
    bool HasClientCharacter() override { return m_bCharacter; }
    bool GetClientCharacterPlayfield(PlayfieldProxy& out) override
    {
        out = m_CharacterPlayfield;
        return m_bCharacter;
    }
    void SendCharInPlay() override { ++m_nInPlaySent; }
    void PostPatchInitialize() override {}
    void SetupClientCharacter(uint32_t) override {}
    void PreloadEffectPackages() override {}

    std::vector<q7Engine::CloseReason_e> m_Closes;
    int32_t m_nPlayfields = 0;
    bool m_bPlayfield = true;
    bool m_bLoaded = true;
    bool m_bCharacter = true;
    PlayfieldProxy m_CharacterPlayfield{51100, 4000, 0, 0, 1, 1};
    int32_t m_nInPlaySent = 0;
};

class RecordingPrefs final : public PrefsController
{
public:
    void SetLoginName(const String&) override {}
    void SetCharacter(const ID32& character) override { m_Characters.push_back(character); }
    void SaveAll() override {}
    bool IsLoaded() override { return false; }
    std::vector<ID32> m_Characters;
};

class FlowControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KorvoNet_n::GameClient_t::SetInstance(&m_Session);
        EngineInterface::SetInstance(&m_Engine);
        PrefsController::SetInstance(&m_Prefs);
        FC::SetJobPoster(
            [this](std::function<void()> job, int32_t)
            {
                m_Jobs.push_back(std::move(job));
                return true;
            });
        ASDialogBox::SetCreatedObserver([this](const Ptr<ASDialogBox>& box) { m_Boxes.push_back(box); });
        FC::s_LoginUserName = String();
        FC::s_LoginPassword = String();
        FC::s_AutoLoginUserName = String();
        FC::s_AutoLoginPassword = String();
        m_pFlow = new FC();
        FC::s_LoginStateChanged.Connect(&RecordState);
        s_pStates = &m_States;
    }

    void TearDown() override
    {
        FC::s_LoginStateChanged.Disconnect(&RecordState);
        s_pStates = nullptr;
        delete m_pFlow;
        for (const Ptr<ASDialogBox>& box : m_Boxes)
            box->Close();
        m_Boxes.clear();
        ASDialogBox::SetCreatedObserver(nullptr);
        FC::SetJobPoster(nullptr);
        FC::SetClock(nullptr);
        PrefsController::SetInstance(nullptr);
        EngineInterface::SetInstance(nullptr);
        KorvoNet_n::GameClient_t::SetInstance(nullptr);
        GameserverToClientRPC::GetInstance().ClearDisconnectRequest();
    }

    static void RecordState(FC::LoginState state)
    {
        if (s_pStates != nullptr)
            s_pStates->push_back(state);
    }

    void RunJobs()
    {
        while (!m_Jobs.empty())
        {
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            job();
        }
    }

    // From Initializing to a signed-in account waiting for its characters.
    void SignIn()
    {
        m_pFlow->SetLoginState(FC::e_LoginStateLoggedOut);
        RunJobs();
        FC::s_LoginUserName = "player";
        m_pFlow->BeginLogin();
        ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateClientPatched);
        ASSERT_TRUE(m_pFlow->LoginAccount("player", "secret", nullptr));
        ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForCharacterData);
    }

    // From the signed-in account to InPlay through the hand-over and the InPlay hand-shake.
    void EnterPlay()
    {
        SignIn();
        m_Session.m_nCharacters = 2;
        m_Session.SignalCharacterDataReceived.Emit();
        ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForFullUpdate);
        GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
        ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingToSendInPlay);
        for (int i = 0; i < 5 && m_pFlow->GetLoginState() == FC::e_LoginStateWaitingToSendInPlay; ++i)
            m_pFlow->FrameProcess();
        ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingToReceiveInPlay);
        GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    }

    static inline std::vector<FC::LoginState>* s_pStates = nullptr;
    ScriptedSession m_Session;
    ScriptedEngine m_Engine;
    RecordingPrefs m_Prefs;
    std::deque<std::function<void()>> m_Jobs;
    std::vector<Ptr<ASDialogBox>> m_Boxes;
    std::vector<FC::LoginState> m_States;
    FC* m_pFlow = nullptr;
};

TEST(FlowControlNames, StatesReasonsAndFlags)
{
    const std::vector<std::pair<int32_t, const char*>> states = {{0, "Initializing"},
                                                                 {1, "LoggedOut"},
                                                                 {6, "WaitingForCharacterData"},
                                                                 {13, "InPlay"},
                                                                 {18, "WaitingForPlayfieldShutdownBeforeRelog"},
                                                                 {19, "Unknown(19)"},
                                                                 {-1, "Unknown(-1)"}};
    for (const auto& [value, name] : states)
        EXPECT_STREQ(FC::LoginStateName(value).c_str(), name) << value;
    const std::vector<std::pair<int32_t, const char*>> reasons = {
        {0, "None"}, {3, "QuitToSystem"}, {7, "ServerLost"}, {9, "ProgramExit"}, {10, "Illegal enum [10]"}};
    for (const auto& [value, name] : reasons)
        EXPECT_STREQ(FC::CloseReasonName(value).c_str(), name) << value;
}

TEST_F(FlowControlTest, FlagTableAndOutOfRangeState)
{
    EXPECT_EQ(m_pFlow->GetLoginStateFlags(FC::e_LoginStateInPlay), 16u);
    EXPECT_EQ(m_pFlow->GetLoginStateFlags(FC::e_LoginStateNetworkDown), 0u);
    EXPECT_EQ(m_pFlow->GetLoginStateFlags(FC::e_LoginStateClientPatching), 14u);
    testsupport::AssertSink sink;
    EXPECT_EQ(m_pFlow->GetLoginStateFlags(static_cast<FC::LoginState>(19)), 0u);
    EXPECT_TRUE(sink.Contains("state<e_LoginStateCount"));
}

TEST_F(FlowControlTest, RequestsDuringATransitionRunInOrderAfterIt)
{
    // A listener that asks for two more states while LoggedOut is announced.
    struct Chain : SignalTarget
    {
        FC* flow;
        void On(FC::LoginState state)
        {
            if (state == FC::e_LoginStateNetworkDown)
            {
                flow->SetLoginState(FC::e_LoginStateClientPatching);
                flow->SetLoginState(FC::e_LoginStateClientPatched);
            }
        }
    } chain;
    chain.flow = m_pFlow;
    FC::s_LoginStateChanged.Connect(&chain, &Chain::On);
    m_pFlow->SetLoginState(FC::e_LoginStateNetworkDown);
    EXPECT_EQ(m_States, (std::vector<FC::LoginState>{FC::e_LoginStateNetworkDown, FC::e_LoginStateClientPatching,
                                                     FC::e_LoginStateClientPatched}));
    EXPECT_EQ(DistributedValue_c::GetDValue("login_state").GetInt32(), FC::e_LoginStateClientPatched);

    m_States.clear();
    m_pFlow->SetLoginState(FC::e_LoginStateClientPatched);
    EXPECT_TRUE(m_States.empty()) << "the current state again changes nothing";
}

TEST_F(FlowControlTest, WalksFromStartToPlayDirectlyForInstance4000)
{
    EnterPlay();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);
    EXPECT_TRUE(m_Session.Called("InitiateLogin player"));
    EXPECT_TRUE(m_Session.Called("LoginCharacter 77 _"));
    EXPECT_EQ(m_Engine.m_nInPlaySent, 1);
    // LoggedOut is announced twice: the patcher's state change makes listeners refresh.
    const std::vector<FC::LoginState> expected = {FC::e_LoginStateLoggedOut,
                                                  FC::e_LoginStateLoggedOut,
                                                  FC::e_LoginStateClientPatched,
                                                  FC::e_LoginStateWaitingForCharacterData,
                                                  FC::e_LoginStateWaitingForFullUpdate,
                                                  FC::e_LoginStateWaitingToSendInPlay,
                                                  FC::e_LoginStateWaitingToReceiveInPlay,
                                                  FC::e_LoginStateInPlay};
    EXPECT_EQ(m_States, expected);
}

TEST_F(FlowControlTest, OtherPlayfieldsGoThroughGraphicsDetection)
{
    m_Engine.m_CharacterPlayfield = PlayfieldProxy(51100, 1234, 0, 0, 1, 1);
    EnterPlay();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateDetectingOptimalGraphicalSettings);
    m_pFlow->EnterPlayState();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);
}

TEST_F(FlowControlTest, AccountWithoutCharactersCreatesOneOnDimension1)
{
    SignIn();
    m_Session.m_nCharacters = 0;
    m_Session.SignalCharacterDataReceived.Emit();
    EXPECT_TRUE(m_Session.Called("CreateCharacterWithData 1"));
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForFullUpdate);
}

TEST_F(FlowControlTest, FailedGameServerConnectWhileWaitingForFullUpdateClosesWithServerLost)
{
    SignIn();
    m_Session.m_nCharacters = 1;
    m_Session.SignalCharacterDataReceived.Emit();
    m_Session.m_bConnectGameWorks = false;
    Client_t::GetInstance();
    m_pFlow->OnLoginConnectReady(ID32(50000, 5), PlayfieldProxy(51100, 4000, 0, 0, 1, 1));
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForLogout);
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonServerLost);
    m_pFlow->FrameProcess();
    EXPECT_EQ(m_Engine.m_Closes, std::vector<q7Engine::CloseReason_e>{q7Engine::e_CloseReasonServerLost});
    m_States.clear();
    m_pFlow->OnEngineClosed(q7Engine::e_CloseReasonServerLost);
    // Back to LoggedOut with the server-lost box; the known login name patches on at once.
    ASSERT_GE(m_States.size(), 1u);
    EXPECT_EQ(m_States[0], FC::e_LoginStateLoggedOut);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateClientPatched);
    ASSERT_FALSE(m_Boxes.empty());
}

TEST_F(FlowControlTest, LogoutQuitKickAndInvalidReasons)
{
    EnterPlay();
    // The first quit request asks; the second closes without waiting for the answer.
    EXPECT_TRUE(m_pFlow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 1));
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0]->GetButtons(), DialogBox_c::e_ButtonsYesNo);
    EXPECT_TRUE(m_Boxes[0]->BlocksMovement());
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);
    EXPECT_TRUE(m_pFlow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 1));
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForLogout);
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonQuitToSystem);

    // A second closing keeps the first reason.
    GameserverToClientRPC::GetInstance().SignalKicked.Emit();
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonQuitToSystem);

    // None and unsupported reasons are refused.
    testsupport::AssertSink sink;
    EXPECT_FALSE(m_pFlow->InitiateLogout(q7Engine::e_CloseReasonNone, 1));
    m_pFlow->FrameProcess();
    m_States.clear();
    m_pFlow->OnEngineClosed(q7Engine::e_CloseReasonKicked);
    ASSERT_GE(m_States.size(), 1u);
    EXPECT_EQ(m_States[0], FC::e_LoginStateLoggedOut);
    EXPECT_FALSE(m_pFlow->InitiateLogout(q7Engine::e_CloseReasonReturnToCharSelect, 1));
    EXPECT_TRUE(sink.Contains("Unknown reason to quit"));
}

TEST_F(FlowControlTest, ConfirmedQuitEndsInClosingAndAutoLoginQuitsAfterAKick)
{
    EnterPlay();
    ASSERT_TRUE(m_pFlow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 0));
    ASSERT_EQ(m_Boxes.size(), 1u);
    bool confirmed = false;
    struct Listener : SignalTarget
    {
        bool* flag;
        void On() { *flag = true; }
    } listener;
    listener.flag = &confirmed;
    m_pFlow->SignalLogoutConfirmed.Connect(&listener, &Listener::On);
    m_Boxes[0]->Respond(DialogBox_c::e_ButtonIDYes);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonQuitToSystem);
    EXPECT_FALSE(m_pFlow->GetMessageBox());

    // A client started with auto-login credentials quits after a kick instead of showing a box.
    FC::s_AutoLoginUserName = "auto";
    const size_t boxes = m_Boxes.size();
    m_pFlow->OnEngineClosed(q7Engine::e_CloseReasonKicked);
    EXPECT_EQ(m_Boxes.size(), boxes);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForLogout);
}

TEST_F(FlowControlTest, RelocationRelogsAfterThePlayfieldIsGone)
{
    EnterPlay();
    GameserverToClientRPC::GetInstance().SignalServerLost.Emit();
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0]->GetButtons(), DialogBox_c::e_ButtonsYesNo);
    m_Engine.m_nPlayfields = 1;
    m_Boxes[0]->Respond(DialogBox_c::e_ButtonIDYes);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForPlayfieldShutdownBeforeRelog);
    EXPECT_EQ(m_Engine.m_Closes, std::vector<q7Engine::CloseReason_e>{q7Engine::e_CloseReasonReLog});
    m_pFlow->OnEngineClosed(q7Engine::e_CloseReasonReLog);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForPlayfieldShutdownBeforeRelog);

    m_Engine.m_nPlayfields = 0;
    m_Session.m_nRunsUntilConnected = 3;
    m_pFlow->FrameProcess();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateWaitingForFullUpdate);
    EXPECT_TRUE(m_Session.Called("LoginFromCrash cookie"));
    EXPECT_EQ(m_Session.m_nRuns, 3);
}

TEST_F(FlowControlTest, RelocationClosesWhenTheLoginLinkStaysDownWithTheNetworkUp)
{
    EnterPlay();
    GameserverToClientRPC::GetInstance().SignalServerLost.Emit();
    m_Boxes[0]->Respond(DialogBox_c::e_ButtonIDYes);
    int64_t now = 0;
    FC::SetClock([&now] { return now += 1000000; });
    m_pFlow->FrameProcess();
    EXPECT_FALSE(m_Session.Called("LoginFromCrash cookie"));
    EXPECT_LE(m_Session.m_nRuns, 10) << "the wait ends after 10 s of the clock";
    // The disconnect request was served in the same frame.
    EXPECT_TRUE(m_Session.Called("DropGameServerLink"));
    if (net::GetInternetStatus() != net::e_InternetDown)
        EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonServerLost);
    else
        EXPECT_EQ(m_Boxes.size(), 2u) << "the relocation box again";
}

TEST_F(FlowControlTest, LostServerOutsidePlayWithNetworkOrWithoutCookieClosesWithServerLost)
{
    SignIn();
    m_Session.m_Cookie = String();
    GameserverToClientRPC::GetInstance().SignalServerLost.Emit();
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonServerLost);
    EXPECT_TRUE(GameserverToClientRPC::GetInstance().IsDisconnectRequested());
    // The disconnect request is served before the close is handed over.
    m_pFlow->FrameProcess();
    EXPECT_TRUE(m_Session.Called("DropGameServerLink"));
    EXPECT_TRUE(m_Engine.m_Closes.empty());
    m_pFlow->FrameProcess();
    EXPECT_EQ(m_Engine.m_Closes.size(), 1u);
}

TEST_F(FlowControlTest, PatchErrorsFirstOnlyWithBoxesForKnownCodes)
{
    struct Case
    {
        CorePatcher::Patcher::PatcherErrors error;
        bool box;
    };
    for (const Case& c : {Case{CorePatcher::Patcher::e_ConnectFailed, true},
                          Case{static_cast<CorePatcher::Patcher::PatcherErrors>(4), false},
                          Case{static_cast<CorePatcher::Patcher::PatcherErrors>(12), false},
                          Case{CorePatcher::Patcher::e_UnknownError, true}})
    {
        FC flow;
        m_Boxes.clear();
        flow.SlotPatcherError(c.error);
        flow.SlotPatcherError(CorePatcher::Patcher::e_OutOfDiskSpace);
        RunJobs();
        EXPECT_EQ(flow.GetLoginState(), FC::e_LoginStateClientPatchError) << c.error;
        EXPECT_EQ(flow.GetPatcherError(), c.error);
        EXPECT_EQ(m_Boxes.size(), c.box ? 1u : 0u) << c.error;
    }
    // GetInstance refers to the fixture's flow again once these are gone.
    delete m_pFlow;
    m_pFlow = new FC();
}

TEST_F(FlowControlTest, LoginRequestsInTheWrongStateChangeNothing)
{
    EXPECT_FALSE(m_pFlow->LoginAccount("player", "secret", nullptr));
    EXPECT_FALSE(m_Session.Called("InitiateLogin player"));
    m_pFlow->SetLoginState(FC::e_LoginStateNetworkDown);
    m_pFlow->CancelAccountLogin();
    EXPECT_FALSE(m_Session.Called("CancelLogin"));
    m_pFlow->EnterGame(1, 1);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateNetworkDown);
}

TEST_F(FlowControlTest, LostTerritoryConnectionReturnsToLoggedOutOutsideTheLoginStates)
{
    struct Case
    {
        FC::LoginState m_State;
        bool m_bActs;
    };
    const std::vector<Case> cases = {
        {FC::e_LoginStateLoggedOut, false},
        {FC::e_LoginStateClientPatching, false},
        {FC::e_LoginStateClientPatched, false},
        {FC::e_LoginStateClientPatchError, false},
        {FC::e_LoginStateWaitingForFullUpdate, false},
        {FC::e_LoginStateWaitingForCharacterData, true},
        {FC::e_LoginStateInPlay, true},
        {FC::e_LoginStateNetworkDown, true},
    };
    static int s_Emitted = 0;
    m_pFlow->SignalTerritoryConnectionLost.ConnectStatic(+[] { ++s_Emitted; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(FC::LoginStateName(c.m_State).c_str());
        m_pFlow->SetLoginState(c.m_State);
        m_Session.m_Calls.clear();
        s_Emitted = 0;
        testsupport::AssertSink asserts;
        testsupport::CapturedLog log;
        m_Session.SignalTerritoryConnectionLost.Emit();
        // No session has stored a territory address yet: the line names an empty one, and reading
        // the missing value is no fault.
        EXPECT_EQ(log.Count("Lost connection to the Territory Manager at ''"), c.m_bActs ? 1u : 0u);
        EXPECT_EQ(asserts.Count(), 0u);
        EXPECT_EQ(m_Session.Called("DisconnectTerritoryManager"), c.m_bActs);
        EXPECT_EQ(s_Emitted, c.m_bActs ? 1 : 0);
        EXPECT_EQ(m_pFlow->GetLoginState(), c.m_bActs ? FC::e_LoginStateLoggedOut : c.m_State);
    }
}

TEST_F(FlowControlTest, LuaLoginDuringPatchingRunsOnTheNextLoggedOut)
{
    m_pFlow->SetLoginState(FC::e_LoginStateClientPatching);
    m_pFlow->SlotLuaLogin("lua", "pw");
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateClientPatching);
    EXPECT_TRUE(m_pFlow->IsLuaLoginRequested());
    m_pFlow->SetLoginState(FC::e_LoginStateLoggedOut);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateClientPatched);
    EXPECT_TRUE(m_Session.Called("SetLoginCredentials lua"));
}

TEST_F(FlowControlTest, TeleportsAndStateChecks)
{
    EnterPlay();
    ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);
    const PlayfieldProxy destination(51100, 4000, 0, 0, 9, 1);
    GlobalSignals::GetInstance().SignalTeleportStarted.Emit(destination, true, false);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateLocalTeleport);
    EXPECT_EQ(m_pFlow->GetCurrentPlayfield(), destination);
    GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);

    GlobalSignals::GetInstance().SignalTeleportStarted.Emit(destination, false, false);
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateDeepTeleport);
    GlobalSignals::GetInstance().SignalInPlayReceived.Emit();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateDeepTeleport) << "waits for the full update";
    GlobalSignals::GetInstance().SignalTeleportFailed.Emit(String("x"));
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInPlay);
}

TEST_F(FlowControlTest, ClosingWritesOneMarkerToTheMemoryEventLog)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(CoreMemoryManager::EnableMemoryLogging(true));
    m_pFlow->ActivateGameClosing(q7Engine::e_CloseReasonQuitToSystem);
    // A second request while the first is pending is ignored, marker included.
    m_pFlow->ActivateGameClosing(q7Engine::e_CloseReasonKicked);
    const std::string name = GetMemoryEventLogFileName();
    ASSERT_TRUE(CoreMemoryManager::ClosedownProfileSystem(false));
    const std::string log = testsupport::ReadWholeFile(dir.File(name));
    size_t markers = 0;
    for (size_t at = log.find(") Game closing\r\n"); at != std::string::npos;
         at = log.find(") Game closing\r\n", at + 1))
        ++markers;
    EXPECT_EQ(markers, 1u);
    EXPECT_EQ(m_pFlow->GetCloseReason(), q7Engine::e_CloseReasonQuitToSystem);
}

// A demo whose playback begins after flow control exists ("DemoFile", the offline demo) still
// drives the login states it recorded.
TEST_F(FlowControlTest, ADemoStartedLaterDrivesTheRecordedLoginStates)
{
    testsupport::TempDir dir;
    // Type 101 at time 0 with state 1 (LoggedOut): type, seconds, microseconds, state.
    const unsigned char record[] = {101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    {
        std::ofstream file(dir.File("late.demo"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(record), sizeof(record));
    }
    PavoDemoMode* demo = PavoDemoMode::Create();
    FC::SetDemoMode(demo);
    ASSERT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateInitializing);
    ASSERT_TRUE(PavoDemoMode::PlayAtOnce(String(dir.File("late.demo").c_str())));
    m_States.clear();
    demo->Update();
    RunJobs();
    EXPECT_EQ(m_pFlow->GetLoginState(), FC::e_LoginStateLoggedOut);
    // Announced as a direct request announces it (twice, see above), not once more per connection.
    EXPECT_EQ(m_States, (std::vector<FC::LoginState>{FC::e_LoginStateLoggedOut, FC::e_LoginStateLoggedOut}));
    FC::SetDemoMode(nullptr);
    PavoDemoMode::Destroy();
}

// The flow's text look-ups bring the text database up on demand; the program's engine teardown
// shuts it down, and so does this run, before the static destructors.
class TextDatabaseShutdown : public ::testing::Environment
{
public:
    void TearDown() override { LDBShutdown(); }
};
const ::testing::Environment* const g_TextDatabaseShutdown =
    ::testing::AddGlobalTestEnvironment(new TextDatabaseShutdown());

TEST(ClientObject, UniverseVersionZeroOrAbsentBecomesOne)
{
    ScriptedSession session;
    KorvoNet_n::GameClient_t::SetInstance(&session);
    Client_t::ApplyUniverseSettings();
    EXPECT_EQ(session.m_Universe.m_ProtocolVersion, 1);
    KorvoNet_n::GameClient_t::SetInstance(nullptr);
}

// The smallest platform: only what the client start-up step reads (its options and flags).
class OptionsPlatform final : public Platform_c
{
public:
    OptionsPlatform() : Platform_c(2) {}
    bool Initialize() override { return true; }
    int32_t Run() override { return 0; }
};

TEST(ClientStartupStep, SmokeTestScriptIsLookedUpOnlyAfterTheStartupScript)
{
    struct Case
    {
        const char* m_Name;
        bool m_bStartupScript;
        const char* m_Option; // null: no smoke-test option
        const char* m_ScriptPresent;
        std::vector<std::string> m_Expected;
    };
    const std::vector<Case> cases = {
        {"empty name means default", true, "", nullptr, {"Cannot find smoketest script: SmokeTests/default.lua"}},
        {"named and missing",
         true,
         "login",
         "SmokeTests/default.lua",
         {"Cannot find smoketest script: SmokeTests/login.lua"}},
        {"named and present",
         true,
         "login",
         "SmokeTests/login.lua",
         {"Attempting to run smoketest script: SmokeTests/login.lua"}},
        {"no option", true, nullptr, "SmokeTests/default.lua", {}},
        {"no startup script: the launcher starts instead", false, "", nullptr, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDirectory cwd(dir.Path());
        ASSERT_EQ(::mkdir("SmokeTests", 0700), 0);
        if (c.m_bStartupScript)
            std::ofstream("startup.lua") << "-- start\n";
        if (c.m_ScriptPresent != nullptr)
            std::ofstream(c.m_ScriptPresent) << "-- smoke\n";
        testsupport::AssertSink asserts;
        ScriptedSession session;
        KorvoNet_n::GameClient_t::SetInstance(&session);
        OptionsPlatform platform;
        CommandLine commandLine;
        commandLine.SetArg("verified");
        if (c.m_Option != nullptr)
            commandLine.SetArg("smoketest", c.m_Option);
        platform.ParseCommandLine(commandLine);

        testsupport::CapturedLog log;
        EXPECT_TRUE(ClientStartupStep());
        // No demo start has defined "DemoFile": nothing to play and nothing to report.
        EXPECT_EQ(asserts.Count(), 0u);
        std::vector<std::string> smokeLines;
        for (const std::string& line : log.Lines())
            for (const char* start : {"Attempting to run smoketest script: ", "Cannot find smoketest script: "})
                if (const size_t at = line.find(start); at != std::string::npos)
                    smokeLines.push_back(line.substr(at, line.find_last_not_of("\r\n") + 1 - at));
        EXPECT_EQ(smokeLines, c.m_Expected);
        ClientShutdownStep();
        KorvoNet_n::GameClient_t::SetInstance(nullptr);
    }
}
} // namespace

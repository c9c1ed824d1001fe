#pragma once
// The client session (`KorvoNet_n::GameClient_t`): the object that signs in to the universe
// service, holds the territory (login) link and hands the player over to a game server; beside
// it the engine's game-server link (`GameserverToClientRPC`) and the online-preferences manager.
//
// Narrow interface: the session and its links are not there yet. The base class answers as a
// session that never connects: every request logs once per process that the session is not
// there yet and changes nothing; queries answer "not connected", no characters known (-1), an
// empty cookie. The program's concrete session (`Client_t`) derives from it and supplies its
// hooks; tests install a scripted session with SetInstance.
//
// Signals are real: the session emits them on the frame thread while it drains its queues.
//
// Threads: the frame thread only.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include <cstdint>

namespace universe
{
// The universe service's answer to a login step.
enum LoginStatus : int32_t
{
    e_LoginOk = 0,
    e_ThisDimensionFull = 11,
    e_InvalidCookie = 39,
};

// The universe link's settings that the client sets.
struct UniverseLinkSettings
{
    String m_ServerAddress;
    int32_t m_ProtocolVersion = 0;
};
} // namespace universe

namespace KorvoNet_n
{
class GameClient_t : public SignalTarget
{
public:
    GameClient_t();
    ~GameClient_t() override;
    GameClient_t(const GameClient_t&) = delete;
    GameClient_t& operator=(const GameClient_t&) = delete;

    // The installed session; reports "s_pInstance" and answers a process-wide null session when
    // none is installed.
    static GameClient_t& GetInstance();
    static bool HasInstance();
    // Installs `session` (null uninstalls). The caller keeps ownership.
    static void SetInstance(GameClient_t* session);

    // ---- requests ----
    // One frame of the session: drains its links' queues within `timeSliceUs`.
    virtual void Run(int64_t timeSliceUs);
    // The session's own per-frame step after the frame's input (the game-server link's
    // keep-alive).
    virtual void FrameProcess();
    // Closes the session's links; called before the object that owns the session is deleted.
    virtual void Shutdown();
    // The client version text the session sends at login.
    virtual void SetClientVersion(const String& version);
    virtual void ConnectToUniverseManager();
    // Kept only while the session is idle.
    virtual void SetLoginCredentials(const String& userName, const String& password, int32_t loginKind);
    virtual void InitiateLogin(const String& userName, const String& password);
    virtual void CancelLogin();
    virtual void DisconnectTerritoryManager(int32_t reason);
    virtual void ResetAccountSession();
    virtual void DropGameServerLink();
    // True when the connection to the stored game-server address was started; an immediate
    // failure emits SignalGameServerConnectFailed.
    virtual bool ConnectGame();
    virtual void LoginFromCrash(uint32_t playerId, const String& cookie, uint32_t characterInstance);
    // Enters the logging-in super-state (stops the server-status timers).
    virtual void EnterLoggingInState();
    // Character requests on the login link; the session adds its data map ("RdbDSN").
    virtual void LoginCharacter(uint32_t characterInstance, const String& language, int32_t region, int32_t age,
                                int32_t gender, const String& igrId, int32_t userType, int32_t serviceType);
    virtual void CreateCharacterWithData(int32_t dimension, int32_t region, int32_t age, int32_t gender,
                                         const String& igrId, int32_t userType, int32_t serviceType);
    // Asks the login link to connect to the stored territory address; true when started.
    virtual bool ConnectLoginLink();
    virtual void SetSelectedDimension(int32_t dimension);
    // Re-reads the universe settings after patching.
    virtual void RefreshUniverseSettings();
    // The universe link's address and protocol version.
    virtual void SetUniverseSettings(const universe::UniverseLinkSettings& settings);
    // Stores the game-server address, cookie and client character after LoginConnectReady.
    virtual void StoreGameServerLogin(const String& address, const String& cookie, const ID32& clientCharacter);

    // ---- queries ----
    virtual bool IsLoginLinkConnected();
    // -1 until the account's character list has arrived.
    virtual int32_t GetCharacterCount();
    virtual uint32_t GetFirstCharacterInstance();
    virtual ID32 GetClientCharacterID();
    virtual String GetLoginCookie();
    virtual uint32_t GetPlayerId();
    virtual bool HasUniverseInterface();
    virtual universe::UniverseLinkSettings GetUniverseSettings();

    // ---- signals ----
    Signal<void> SignalLoginReset;
    Signal<void, universe::LoginStatus> SignalLoginStatus;
    Signal<void, universe::LoginStatus> SignalLoginProblem;
    Signal<void> SignalTerritoryAuthenticated;
    Signal<void> SignalTerritoryAuthFailed;
    Signal<void> SignalTerritoryConnectionLost;
    Signal<void> SignalCharacterDataReceived;
    Signal<void> SignalGameServerConnected;
    Signal<void> SignalGameServerConnectFailed;
    Signal<void, uint32_t, int32_t, const String&> SignalCharacterLoginRefused;

protected:
    // Logs once per process that the session is not there yet.
    static void ReportMissing();
};

// The routine that keeps the login credentials across the patcher's self-update restart.
void KeepLoginCredentialsAcrossRestart();
} // namespace KorvoNet_n

// The engine's link to the game server: its signals and the disconnect request that flow
// control reads once per frame.
class GameserverToClientRPC : public SignalTarget
{
public:
    static GameserverToClientRPC& GetInstance();

    void RequestDisconnect() { m_bDisconnectRequested = true; }
    void ClearDisconnectRequest() { m_bDisconnectRequested = false; }
    bool IsDisconnectRequested() const { return m_bDisconnectRequested; }

    Signal<void> SignalServerLost;
    Signal<void> SignalClientIdle;
    Signal<void> SignalKicked;

private:
    bool m_bDisconnectRequested = false;
};

// Saves the player's preferences on the server; null until the session exists.
class OnlinePreferencesManager : public SignalTarget
{
public:
    static OnlinePreferencesManager& GetInstance();
    // The session's login cookie, handed over at logout.
    virtual void SetLoginCookie(const String& cookie);
    const String& GetLoginCookie() const { return m_LoginCookie; }

    Signal<void> SignalSaveFailed;

protected:
    String m_LoginCookie;
};

#pragma once
// The program's game session: the client session of the session layer plus what the game
// client adds (its universe link settings, the session signals for the GUI, the hooks that
// route the game server's orders into flow control). One per process, created on first use and
// installed as the session; the engine teardown deletes it.
//
// Also the client's post-rendering start-up step (ClientStartupStep).
//
// Threads: the frame thread.

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/GameClient.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

class Client_t : public KorvoNet_n::GameClient_t
{
public:
    // Created on first use and installed as the session (unless another session is installed).
    static Client_t& GetInstance();
    static bool Exists();
    // Deletes the client (engine teardown); the session slot is cleared when it held it.
    static void DestroyInstance();

    // Reads "UniverseAddr" (default empty) and "UniverseVersion" (default 0, stored as 1) into
    // the universe link of the installed session, creating the client when none is installed.
    static void ApplyUniverseSettings();

    void SetUniverseSettings(const universe::UniverseLinkSettings& settings) override;
    universe::UniverseLinkSettings GetUniverseSettings() override { return m_UniverseSettings; }
    bool HasUniverseInterface() override { return true; }

    // ---- hooks the session calls ----
    void OnCharacterNeedsNewName(uint32_t characterInstance, int32_t reason, const String& requestedName);
    void OnResetLanguage(const String& language);
    void OnSuggestedName(const String& name);
    // The game server's answer to the game-server authentication: -1 enters ClientPatchError;
    // the game-server link is dropped in every case.
    void OnGameServerAuthenticationAnswer(int32_t status);
    // The server's quit order.
    void OnServerQuitOrder();
    // A message for the player: a box whose answer quits, then the game-server link is dropped.
    void OnMessageForPlayer(const String& message);
    // The login link's LoginConnectReady: stores the login, then flow control's hand-over.
    void LoginConnectReady(const String& gameServerAddress, const String& cookie, const ID32& clientCharacter,
                           const PlayfieldProxy& playfield);

    Signal<void, uint32_t, int32_t, const String&> SignalNewNameRequested;
    Signal<void, const String&> SignalLanguageReset;
    Signal<void, const String&> SignalSuggestedName;

private:
    Client_t() = default;
    ~Client_t() override;

    universe::UniverseLinkSettings m_UniverseSettings;
};

// The client's post-rendering start-up step: XML data containers, the platform's login-state
// handler, the game's start-up script (or the launcher signal), the smoke test and the demo named
// by "DemoFile". Always true.
bool ClientStartupStep();
// The engine teardown's share of what ClientStartupStep made: the hotkey dispatcher, then the
// input configuration.
void ClientShutdownStep();
// Emitted when no "startup.lua" exists (the Lua function "StartLauncher" emits it too).
Signal<void>& GetLauncherStartSignal();

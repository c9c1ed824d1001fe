#include "PavoCode/client/Input/CoreHotkeyDispatcher.h"

#include "PavoCode/client/FlowControl/FlowControl.h"
#include "PavoCode/client/GameTweak.h"
#include "PavoCode/client/Input/InputConfig.h"
#include "PavoCode/client/Platforms/Linux/Screenshot.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/FlashClipManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include <atomic>

CoreHotkeyDispatcher* CoreHotkeyDispatcher::s_pcInstance = nullptr;

namespace
{
// The remembered display mode and the phase of the full-screen toggle.
int32_t s_RememberedDisplayMode = 0;
bool s_HaveRememberedMode = false;
bool s_FullscreenPhase = true;
bool s_TouchEmulation = false;

enum Action : int32_t
{
    e_4everForwardToggle = 6,
    e_SprintToggle = 7,
    e_Forward = 8,
    e_Backward = 9,
    e_TurnLeft = 10,
    e_TurnRight = 11,
    e_StrafeLeft = 12,
    e_StrafeRight = 13,
    e_Jump = 14,
    e_ToggleRunWalk = 15,
    e_ToggleSitStand = 16,
    e_Dodge = 17,
    e_DefensiveSelf = 38,
    e_AutoAim = 39,
    e_MouseWorldPos = 54,
    e_ToggleCameramode = 56,
    e_PosToChat = 57,
    e_ExtPosToChat = 58,
    e_ToggleFullscreen = 59,
    e_CampToSystem = 65,
    e_CampToLogin = 66,
    e_ScreenShot = 72,
    e_PrintScreenShot = 73,
    e_ScreenShotJpeg = 74,
    e_InventoryView = 79,
    e_SPCharacter = 81,
    e_SkillHive = 90,
    e_GuildWindow = 91,
    e_CharacterPoints = 92,
    e_MissionJournal = 93,
    e_CraftingWindow = 94,
    e_Leaderboards = 96,
    e_PosToClipboard = 120,
    e_ResetCamera = 121,
    e_CopyMeshID = 123,
    e_SendBugReport = 124,
    e_AutoLoot = 132,
    e_ClearScreen = 133,
    e_ActionInteract = 134,
    e_ReloadEngineScript = 135,
    e_PVPScoreboard = 141,
    e_PVPMinigamePanel = 142,
    e_AutoDetectSettings = 144,
    e_ToggleGUILayout = 145,
    e_ToggleTouchEmulation = 146,
};

GameTweak<int>& GuildTweak()
{
    static auto* s_pTweak = new GameTweak<int>("GUIEnableGuild");
    return *s_pTweak;
}
GameTweak<int>& ChronicleTweak()
{
    static auto* s_pTweak = new GameTweak<int>("GUIEnableChronicle");
    return *s_pTweak;
}

void ToggleValue(const char* name)
{
    const String key(name);
    DistributedValue_c::SetDValue(key, Variant(!DistributedValue_c::GetDValue(key).GetBool()));
}

bool GetBoolValue(const char* name)
{
    const String key(name);
    return DistributedValue_c::IsDefined(key) && DistributedValue_c::GetDValue(key).GetBool();
}

bool HasClientCharacter()
{
    return PlayerStats::GetInstance().HasControlledCharacter();
}

// The client character's own game-master level stat is not 0.
bool IsGameMasterCharacter()
{
    PlayerStats& player = PlayerStats::GetInstance();
    return player.HasControlledCharacter() && player.GetStat(GameStats::k_GmLevel, 2) != 0;
}

// The character, camera, chat, screenshot and script systems the remaining handlers act on.
void ReportEffectMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::InputConfig, "%s",
                 "CoreHotkeyDispatcher: the character, camera, chat, screenshot and script systems are not there "
                 "yet; their hotkeys do nothing.\n");
}

// Handlers whose effect needs the client character (or another system that is not there yet).
void CharacterAction()
{
    if (!HasClientCharacter())
        return;
    ReportEffectMissing();
}
void SystemAction()
{
    ReportEffectMissing();
}
void Nothing() {}
void PngScreenshot()
{
    Screenshot::Request(false);
}
void JpegScreenshot()
{
    Screenshot::Request(true);
}

void DoubleTapDodge(int32_t state)
{
    if (state != HotkeyManager_c::eHotkeyRepeat || GetBoolValue("DisableDoubleTappingForDodge"))
        return;
    CharacterAction();
}
void TurnDoubleTapDodge(int32_t state)
{
    // The turn keys dodge sideways only while the right mouse button steers; the button state
    // belongs to the window controller, which does not report it yet.
    (void)state;
}
void DefensiveSelf(int32_t)
{
    CharacterAction();
}
void AutoAim(int32_t)
{
    CharacterAction();
}

void DodgeByHeldKeys()
{
    if (!HasClientCharacter())
        return;
    if (CoreHotkeyDispatcher::GetDodgeDirection(0) >= 0)
        ReportEffectMissing();
}

void ToggleInventory()
{
    ToggleValue("inventory_visible");
}
void ToggleCharacterSheet()
{
    ToggleValue("character_sheet");
}
void ToggleSkillHive()
{
    ToggleValue("skillhive_window");
}
void ToggleMissionJournal()
{
    ToggleValue("mission_journal_window");
}
void ToggleGuild()
{
    if (GuildTweak().GetValue() != 0)
        ToggleValue("guild_window");
}
void ToggleCharacterPoints()
{
    if (GetBoolValue("skillhive_window"))
    {
        ToggleValue("character_points_gui");
        return;
    }
    DistributedValue_c::SetDValue(String("character_points_gui"), Variant(true));
    ToggleValue("skillhive_window");
}
void ToggleCrafting()
{
    if (IsGameMasterCharacter())
        ToggleValue("CraftingWindow");
}
void ToggleLeaderboards()
{
    if (IsGameMasterCharacter() && ChronicleTweak().GetValue() != 0)
        ToggleValue("leaderboards_browser");
}
void TogglePVPScoreboard()
{
    if (IsGameMasterCharacter())
        ToggleValue("pvp_scoreboard_hotkey");
}
void ClearScreen()
{
    static const char* const k_Windows[] = {
        "inventory_visible",   "character_sheet",     "mission_journal_window", "fullscreen_map",
        "skillhive_window",    "pvp_minigame_window", "CraftingWindow",         "tradepost_window",
        "friends_window",      "guild_window",        "claim_window",           "achievement_lore_window",
        "loot_options_window", "itemshop_window",     "petition_browser",       "leaderboards_browser",
        "web_browser",         "inspection_gui",      "shop_controller",
    };
    for (const char* name : k_Windows)
        DistributedValue_c::SetDValue(String(name), Variant(false));
}
void CopyMeshID()
{
    dbPrintf(dbCODEERROR, CodeName::InputConfig, "%s\n", "This is not implemented in Ostrin");
    HandleAssert("0", __FILE__, __LINE__, e_AssertSilent);
}
void ToggleGUILayout()
{
    const int32_t mode = FlashClipManager::GetLayoutMode();
    FlashClipManager::SetLayoutMode(mode == 0 ? 1 : mode == 1 ? 2 : 0);
}
void ToggleTouchEmulation()
{
    s_TouchEmulation = !s_TouchEmulation;
}
} // namespace

void CoreHotkeyDispatcher::Create()
{
    if (s_pcInstance != nullptr)
    {
        HandleAssert("s_pcInstance == 0", __FILE__, __LINE__, e_AssertSilent);
        return;
    }
    s_pcInstance = new CoreHotkeyDispatcher();
}

CoreHotkeyDispatcher::CoreHotkeyDispatcher()
{
    HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
    hub.GetPressSignal(e_CampToSystem).Connect(this, &CoreHotkeyDispatcher::OnCampGameToSystem);
    hub.SetGMMask(e_CampToSystem, 0);
    hub.GetPressSignal(e_CampToLogin).Connect(this, &CoreHotkeyDispatcher::OnCampGameToLogin);
    hub.SetGMMask(e_CampToLogin, 0);

    hub.RegisterHandler(e_ToggleCameramode, &SystemAction, 4);
    hub.RegisterHandler(e_Jump, &CharacterAction);
    hub.RegisterHandler(e_4everForwardToggle, &CharacterAction);
    hub.RegisterHandler(e_SprintToggle, &CharacterAction);
    hub.RegisterHandler(e_ToggleRunWalk, &CharacterAction);
    hub.RegisterHandler(e_ToggleSitStand, &Nothing, 4);
    hub.RegisterHandler(e_Dodge, &DodgeByHeldKeys);
    for (const int32_t action : {e_Forward, e_Backward, e_StrafeLeft, e_StrafeRight})
        hub.GetStateDownSignal(action).ConnectStatic(&DoubleTapDodge);
    for (const int32_t action : {e_TurnLeft, e_TurnRight})
        hub.GetStateDownSignal(action).ConnectStatic(&TurnDoubleTapDodge);
    hub.GetStateDownSignal(e_DefensiveSelf).ConnectStatic(&DefensiveSelf);
    hub.GetStateUpSignal(e_DefensiveSelf).ConnectStatic(&DefensiveSelf);
    hub.GetStateDownSignal(e_AutoAim).ConnectStatic(&AutoAim);
    hub.GetStateUpSignal(e_AutoAim).ConnectStatic(&AutoAim);
    hub.RegisterHandler(e_ResetCamera, &SystemAction);
    hub.RegisterHandler(e_SendBugReport, &SystemAction);
    // The graphics detection belongs to the platform, which registers action 144 itself.
    hub.RegisterHandler(e_ScreenShot, &PngScreenshot);
    hub.RegisterHandler(e_PrintScreenShot, &PngScreenshot);
    hub.RegisterHandler(e_ScreenShotJpeg, &JpegScreenshot);
    hub.RegisterHandler(e_ToggleFullscreen, &CoreHotkeyDispatcher::ToggleFullscreen);
    hub.RegisterHandler(e_InventoryView, &ToggleInventory);
    hub.RegisterHandler(e_SPCharacter, &ToggleCharacterSheet);
    hub.RegisterHandler(e_SkillHive, &ToggleSkillHive);
    hub.RegisterHandler(e_MissionJournal, &ToggleMissionJournal);
    hub.RegisterHandler(e_CraftingWindow, &ToggleCrafting);
    hub.RegisterHandler(e_PVPScoreboard, &TogglePVPScoreboard);
    hub.RegisterHandler(e_GuildWindow, &ToggleGuild);
    hub.RegisterHandler(e_CharacterPoints, &ToggleCharacterPoints);
    hub.RegisterHandler(e_Leaderboards, &ToggleLeaderboards);
    hub.RegisterHandler(e_AutoLoot, &CharacterAction);
    hub.RegisterHandler(e_ClearScreen, &ClearScreen);
    hub.RegisterHandler(e_ActionInteract, &CharacterAction);
    hub.RegisterHandler(e_ReloadEngineScript, &SystemAction);
    hub.GetPressSignal(e_PVPMinigamePanel).ConnectStatic(&Nothing);
    hub.RegisterHandler(e_MouseWorldPos, &SystemAction, 32);
    hub.RegisterHandler(e_PosToChat, &CharacterAction);
    hub.RegisterHandler(e_PosToClipboard, &CharacterAction);
    hub.RegisterHandler(e_ExtPosToChat, &CharacterAction);
    hub.RegisterHandler(e_CopyMeshID, &CopyMeshID, 32);
    hub.RegisterHandler(e_ToggleGUILayout, &ToggleGUILayout);
    hub.RegisterHandler(e_ToggleTouchEmulation, &ToggleTouchEmulation);
    InputManager::GetInstance().SignalFocusLost.Connect(this, &CoreHotkeyDispatcher::OnFocusLost);
}

void CoreHotkeyDispatcher::Destroy()
{
    if (s_pcInstance == nullptr)
        return;
    // The plain handlers stay on the hub (a later Create finds them there and adds none twice);
    // the member slots go with the dispatcher.
    delete s_pcInstance;
    s_pcInstance = nullptr;
}

void CoreHotkeyDispatcher::OnFocusLost() {}

void CoreHotkeyDispatcher::OnCampGameToSystem()
{
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
        flow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 1);
}

void CoreHotkeyDispatcher::OnCampGameToLogin()
{
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
        flow->InitiateLogout(q7Engine::e_CloseReasonReturnToCharSelect, 1);
}

int32_t CoreHotkeyDispatcher::GetDodgeDirection(uint32_t mouseButtonState)
{
    InputConfig_t& config = InputConfig_t::GetInstance();
    if (config.IsHotkeyHeld(e_StrafeRight) || config.IsHotkeyHeld(e_TurnRight))
        return 3;
    if (config.IsHotkeyHeld(e_StrafeLeft) || config.IsHotkeyHeld(e_TurnLeft))
        return 2;
    if (config.IsHotkeyHeld(e_Forward) || (mouseButtonState & 3) == 3)
        return 0;
    if (config.IsHotkeyHeld(e_Backward))
        return 1;
    return -1;
}

void CoreHotkeyDispatcher::ToggleFullscreen()
{
    const String key("DisplayMode");
    const int32_t current = DistributedValue_c::GetDValue(key).GetInt32();
    if (!s_HaveRememberedMode)
    {
        s_RememberedDisplayMode = current;
        s_HaveRememberedMode = true;
    }
    if (s_FullscreenPhase)
        s_RememberedDisplayMode = current;
    s_FullscreenPhase = !s_FullscreenPhase;
    if (current != s_RememberedDisplayMode)
        DistributedValue_c::SetDValue(key, Variant(s_RememberedDisplayMode));
    else
        DistributedValue_c::SetDValue(key, Variant(int32_t(current == 0 || current == 2 ? 1 : 0)));
}

void CoreHotkeyDispatcher::ResetToggleState()
{
    s_HaveRememberedMode = false;
    s_FullscreenPhase = true;
    s_RememberedDisplayMode = 0;
}

bool CoreHotkeyDispatcher::IsTouchEmulation()
{
    return s_TouchEmulation;
}

#include "PavoCode/client/Input/InputConfig.h"

#include "PavoCode/client/GameTweak.h"
#include "PavoCode/client/Input/KeyboardLayout.h"
#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/KeyCodes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>

namespace
{
const char* const k_ActionNames[InputConfig_t::k_MaxInputId + 1] = {
    "None",
    "LeftMouseButton",
    "RightMouseButton",
    "MiddleMouseButton",
    "DebugToggleFlyingMode",
    "ESC",
    "Movement_4everForwardToggle",
    "Movement_SprintToggle",
    "Movement_Forward",
    "Movement_Backward",
    "Movement_TurnLeft",
    "Movement_TurnRight",
    "Movement_StrafeLeft",
    "Movement_StrafeRight",
    "Movement_Jump",
    "Movement_ToggleRunWalk",
    "Movement_ToggleSitStand",
    "Movement_Dodge",
    "Combat_SwapAlternateWeapons",
    "Toggle_ItemShop",
    "Toggle_Browser",
    "Combat_TabSpellFriendly",
    "Combat_TabSpellHostile",
    "Combat_TabWeapons",
    "Combat_SwapToFirstWeapon",
    "Combat_SwapToSecondWeapon",
    "Combat_SwapToThirdWeapon",
    "Combat_SwapToPreviousWeapon",
    "Combat_SwapToNextWeapon",
    "Combat_QuickSwapToLeftWeapon",
    "Combat_QuickSwapToRightWeapon",
    "Combat_MainAttack",
    "Combat_SecondaryAttack",
    "Target_InteractBuild",
    "Target_HostileNext",
    "Target_HostilePrevious",
    "Target_FriendlyNext",
    "Target_FriendlyPrevious",
    "Target_DefensiveSelf",
    "Target_AutoAim",
    "Shortcutbar_1",
    "Shortcutbar_2",
    "Shortcutbar_3",
    "Shortcutbar_4",
    "Shortcutbar_5",
    "Shortcutbar_6",
    "Shortcutbar_7",
    "Shortcutbar_8",
    "InventoryShortcuts_1",
    "InventoryShortcuts_2",
    "InventoryShortcuts_3",
    "InventoryShortcuts_4",
    "InventoryShortcuts_5",
    "Toggle_ShortcutBarLock",
    "Debug_MouseWorldPos",
    "Debug_FramerateToggle",
    "Debug_ToggleCameramode",
    "Debug_PosToChat",
    "Debug_ExtPosToChat",
    "ToggleFullscreen",
    "ToggleSoundWindow",
    "ToggleResManWindow",
    "Debug_ToggleCPUAffinity",
    "SwitchLayout",
    "ToggleControlCenter__UNUSED",
    "CampGameToSystem_AltF4",
    "CampGameToLogin",
    "NextFriendlyTarget",
    "PrevFriendlyTarget",
    "NextHostileTarget",
    "PrevHostileTarget",
    "ToggleSelectSelf",
    "TakeScreenShot",
    "TakePrintScreenShot",
    "TakeScreenShotJpeg",
    "Action_Use",
    "Action_Attack_Stance",
    "Action_Reload",
    "Toggle_Options",
    "Toggle_InventoryView",
    "Toggle_SP_Inventory",
    "Toggle_SP_Character",
    "Toggle_SP_Spells",
    "Toggle_SP_Feats",
    "Toggle_SP_Journal",
    "Toggle_Maps",
    "Toggle_Tradeskill",
    "Toggle_FriendsView",
    "Toggle_GroupSearchWindow",
    "Toggle_PvPStatWindow",
    "Toggle_SkillHive",
    "Toggle_GuildWindow",
    "Toggle_CharacterPoints",
    "Toggle_MissionJournalWindow",
    "Toggle_CraftingWindow",
    "Toggle_AchievementWindow",
    "Toggle_Leaderboards",
    "Toggle_GUI",
    "Toggle_Profiling",
    "Toggle_Flash",
    "Open_TweakGUIWindow",
    "ReloadUI",
    "ShowFDebug",
    "Open_ServerStatWindow",
    "Open_TradeSkillWindow",
    "Toggle_EmoteWindow",
    "Toggle_QuestSharingWindow",
    "ActivateCommandInput",
    "CopyActiveTextRegion",
    "AssistDefensive",
    "AssistOffensive",
    "SelectTeammember2",
    "SelectTeammember3",
    "SelectTeammember4",
    "SelectTeammember5",
    "SelectTeammember6",
    "SelectTeammember7",
    "SelectTeammember8",
    "SelectTeammember9",
    "SelectTeammember10",
    "Debug_PosToClipboard",
    "Reset_Camera",
    "CycleVicinityTagModes",
    "Debug_CopyMeshID",
    "SendBugReport",
    "Show_LootbagNames",
    "Chat_FastReply",
    "Chat_FastTell",
    "Chat_Activate",
    "Reference_Sheet",
    "Toggle_Target_Mode",
    "LockTarget",
    "Auto_Loot",
    "ClearScreen",
    "ActionInteract",
    "ReloadEngineScript",
    "ToggleChatWindow",
    "Toggle_CollectionGUI",
    "Toggle_CloseupCamera",
    "Toggle_BrickGUI",
    "Toggle_BagInventoryGUI",
    "Toggle_PVPScoreboard",
    "Toggle_PVPMinigamePanel",
    "Toggle_SocialWindow",
    "AutoDetectSettings",
    "ToggleGUILayout",
    "ToggleTouchEmulation",
    "MAX",
};
static_assert(sizeof(k_ActionNames) / sizeof(k_ActionNames[0]) == 148);

struct KeyName
{
    const char* m_Name;
    int32_t m_Code;
};
// The names a key text may use; the numbers are SDL2 scancodes, 0x200 + button for joypads.
const KeyName k_KeyNames[] = {
    {"ESC", 41},
    {"TAB", 43},
    {"CAPS_LOCK", 57},
    {"SHIFT", 225},
    {"CTRL", 224},
    {"ALT", 226},
    {"SHIFT_RIGHT", 229},
    {"CTRL_RIGHT", 228},
    {"ALT_RIGHT", 230},
    {"SPACE", 44},
    {"ENTER", 40},
    {"BACKSPACE", 42},
    {"INSERT", 73},
    {"DELETE", 76},
    {"HOME", 74},
    {"END", 77},
    {"PGUP", 75},
    {"PGDN", 78},
    {"CursorLeft", 80},
    {"CursorRight", 79},
    {"CursorUp", 82},
    {"CursorDown", 81},
    {"PERIOD", 55},
    {"COMMA", 54},
    {"F1", 58},
    {"F2", 59},
    {"F3", 60},
    {"F4", 61},
    {"F5", 62},
    {"F6", 63},
    {"F7", 64},
    {"F8", 65},
    {"F9", 66},
    {"F10", 67},
    {"F11", 68},
    {"F12", 69},
    {"F13", 104},
    {"F14", 105},
    {"F15", 106},
    {"F16", 107},
    {"F17", 108},
    {"F18", 109},
    {"F19", 110},
    {"F20", 111},
    {"F21", 112},
    {"F22", 113},
    {"F23", 114},
    {"F24", 115},
    {"SCROLL", 71},
    {"PAUSE", 72},
    {"NUMPAD_NUMLOCK", 83},
    {"NUMPAD_DIV", 84},
    {"NUMPAD_MUL", 85},
    {"NUMPAD_SUB", 86},
    {"NUMPAD_ADD", 87},
    {"NUMPAD_0", 98},
    {"NUMPAD_1", 89},
    {"NUMPAD_2", 90},
    {"NUMPAD_3", 91},
    {"NUMPAD_4", 92},
    {"NUMPAD_5", 93},
    {"NUMPAD_6", 94},
    {"NUMPAD_7", 95},
    {"NUMPAD_8", 96},
    {"NUMPAD_9", 97},
    {"NUMPAD_DECIMAL", 220},
    {"NUMPAD_ENTER", 88},
    {"A", 4},
    {"B", 5},
    {"C", 6},
    {"D", 7},
    {"E", 8},
    {"F", 9},
    {"G", 10},
    {"H", 11},
    {"I", 12},
    {"J", 13},
    {"K", 14},
    {"L", 15},
    {"M", 16},
    {"N", 17},
    {"O", 18},
    {"P", 19},
    {"Q", 20},
    {"R", 21},
    {"S", 22},
    {"T", 23},
    {"U", 24},
    {"V", 25},
    {"W", 26},
    {"X", 27},
    {"Y", 28},
    {"Z", 29},
    {"1", 30},
    {"2", 31},
    {"3", 32},
    {"4", 33},
    {"5", 34},
    {"6", 35},
    {"7", 36},
    {"8", 37},
    {"9", 38},
    {"0", 39},
    {"MBUTTON3", 0},
    {"MBUTTON4", 0},
    {"MBUTTON5", 0},
    {"PAD_A", 512},
    {"PAD_B", 513},
    {"PAD_X", 514},
    {"PAD_Y", 515},
    {"PAD_LSHOULDER", 524},
    {"PAD_RSHOULDER", 525},
    {"PAD_LTRIGGER", 528},
    {"PAD_RTRIGGER", 529},
    {"PAD_DPAD_UP", 541},
    {"PAD_DPAD_DOWN", 543},
    {"PAD_DPAD_LEFT", 542},
    {"PAD_DPAD_RIGHT", 544},
    {"PAD_BACK", 538},
    {"PAD_START", 537},
};

constexpr uint32_t k_ScanLeftCtrl = 224;
constexpr uint32_t k_ScanLeftShift = 225;
constexpr uint32_t k_ScanLeftAlt = 226;
constexpr uint32_t k_ScanRightCtrl = 228;
constexpr uint32_t k_ScanRightShift = 229;
constexpr uint32_t k_ScanRightAlt = 230;

// The modifier word a modifier key stands for (both sides), or 0 for other keys.
uint32_t ModifierOfKey(uint32_t key)
{
    switch (key)
    {
    case k_ScanLeftCtrl:
    case k_ScanRightCtrl:
        return InputConfig_t::k_Ctrl;
    case k_ScanLeftShift:
    case k_ScanRightShift:
        return InputConfig_t::k_Shift;
    case k_ScanLeftAlt:
    case k_ScanRightAlt:
        return InputConfig_t::k_Alt;
    default:
        return 0;
    }
}

bool DefaultKeyState(uint32_t scancode)
{
    const Platform_c* platform = Platform_c::GetInstance();
    if (platform == nullptr || (platform->GetFlags() & Platform_c::e_FlagApplicationActive) == 0)
        return false;
    return InputManager::GetInstance().IsKeyDown(scancode);
}

uint64_t DefaultClock()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

InputConfig_t::KeyStateQuery s_KeyState = &DefaultKeyState;
InputConfig_t::Clock s_Clock = &DefaultClock;

GameTweak<unsigned int>& DoubleTapTime()
{
    static GameTweak<unsigned int>* s_pTweak = new GameTweak<unsigned int>("DoubleTapTime");
    return *s_pTweak;
}

bool IsHexDigit(char c, uint32_t& value)
{
    if (c >= '0' && c <= '9')
        value = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        value = uint32_t(c - 'A' + 10);
    else
        return false;
    return true;
}

// One "%x" of the "%08x,%08x" form: blanks, an optional 0x, then one to eight hex digits.
bool ReadHexField(const char*& text, uint32_t& out)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    int width = 8;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        uint32_t digit = 0;
        if (IsHexDigit(text[2], digit))
        {
            text += 2;
            width -= 2;
        }
    }
    uint32_t value = 0;
    int digits = 0;
    uint32_t digit = 0;
    while (digits < width && IsHexDigit(*text, digit))
    {
        value = (value << 4) | digit;
        ++text;
        ++digits;
    }
    if (digits == 0)
        return false;
    out = value;
    return true;
}

// A key-text token: a name of the table, else hexadecimal (low 24 bits). 0 when neither.
int32_t KeyTokenCode(const std::string& token)
{
    for (const KeyName& entry : k_KeyNames)
        if (token == entry.m_Name)
            return entry.m_Code;
    uint32_t value = 0;
    for (const char c : token)
    {
        uint32_t digit = 0;
        if (!IsHexDigit(c, digit))
            return 0;
        value = ((value << 4) | digit) & 0xFFFFFF;
    }
    return int32_t(value);
}

void LogLayoutMissingOnce(const std::string& layoutId)
{
    static std::set<std::string>* s_pReported = new std::set<std::string>();
    if (s_pReported->insert(layoutId).second)
        dbPrintf(dbINFO2, CodeName::InputConfig, "Could not load keyboard specific hotkey layout for %s\n",
                 layoutId.c_str());
}
} // namespace

// ---- keystrokes ----

bool Keystroke::Matches(uint32_t key, uint32_t modifiers) const
{
    if (IsEmpty() || key != m_Key)
        return false;
    const uint32_t left = m_Modifiers & 7;
    const uint32_t right = (m_Modifiers >> 3) & 7;
    if (left == right)
        return ((modifiers & 7) | ((modifiers >> 3) & 7)) == left;
    return ((modifiers ^ m_Modifiers) & 0x3F) == 0;
}

bool InputConfig_t::ParseKeyText(const char* text, Keystroke& keystroke)
{
    if (text == nullptr)
        return false;
    int tokens = 0;
    const char* cursor = text;
    bool any = false;
    while (tokens < 10)
    {
        while (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r')
            ++cursor;
        if (*cursor == '\0')
            break;
        const char* start = cursor;
        while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t' && *cursor != '\n' && *cursor != '\r')
            ++cursor;
        // A token is at most 127 characters; a longer word continues as the next token.
        const size_t length = std::min<size_t>(size_t(cursor - start), 127);
        cursor = start + length;
        ++tokens;
        const std::string token(start, length);
        if (token[0] == '+')
            continue;
        const int32_t code = KeyTokenCode(token);
        if (code <= 0)
            return false;
        any = true;
        switch (code)
        {
        case k_ScanLeftCtrl:
            keystroke.m_Modifiers |= k_Ctrl;
            break;
        case k_ScanLeftShift:
            keystroke.m_Modifiers |= k_Shift;
            break;
        case k_ScanLeftAlt:
            keystroke.m_Modifiers |= k_Alt;
            break;
        default:
            keystroke.m_Key |= uint32_t(code);
            break;
        }
    }
    return any;
}

bool InputConfig_t::ParseHexKeystroke(const char* text, Keystroke& keystroke)
{
    if (text == nullptr)
        return false;
    uint32_t key = 0;
    uint32_t modifiers = 0;
    if (!ReadHexField(text, key) || *text != ',')
        return false;
    ++text;
    if (!ReadHexField(text, modifiers))
        return false;
    keystroke.m_Key = key;
    keystroke.m_Modifiers = modifiers;
    return true;
}

String InputConfig_t::GetLayoutFileName(const char* layoutId)
{
    String name;
    name.Format("Gui/Default/hotkeys_%s.xml", layoutId);
    return name;
}

InputID InputConfig_t::ActionNameToId(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (InputID id = 0; id < k_MaxInputId; ++id)
        if (std::strcmp(name, k_ActionNames[id]) == 0)
            return id;
    return 0;
}

InputID InputConfig_t::ActionNameToId(const String& name)
{
    return ActionNameToId(name.c_str());
}

const char* InputConfig_t::GetActionName(InputID action)
{
    return action >= 0 && action <= k_MaxInputId ? k_ActionNames[action] : nullptr;
}

// ---- life ----

namespace
{
InputConfig_t* s_pInputConfig = nullptr;
}

InputConfig_t& InputConfig_t::GetInstance()
{
    if (s_pInputConfig == nullptr)
        s_pInputConfig = new InputConfig_t();
    return *s_pInputConfig;
}

void InputConfig_t::DestroyInstance()
{
    delete s_pInputConfig;
    s_pInputConfig = nullptr;
}

InputConfig_t::InputConfig_t()
{
    InputManager& input = InputManager::GetInstance();
    input.SignalFocusLost.Connect(this, &InputConfig_t::ReleaseAllKeys);
    input.SignalKeyUp.Connect(this, &InputConfig_t::HandleKeyEvent);
    input.SignalJoypadStick.Connect(this, &InputConfig_t::OnJoypadStick);
    RDBGameTweaks::GetChangedSignal().Connect(this, &InputConfig_t::ApplyMouseSelectionTweaks);
    LoadDefaultHotkeys();
    ApplyMouseSelectionTweaks();
}

InputConfig_t::~InputConfig_t()
{
    ClearHotkeys();
}

void InputConfig_t::SetKeyStateQuery(KeyStateQuery query)
{
    s_KeyState = query != nullptr ? query : &DefaultKeyState;
}

void InputConfig_t::SetClock(Clock clock)
{
    s_Clock = clock != nullptr ? clock : &DefaultClock;
}

// ---- files ----

const String& InputConfig_t::GetPrefsFolder()
{
    if (!m_PrefsFolderKnown)
    {
        const std::string documents = IOFile::DocumentsDir();
        if (!documents.empty())
            m_PrefsFolder = String((documents + "/Prefs").c_str());
        m_PrefsFolderKnown = true;
    }
    return m_PrefsFolder;
}

void InputConfig_t::ClearHotkeys()
{
    m_GroupsByLabel.clear();
    m_BoundGroups.clear();
    m_RecordsByAction.clear();
    m_Groups.clear();
}

bool InputConfig_t::LoadHotkeys()
{
    LoadDefaultHotkeys();
    if (!m_LoginPrefsFolder.IsEmpty())
    {
        String path(m_LoginPrefsFolder);
        path += "/Hotkeys.xml";
        if (LoadHotkeyFile(path, false))
            return true;
    }
    const String& folder = GetPrefsFolder();
    if (folder.IsEmpty())
        return false;
    String path(folder);
    path += "/Hotkeys.xml";
    return LoadHotkeyFile(path, false);
}

void InputConfig_t::LoadDefaultHotkeys()
{
    ClearHotkeys();
    LoadHotkeyFile(String("Gui/Default/Hotkeys.xml"), true);
    LoadLayoutHotkeys();
    HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
    std::vector<InputID> actions;
    for (const HotkeyGroup* group : m_BoundGroups)
        for (const auto& record : group->m_Records)
            actions.push_back(record->m_Action);
    // Collected first: a slot may reload the bindings.
    for (const InputID action : actions)
        hub.SignalBindingChanged.Emit(action);
}

void InputConfig_t::LoadLayoutHotkeys()
{
    const std::string layoutId = GetKeyboardLayoutName();
    const String path = GetLayoutFileName(layoutId.c_str());
    if (!IOFile::Exists(path.c_str()))
    {
        LogLayoutMissingOnce(layoutId);
        return;
    }
    LoadHotkeyFile(path, true);
}

bool InputConfig_t::ReportDefaultDataError(bool isDefaultData, const char* message)
{
    if (isDefaultData)
    {
        dbPrintf(dbCODEERROR, CodeName::InputConfig, "%s\n", message);
        HandleAssert("!i_bIsDefaultData", __FILE__, __LINE__, e_AssertSilent);
    }
    return false;
}

bool InputConfig_t::LoadHotkeyFile(const String& path, bool isDefaultData)
{
    String message;
    if (!IOFile::Exists(path.c_str()))
    {
        message.Format("Could not load the default hotkeyfile (file not found)! (Path: %s)", path.c_str());
        return ReportDefaultDataError(isDefaultData, message.c_str());
    }
    // The size is taken from the open file, so the file read is the file measured.
    IOFile file;
    if (!file.Open(path.c_str(), e_IORead))
    {
        message.Format("Could not load the default hotkeyfile (file not found)! (Path: %s)", path.c_str());
        return ReportDefaultDataError(isDefaultData, message.c_str());
    }
    const uint64_t size = file.GetSize();
    if (size > k_MaxHotkeyFileBytes)
    {
        dbPrintf(dbCODEERROR, CodeName::InputConfig,
                 "Hotkey file '%s' is %llu bytes, more than the %llu a key-binding file may have: it is not read, "
                 "the bindings loaded before it stay.\n",
                 path.c_str(), static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(k_MaxHotkeyFileBytes));
        return false;
    }
    IOBuffer bytes;
    file.ReadToStream(bytes, size);
    file.Close();
    bytes.Seek(0, 2);
    bytes.WriteUInt8(0);
    bytes.Seek(0, 0);
    IOXMLFile document;
    if (size == 0 || !document.Parse(bytes) || document.Error())
    {
        message.Format("Could not load the default hotkeyfile! (broken XML) (Path: %s)", path.c_str());
        return ReportDefaultDataError(isDefaultData, message.c_str());
    }
    return LoadHotkeyDocument(document, isDefaultData);
}

bool InputConfig_t::LoadHotkeyDocument(const TiXmlDocument& document, bool isDefaultData)
{
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return ReportDefaultDataError(isDefaultData, "Could not load the default hotkeyfile! No root XML element.");
    if (root->FirstChild() == nullptr)
        return ReportDefaultDataError(isDefaultData,
                                      "Could not load the default hotkeyfile : No hotkeygroups defined!");

    for (const TiXmlElement* groupElement = root->FirstChildElement("HotKeyGroup"); groupElement != nullptr;
         groupElement = groupElement->NextSiblingElement("HotKeyGroup"))
    {
        const char* label = groupElement->Attribute("label");
        if (label == nullptr)
            continue;
        int gmLevel = 0;
        if (groupElement->Attribute("gmlevel", &gmLevel) == nullptr)
            gmLevel = 0;
        const String groupLabel(label);
        for (const TiXmlElement* element = groupElement->FirstChildElement("HotKey"); element != nullptr;
             element = element->NextSiblingElement("HotKey"))
        {
            // Found again for every element: a slot of the binding-changed signal, emitted while
            // the previous element was read, may have reloaded the bindings and freed the group.
            ReadHotkeyElement(*element, GetOrCreateGroup(groupLabel, int32_t(gmLevel)), isDefaultData);
        }
        if (groupElement->FirstChildElement("HotKey") == nullptr)
            GetOrCreateGroup(groupLabel, int32_t(gmLevel));
    }
    return true;
}

HotkeyGroup& InputConfig_t::GetOrCreateGroup(const String& label, int32_t gmLevel)
{
    const auto found = m_GroupsByLabel.find(label.GetStdString());
    if (found != m_GroupsByLabel.end())
        return *found->second;
    auto group = std::make_unique<HotkeyGroup>();
    group->m_Id = int32_t(m_Groups.size()) + 1;
    group->m_GmLevel = gmLevel;
    group->m_Label = label;
    m_GroupsByLabel.emplace(label.GetStdString(), group.get());
    m_Groups.push_back(std::move(group));
    return *m_Groups.back();
}

void InputConfig_t::ReadHotkeyElement(const TiXmlElement& element, HotkeyGroup& group, bool isDefaultData)
{
    const InputID action = ActionNameToId(element.Attribute("id"));
    if (action <= 0)
        return;

    // A keystroke whose text did not parse counts as not given and stays empty.
    const auto parse = [&element](const char* hexName, const char* textName, Keystroke& keystroke)
    {
        if (ParseHexKeystroke(element.Attribute(hexName), keystroke))
            return true;
        Keystroke fromText;
        if (ParseKeyText(element.Attribute(textName), fromText))
        {
            keystroke = fromText;
            return true;
        }
        keystroke = Keystroke();
        return false;
    };
    Keystroke primary;
    Keystroke secondary;
    const bool primaryGiven = parse("Primary", "key1", primary);
    const bool secondaryGiven = parse("Secondary", "key2", secondary);
    if (!isDefaultData && !primaryGiven && !secondaryGiven)
        return;

    // A keystroke this element takes is taken away from another action that had it (the first
    // record found only).
    for (const Keystroke* taken : {primaryGiven ? &primary : nullptr, secondaryGiven ? &secondary : nullptr})
    {
        if (taken == nullptr || taken->IsEmpty())
            continue;
        HotkeyRecord* other = FindHotkeyByKeystroke(taken->m_Key, taken->m_Modifiers);
        if (other == nullptr || other->m_Action == action)
            continue;
        if (other->m_Primary.Matches(taken->m_Key, taken->m_Modifiers))
            other->m_Primary = Keystroke();
        if (other->m_Secondary.Matches(taken->m_Key, taken->m_Modifiers))
            other->m_Secondary = Keystroke();
    }

    HotkeyRecord* record = GetHotkey(action);
    if (record == nullptr)
    {
        auto created = std::make_unique<HotkeyRecord>();
        created->m_Action = action;
        record = created.get();
        if (group.m_Records.empty())
        {
            const auto before = std::lower_bound(m_BoundGroups.begin(), m_BoundGroups.end(), group.m_Id,
                                                 [](const HotkeyGroup* bound, int32_t id) { return bound->m_Id < id; });
            m_BoundGroups.insert(before, &group);
        }
        group.m_ByAction[action] = record;
        group.m_Records.push_back(std::move(created));
        m_RecordsByAction[action] = record;
    }
    HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
    record->m_Primary = primary;
    hub.SignalBindingChanged.Emit(action);
    record = GetHotkey(action); // a slot may have reloaded the bindings
    if (record == nullptr)
        return;
    record->m_Secondary = secondary;
    hub.SignalBindingChanged.Emit(action);
    record = GetHotkey(action);
    if (record == nullptr)
        return;
    int ignoreModal = 0;
    if (element.Attribute("ignore_modal", &ignoreModal) != nullptr)
        record->m_IgnoreModal = ignoreModal == 1;
}

// ---- bindings ----

HotkeyRecord* InputConfig_t::GetHotkey(InputID action)
{
    if (action <= 0)
    {
        dbPrintf(dbCODEERROR, CodeName::InputConfig, "%s\n",
                 "InputConfig_t::ChangeHotkeyKeystroke. Illegal ID for hotkey. Can't be 0 or negative.");
        HandleAssert("(i_eInputID>0)", __FILE__, __LINE__, e_AssertSilent);
    }
    const auto found = m_RecordsByAction.find(action);
    return found != m_RecordsByAction.end() ? found->second : nullptr;
}

HotkeyRecord* InputConfig_t::FindHotkeyByKeystroke(uint32_t key, uint32_t modifiers)
{
    if (key == 0)
        return nullptr;
    for (const HotkeyGroup* group : m_BoundGroups)
        for (const auto& record : group->m_Records)
            if (record->Matches(key, modifiers))
                return record.get();
    return nullptr;
}

// ---- key events ----

bool InputConfig_t::DispatchKeystroke(uint32_t key, uint32_t modifiers, bool pressed, DispatchKind kind)
{
    if (key == 0 && modifiers == 0)
        return false;
    HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
    // Collect first: a handler may reload the bindings and free the records.
    std::vector<std::pair<InputID, bool>> matches;
    for (const HotkeyGroup* group : m_BoundGroups)
        for (const auto& record : group->m_Records)
            if (record->Matches(key, modifiers))
                matches.emplace_back(record->m_Action, record->m_IgnoreModal);
    for (const auto& [action, ignoreModal] : matches)
    {
        if ((m_ModalViewOpen && !ignoreModal) || kind == e_Repeat)
            return false;
        if (kind == e_DoubleTap)
        {
            if (!pressed)
                continue;
            return hub.EmitHotkeyEvent(action, HotkeyManager_c::eHotkeyRepeat, key);
        }
        if (hub.EmitHotkeyEvent(action, pressed ? HotkeyManager_c::eHotkeyDown : HotkeyManager_c::eHotkeyUp, key))
            return true;
    }
    return false;
}

void InputConfig_t::HandleKeyEvent(uint32_t key, uint32_t modifiers)
{
    if ((modifiers & k_Released) == 0)
    {
        if (m_Disabled || key == 0)
            return;
        if (m_Pressed.count(key) != 0)
        {
            DispatchKeystroke(key, modifiers, true, e_Repeat);
            return;
        }
        m_Pressed[key] = modifiers;

        if (const uint32_t modifier = ModifierOfKey(key); modifier != 0)
        {
            m_LastPressedKey = 0;
            std::vector<uint32_t> held;
            for (const auto& entry : m_Pressed)
                held.push_back(entry.first);
            bool handled = false;
            for (const uint32_t heldKey : held)
                handled = DispatchKeystroke(heldKey, modifier, true, e_Normal) || handled;
            if (!handled)
                DispatchKeystroke(0, modifier, true, e_Normal);
            return;
        }

        const uint64_t now = s_Clock();
        const uint64_t window = uint64_t(DoubleTapTime().GetValue()) * 1000u;
        const bool doubleTap = key == m_LastPressedKey && now < m_LastPressTime + window;
        if (!doubleTap)
        {
            m_LastPressedKey = key;
            m_LastPressTime = now;
        }
        if (DispatchKeystroke(key, modifiers, true, doubleTap ? e_DoubleTap : e_Normal))
            return;

        // The modifier-free binding of the key still fires with modifiers held.
        HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
        std::vector<std::pair<InputID, bool>> fallbacks;
        for (const HotkeyGroup* group : m_BoundGroups)
            for (const auto& record : group->m_Records)
            {
                const bool primary = record->m_Primary.m_Key == key && record->m_Primary.m_Modifiers == 0;
                const bool secondary = record->m_Secondary.m_Key == key && record->m_Secondary.m_Modifiers == 0;
                if (primary || secondary)
                    fallbacks.emplace_back(record->m_Action, record->m_IgnoreModal);
            }
        for (const auto& [action, ignoreModal] : fallbacks)
        {
            if (m_ModalViewOpen && !ignoreModal)
                return;
            if (doubleTap)
            {
                hub.EmitHotkeyEvent(action, HotkeyManager_c::eHotkeyRepeat, key);
                return;
            }
            if (hub.EmitHotkeyEvent(action, HotkeyManager_c::eHotkeyDown, key))
                return;
        }
        return;
    }

    if (const uint32_t modifier = ModifierOfKey(key); modifier != 0)
    {
        const uint32_t held = GetHeldModifiers() | modifier;
        std::vector<uint32_t> keys;
        for (const auto& entry : m_Pressed)
            keys.push_back(entry.first);
        for (const uint32_t heldKey : keys)
            DispatchKeystroke(heldKey, held, false, e_Normal);
        DispatchKeystroke(0, held, false, e_Normal);
    }
    else if (!DispatchKeystroke(key, modifiers, false, e_Normal) && IsShiftHeld())
    {
        DispatchKeystroke(key, modifiers & ~k_Shift, false, e_Normal);
    }
    m_Pressed.erase(key);
}

bool InputConfig_t::IsHotkeyHeld(InputID action)
{
    const HotkeyRecord* record = GetHotkey(action);
    if (record == nullptr)
        return false;
    const uint32_t held = GetHeldModifiers();
    for (const Keystroke* keystroke : {&record->m_Primary, &record->m_Secondary})
    {
        if (keystroke->IsEmpty() || !IsPressed(keystroke->m_Key))
            continue;
        if (keystroke->m_Modifiers == 0 && held != 0)
            return FindHotkeyByKeystroke(keystroke->m_Key, held) == nullptr;
        if (keystroke->m_Modifiers == 0 || (held & keystroke->m_Modifiers) != 0)
            return true;
    }
    return false;
}

void InputConfig_t::ReleaseAllKeys()
{
    const uint32_t held = GetHeldModifiers();
    std::vector<uint32_t> keys;
    for (const auto& entry : m_Pressed)
        keys.push_back(entry.first);
    for (const uint32_t key : keys)
        DispatchKeystroke(key, held, false, e_Normal);
    m_Pressed.clear();
}

void InputConfig_t::SetKeyboardEnabled(bool enabled)
{
    m_Disabled = !enabled;
    if (!enabled)
        m_Pressed.clear();
}

void InputConfig_t::SlotModalViewChanged(bool open)
{
    m_ModalViewOpen = open;
    ReleaseAllKeys();
}

bool InputConfig_t::IsShiftHeld() const
{
    return s_KeyState(k_ScanLeftShift) || s_KeyState(k_ScanRightShift);
}

bool InputConfig_t::IsCtrlHeld() const
{
    return s_KeyState(k_ScanLeftCtrl) || s_KeyState(k_ScanRightCtrl);
}

bool InputConfig_t::IsAltHeld() const
{
    return s_KeyState(k_ScanLeftAlt) || s_KeyState(k_ScanRightAlt);
}

uint32_t InputConfig_t::GetHeldModifiers() const
{
    return (IsShiftHeld() ? k_Shift : 0u) | (IsCtrlHeld() ? k_Ctrl : 0u) | (IsAltHeld() ? k_Alt : 0u);
}

// ---- sticks ----

void InputConfig_t::SetStickInputBlocked(bool blocked)
{
    m_StickInputBlocked = blocked;
    if (blocked)
        ClearSticks();
}

void InputConfig_t::OnJoypadStick(JoypadDevice_n::Stick stick, float x, float y, float, float)
{
    if (m_StickInputBlocked)
        return;
    if (int32_t(stick) == 0)
        m_LeftStick[0] = x, m_LeftStick[1] = y;
    else if (int32_t(stick) == 1)
        m_RightStick[0] = x, m_RightStick[1] = y;
}

void InputConfig_t::ClearSticks()
{
    m_LeftStick[0] = m_LeftStick[1] = 0.0f;
    m_RightStick[0] = m_RightStick[1] = 0.0f;
}

// ---- texts ----

bool InputConfig_t::TranslateTextVariable(const String& name, String& text)
{
    const std::string& value = name.GetStdString();
    bool compact = false;
    size_t prefix = 0;
    if (value.compare(0, 7, "hotkey:") == 0)
        prefix = 7;
    else if (value.compare(0, 13, "hotkey_short:") == 0)
        prefix = 13, compact = true;
    else
        return false;
    const InputID action = ActionNameToId(value.c_str() + prefix);
    text = action > 0 ? GetHotkeyText(action, compact) : String();
    return true;
}

String InputConfig_t::GetHotkeyText(InputID action, bool compact)
{
    const HotkeyRecord* record = GetHotkey(action);
    if (record == nullptr)
        return String();
    return KeyCodes::GetDisplayName(record->m_Primary.m_Key, record->m_Primary.m_Modifiers, compact);
}

// ---- tuning ----

void InputConfig_t::ApplyMouseSelectionTweaks()
{
    if (!RDBGameTweaks::IsLoaded())
        return;
    const Ptr<RDBGameTweaks> table = RDBGameTweaks::GetInstancePtr();
    m_MouseAreaThreshold = float(table->GetValue(String("MouseSelection_AABBAreaPerscentThreshold"))) * 0.01f;
    m_MouseAABBScale = float(table->GetValue(String("MouseSelection_SelectionAABBScale")));
    m_MouseUseOBB = table->GetValue(String("MouseSelection_UseOBBSelection")) != 0.0;
}

#include "EngineCode/CoreLibraries/CorePeripherals/Input/KeyCodes.h"

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputDevice.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <string>

namespace
{
// Key names are cut to this many bytes.
constexpr size_t k_MaxNameLength = 64;
// The mouse button names' text category.
constexpr uint32_t k_MouseButtonNameCategory = 10027;

// Modifier groups of the modifier word.
constexpr uint32_t k_GroupShift = 0x9;
constexpr uint32_t k_GroupCtrl = 0x12;
constexpr uint32_t k_GroupAlt = 0x24;

template <size_t N> constexpr size_t CountRanges(const std::array<std::pair<uint32_t, uint32_t>, N>& ranges)
{
    size_t count = 0;
    for (const auto& range : ranges)
        count += range.second - range.first + 1;
    return count;
}

constexpr std::array<std::pair<uint32_t, uint32_t>, 15> k_KeyboardRanges = {{
    {0x08, 0x09},
    {0x0C, 0x0D},
    {0x10, 0x15},
    {0x17, 0x19},
    {0x1B, 0x39},
    {0x41, 0x5D},
    {0x5F, 0x87},
    {0x90, 0x92},
    // The code list has the OEM key 0x92 twice.
    {0x92, 0x92},
    {0x93, 0x96},
    {0xA6, 0xB7},
    {0xBA, 0xC0},
    {0xDB, 0xDF},
    {0xE1, 0xE7},
    {0, 0},
}};

template <size_t N, size_t Ranges>
constexpr std::array<uint32_t, N> ExpandRanges(const std::array<std::pair<uint32_t, uint32_t>, Ranges>& ranges)
{
    std::array<uint32_t, N> codes{};
    size_t at = 0;
    for (const auto& range : ranges)
    {
        if (range.first == 0)
            break;
        for (uint32_t code = range.first; code <= range.second; ++code)
            codes[at++] = code;
    }
    return codes;
}

// 159 codes and the terminating 0 (the last range is the terminator's own {0, 0}).
constexpr size_t k_KeyboardCount = CountRanges(k_KeyboardRanges) - 1;
static_assert(k_KeyboardCount == 159);
constexpr auto k_KeyboardCodes = ExpandRanges<k_KeyboardCount + 1>(k_KeyboardRanges);

constexpr uint32_t k_MouseCodes[] = {1,      2,      3,      4,      5,      6,      0x2000, 0x2001, 0x2002,
                                     0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x2007, 0x200A, 0x200B, 0};

constexpr std::array<std::pair<uint32_t, uint32_t>, 4> k_JoypadRanges = {{
    {0x1000, 0x1022},
    {0x5800, 0x5807},
    {0x5810, 0x5817},
    {0, 0},
}};
constexpr size_t k_JoypadCount = CountRanges(k_JoypadRanges) - 1;
static_assert(k_JoypadCount == 51);
constexpr auto k_JoypadCodes = ExpandRanges<k_JoypadCount + 1>(k_JoypadRanges);

struct MouseMask
{
    uint32_t code;
    uint32_t mask;
};
constexpr MouseMask k_MouseMasks[] = {
    {1, 1},         {2, 2},         {4, 4},         {5, 8},         {6, 16},
    {0x2002, 32},   {0x2003, 64},   {0x2004, 128},  {0x2005, 256},  {0x2006, 512},
    {0x2007, 1024}, {0x2008, 2048}, {0x200A, 4096}, {0x200B, 8192}, {0x2000, 0x4000},
};

// The window system's scancode of each Windows virtual key on a US layout (0: none below 256).
constexpr std::array<uint8_t, 256> MakeScanCodes()
{
    std::array<uint8_t, 256> table{};
    table[0x08] = SDL_SCANCODE_BACKSPACE;
    table[0x09] = SDL_SCANCODE_TAB;
    table[0x0C] = SDL_SCANCODE_CLEAR;
    table[0x0D] = SDL_SCANCODE_RETURN;
    table[0x10] = SDL_SCANCODE_LSHIFT;
    table[0x11] = SDL_SCANCODE_LCTRL;
    table[0x12] = SDL_SCANCODE_LALT;
    table[0x13] = SDL_SCANCODE_PAUSE;
    table[0x14] = SDL_SCANCODE_CAPSLOCK;
    table[0x1B] = SDL_SCANCODE_ESCAPE;
    table[0x20] = SDL_SCANCODE_SPACE;
    table[0x21] = SDL_SCANCODE_PAGEUP;
    table[0x22] = SDL_SCANCODE_PAGEDOWN;
    table[0x23] = SDL_SCANCODE_END;
    table[0x24] = SDL_SCANCODE_HOME;
    table[0x25] = SDL_SCANCODE_LEFT;
    table[0x26] = SDL_SCANCODE_UP;
    table[0x27] = SDL_SCANCODE_RIGHT;
    table[0x28] = SDL_SCANCODE_DOWN;
    table[0x29] = SDL_SCANCODE_SELECT;
    table[0x2B] = SDL_SCANCODE_EXECUTE;
    table[0x2C] = SDL_SCANCODE_PRINTSCREEN;
    table[0x2D] = SDL_SCANCODE_INSERT;
    table[0x2E] = SDL_SCANCODE_DELETE;
    table[0x2F] = SDL_SCANCODE_HELP;
    table[0x30] = SDL_SCANCODE_0;
    for (uint32_t digit = 1; digit <= 9; ++digit)
        table[0x30 + digit] = uint8_t(SDL_SCANCODE_1 + digit - 1);
    for (uint32_t letter = 0; letter < 26; ++letter)
        table[0x41 + letter] = uint8_t(SDL_SCANCODE_A + letter);
    table[0x5B] = SDL_SCANCODE_LGUI;
    table[0x5C] = SDL_SCANCODE_RGUI;
    table[0x5D] = SDL_SCANCODE_APPLICATION;
    table[0x60] = SDL_SCANCODE_KP_0;
    for (uint32_t digit = 1; digit <= 9; ++digit)
        table[0x60 + digit] = uint8_t(SDL_SCANCODE_KP_1 + digit - 1);
    table[0x6A] = SDL_SCANCODE_KP_MULTIPLY;
    table[0x6B] = SDL_SCANCODE_KP_PLUS;
    table[0x6C] = SDL_SCANCODE_KP_COMMA;
    table[0x6D] = SDL_SCANCODE_KP_MINUS;
    table[0x6E] = SDL_SCANCODE_KP_PERIOD;
    table[0x6F] = SDL_SCANCODE_KP_DIVIDE;
    for (uint32_t key = 0; key < 12; ++key)
        table[0x70 + key] = uint8_t(SDL_SCANCODE_F1 + key);
    for (uint32_t key = 0; key < 12; ++key)
        table[0x7C + key] = uint8_t(SDL_SCANCODE_F13 + key);
    table[0x90] = SDL_SCANCODE_NUMLOCKCLEAR;
    table[0x91] = SDL_SCANCODE_SCROLLLOCK;
    table[0xA0] = SDL_SCANCODE_LSHIFT;
    table[0xA1] = SDL_SCANCODE_RSHIFT;
    table[0xA2] = SDL_SCANCODE_LCTRL;
    table[0xA3] = SDL_SCANCODE_RCTRL;
    table[0xA4] = SDL_SCANCODE_LALT;
    table[0xA5] = SDL_SCANCODE_RALT;
    table[0xAD] = SDL_SCANCODE_MUTE;
    table[0xAE] = SDL_SCANCODE_VOLUMEDOWN;
    table[0xAF] = SDL_SCANCODE_VOLUMEUP;
    table[0xBA] = SDL_SCANCODE_SEMICOLON;
    table[0xBB] = SDL_SCANCODE_EQUALS;
    table[0xBC] = SDL_SCANCODE_COMMA;
    table[0xBD] = SDL_SCANCODE_MINUS;
    table[0xBE] = SDL_SCANCODE_PERIOD;
    table[0xBF] = SDL_SCANCODE_SLASH;
    table[0xC0] = SDL_SCANCODE_GRAVE;
    table[0xDB] = SDL_SCANCODE_LEFTBRACKET;
    table[0xDC] = SDL_SCANCODE_BACKSLASH;
    table[0xDD] = SDL_SCANCODE_RIGHTBRACKET;
    table[0xDE] = SDL_SCANCODE_APOSTROPHE;
    table[0xE2] = SDL_SCANCODE_NONUSBACKSLASH;
    return table;
}
constexpr std::array<uint8_t, 256> k_ScanCodes = MakeScanCodes();

// The window system's name of the key a scancode produces (the layout's name while the window
// system runs, the scancode's own name otherwise), cut to 64 bytes.
std::string KeyName(uint32_t scancode)
{
    if (scancode == 0 || scancode >= SDL_NUM_SCANCODES)
        return {};
    const char* name = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        name = SDL_GetKeyName(SDL_GetKeyFromScancode(SDL_Scancode(scancode)));
    if (name == nullptr || name[0] == '\0')
        name = SDL_GetScancodeName(SDL_Scancode(scancode));
    std::string text = name != nullptr ? name : "";
    if (text.size() > k_MaxNameLength)
        text.resize(k_MaxNameLength);
    return text;
}
} // namespace

namespace KeyCodes
{
int32_t GetDeviceType(uint32_t code)
{
    if ((code >= 1 && code <= 6) || (code >= 0x2000 && code <= 0x20FF))
        return InputDevice::e_TypeMouse;
    if ((code >= 0x1000 && code <= 0x10FF) || (code >= 0x5800 && code <= 0x5837))
        return InputDevice::e_TypeJoypad;
    if (code != 0 && code < 256)
        return InputDevice::e_TypeKeyboard;
    return 0;
}

const uint32_t* GetKeyboardCodes()
{
    return k_KeyboardCodes.data();
}

const uint32_t* GetMouseCodes()
{
    return k_MouseCodes;
}

const uint32_t* GetJoypadCodes()
{
    return k_JoypadCodes.data();
}

uint32_t ToMouseButtonMask(uint32_t code)
{
    for (const MouseMask& entry : k_MouseMasks)
    {
        if (entry.code == code)
            return entry.mask;
    }
    return 0;
}

uint32_t FromMouseButtonMask(uint32_t mask)
{
    for (const MouseMask& entry : k_MouseMasks)
    {
        if (entry.mask == mask)
            return entry.code;
    }
    return 0;
}

uint32_t VirtualKeyToScanCode(uint32_t virtualKey)
{
    return virtualKey < k_ScanCodes.size() ? k_ScanCodes[virtualKey] : 0;
}

uint32_t MakeKeyMessageLParam(uint32_t virtualKey, bool release)
{
    return 1u | (VirtualKeyToScanCode(virtualKey) << 16) | (release ? 0xC0000000u : 0u);
}

String GetDisplayName(uint32_t code, uint32_t modifiers, bool compact)
{
    const int32_t deviceType = GetDeviceType(code);
    if (deviceType == InputDevice::e_TypeJoypad)
        return JoypadDevice_n::GetButtonName(JoypadDevice_n::KeyCodeToButton(code));
    if (deviceType == InputDevice::e_TypeMouse)
    {
        const uint32_t mask = ToMouseButtonMask(code);
        if (mask == 4 || mask == 8 || mask == 16)
            return GetMouseButtonName(mask);
    }

    struct Group
    {
        uint32_t bits;
        SDL_Scancode leftKey;
    };
    static constexpr Group k_Groups[] = {
        {k_GroupCtrl, SDL_SCANCODE_LCTRL}, {k_GroupShift, SDL_SCANCODE_LSHIFT}, {k_GroupAlt, SDL_SCANCODE_LALT}};
    int32_t groups = 0;
    for (const Group& group : k_Groups)
    {
        if (modifiers & group.bits)
            ++groups;
    }
    if (groups >= 2 && compact)
        return String("+");

    const uint32_t scancodeBits = (modifiers >> 16) & 0xFF;
    const uint32_t scancode = scancodeBits != 0 ? scancodeBits : code;
    const bool keyFollows = scancode != 0 && code != 0;

    std::string text;
    for (const Group& group : k_Groups)
    {
        if (!(modifiers & group.bits))
            continue;
        const std::string name = KeyName(group.leftKey);
        if (compact && keyFollows && groups == 1)
            text += name.substr(0, 2) + "+";
        else if (compact)
            text += name;
        else
            text += keyFollows ? name + " + " : name;
    }
    if (keyFollows)
    {
        const std::string name = KeyName(scancode);
        if (compact && groups >= 1 && name.size() > 4)
            text += "<br>" + name.substr(0, 6);
        else
            text += name;
    }
    return String(std::move(text));
}
} // namespace KeyCodes

String GetMouseButtonName(uint32_t mask)
{
    const char* key = mask == 4 ? "MouseButton3" : mask == 8 ? "MouseButton4" : mask == 16 ? "MouseButton5" : nullptr;
    if (key == nullptr)
        return String();
    return LDBGetTextByKey(k_MouseButtonNameCategory, key);
}

#include "PavoCode/client/Input/KeyboardLayout.h"

#include "PavoCode/client/Input/InputConfig.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace
{
struct LayoutName
{
    const char* m_XkbName;
    uint32_t m_LayoutId;
};
// XKB group names (xkeyboard-config's descriptions) and the Windows layout identifiers of the
// same layouts.
const LayoutName k_Layouts[] = {
    {"English (US)", 0x0409},
    {"English (UK)", 0x0809},
    {"English (Canada)", 0x1009},
    {"English (Australian)", 0x0409},
    {"German", 0x0407},
    {"German (Austria)", 0x0C07},
    {"German (Switzerland)", 0x0807},
    {"French", 0x040C},
    {"French (Canada)", 0x0C0C},
    {"French (Switzerland)", 0x100C},
    {"Belgian", 0x080C},
    {"Spanish", 0x040A},
    {"Spanish (Latin American)", 0x080A},
    {"Italian", 0x0410},
    {"Portuguese", 0x0816},
    {"Portuguese (Brazil)", 0x0416},
    {"Dutch", 0x0413},
    {"Danish", 0x0406},
    {"Norwegian", 0x0414},
    {"Swedish", 0x041D},
    {"Finnish", 0x040B},
    {"Icelandic", 0x040F},
    {"Polish", 0x0415},
    {"Czech", 0x0405},
    {"Slovak", 0x041B},
    {"Hungarian", 0x040E},
    {"Romanian", 0x0418},
    {"Russian", 0x0419},
    {"Ukrainian", 0x0422},
    {"Greek", 0x0408},
    {"Turkish", 0x041F},
    {"Japanese", 0x0411},
    {"Korean", 0x0412},
    {"Chinese", 0x0804},
};
} // namespace

uint32_t KeyboardLayoutIdFromXkbName(const std::string& groupName)
{
    for (const LayoutName& layout : k_Layouts)
        if (groupName == layout.m_XkbName)
            return layout.m_LayoutId;
    return k_DefaultKeyboardLayoutId;
}

std::string GetActiveXkbGroupName()
{
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    Display* display = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
    if (display == nullptr)
        return std::string();
    std::string name;
    XkbStateRec state{};
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (keyboard != nullptr && XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
        XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names != nullptr &&
        state.group < XkbNumKbdGroups && keyboard->names->groups[state.group] != None)
    {
        if (char* text = XGetAtomName(display, keyboard->names->groups[state.group]))
        {
            name = text;
            XFree(text);
        }
    }
    if (keyboard != nullptr)
        XkbFreeKeyboard(keyboard, 0, True);
    XCloseDisplay(display);
    return name;
}

uint32_t GetKeyboardLayoutId()
{
    return KeyboardLayoutIdFromXkbName(GetActiveXkbGroupName());
}

std::string GetKeyboardLayoutName()
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(GetKeyboardLayoutId()));
    return text;
}

void KeyboardLayoutChanged()
{
    InputConfig_t::GetInstance().LoadHotkeys();
}

// Binding files: arbitrary text is read as a player's binding file on top of a fixed default
// set, then every bound keystroke is offered back; afterwards every record must still be found
// by its own action and no record may hold an action outside 1..146.
#include "PavoCode/client/Input/InputConfig.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const char k_Defaults[] = "<Hotkeys><HotKeyGroup label=\"Movement\">"
                          "<HotKey id=\"Movement_Forward\" key1=\"W\"/>"
                          "<HotKey id=\"Movement_Jump\" Primary=\"0000002c,00000000\" key2=\"CTRL + J\"/>"
                          "</HotKeyGroup></Hotkeys>";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputConfig_t& config = InputConfig_t::GetInstance();
    config.ClearHotkeys();
    TiXmlDocument defaults;
    defaults.Parse(k_Defaults);
    config.LoadHotkeyDocument(defaults, true);

    IOBuffer text;
    text.Write(data, size);
    text.Seek(0, 0);
    IOXMLFile document;
    if (!document.Parse(text) || document.Error())
        return 0;
    config.LoadHotkeyDocument(document, false);

    for (const auto& group : config.GetGroups())
    {
        for (const auto& record : group->m_Records)
        {
            if (record->m_Action <= 0 || record->m_Action >= InputConfig_t::k_MaxInputId)
                std::abort();
            if (config.GetHotkey(record->m_Action) == nullptr)
                std::abort();
            for (const Keystroke* keystroke : {&record->m_Primary, &record->m_Secondary})
            {
                if (keystroke->m_Key == 0)
                    continue;
                if (config.FindHotkeyByKeystroke(keystroke->m_Key, keystroke->m_Modifiers) == nullptr)
                    std::abort();
                config.HandleKeyEvent(keystroke->m_Key, keystroke->m_Modifiers);
            }
        }
    }
    config.ReleaseAllKeys();
    return 0;
}

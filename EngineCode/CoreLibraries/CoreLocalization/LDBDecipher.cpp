#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <cstring>

namespace
{
struct DefaultKeyState
{
    String m_Override;
    String m_Cached;
    bool m_Read = false;
};

DefaultKeyState& GetDefaultKeyState()
{
    static DefaultKeyState s_State;
    return s_State;
}

bool IsKeyCharacter(char c)
{
    const int value = static_cast<signed char>(c);
    return value >= 33 && value <= 122;
}
} // namespace

bool LDBIsValidDecipherKey(const String& keyText)
{
    if (keyText.GetLength() != k_LDBDecipherKeyLength)
        return false;
    for (char c : keyText.View())
    {
        if (!IsKeyCharacter(c))
            return false;
    }
    return true;
}

const String& LDBGetDefaultDecipherKey()
{
    DefaultKeyState& state = GetDefaultKeyState();
    if (!state.m_Override.IsEmpty())
        return state.m_Override;
    if (!state.m_Read)
    {
        // Read once: every reference and entry constructor asks for it.
        state.m_Read = true;
        state.m_Cached = kLDBDefaultDecipherKey;
        const std::string configured = UniversalConfig_t::GetString(kLDBDecipherKeySetting, "");
        if (!configured.empty())
        {
            if (LDBIsValidDecipherKey(String(configured)))
                state.m_Cached = String(configured);
            else
                dbPrintf(dbCODEERROR, CodeName::LDB, "Setting %s is not a 20-character key text; using the default.\n",
                         kLDBDecipherKeySetting);
        }
    }
    return state.m_Cached;
}

void LDBSetDefaultDecipherKeyOverride(const String& keyText)
{
    DefaultKeyState& state = GetDefaultKeyState();
    state.m_Override = keyText;
    state.m_Read = false;
}

namespace
{
bool ProcessText(char* bytes, uint32_t length, const String& keyText, bool decipher)
{
    if (keyText.GetLength() != k_LDBDecipherKeyLength || bytes == nullptr)
        return false;
    const TeaKey key = LDBDecodeKeyText(keyText.c_str());
    // Only whole blocks inside the text: a tail shorter than a block stays as it is.
    if (decipher)
        TeaDecryptBytes(bytes, length, key);
    else
        TeaEncryptBytes(bytes, length, key);
    return true;
}
} // namespace

bool LDBDecipherText(char* bytes, uint32_t length, const String& keyText)
{
    return ProcessText(bytes, length, keyText, true);
}

bool LDBEncipherText(char* bytes, uint32_t length, const String& keyText)
{
    return ProcessText(bytes, length, keyText, false);
}

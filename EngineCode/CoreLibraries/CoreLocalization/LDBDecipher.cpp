#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace
{
// Key texts are handed out by reference and read from any thread: every text ever handed out is
// kept (one per distinct text, so the list is bounded by the overrides a process makes) and the
// current one is published through an atomic pointer; the first use and every override take
// the lock.
struct DefaultKeyState
{
    std::mutex m_Lock;
    String m_Override;                      // under m_Lock
    std::deque<String> m_Kept;              // under m_Lock; never shrinks
    std::atomic<const String*> m_Current{}; // null: to be worked out again
};

DefaultKeyState& GetDefaultKeyState()
{
    static DefaultKeyState s_State;
    return s_State;
}

// The kept copy of `text` (caller holds the lock).
const String* Keep(DefaultKeyState& state, const String& text)
{
    for (const String& kept : state.m_Kept)
    {
        if (kept.GetStdString() == text.GetStdString())
            return &kept;
    }
    state.m_Kept.push_back(text);
    return &state.m_Kept.back();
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
    if (const String* current = state.m_Current.load(std::memory_order_acquire))
        return *current;
    std::lock_guard<std::mutex> guard(state.m_Lock);
    if (const String* current = state.m_Current.load(std::memory_order_relaxed))
        return *current;
    String key = state.m_Override;
    if (key.IsEmpty())
    {
        // Read once: every reference and entry constructor asks for it.
        key = String(kLDBDefaultDecipherKey);
        const std::string configured = UniversalConfig_t::GetString(kLDBDecipherKeySetting, "");
        if (!configured.empty())
        {
            if (LDBIsValidDecipherKey(String(configured)))
                key = String(configured);
            else
                dbPrintf(dbCODEERROR, CodeName::LDB, "Setting %s is not a 20-character key text; using the default.\n",
                         kLDBDecipherKeySetting);
        }
    }
    const String* kept = Keep(state, key);
    state.m_Current.store(kept, std::memory_order_release);
    return *kept;
}

void LDBSetDefaultDecipherKeyOverride(const String& keyText)
{
    DefaultKeyState& state = GetDefaultKeyState();
    std::lock_guard<std::mutex> guard(state.m_Lock);
    state.m_Override = keyText;
    state.m_Current.store(nullptr, std::memory_order_release);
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

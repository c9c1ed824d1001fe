#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"

#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

uint32_t LDBHashKey(const char* key)
{
    uint32_t h = 0;
    if (key == nullptr)
    {
        return h;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p)
    {
        h = (h << 4) + *p;
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
        {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

const String& LDBGetText(uint32_t category, uint32_t instance)
{
    return LDBface::GetInstance().GetText(category, instance, nullptr, nullptr);
}

const String& LDBGetTextByKey(uint32_t category, const char* key)
{
    return LDBface::GetInstance().GetText(category, LDBHashKey(key), key, nullptr);
}

const String& LDBGetCommonText(const char* key)
{
    return LDBGetTextByKey(k_LDBCommonCategory, key);
}

const String& LDBGetCommonTextById(uint32_t instance)
{
    return LDBGetText(k_LDBCommonCategory, instance);
}

const String& LDBGetTextReportMissing(uint32_t category, uint32_t instance, bool* missing)
{
    g_LDBErrorText = String();
    return LDBface::GetInstance().GetText(category, instance, nullptr, missing);
}

const String& LDBGetTextByKeyReportMissing(uint32_t category, const char* key, bool* missing)
{
    g_LDBErrorText = String();
    return LDBface::GetInstance().GetText(category, LDBHashKey(key), key, missing);
}

void LDBGetTextOrDefault(String& out, uint32_t category, uint32_t instance, const char* defaultText)
{
    bool missing = false;
    const String& text = LDBface::GetInstance().GetText(category, instance, nullptr, &missing);
    out = missing ? String(defaultText != nullptr ? defaultText : "") : text;
}

void LDBGetTextByKeyOrDefault(String& out, uint32_t category, const char* key, const char* defaultText)
{
    bool missing = false;
    const String& text = LDBface::GetInstance().GetText(category, LDBHashKey(key), key, &missing);
    out = missing ? String(defaultText != nullptr ? defaultText : "") : text;
}

const String& LDBGetTextByCategoryName(const char* category, const char* key)
{
    return LDBGetTextByKey(LDBCategoryFromText(category), key);
}

const String& LDBApplyNames(const char* text)
{
    static LDBformat s_Format;
    LDBface& db = LDBface::GetInstance();
    s_Format.SetText(text != nullptr ? text : "");
    s_Format.AddNamedArg(String("name"), db.m_NameValue);
    s_Format.AddNamedArg(String("npcname"), db.m_NpcNameValue);
    return s_Format.BuildString();
}

LDBformat& LDBGetFormat(uint32_t category, uint32_t instance)
{
    LDBMapEntry& entry = LDBface::GetInstance().GetMapEntry(category, instance, instance, nullptr, 0, "", nullptr,
                                                            nullptr);
    entry.m_Format.ResetArgs();
    return entry.m_Format;
}

LDBformat& LDBGetFormatByKey(uint32_t category, const char* key)
{
    const uint32_t instance = LDBHashKey(key);
    LDBMapEntry& entry = LDBface::GetInstance().GetMapEntry(category, instance, instance, nullptr, 0, "", key, nullptr);
    entry.m_Format.ResetArgs();
    return entry.m_Format;
}

LDBformat& LDBGetCommonFormat(const char* key)
{
    return LDBGetFormatByKey(k_LDBCommonCategory, key);
}

LDBMapEntry& LDBGetEntry(uint32_t category, uint32_t instance, uint32_t flagsToAdd, const char* decipherKey)
{
    return LDBface::GetInstance().GetMapEntry(category, instance, instance, nullptr, flagsToAdd, decipherKey, nullptr,
                                              nullptr);
}

LDBMapEntry& LDBGetEntryByKey(uint32_t category, const char* key, uint32_t flagsToAdd, const char* decipherKey)
{
    const uint32_t instance = LDBHashKey(key);
    return LDBface::GetInstance().GetMapEntry(category, instance, instance, nullptr, flagsToAdd, decipherKey, key,
                                              nullptr);
}

const char* LDBGetRawText(uint32_t category, uint32_t instance)
{
    const char* text = nullptr;
    LDBface::GetInstance().GetMapEntry(category, instance, instance, &text, 0, "", nullptr, nullptr);
    return text != nullptr ? text : g_LDBErrorText.c_str();
}

const char* LDBGetRawTextByKey(uint32_t category, const char* key)
{
    const char* text = nullptr;
    const uint32_t instance = LDBHashKey(key);
    LDBface::GetInstance().GetMapEntry(category, instance, instance, &text, 0, "", key, nullptr);
    return text != nullptr ? text : g_LDBErrorText.c_str();
}

void LDBGetRandomRawText(String& out, uint32_t category, uint32_t firstInstance, uint32_t lastInstance, bool* missing)
{
    g_LDBErrorText = String();
    const char* text = nullptr;
    LDBface::GetInstance().GetMapEntry(category, firstInstance, lastInstance, &text, 0, "", nullptr, missing);
    out = String(text != nullptr ? text : "");
}

void LDBAddPreloadCategory(uint32_t category)
{
    LDBface::GetInstance().m_PreloadCategories.push_back(category);
}

const LanguageEntry& LDBGetLanguage()
{
    return LDBface::GetInstance().GetLanguage();
}

void LDBSetTextServerOffline(bool offline)
{
    g_bTDBServerOffline = offline;
}

void LDBSetTextsUnavailable()
{
    g_bLDBTextsUnavailable = true;
}

void LDBClearTextsUnavailable()
{
    g_bLDBTextsUnavailable = false;
}

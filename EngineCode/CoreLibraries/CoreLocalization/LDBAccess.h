#pragma once
// The free functions through which the client reads localised texts. Each takes the database
// (LDBface::GetInstance, created on first use) and forwards to GetText or GetMapEntry; a keyed
// text has LDBHashKey(key) as its instance id. A missing text is never a failure: the empty text
// (or the given default) comes back.
//
// Thread: the frame thread, like the database. Results returned by reference live in the database
// and stay valid until the same entry is formatted again or the database is cleared; callers that
// keep a text copy it.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <cstdint>

// PJW/ELF hash of the key's bytes; "" gives 0, "abc" gives 26499.
uint32_t LDBHashKey(const char* key);

// Formatted texts ("name" and "npcname" filled).
const String& LDBGetText(uint32_t category, uint32_t instance);
const String& LDBGetTextByKey(uint32_t category, const char* key);
const String& LDBGetCommonText(const char* key);
const String& LDBGetCommonTextById(uint32_t instance);
// Clear g_LDBErrorText first, so that afterwards it holds the reason of this miss only.
const String& LDBGetTextReportMissing(uint32_t category, uint32_t instance, bool* missing);
const String& LDBGetTextByKeyReportMissing(uint32_t category, const char* key, bool* missing);
void LDBGetTextOrDefault(String& out, uint32_t category, uint32_t instance, const char* defaultText);
void LDBGetTextByKeyOrDefault(String& out, uint32_t category, const char* key, const char* defaultText);
// `category` is a registered name or a decimal number (LDBCategoryFromText).
const String& LDBGetTextByCategoryName(const char* category, const char* key);
// `text` formatted with "name" and "npcname" through one shared format; valid until the next call.
const String& LDBApplyNames(const char* text);

// Formats with their argument counter reset to 1 (the empty entry's format when missing).
LDBformat& LDBGetFormat(uint32_t category, uint32_t instance);
LDBformat& LDBGetFormatByKey(uint32_t category, const char* key);
LDBformat& LDBGetCommonFormat(const char* key);

// Raw entries and texts: no argument filling. A 20-character key deciphers an enciphered text.
LDBMapEntry& LDBGetEntry(uint32_t category, uint32_t instance, uint32_t flagsToAdd, const char* decipherKey);
LDBMapEntry& LDBGetEntryByKey(uint32_t category, const char* key, uint32_t flagsToAdd, const char* decipherKey);
const char* LDBGetRawText(uint32_t category, uint32_t instance);
const char* LDBGetRawTextByKey(uint32_t category, const char* key);
// A copy of one text chosen at random from [firstInstance, lastInstance]; empty and *missing set
// when the range holds none.
void LDBGetRandomRawText(String& out, uint32_t category, uint32_t firstInstance, uint32_t lastInstance,
                         bool* missing);

void LDBAddPreloadCategory(uint32_t category);
const LanguageEntry& LDBGetLanguage();
void LDBSetTextServerOffline(bool offline);
void LDBSetTextsUnavailable();
void LDBClearTextsUnavailable();

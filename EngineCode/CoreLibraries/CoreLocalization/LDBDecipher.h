#pragma once
// Deciphering of enciphered localised texts. A decipher key travels with a text reference as a
// text of exactly 20 characters (LDBDecodeKeyText of ldbface.h gives its four words); the texts
// are TEA blocks (Core/Crypt/Tea.h) with little-endian halves.
//
// Pure functions apart from the default key, which reads the configuration on first use and keeps
// the result; set an override (or read it first) on the main thread before other threads use it.

#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

// The key text every reference carries unless it names its own. The same value is used by the
// string references and the text entries, and test fixtures encipher with it.
inline constexpr char kLDBDefaultDecipherKey[] = "Pv7kQm2xRt9wLc4nZh8y";

// The configuration setting that replaces the default key text (a valid 20-character key).
inline constexpr char kLDBDecipherKeySetting[] = "LDBDecipherKey";

// The default key text: the setting when it holds a valid key text, else kLDBDefaultDecipherKey
// (an invalid setting is logged and ignored).
const String& LDBGetDefaultDecipherKey();
// Test seam and start-up hook: the override to use instead of reading the setting (empty: read
// the setting again).
void LDBSetDefaultDecipherKeyOverride(const String& keyText);

// True when `keyText` is 20 characters of the key alphabet ("!" to "u" and "v" to "z").
bool LDBIsValidDecipherKey(const String& keyText);

// Deciphers the whole 8-byte blocks of `bytes[0..length)` in place; a shorter tail stays as it
// is and nothing beyond `length` is touched. Returns false (and changes nothing) for a key text
// that is not 20 characters long.
bool LDBDecipherText(char* bytes, uint32_t length, const String& keyText);
// The enciphering counterpart (tools and test fixtures).
bool LDBEncipherText(char* bytes, uint32_t length, const String& keyText);

#pragma once
// Whole-text rewrites for the places text travels to (GUI markup, URLs, quoted statements).
// Each makes one pass and returns a new String; any thread, nothing shared.

#include "EngineCode/CoreLibraries/Core/String/String.h"

// Every "\r\n", then every remaining "\n", becomes "<br>"; a lone carriage return stays.
String NewlinesToBreaks(const String& text);

// Every byte outside 0-9, A-Z and a-z becomes '%' and two upper-case hexadecimal digits.
String UrlEncode(const String& text);

// Every apostrophe is doubled.
String DoubleSingleQuotes(const String& text);

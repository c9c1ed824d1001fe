#pragma once
// Walks the tokens of a line split at any of a set of separator bytes (console and chat
// commands use " \t\r\n"). Runs of separators count as one. The iterator keeps its own copies
// of the text and the separators, so the source may change while it is used. No lock: one
// thread at a time. Reading a token logs it at INFO1 in category TokenIterator when that output
// is enabled.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <string>

class TokenIterator
{
public:
    // Positions at the first byte that is not a separator (the end when there is none).
    TokenIterator(std::string text, std::string separators);

    // The current token: the bytes up to the next separator or the end of the text; "" at the end.
    std::string operator*() const;
    // Moves to the next token; does nothing at the end.
    TokenIterator& operator++();
    TokenIterator operator++(int);

    // The current token as a number (saturated to the int32 range, 0 when it is not one); 0 at
    // the end.
    int32_t ToInt() const;
    // The text from the current token to the end of the line, its spacing kept; "" at the end.
    String GetRest() const;
    String GetRemainder() const { return GetRest(); }

    bool IsAtEnd() const { return m_Pos < 0; }
    // Byte position of the current token, -1 at the end.
    int32_t GetPosition() const { return m_Pos; }
    const std::string& GetText() const { return m_Text; }

private:
    // The first non-separator byte at or after `from`, -1 when none.
    int32_t SkipSeparators(size_t from) const;
    std::string CurrentToken() const;

    std::string m_Text;
    int32_t m_Pos;
    std::string m_Separators;
};

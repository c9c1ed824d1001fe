#include "EngineCode/CoreLibraries/Core/String/StringEncoding.h"

#include <string>

String NewlinesToBreaks(const String& text)
{
    const String crlfReplaced = String::ReplaceAll(text, "\r\n", "<br>");
    return String::ReplaceAll(crlfReplaced, "\n", "<br>");
}

String UrlEncode(const String& text)
{
    static constexpr char k_HexDigits[] = "0123456789ABCDEF";
    std::string out;
    // Worst case: every byte becomes three.
    out.reserve(static_cast<size_t>(text.GetLength()) * 3);
    for (const char c : text.View())
    {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (plain)
        {
            out.push_back(c);
        }
        else
        {
            out.push_back('%');
            out.push_back(k_HexDigits[b >> 4]);
            out.push_back(k_HexDigits[b & 0x0F]);
        }
    }
    return String(std::move(out));
}

String DoubleSingleQuotes(const String& text)
{
    return String::ReplaceAll(text, "'", "''");
}

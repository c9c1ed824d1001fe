// Whole-text transforms of String: markup stripping, quoting, URL and hexadecimal forms and the
// byte-level clean-ups.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr char k_HexDigits[] = "0123456789ABCDEF";
}

String String::StripHtml() const
{
    std::string text = ReplaceAll(*this, "<br>", "\r\n", true).m_Text;
    for (;;)
    {
        const size_t open = text.find('<');
        if (open == std::string::npos)
            break;
        const size_t close = text.find('>', open + 1);
        if (close == std::string::npos)
            break;
        text.erase(open, close - open + 1);
    }
    return String(std::move(text));
}

String String::StripQuotes(const std::string& text)
{
    std::string_view view = text;
    if (!view.empty() && view.front() == '"')
        view.remove_prefix(1);
    if (!view.empty() && view.back() == '"')
        view.remove_suffix(1);
    return String(view);
}

String String::UrlEncode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            break;
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(k_HexDigits[b >> 4]);
        out.push_back(k_HexDigits[b & 0x0F]);
    }
    return String(std::move(out));
}

String& String::AssignHex(const void* bytes, uint32_t count)
{
    std::string out;
    if (bytes != nullptr)
    {
        out.reserve(static_cast<size_t>(count) * 2);
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (uint32_t i = 0; i < count; ++i)
        {
            out.push_back(k_HexDigits[p[i] >> 4]);
            out.push_back(k_HexDigits[p[i] & 0x0F]);
        }
    }
    m_Text.swap(out);
    return *this;
}

String String::ReplaceAnyOf(const String& set, uint32_t codePoint) const
{
    char replacement[4];
    const uint32_t replacementLength = Utf8Encode(replacement, codePoint);
    std::string out;
    out.reserve(m_Text.size());
    const uint32_t length = GetLength();
    uint32_t copiedUpTo = 0;
    for (const_iterator it = begin(); static_cast<uint32_t>(it.m_Pos) < length; ++it)
    {
        if (set.IsEmpty() || set.FindChar(it.m_Char).m_Pos >= static_cast<int32_t>(set.GetLength()))
            continue;
        const uint32_t pos = static_cast<uint32_t>(it.m_Pos);
        out.append(m_Text, copiedUpTo, pos - copiedUpTo);
        out.append(replacement, replacementLength);
        copiedUpTo = std::min(pos + it.m_Length, length);
    }
    out.append(m_Text, copiedUpTo, std::string::npos);
    return String(std::move(out));
}

String& String::RemoveZeroBytes()
{
    m_Text.erase(std::remove(m_Text.begin(), m_Text.end(), '\0'), m_Text.end());
    return *this;
}

String& String::ReplaceInvalidUtf8()
{
    const size_t length = m_Text.size();
    auto highBit = [this, length](size_t i) { return i < length && (static_cast<uint8_t>(m_Text[i]) & 0x80) != 0; };
    for (size_t i = 0; i < length;)
    {
        const uint8_t b = static_cast<uint8_t>(m_Text[i]);
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        size_t followers = 0;
        if (b >= 0xC0 && b <= 0xDF)
            followers = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            followers = 2;
        else if (b >= 0xF0 && b <= 0xF7)
            followers = 3;
        bool keep = followers != 0;
        for (size_t k = 1; keep && k <= followers; ++k)
            keep = highBit(i + k);
        if (keep)
        {
            i += followers + 1;
        }
        else
        {
            m_Text[i] = '?';
            ++i;
        }
    }
    return *this;
}

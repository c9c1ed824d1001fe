#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

uint32_t Utf8DecodeChar(const char* p, size_t available, uint32_t* outLength)
{
    uint32_t length = 1;
    uint32_t codePoint = 0;
    if (p != nullptr && available != 0)
    {
        const uint8_t lead = static_cast<uint8_t>(p[0]);
        codePoint = lead < 0x80 ? lead : k_Utf8Replacement;
        // The continuation bytes a lead byte needs, and the range its first continuation byte
        // must fall in: the narrowed ranges rule out overlong forms, surrogates and values above
        // U+10FFFF. 0xC0, 0xC1 and 0xF5-0xFF never begin a sequence.
        uint32_t needed = 0;
        uint32_t value = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            needed = 1;
            value = lead & 0x1Fu;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            needed = 2;
            value = lead & 0x0Fu;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            needed = 3;
            value = lead & 0x07u;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        uint32_t i = 1;
        // Stop at the first byte out of range: the terminator is, so nothing past it is read.
        for (; needed != 0 && i <= needed && i < available; ++i)
        {
            const uint8_t b = static_cast<uint8_t>(p[i]);
            if (b < low || b > high)
                break;
            value = (value << 6) | (b & 0x3Fu);
            low = 0x80;
            high = 0xBF;
        }
        if (needed != 0 && i == needed + 1)
        {
            codePoint = value;
            length = i;
        }
    }
    if (outLength != nullptr)
        *outLength = length;
    return codePoint;
}

uint32_t Utf8Decode(const char* p, size_t available)
{
    return Utf8DecodeChar(p, available, nullptr);
}

uint32_t Utf8Decode(const char* p)
{
    return Utf8DecodeChar(p, SIZE_MAX, nullptr);
}

uint32_t Utf8Encode(char* out, uint32_t cp)
{
    if (!Utf8IsScalarValue(cp))
        cp = k_Utf8Replacement;
    if (cp < 0x80)
    {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

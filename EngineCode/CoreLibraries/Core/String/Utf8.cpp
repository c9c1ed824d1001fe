#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

uint32_t Utf8Decode(const char* p, size_t available)
{
    if (p == nullptr || available == 0)
        return 0;
    const uint8_t lead = static_cast<uint8_t>(p[0]);
    const uint32_t length = Utf8SequenceLength(lead);
    if (length == 1)
        return lead & 0x7Fu;

    // Read continuation bytes only while the previous one was not the terminator and still lies
    // inside the text.
    uint32_t tail[3] = {0, 0, 0};
    for (uint32_t i = 1; i < length; ++i)
    {
        if (i >= available)
            break;
        const uint8_t b = static_cast<uint8_t>(p[i]);
        if (b == 0)
            break;
        tail[i - 1] = b & 0x3Fu;
    }
    if (length == 2)
        return ((lead & 0x1Fu) << 6) | tail[0];
    if (length == 3)
        return ((lead & 0x0Fu) << 12) | (tail[0] << 6) | tail[1];
    return ((lead & 0x07u) << 18) | (tail[0] << 12) | (tail[1] << 6) | tail[2];
}

uint32_t Utf8Decode(const char* p)
{
    return Utf8Decode(p, SIZE_MAX);
}

uint32_t Utf8Encode(char* out, uint32_t cp)
{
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

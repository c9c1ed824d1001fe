// UTF-16 conversions of String.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <algorithm>

namespace
{
constexpr size_t k_WideBufferSize = 4096;
// Flush before a four-byte sequence could overflow the buffer.
constexpr size_t k_WideFlushAbove = k_WideBufferSize - 5;

bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}
} // namespace

String::String(const char16_t* wide)
{
    InsertWide(0, wide, -1);
}

String::String(const std::u16string& wide)
{
    InsertWide(0, wide.c_str(), static_cast<int32_t>(std::min<size_t>(wide.size(), INT32_MAX)));
}

void String::InsertWide(uint32_t pos, const char16_t* wide, int32_t count)
{
    if (wide == nullptr)
        return;
    pos = std::min(pos, GetLength());
    char buffer[k_WideBufferSize];
    size_t buffered = 0;
    auto flush = [&]()
    {
        m_Text.insert(pos, buffer, buffered);
        pos += static_cast<uint32_t>(buffered);
        buffered = 0;
    };
    // A negative count reads up to the zero unit.
    const bool bounded = count >= 0;
    const size_t limit = bounded ? static_cast<size_t>(count) : 0;
    for (size_t i = 0; (!bounded || i < limit) && wide[i] != 0; ++i)
    {
        uint32_t codePoint = wide[i];
        if (IsSurrogate(wide[i]))
        {
            // The second half must lie within the count and be a real unit: a zero unit ends the
            // text and is never read past.
            if ((bounded && i + 1 >= limit) || wide[i + 1] == 0)
                break;
            codePoint = ((codePoint - 0xD7C0u) << 10) | (wide[i + 1] & 0x3FFu);
            ++i;
        }
        buffered += Utf8Encode(buffer + buffered, codePoint);
        if (buffered > k_WideFlushAbove)
            flush();
    }
    flush();
}

uint32_t String::ToWideAt(uint32_t pos, char16_t* out, uint32_t capacity) const
{
    if (out == nullptr || capacity == 0)
        return 0;
    const uint32_t length = GetLength();
    uint32_t written = 0;
    while (pos < length && written < capacity)
    {
        uint32_t charLength = 1;
        const uint32_t codePoint = DecodeCharAt(pos, &charLength, true);
        if (codePoint > 0xFFFF)
        {
            out[written++] = static_cast<char16_t>((codePoint >> 10) + 0xD7C0u);
            if (written == capacity)
                return written;
            out[written++] = static_cast<char16_t>(0xDC00u | (codePoint & 0x3FFu));
        }
        else
        {
            out[written++] = static_cast<char16_t>(codePoint);
        }
        pos += charLength;
    }
    if (written < capacity)
        out[written] = 0;
    return written;
}

std::u16string String::ToWide() const
{
    // Each four-byte sequence needs at most two units and every other at most one.
    std::u16string wide(static_cast<size_t>(GetWideLength()) + 1, u'\0');
    const uint32_t written = ToWideAt(0, wide.data(), static_cast<uint32_t>(wide.size()));
    wide.resize(written);
    return wide;
}

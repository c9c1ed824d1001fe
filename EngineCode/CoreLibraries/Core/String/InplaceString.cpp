#include "EngineCode/CoreLibraries/Core/String/InplaceString.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* k_InplaceStringFile = "EngineCode/CoreLibraries/Core/String/InplaceString";

void Report(const char* condition, int32_t line)
{
    HandleAssert(condition, k_InplaceStringFile, line, e_AssertSilent);
}

// Decodes one character of a text of `available` bytes; bytes beyond count as zero.
uint32_t DecodeBounded(const char* p, size_t available, uint32_t* outLength, bool noEntities)
{
    if (!noEntities)
    {
        const uint32_t entity = DecodeCharacterEntity(p, available, outLength);
        if (entity != 0)
            return entity;
    }
    return Utf8DecodeChar(p, available, outLength);
}
} // namespace

// ---- const_iterator ---------------------------------------------------------------------------

InplaceString::const_iterator::const_iterator(const InplaceString& s, int32_t pos)
    : m_String(s), m_Pos(pos), m_Char(0), m_Length(1)
{
    Decode();
}

void InplaceString::const_iterator::Decode()
{
    if (m_Pos < 0 || m_Pos >= m_String.m_Length)
    {
        m_Char = 0;
        m_Length = 1;
        return;
    }
    m_Char = m_String.DecodeCharAt(static_cast<uint32_t>(m_Pos), &m_Length);
}

InplaceString::const_iterator& InplaceString::const_iterator::operator=(const const_iterator& other)
{
    if (&m_String != &other.m_String)
        Report("&m_String == &cOther.m_String", __LINE__);
    m_Pos = other.m_Pos;
    m_Char = other.m_Char;
    m_Length = other.m_Length;
    return *this;
}

InplaceString::const_iterator& InplaceString::const_iterator::operator++()
{
    const int64_t next = static_cast<int64_t>(m_Pos) + m_Length;
    m_Pos = static_cast<int32_t>(std::min<int64_t>(next, m_String.m_Length));
    Decode();
    return *this;
}

// ---- View -------------------------------------------------------------------------------------

InplaceString::InplaceString(const char* buffer, int32_t length)
{
    if (buffer != nullptr && length > 0)
    {
        m_Buffer = buffer;
        m_BufferSize = length;
        m_Length = length;
    }
}

InplaceString::InplaceString(const String::const_iterator& begin, const String::const_iterator& end)
{
    if (&begin.m_String != &end.m_String)
        Report("&cBegin.m_String == &cEnd.m_String", __LINE__);
    const String& source = begin.m_String;
    const int64_t length = source.GetLength();
    const int64_t from = std::clamp<int64_t>(begin.m_Pos, 0, length);
    const int64_t to = std::clamp<int64_t>(end.m_Pos, from, length);
    m_Buffer = source.GetData() + from;
    m_BufferSize = static_cast<int32_t>(to - from);
    m_Length = m_BufferSize;
}

char InplaceString::operator[](int32_t index) const
{
    const int64_t pos = index < 0 ? static_cast<int64_t>(index) + m_Length : index;
    return static_cast<char>(ByteAt(pos));
}

void InplaceString::ToString(String& out) const
{
    out = String(m_Buffer, static_cast<size_t>(m_Length));
}

uint32_t InplaceString::DecodeCharAt(uint32_t pos, uint32_t* outLength, bool noEntities) const
{
    const size_t available = pos < static_cast<uint32_t>(m_Length) ? static_cast<size_t>(m_Length) - pos : 0;
    return DecodeBounded(available != 0 ? m_Buffer + pos : m_Buffer, available, outLength, noEntities);
}

uint32_t InplaceString::CharLengthAt(uint32_t pos, bool noEntities) const
{
    if (pos >= static_cast<uint32_t>(m_Length))
        return 0;
    uint32_t length = 1;
    DecodeCharAt(pos, &length, noEntities);
    return length;
}

uint32_t InplaceString::CharStartAt(uint32_t pos, bool noEntities) const
{
    pos = std::min(pos, static_cast<uint32_t>(m_Length));
    if (pos == 0)
        return 0;
    if (!noEntities)
    {
        if (ByteAt(pos) == '&')
            return pos;
        const int64_t window = static_cast<int64_t>(pos) - GetMaxEntityNameLength() - 2;
        const int64_t lowest = window > 0 ? window : 0;
        for (int64_t j = static_cast<int64_t>(pos) - 1; j >= lowest; --j)
        {
            if (ByteAt(j) == ';')
                break;
            if (ByteAt(j) == '&' &&
                DecodeCharacterEntity(m_Buffer + j, static_cast<size_t>(m_Length - j), nullptr) != 0)
                return static_cast<uint32_t>(j);
        }
    }
    // At the length the terminator-equivalent zero is a lead byte, so this stays in the view.
    while (!Utf8IsLeadByte(ByteAt(pos)))
    {
        if (--pos == 0)
            return 0;
    }
    return pos;
}

InplaceString::const_iterator InplaceString::FindChar(uint32_t codePoint, const const_iterator& start) const
{
    if (&start.m_String != this)
        Report("&cStart.m_String == this", __LINE__);
    char encoded[4];
    const uint32_t n = codePoint == 0 ? 0 : Utf8Encode(encoded, codePoint);
    const std::string_view text(m_Buffer, static_cast<size_t>(m_Length));
    const size_t from = static_cast<size_t>(std::clamp<int32_t>(start.m_Pos, 0, m_Length));
    const size_t found = text.find(std::string_view(encoded, n), from);
    if (found == std::string_view::npos)
        return end();
    return const_iterator(*this, static_cast<int32_t>(found));
}

void InplaceString::ConsumeThrough(const_iterator& lastChar)
{
    if (!(lastChar.m_String.m_Buffer == m_Buffer))
        Report("lastChar.m_String.m_Buffer == m_Buffer", __LINE__);
    // Never past the view, even for an end iterator (position = length, length 1).
    const int64_t through = static_cast<int64_t>(lastChar.m_Pos) + lastChar.m_Length;
    const int32_t consumed = static_cast<int32_t>(std::clamp<int64_t>(through, 0, m_Length));
    m_Buffer += consumed;
    m_BufferSize -= consumed;
    m_Length -= consumed;
    lastChar = const_iterator(*this, 0);
}

namespace
{
template <typename DecodeA, typename DecodeB> int CompareDecoded(DecodeA decodeA, DecodeB decodeB, uint32_t limit)
{
    uint32_t posA = 0;
    uint32_t posB = 0;
    while (limit == String::npos || posA < limit)
    {
        uint32_t lengthA = 1;
        uint32_t lengthB = 1;
        const uint32_t upperA = String::ToUpperChar(decodeA(posA, &lengthA));
        const uint32_t upperB = String::ToUpperChar(decodeB(posB, &lengthB));
        posA += lengthA;
        posB += lengthB;
        if (upperA != upperB || upperA == 0)
            return static_cast<int>(static_cast<int64_t>(upperA) - static_cast<int64_t>(upperB));
    }
    return 0;
}
} // namespace

int InplaceString::CompareNoCase(const InplaceString& other, uint32_t limit) const
{
    return CompareDecoded([this](uint32_t pos, uint32_t* length) { return DecodeCharAt(pos, length); },
                          [&other](uint32_t pos, uint32_t* length) { return other.DecodeCharAt(pos, length); }, limit);
}

bool InplaceString::StartsWithNoCase(const char* text) const
{
    if (text == nullptr)
        text = "";
    const size_t textLength = std::strlen(text);
    if (textLength == 0)
        return true;
    return CompareDecoded([this](uint32_t pos, uint32_t* length) { return DecodeCharAt(pos, length, true); },
                          [text, textLength](uint32_t pos, uint32_t* length)
                          {
                              const size_t available = pos < textLength ? textLength - pos : 0;
                              return DecodeBounded(text + std::min<size_t>(pos, textLength), available, length, true);
                          },
                          static_cast<uint32_t>(textLength)) == 0;
}

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <map>

namespace
{
constexpr const char* k_StringFile = "EngineCode/CoreLibraries/Core/String/String";

void Report(const char* condition, int32_t line)
{
    HandleAssert(condition, k_StringFile, line, e_AssertSilent);
}

const char* NonNullText(const char* text, int32_t line)
{
    if (text == nullptr)
    {
        Report("( pzString != 0 )", line);
        return "";
    }
    return text;
}

bool IsTrimSpace(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && std::isspace(b) != 0;
}

// Compares two texts character by character with entities recognised; `limit` counts bytes of
// the first text.
int CompareNoCaseImpl(const String& a, const String& b, uint32_t limit)
{
    uint32_t posA = 0;
    uint32_t posB = 0;
    while (limit == String::npos || posA < limit)
    {
        uint32_t lengthA = 1;
        uint32_t lengthB = 1;
        const uint32_t upperA = String::ToUpperChar(a.DecodeCharAt(posA, &lengthA));
        const uint32_t upperB = String::ToUpperChar(b.DecodeCharAt(posB, &lengthB));
        posA += lengthA;
        posB += lengthB;
        if (upperA != upperB || upperA == 0)
            return static_cast<int>(static_cast<int64_t>(upperA) - static_cast<int64_t>(upperB));
    }
    return 0;
}

template <typename Equal>
int32_t FindImpl(const String& text, const String& needle, uint32_t start, uint32_t end, uint32_t needleLimit,
                 Equal equal)
{
    if (needle.IsEmpty())
        return 0;
    const uint32_t length = text.GetLength();
    if (end < start || length < start)
        return -1;
    const uint32_t needleLength = std::min(needle.GetLength(), needleLimit);
    const uint32_t searchEnd = std::min(length, end);

    uint32_t pos = text.CharStartAt(start);
    uint32_t needlePos = 0;
    int64_t candidate = -1;
    while (pos < searchEnd)
    {
        uint32_t charLength = 1;
        const uint32_t c = text.DecodeCharAt(pos, &charLength);
        uint32_t needleCharLength = 1;
        const uint32_t n = needle.DecodeCharAt(needlePos, &needleCharLength);
        if (equal(c, n))
        {
            needlePos += needleCharLength;
            if (candidate < 0)
                candidate = pos;
            if (needlePos >= needleLength)
                return static_cast<int32_t>(candidate);
            pos += charLength;
        }
        else if (candidate >= 0)
        {
            // Resume at the character after the failed candidate's first character.
            needlePos = 0;
            pos = static_cast<uint32_t>(candidate) + text.CharLengthAt(static_cast<uint32_t>(candidate));
            candidate = -1;
        }
        else
        {
            pos += charLength;
        }
    }
    return -1;
}
} // namespace

// ---- const_iterator ---------------------------------------------------------------------------

String::const_iterator::const_iterator(const String& s, int32_t pos) : m_String(s), m_Pos(pos), m_Char(0), m_Length(1)
{
    Decode();
}

void String::const_iterator::Decode()
{
    if (m_Pos < 0 || static_cast<uint32_t>(m_Pos) >= m_String.GetLength())
    {
        m_Char = 0;
        m_Length = 1;
        return;
    }
    m_Char = m_String.DecodeCharAt(static_cast<uint32_t>(m_Pos), &m_Length);
}

String::const_iterator& String::const_iterator::operator=(const const_iterator& other)
{
    if (&m_String != &other.m_String)
        Report("&m_String == &cOther.m_String", __LINE__);
    m_Pos = other.m_Pos;
    m_Char = other.m_Char;
    m_Length = other.m_Length;
    return *this;
}

String::const_iterator& String::const_iterator::operator++()
{
    const int64_t next = static_cast<int64_t>(m_Pos) + m_Length;
    const int64_t length = m_String.GetLength();
    m_Pos = static_cast<int32_t>(std::min(next, length));
    Decode();
    return *this;
}

String::const_iterator String::const_iterator::operator++(int)
{
    const_iterator before(*this);
    ++*this;
    return before;
}

// ---- Construction and storage -----------------------------------------------------------------

String::String(const char* text) : m_Text(text != nullptr ? text : "") {}

String::String(const char* text, size_t length)
{
    if (text != nullptr)
        m_Text.assign(text, length);
}

String::String(const const_iterator& begin, const const_iterator& end)
{
    Assign(begin, end);
}

String& String::operator=(const char* text)
{
    m_Text.assign(text != nullptr ? text : "");
    return *this;
}

void String::Assign(const const_iterator& begin, const const_iterator& end)
{
    if (&begin.m_String != &end.m_String)
        Report("&cBegin.m_String == &cEnd.m_String", __LINE__);
    const std::string& source = begin.m_String.m_Text;
    const int64_t length = static_cast<int64_t>(source.size());
    const int64_t from = std::clamp<int64_t>(begin.m_Pos, 0, length);
    const int64_t to = std::clamp<int64_t>(end.m_Pos, from, length);
    // Copy first: the source may be this String.
    std::string bytes = source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    m_Text.swap(bytes);
}

String& String::Append(const char* bytes, size_t length)
{
    if (bytes != nullptr)
        m_Text.append(bytes, length);
    return *this;
}

String& String::operator+=(const char* text)
{
    if (text != nullptr)
        m_Text.append(text);
    return *this;
}

String& String::operator+=(char c)
{
    m_Text.push_back(c);
    return *this;
}

void String::Insert(uint32_t pos, const char* text)
{
    if (text != nullptr)
        Insert(pos, text, std::strlen(text));
}

void String::Insert(uint32_t pos, const char* bytes, size_t length)
{
    if (bytes == nullptr)
        return;
    m_Text.insert(std::min<size_t>(pos, m_Text.size()), bytes, length);
}

String::const_iterator String::Insert(const const_iterator& where, uint32_t codePoint)
{
    if (&where.m_String != this)
        Report("&cPos.m_String == this", __LINE__);
    char encoded[4];
    const uint32_t n = Utf8Encode(encoded, codePoint);
    const uint32_t pos = std::min<uint32_t>(static_cast<uint32_t>(std::max(where.m_Pos, 0)), GetLength());
    m_Text.insert(pos, encoded, n);
    return const_iterator(*this, static_cast<int32_t>(pos + n));
}

String::const_iterator String::Erase(const const_iterator& where)
{
    if (&where.m_String != this)
        Report("&i.m_String == this", __LINE__);
    const uint32_t pos = static_cast<uint32_t>(std::max(where.m_Pos, 0));
    Erase(pos, where.m_Length);
    return const_iterator(*this, static_cast<int32_t>(std::min(pos, GetLength())));
}

String::const_iterator String::Erase(const const_iterator& first, const const_iterator& last)
{
    if (!((&first.m_String == this) && (&last.m_String == this)))
        Report("(&cFirst.m_String == this) && (&cLast.m_String == this)", __LINE__);
    const int64_t from = std::clamp<int64_t>(first.m_Pos, 0, GetLength());
    const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(last.m_Pos) + last.m_Length, from, GetLength());
    m_Text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    return const_iterator(*this, static_cast<int32_t>(from));
}

void String::Erase(uint32_t pos, uint32_t length)
{
    if (pos >= m_Text.size())
        return;
    m_Text.erase(pos, std::min<size_t>(length, m_Text.size() - pos));
}

String::const_iterator String::SetChar(const const_iterator& where, uint32_t codePoint)
{
    if (&where.m_String != this)
        Report("&it.m_String == this", __LINE__);
    if (where.m_Pos < 0 || static_cast<uint32_t>(where.m_Pos) >= GetLength())
        return where;
    const uint32_t pos = static_cast<uint32_t>(where.m_Pos);
    char encoded[4];
    const uint32_t n = Utf8Encode(encoded, codePoint);
    if (n == where.m_Length && pos + n <= GetLength())
        std::memcpy(m_Text.data() + pos, encoded, n);
    else
        m_Text.replace(pos, std::min<size_t>(where.m_Length, m_Text.size() - pos), encoded, n);
    return const_iterator(*this, static_cast<int32_t>(pos + n));
}

// ---- Characters -------------------------------------------------------------------------------

uint32_t String::DecodeCharAt(uint32_t pos, uint32_t* outLength, bool noEntities) const
{
    if (pos > GetLength())
    {
        if (outLength != nullptr)
            *outLength = 1;
        return 0;
    }
    const char* p = m_Text.c_str() + pos;
    if (!noEntities)
    {
        const uint32_t entity = DecodeCharacterEntity(p, outLength);
        if (entity != 0)
            return entity;
    }
    return Utf8DecodeChar(p, GetLength() - pos, outLength);
}

uint32_t String::CharLengthAt(uint32_t pos, bool noEntities) const
{
    uint32_t length = 1;
    DecodeCharAt(pos, &length, noEntities);
    return length;
}

uint32_t String::CharStartAt(uint32_t pos, bool noEntities) const
{
    pos = std::min(pos, GetLength());
    if (pos == 0)
        return 0;
    const char* text = m_Text.c_str();
    if (!noEntities)
    {
        if (text[pos] == '&')
            return pos;
        const int64_t window = static_cast<int64_t>(pos) - GetMaxEntityNameLength() - 2;
        const int64_t lowest = window > 0 ? window : 0;
        for (int64_t j = static_cast<int64_t>(pos) - 1; j >= lowest; --j)
        {
            if (text[j] == ';')
                break;
            if (text[j] == '&' && DecodeCharacterEntity(text + j) != 0)
                return static_cast<uint32_t>(j);
        }
    }
    while (!Utf8IsLeadByte(static_cast<uint8_t>(text[pos])))
    {
        if (--pos == 0)
            return 0;
    }
    return pos;
}

uint32_t String::CountCharacters(uint32_t pos, uint32_t count) const
{
    const uint64_t length = GetLength();
    const uint64_t end = count == npos ? length : std::min<uint64_t>(static_cast<uint64_t>(pos) + count, length);
    uint32_t characters = 0;
    for (uint64_t p = pos; p < end; p += CharLengthAt(static_cast<uint32_t>(p), true))
        ++characters;
    return characters;
}

uint32_t String::GetUTF16Length() const
{
    uint32_t units = 0;
    // The same walk as ToWideAt: a code point above U+FFFF takes a surrogate pair.
    for (size_t p = 0; p < m_Text.size();)
    {
        uint32_t length = 1;
        units += DecodeCharAt(static_cast<uint32_t>(p), &length, true) > 0xFFFF ? 2 : 1;
        p += length;
    }
    return units;
}

// ---- Comparison -------------------------------------------------------------------------------

int String::CompareN(const char* other, uint32_t count) const
{
    return std::strncmp(c_str(), NonNullText(other, __LINE__), count);
}

int String::CompareNoCase(const String& other, uint32_t limit) const
{
    return CompareNoCaseImpl(*this, other, limit);
}

int String::CompareNoCase(const std::string& other, uint32_t limit) const
{
    return CompareNoCaseImpl(*this, String(other), limit);
}

int String::CompareNoCase(const char* other, uint32_t limit) const
{
    return CompareNoCaseImpl(*this, String(NonNullText(other, __LINE__)), limit);
}

bool String::operator==(const char* other) const
{
    return m_Text == NonNullText(other, __LINE__);
}

bool String::operator<(const char* other) const
{
    return m_Text < NonNullText(other, __LINE__);
}

bool String::operator>(const char* other) const
{
    return m_Text > NonNullText(other, __LINE__);
}

bool String::StartsWith(const char* prefix) const
{
    return StartsWithBytes(NonNullText(prefix, __LINE__));
}

bool String::StartsWithNoCase(const String& prefix) const
{
    // The empty prefix would compare nothing; CompareNoCase with limit 0 is 0 as well.
    return CompareNoCaseImpl(*this, prefix, prefix.GetLength()) == 0;
}

bool String::StartsWithNoCase(const char* prefix) const
{
    return StartsWithNoCase(String(NonNullText(prefix, __LINE__)));
}

// ---- Search -----------------------------------------------------------------------------------

int32_t String::Find(const String& needle, uint32_t start, uint32_t end, uint32_t needleLimit) const
{
    return FindImpl(*this, needle, start, end, needleLimit, [](uint32_t a, uint32_t b) { return a == b; });
}

int32_t String::FindNoCase(const String& needle, uint32_t start, uint32_t end, uint32_t needleLimit) const
{
    return FindImpl(*this, needle, start, end, needleLimit,
                    [](uint32_t a, uint32_t b) { return ToUpperChar(a) == ToUpperChar(b); });
}

bool String::EndsWith(const String& suffix) const
{
    if (GetLength() < suffix.GetLength())
        return false;
    return Find(suffix, GetLength() - suffix.GetLength()) != -1;
}

bool String::EndsWithNoCase(const String& suffix) const
{
    if (GetLength() < suffix.GetLength())
        return false;
    return FindNoCase(suffix, GetLength() - suffix.GetLength()) != -1;
}

String::const_iterator String::FindChar(uint32_t codePoint, const const_iterator& start) const
{
    if (&start.m_String != this)
        Report("&cStart.m_String == this", __LINE__);
    if (IsEmpty())
        return end();
    char encoded[4];
    // Code point 0 searches for the empty text, which matches at the start.
    const uint32_t n = codePoint == 0 ? 0 : Utf8Encode(encoded, codePoint);
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(start.m_Pos, 0, GetLength()));
    const size_t found = m_Text.find(encoded, from, n);
    if (found == std::string::npos)
        return end();
    return const_iterator(*this, static_cast<int32_t>(found));
}

String::const_iterator String::FindFirstNotOf(const String& set, const const_iterator& start) const
{
    if (&start.m_String != this)
        Report("&cStart.m_String == this", __LINE__);
    for (const_iterator it(*this, std::max(start.m_Pos, 0)); static_cast<uint32_t>(it.m_Pos) < GetLength(); ++it)
    {
        if (set.FindChar(it.m_Char).m_Pos >= static_cast<int32_t>(set.GetLength()))
            return it;
    }
    return end();
}

// ---- Case and white space ---------------------------------------------------------------------

uint32_t String::ToUpperChar(uint32_t codePoint)
{
    // Characters outside the basic plane map to themselves.
    if (codePoint > 0xFFFF)
        return codePoint;
    return static_cast<uint32_t>(std::towupper(static_cast<wint_t>(codePoint)));
}

uint32_t String::ToLowerChar(uint32_t codePoint)
{
    if (codePoint > 0xFFFF)
        return codePoint;
    return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(codePoint)));
}

String& String::ToLower()
{
    Transform(ToLowerChar);
    return *this;
}

String& String::ToUpper()
{
    Transform(ToUpperChar);
    return *this;
}

String String::ToLowerCopy() const
{
    String copy(*this);
    return copy.ToLower(), copy;
}

String String::ToUpperCopy() const
{
    String copy(*this);
    return copy.ToUpper(), copy;
}

String& String::TrimLeft()
{
    size_t count = 0;
    while (count < m_Text.size() && IsTrimSpace(m_Text[count]))
        ++count;
    m_Text.erase(0, count);
    return *this;
}

String& String::TrimRight()
{
    size_t length = m_Text.size();
    while (length > 0 && IsTrimSpace(m_Text[length - 1]))
        --length;
    m_Text.resize(length);
    return *this;
}

String& String::CapitalizeFirst()
{
    if (!IsEmpty())
        SetChar(begin(), ToUpperChar(begin().m_Char));
    return *this;
}

// ---- Formatting -------------------------------------------------------------------------------

String& String::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

String& String::FormatV(const char* format, va_list args)
{
    if (format == nullptr)
    {
        Report("( pzFormat != 0 )", __LINE__);
        return *this;
    }
    char stackBuffer[4096];
    va_list first;
    va_copy(first, args);
    const int length = std::vsnprintf(stackBuffer, sizeof(stackBuffer), format, first);
    va_end(first);
    if (length < 0)
        return *this;
    if (static_cast<size_t>(length) < sizeof(stackBuffer))
    {
        m_Text.assign(stackBuffer, static_cast<size_t>(length));
        return *this;
    }
    // Longer output: format once more into a buffer of the exact size, so nothing is cut.
    std::string whole(static_cast<size_t>(length), '\0');
    va_list second;
    va_copy(second, args);
    const int again = std::vsnprintf(whole.data(), whole.size() + 1, format, second);
    va_end(second);
    if (again == length)
        m_Text.swap(whole);
    return *this;
}

String& String::AppendFormat(const char* format, ...)
{
    String formatted;
    va_list args;
    va_start(args, format);
    formatted.FormatV(format, args);
    va_end(args);
    return Append(formatted.View());
}

String String::MakeFormatted(const char* format, ...)
{
    String formatted;
    va_list args;
    va_start(args, format);
    formatted.FormatV(format, args);
    va_end(args);
    return formatted;
}

std::string FormatToStdStringV(const char* format, va_list args)
{
    if (format == nullptr)
        return std::string();
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof(buffer) - 1));
}

std::string FormatToStdString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatToStdStringV(format, args);
    va_end(args);
    return text;
}

// ---- Building ---------------------------------------------------------------------------------

String String::FromFormattable(const boost::format& formattable)
{
    boost::format copy(formattable);
    copy.exceptions(boost::io::all_error_bits & ~(boost::io::too_few_args_bit | boost::io::too_many_args_bit));
    return String(copy.str());
}

String String::ReplaceAll(const String& source, const String& search, const String& replacement, bool all)
{
    std::string text = source.m_Text;
    if (search.IsEmpty())
        return String(std::move(text));
    size_t pos = 0;
    while ((pos = text.find(search.m_Text, pos)) != std::string::npos)
    {
        text.replace(pos, search.m_Text.size(), replacement.m_Text);
        pos += replacement.m_Text.size();
        if (!all)
            break;
    }
    return String(std::move(text));
}

uint32_t String::GetHash() const
{
    return ElfHash(c_str());
}

uint32_t String::GetHash(const char* text)
{
    return ElfHash(text);
}

StringHash::StringHash(const char* text) : m_Hash(ElfHash(text)) {}

// ---- Whole-text encodings ---------------------------------------------------------------------

String String::EncodeHTMLEntities(const String& set, bool noEntities) const
{
    std::map<int32_t, std::string> replacements;
    for (const_iterator it = set.begin(); static_cast<uint32_t>(it.m_Pos) < set.GetLength(); ++it)
    {
        const int32_t codePoint = static_cast<int32_t>(it.m_Char);
        std::string replacement;
        for (const CharacterEntity& entity : GetCharacterEntityTable())
        {
            if (entity.codePoint == codePoint)
            {
                replacement.append("&").append(entity.name).append(";");
                break;
            }
        }
        if (replacement.empty())
            replacement = "&#" + std::to_string(codePoint) + ";";
        replacements[codePoint] = std::move(replacement);
    }

    std::string out;
    out.reserve(m_Text.size());
    const uint32_t length = GetLength();
    uint32_t runStart = 0;
    for (uint32_t pos = 0; pos < length;)
    {
        uint32_t charLength = 1;
        const uint32_t codePoint = DecodeCharAt(pos, &charLength, noEntities);
        const uint32_t next = std::min(pos + charLength, length);
        if (codePoint == '\r')
        {
            out.append(m_Text, runStart, pos - runStart);
            runStart = next;
        }
        else if (auto found = replacements.find(static_cast<int32_t>(codePoint)); found != replacements.end())
        {
            out.append(m_Text, runStart, pos - runStart);
            out.append(found->second);
            runStart = next;
        }
        pos = next;
    }
    out.append(m_Text, runStart, length - runStart);
    return String(std::move(out));
}

String String::DecodeHTMLEntities() const
{
    std::string out;
    out.reserve(m_Text.size());
    const uint32_t length = GetLength();
    uint32_t runStart = 0;
    for (uint32_t pos = 0; pos < length;)
    {
        uint32_t entityLength = 0;
        const uint32_t codePoint = DecodeCharacterEntity(m_Text.c_str() + pos, &entityLength);
        if (codePoint != 0)
        {
            out.append(m_Text, runStart, pos - runStart);
            char encoded[4];
            out.append(encoded, Utf8Encode(encoded, codePoint));
            pos += entityLength;
            runStart = pos;
        }
        else
        {
            pos = std::min(pos + CharLengthAt(pos, true), length);
        }
    }
    out.append(m_Text, runStart, length - runStart);
    return String(std::move(out));
}

// ---- Files ------------------------------------------------------------------------------------

bool String::LoadFromFile(const char* name, bool asGiven)
{
    IOFile file;
    if (!file.Open(name, e_IORead | (asGiven ? e_IOLiteralPath : 0u)))
        return false;
    const uint64_t size = file.GetSize();
    // Character positions are signed 32-bit.
    if (size > static_cast<uint64_t>(INT32_MAX))
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size != 0 && file.Read(bytes.data(), size) != size)
        return false;
    m_Text.swap(bytes);
    return true;
}

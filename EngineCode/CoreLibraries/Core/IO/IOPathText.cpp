#include "EngineCode/CoreLibraries/Core/IO/IOPathText.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstring>

namespace
{
constexpr uint32_t k_Replacement = 0xFFFD;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsContinuation(const unsigned char* p)
{
    // A terminating zero is not a continuation byte, so a cut sequence never reads past it.
    return (*p & 0xC0) == 0x80;
}

// One well-formed UTF-8 character at `p` (not at its terminator). Anything else is U+FFFD of
// length 1, so every byte is consumed exactly once and conversions stay in step.
uint32_t DecodeUtf8(const unsigned char* p, uint32_t& length)
{
    const unsigned char lead = p[0];
    length = 1;
    if (lead < 0x80)
        return lead;
    uint32_t needed;
    uint32_t codePoint;
    uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        needed = 1;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        needed = 2;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        needed = 3;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    }
    else
        return k_Replacement;
    for (uint32_t i = 1; i <= needed; ++i)
    {
        if (!IsContinuation(p + i))
            return k_Replacement;
        codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return k_Replacement;
    length = needed + 1;
    return codePoint;
}

uint32_t EncodeUtf8(char* out, uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}
} // namespace

uint32_t NormalizePath(char* path)
{
    if (path == nullptr)
        return 0;
    size_t read = 0;
    size_t write = 0;
    if (IsSeparator(path[0]) && IsSeparator(path[1]))
    {
        path[0] = path[1] = '/';
        read = write = 2;
        while (IsSeparator(path[read]))
            ++read;
    }
    for (; path[read] != '\0'; ++read)
    {
        const char c = IsSeparator(path[read]) ? '/' : path[read];
        if (c == '/' && write > 0 && path[write - 1] == '/')
            continue;
        path[write++] = c;
    }
    path[write] = '\0';
    return static_cast<uint32_t>(write);
}

std::string NormalizedPath(const char* path)
{
    std::string text = path ? path : "";
    text.resize(NormalizePath(text.data()));
    return text;
}

uint32_t Utf8ToUtf16(char16_t* destination, uint32_t capacity, const char* text)
{
    if (destination == nullptr || capacity == 0)
        return 0;
    uint32_t written = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p != 0)
    {
        uint32_t length;
        const uint32_t codePoint = DecodeUtf8(p, length);
        const uint32_t units = codePoint >= 0x10000 ? 2 : 1;
        if (written + units >= capacity) // the terminator needs one more unit
            break;
        if (units == 2)
        {
            const uint32_t v = codePoint - 0x10000;
            destination[written++] = static_cast<char16_t>(0xD800 + (v >> 10));
            destination[written++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
        else
            destination[written++] = static_cast<char16_t>(codePoint);
        p += length;
    }
    destination[written] = 0;
    return written;
}

uint32_t Utf16ToUtf8(char* destination, uint32_t capacity, const char16_t* text)
{
    if (destination == nullptr || capacity == 0)
        return 0;
    uint32_t written = 0;
    const char16_t* p = text ? text : u"";
    while (*p != 0 && capacity - written >= 5)
    {
        uint32_t codePoint = *p++;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*p++ - 0xDC00u);
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            codePoint = k_Replacement;
        written += EncodeUtf8(destination + written, codePoint);
    }
    destination[written] = '\0';
    return written;
}

uint32_t Utf16LengthOfUtf8(const char* text)
{
    uint32_t units = 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p != 0)
    {
        uint32_t length;
        units += DecodeUtf8(p, length) >= 0x10000 ? 2 : 1;
        p += length;
    }
    return units;
}

PathSplitter::PathSplitter(const char* path)
{
    const std::string text = path ? path : "";
    const size_t lastSeparator = text.find_last_of("/\\");
    const size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    m_directory = text.substr(0, nameStart);
    const std::string name = text.substr(nameStart);
    const size_t dot = name.rfind('.');
    m_fileName = dot == std::string::npos ? name : name.substr(0, dot);
    m_extension = dot == std::string::npos ? std::string() : name.substr(dot);
}

bool PathSplitter::PopDirectory(std::string* removed)
{
    if (m_directory.size() <= 1)
        return false;
    // The splitter keeps the folder's closing separator; an empty folder was refused above, so
    // the last character always exists.
    if (!IsSeparator(m_directory.back()))
        HandleAssert("(m_directory[m_directory.size()-1]=='/') || (m_directory[m_directory.size()-1]=='\\\\')",
                     "EngineCode/CoreLibraries/Core/IO/PathSplitter", 36, e_AssertSilent);
    size_t end = m_directory.size();
    while (end > 0 && IsSeparator(m_directory[end - 1]))
        --end;
    if (end == 0)
        return false;
    const size_t separator = m_directory.find_last_of("/\\", end - 1);
    if (separator == std::string::npos)
        return false;
    if (removed)
        *removed = m_directory.substr(separator + 1, end - separator - 1);
    m_directory.resize(separator + 1);
    return true;
}

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cstring>
#include <mutex>
#include <string>

void XmlInitialise()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { TiXmlBase::SetCondenseWhiteSpace(true); });
}

namespace
{
// Position after the first occurrence of `terminator` at or after `i`, or `length`.
size_t SkipPast(const char* text, size_t length, size_t i, const char* terminator)
{
    const size_t termLength = std::strlen(terminator);
    for (; i + termLength <= length; ++i)
    {
        if (std::memcmp(text + i, terminator, termLength) == 0)
            return i + termLength;
    }
    return length;
}
} // namespace

bool XmlDepthWithinLimit(const char* text, size_t length, uint32_t maxDepth)
{
    if (text == nullptr)
        return true;
    uint64_t depth = 0;
    size_t i = 0;
    while (i < length && text[i] != 0)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (next == '!')
        {
            if (length - i >= 4 && std::memcmp(text + i, "<!--", 4) == 0)
                i = SkipPast(text, length, i + 4, "-->");
            else if (length - i >= 9 && std::memcmp(text + i, "<![CDATA[", 9) == 0)
                i = SkipPast(text, length, i + 9, "]]>");
            else
                i = SkipPast(text, length, i + 2, ">");
            continue;
        }
        if (next == '?')
        {
            i = SkipPast(text, length, i + 2, ">");
            continue;
        }
        if (next == '/')
        {
            if (depth > 0)
                --depth;
            i = SkipPast(text, length, i + 2, ">");
            continue;
        }
        // An opening tag: count it, then walk its attributes to its end.
        if (++depth > maxDepth)
            return false;
        ++i;
        char quote = 0;
        while (i < length && text[i] != 0)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '/' && i + 1 < length && text[i + 1] == '>')
            {
                --depth;
                ++i;
                break;
            }
            else if (c == '>')
                break;
            ++i;
        }
        if (i < length)
            ++i;
    }
    return true;
}

namespace
{
bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsWith(const char* text, size_t length, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return at + n <= length && std::memcmp(text + at, prefix, n) == 0;
}

enum class Subset
{
    e_None,
    e_Closed,
    e_Unclosed,
};

// Whether the prolog's document type declaration has an internal subset ("[" ... "]"), and
// where it begins and ends (one past its "]"). Quoted literals, comments and processing
// instructions inside may hold "]" and ">", so they are stepped over whole.
Subset FindInternalSubset(const char* text, size_t length, size_t& begin, size_t& end)
{
    size_t i = 0;
    if (StartsWith(text, length, 0, "\xEF\xBB\xBF"))
        i = 3;
    // The prolog: white space, the declaration, comments and processing instructions.
    for (;;)
    {
        while (i < length && IsXmlSpace(text[i]))
            ++i;
        if (StartsWith(text, length, i, "<?"))
            i = SkipPast(text, length, i + 2, "?>");
        else if (StartsWith(text, length, i, "<!--"))
            i = SkipPast(text, length, i + 4, "-->");
        else
            break;
    }
    if (!StartsWith(text, length, i, "<!DOCTYPE"))
        return Subset::e_None;
    // The name and external identifier, up to the subset or the declaration's end.
    for (i += 9; i < length && text[i] != '[' && text[i] != '>'; ++i)
    {
        if (text[i] == '"' || text[i] == '\'')
        {
            const char quote[2] = {text[i], 0};
            i = SkipPast(text, length, i + 1, quote) - 1;
        }
    }
    if (i >= length || text[i] != '[')
        return Subset::e_None;
    begin = i;
    for (++i; i < length;)
    {
        const char c = text[i];
        if (c == ']')
        {
            end = i + 1;
            return Subset::e_Closed;
        }
        if (c == '"' || c == '\'')
        {
            const char quote[2] = {c, 0};
            i = SkipPast(text, length, i + 1, quote);
        }
        else if (StartsWith(text, length, i, "<!--"))
            i = SkipPast(text, length, i + 4, "-->");
        else if (StartsWith(text, length, i, "<?"))
            i = SkipPast(text, length, i + 2, "?>");
        else
            ++i;
    }
    return Subset::e_Unclosed;
}

// What follows the point where TinyXML stopped: only white space and comments may.
bool OnlySpaceAndCommentsFrom(const char* p)
{
    for (;;)
    {
        while (IsXmlSpace(*p))
            ++p;
        if (std::strncmp(p, "<!--", 4) != 0)
            return *p == 0;
        p = std::strstr(p + 4, "-->");
        if (p == nullptr)
            return false;
        p += 3;
    }
}
} // namespace

bool XmlParse(TiXmlDocument& document, const char* text)
{
    XmlInitialise();
    document.Clear();
    document.ClearError();
    if (text == nullptr)
        text = "";
    const size_t length = std::strlen(text);
    // TinyXML takes the first ">" inside an internal subset for the end of the declaration and
    // then stops without an error, leaving an empty document. The subset (declarations TinyXML
    // would not use) is blanked in a copy, keeping line breaks so that error rows stay true.
    std::string blanked;
    size_t subsetBegin = 0;
    size_t subsetEnd = 0;
    const Subset subset = FindInternalSubset(text, length, subsetBegin, subsetEnd);
    if (subset == Subset::e_Unclosed)
    {
        // TinyXML would read on after the first ">" inside it as if the declaration had ended.
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (subset == Subset::e_Closed)
    {
        blanked.assign(text, length);
        for (size_t i = subsetBegin; i < subsetEnd; ++i)
        {
            if (blanked[i] != '\n' && blanked[i] != '\r')
                blanked[i] = ' ';
        }
        text = blanked.c_str();
    }
    if (!XmlDepthWithinLimit(text, length))
    {
        // TinyXML's error ids are fixed; the generic one carries our description.
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    const char* stop = document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
    if (document.Error())
        return false;
    // TinyXML reports success for text it stopped reading early (anything after the root that
    // is no markup) and for a document of declarations and comments alone: both are failures.
    if (document.RootElement() == nullptr)
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    else if (stop != nullptr && !OnlySpaceAndCommentsFrom(stop))
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return !document.Error();
}

bool XmlLoadWholeFile(const char* path, IOBuffer& buffer)
{
    buffer.Clear(false);
    buffer.Seek(0, 0);
    IOFile file;
    if (path == nullptr || !file.Open(path, e_IORead | e_IOLiteralPath))
        return false;
    const uint64_t size = file.GetSize();
    if (!buffer.SetSize(size))
    {
        file.Close();
        return false;
    }
    const uint64_t got = size == 0 ? 0 : file.Read(buffer.GetData(), size);
    file.Close();
    if (got != size)
    {
        buffer.Clear(false);
        return false;
    }
    buffer.Seek(0, 0);
    return true;
}

bool XmlSaveAtomically(const char* path, const void* bytes, size_t count)
{
    IOFile file;
    if (path == nullptr || !file.Open(path, e_IOWrite | e_IOCreate | e_IOLiteralPath | e_IOSecureSave))
        return false;
    const bool written = count == 0 || file.Write(bytes, count) == count;
    const bool closed = file.Close();
    return written && closed;
}

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cstring>
#include <mutex>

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

bool XmlParse(TiXmlDocument& document, const char* text)
{
    XmlInitialise();
    document.Clear();
    document.ClearError();
    if (text == nullptr)
        text = "";
    if (!XmlDepthWithinLimit(text, std::strlen(text)))
    {
        // TinyXML's error ids are fixed; the generic one carries our description.
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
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

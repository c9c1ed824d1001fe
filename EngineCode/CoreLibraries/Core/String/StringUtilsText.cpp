// The standard-string helpers of StringUtils: names, paths, case, replacement, numbers,
// wildcards, markup and tokens.

#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int CompareFolded(std::string_view a, std::string_view b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int x = static_cast<unsigned char>(LowerAscii(a[i]));
        const int y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x - y;
    }
    return 0;
}

size_t LastSeparator(std::string_view path)
{
    return path.find_last_of("/\\");
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

namespace StringUtils
{
int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    const int result = CompareFolded(a, b, common);
    if (result != 0)
        return result;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int ComparePrefixNoCase(std::string_view a, std::string_view b)
{
    return CompareFolded(a, b, std::min(a.size(), b.size()));
}

std::string GetFileName(std::string_view path)
{
    const size_t separator = LastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string GetDirectory(std::string_view path)
{
    const size_t separator = LastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

std::string GetExtension(std::string_view path)
{
    const size_t separator = LastSeparator(path);
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string GetUrlHost(std::string_view url)
{
    const size_t scheme = url.find("//");
    const std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 2);
    // A ':' in the path or query is not a port: the host ends at whichever comes first.
    return std::string(rest.substr(0, rest.find_first_of(":/")));
}

std::string Right(std::string_view text, size_t count)
{
    return std::string(count >= text.size() ? text : text.substr(text.size() - count));
}

void ToLower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void ToUpper(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string ToLowerCopy(std::string text)
{
    ToLower(text);
    return text;
}

std::string ToUpperCopy(std::string text)
{
    ToUpper(text);
    return text;
}

uint32_t ReplaceChar(std::string& text, char from, char to)
{
    uint32_t count = 0;
    for (char& c : text)
    {
        if (c == from)
        {
            c = to;
            ++count;
        }
    }
    return count;
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return;
    for (size_t pos = 0; (pos = text.find(search, pos)) != std::string::npos; pos += replacement.size())
        text.replace(pos, search.size(), replacement);
}

int32_t ToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

double ToFloat(const char* text)
{
    return String::ToFloat(text);
}

double ParseDouble(const char* text, char** end)
{
    return String::ParseDouble(text, end);
}

std::string WildcardToRegex(std::string_view pattern)
{
    if (pattern.empty())
        return std::string();
    std::string regex = "^";
    auto appendInBracket = [&regex](char c)
    {
        if (c == '^' || c == '\\' || c == ']')
            regex.push_back('\\');
        regex.push_back(c);
    };
    for (const char c : pattern)
    {
        if (c == '*')
        {
            regex += ".*";
            continue;
        }
        regex.push_back('[');
        appendInBracket(LowerAscii(c));
        appendInBracket(UpperAscii(c));
        regex.push_back(']');
    }
    return regex;
}

std::string StripTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        if (text[pos] != '<')
        {
            out.push_back(text[pos++]);
            continue;
        }
        bool quoted = false;
        size_t close = pos + 1;
        for (; close < text.size(); ++close)
        {
            if (text[close] == '"')
                quoted = !quoted;
            else if (text[close] == '>' && !quoted)
                break;
        }
        if (close >= text.size())
        {
            // An unfinished tag is text, not markup.
            out.append(text.substr(pos));
            break;
        }
        pos = close + 1;
    }
    return out;
}

char* TrimInPlace(char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    while (length > 0)
    {
        const char c = text[length - 1];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            break;
        text[--length] = '\0';
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

const char* ReadToken(char* out, size_t capacity, const char* text)
{
    size_t stored = 0;
    auto finish = [&]()
    {
        if (capacity > 0)
            out[std::min(stored, capacity - 1)] = '\0';
    };
    if (out == nullptr)
        capacity = 0;
    if (text == nullptr)
    {
        finish();
        return nullptr;
    }
    while (IsWhiteSpace(*text))
        ++text;
    bool quoted = false;
    for (; *text != '\0'; ++text)
    {
        if (*text == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsWhiteSpace(*text))
            break;
        if (stored + 1 < capacity)
            out[stored] = *text;
        ++stored;
    }
    finish();
    return quoted ? nullptr : text;
}
} // namespace StringUtils

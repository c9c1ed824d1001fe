#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <string>

namespace
{
constexpr const char* k_StringUtilsFile = "EngineCode/CoreLibraries/Core/String/StringUtils";

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Strict base-10 parse of the whole text with 64-bit saturation: leading white space and one
// sign allowed, every byte must be consumed (an embedded zero byte fails).
bool ParseStrict64(const String& text, int64_t& out)
{
    if (text.IsEmpty())
        return false;
    const char* begin = text.c_str();
    char* stop = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &stop, 10);
    if (stop != begin + text.GetLength() || stop == begin)
        return false;
    out = value;
    return true;
}

int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <typename Element> bool ParseIntListImpl(const String& text, std::vector<Element>& out)
{
    out.clear();
    const std::string_view view = text.View();
    bool anyToken = false;
    size_t pos = 0;
    while (pos < view.size())
    {
        if (view[pos] == ',')
        {
            ++pos;
            continue;
        }
        const size_t comma = std::min(view.find(',', pos), view.size());
        int64_t value = 0;
        if (!ParseStrict64(String(view.substr(pos, comma - pos)), value))
            return false;
        out.push_back(static_cast<Element>(SaturateToInt32(value)));
        anyToken = true;
        pos = comma;
    }
    return anyToken;
}

locale_t GetCLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

template <typename Value> String FixedTwoDecimals(Value value, const char* suffix)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    String text(buffer, static_cast<size_t>(result.ptr - buffer));
    text += suffix;
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One "%d" of scanf: white space, an optional sign, digits. False when there are no digits or
// the number leaves the int range.
bool ScanInt(const char*& p, int64_t& value)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!IsAsciiDigit(*q))
        return false;
    int64_t v = 0;
    while (IsAsciiDigit(*q))
    {
        v = v * 10 + (*q++ - '0');
        if (v > static_cast<int64_t>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX)
        return false;
    value = v;
    p = q;
    return true;
}
} // namespace

// ---- Integers ---------------------------------------------------------------------------------

bool IsInteger(const String& text)
{
    int32_t value = 0;
    return TryParseInt(text, value);
}

bool TryParseInt(const String& text, int32_t& out)
{
    int64_t value = 0;
    if (!ParseStrict64(text, value))
        return false;
    out = SaturateToInt32(value);
    return true;
}

bool TryParseInt64(const String& text, int64_t& out)
{
    return ParseStrict64(text, out);
}

bool TryParseIntList(const String& text, std::vector<int32_t>& out)
{
    return ParseIntListImpl(text, out);
}

bool TryParseIntList(const String& text, std::vector<uint32_t>& out)
{
    return ParseIntListImpl(text, out);
}

bool IsIntList(const String& text)
{
    std::vector<int32_t> scratch;
    return TryParseIntList(text, scratch);
}

bool ParseIntOrFourCC(const String& text, int32_t& out)
{
    out = 0;
    const std::string_view view = text.View();
    if (view.empty())
        return true;
    bool decimal = true;
    for (size_t i = 0; i < view.size(); ++i)
    {
        if (!IsAsciiDigit(view[i]) && !(i == 0 && view[i] == '-'))
        {
            decimal = false;
            break;
        }
    }
    if (decimal)
    {
        // Saturating, so a long run of digits cannot overflow.
        const bool negative = view[0] == '-';
        int64_t value = 0;
        for (size_t i = negative ? 1 : 0; i < view.size(); ++i)
            value = std::min<int64_t>(value * 10 + (view[i] - '0'), static_cast<int64_t>(INT32_MAX) + 1);
        out = SaturateToInt32(negative ? -value : value);
        return true;
    }
    if (view.size() != 4)
        return false;
    int32_t code = 0;
    for (const char c : view)
        code = code * 256 + static_cast<int8_t>(c);
    out = code;
    return true;
}

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool ParseIntLenient(const char* begin, const char* end, int32_t& out)
{
    out = 0;
    if (begin == nullptr)
        return false;
    const char* p = begin;
    auto atEnd = [&p, end]() { return p >= end || *p == '\0'; };
    while (!atEnd() && IsSpaceOrTab(*p))
        ++p;
    if (atEnd())
        return false;
    int64_t sign = 1;
    if (*p == '+' || *p == '-')
    {
        sign = *p == '-' ? -1 : 1;
        ++p;
        if (atEnd())
            return false;
    }
    int64_t value = 0;
    bool anyDigit = false;
    while (!atEnd() && IsAsciiDigit(*p))
    {
        value = value * 10 + sign * (*p - '0');
        if (value > INT32_MAX || value < INT32_MIN)
            return false;
        anyDigit = true;
        ++p;
    }
    while (!atEnd())
    {
        if (!IsSpaceOrTab(*p))
            return false;
        ++p;
    }
    if (!anyDigit)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ParseIntArray(const char* begin, const char* end, int32_t* out, int32_t last)
{
    if (begin == nullptr || out == nullptr)
        return false;
    const char* p = begin;
    for (int32_t i = 0; p < end && i <= last; ++i)
    {
        while (p < end && IsSpaceOrTab(*p))
            ++p;
        const char* token = p;
        while (p < end && *p != '\0' && !IsSpaceOrTab(*p))
            ++p;
        if (!ParseIntLenient(token, p, out[i]))
            return false;
    }
    return true;
}

bool ParseFloatRange(const char* begin, const char* end, float& out)
{
    if (begin == nullptr || end <= begin)
        return false;
    // A heap copy: the range may be of any length.
    const std::string scratch(begin, static_cast<size_t>(end - begin));
    char* stop = nullptr;
    const double value = strtod_l(scratch.c_str(), &stop, GetCLocale());
    out = static_cast<float>(value);
    return stop != scratch.c_str() && stop == scratch.c_str() + scratch.size();
}

// ---- Hexadecimal ------------------------------------------------------------------------------

uint64_t ParseHex64(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] == '0' && text[1] == 'x')
        text += 2;
    uint64_t value = 0;
    for (int digit; (digit = HexValue(*text)) >= 0; ++text)
        value = (value << 4) | static_cast<uint64_t>(digit);
    return value;
}

bool HexToBytes(uint8_t* pData, const String& hex, uint32_t count)
{
    if (pData == nullptr)
    {
        HandleAssert("pData", k_StringUtilsFile, __LINE__, e_AssertSilent);
        return false;
    }
    if (hex.GetLength() != static_cast<uint64_t>(count) * 2)
        return false;
    const char* text = hex.c_str();
    for (uint32_t k = 0; k < count; ++k)
    {
        const int high = HexValue(text[2 * k]);
        const int low = HexValue(text[2 * k + 1]);
        if (high < 0 || low < 0)
            return false;
        pData[k] = static_cast<uint8_t>((high << 4) | low);
    }
    return true;
}

String FormatHex32(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08X", value);
    return String(buffer);
}

// ---- Number texts -----------------------------------------------------------------------------

String FormatIntWidth(int32_t value, uint32_t width, bool zeroFill)
{
    char buffer[512];
    // Wider than the buffer cannot be shown anyway; a huge width would make snprintf fail.
    width = std::min<uint32_t>(width, sizeof(buffer) - 1);
    char format[32] = "%d";
    if (width != 0)
        std::snprintf(format, sizeof(format), "%%%s%ud", zeroFill ? "0" : "", width);
    std::snprintf(buffer, sizeof(buffer), format, value);
    return String(buffer);
}

String FormatPercent(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return String("0%");
    return FixedTwoDecimals(static_cast<double>(part) * 100.0 / static_cast<double>(whole), "%");
}

String FormatByteSize(uint64_t bytes)
{
    const double n = static_cast<double>(bytes);
    if (bytes < 1024ull)
        return FixedTwoDecimals(n, "B");
    if (bytes < 1048576ull)
        return FixedTwoDecimals(n / 1024.0, "KB");
    if (bytes < 1073741824ull)
        return FixedTwoDecimals(n / 1048576.0, "MB");
    if (bytes < 1099511627776ull)
        return FixedTwoDecimals(n / 1073741824.0, "GB");
    return FixedTwoDecimals(n / 1099511627776.0, "TB");
}

String FormatDuration(int64_t seconds)
{
    std::string text;
    struct Unit
    {
        int64_t size;
        const char* one;
        const char* many;
    };
    static constexpr Unit k_Units[] = {
        {86400, " day, ", " days, "}, {3600, " hour, ", " hours, "}, {60, " minute, ", " minutes, "}};
    for (const Unit& unit : k_Units)
    {
        const int64_t count = seconds / unit.size;
        if (count != 0)
        {
            text += std::to_string(count);
            text += count == 1 ? unit.one : unit.many;
            seconds -= count * unit.size;
        }
    }
    text += std::to_string(seconds);
    text += seconds == 1 ? " second" : " seconds";
    return String(std::move(text));
}

// ---- Time -------------------------------------------------------------------------------------

int64_t ParseDateTime(const String& text, int64_t& out)
{
    // month, day, year, hour, minute, second and the literal that follows each in the pattern
    // "%d/%d/%d %d:%d:%d" (' ' matches any run of white space, as in scanf).
    int64_t fields[6] = {1, 1, 1970, 0, 0, 0};
    static constexpr char k_After[6] = {'/', '/', ' ', ':', ':', '\0'};
    const char* p = text.c_str();
    for (int i = 0; i < 6; ++i)
    {
        if (!ScanInt(p, fields[i]))
            break;
        if (k_After[i] == ' ')
        {
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
        }
        else if (k_After[i] != '\0')
        {
            if (*p != k_After[i])
                break;
            ++p;
        }
    }
    int64_t year = fields[2];
    if (year < 1970)
        year += 100;
    std::tm local{};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(fields[0] - 1);
    local.tm_mday = static_cast<int>(fields[1]);
    local.tm_hour = static_cast<int>(fields[3]);
    local.tm_min = static_cast<int>(fields[4]);
    local.tm_sec = static_cast<int>(fields[5]);
    local.tm_isdst = -1;
    if (year - 1900 < INT_MIN || year - 1900 > INT_MAX)
        return -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return -1;
    if (seconds > INT64_MAX / 1000 || seconds < INT64_MIN / 1000)
        return -1;
    out = static_cast<int64_t>(seconds) * 1000;
    return out;
}

// ---- Paths ------------------------------------------------------------------------------------

String JoinPath(const String& dir, const String& name)
{
    if (dir.IsEmpty())
        return name;
    std::string result = dir.GetStdString();
    const bool dirEnds = IsSeparator(result.back());
    const bool nameStarts = !name.IsEmpty() && IsSeparator(name.GetData()[0]);
    if (!dirEnds && !nameStarts)
        result.push_back('/');
    else if (dirEnds && nameStarts)
        result.pop_back();
    result.append(name.View());
    return String(std::move(result));
}

String EnsureTrailingSlash(const String& path)
{
    if (path.IsEmpty())
        return String("/");
    if (IsSeparator(path.View().back()))
        return path;
    return path + String("/");
}

bool StripBasePath(const String& base, const String& path, String& out)
{
    out.Clear();
    std::string baseCopy = base.GetStdString();
    std::string pathCopy = path.GetStdString();
    std::replace(baseCopy.begin(), baseCopy.end(), '\\', '/');
    std::replace(pathCopy.begin(), pathCopy.end(), '\\', '/');
    if (pathCopy.size() < baseCopy.size())
        return false;
    auto lowerAscii = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < baseCopy.size(); ++i)
    {
        if (lowerAscii(baseCopy[i]) != lowerAscii(pathCopy[i]))
            return false;
    }
    out = String(pathCopy.substr(baseCopy.size()));
    return true;
}

String SplitFirst(String& text, char separator)
{
    const std::string_view view = text.View();
    const size_t at = view.find(separator);
    if (at == std::string_view::npos)
    {
        String whole;
        whole.Swap(text);
        return whole;
    }
    String before(view.substr(0, at));
    String after(view.substr(at + 1));
    text.Swap(after);
    return before;
}

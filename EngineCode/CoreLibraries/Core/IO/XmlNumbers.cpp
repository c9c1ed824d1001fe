#include "EngineCode/CoreLibraries/Core/IO/XmlNumbers.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

int32_t XmlDecimalPrefix(const char* text, bool* overflow)
{
    if (overflow != nullptr)
        *overflow = false;
    if (text == nullptr)
        return 0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    bool saturated = false;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        if (!saturated)
        {
            value = value * 10 + (*text - '0');
            if (value > int64_t{INT32_MAX} + 1)
                saturated = true;
        }
    }
    if (negative)
        value = -value;
    if (saturated || value > INT32_MAX || value < INT32_MIN)
    {
        if (overflow != nullptr)
            *overflow = true;
        return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

double XmlLeadingNumber(const char* text)
{
    if (text == nullptr)
        return 0.0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Only digits or a point followed by a digit start a number ("inf" and "nan" do not).
    if (!(*text >= '0' && *text <= '9') && !(*text == '.' && text[1] >= '0' && text[1] <= '9'))
        return 0.0;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    std::from_chars(text, end, value, std::chars_format::general);
    return negative ? -value : value;
}

bool XmlScanNumber(const char* text, double& out)
{
    if (text == nullptr)
        return false;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    if (result.ptr == text)
        return false;
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large reads as infinity, too small as 0 (a negative exponent tells which).
        const std::string_view number(text, static_cast<size_t>(result.ptr - text));
        const bool tiny = number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    out = negative ? -value : value;
    return true;
}

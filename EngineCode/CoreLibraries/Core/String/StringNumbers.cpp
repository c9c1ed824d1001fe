// Number texts of String: parsing and printing floats, the user's digit grouping and Roman
// numerals.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace
{
locale_t GetCNumericLocale()
{
    // Built once and kept for the process: parsing must not follow the user's decimal comma.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Owns a locale object for the duration of one call.
class UserNumericLocale
{
public:
    UserNumericLocale() : m_Locale(newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {}
    ~UserNumericLocale()
    {
        if (m_Locale != static_cast<locale_t>(0))
            freelocale(m_Locale);
    }
    UserNumericLocale(const UserNumericLocale&) = delete;
    UserNumericLocale& operator=(const UserNumericLocale&) = delete;

    locale_t Get() const { return m_Locale; }

private:
    locale_t m_Locale;
};

bool IsAscii(std::string_view text)
{
    for (const char c : text)
    {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}
} // namespace

double String::ToFloat(const char* text)
{
    return ParseDouble(text, nullptr);
}

double String::ParseDouble(const char* text, char** end)
{
    if (text == nullptr)
    {
        if (end != nullptr)
            *end = nullptr;
        return 0.0;
    }
    return strtod_l(text, end, GetCNumericLocale());
}

String String::FromFloat(float value)
{
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    return String(buffer, static_cast<size_t>(result.ptr - buffer));
}

String String::FormatGroupedWith(int32_t value, std::string_view thousandsSeparator, std::string_view grouping)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    std::string_view text(digits, static_cast<size_t>(result.ptr - digits));
    std::string sign;
    if (!text.empty() && text.front() == '-')
    {
        sign = "-";
        text.remove_prefix(1);
    }
    if (thousandsSeparator.empty() || grouping.empty())
        return String(sign.append(text));

    // Cut groups from the right: each grouping byte is one group's size, the last one repeats,
    // CHAR_MAX or a non-positive size leaves the remaining digits as one group.
    std::vector<std::string_view> groups;
    size_t remaining = text.size();
    size_t index = 0;
    int size = static_cast<signed char>(grouping[0]);
    while (remaining > 0)
    {
        if (size <= 0 || size == CHAR_MAX || static_cast<size_t>(size) >= remaining)
        {
            groups.push_back(text.substr(0, remaining));
            break;
        }
        groups.push_back(text.substr(remaining - static_cast<size_t>(size), static_cast<size_t>(size)));
        remaining -= static_cast<size_t>(size);
        if (index + 1 < grouping.size())
            size = static_cast<signed char>(grouping[++index]);
    }
    std::string out = sign;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
    {
        if (group != groups.rbegin())
            out.append(thousandsSeparator);
        out.append(*group);
    }
    return String(std::move(out));
}

String String::FormatGrouped(int32_t value)
{
    const UserNumericLocale user;
    if (user.Get() == static_cast<locale_t>(0))
        return FormatGroupedWith(value, {}, {});
    const char* separator = nl_langinfo_l(THOUSANDS_SEP, user.Get());
    const char* grouping = nl_langinfo_l(GROUPING, user.Get());
    const char* codeset = nl_langinfo_l(CODESET, user.Get());
    if (separator == nullptr || grouping == nullptr)
        return FormatGroupedWith(value, {}, {});
    // The separator is in the locale's character set; only ASCII or UTF-8 can go into a String.
    const bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    if (!utf8 && !IsAscii(separator))
        return FormatGroupedWith(value, {}, {});
    return FormatGroupedWith(value, separator, grouping);
}

String String::ToRoman(int32_t value)
{
    struct Numeral
    {
        int32_t value;
        const char* letters;
    };
    static constexpr Numeral k_Numerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                             {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                             {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string out;
    for (const Numeral& numeral : k_Numerals)
    {
        if (value <= 0)
            break;
        while (value >= numeral.value)
        {
            out += numeral.letters;
            value -= numeral.value;
        }
    }
    return String(std::move(out));
}

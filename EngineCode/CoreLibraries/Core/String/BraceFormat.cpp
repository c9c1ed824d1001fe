#include "EngineCode/CoreLibraries/Core/String/BraceFormat.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

BraceArg::BraceArg(const String& text) : m_Kind(Kind::Text), m_Text(text.c_str()) {}

namespace
{
constexpr uint32_t k_MaxNumberWidth = 256;
constexpr uint32_t k_DefaultPrecision = 5;
// More fraction digits than a double holds only repeat zeros; the cap keeps the loops short.
constexpr uint32_t k_MaxPrecision = 64;
// Widths and precisions saturate here while they are read.
constexpr uint32_t k_MaxOption = 1u << 20;

// Appends to the caller's buffer, keeping the last byte for the terminator.
class Output
{
public:
    Output(char* buffer, size_t capacity, size_t start) : m_Buffer(buffer), m_Capacity(capacity), m_Pos(start) {}

    bool IsFull() const { return m_Pos + 1 >= m_Capacity; }
    void Put(char c)
    {
        if (!IsFull())
            m_Buffer[m_Pos++] = c;
    }
    void Put(std::string_view text)
    {
        for (const char c : text)
        {
            if (IsFull())
                return;
            m_Buffer[m_Pos++] = c;
        }
    }
    void Repeat(char c, size_t count)
    {
        for (size_t i = 0; i < count && !IsFull(); ++i)
            m_Buffer[m_Pos++] = c;
    }
    size_t Finish()
    {
        m_Buffer[m_Pos] = '\0';
        return m_Pos;
    }

private:
    char* m_Buffer;
    size_t m_Capacity;
    size_t m_Pos;
};

struct Options
{
    uint32_t width = 0;
    uint32_t precision = k_DefaultPrecision;
    bool right = false;
    bool zero = false;
    char type = 0;
};

Options ParseOptions(std::string_view text)
{
    Options options;
    options.type = text.empty() ? 0 : text.back();
    bool inPrecision = false;
    for (const char c : text)
    {
        if (c >= '0' && c <= '9')
        {
            uint32_t& target = inPrecision ? options.precision : options.width;
            target = std::min(target * 10 + static_cast<uint32_t>(c - '0'), k_MaxOption);
            continue;
        }
        inPrecision = false;
        if (c == '.')
        {
            inPrecision = true;
            options.precision = 0;
        }
        else if (c == 'R')
        {
            options.right = true;
        }
        else if (c == 'Z')
        {
            options.zero = true;
        }
    }
    return options;
}

// Pads `text` with spaces to `width`, in front when right-aligned, else behind.
void PutPadded(Output& out, std::string_view text, size_t width, bool right)
{
    const size_t padding = width > text.size() ? width - text.size() : 0;
    if (right)
        out.Repeat(' ', padding);
    out.Put(text);
    if (!right)
        out.Repeat(' ', padding);
}

// A number's digits with an optional '-': zeros go between the sign and the digits (the sign
// outside the width); spaces pad the whole field.
void PutNumber(Output& out, bool negative, std::string_view digits, uint32_t width, const Options& options)
{
    width = std::min(width, k_MaxNumberWidth);
    if (options.zero)
    {
        if (negative)
            out.Put('-');
        out.Repeat('0', width > digits.size() ? width - digits.size() : 0);
        out.Put(digits);
        return;
    }
    const size_t length = digits.size() + (negative ? 1 : 0);
    const size_t padding = width > length ? width - length : 0;
    if (options.right)
        out.Repeat(' ', padding);
    if (negative)
        out.Put('-');
    out.Put(digits);
    if (!options.right)
        out.Repeat(' ', padding);
}

std::string_view Digits(char* buffer, size_t size, uint64_t value, int base)
{
    const auto result = std::to_chars(buffer, buffer + size, value, base);
    for (char* p = buffer; p != result.ptr; ++p)
        *p = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The unsigned form of an integer argument: a 32-bit signed value keeps only its 32 bits.
uint64_t UnsignedValue(const BraceArg& arg)
{
    if (arg.GetKind() == BraceArg::Kind::Signed && arg.Is32Bit())
        return static_cast<uint32_t>(arg.GetSigned());
    return arg.GetUnsigned();
}

int64_t TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Integer arguments as they are; a double truncated toward zero. False for texts.
bool IntegerOf(const BraceArg& arg, bool& negative, uint64_t& magnitude, uint64_t& asUnsigned)
{
    switch (arg.GetKind())
    {
    case BraceArg::Kind::Signed:
    {
        const int64_t v = arg.GetSigned();
        negative = v < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        asUnsigned = UnsignedValue(arg);
        return true;
    }
    case BraceArg::Kind::Unsigned:
    case BraceArg::Kind::Pointer:
        negative = false;
        magnitude = arg.GetUnsigned();
        asUnsigned = magnitude;
        return true;
    case BraceArg::Kind::Double:
    {
        const int64_t v = TruncateToInt64(arg.GetDouble());
        negative = v < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        asUnsigned = static_cast<uint64_t>(v);
        return true;
    }
    case BraceArg::Kind::Text:
        break;
    }
    return false;
}

void PutFixed(Output& out, double value, const Options& options)
{
    if (!std::isfinite(value))
    {
        PutPadded(out, std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf", options.width, options.right);
        return;
    }
    const uint32_t precision = std::min(options.precision, k_MaxPrecision);
    const double half = 0.5 * std::pow(10.0, -static_cast<double>(precision));
    const double rounded = value < 0 ? value - half : value + half;
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);
    const double integerPart = std::trunc(magnitude);

    // Fixed notation of an integral double is exact at any magnitude (at most 309 digits).
    char integerDigits[320];
    const auto result =
        std::to_chars(integerDigits, integerDigits + sizeof(integerDigits), integerPart, std::chars_format::fixed, 0);
    const std::string_view digits(integerDigits, static_cast<size_t>(result.ptr - integerDigits));

    if (precision == 0)
    {
        // The rounded integer as a number field, then ".0".
        PutNumber(out, negative && integerPart != 0.0, digits, options.width, options);
        out.Put(".0");
        return;
    }

    // The integer part is always padded in front; the sign stays even when it is 0.
    const uint32_t width = std::min(options.width, k_MaxNumberWidth);
    const size_t length = digits.size() + (negative && !options.zero ? 1 : 0);
    if (options.zero)
    {
        if (negative)
            out.Put('-');
        out.Repeat('0', width > digits.size() ? width - digits.size() : 0);
    }
    else
    {
        out.Repeat(' ', width > length ? width - length : 0);
        if (negative)
            out.Put('-');
    }
    out.Put(digits);
    out.Put('.');
    double fraction = magnitude - integerPart;
    for (uint32_t i = 0; i < precision && !out.IsFull(); ++i)
    {
        fraction *= 10.0;
        const int digit = std::clamp(static_cast<int>(fraction), 0, 9);
        out.Put(static_cast<char>('0' + digit));
        fraction -= digit;
    }
}

void Render(Output& out, const BraceArg& arg, const Options& options)
{
    char buffer[72];
    bool negative = false;
    uint64_t magnitude = 0;
    uint64_t asUnsigned = 0;
    switch (options.type)
    {
    case 's':
        if (arg.GetKind() == BraceArg::Kind::Text && arg.GetText() != nullptr)
            PutPadded(out, arg.GetText(), options.width, options.right);
        return;
    case 'c':
        if (IntegerOf(arg, negative, magnitude, asUnsigned))
        {
            const char c = static_cast<char>(asUnsigned & 0xFF);
            PutPadded(out, std::string_view(&c, 1), options.width, options.right);
        }
        return;
    case 'd':
    case 'l':
        if (IntegerOf(arg, negative, magnitude, asUnsigned))
            PutNumber(out, negative, Digits(buffer, sizeof(buffer), magnitude, 10), options.width, options);
        return;
    case 'u':
    case 'x':
    case 'b':
        if (IntegerOf(arg, negative, magnitude, asUnsigned))
        {
            const int base = options.type == 'u' ? 10 : options.type == 'x' ? 16 : 2;
            PutNumber(out, false, Digits(buffer, sizeof(buffer), asUnsigned, base), options.width, options);
        }
        return;
    case 'p':
        if (IntegerOf(arg, negative, magnitude, asUnsigned))
        {
            const std::string_view digits = Digits(buffer, sizeof(buffer), asUnsigned, 16);
            out.Repeat('0', 16 - digits.size());
            out.Put(digits);
        }
        return;
    case 'f':
        if (arg.GetKind() == BraceArg::Kind::Double)
            PutFixed(out, arg.GetDouble(), options);
        else if (arg.GetKind() == BraceArg::Kind::Signed)
            PutFixed(out, static_cast<double>(arg.GetSigned()), options);
        else if (arg.GetKind() == BraceArg::Kind::Unsigned)
            PutFixed(out, static_cast<double>(arg.GetUnsigned()), options);
        return;
    default:
        return;
    }
}

int IndexOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return 10 + (c - 'A');
    return -1;
}
} // namespace

int BraceFormatArgs(char* buffer, size_t capacity, const char* format, const BraceArg* args, size_t argCount)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    if (format == nullptr)
        format = "";
    size_t start = 0;
    if (std::strncmp(format, "{+}", 3) == 0)
    {
        // Extend the text already in the buffer; an unterminated buffer is cut to fit one.
        start = std::min(strnlen(buffer, capacity), capacity - 1);
        format += 3;
    }
    Output out(buffer, capacity, start);
    const char* p = format;
    while (*p != '\0' && !out.IsFull())
    {
        if (*p != '{')
        {
            out.Put(*p++);
            continue;
        }
        if (p[1] == '{')
        {
            out.Put('{');
            p += 2;
            continue;
        }
        const int index = p[1] == '\0' ? -1 : IndexOf(p[1]);
        if (index < 0)
        {
            out.Put(*p++);
            continue;
        }
        const char* close = std::strchr(p + 2, '}');
        if (close == nullptr)
        {
            out.Put(p);
            break;
        }
        const Options options = ParseOptions(std::string_view(p + 2, static_cast<size_t>(close - (p + 2))));
        if (static_cast<size_t>(index) < argCount && args != nullptr)
            Render(out, args[index], options);
        p = close + 1;
    }
    return static_cast<int>(out.Finish());
}

// Text forms of Variant: the display text, the storable text and the parser that reads the
// storable text back. All number text is locale-free ("." decimal point whatever the process
// locale is).

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"

#include <charconv>
#include <cstdlib>
#include <locale.h>

using namespace variantinternal;

namespace
{
// "%f": six decimals, round to nearest, "inf"/"nan" spelled as the C library does.
void AppendFixed(String& out, double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.Append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void AppendSigned(String& out, int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.Append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void AppendUnsigned(String& out, uint32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.Append(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Appends "name(v0,v1,...)".
template <typename T, size_t N, typename AppendFunction>
String FormatCall(const char* name, const T (&values)[N], AppendFunction append)
{
    String out(name);
    out += '(';
    for (size_t i = 0; i < N; ++i)
    {
        if (i != 0)
            out += ',';
        append(out, values[i]);
    }
    out += ')';
    return out;
}

void AppendFloatValue(String& out, float value)
{
    AppendFixed(out, static_cast<double>(value));
}
void AppendIntValue(String& out, int32_t value)
{
    AppendSigned(out, value);
}

// ---------------------------------------------------------------------------------------------
// A small C-scan matcher for the fixed forms "Name(%f,%f)" and the like: literal characters
// must match exactly, each conversion skips leading white space and takes the longest valid
// number, and the match stops at the first failure. Returns the number of conversions made;
// anything after the last one is ignored.

locale_t CLocale()
{
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_Locale;
}

struct Conversion
{
    char kind; // 'f' float, 'd' signed 32-bit, 'u' unsigned 32-bit
    void* out;
};

// `pattern` alternates literal text and '%' markers; the markers take the conversions in order.
int ScanPattern(const char* text, const char* pattern, const Conversion* conversions)
{
    int converted = 0;
    const char* p = text;
    for (const char* f = pattern; *f != '\0'; ++f)
    {
        if (*f != '%')
        {
            if (*p != *f)
                return converted;
            ++p;
            continue;
        }
        const Conversion& c = conversions[converted];
        char* end = nullptr;
        if (c.kind == 'f')
        {
            const float value = strtof_l(p, &end, CLocale());
            if (end == p)
                return converted;
            *static_cast<float*>(c.out) = value;
        }
        else if (c.kind == 'd')
        {
            const long long value = strtoll_l(p, &end, 10, CLocale());
            if (end == p)
                return converted;
            *static_cast<int32_t*>(c.out) = static_cast<int32_t>(value);
        }
        else
        {
            const unsigned long long value = strtoull_l(p, &end, 10, CLocale());
            if (end == p)
                return converted;
            *static_cast<uint32_t*>(c.out) = static_cast<uint32_t>(value);
        }
        p = end;
        ++converted;
    }
    return converted;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%30[^, \t)]": one to 30 characters that are none of comma, blank, tab and ")".
bool ScanPointToken(const char*& p, std::string& token)
{
    token.clear();
    while (token.size() < 30 && *p != '\0' && *p != ',' && *p != ' ' && *p != '\t' && *p != ')')
        token += *p++;
    return !token.empty();
}

float PointCoordinate(const std::string& token)
{
    if (token.compare(0, 9, "COORD_MAX") == 0)
        return 160000.0f;
    return strtof_l(token.c_str(), nullptr, CLocale());
}

// The text after "Point" matched against "( %30[^, \t)] , %30[^, \t)] )"; (0, 0) unless both
// tokens were taken.
Point ParsePoint(const char* p)
{
    std::string first;
    std::string second;
    if (*p++ != '(')
        return Point();
    while (IsSpace(*p))
        ++p;
    if (!ScanPointToken(p, first))
        return Point();
    while (IsSpace(*p))
        ++p;
    if (*p++ != ',')
        return Point();
    while (IsSpace(*p))
        ++p;
    if (!ScanPointToken(p, second))
        return Point();
    return Point(PointCoordinate(first), PointCoordinate(second));
}

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

String Variant::ToString() const
{
    String out;
    switch (m_Type)
    {
    case T_VOID:
        return String("void");
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
        AppendSigned(out, m_Type == T_INT64 ? GetInt64() : GetInt32());
        return out;
    case T_BOOL:
        return String(GetBool() ? "true" : "false");
    case T_FLOAT:
    case T_DOUBLE:
        AppendFixed(out, GetDouble());
        return out;
    case T_STRING:
        return String(TerminatedText(*this).c_str());
    case T_ARCHIVE:
        return String("[Archive]");
    default:
        return out;
    }
}

bool Variant::ToTextForm(String& out) const
{
    switch (m_Type)
    {
    case T_VOID:
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
    case T_BOOL:
    case T_FLOAT:
    case T_DOUBLE:
        out = ToString();
        return true;
    case T_STRING:
    {
        // Inner quotes are not escaped: the reader drops the first and the last character.
        String text("\"");
        text += TerminatedText(*this).c_str();
        text += '"';
        out = std::move(text);
        return true;
    }
    case T_IRECT:
    {
        const IRect r = GetIRect();
        const int32_t values[] = {r.left, r.top, r.right, r.bottom};
        out = FormatCall("IRect", values, AppendIntValue);
        return true;
    }
    case T_IPOINT:
    {
        const IPoint p = GetIPoint();
        const int32_t values[] = {p.x, p.y};
        out = FormatCall("IPoint", values, AppendIntValue);
        return true;
    }
    case T_RECT:
    {
        const Rect r = GetRect();
        const float values[] = {r.left, r.top, r.right, r.bottom};
        out = FormatCall("Rect", values, AppendFloatValue);
        return true;
    }
    case T_POINT:
    {
        const Point p = GetPoint();
        const float values[] = {p.x, p.y};
        out = FormatCall("Point", values, AppendFloatValue);
        return true;
    }
    case T_IDENTITY:
    {
        const ID32 id = GetID32();
        const uint32_t values[] = {id.GetType(), id.GetInstance()};
        out = FormatCall("Identity", values, AppendUnsigned);
        return true;
    }
    case T_VECTOR3:
    {
        const Vector3 v = GetVector3();
        const float values[] = {v.x, v.y, v.z};
        out = FormatCall("Vector3", values, AppendFloatValue);
        return true;
    }
    case T_RESOURCEID:
    {
        // The suffix has no text form; it reads back as zero.
        const ResourceId id = GetResourceID();
        const uint32_t values[] = {id.GetType(), id.GetInstance()};
        out = FormatCall("ResourceID", values, AppendUnsigned);
        return true;
    }
    default:
        return false;
    }
}

bool Variant::FromString(const char* text)
{
    if (text == nullptr)
        text = "";

    if (EqualsNoCase(text, "false"))
    {
        SetBool(false);
        return true;
    }
    if (EqualsNoCase(text, "true"))
    {
        SetBool(true);
        return true;
    }

    // Number: an optional sign or a "0x" prefix, then only digits (and one "." in decimal).
    {
        const char* body = text;
        bool hex = false;
        if (*body == '+' || *body == '-')
            ++body;
        else if (body[0] == '0' && body[1] == 'x')
        {
            hex = true;
            body += 2;
        }
        bool isNumber = true;
        bool sawDot = false;
        for (const char* p = body; *p != '\0'; ++p)
        {
            if (hex ? IsHexDigit(*p) : IsDecimalDigit(*p))
                continue;
            if (*p == '.' && !hex && !sawDot)
            {
                sawDot = true;
                continue;
            }
            isNumber = false;
            break;
        }
        if (isNumber)
        {
            if (sawDot)
            {
                SetFloat(ScanFloat(text));
                return true;
            }
            const int64_t value =
                hex ? static_cast<int64_t>(strtoull_l(body, nullptr, 16, CLocale())) : ScanDecimalSigned(text);
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
                SetInt32(static_cast<int32_t>(value));
            else
                SetInt64(value);
            return true;
        }
    }

    if (text[0] == '"')
    {
        const size_t length = std::strlen(text);
        if (length < 3)
            SetString("");
        else
            SetString(String(text + 1, length - 2));
        return true;
    }

    {
        float values[4] = {};
        const Conversion conversions[] = {{'f', &values[0]}, {'f', &values[1]}, {'f', &values[2]}, {'f', &values[3]}};
        if (ScanPattern(text, "Rect(%,%,%,%)", conversions) == 4)
        {
            SetRect(Rect(values[0], values[1], values[2], values[3]));
            return true;
        }
    }

    if (StartsWith(text, "Point("))
    {
        SetPoint(ParsePoint(text + 5));
        return true;
    }

    {
        uint32_t values[2] = {};
        const Conversion conversions[] = {{'u', &values[0]}, {'u', &values[1]}};
        if (ScanPattern(text, "Identity(%,%)", conversions) == 2)
        {
            SetID32(ID32(values[0], values[1]));
            return true;
        }
        if (ScanPattern(text, "ResourceID(%,%)", conversions) == 2)
        {
            SetResourceID(ResourceId(values[0], values[1]));
            return true;
        }
    }

    {
        float values[3] = {};
        const Conversion conversions[] = {{'f', &values[0]}, {'f', &values[1]}, {'f', &values[2]}};
        if (ScanPattern(text, "Vector3(%,%,%)", conversions) == 3)
        {
            SetVector3(Vector3(values[0], values[1], values[2]));
            return true;
        }
    }

    {
        int32_t values[4] = {};
        const Conversion conversions[] = {{'d', &values[0]}, {'d', &values[1]}, {'d', &values[2]}, {'d', &values[3]}};
        if (ScanPattern(text, "IRect(%,%,%,%)", conversions) == 4)
        {
            SetIRect(IRect(values[0], values[1], values[2], values[3]));
            return true;
        }
        if (ScanPattern(text, "IPoint(%,%)", conversions) == 2)
        {
            SetIPoint(IPoint(values[0], values[1]));
            return true;
        }
    }

    if (EqualsNoCase(text, "void"))
    {
        Clear();
        return true;
    }

    SetString(text);
    return true;
}

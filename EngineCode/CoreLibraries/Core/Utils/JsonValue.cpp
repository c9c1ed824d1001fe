#include "EngineCode/CoreLibraries/Core/Utils/JsonValue.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <charconv>
#include <cmath>

namespace Json
{
namespace
{
constexpr double k_TwoPow31 = 2147483648.0;
constexpr double k_TwoPow32 = 4294967296.0;
constexpr double k_TwoPow63 = 9223372036854775808.0;
constexpr double k_TwoPow64 = 18446744073709551616.0;
constexpr int32_t k_Int32Indefinite = INT32_MIN;
constexpr int64_t k_Int64Indefinite = INT64_MIN;

// Truncation toward zero when the result lies in [lower, upper), else nothing: the caller
// supplies the fixed "does not fit" answer. NaN fails both comparisons.
bool TruncationFits(double value, double lowerInclusive, double upperExclusive)
{
    const double t = std::trunc(value);
    return t >= lowerInclusive && t < upperExclusive;
}

int64_t TruncateToInt64(double value)
{
    return TruncationFits(value, -k_TwoPow63, k_TwoPow63) ? static_cast<int64_t>(value) : k_Int64Indefinite;
}

int32_t TruncateToInt32(double value)
{
    return TruncationFits(value, -k_TwoPow31, k_TwoPow31) ? static_cast<int32_t>(value) : k_Int32Indefinite;
}

void AppendValue(std::string& out, const JsonValue& value);

// The element vector is open to callers, so an empty Ptr may still turn up there.
void AppendElement(std::string& out, const Ptr<JsonValue>& value)
{
    if (value)
        AppendValue(out, *value);
    else
        out += "null";
}

void AppendEscapedChar(std::string& out, uint32_t c)
{
    switch (c)
    {
    case 8:
        out += "\\b";
        return;
    case 9:
        out += "\\t";
        return;
    case 10:
        out += "\\n";
        return;
    case 12:
        out += "\\f";
        return;
    case 13:
        out += "\\r";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    if (c < 0x20)
    {
        // The other control characters may not appear raw inside a JSON string.
        static const char k_Hex[] = "0123456789abcdef";
        out += "\\u00";
        out += k_Hex[c >> 4];
        out += k_Hex[c & 0xF];
        return;
    }
    // A value without a UTF-8 form (a surrogate, beyond U+10FFFF) is written as U+FFFD, which
    // keeps the text valid for the receiver.
    char bytes[4];
    out.append(bytes, Utf8Encode(bytes, c));
}

void AppendString(std::string& out, const String& text)
{
    out.reserve(out.size() + text.GetLength() + 2);
    out += '"';
    const String::const_iterator end = text.end();
    for (String::const_iterator it = text.begin(); it.GetPosition() < end.GetPosition(); ++it)
        AppendEscapedChar(out, *it);
    out += '"';
}

void AppendDouble(std::string& out, double value)
{
    if (!std::isfinite(value))
    {
        out += "null";
        return;
    }
    // "%f" of the largest double has 309 integer digits.
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.append(buffer, r.ptr);
}

void AppendNumber(std::string& out, const JsonNumber& number)
{
    if (number.IsFloat())
    {
        AppendDouble(out, number.GetDouble());
        return;
    }
    char buffer[32];
    const std::to_chars_result r = number.IsUnsigned()
                                       ? std::to_chars(buffer, buffer + sizeof(buffer), number.GetUInt64())
                                       : std::to_chars(buffer, buffer + sizeof(buffer), number.GetInt64());
    out.append(buffer, r.ptr);
}

void AppendValue(std::string& out, const JsonValue& value)
{
    switch (value.GetType())
    {
    case e_Object:
    {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : static_cast<const JsonObject&>(value).GetMembers())
        {
            if (!first)
                out += ", ";
            first = false;
            AppendString(out, key->GetText());
            out += ':';
            AppendElement(out, member);
        }
        out += '}';
        return;
    }
    case e_Array:
    {
        out += '[';
        bool first = true;
        for (const Ptr<JsonValue>& element : static_cast<const JsonArray&>(value).GetElements())
        {
            if (!first)
                out += ", ";
            first = false;
            AppendElement(out, element);
        }
        out += ']';
        return;
    }
    case e_String:
        AppendString(out, static_cast<const JsonString&>(value).GetText());
        return;
    case e_Number:
        AppendNumber(out, static_cast<const JsonNumber&>(value));
        return;
    case e_Bool:
        out += static_cast<const JsonBool&>(value).GetValue() ? "true" : "false";
        return;
    default:
        out += "null";
        return;
    }
}

std::string WriteValue(const JsonValue& value)
{
    std::string out;
    AppendValue(out, value);
    return out;
}

// Containers keep no empty Ptr: the writers dereference every stored value.
Ptr<JsonValue> OrNull(const Ptr<JsonValue>& value)
{
    if (value)
        return value;
    return MakeNull();
}
} // namespace

// ---- Writers ------------------------------------------------------------------------------------

std::string JsonString::ToString() const
{
    return WriteValue(*this);
}

std::string JsonObject::ToString() const
{
    return WriteValue(*this);
}

std::string JsonArray::ToString() const
{
    return WriteValue(*this);
}

std::string JsonNumber::ToString() const
{
    return WriteValue(*this);
}

std::string JsonBool::ToString() const
{
    return GetValue() ? "true" : "false";
}

std::string JsonNull::ToString() const
{
    return "null";
}

// ---- Object ------------------------------------------------------------------------------------

Ptr<JsonValue> JsonObject::Get(const String& key) const
{
    const auto it = m_Members.find(key);
    return it != m_Members.end() ? it->second : Ptr<JsonValue>();
}

bool JsonObject::Has(const String& key) const
{
    return m_Members.find(key) != m_Members.end();
}

void JsonObject::Set(const Ptr<JsonString>& key, const Ptr<JsonValue>& value)
{
    PAVO_ASSERT(key);
    if (!key)
        return;
    Ptr<JsonValue> stored = OrNull(value);
    if (!stored)
        return;
    const auto it = m_Members.find(key);
    if (it != m_Members.end())
        it->second = std::move(stored);
    else
        m_Members.emplace(key, std::move(stored));
}

void JsonObject::Set(const String& key, const Ptr<JsonValue>& value)
{
    const auto it = m_Members.find(key);
    if (it != m_Members.end())
    {
        Ptr<JsonValue> stored = OrNull(value);
        if (stored)
            it->second = std::move(stored);
        return;
    }
    const Ptr<JsonString> wrapped = ptr_new<JsonString>(key);
    if (wrapped)
        Set(wrapped, value);
}

void JsonObject::Set(const String& key, const char* text)
{
    Set(key, Ptr<JsonValue>(MakeString(text)));
}

void JsonObject::Set(const String& key, const String& text)
{
    Set(key, Ptr<JsonValue>(ptr_new<JsonString>(text)));
}

void JsonObject::Set(const String& key)
{
    Set(key, Ptr<JsonValue>(MakeNull()));
}

void JsonObject::Set(const String& key, int32_t value)
{
    Set(key, Ptr<JsonValue>(MakeNumber(value)));
}

void JsonObject::Set(const String& key, uint32_t value)
{
    Set(key, Ptr<JsonValue>(MakeNumber(value)));
}

void JsonObject::Set(const String& key, int64_t value)
{
    Set(key, Ptr<JsonValue>(MakeNumber(value)));
}

void JsonObject::Set(const String& key, uint64_t value)
{
    Set(key, Ptr<JsonValue>(MakeNumber(value)));
}

void JsonObject::Set(const String& key, double value)
{
    Set(key, Ptr<JsonValue>(MakeNumber(value)));
}

void JsonObject::Set(const String& key, bool value)
{
    Set(key, Ptr<JsonValue>(MakeBool(value)));
}

// ---- Array -------------------------------------------------------------------------------------

void JsonArray::Add(const Ptr<JsonValue>& value)
{
    Ptr<JsonValue> stored = OrNull(value);
    if (stored)
        m_Elements.push_back(std::move(stored));
}

void JsonArray::Add(const char* text)
{
    Add(Ptr<JsonValue>(MakeString(text)));
}

void JsonArray::Add(const String& text)
{
    Add(Ptr<JsonValue>(ptr_new<JsonString>(text)));
}

void JsonArray::Add(double value)
{
    Add(Ptr<JsonValue>(MakeNumber(value)));
}

void JsonArray::Add(int64_t value)
{
    Add(Ptr<JsonValue>(MakeNumber(value)));
}

void JsonArray::Add(bool value)
{
    Add(Ptr<JsonValue>(MakeBool(value)));
}

void JsonArray::AddNull()
{
    Add(Ptr<JsonValue>(MakeNull()));
}

// ---- Number ------------------------------------------------------------------------------------

double JsonNumber::GetDouble() const
{
    return IsFloat() ? m_Double : static_cast<double>(m_Integer);
}

int32_t JsonNumber::GetInt32() const
{
    return IsFloat() ? TruncateToInt32(m_Double) : static_cast<int32_t>(static_cast<uint32_t>(m_Integer));
}

int64_t JsonNumber::GetInt64() const
{
    return IsFloat() ? TruncateToInt64(m_Double) : m_Integer;
}

uint64_t JsonNumber::GetUInt64() const
{
    if (!IsFloat())
        return static_cast<uint64_t>(m_Integer);
    if (m_Double >= k_TwoPow63)
        return static_cast<uint64_t>(TruncateToInt64(m_Double - k_TwoPow63)) + (uint64_t{1} << 63);
    return static_cast<uint64_t>(TruncateToInt64(m_Double));
}

// ---- Creation ----------------------------------------------------------------------------------

Ptr<JsonObject> MakeObject()
{
    return ptr_new<JsonObject>();
}

Ptr<JsonArray> MakeArray()
{
    return ptr_new<JsonArray>();
}

Ptr<JsonNull> MakeNull()
{
    return ptr_new<JsonNull>();
}

Ptr<JsonString> MakeString(const char* text)
{
    return ptr_new<JsonString>(text);
}

Ptr<JsonString> MakeString(const std::string& text)
{
    return ptr_new<JsonString>(text);
}

Ptr<JsonBool> MakeBool(bool value)
{
    return ptr_new<JsonBool>(value);
}

Ptr<JsonNumber> MakeNumber(int32_t value)
{
    return ptr_new<JsonNumber>(value);
}

Ptr<JsonNumber> MakeNumber(uint32_t value)
{
    return ptr_new<JsonNumber>(value);
}

Ptr<JsonNumber> MakeNumber(int64_t value)
{
    return ptr_new<JsonNumber>(value);
}

Ptr<JsonNumber> MakeNumber(uint64_t value)
{
    return ptr_new<JsonNumber>(value);
}

Ptr<JsonNumber> MakeNumber(double value)
{
    return ptr_new<JsonNumber>(value);
}

// ---- Readers -----------------------------------------------------------------------------------

namespace
{
const JsonNumber* AsNumber(const Ptr<JsonValue>& value)
{
    if (!value || value->GetType() != e_Number)
        return nullptr;
    return static_cast<const JsonNumber*>(value.Get());
}
} // namespace

bool GetString(const Ptr<JsonValue>& value, String& out)
{
    if (!value || value->GetType() != e_String)
        return false;
    out = static_cast<const JsonString*>(value.Get())->GetText();
    return true;
}

bool GetDouble(const Ptr<JsonValue>& value, double& out)
{
    const JsonNumber* number = AsNumber(value);
    if (number == nullptr)
        return false;
    out = number->GetDouble();
    return true;
}

bool GetInt32(const Ptr<JsonValue>& value, int32_t& out)
{
    const JsonNumber* number = AsNumber(value);
    if (number == nullptr)
        return false;
    out = number->GetInt32();
    return true;
}

bool GetUInt32(const Ptr<JsonValue>& value, uint32_t& out)
{
    const JsonNumber* number = AsNumber(value);
    if (number == nullptr)
        return false;
    if (!number->IsFloat())
        out = static_cast<uint32_t>(number->GetInt64());
    else if (TruncationFits(number->GetDouble(), 0.0, k_TwoPow32))
        out = static_cast<uint32_t>(number->GetDouble());
    else
        out = 0x80000000u;
    return true;
}

bool GetInt64(const Ptr<JsonValue>& value, int64_t& out)
{
    const JsonNumber* number = AsNumber(value);
    if (number == nullptr)
        return false;
    out = number->GetInt64();
    return true;
}

bool GetUInt64(const Ptr<JsonValue>& value, uint64_t& out)
{
    const JsonNumber* number = AsNumber(value);
    if (number == nullptr)
        return false;
    if (!number->IsFloat())
        out = static_cast<uint64_t>(number->GetInt64());
    else if (TruncationFits(number->GetDouble(), 0.0, k_TwoPow64))
        out = static_cast<uint64_t>(number->GetDouble());
    else
        out = uint64_t{1} << 63;
    return true;
}
} // namespace Json

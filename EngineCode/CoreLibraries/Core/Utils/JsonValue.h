#pragma once
// JSON data as a small tree of reference-counted values in the namespace Json: requests to web
// services are built from them, answers are read from them, and ToString writes them as text.
//
// Ownership: every value is a PtrTarget held through Ptr; a tree is shared, never copied, and a
// value dies with its last Ptr. A tree must not contain itself (the writer and the release would
// never end); containers store a null value in place of an empty Ptr, so every stored value
// exists.
//
// Threads: values have no lock; one thread at a time builds or reads a tree. Reference counts are
// thread-safe, so a finished tree may be handed to another thread.
//
// Writing: ToString costs one pass over the tree and one string of the output's size. Strings are
// written character by character as the engine string decodes them (an HTML entity in the text is
// written as the character it stands for); every control character is escaped, so the output is
// always valid JSON text. A character that has no valid UTF-8 form (a surrogate, a value above
// U+10FFFF) is written as U+FFFD. Doubles are written in the fixed six-decimal form of "%f"
// (independent of the locale); a NaN or an infinity has no JSON form and is written as null.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Json
{
// The type code every value carries.
enum ValueType : int32_t
{
    e_Object = 0,
    e_Array = 1,
    e_String = 2,
    e_Number = 3,
    e_Bool = 4,
    e_Null = 5,
};

class JsonValue : public PtrTarget
{
public:
    int32_t GetType() const { return m_Type; }

    // The value's JSON text.
    virtual std::string ToString() const = 0;

protected:
    explicit JsonValue(int32_t type) : m_Type(type) {}

private:
    int32_t m_Type;
};

class JsonString : public JsonValue
{
public:
    JsonString() : JsonValue(e_String) {}
    explicit JsonString(const String& text) : JsonValue(e_String), m_Text(text) {}
    // A null pointer gives the empty text.
    explicit JsonString(const char* text) : JsonValue(e_String), m_Text(text) {}
    explicit JsonString(const std::string& text) : JsonValue(e_String), m_Text(text) {}

    const String& GetText() const { return m_Text; }
    String& GetText() { return m_Text; }
    std::string ToString() const override;

private:
    String m_Text;
};

// Orders object members by the bytes of their keys (upper case before lower case). Empty keys
// never get into a map; a key text may also be looked up directly. A key's text must not be
// changed while the key is in an object.
struct JsonKeyLess
{
    using is_transparent = void;
    bool operator()(const Ptr<JsonString>& a, const Ptr<JsonString>& b) const { return a->GetText() < b->GetText(); }
    bool operator()(const Ptr<JsonString>& a, const String& b) const { return a->GetText() < b; }
    bool operator()(const String& a, const Ptr<JsonString>& b) const { return a < b->GetText(); }
};

class JsonObject : public JsonValue
{
public:
    using MemberMap = std::map<Ptr<JsonString>, Ptr<JsonValue>, JsonKeyLess>;

    JsonObject() : JsonValue(e_Object) {}

    // The member's value, or an empty Ptr.
    Ptr<JsonValue> Get(const String& key) const;
    bool Has(const String& key) const;

    // Inserts or replaces the member: the last value set for a key wins. An empty value Ptr is
    // stored as a null value; an empty key Ptr is reported and nothing is stored.
    void Set(const String& key, const Ptr<JsonValue>& value);
    void Set(const Ptr<JsonString>& key, const Ptr<JsonValue>& value);
    void Set(const String& key, const char* text);
    void Set(const String& key, const String& text);
    // A null value.
    void Set(const String& key);
    void Set(const String& key, int32_t value);
    void Set(const String& key, uint32_t value);
    void Set(const String& key, int64_t value);
    void Set(const String& key, uint64_t value);
    void Set(const String& key, double value);
    void Set(const String& key, bool value);

    const MemberMap& GetMembers() const { return m_Members; }
    std::string ToString() const override;

private:
    MemberMap m_Members;
};

class JsonArray : public JsonValue
{
public:
    JsonArray() : JsonValue(e_Array) {}

    // Appends in order; an empty Ptr is stored as a null value.
    void Add(const Ptr<JsonValue>& value);
    void Add(const char* text);
    void Add(const String& text);
    void Add(double value);
    void Add(int64_t value);
    void Add(bool value);
    void AddNull();

    const std::vector<Ptr<JsonValue>>& GetElements() const { return m_Elements; }
    std::vector<Ptr<JsonValue>>& GetElements() { return m_Elements; }
    std::string ToString() const override;

private:
    std::vector<Ptr<JsonValue>> m_Elements;
};

// Exactly one of the two numbers is meaningful: the double when IsFloat() (the integer is then
// 0), else the integer (the double is then 0). Unsigned sources are stored zero-extended with
// IsUnsigned() set, signed ones sign-extended.
class JsonNumber : public JsonValue
{
public:
    explicit JsonNumber(int32_t value) : JsonNumber(false, false, 0.0, value) {}
    explicit JsonNumber(uint32_t value) : JsonNumber(false, true, 0.0, static_cast<int64_t>(value)) {}
    explicit JsonNumber(int64_t value) : JsonNumber(false, false, 0.0, value) {}
    explicit JsonNumber(uint64_t value) : JsonNumber(false, true, 0.0, static_cast<int64_t>(value)) {}
    explicit JsonNumber(double value) : JsonNumber(true, false, value, 0) {}

    bool IsFloat() const { return m_IsFloat != 0; }
    bool IsUnsigned() const { return m_IsUnsigned != 0; }

    // The double, or the integer converted as a signed 64-bit value.
    double GetDouble() const;
    // The double truncated toward zero (0x80000000 when the truncation does not fit, or for
    // NaN), else the low 32 bits of the integer.
    int32_t GetInt32() const;
    // The double truncated toward zero (0x8000000000000000 when it does not fit, or for NaN),
    // else the integer.
    int64_t GetInt64() const;
    // The integer; a double of 2^63 or more converts as (double - 2^63) + 2^63 in unsigned
    // arithmetic (so 2^64 and above give 0), a smaller one as GetInt64 truncates it.
    uint64_t GetUInt64() const;

    std::string ToString() const override;

private:
    JsonNumber(bool isFloat, bool isUnsigned, double d, int64_t i)
        : JsonValue(e_Number), m_IsFloat(isFloat ? 1 : 0), m_IsUnsigned(isUnsigned ? 1 : 0), m_Double(d), m_Integer(i)
    {
    }

    uint8_t m_IsFloat;
    uint8_t m_IsUnsigned;
    double m_Double;
    int64_t m_Integer;
};

class JsonBool : public JsonValue
{
public:
    explicit JsonBool(bool value) : JsonValue(e_Bool), m_Value(value ? 1 : 0) {}
    bool GetValue() const { return m_Value != 0; }
    std::string ToString() const override;

private:
    uint8_t m_Value;
};

class JsonNull : public JsonValue
{
public:
    JsonNull() : JsonValue(e_Null) {}
    std::string ToString() const override;
};

// ---- Creation: each returns the new value's first Ptr (empty when memory runs out) ----------
Ptr<JsonObject> MakeObject();
Ptr<JsonArray> MakeArray();
Ptr<JsonNull> MakeNull();
// A null pointer gives the empty string.
Ptr<JsonString> MakeString(const char* text);
Ptr<JsonString> MakeString(const std::string& text);
Ptr<JsonBool> MakeBool(bool value);
Ptr<JsonNumber> MakeNumber(int32_t value);
Ptr<JsonNumber> MakeNumber(uint32_t value);
Ptr<JsonNumber> MakeNumber(int64_t value);
Ptr<JsonNumber> MakeNumber(uint64_t value);
Ptr<JsonNumber> MakeNumber(double value);

// ---- Readers: true and the out variable written only for a value of the right type ----------
// An empty Ptr or another type gives false and leaves `out` alone.
bool GetString(const Ptr<JsonValue>& value, String& out);
// The numeric readers accept only numbers.
// The double, or the integer converted as a signed 64-bit value.
bool GetDouble(const Ptr<JsonValue>& value, double& out);
// A double truncates toward zero; a truncation outside the type's range (or NaN) gives
// 0x80000000. An integer gives its low 32 bits.
bool GetInt32(const Ptr<JsonValue>& value, int32_t& out);
bool GetUInt32(const Ptr<JsonValue>& value, uint32_t& out);
// A double truncates toward zero; a truncation outside the type's range (or NaN) gives
// 0x8000000000000000. An integer is given as it is stored.
bool GetInt64(const Ptr<JsonValue>& value, int64_t& out);
bool GetUInt64(const Ptr<JsonValue>& value, uint64_t& out);
} // namespace Json

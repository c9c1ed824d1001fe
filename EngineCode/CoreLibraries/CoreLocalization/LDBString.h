#pragma once
// LDBString: a reference to a localised text plus the arguments to fill into it, resolved into
// text only where and when it is shown, in the language current then. Its text form travels
// inside texts:
//   <remoteformat id="7" category="100" key="..." murmel="0"  ><parameter value="1;5" />
//   <parameter value="7;Bob" name="who" /></remoteformat>
// A plain value: copy and assignment copy everything. One thread at a time; resolving reads the
// database (frame thread).

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <map>
#include <vector>

class BinaryStream;
class FlagEntry;
struct LDBTimeSpan;

class LDBString
{
public:
    // One argument: a kind and 8 bytes of value (texts in their own member).
    class Arg
    {
    public:
        enum Kind : int32_t
        {
            e_None = 0,
            e_Int32 = 1,
            e_UInt32 = 2,
            e_Time = 3,
            e_UInt64 = 4,
            e_Float = 5,
            e_Double = 6,
            e_Text = 7,
            e_TimeSpan = 8,
        };

        Arg() = default;
        // A copy of an argument whose kind is not 1 to 8 has kind 0.
        Arg(const Arg& other);
        Arg& operator=(const Arg& other);
        Arg(Arg&&) noexcept = default;
        Arg& operator=(Arg&&) noexcept = default;

        static Arg Int32(int32_t value);
        static Arg UInt32(uint32_t value);
        static Arg Time(int64_t value);
        static Arg UInt64(uint64_t value);
        static Arg Float(float value);
        static Arg Double(double value);
        static Arg Text(const String& value);
        static Arg TimeSpan(uint32_t totalSeconds, uint32_t style);

        // "<kind>;<value>": 1;42, 7;Hello, 8;3600,2.
        String ToText() const;
        // The inverse; a text without ";" gives kind 0, a value that does not scan gives 0.
        void FromText(const String& text);

        int32_t GetKind() const { return m_Kind; }
        uint64_t GetBits() const { return m_Bits; }
        int32_t GetInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(m_Bits)); }
        uint32_t GetUInt32() const { return static_cast<uint32_t>(m_Bits); }
        int64_t GetTime() const { return static_cast<int64_t>(m_Bits); }
        uint64_t GetUInt64() const { return m_Bits; }
        float GetFloat() const;
        double GetDouble() const;
        const String& GetText() const { return m_Text; }
        uint32_t GetSpanSeconds() const { return static_cast<uint32_t>(m_Bits); }
        uint32_t GetSpanStyle() const { return static_cast<uint32_t>(m_Bits >> 32); }

    private:
        Arg(int32_t kind, uint64_t bits) : m_Kind(kind), m_Bits(bits) {}

        int32_t m_Kind = e_None;
        uint64_t m_Bits = 0; // the value's 8 bytes, low half first
        String m_Text;       // kind 7 only
    };

    // Category 0, instance 0, no key, the default decipher key.
    LDBString();
    LDBString(uint32_t category, uint32_t instance);
    LDBString(uint32_t category, const String& key);
    explicit LDBString(uint32_t instance);
    LDBString(int32_t murmel, uint32_t instance, uint32_t category);
    // Everything 0 or empty (the decipher key too), then the text form is read.
    explicit LDBString(const String& text);
    LDBString(const LDBString&) = default;
    LDBString& operator=(const LDBString&) = default;
    LDBString(LDBString&&) noexcept = default;
    LDBString& operator=(LDBString&&) noexcept = default;
    void Assign(const LDBString& other) { *this = other; }

    // Resolve only one tag or anti-tag of the text.
    void SetTag(int32_t index);
    void SetAntiTag(int32_t index);
    // Default decipher key, tag mode off.
    void ResetKeyAndTag();

    LDBString& AddArg(int32_t value);
    LDBString& AddArg(uint32_t value);
    LDBString& AddDateArg(int64_t timeValue);
    LDBString& AddArg(uint64_t value);
    LDBString& AddArg(float value);
    // Carried and written, but it fills nothing when resolved.
    LDBString& AddArg(double value);
    LDBString& AddArg(const String& text);
    LDBString& AddArg(const char* text);
    // The other reference's text form, as a text argument.
    LDBString& AddArg(const LDBString& other);
    // The entry's tag text, as a text argument.
    LDBString& AddArg(const Ptr<FlagEntry>& entry);
    LDBString& AddArg(const LDBTimeSpan& span);
    LDBString& AddArg(const Arg& arg);
    // Sets (or replaces) the text argument of that name.
    LDBString& AddNamedArg(const String& name, const String& text);

    // The referenced text with the arguments filled, in the current language.
    String GetText() const;
    // The text form.
    String ToText() const;
    // Reads a text form into this reference; a text that does not begin with "<" changes nothing.
    void ParseText(const String& text);

    // Reads one marked-length string and parses it as a text form into `out`; a failed read
    // leaves an empty reference.
    static void ReadFromStream(BinaryStream& stream, LDBString& out);
    // Writes the resolved text (not the text form) as one marked-length string.
    static void WriteToStream(BinaryStream& stream, const LDBString& reference);

    int32_t GetMurmel() const { return m_Murmel; }
    uint32_t GetInstance() const { return m_Instance; }
    uint32_t GetCategory() const { return m_Category; }
    const String& GetDecipherKey() const { return m_DecipherKey; }
    const String& GetKey() const { return m_Key; }
    bool IsTagMode() const { return m_TagMode; }
    int32_t GetTagIndex() const { return m_TagIndex; }
    bool IsAntiTag() const { return m_AntiTag; }
    const std::map<String, Arg>& GetNamedArgs() const { return m_NamedArgs; }
    const std::vector<Arg>& GetArgs() const { return m_Args; }

private:
    int32_t m_Murmel = 0;
    uint32_t m_Instance = 0;
    uint32_t m_Category = 0;
    String m_DecipherKey;
    String m_Key;
    bool m_TagMode = false;
    int32_t m_TagIndex = 0;
    bool m_AntiTag = false;
    std::map<String, Arg> m_NamedArgs;
    std::vector<Arg> m_Args;
};

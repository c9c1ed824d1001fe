#include "EngineCode/CoreLibraries/CoreLocalization/LDBString.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBTimeSpan.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace
{
// Scans an unsigned decimal as scanf's "%llu" does (blanks, a sign that negates, digits);
// advances `pos` past it. False when no digit was read.
bool ScanUnsigned(std::string_view text, size_t& pos, uint64_t& value)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    const size_t digitsStart = pos;
    uint64_t result = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        result = result * 10u + static_cast<uint64_t>(text[pos++] - '0');
    if (pos == digitsStart)
        return false;
    value = negative ? 0u - result : result;
    return true;
}

bool ScanDouble(const String& text, double& value)
{
    char* end = nullptr;
    const double parsed = String::ParseDouble(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    value = parsed;
    return true;
}

String FixedText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return String("0.000000");
    return String(buffer, static_cast<size_t>(result.ptr - buffer));
}

String Encode(const String& text)
{
    return LDBEncodeEntities(text, true);
}

// The entry formats being filled on this thread. A text argument may hold a reference to the
// same text; its resolution then fills a private copy instead of overwriting the tokens the
// outer resolution already filled.
thread_local std::vector<const LDBformat*> t_FormatsInUse;

class FormatInUse
{
public:
    explicit FormatInUse(const LDBformat* format) { t_FormatsInUse.push_back(format); }
    ~FormatInUse() { t_FormatsInUse.pop_back(); }
    FormatInUse(const FormatInUse&) = delete;
    FormatInUse& operator=(const FormatInUse&) = delete;
    static bool IsInUse(const LDBformat* format)
    {
        return std::find(t_FormatsInUse.begin(), t_FormatsInUse.end(), format) != t_FormatsInUse.end();
    }
};
} // namespace

// ---- Arg ------------------------------------------------------------------------------------

LDBString::Arg::Arg(const Arg& other)
{
    *this = other;
}

LDBString::Arg& LDBString::Arg::operator=(const Arg& other)
{
    if (&other == this)
        return *this;
    if (other.m_Kind >= e_Int32 && other.m_Kind <= e_TimeSpan)
    {
        m_Kind = other.m_Kind;
        m_Bits = other.m_Bits;
        m_Text = other.m_Text;
    }
    else
    {
        m_Kind = e_None;
        m_Bits = 0;
        m_Text.Clear();
    }
    return *this;
}

LDBString::Arg LDBString::Arg::Int32(int32_t value)
{
    return Arg(e_Int32, static_cast<uint32_t>(value));
}

LDBString::Arg LDBString::Arg::UInt32(uint32_t value)
{
    return Arg(e_UInt32, value);
}

LDBString::Arg LDBString::Arg::Time(int64_t value)
{
    return Arg(e_Time, static_cast<uint64_t>(value));
}

LDBString::Arg LDBString::Arg::UInt64(uint64_t value)
{
    return Arg(e_UInt64, value);
}

LDBString::Arg LDBString::Arg::Float(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Arg(e_Float, bits);
}

LDBString::Arg LDBString::Arg::Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Arg(e_Double, bits);
}

LDBString::Arg LDBString::Arg::Text(const String& value)
{
    Arg arg(e_Text, 0);
    arg.m_Text = value;
    return arg;
}

LDBString::Arg LDBString::Arg::TimeSpan(uint32_t totalSeconds, uint32_t style)
{
    return Arg(e_TimeSpan, static_cast<uint64_t>(style) << 32 | totalSeconds);
}

float LDBString::Arg::GetFloat() const
{
    const uint32_t bits = static_cast<uint32_t>(m_Bits);
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double LDBString::Arg::GetDouble() const
{
    double value = 0;
    std::memcpy(&value, &m_Bits, sizeof(value));
    return value;
}

String LDBString::Arg::ToText() const
{
    String text = String::MakeFormatted("%d;", m_Kind);
    switch (m_Kind)
    {
    case e_Int32:
    case e_UInt32:
    case e_Time:
    case e_UInt64:
        text += String(std::to_string(m_Bits));
        break;
    case e_Float:
        text += FixedText(GetFloat());
        break;
    case e_Double:
        text += FixedText(GetDouble());
        break;
    case e_Text:
        text += m_Text;
        break;
    case e_TimeSpan:
        text.AppendFormat("%u,%u", GetSpanSeconds(), GetSpanStyle());
        break;
    default:
        break;
    }
    return text;
}

void LDBString::Arg::FromText(const String& text)
{
    *this = Arg();
    const std::string_view view = text.View();
    const size_t semicolon = view.find(';');
    if (semicolon == std::string_view::npos)
        return;
    m_Kind = LDBDecimalPrefix(view);
    const std::string_view value = view.substr(semicolon + 1);
    switch (m_Kind)
    {
    case e_Int32:
    case e_UInt32:
    case e_Time:
    case e_UInt64:
    {
        size_t pos = 0;
        uint64_t scanned = 0;
        if (ScanUnsigned(value, pos, scanned))
            m_Bits = scanned;
        break;
    }
    case e_Float:
    {
        double scanned = 0;
        if (ScanDouble(String(value), scanned))
            *this = Float(static_cast<float>(scanned));
        break;
    }
    case e_Double:
    {
        double scanned = 0;
        if (ScanDouble(String(value), scanned))
            *this = Double(scanned);
        break;
    }
    case e_Text:
        m_Text = String(value);
        break;
    case e_TimeSpan:
    {
        size_t pos = 0;
        uint64_t seconds = 0;
        uint64_t style = 0;
        if (ScanUnsigned(value, pos, seconds) && pos < value.size() && value[pos] == ',' &&
            ScanUnsigned(value, ++pos, style))
            m_Bits = (style & 0xFFFFFFFFu) << 32 | (seconds & 0xFFFFFFFFu);
        break;
    }
    default:
        break;
    }
}

// ---- LDBString ------------------------------------------------------------------------------

LDBString::LDBString() : m_DecipherKey(LDBGetDefaultDecipherKey()) {}

LDBString::LDBString(uint32_t category, uint32_t instance)
    : m_Instance(instance), m_Category(category), m_DecipherKey(LDBGetDefaultDecipherKey())
{
}

LDBString::LDBString(uint32_t category, const String& key)
    : m_Instance(LDBHashKey(key.c_str())), m_Category(category), m_DecipherKey(LDBGetDefaultDecipherKey()), m_Key(key)
{
}

LDBString::LDBString(uint32_t instance) : LDBString(k_LDBCommonCategory, instance) {}

LDBString::LDBString(int32_t murmel, uint32_t instance, uint32_t category) : LDBString(category, instance)
{
    m_Murmel = murmel;
}

LDBString::LDBString(const String& text)
{
    ParseText(text);
}

void LDBString::SetTag(int32_t index)
{
    m_TagMode = true;
    m_AntiTag = false;
    m_TagIndex = index;
}

void LDBString::SetAntiTag(int32_t index)
{
    m_TagMode = true;
    m_AntiTag = true;
    m_TagIndex = index;
}

void LDBString::ResetKeyAndTag()
{
    m_DecipherKey = LDBGetDefaultDecipherKey();
    m_TagMode = false;
    m_TagIndex = 0;
    m_AntiTag = false;
}

LDBString& LDBString::AddArg(int32_t value)
{
    return AddArg(Arg::Int32(value));
}

LDBString& LDBString::AddArg(uint32_t value)
{
    return AddArg(Arg::UInt32(value));
}

LDBString& LDBString::AddDateArg(int64_t timeValue)
{
    return AddArg(Arg::Time(timeValue));
}

LDBString& LDBString::AddArg(uint64_t value)
{
    return AddArg(Arg::UInt64(value));
}

LDBString& LDBString::AddArg(float value)
{
    return AddArg(Arg::Float(value));
}

LDBString& LDBString::AddArg(double value)
{
    return AddArg(Arg::Double(value));
}

LDBString& LDBString::AddArg(const String& text)
{
    return AddArg(Arg::Text(text));
}

LDBString& LDBString::AddArg(const char* text)
{
    return AddArg(Arg::Text(String(text != nullptr ? text : "")));
}

LDBString& LDBString::AddArg(const LDBString& other)
{
    return AddArg(Arg::Text(other.ToText()));
}

LDBString& LDBString::AddArg(const Ptr<FlagEntry>& entry)
{
    return AddArg(Arg::Text(entry ? entry->GetTagText() : String()));
}

LDBString& LDBString::AddArg(const LDBTimeSpan& span)
{
    return AddArg(Arg::TimeSpan(span.m_TotalSeconds, span.m_Style));
}

LDBString& LDBString::AddArg(const Arg& arg)
{
    m_Args.push_back(arg);
    return *this;
}

LDBString& LDBString::AddNamedArg(const String& name, const String& text)
{
    m_NamedArgs[name] = Arg::Text(text);
    return *this;
}

String LDBString::GetText() const
{
    LDBMapEntry& entry = m_Key.IsEmpty() ? LDBGetEntry(m_Category, m_Instance, 0, m_DecipherKey.c_str())
                                         : LDBGetEntryByKey(m_Category, m_Key.c_str(), 0, m_DecipherKey.c_str());
    LDBformat piece;
    LDBformat* format = &entry.m_Format;
    if (m_TagMode)
    {
        const InplaceString slice = m_AntiTag ? entry.m_Format.AntiTag(static_cast<uint32_t>(m_TagIndex))
                                              : entry.m_Format.Tag(static_cast<uint32_t>(m_TagIndex));
        piece.InitInplace(slice.GetBuffer(), slice.GetLength(), slice.GetLength());
        format = &piece;
    }
    else if (FormatInUse::IsInUse(format))
    {
        piece = *format;
        format = &piece;
    }
    FormatInUse inUse(format);

    format->SetCurrentArg(1);
    for (const Arg& arg : m_Args)
    {
        switch (arg.GetKind())
        {
        case Arg::e_Int32:
            format->AddArg(arg.GetInt32());
            break;
        case Arg::e_UInt32:
            format->AddArg(arg.GetUInt32());
            break;
        case Arg::e_Time:
            format->AddDateArg(arg.GetTime());
            break;
        case Arg::e_UInt64:
            format->AddArg(arg.GetUInt64());
            break;
        case Arg::e_Float:
            format->AddArg(arg.GetFloat());
            break;
        case Arg::e_Text:
            format->AddArg(arg.GetText());
            break;
        case Arg::e_TimeSpan:
            format->AddTimeSpanArg(LDBTimeSpan(arg.GetSpanSeconds(), arg.GetSpanStyle()));
            break;
        default:
            // Doubles and unknown kinds are carried but fill nothing.
            break;
        }
    }
    for (const auto& [name, arg] : m_NamedArgs)
        format->AddNamedArg(name, arg.GetText(), 0);
    return format->BuildString();
}

String LDBString::ToText() const
{
    const String identity = m_Key.IsEmpty() ? String::MakeFormatted("id=\"%d\"", static_cast<int32_t>(m_Instance))
                                            : String::MakeFormatted("token=\"%s\"", Encode(m_Key).c_str());
    String tagPart;
    if (m_TagMode)
        tagPart = String::MakeFormatted(m_AntiTag ? "antitag=\"%d\"" : "tag=\"%d\"", m_TagIndex);
    String text = String::MakeFormatted("<remoteformat %s category=\"%d\" key=\"%s\" murmel=\"%d\" %s >",
                                        identity.c_str(), static_cast<int32_t>(m_Category),
                                        Encode(m_DecipherKey).c_str(), m_Murmel, tagPart.c_str());
    for (const Arg& arg : m_Args)
        text.AppendFormat("<parameter value=\"%s\" />", Encode(arg.ToText()).c_str());
    // Names are encoded like values: a name from outside must not be able to close the tag.
    for (const auto& [name, arg] : m_NamedArgs)
        text.AppendFormat("<parameter value=\"%s\" name=\"%s\" />", Encode(arg.ToText()).c_str(), Encode(name).c_str());
    text += "</remoteformat>";
    return text;
}

void LDBString::ParseText(const String& text)
{
    const std::string_view view = text.View();
    size_t pos = 0;
    while (pos < view.size() && view[pos] == '<')
    {
        const size_t close = view.find('>', pos);
        if (close == std::string_view::npos)
            break;
        const String tag(view.substr(pos, close + 1 - pos));
        std::map<String, String> attributes;
        const String name = TokenizeHTMLTag(tag, &attributes);
        auto attribute = [&attributes](const char* key) -> const String*
        {
            const auto it = attributes.find(String(key));
            return it != attributes.end() ? &it->second : nullptr;
        };

        if (name == "remoteformat")
        {
            if (const String* token = attribute("token"))
            {
                m_Key = token->DecodeHTMLEntities();
                m_Instance = LDBHashKey(token->c_str());
            }
            else if (const String* id = attribute("id"))
                m_Instance = static_cast<uint32_t>(LDBDecimalPrefix(id->View()));
            else
            {
                if (dbShouldOutput(dbCODEERROR, CodeName::LDB))
                    dbPrintf(dbCODEERROR, CodeName::LDB,
                             "Error creating RemoteEntry from HTML. Missing ID/Token in '%s'.\n", text.c_str());
                return;
            }
            const String* category = attribute("category");
            m_Category =
                category != nullptr ? static_cast<uint32_t>(LDBDecimalPrefix(category->View())) : k_LDBCommonCategory;
            m_DecipherKey = LDBGetDefaultDecipherKey();
            m_TagMode = false;
            m_TagIndex = 0;
            m_AntiTag = false;
            if (const String* key = attribute("key"))
                m_DecipherKey = key->DecodeHTMLEntities();
            if (const String* murmel = attribute("murmel"))
                m_Murmel = LDBDecimalPrefix(murmel->View());
            if (const String* tagIndex = attribute("tag"))
                SetTag(LDBDecimalPrefix(tagIndex->View()));
            else if (const String* antiTagIndex = attribute("antitag"))
                SetAntiTag(LDBDecimalPrefix(antiTagIndex->View()));
        }
        else if (name == "parameter")
        {
            const String* value = attribute("value");
            if (value == nullptr)
            {
                if (dbShouldOutput(dbCODEERROR, CodeName::LDB))
                    dbPrintf(dbCODEERROR, CodeName::LDB, "Empty parameter '%s' in RemoteFormat string '%s'.\n",
                             tag.c_str(), text.c_str());
            }
            else
            {
                Arg arg;
                arg.FromText(value->DecodeHTMLEntities());
                if (const String* argName = attribute("name"))
                    m_NamedArgs[argName->DecodeHTMLEntities()] = Arg::Text(arg.GetText());
                else
                    m_Args.push_back(arg);
            }
        }
        else if (name == "/remoteformat")
            return;
        else if (dbShouldOutput(dbCODEERROR, CodeName::LDB))
            dbPrintf(dbCODEERROR, CodeName::LDB, "Illegal tag '%s' in RemoteFormat string '%s'.\n", name.c_str(),
                     text.c_str());

        const size_t next = view.find('<', close + 1);
        pos = next == std::string_view::npos ? view.size() : next;
    }
}

void LDBString::ReadFromStream(BinaryStream& stream, LDBString& out)
{
    out = LDBString(String(stream.ReadString(BinaryStream::e_StringAuto)));
}

void LDBString::WriteToStream(BinaryStream& stream, const LDBString& reference)
{
    stream.WriteString(reference.GetText().View(), BinaryStream::e_StringAuto);
}

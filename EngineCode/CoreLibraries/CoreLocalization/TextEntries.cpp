#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBString.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <cstring>
#include <string_view>

namespace
{
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const String* FindAttribute(const std::map<String, String>& attributes, const char* name)
{
    const auto it = attributes.find(String(name));
    return it != attributes.end() ? &it->second : nullptr;
}

String StoredText(const LDBMapEntry& entry)
{
    return String(entry.m_Text != nullptr ? entry.m_Text : "");
}
} // namespace

// ---- Flag letters ---------------------------------------------------------------------------

String LDBFlagsToText(uint32_t flags)
{
    String text;
    for (uint32_t bit = 0; bit < 26; ++bit)
    {
        if (flags & (1u << bit))
            text += static_cast<char>('a' + bit);
    }
    for (uint32_t bit = 26; bit < 32; ++bit)
    {
        if (flags & (1u << bit))
            text += static_cast<char>('0' + (bit - 26));
    }
    return text;
}

uint32_t LDBFlagsFromText(const String& text)
{
    uint32_t flags = 0;
    for (char c : text.View())
        flags |= LDBFlagBit(c);
    return flags;
}

// ---- Numbers in attribute text --------------------------------------------------------------

int32_t LDBDecimalPrefix(std::string_view text)
{
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        negative = text[p++] == '-';
    uint32_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9')
        value = value * 10u + static_cast<uint32_t>(text[p++] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// ---- Entity encoding ------------------------------------------------------------------------

const String& LDBEntityCharacters()
{
    static const String s_Characters("$&\\<>\t\n\"'");
    return s_Characters;
}

String LDBEncodeEntities(const String& text, bool rawBytes)
{
    return text.EncodeHTMLEntities(LDBEntityCharacters(), rawBytes);
}

// ---- Tags -----------------------------------------------------------------------------------

String TokenizeHTMLTag(const String& tag, std::map<String, String>* attributes)
{
    const std::string_view whole = tag.View();
    if (whole.size() <= 2)
        return String();
    std::string_view inner = whole.substr(1, whole.size() - 2);
    if (!inner.empty() && inner.back() == '/')
        inner.remove_suffix(1);

    size_t pos = 0;
    while (pos < inner.size() && !IsWhiteSpace(inner[pos]))
        ++pos;
    const String name(inner.substr(0, pos));
    if (attributes == nullptr)
        return name;

    const size_t end = inner.size();
    while (true)
    {
        while (pos < end && IsWhiteSpace(inner[pos]))
            ++pos;
        if (pos >= end)
            break;
        const size_t nameStart = pos;
        while (pos < end && !IsWhiteSpace(inner[pos]) && inner[pos] != '=')
            ++pos;
        String attributeName(inner.substr(nameStart, pos - nameStart));
        attributeName.ToLower();

        while (pos < end && inner[pos] != '=')
            ++pos;
        if (pos >= end)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB, "TokenizeHTMLTag(): Malformed tag %s", tag.c_str());
            return name;
        }
        ++pos;
        while (pos < end && IsWhiteSpace(inner[pos]))
            ++pos;
        if (pos >= end)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB, "TokenizeHTMLTag(): Malformed tag %s", tag.c_str());
            return name;
        }

        String value;
        if (inner[pos] == '"' || inner[pos] == '\'')
        {
            const char quote = inner[pos++];
            while (pos < end && inner[pos] != quote)
            {
                // A backslash lets the closing quote into the value and stays itself.
                if (inner[pos] == '\\' && pos + 1 < end && inner[pos + 1] == quote)
                {
                    value += '\\';
                    ++pos;
                }
                value += inner[pos++];
            }
        }
        else
        {
            while (pos < end && inner[pos] != ' ' && inner[pos] != '>' && inner[pos] != '/')
            {
                if (inner[pos] == '\\' && pos + 1 < end &&
                    (inner[pos + 1] == ' ' || inner[pos + 1] == '>' || inner[pos + 1] == '/'))
                {
                    value += '\\';
                    ++pos;
                }
                value += inner[pos++];
            }
        }
        (*attributes)[attributeName] = value;
        if (pos < end)
            ++pos; // the closing character
    }
    return name;
}

// ---- RemoteEntry ----------------------------------------------------------------------------

RemoteEntry::RemoteEntry()
{
    WriteTagText();
}

RemoteEntry::RemoteEntry(const String& text, uint32_t flags)
{
    m_Flags = flags;
    if (text.StartsWith("<"))
    {
        std::map<String, String> attributes;
        TokenizeHTMLTag(text, &attributes);
        if (const String* id = FindAttribute(attributes, "id"))
            m_Instance = static_cast<uint32_t>(LDBDecimalPrefix(id->View()));
        else if (const String* token = FindAttribute(attributes, "token"))
        {
            m_Key = token->DecodeHTMLEntities();
            m_Instance = LDBHashKey(m_Key.c_str());
        }
        else
        {
            if (dbShouldOutput(dbCODEERROR, CodeName::LDB))
                dbPrintf(dbCODEERROR, CodeName::LDB,
                         "Error creating RemoteEntry from HTML. Missing ID/Token in '%s'.\n", text.c_str());
            return;
        }

        m_Category = k_LDBCommonCategory;
        if (const String* category = FindAttribute(attributes, "category"))
        {
            m_Category = static_cast<uint32_t>(LDBDecimalPrefix(category->View()));
            if (m_Category == 0)
                m_Category = LDBCategoryFromText(category->c_str());
        }
        if (const String* key = FindAttribute(attributes, "key"))
            m_DecipherKey = key->DecodeHTMLEntities();
        if (const String* flagText = FindAttribute(attributes, "flags"))
            m_Flags |= LDBFlagsFromText(*flagText);
    }
    else
    {
        m_Category = k_LDBCommonCategory;
        m_Key = text;
        m_Instance = LDBHashKey(m_Key.c_str());
    }
    WriteTagText();
}

RemoteEntry::RemoteEntry(uint32_t category, uint32_t instance, uint32_t flags)
    : m_Category(category), m_Instance(instance)
{
    m_Flags = flags;
    WriteTagText();
}

RemoteEntry::RemoteEntry(uint32_t category, const String& key, uint32_t flags)
    : m_Category(category), m_Instance(LDBHashKey(key.c_str())), m_Key(key)
{
    m_Flags = flags;
    WriteTagText();
}

void RemoteEntry::WriteTagText()
{
    if (m_DecipherKey.IsEmpty())
        m_DecipherKey = LDBGetDefaultDecipherKey();
    const String flagText = LDBFlagsToText(m_Flags);
    const String decipherKey = LDBEncodeEntities(m_DecipherKey, true);
    if (m_Key.IsEmpty())
        m_TagText = String::MakeFormatted("<localized id=\"%d\" category=\"%d\" flags=\"%s\" key=\"%s\" >",
                                          static_cast<int32_t>(m_Instance), static_cast<int32_t>(m_Category),
                                          flagText.c_str(), decipherKey.c_str());
    else
        m_TagText = String::MakeFormatted("<localized token=\"%s\" category=\"%d\" flags=\"%s\" key=\"%s\" >",
                                          LDBEncodeEntities(m_Key, true).c_str(), static_cast<int32_t>(m_Category),
                                          flagText.c_str(), decipherKey.c_str());
}

String RemoteEntry::GetText() const
{
    if (m_Key.IsEmpty())
        return StoredText(LDBGetEntry(m_Category, m_Instance, m_Flags, m_DecipherKey.c_str()));
    return StoredText(LDBGetEntryByKey(m_Category, m_Key.c_str(), m_Flags, m_DecipherKey.c_str()));
}

bool RemoteEntry::CanResolve() const
{
    if (!IsValid() || m_Category == 0)
        return false;
    bool missing = false;
    LDBGetTextReportMissing(m_Category, m_Instance, &missing);
    return !missing;
}

// ---- StringEntry ----------------------------------------------------------------------------

StringEntry::StringEntry(const String& text, uint32_t flags)
{
    m_Flags = flags;
    if (!text.IsEmpty() && text.StartsWith("<"))
    {
        std::map<String, String> attributes;
        TokenizeHTMLTag(text, &attributes);
        if (const String* flagText = FindAttribute(attributes, "flags"))
            m_Flags |= LDBFlagsFromText(*flagText);
        if (const String* value = FindAttribute(attributes, "string"))
            m_Text = *value;
    }
    else if (!text.IsEmpty())
    {
        m_Text = text;
        m_Text.ReplaceInvalidUtf8();
    }
    // The literal text is player text: written encoded, so that it cannot close the attribute or
    // open a tag of its own. Entities already in it stay as they are, so it shows the same.
    m_TagText = String::MakeFormatted("<stringentry string=\"%s\" flags=\"%s\" >",
                                      LDBEncodeEntities(m_Text, false).c_str(), LDBFlagsToText(m_Flags).c_str());
}

// ---- Creation and expansion -----------------------------------------------------------------

Ptr<FlagEntry> CreateTextEntry(const String& text, uint32_t flags)
{
    if (text.StartsWith("<localized"))
        return ptr_new<RemoteEntry>(text, flags);
    if (text.StartsWith("<stringentry"))
        return ptr_new<StringEntry>(text, flags);
    return nullptr;
}

namespace
{
enum class TagKind
{
    None,
    Localized,
    StringEntry,
    RemoteFormat,
    EndRemoteFormat,
    Parameter,
};

TagKind RecogniseTag(std::string_view text, size_t at)
{
    static const struct
    {
        const char* name;
        TagKind kind;
    } kTags[] = {
        {"localized", TagKind::Localized},       {"stringentry", TagKind::StringEntry},
        {"remoteformat", TagKind::RemoteFormat}, {"/remoteformat", TagKind::EndRemoteFormat},
        {"parameter", TagKind::Parameter},
    };
    for (const auto& tag : kTags)
    {
        const size_t length = std::strlen(tag.name);
        if (at + 1 + length > text.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < length && match; ++i)
        {
            char c = text[at + 1 + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            match = c == tag.name[i];
        }
        if (match)
            return tag.kind;
    }
    return TagKind::None;
}
} // namespace

String LDBExpandTags(const String& text)
{
    if (text.IsEmpty())
        return text;
    const std::string_view bytes = text.View();
    String output;
    bool anyTag = false;
    size_t previousEnd = 0;
    size_t remoteFormatStart = 0;
    bool inTag = false;
    bool inQuotes = false;
    size_t tagStart = 0;
    TagKind kind = TagKind::None;

    for (size_t pos = 0; pos < bytes.size(); ++pos)
    {
        const char c = bytes[pos];
        if (!inTag)
        {
            if (c != '<')
                continue;
            kind = RecogniseTag(bytes, pos);
            if (kind != TagKind::None)
            {
                inTag = true;
                inQuotes = false;
                tagStart = pos;
            }
            continue;
        }
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c != '>' || inQuotes)
            continue;

        output.Append(bytes.substr(previousEnd, tagStart - previousEnd));
        const String tagText(bytes.substr(tagStart, pos + 1 - tagStart));
        switch (kind)
        {
        case TagKind::Localized:
            output += RemoteEntry(tagText, 0).GetText();
            break;
        case TagKind::StringEntry:
            output += StringEntry(tagText, 0).GetText();
            break;
        case TagKind::RemoteFormat:
            remoteFormatStart = tagStart;
            break;
        case TagKind::EndRemoteFormat:
            output += LDBString(String(bytes.substr(remoteFormatStart, pos + 1 - remoteFormatStart))).GetText();
            break;
        default:
            break;
        }
        anyTag = true;
        previousEnd = pos + 1;
        inTag = false;
    }

    if (!anyTag)
        output = text;
    else if (previousEnd < bytes.size())
        // Everything after the last expanded tag is kept, an unfinished tag included.
        output.Append(bytes.substr(previousEnd));

    if (output.View().find("name") != std::string_view::npos)
        return String(LDBApplyNames(output.c_str()));
    return output;
}

// ---- Ordering -------------------------------------------------------------------------------

bool operator<(const Ptr<RemoteEntry>& a, const Ptr<RemoteEntry>& b)
{
    if (!a || !b)
        return !a && b;
    return a->GetText() < b->GetText();
}

bool RemoteEntryIdentityLess::operator()(const Ptr<RemoteEntry>& a, const Ptr<RemoteEntry>& b) const
{
    if (!a || !b)
        return !a && b;
    if (a->GetCategory() != b->GetCategory())
        return a->GetCategory() < b->GetCategory();
    if (a->GetInstance() != b->GetInstance())
        return a->GetInstance() < b->GetInstance();
    return a->GetKey() < b->GetKey();
}

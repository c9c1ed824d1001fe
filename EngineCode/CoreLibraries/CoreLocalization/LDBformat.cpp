#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"

#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBTimeSpan.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <boost/format.hpp>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

uint32_t LDBFlagBit(char c)
{
    int32_t value = static_cast<signed char>(c);
    if (value >= 'a' && value <= 'z')
        value -= 'a' - 'A';
    const int32_t index = value >= 'A' ? value - 'A' : value - 22;
    if (index < 0 || index > 31)
        return 0;
    return 1u << index;
}

uint32_t LDBPluralClassMask(int32_t pluralClass, int32_t maxClass)
{
    if (pluralClass < 0 || pluralClass > maxClass)
        return 0;
    return 0x4000000u << pluralClass;
}

namespace
{
enum class ScanState
{
    Text,
    Conversion,
    Group,
    Hash,
    HashGroup,
    Markup,
};

enum class ConversionState
{
    None,
    Flags,
    Width,
    Precision,
    Length,
    Complete,
    Invalid,
};

// One step of the conversion recogniser; each state starts its checks at a later rule.
ConversionState FeedConversion(ConversionState state, char c, uint32_t charLength)
{
    if (charLength != 1)
        return ConversionState::Invalid;
    int rule = 0; // 0 F, 1 W, 2 D, 3 P, 4 C
    switch (state)
    {
    case ConversionState::Flags:
        rule = 0;
        break;
    case ConversionState::Width:
        rule = 1;
        break;
    case ConversionState::Precision:
        rule = 3;
        break;
    default:
        rule = 4;
        break;
    }
    if (rule <= 0 && (c == '-' || c == '+' || c == '0'))
        return ConversionState::Flags;
    if (rule <= 1 && c >= '1' && c <= '9')
        return ConversionState::Width;
    if (rule <= 2 && c == '.')
        return ConversionState::Precision;
    if (rule <= 3 && c >= '0' && c <= '9')
        return ConversionState::Precision;
    if (c != '\0' && std::strchr("tdDioxXucsfeEgG", c) != nullptr)
        return ConversionState::Complete;
    if (c == 'l')
        return ConversionState::Length;
    return ConversionState::Invalid;
}

uint32_t CountBits(uint32_t value)
{
    static const uint8_t kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    uint32_t count = 0;
    for (; value != 0; value >>= 4)
        count += kNibbleBits[value & 0xF];
    return count;
}

// The form of a selection token chosen by `mask`; false when the selection is unfinished (the
// token then keeps its text).
bool ChooseForm(const InplaceString& source, uint32_t mask, String& chosen)
{
    const char* p = source.GetBuffer();
    const int32_t length = source.GetLength();
    if (length <= 0)
        return false;
    int32_t pos = 0;
    while (pos < length && p[pos] != '{')
        ++pos;
    if (pos >= length)
        return false;
    ++pos;

    int32_t bestScore = -1;
    std::string_view best;
    while (pos < length)
    {
        uint32_t formMask = 0;
        while (pos < length && p[pos] != ':' && p[pos] != ' ')
            formMask |= LDBFlagBit(p[pos++]);
        if (pos >= length)
            return false;
        if (p[pos] == ':')
            ++pos;
        const int32_t textStart = pos;
        while (pos < length && p[pos] != '|' && p[pos] != '}')
            ++pos;
        if (pos >= length)
            return false;
        const std::string_view text(p + textStart, static_cast<size_t>(pos - textStart));
        ++pos;
        const int32_t score = static_cast<int32_t>(CountBits(formMask & mask));
        if (score >= bestScore)
        {
            bestScore = score;
            best = text;
        }
    }
    if (bestScore < 0)
        return false;
    chosen = String(best);
    return true;
}

// The token's conversion: its source from the first "%"; the fill's default when there is none or it
// is "%s".
std::string ConversionOf(const LDBformat::Token& token, const char* defaultConversion)
{
    const std::string_view source(token.m_Source.GetBuffer(), static_cast<size_t>(token.m_Source.GetLength()));
    const size_t percent = source.find('%');
    if (percent == std::string_view::npos || percent + 1 >= source.size() || source[percent + 1] == 's')
        return defaultConversion;
    return std::string(source.substr(percent));
}

// Formats one value through one conversion. The conversion comes from localisation data, so it
// never reaches printf: boost::format parses it, and any error gives the value's plain text.
// Widths and precisions above this come from broken or hostile data; they would make one fill
// allocate without bound.
constexpr uint32_t kMaxConversionNumber = 1000;

bool HasHugeNumber(const std::string& conversion)
{
    uint32_t number = 0;
    for (char c : conversion)
    {
        if (c >= '0' && c <= '9')
        {
            number = number * 10u + static_cast<uint32_t>(c - '0');
            if (number > kMaxConversionNumber)
                return true;
        }
        else
            number = 0;
    }
    return false;
}

template <typename Value>
String FormatValue(const std::string& conversion, const Value& value, const char* defaultConversion)
{
    try
    {
        if (HasHugeNumber(conversion))
            throw std::length_error("conversion width");
        boost::format formatter(conversion);
        formatter.exceptions(boost::io::all_error_bits);
        formatter % value;
        return String(formatter.str());
    }
    catch (const std::exception&)
    {
    }
    try
    {
        boost::format formatter(defaultConversion);
        formatter % value;
        return String(formatter.str());
    }
    catch (const std::exception&)
    {
        return String();
    }
}

bool IsEntryTag(const String& text)
{
    return text.StartsWith("<localized") || text.StartsWith("<stringentry");
}

// The value text and mask an entry gives to a fill.
void EntryValue(const Ptr<FlagEntry>& entry, String& text, uint32_t& mask)
{
    text.Clear();
    mask = 0;
    if (!entry)
        return;
    switch (entry->GetType())
    {
    case FlagEntry::e_TypeRemote:
    {
        const RemoteEntry* remote = static_cast<const RemoteEntry*>(entry.Get());
        const LDBMapEntry& stored = LDBGetEntry(remote->GetCategory(), remote->GetInstance(), remote->GetFlags(),
                                                remote->GetDecipherKey().c_str());
        text = String(stored.m_Text, stored.m_Text != nullptr ? std::strlen(stored.m_Text) : 0);
        mask = stored.m_Flags;
        break;
    }
    case FlagEntry::e_TypeString:
        text = entry->GetText();
        mask = entry->GetFlags();
        break;
    default:
        break;
    }
}

// Puts one fill into a token: a selection chooses its form by `mask` (and keeps its text while
// unfinished), any other token takes textFor().
template <typename TextFor> void FillToken(LDBformat::Token& token, uint32_t mask, const TextFor& textFor)
{
    if (token.m_Selection)
    {
        String chosen;
        if (ChooseForm(token.m_Source, mask, chosen))
            token.m_Text = std::move(chosen);
    }
    else
        token.m_Text = textFor();
}

// The slice at `index`; an index out of range is logged under `what` and gives an empty slice.
InplaceString SliceAt(const std::vector<InplaceString>& slices, uint32_t index, const char* what)
{
    if (index >= slices.size())
    {
        dbPrintf(dbCODEERROR, CodeName::LDB, "Asked for %s %u, when only %u are available.\n", what, index,
                 static_cast<uint32_t>(slices.size()));
        return InplaceString();
    }
    return slices[index];
}

} // namespace

LDBformat::LDBformat() = default;

LDBformat::LDBformat(const String& text)
{
    SetText(text);
}

LDBformat::LDBformat(const char* text)
{
    SetText(text);
}

LDBformat::LDBformat(const LDBformat& other)
{
    Assign(other);
}

LDBformat& LDBformat::operator=(const LDBformat& other)
{
    Assign(other);
    return *this;
}

void LDBformat::SetText(const String& text)
{
    m_OwnText.assign(text.GetData(), text.GetData() + text.GetLength());
    m_OwnText.push_back('\0');
    const int32_t length = static_cast<int32_t>(text.GetLength());
    m_Source = InplaceString(m_OwnText.data(), length);
    Tokenize();
}

void LDBformat::SetText(const char* text)
{
    SetText(String(text != nullptr ? text : ""));
}

void LDBformat::InitInplace(const char* text, int32_t bufferSize, int32_t length)
{
    (void)bufferSize;
    m_OwnText.clear();
    m_Source = InplaceString(text, length);
    Tokenize();
}

void LDBformat::InitInplace(const InplaceString& view)
{
    InitInplace(view.GetBuffer(), view.GetBufferSize(), view.GetLength());
}

void LDBformat::Assign(const LDBformat& other)
{
    if (&other == this)
        return;
    if (!other.m_OwnText.empty())
    {
        m_OwnText = other.m_OwnText;
        m_Source = InplaceString(m_OwnText.data(), other.m_Source.GetLength());
        Tokenize();
    }
    else
    {
        m_OwnText.clear();
        m_Source = other.m_Source;
        Tokenize();
    }
    if (m_Tokens.size() == other.m_Tokens.size())
    {
        for (size_t i = 0; i < m_Tokens.size(); ++i)
            m_Tokens[i].m_Text = other.m_Tokens[i].m_Text;
    }
    else if (dbShouldOutput(dbCODEERROR, CodeName::LDB))
    {
        String source;
        m_Source.ToString(source);
        dbPrintf(dbCODEERROR, CodeName::LDB,
                 "LDBformat failed copying, token number inconsistent: %u != %u. Source: %s.\n",
                 static_cast<uint32_t>(m_Tokens.size()), static_cast<uint32_t>(other.m_Tokens.size()), source.c_str());
    }
}

void LDBformat::Tokenize()
{
    static thread_local uint32_t s_InitInplaceZone = 0;
    ProfilerZone zone(s_InitInplaceZone, "LDB_InitInplace", CodeName::LDB_InitInplace);
    m_Tokens.clear();
    m_Tags.clear();
    m_AntiTags.clear();
    m_CurrentArg = 1;
    m_Tokens.reserve(5);
    m_Tags.reserve(1);
    m_AntiTags.reserve(1);

    const char* text = m_Source.GetBuffer();
    const int32_t length = m_Source.GetLength();
    auto slice = [text](int32_t from, int32_t to)
    { return to > from ? InplaceString(text + from, to - from) : InplaceString(); };
    auto append = [&](int32_t argument, int32_t from, int32_t to, bool selection, InplaceString name)
    {
        Token token;
        token.m_Argument = argument;
        token.m_Source = slice(from, to);
        token.m_Name = name;
        token.m_Selection = selection;
        token.m_Text = String(token.m_Source.GetBuffer(), static_cast<size_t>(token.m_Source.GetLength()));
        m_Tokens.push_back(std::move(token));
    };

    ScanState state = ScanState::Text;
    ConversionState conversion = ConversionState::None;
    int32_t tokenStart = 0;
    int32_t runningArg = 1;
    int32_t explicitArg = 0;
    bool plainGroup = false;
    int32_t groupStart = 0;
    InplaceString hashName;

    int32_t pos = 0;
    while (pos < length)
    {
        uint32_t charLength = 1;
        m_Source.DecodeCharAt(static_cast<uint32_t>(pos), &charLength);
        if (charLength == 0)
            charLength = 1;
        const bool single = charLength == 1;
        const char c = single ? text[pos] : '\0';
        const int32_t next = pos + static_cast<int32_t>(charLength);
        auto rewind = [&]() { return tokenStart + 1; };
        // The argument number written after the token's "#".
        auto argumentAfterHash = [&]() {
            return LDBDecimalPrefix(
                std::string_view(text + tokenStart + 1, static_cast<size_t>(length - tokenStart - 1)));
        };
        // Feeds `c` to the conversion under way: a complete one becomes a token of `argument`, an
        // invalid one leaves its text literal and scans again from the token's second character.
        // True when the conversion completed.
        auto feedConversion = [&](int32_t argument)
        {
            conversion = FeedConversion(conversion, c, charLength);
            if (conversion == ConversionState::Complete)
            {
                append(argument, tokenStart, next, false, InplaceString());
                tokenStart = next;
                conversion = ConversionState::None;
                state = ScanState::Text;
                pos = next;
                return true;
            }
            if (conversion == ConversionState::Invalid)
            {
                conversion = ConversionState::None;
                state = ScanState::Text;
                pos = rewind();
            }
            else
                pos = next;
            return false;
        };

        switch (state)
        {
        case ScanState::Text:
            if (single && (c == '#' || c == '%' || c == '<' || c == '{'))
            {
                append(0, tokenStart, pos, false, InplaceString());
                tokenStart = pos;
                if (c == '#')
                {
                    state = ScanState::Hash;
                    conversion = ConversionState::None;
                }
                else if (c == '%')
                {
                    state = ScanState::Conversion;
                    conversion = ConversionState::Flags;
                }
                else if (c == '<')
                    state = ScanState::Markup;
                else
                {
                    state = ScanState::Group;
                    plainGroup = true;
                }
            }
            pos = next;
            break;

        case ScanState::Conversion:
            if (feedConversion(runningArg))
                ++runningArg;
            break;

        case ScanState::Group:
            if (single && c == '%')
                plainGroup = false;
            else if (single && c == '}')
            {
                InplaceString name;
                if (plainGroup)
                {
                    m_AntiTags.push_back(slice(groupStart, tokenStart));
                    int32_t space = tokenStart + 1;
                    while (space < pos && text[space] != ' ')
                        ++space;
                    m_Tags.push_back(space < pos ? slice(space + 1, pos) : InplaceString());
                    groupStart = next;
                    name = slice(tokenStart + 1, pos);
                }
                else
                {
                    const int32_t first = tokenStart + 1;
                    const int32_t second =
                        first + static_cast<int32_t>(m_Source.CharLengthAt(static_cast<uint32_t>(first)));
                    name = slice(second < pos ? second : pos, pos);
                }
                append(-1, tokenStart, next, false, name);
                tokenStart = next;
                state = ScanState::Text;
            }
            pos = next;
            break;

        case ScanState::Hash:
            if (single && c == '{')
            {
                state = ScanState::HashGroup;
                pos = rewind();
                break;
            }
            if (single && c == '%')
            {
                explicitArg = argumentAfterHash();
                conversion = ConversionState::Flags;
                pos = next;
                break;
            }
            if (conversion == ConversionState::None)
            {
                pos = next;
                break;
            }
            feedConversion(explicitArg);
            break;

        case ScanState::HashGroup:
            if (single && c == '{')
            {
                explicitArg = argumentAfterHash();
                hashName = slice(tokenStart + 1, pos);
            }
            else if (single && c == '}')
            {
                if (explicitArg != 0)
                    append(explicitArg, tokenStart, next, true, InplaceString());
                else
                    append(-1, tokenStart, next, true, hashName);
                tokenStart = next;
                state = ScanState::Text;
            }
            pos = next;
            break;

        case ScanState::Markup:
            if (single && c == '>')
            {
                append(0, tokenStart, next, false, InplaceString());
                tokenStart = next;
                state = ScanState::Text;
                pos = next;
            }
            else if (single && c == '%')
            {
                append(0, tokenStart, pos, false, InplaceString());
                tokenStart = pos;
                conversion = ConversionState::Flags;
                state = ScanState::Conversion;
                pos = next;
            }
            else if (next >= length || text[next] == '<')
            {
                state = ScanState::Text;
                pos = rewind();
            }
            else
                pos = next;
            break;
        }
    }

    append(0, tokenStart, length, false, InplaceString());
    m_AntiTags.push_back(slice(groupStart, length));

    m_Tokens.shrink_to_fit();
    m_Tags.shrink_to_fit();
    m_AntiTags.shrink_to_fit();
}

void LDBformat::FillCurrentArg(const std::function<String(const Token&)>& textFor, uint32_t mask)
{
    for (Token& token : m_Tokens)
    {
        if (token.m_Argument == m_CurrentArg)
            FillToken(token, mask, [&]() { return textFor(token); });
    }
    ++m_CurrentArg;
}

LDBformat& LDBformat::AddArg(int32_t value)
{
    const uint32_t mask = LDBPluralClassMask(LDBGetPluralClass(static_cast<uint64_t>(static_cast<int64_t>(value))), 5);
    FillCurrentArg([value](const Token& token) { return FormatValue(ConversionOf(token, "%d"), value, "%d"); }, mask);
    return *this;
}

LDBformat& LDBformat::AddArg(uint32_t value)
{
    const uint32_t mask = LDBPluralClassMask(LDBGetPluralClass(value), 4);
    FillCurrentArg([value](const Token& token) { return FormatValue(ConversionOf(token, "%u"), value, "%u"); }, mask);
    return *this;
}

LDBformat& LDBformat::AddArg(uint64_t value)
{
    const uint32_t mask = LDBPluralClassMask(LDBGetPluralClass(value), 4);
    FillCurrentArg([value](const Token& token) { return FormatValue(ConversionOf(token, "%llu"), value, "%llu"); },
                   mask);
    return *this;
}

LDBformat& LDBformat::AddArg(float value)
{
    FillCurrentArg([value](const Token& token) { return FormatValue(ConversionOf(token, "%f"), value, "%f"); }, 0);
    return *this;
}

LDBformat& LDBformat::AddArg(const String& text)
{
    if (IsEntryTag(text))
        return AddArg(CreateTextEntry(text, 0));
    const std::string expanded = LDBExpandTags(text).GetStdString();
    FillCurrentArg([&expanded](const Token& token) { return FormatValue(ConversionOf(token, "%s"), expanded, "%s"); },
                   0);
    return *this;
}

LDBformat& LDBformat::AddArg(const char* text)
{
    return AddArg(String(text != nullptr ? text : ""));
}

LDBformat& LDBformat::AddArg(const Ptr<FlagEntry>& entry)
{
    String value;
    uint32_t mask = 0;
    EntryValue(entry, value, mask);
    FillCurrentArg([&value](const Token&) { return value; }, mask);
    return *this;
}

LDBformat& LDBformat::AddArg(const LDBMapEntry& entry)
{
    const String value(entry.m_Text != nullptr ? entry.m_Text : "");
    FillCurrentArg([&value](const Token&) { return value; }, entry.m_Flags);
    return *this;
}

LDBformat& LDBformat::AddDateArg(int64_t timeValue)
{
    FillCurrentArg(
        [timeValue](const Token& token)
        {
            return LDBDateText(timeValue, std::string_view(token.m_Source.GetBuffer(),
                                                           static_cast<size_t>(token.m_Source.GetLength())));
        },
        0);
    return *this;
}

LDBformat& LDBformat::AddTimeSpanArg(const LDBTimeSpan& span)
{
    FillCurrentArg([&span](const Token&) { return LDBTimeSpanText(span); }, 0);
    return *this;
}

void LDBformat::FillNamed(const String& name, const String& valueText, uint32_t mask)
{
    const std::string_view wanted = name.View();
    for (Token& token : m_Tokens)
    {
        // Only named tokens carry a name: literal and positional tokens have an empty one and a
        // fill with the empty name must not overwrite them.
        if (token.m_Argument != -1)
            continue;
        const std::string_view tokenName(token.m_Name.GetBuffer(), static_cast<size_t>(token.m_Name.GetLength()));
        if (tokenName == wanted)
            FillToken(token, mask, [&]() { return valueText; });
    }
}

LDBformat& LDBformat::AddNamedArg(const String& name, const Ptr<FlagEntry>& entry)
{
    String value;
    uint32_t mask = 0;
    EntryValue(entry, value, mask);
    FillNamed(name, value, mask);
    return *this;
}

LDBformat& LDBformat::AddNamedArg(const String& name, const String& text, uint32_t mask)
{
    if (IsEntryTag(text))
        return AddNamedArg(name, CreateTextEntry(text, 0));
    FillNamed(name, LDBExpandTags(text), mask);
    return *this;
}

const String& LDBformat::BuildString()
{
    m_Result.Clear();
    bool lastWasSpace = false;
    for (const Token& token : m_Tokens)
    {
        for (char c : token.m_Text.View())
        {
            if (c == ' ' && lastWasSpace)
                continue;
            lastWasSpace = c == ' ';
            m_Result += c;
        }
    }
    return m_Result;
}

InplaceString LDBformat::Tag(uint32_t index) const
{
    return SliceAt(m_Tags, index, "Tag");
}

InplaceString LDBformat::AntiTag(uint32_t index) const
{
    return SliceAt(m_AntiTags, index, "AntiTag");
}

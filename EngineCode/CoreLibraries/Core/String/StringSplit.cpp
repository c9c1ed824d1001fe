// Splitting a String into tokens: by characters with quoted tokens (Split) and by separator
// bytes (Tokenize, SplitAtAny), and the byte-set filters.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <algorithm>
#include <set>

namespace
{
constexpr uint32_t k_Quote = 34;

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

uint32_t String::Split(std::vector<Token>& out, uint32_t maxCount, const String& separators, bool keepEmpty) const
{
    if (IsEmpty())
        return 0;
    std::set<uint32_t> separatorSet;
    if (separators.IsEmpty())
        separatorSet = {32, 9, 10, 13};
    for (const_iterator it = separators.begin(); static_cast<uint32_t>(it.m_Pos) < separators.GetLength(); ++it)
        separatorSet.insert(it.m_Char);

    const uint32_t length = GetLength();
    auto append = [&](uint32_t from, uint32_t to) {
        out.push_back(Token{m_Text.substr(from, to - from), static_cast<int32_t>(from)});
    };
    // maxCount 0 makes the limit unreachable.
    const uint64_t restAt = static_cast<uint64_t>(maxCount) - 1;

    uint32_t start = 0;
    bool quoted = false;
    uint32_t pos = 0;
    for (;;)
    {
        const bool atEnd = pos >= length;
        uint32_t charLength = 1;
        const uint32_t c = atEnd ? 0 : DecodeCharAt(pos, &charLength);
        // A sequence cut short by the end still moves onto the end, so the last token is kept.
        const uint32_t next = std::min(pos + charLength, length);

        if (!atEnd && c == k_Quote)
        {
            if (!quoted && pos == start)
            {
                quoted = true;
                pos = next;
                continue;
            }
            if (quoted)
            {
                uint32_t afterLength = 0;
                const bool closes = next >= length || separatorSet.count(DecodeCharAt(next, &afterLength)) != 0;
                if (closes)
                {
                    // The token keeps both quotes; the one separator after it is consumed.
                    quoted = false;
                    append(start, next);
                    pos = std::min(next + (next >= length ? 0 : afterLength), length);
                    start = pos;
                    continue;
                }
            }
        }
        if (atEnd || (!quoted && separatorSet.count(c) != 0))
        {
            if (keepEmpty || pos > start)
                append(start, pos);
            start = next;
        }
        if (atEnd)
            break;
        if (out.size() == restAt)
        {
            if (keepEmpty || start < length)
                append(start, length);
            break;
        }
        pos = next;
    }
    return static_cast<uint32_t>(out.size());
}

uint32_t SplitAtAny(std::string_view text, std::string_view separators, std::vector<std::string>& out, uint32_t flags)
{
    out.clear();
    const bool everySeparator = (flags & 1u) != 0;
    size_t pos = 0;
    if (!everySeparator)
    {
        pos = text.find_first_not_of(separators);
        if (pos == std::string_view::npos)
            return 0;
    }
    while (pos < text.size())
    {
        const size_t separator = std::min(text.find_first_of(separators, pos), text.size());
        out.emplace_back(text.substr(pos, separator - pos));
        if (separator >= text.size())
            break;
        if (everySeparator)
        {
            pos = separator + 1;
        }
        else
        {
            pos = text.find_first_not_of(separators, separator);
            if (pos == std::string_view::npos)
                break;
        }
    }
    return static_cast<uint32_t>(out.size());
}

uint32_t String::Tokenize(const std::string& separators, std::vector<std::string>& out, uint32_t flags) const
{
    return SplitAtAny(m_Text, separators, out, flags);
}

int32_t String::FindSuffixNoCase(const std::string& list) const
{
    std::vector<std::string> entries;
    SplitAtAny(list, ";", entries, 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const std::string& entry = entries[i];
        if (entry.size() > m_Text.size())
            continue;
        if (EqualsNoCaseAscii(View().substr(m_Text.size() - entry.size()), entry))
            return static_cast<int32_t>(i);
    }
    return -1;
}

String String::KeepOnly(const std::string& set) const
{
    std::string out;
    out.reserve(m_Text.size());
    for (const char c : m_Text)
    {
        if (set.find(c) != std::string::npos)
            out.push_back(c);
    }
    return String(std::move(out));
}

String String::RemoveAll(const std::string& set) const
{
    std::string out;
    out.reserve(m_Text.size());
    for (const char c : m_Text)
    {
        if (set.find(c) == std::string::npos)
            out.push_back(c);
    }
    return String(std::move(out));
}

String String::TrimChars(const std::string& set) const
{
    const size_t first = m_Text.find_first_not_of(set);
    if (first == std::string::npos)
        return String();
    const size_t last = m_Text.find_last_not_of(set);
    return String(m_Text.substr(first, last - first + 1));
}

#include "EngineCode/CoreLibraries/Core/String/TokenIterator.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"

#include <climits>

TokenIterator::TokenIterator(std::string text, std::string separators)
    : m_Text(std::move(text)), m_Pos(-1), m_Separators(std::move(separators))
{
    // Positions are signed 32-bit; a longer line keeps only what they can address.
    if (m_Text.size() > static_cast<size_t>(INT32_MAX))
        m_Text.resize(static_cast<size_t>(INT32_MAX));
    m_Pos = SkipSeparators(0);
}

int32_t TokenIterator::SkipSeparators(size_t from) const
{
    const size_t found = m_Text.find_first_not_of(m_Separators, from);
    return found == std::string::npos ? -1 : static_cast<int32_t>(found);
}

std::string TokenIterator::CurrentToken() const
{
    if (m_Pos < 0)
        return std::string();
    const size_t end = m_Text.find_first_of(m_Separators, static_cast<size_t>(m_Pos));
    return m_Text.substr(static_cast<size_t>(m_Pos), end == std::string::npos ? std::string::npos : end - m_Pos);
}

std::string TokenIterator::operator*() const
{
    std::string token = CurrentToken();
    if (dbShouldOutput(dbINFO1, CodeName::TokenIterator))
    {
        if (m_Pos < 0)
            dbPrintf(dbINFO1, CodeName::TokenIterator, "TokenIterator *(): Token is empty\n");
        else
            dbPrintf(dbINFO1, CodeName::TokenIterator, "TokenIterator *(): Token is '%s' \n", token.c_str());
    }
    return token;
}

TokenIterator& TokenIterator::operator++()
{
    if (m_Pos < 0)
        return *this;
    const size_t separator = m_Text.find_first_of(m_Separators, static_cast<size_t>(m_Pos));
    m_Pos = separator == std::string::npos ? -1 : SkipSeparators(separator);
    return *this;
}

TokenIterator TokenIterator::operator++(int)
{
    TokenIterator before(*this);
    ++*this;
    return before;
}

int32_t TokenIterator::ToInt() const
{
    return StringUtils::ToInt(CurrentToken());
}

String TokenIterator::GetRest() const
{
    if (m_Pos < 0)
        return String();
    return String(m_Text.substr(static_cast<size_t>(m_Pos)));
}

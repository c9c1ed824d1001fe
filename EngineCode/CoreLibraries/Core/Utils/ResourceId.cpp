#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ResourceIdLookup.h"

#include <ios>
#include <ostream>
#include <string>

namespace
{
// All 24 bytes are zero from the program image on; nothing ever writes it, so readers on any
// thread (also during static initialisation) see the same zero identifier.
constinit const ResourceId s_NullResourceId;

// True when the whole text is a run of decimal digits; the value wraps like the C library's
// unsigned scan narrowed to 32 bits.
bool ParseWholeDecimal(const char* text, uint32_t& value)
{
    if (*text == '\0')
        return false;
    uint32_t result = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        result = result * 10u + static_cast<uint32_t>(*p - '0');
    }
    value = result;
    return true;
}
} // namespace

const ResourceId& ResourceId::GetNull()
{
    return s_NullResourceId;
}

void ResourceId::Print(std::ostream& stream) const
{
    stream << "[ResourceID " << m_Type << ":" << m_Instance;
    if (!m_Suffix.IsZero())
    {
        stream << " ";
        PrintKey(stream, m_Suffix);
    }
    stream << "]";
}

void ResourceId::PrintKey(std::ostream& stream, const ResourceIdSuffix& suffix)
{
    stream << "[key " << std::hex << suffix.m_Words[0] << ":" << suffix.m_Words[1] << ":" << suffix.m_Words[2] << ":"
           << suffix.m_Words[3] << std::dec << "]";
}

bool ResourceId::SetFromText(const char* text)
{
    if (text == nullptr)
        return false;
    uint32_t instance = 0;
    if (!ParseWholeDecimal(text, instance))
    {
        instance = LookupResourceInstance(m_Type, text);
        if (instance == 0 && m_Type == k_ParticleEffectType)
            instance = LookupResourceInstance(m_Type, (std::string(text) + ".particleeffect").c_str());
    }
    if (instance == 0)
        return false;
    m_Instance = instance;
    return true;
}

bool ResourceId::SetFromText(const String& text)
{
    return SetFromText(text.c_str());
}

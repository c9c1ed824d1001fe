#include "EngineCode/CoreLibraries/CoreProfile/ZoneNameRegistry.h"

#include <cstring>
#include <mutex>

namespace
{
constexpr const char* k_AnalyzerPrefix = "PerformanceAnalyzer::";

const char* DisplayName(const char* name)
{
    const char* found = std::strstr(name, k_AnalyzerPrefix);
    return found ? found + std::strlen(k_AnalyzerPrefix) : name;
}
} // namespace

ZoneNameRegistry::ZoneNameRegistry() : m_Buckets(k_InitialBuckets, -1)
{
    m_Names.reserve(k_InitialNames);
}

ZoneNameRegistry::~ZoneNameRegistry()
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.owned)
            delete[] entry.name;
    }
}

uint32_t ZoneNameRegistry::Hash(const char* name)
{
    uint32_t h = 0;
    for (const char* c = name; *c != '\0'; ++c)
        h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return h;
}

void ZoneNameRegistry::Rehash(uint32_t bucketCount)
{
    m_Buckets.assign(bucketCount, -1);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const uint32_t bucket = Hash(m_Entries[i].name) % bucketCount;
        m_Entries[i].next = m_Buckets[bucket];
        m_Buckets[bucket] = static_cast<int32_t>(i);
    }
}

uint32_t ZoneNameRegistry::GetFunctionId(const char* name, bool copyName)
{
    if (name == nullptr)
        return 0;
    std::unique_lock<std::shared_mutex> guard(m_Lock);
    const uint32_t hash = Hash(name);
    for (int32_t i = m_Buckets[hash % m_Buckets.size()]; i >= 0; i = m_Entries[static_cast<size_t>(i)].next)
    {
        if (std::strcmp(m_Entries[static_cast<size_t>(i)].name, name) == 0)
            return m_Entries[static_cast<size_t>(i)].id;
    }
    const char* stored = name;
    if (copyName)
    {
        const size_t length = std::strlen(name);
        char* copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
        stored = copy;
    }
    m_Names.push_back(DisplayName(stored));
    const uint32_t id = static_cast<uint32_t>(m_Names.size());
    m_Entries.push_back(Entry{stored, copyName, id, -1});
    if (m_Entries.size() > 2 * size_t(m_Buckets.size()))
        Rehash(static_cast<uint32_t>(m_Buckets.size() * 2));
    else
    {
        const uint32_t bucket = hash % m_Buckets.size();
        m_Entries.back().next = m_Buckets[bucket];
        m_Buckets[bucket] = static_cast<int32_t>(m_Entries.size() - 1);
    }
    return id;
}

const char* ZoneNameRegistry::GetFunctionName(uint32_t functionId) const
{
    std::shared_lock<std::shared_mutex> guard(m_Lock);
    // An id that was never issued has no name; reading it would run past the table.
    if (functionId == 0 || functionId > m_Names.size())
        return "";
    return m_Names[functionId - 1];
}

uint32_t ZoneNameRegistry::GetNameCount() const
{
    std::shared_lock<std::shared_mutex> guard(m_Lock);
    return static_cast<uint32_t>(m_Names.size());
}

uint32_t ZoneNameRegistry::GetBucketCount() const
{
    std::shared_lock<std::shared_mutex> guard(m_Lock);
    return static_cast<uint32_t>(m_Buckets.size());
}

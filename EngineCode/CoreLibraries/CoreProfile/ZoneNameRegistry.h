#pragma once
// The table behind profiler zone ids: names to dense ids from 1, and ids back to display names
// (the text after the first "PerformanceAnalyzer::" of the name, or the whole name).
//
// Names are compared by content, case-sensitively. A name registered without copying must live
// as long as the registry (a literal); copied names are owned and freed with the registry. No
// name is ever removed, so ids and display-name pointers stay valid for the registry's life.
//
// Thread-safe: registration takes the lock exclusively (lookup and insert together, so two
// threads asking for the same new name get the same id), name lookups take it shared. The
// process-wide instance is used through PerformanceAnalyzer; tests may make their own.

#include <cstdint>
#include <shared_mutex>
#include <vector>

class ZoneNameRegistry
{
public:
    static constexpr uint32_t k_InitialBuckets = 25;
    static constexpr uint32_t k_InitialNames = 512;

    ZoneNameRegistry();
    ~ZoneNameRegistry();
    ZoneNameRegistry(const ZoneNameRegistry&) = delete;
    ZoneNameRegistry& operator=(const ZoneNameRegistry&) = delete;

    // The id of the name, registering it when new (with `copyName` the registry keeps its own
    // copy). 0 for a null name.
    uint32_t GetFunctionId(const char* name, bool copyName);
    // The display name of an issued id; "" for 0 and for ids never issued.
    const char* GetFunctionName(uint32_t functionId) const;

    uint32_t GetNameCount() const;
    uint32_t GetBucketCount() const;

    // h = h * 65599 + c over the bytes taken as signed chars, from 0.
    static uint32_t Hash(const char* name);

private:
    struct Entry
    {
        const char* name;
        bool owned;
        uint32_t id;
        int32_t next; // next entry of the bucket, -1 ends the chain
    };
    void Rehash(uint32_t bucketCount);

    mutable std::shared_mutex m_Lock;
    std::vector<int32_t> m_Buckets;
    std::vector<Entry> m_Entries;
    std::vector<const char*> m_Names; // display name of id i + 1
};

#pragma once
// A memory buffer holding MD5 digests of resources keyed by (type, instance), searched in place.
//
// Layout (uint32 values, little-endian): T, then T type entries of 12 bytes sorted by type id
// {type id; offset of the type's instance table counted from this type entry; instance count},
// and per type an instance table of 20-byte entries sorted by instance id {instance id; 16
// digest bytes}. Fewer than 4 bytes or T = 0 is an empty table.
//
// The bytes come from a server: every lookup checks that the type table and the instance table
// it visits lie inside the buffer, and a table that does not is treated as not listing the
// entry. Fields are read by copying bytes, never through cast pointers, so no alignment is
// assumed. One thread at a time, like any IOBuffer; no lookup allocates.

#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstdint>

class TypeInstanceMd5Buffer : public IOBuffer
{
public:
    static constexpr uint32_t k_TypeEntrySize = 12;
    static constexpr uint32_t k_InstanceEntrySize = 20;

    TypeInstanceMd5Buffer() = default;
    ~TypeInstanceMd5Buffer() override;

    // The byte offset of the (type, instance) entry in the buffer, or -1 when it is not listed
    // (or the table around it does not fit in the buffer).
    int64_t Find(uint32_t type, uint32_t instance) const;
    // Copies the entry's digest; false when the entry is missing.
    bool GetDigest(uint32_t type, uint32_t instance, MD5Digest& digest) const;
    // Overwrites the digest of an existing entry; false (nothing added) when it is missing.
    bool SetDigest(uint32_t type, uint32_t instance, const MD5Digest& digest);
    // T, or 0 for a buffer of 3 bytes or less.
    uint32_t GetTypeCount() const;
    // False for an index of T or more, or a type table that does not fit in the buffer.
    bool GetTypeAt(uint32_t index, uint32_t* type) const;
    // When the type is listed: clears `out` (keeping its block), writes the instance ids in
    // order as uint32, seeks it to 0 and returns the number of ids; else 0 and `out` untouched.
    uint32_t GetInstances(uint32_t type, IOBuffer& out) const;

private:
    struct InstanceTable
    {
        uint64_t offset;
        uint32_t count;
    };
    // The instance table of a listed type whose bounds check out.
    bool FindInstanceTable(uint32_t type, InstanceTable& table) const;
    uint32_t ReadWord(uint64_t offset) const;
};

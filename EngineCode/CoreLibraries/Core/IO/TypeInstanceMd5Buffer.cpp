#include "EngineCode/CoreLibraries/Core/IO/TypeInstanceMd5Buffer.h"

#include <cstring>

TypeInstanceMd5Buffer::~TypeInstanceMd5Buffer() = default;

uint32_t TypeInstanceMd5Buffer::ReadWord(uint64_t offset) const
{
    uint8_t bytes[4];
    std::memcpy(bytes, GetData() + offset, sizeof(bytes));
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint32_t TypeInstanceMd5Buffer::GetTypeCount() const
{
    return GetUsedSize() < 4 || GetData() == nullptr ? 0 : ReadWord(0);
}

namespace
{
// Whether `count` entries of `entrySize` bytes from `offset` lie inside `size` bytes.
bool FitsIn(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t size)
{
    // count and entrySize are 32-bit, so their product cannot overflow 64 bits.
    return offset <= size && count * entrySize <= size - offset;
}
} // namespace

bool TypeInstanceMd5Buffer::GetTypeAt(uint32_t index, uint32_t* type) const
{
    const uint32_t count = GetTypeCount();
    if (index >= count || type == nullptr || !FitsIn(4, count, k_TypeEntrySize, GetUsedSize()))
        return false;
    *type = ReadWord(4 + uint64_t(index) * k_TypeEntrySize);
    return true;
}

bool TypeInstanceMd5Buffer::FindInstanceTable(uint32_t type, InstanceTable& table) const
{
    const uint32_t count = GetTypeCount();
    if (count == 0 || !FitsIn(4, count, k_TypeEntrySize, GetUsedSize()))
        return false;
    // Lower bound of the type id among the sorted type entries.
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (ReadWord(4 + uint64_t(middle) * k_TypeEntrySize) < type)
            low = middle + 1;
        else
            high = middle;
    }
    const uint64_t entry = 4 + uint64_t(low) * k_TypeEntrySize;
    if (low == count || ReadWord(entry) != type)
        return false;
    table.offset = entry + ReadWord(entry + 4);
    table.count = ReadWord(entry + 8);
    return FitsIn(table.offset, table.count, k_InstanceEntrySize, GetUsedSize());
}

int64_t TypeInstanceMd5Buffer::Find(uint32_t type, uint32_t instance) const
{
    InstanceTable table;
    if (!FindInstanceTable(type, table))
        return -1;
    uint32_t low = 0;
    uint32_t high = table.count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (ReadWord(table.offset + uint64_t(middle) * k_InstanceEntrySize) < instance)
            low = middle + 1;
        else
            high = middle;
    }
    const uint64_t entry = table.offset + uint64_t(low) * k_InstanceEntrySize;
    if (low == table.count || ReadWord(entry) != instance)
        return -1;
    return static_cast<int64_t>(entry);
}

bool TypeInstanceMd5Buffer::GetDigest(uint32_t type, uint32_t instance, MD5Digest& digest) const
{
    const int64_t entry = Find(type, instance);
    if (entry < 0)
        return false;
    std::memcpy(digest.Data(), GetData() + entry + 4, MD5Digest::k_Size);
    return true;
}

bool TypeInstanceMd5Buffer::SetDigest(uint32_t type, uint32_t instance, const MD5Digest& digest)
{
    const int64_t entry = Find(type, instance);
    if (entry < 0)
        return false;
    std::memcpy(GetData() + entry + 4, digest.Data(), MD5Digest::k_Size);
    return true;
}

uint32_t TypeInstanceMd5Buffer::GetInstances(uint32_t type, IOBuffer& out) const
{
    InstanceTable table;
    if (!FindInstanceTable(type, table))
        return 0;
    out.Clear(false);
    for (uint32_t i = 0; i < table.count; ++i)
        out.WriteUInt32(ReadWord(table.offset + uint64_t(i) * k_InstanceEntrySize));
    out.Seek(0, 0);
    return static_cast<uint32_t>(out.GetSize() / 4);
}

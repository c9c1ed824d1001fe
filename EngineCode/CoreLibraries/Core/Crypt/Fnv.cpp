#include "EngineCode/CoreLibraries/Core/Crypt/Fnv.h"

#include <cctype>

namespace
{
// One FNV-1 run over `length` bytes, for either width.
template <typename Hash> Hash HashBytes(const void* data, size_t length, Hash hash, Hash prime)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        hash = (hash * prime) ^ bytes[i];
    return hash;
}

// One FNV-1 run over a zero-terminated text, each byte passed through `byteOf` first.
template <typename Hash, typename ByteOf> Hash HashText(const char* text, Hash hash, Hash prime, ByteOf byteOf)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash * prime) ^ byteOf(*p);
    return hash;
}

unsigned char SameByte(unsigned char c)
{
    return c;
}

unsigned char LowerByte(unsigned char c)
{
    return static_cast<unsigned char>(std::tolower(c));
}
} // namespace

uint32_t FnvHash32(const void* data, size_t length)
{
    return FnvHash32Continue(data, length, k_FnvOffsetBasis32);
}

uint32_t FnvHash32Continue(const void* data, size_t length, uint32_t hash)
{
    return HashBytes(data, length, hash, k_FnvPrime32);
}

uint32_t FnvHashString32(const char* text)
{
    return FnvHashString32Continue(text, k_FnvOffsetBasis32);
}

uint32_t FnvHashString32Continue(const char* text, uint32_t hash)
{
    return HashText(text, hash, k_FnvPrime32, SameByte);
}

uint32_t FnvHashStringNoCase32(const char* text)
{
    return HashText(text, k_FnvOffsetBasis32, k_FnvPrime32, LowerByte);
}

uint64_t FnvHash64(const void* data, size_t length)
{
    return FnvHash64Continue(data, length, k_FnvOffsetBasis64);
}

uint64_t FnvHash64Continue(const void* data, size_t length, uint64_t hash)
{
    return HashBytes(data, length, hash, k_FnvPrime64);
}

uint64_t FnvHashString64(const char* text)
{
    return HashText(text, k_FnvOffsetBasis64, k_FnvPrime64, SameByte);
}

#include "EngineCode/CoreLibraries/Core/Crypt/Fnv.h"

#include <cctype>

uint32_t FnvHash32(const void* data, size_t length)
{
    return FnvHash32Continue(data, length, k_FnvOffsetBasis32);
}

uint32_t FnvHash32Continue(const void* data, size_t length, uint32_t hash)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        hash = (hash * k_FnvPrime32) ^ bytes[i];
    return hash;
}

uint32_t FnvHashString32(const char* text)
{
    return FnvHashString32Continue(text, k_FnvOffsetBasis32);
}

uint32_t FnvHashString32Continue(const char* text, uint32_t hash)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash * k_FnvPrime32) ^ *p;
    return hash;
}

uint32_t FnvHashStringNoCase32(const char* text)
{
    uint32_t hash = k_FnvOffsetBasis32;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash * k_FnvPrime32) ^ static_cast<unsigned char>(std::tolower(*p));
    return hash;
}

uint64_t FnvHash64(const void* data, size_t length)
{
    return FnvHash64Continue(data, length, k_FnvOffsetBasis64);
}

uint64_t FnvHash64Continue(const void* data, size_t length, uint64_t hash)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        hash = (hash * k_FnvPrime64) ^ bytes[i];
    return hash;
}

uint64_t FnvHashString64(const char* text)
{
    uint64_t hash = k_FnvOffsetBasis64;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash * k_FnvPrime64) ^ *p;
    return hash;
}

#include "EngineCode/CoreLibraries/Core/String/NameHash.h"

uint32_t ElfHash(const char* text)
{
    if (text == nullptr)
        return 0;
    uint32_t hash = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash = (hash << 4) + *p;
        const uint32_t high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~0xF0000000u;
    }
    return hash;
}

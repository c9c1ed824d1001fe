#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"

#include <algorithm>
#include <array>

namespace
{
// Kept sorted by name: the lookup stops as soon as a name sorts after the text.
constexpr std::array<CharacterEntity, 6> k_EntityTable = {{
    {"amp", 38},
    {"gt", 62},
    {"lt", 60},
    {"mdash", 8212},
    {"nbsp", 160},
    {"quot", 34},
}};

constexpr uint32_t ComputeMaxNameLength()
{
    size_t longest = 0;
    for (const CharacterEntity& entity : k_EntityTable)
        longest = std::max(longest, entity.name.size());
    return static_cast<uint32_t>(longest);
}

constexpr uint32_t k_MaxEntityNameLength = ComputeMaxNameLength();
constexpr uint32_t k_MaxNumericDigits = 10;

bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}
} // namespace

std::span<const CharacterEntity> GetCharacterEntityTable()
{
    return k_EntityTable;
}

uint32_t GetMaxEntityNameLength()
{
    return k_MaxEntityNameLength;
}

uint32_t DecodeCharacterEntity(const char* p, size_t available, uint32_t* outLength)
{
    auto at = [p, available](size_t i) -> uint8_t { return i < available ? static_cast<uint8_t>(p[i]) : 0; };

    if (p == nullptr || at(0) != '&' || at(1) == 0)
        return 0;

    if (at(1) == '#')
    {
        if (!IsDigit(at(2)))
            return 0;
        uint64_t value = 0;
        for (size_t i = 2; i < 3 + k_MaxNumericDigits; ++i)
        {
            const uint8_t b = at(i);
            if (b == ';')
            {
                if (value == 0)
                    return 0;
                if (outLength != nullptr)
                    *outLength = static_cast<uint32_t>(i + 1);
                // Ten digits may exceed 32 bits; saturating keeps the value non-zero.
                return static_cast<uint32_t>(std::min<uint64_t>(value, INT32_MAX));
            }
            if (!IsDigit(b))
                return 0;
            value = value * 10 + (b - '0');
        }
        return 0;
    }

    // Named form: a name longer than the longest table name cannot match, so the scan for ';'
    // never walks further than that (plain text with many ampersands stays linear).
    size_t nameLength = 0;
    for (;; ++nameLength)
    {
        const uint8_t b = at(1 + nameLength);
        if (b == ';')
            break;
        if (b == 0 || nameLength >= k_MaxEntityNameLength)
            return 0;
    }
    const std::string_view name(p + 1, nameLength);
    for (const CharacterEntity& entity : k_EntityTable)
    {
        if (entity.name == name)
        {
            if (outLength != nullptr)
                *outLength = static_cast<uint32_t>(nameLength + 2);
            return static_cast<uint32_t>(entity.codePoint);
        }
        if (entity.name > name)
            break;
    }
    return 0;
}

uint32_t DecodeCharacterEntity(const char* p, uint32_t* outLength)
{
    return DecodeCharacterEntity(p, SIZE_MAX, outLength);
}

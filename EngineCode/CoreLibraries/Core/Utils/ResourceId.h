#pragma once
// The identifier of loadable content: resource type, instance and a 128-bit suffix (four 32-bit
// words, all zero when the resource has none). Plain 24-byte value without padding; copied
// freely, no allocation.

#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include <cstdint>
#include <iosfwd>

class String;

struct ResourceIdSuffix
{
    uint32_t m_Words[4] = {0, 0, 0, 0};

    constexpr bool IsZero() const { return m_Words[0] == 0 && m_Words[1] == 0 && m_Words[2] == 0 && m_Words[3] == 0; }
    constexpr bool operator==(const ResourceIdSuffix& other) const
    {
        return m_Words[0] == other.m_Words[0] && m_Words[1] == other.m_Words[1] && m_Words[2] == other.m_Words[2] &&
               m_Words[3] == other.m_Words[3];
    }
};

class ResourceId
{
public:
    // The resource type whose identifiers the resource updater treats specially.
    static constexpr uint32_t k_UpdaterType = 1010065;
    // The particle-effect type: a name lookup that fails is retried with ".particleeffect".
    static constexpr uint32_t k_ParticleEffectType = 1010207;

    constexpr ResourceId() = default;
    constexpr ResourceId(uint32_t type, uint32_t instance) : m_Type(type), m_Instance(instance) {}
    constexpr ResourceId(uint32_t type, uint32_t instance, const ResourceIdSuffix& suffix)
        : m_Type(type), m_Instance(instance), m_Suffix(suffix)
    {
    }
    // Type and instance as given, the suffix of `suffixSource`.
    constexpr ResourceId(uint32_t type, uint32_t instance, const ResourceId& suffixSource)
        : m_Type(type), m_Instance(instance), m_Suffix(suffixSource.m_Suffix)
    {
    }

    // The shared null identifier (all 24 bytes zero). Every call returns the same object; it is
    // constant-initialised, never written and never destroyed, so any thread may read it at any
    // time, also during static initialisation and after exit handlers ran.
    static const ResourceId& GetNull();

    constexpr uint32_t GetType() const { return m_Type; }
    constexpr uint32_t GetInstance() const { return m_Instance; }
    constexpr const ResourceIdSuffix& GetSuffix() const { return m_Suffix; }
    void SetType(uint32_t type) { m_Type = type; }
    void SetInstance(uint32_t instance) { m_Instance = instance; }
    void SetSuffix(const ResourceIdSuffix& suffix) { m_Suffix = suffix; }

    bool IsType1010065() const { return m_Type == k_UpdaterType; }

    // Writes "[ResourceID <type>:<instance>]" (unsigned decimals); a non-zero suffix adds a space
    // and the key form before the closing bracket.
    void Print(std::ostream& stream) const;
    // Writes "[key w0:w1:w2:w3]" in lower-case hexadecimal; the stream is decimal afterwards
    // whatever its base was before.
    static void PrintKey(std::ostream& stream, const ResourceIdSuffix& suffix);

    // Keeps the type and sets the instance from the text: a whole decimal number is the
    // instance, anything else is looked up by name for the type in the resource manager. Returns
    // true when an instance other than 0 was found and stored; otherwise false with the instance
    // unchanged. Null text gives false.
    bool SetFromText(const char* text);
    bool SetFromText(const String& text);

private:
    uint32_t m_Type = 0;
    uint32_t m_Instance = 0;
    ResourceIdSuffix m_Suffix;
};

static_assert(sizeof(ResourceId) == 24);

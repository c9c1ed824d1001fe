#pragma once
// The identity of a game object: a 32-bit type and a 32-bit instance. Plain value, copied
// freely, no allocation; safe to share read-only between threads.

#include <cstdint>
#include <iosfwd>

class ProtoID32;

// The two words every identity-like value starts with.
struct TypeInstance
{
    uint32_t m_Type = 0;
    uint32_t m_Instance = 0;

    constexpr TypeInstance() = default;
    constexpr TypeInstance(uint32_t type, uint32_t instance) : m_Type(type), m_Instance(instance) {}
};

class ID32 : public TypeInstance
{
public:
    constexpr ID32() = default;
    constexpr ID32(uint32_t type, uint32_t instance) : TypeInstance(type, instance) {}

    constexpr uint32_t GetType() const { return m_Type; }
    constexpr uint32_t GetInstance() const { return m_Instance; }
    void SetType(uint32_t type) { m_Type = type; }
    void SetInstance(uint32_t instance) { m_Instance = instance; }

    constexpr bool operator==(const ID32& other) const
    {
        return m_Type == other.m_Type && m_Instance == other.m_Instance;
    }

    // Ordering by type, then instance, both read as signed 32-bit numbers: an instance of
    // 0x80000000 or more orders before 0. Sorted containers of identities rely on this order.
    bool operator<(const ID32& other) const;
    bool operator>(const ID32& other) const;
    bool operator<=(const ID32& other) const;

    // Writes "[Identity <type>:<instance>]" with both words as unsigned decimals.
    void Print(std::ostream& stream) const;

    // An absent field reads as 0.
    void ReadFromProto(const ProtoID32& proto);
    // Sets both fields, so both are present on the wire even when 0.
    void WriteToProto(ProtoID32& proto) const;
};

static_assert(sizeof(ID32) == 8);

// Reads two integers from the stream: the type, then the instance. On a failed read the
// stream's fail bit is set and the word that was not read becomes 0.
std::istream& operator>>(std::istream& stream, ID32& id);

#pragma once
// Fixed-capacity array with the count in front and the elements inline: usable where the memory
// manager keeps lists while it cannot allocate. Elements are plain values; removal destroys
// nothing. Out-of-range use is reported and then touches nothing outside the live elements.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstdint>

namespace staticvector_detail
{
inline constexpr const char* k_StaticVectorFile = "EngineCode/CoreLibraries/Core/Containers/StaticVector";
}

template <typename T, uint32_t Capacity> class StaticVector
{
public:
    T& operator[](uint32_t idx)
    {
        if (idx >= m_Size)
        {
            HandleAssert("idx < m_Size", staticvector_detail::k_StaticVectorFile, 99, e_AssertSilent);
            return m_Elements[Clamp(idx)];
        }
        return m_Elements[idx];
    }
    const T& operator[](uint32_t idx) const
    {
        if (idx >= m_Size)
        {
            HandleAssert("idx < m_Size", staticvector_detail::k_StaticVectorFile, 105, e_AssertSilent);
            return m_Elements[Clamp(idx)];
        }
        return m_Elements[idx];
    }

    // A push onto a full vector is reported and dropped.
    void PushBack(const T& value)
    {
        if (m_Size >= Capacity)
        {
            HandleAssert("m_Size < Capacity", staticvector_detail::k_StaticVectorFile, 128, e_AssertSilent);
            return;
        }
        m_Elements[m_Size++] = value;
    }

    T& Back()
    {
        if (m_Size == 0)
        {
            HandleAssert("m_Size > 0", staticvector_detail::k_StaticVectorFile, 137, e_AssertSilent);
            return m_Elements[0];
        }
        return m_Elements[m_Size - 1];
    }

    // Shifts the later elements down one place; their order is kept.
    void Erase(uint32_t elIdx)
    {
        if (elIdx >= m_Size)
        {
            HandleAssert("elIdx < m_Size", staticvector_detail::k_StaticVectorFile, 143, e_AssertSilent);
            return;
        }
        for (uint32_t i = elIdx + 1; i < m_Size; ++i)
            m_Elements[i - 1] = m_Elements[i];
        --m_Size;
    }

    void Clear() { m_Size = 0; }
    uint32_t Size() const { return m_Size; }

    uint32_t m_Size;
    T m_Elements[Capacity];

private:
    // Where an out-of-range access lands after its report: the last live element, or the
    // first slot of an empty vector.
    uint32_t Clamp(uint32_t idx) const { return m_Size == 0 ? 0 : (idx < m_Size ? idx : m_Size - 1); }
};

#pragma once
// zrVector_x<T, Alignment>: the engine's dynamic array over the memory manager.
//
// - The element block is requested from CoreMemoryManager with `Alignment` bytes (raised to the
//   element type's own alignment when that is larger); an empty vector holds no storage.
// - Growth goes to the larger of twice the capacity and the size needed, so appending is
//   amortised constant; the block is given back only by Clear(true) and the destructor.
// - Every access checks its bounds and reports misuse through the assertion handler (flags 1);
//   after the report the operation does nothing or lands on a scratch object, so it never
//   touches a slot outside the storage or an element outside the live ones.
// - Running out of memory is not the vector's report: Insert then returns End, PushBack false,
//   and the vector is left exactly as it was.
// - Reallocate and Free are virtual so that derived vectors can supply their storage.
// One thread at a time; owners lock around shared vectors.

#include "EngineCode/CoreLibraries/Core/Containers/zrIterator.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace zrvector_detail
{
inline constexpr const char* k_zrVectorFile = "EngineCode/CoreLibraries/Core/Containers/zrVector";

// The capacity a vector of `capacity` slots grows to when it needs `needed` slots; 0 when the
// count does not fit the 32-bit fields.
inline uint32_t GrownCapacity(uint32_t capacity, uint64_t needed)
{
    if (needed > std::numeric_limits<uint32_t>::max())
        return 0;
    const uint64_t doubled = uint64_t(capacity) * 2u;
    const uint64_t grown = doubled >= needed ? doubled : needed;
    return grown > std::numeric_limits<uint32_t>::max() ? uint32_t(needed) : uint32_t(grown);
}
} // namespace zrvector_detail

template <typename T, uint32_t Alignment> class zrVector_x
{
public:
    using value_type = T;
    using iterator = zrIterator<T>;
    using const_iterator = zrConstIterator<T>;
    static constexpr uint32_t k_BlockAlignment = Alignment > alignof(T) ? Alignment : uint32_t(alignof(T));

    zrVector_x() : m_pData(nullptr), m_nSize(0), m_nCapacity(0) {}

    // Starts empty with room for `count` elements; stays without storage when none is returned.
    explicit zrVector_x(uint32_t count) : m_pData(nullptr), m_nSize(0), m_nCapacity(0)
    {
        if (count == 0)
            return;
        if (T* block = AllocateBlock(count))
        {
            m_pData = block;
            m_nCapacity = count;
        }
    }

    zrVector_x(const zrVector_x& cSrc) : m_pData(nullptr), m_nSize(0), m_nCapacity(0)
    {
        if (this == &cSrc)
        {
            HandleAssert("this != &cSrc", zrvector_detail::k_zrVectorFile, 53, e_AssertSilent);
            return;
        }
        Insert(End(), cSrc.Begin(), cSrc.End());
    }

    zrVector_x(zrVector_x&& cSrc) noexcept : m_pData(nullptr), m_nSize(0), m_nCapacity(0)
    {
        if (this == &cSrc)
        {
            HandleAssert("this != &cSrc", zrvector_detail::k_zrVectorFile, 65, e_AssertSilent);
            return;
        }
        TakeOver(cSrc);
    }

    zrVector_x& operator=(const zrVector_x& cSrc)
    {
        if (this != &cSrc)
        {
            Clear(false);
            Insert(End(), cSrc.Begin(), cSrc.End());
        }
        return *this;
    }

    zrVector_x& operator=(zrVector_x&& cSrc) noexcept
    {
        if (this != &cSrc)
        {
            Clear(true);
            TakeOver(cSrc);
        }
        return *this;
    }

    virtual ~zrVector_x() { Clear(true); }

    uint32_t Size() const { return m_nSize; }
    uint32_t Capacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nSize == 0; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }

    T& At(uint32_t nIdx)
    {
        if (nIdx >= m_nSize)
        {
            HandleAssert("nIdx < m_nSize", zrvector_detail::k_zrVectorFile, 512, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[nIdx];
    }
    const T& At(uint32_t nIdx) const
    {
        if (nIdx >= m_nSize)
        {
            HandleAssert("nIdx < m_nSize", zrvector_detail::k_zrVectorFile, 520, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[nIdx];
    }
    T& operator[](uint32_t nIdx) { return At(nIdx); }
    const T& operator[](uint32_t nIdx) const { return At(nIdx); }

    T& Front()
    {
        if (!m_nSize)
        {
            HandleAssert("m_nSize", zrvector_detail::k_zrVectorFile, 503, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[0];
    }
    const T& Front() const
    {
        if (!m_nSize)
        {
            HandleAssert("m_nSize", zrvector_detail::k_zrVectorFile, 504, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[0];
    }
    T& Back()
    {
        if (!m_nSize)
        {
            HandleAssert("m_nSize", zrvector_detail::k_zrVectorFile, 506, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[m_nSize - 1];
    }
    const T& Back() const
    {
        if (!m_nSize)
        {
            HandleAssert("m_nSize", zrvector_detail::k_zrVectorFile, 506, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return m_pData[m_nSize - 1];
    }

    iterator Begin() { return iterator(m_pData); }
    iterator End() { return iterator(m_pData + m_nSize); }
    const_iterator Begin() const { return const_iterator(m_pData); }
    const_iterator End() const { return const_iterator(m_pData + m_nSize); }
    // Lower-case forms for range-based for.
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

    // True when `cWhere` lies in [Begin, End] on an element boundary; End is valid.
    bool IsIteratorValid(const zrIterator<const T>& cWhere) const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(m_pData);
        const uintptr_t end = begin + uintptr_t(m_nSize) * sizeof(T);
        const uintptr_t where = reinterpret_cast<uintptr_t>(cWhere.m_pData);
        return where >= begin && where <= end && (where - begin) % sizeof(T) == 0;
    }

    // Inserts `count` copies of `value` before `cWhere`; the first inserted element, or End when
    // nothing was inserted (count 0, misuse, or no storage).
    iterator Insert(iterator cWhere, uint32_t count, const T& value)
    {
        if (!IsIteratorValid(cWhere))
        {
            HandleAssert("IsIteratorValid( cWhere )", zrvector_detail::k_zrVectorFile, 147, e_AssertSilent);
            return End();
        }
        if (count == 0)
            return End();
        const T copy(value); // the value may live inside this vector
        const uint32_t index = uint32_t(cWhere.m_pData - m_pData);
        T* gap = OpenGap(index, count);
        if (!gap)
            return End();
        for (uint32_t i = 0; i < count; ++i)
            ::new (static_cast<void*>(gap + i)) T(copy);
        return iterator(gap);
    }

    // Inserts copies of [first, last) before `cWhere`; result as the count form. The range
    // must not lie inside this vector.
    template <typename InputIt>
    requires(!std::is_integral_v<InputIt>) iterator Insert(iterator cWhere, InputIt first, InputIt last)
    {
        if (!IsIteratorValid(cWhere))
        {
            HandleAssert("IsIteratorValid( cWhere )", zrvector_detail::k_zrVectorFile, 219, e_AssertSilent);
            return End();
        }
        const auto length = std::distance(first, last);
        if (length <= 0)
            return End();
        if (uint64_t(length) > std::numeric_limits<uint32_t>::max())
            return End();
        const uint32_t count = uint32_t(length);
        const uint32_t index = uint32_t(cWhere.m_pData - m_pData);
        T* gap = OpenGap(index, count);
        if (!gap)
            return End();
        for (uint32_t i = 0; i < count; ++i)
            ::new (static_cast<void*>(gap + i)) T(*first++);
        return iterator(gap);
    }

    bool PushBack(const T& value)
    {
        const uint32_t before = m_nSize;
        Insert(End(), 1, value);
        return m_nSize != before;
    }

    // Removes the element at `cWhere`; returns `cWhere`, now on the element that followed. At
    // End nothing happens.
    iterator Erase(iterator cWhere)
    {
        if (!IsIteratorValid(cWhere))
        {
            HandleAssert("IsIteratorValid( cWhere )", zrvector_detail::k_zrVectorFile, 294, e_AssertSilent);
            return End();
        }
        if (cWhere == End())
            return cWhere;
        const uint32_t index = uint32_t(cWhere.m_pData - m_pData);
        m_pData[index].~T();
        for (uint32_t i = index + 1; i < m_nSize; ++i)
        {
            ::new (static_cast<void*>(m_pData + i - 1)) T(std::move(m_pData[i]));
            m_pData[i].~T();
        }
        --m_nSize;
        return cWhere;
    }

    // Destroys the live elements in order; with `freeMemory` also gives the block back.
    void Clear(bool freeMemory = false)
    {
        for (uint32_t i = 0; i < m_nSize; ++i)
            m_pData[i].~T();
        m_nSize = 0;
        if (freeMemory)
        {
            if (m_pData)
                Free(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
        }
    }

    // Installs a new block of `nNewCapacity` slots and hands the old one out through
    // `o_pOldMem`; it neither copies nor frees. False, with nothing changed, when no storage is
    // returned.
    virtual bool Reallocate(uint32_t nNewCapacity, T** o_pOldMem)
    {
        if (!o_pOldMem)
        {
            HandleAssert("o_pOldMem", zrvector_detail::k_zrVectorFile, 539, e_AssertSilent);
            return false;
        }
        T* block = AllocateBlock(nNewCapacity);
        if (!block)
            return false;
        *o_pOldMem = m_pData;
        m_pData = block;
        m_nCapacity = nNewCapacity;
        return true;
    }

    virtual void Free(void* pBlock) { CoreMemoryManager::Free(pBlock); }

    T* m_pData;
    uint32_t m_nSize;
    uint32_t m_nCapacity;

protected:
    static T* AllocateBlock(uint32_t count)
    {
        return static_cast<T*>(CoreMemoryManager::Allocate(size_t(count) * sizeof(T), k_BlockAlignment, 0));
    }

    void TakeOver(zrVector_x& cSrc)
    {
        m_pData = cSrc.m_pData;
        m_nSize = cSrc.m_nSize;
        m_nCapacity = cSrc.m_nCapacity;
        cSrc.m_pData = nullptr;
        cSrc.m_nSize = 0;
        cSrc.m_nCapacity = 0;
    }

private:
    // Makes `count` raw slots at `index` (size already raised) and returns the first, or null
    // with the vector unchanged when the count does not fit or no storage is returned.
    T* OpenGap(uint32_t index, uint32_t count)
    {
        const uint64_t needed = uint64_t(m_nSize) + count;
        if (needed <= m_nCapacity)
        {
            // Top down, so each target slot is raw or already vacated.
            for (uint32_t i = m_nSize; i-- > index;)
            {
                ::new (static_cast<void*>(m_pData + i + count)) T(std::move(m_pData[i]));
                m_pData[i].~T();
            }
            m_nSize = uint32_t(needed);
            return m_pData + index;
        }
        const uint32_t newCapacity = zrvector_detail::GrownCapacity(m_nCapacity, needed);
        T* oldBlock = nullptr;
        if (newCapacity == 0 || !Reallocate(newCapacity, &oldBlock))
            return nullptr;
        const uint32_t oldSize = m_nSize;
        for (uint32_t i = 0; i < index; ++i)
        {
            ::new (static_cast<void*>(m_pData + i)) T(std::move(oldBlock[i]));
            oldBlock[i].~T();
        }
        for (uint32_t i = index; i < oldSize; ++i)
        {
            ::new (static_cast<void*>(m_pData + i + count)) T(std::move(oldBlock[i]));
            oldBlock[i].~T();
        }
        m_nSize = uint32_t(needed);
        if (oldBlock)
            Free(oldBlock);
        return m_pData + index;
    }
};

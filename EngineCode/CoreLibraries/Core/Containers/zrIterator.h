#pragma once
// The bounds-asserting iterators of the engine's vectors: one pointer to the current element.
// Comparing, subtracting and copying iterators compares, subtracts and copies the pointers.
// Using a null iterator is reported through the assertion handler; the operation then leaves
// the iterator as it was and a dereference yields a scratch object, never the null address.
// Not thread-safe; costs nothing beyond the pointer arithmetic and the null test.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <compare>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>

namespace zriterator_detail
{
inline constexpr const char* k_zrIteratorFile = "EngineCode/CoreLibraries/Core/Containers/zrIterator";

// Where a reported misuse lands instead of an address outside the storage: one object per
// element type in static storage, value-initialised where the type allows it and zero bytes
// otherwise. Its content is meaningless; it exists so that a misuse after its report touches
// nothing of the caller's.
template <typename T> T& Scratch()
{
    using Plain = std::remove_const_t<T>;
    if constexpr (std::is_default_constructible_v<Plain>)
    {
        static Plain s_Scratch{};
        return s_Scratch;
    }
    else
    {
        alignas(Plain) static unsigned char s_Bytes[sizeof(Plain)] = {};
        return *std::launder(reinterpret_cast<Plain*>(s_Bytes));
    }
}
} // namespace zriterator_detail

template <typename T> class zrIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    zrIterator() : m_pData(nullptr) {}
    explicit zrIterator(T* p) : m_pData(p) {}
    // A mutable iterator converts to its read-only form.
    template <typename U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>) zrIterator(const zrIterator<U>& other)
        : m_pData(other.m_pData)
    {
    }

    T& operator*() const
    {
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 24, e_AssertSilent);
            return zriterator_detail::Scratch<T>();
        }
        return *m_pData;
    }
    T* operator->() const
    {
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 25, e_AssertSilent);
            return &zriterator_detail::Scratch<T>();
        }
        return m_pData;
    }
    zrIterator& operator++()
    {
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 29, e_AssertSilent);
            return *this;
        }
        ++m_pData;
        return *this;
    }
    zrIterator& operator--()
    {
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 36, e_AssertSilent);
            return *this;
        }
        --m_pData;
        return *this;
    }
    zrIterator operator++(int)
    {
        zrIterator previous = *this;
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 43, e_AssertSilent);
            return previous;
        }
        ++m_pData;
        return previous;
    }
    zrIterator& operator+=(difference_type count)
    {
        if (!m_pData)
        {
            HandleAssert("m_pData", zriterator_detail::k_zrIteratorFile, 59, e_AssertSilent);
            return *this;
        }
        m_pData += count;
        return *this;
    }
    zrIterator& operator-=(difference_type count) { return *this += -count; }
    zrIterator operator+(difference_type count) const
    {
        zrIterator result = *this;
        result += count;
        return result;
    }
    zrIterator operator-(difference_type count) const
    {
        zrIterator result = *this;
        result += -count;
        return result;
    }
    difference_type operator-(const zrIterator& other) const { return m_pData - other.m_pData; }
    T& operator[](difference_type count) const { return *(*this + count); }

    friend bool operator==(const zrIterator& a, const zrIterator& b) { return a.m_pData == b.m_pData; }
    friend auto operator<=>(const zrIterator& a, const zrIterator& b) { return a.m_pData <=> b.m_pData; }

    T* m_pData;
};

// The read-only iterator that range insertion walks with post-increments; it also steps back.
template <typename T> class zrConstIterator : public zrIterator<const T>
{
public:
    using zrIterator<const T>::zrIterator;
    zrConstIterator() = default;
    zrConstIterator(const zrIterator<const T>& other) : zrIterator<const T>(other.m_pData) {}
    zrConstIterator(const zrIterator<T>& other) : zrIterator<const T>(other.m_pData) {}

    zrConstIterator& operator++()
    {
        zrIterator<const T>::operator++();
        return *this;
    }
    zrConstIterator& operator--()
    {
        zrIterator<const T>::operator--();
        return *this;
    }

    zrConstIterator operator++(int)
    {
        zrConstIterator previous = *this;
        if (!this->m_pData)
        {
            HandleAssert("this->m_pData", zriterator_detail::k_zrIteratorFile, 129, e_AssertSilent);
            return previous;
        }
        ++this->m_pData;
        return previous;
    }
    zrConstIterator operator--(int)
    {
        zrConstIterator previous = *this;
        if (!this->m_pData)
        {
            HandleAssert("this->m_pData", zriterator_detail::k_zrIteratorFile, 137, e_AssertSilent);
            return previous;
        }
        --this->m_pData;
        return previous;
    }
};

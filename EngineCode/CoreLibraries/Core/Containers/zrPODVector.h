#pragma once
// zrPODVector_x<T, Alignment>: zrVector_x for plain-data elements, which it moves with block
// copies instead of per-element construction. Storage, growth, bounds checks and failure rules
// are the base's (see zrVector.h). The count form of Insert and Erase are replaced; Erase
// reports through its result whether an element was removed.
//
// zrPointerVector_x<T, Alignment>: a zrPODVector_x of raw pointers. It owns only the pointer
// array; the pointed-to objects are never deleted by it.

#include "EngineCode/CoreLibraries/Core/Containers/zrVector.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zrpodvector_detail
{
inline constexpr const char* k_zrPODVectorFile = "EngineCode/CoreLibraries/Core/Containers/zrPODVector";
}

template <typename T, uint32_t Alignment> class zrPODVector_x : public zrVector_x<T, Alignment>
{
    static_assert(std::is_trivially_copyable_v<T>, "zrPODVector_x moves its elements as bytes");
    using Base = zrVector_x<T, Alignment>;

public:
    using Base::Base;
    using Base::Insert; // the range form stays the base's
    using typename Base::iterator;

    zrPODVector_x() = default;
    zrPODVector_x(const zrPODVector_x&) = default;
    zrPODVector_x(zrPODVector_x&&) noexcept = default;
    zrPODVector_x& operator=(const zrPODVector_x&) = default;
    zrPODVector_x& operator=(zrPODVector_x&&) noexcept = default;

    // Inserts `count` copies of `value` before `cWhere` with one overlapping move of the tail
    // (in place) or two block copies around the gap (after growing). Result as the base's.
    iterator Insert(iterator cWhere, uint32_t count, const T& value)
    {
        if (!this->IsIteratorValid(cWhere))
        {
            HandleAssert("this->IsIteratorValid( cWhere )", zrpodvector_detail::k_zrPODVectorFile, 35, e_AssertSilent);
            return this->End();
        }
        if (count == 0)
            return this->End();
        const T copy = value; // the value may live inside this vector
        const uint32_t index = uint32_t(cWhere.m_pData - this->m_pData);
        const uint64_t needed = uint64_t(this->m_nSize) + count;
        const uint32_t tail = this->m_nSize - index;
        if (needed <= this->m_nCapacity)
        {
            if (tail)
                std::memmove(this->m_pData + index + count, this->m_pData + index, size_t(tail) * sizeof(T));
        }
        else
        {
            const uint32_t newCapacity = zrvector_detail::GrownCapacity(this->m_nCapacity, needed);
            T* oldBlock = nullptr;
            if (newCapacity == 0 || !this->Reallocate(newCapacity, &oldBlock))
                return this->End();
            if (oldBlock)
            {
                if (index)
                    std::memcpy(this->m_pData, oldBlock, size_t(index) * sizeof(T));
                if (tail)
                    std::memcpy(this->m_pData + index + count, oldBlock + index, size_t(tail) * sizeof(T));
                this->Free(oldBlock);
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            this->m_pData[index + i] = copy;
        this->m_nSize = uint32_t(needed);
        return iterator(this->m_pData + index);
    }

    bool PushBack(const T& value)
    {
        const uint32_t before = this->m_nSize;
        Insert(this->End(), 1, value);
        return this->m_nSize != before;
    }

    // Removes the element at `cWhere` with one overlapping move of the tail; false when
    // nothing was removed (End, or a misuse after its report).
    bool Erase(iterator cWhere)
    {
        if (!this->IsIteratorValid(cWhere))
        {
            HandleAssert("this->IsIteratorValid( cWhere )", zrpodvector_detail::k_zrPODVectorFile, 134, e_AssertSilent);
            return false;
        }
        if (cWhere == this->End())
            return false;
        const uint32_t index = uint32_t(cWhere.m_pData - this->m_pData);
        const uint32_t after = this->m_nSize - index - 1;
        if (after)
            std::memmove(this->m_pData + index, this->m_pData + index + 1, size_t(after) * sizeof(T));
        --this->m_nSize;
        return true;
    }
};

template <typename T, uint32_t Alignment> class zrPointerVector_x : public zrPODVector_x<T, Alignment>
{
    static_assert(std::is_pointer_v<T>, "zrPointerVector_x holds raw pointers");

public:
    using zrPODVector_x<T, Alignment>::zrPODVector_x;
    zrPointerVector_x() = default;
};

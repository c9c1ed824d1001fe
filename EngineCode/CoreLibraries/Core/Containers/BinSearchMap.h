#pragma once
// BinSearchMap<K, V, Vector>: a map kept as a vector of {key, value} records sorted by key in
// ascending order with unique keys. Lookups halve the range; insertion shifts the tail, so the
// map suits small tables that are read far more often than written. Keys need operator< and
// operator==. One thread at a time.

#include "EngineCode/CoreLibraries/Core/Containers/zrVector.h"

#include <cstdint>

template <typename K, typename V> struct BinSearchMapKeyValue
{
    K key;
    V value;
};

template <typename K, typename V, typename Vector = zrVector_x<BinSearchMapKeyValue<K, V>, 4>> class BinSearchMap
{
public:
    // Replaces the value of an existing key; otherwise inserts the record at its sorted place.
    // False only when the record could not be stored (no memory).
    bool Set(const K& key, const V& value)
    {
        uint32_t low = 0;
        uint32_t high = m_Records.Size();
        while (low < high)
        {
            const uint32_t middle = low + (high - low) / 2;
            if (m_Records[middle].key < key)
                low = middle + 1;
            else
                high = middle;
        }
        if (low < m_Records.Size() && m_Records[low].key == key)
        {
            m_Records[low].value = value;
            return true;
        }
        // Built from the data pointer: an empty map has no block, and a null iterator may not move.
        const typename Vector::iterator where(m_Records.Data() + low);
        const uint32_t before = m_Records.Size();
        m_Records.Insert(where, 1, BinSearchMapKeyValue<K, V>{key, value});
        return m_Records.Size() != before;
    }

    const Vector& GetRecords() const { return m_Records; }
    uint32_t Size() const { return m_Records.Size(); }

private:
    Vector m_Records;
};

#pragma once
// A string table mapping text keys to 64-bit values through a compressed trie kept as flat
// arrays: it loads from a blob in one pass and is searched in place without allocating.
//
// Keys are compared through a character map: letters ignore case, "/" and "\\" are the same,
// and every byte outside letters, digits and "\\/\n\r-_:." counts as ":". Codes run from 1 to
// 43; 0 ends a key. Keys longer than 259 characters are never found.
//
// Blob: node count, string count and label size (uint32 in the stream's byte order), then the
// node records (20 bytes each, little-endian: value low, value high, child base, depth, label
// offset), the label array and the string index (uint32 offsets), all raw. Loading checks the
// counts against the bytes left and every offset against the arrays, so a blob from outside
// can at worst give wrong values, never a read outside the table.
//
// Loaded tables are read-only and may be searched from any number of threads; Load, Set,
// Insert and Pack need the table to themselves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IOBase;

class Patricia
{
public:
    static constexpr uint32_t k_NodeSize = 20;
    static constexpr uint32_t k_AlphabetSize = 44;
    static constexpr uint32_t k_MaxCount = 1000000;
    static constexpr uint32_t k_MaxCodedKey = 511;
    static constexpr uint32_t k_MaxKey = 259;

    Patricia();
    ~Patricia();
    Patricia(const Patricia&) = delete;
    Patricia& operator=(const Patricia&) = delete;

    // Replaces the table with the blob at the stream's position; on failure logs (category
    // "Patricia", DATAERROR) and leaves the table empty.
    bool Load(IOBase& stream);
    // Writes the table as a blob; true when the stream's error flag is clear afterwards.
    bool Save(IOBase& stream) const;
    // The value stored for the key, 0 when it is absent (or the key is null or empty).
    uint64_t Find(const char* key) const;
    // Replaces the value of a key already in the table; false when it is not there.
    bool Set(const char* key, uint64_t value);
    // The coded key (at most 511 codes) and its terminating 0 into `destination` (512 bytes);
    // returns the number of codes.
    static uint32_t EncodeKey(uint8_t* destination, const char* key);

    // Builder: keys inserted here become searchable after Pack, which replaces the flat table.
    // Inserting a key again replaces its value. False for an empty key or one longer than 259.
    bool Insert(const char* key, uint64_t value);
    void Pack();

    uint32_t GetNodeCount() const { return m_NodeCount; }
    uint32_t GetStringCount() const { return m_StringCount; }
    uint32_t GetLabelSize() const { return m_LabelSize; }

private:
    struct NodeRecord
    {
        uint32_t valueLow;
        uint32_t valueHigh;
        uint32_t childBase;
        uint32_t depth;
        uint32_t labelOffset;
    };
    struct BuildNode;

    void Clear();
    NodeRecord ReadNode(uint32_t index) const;
    // The walk shared by Find and Set: the index of the key's end node, or -1.
    int64_t Walk(const char* key) const;
    bool CheckLoadedTable() const;

    std::unique_ptr<uint8_t[]> m_Nodes;
    uint32_t m_NodeCount = 0;
    uint32_t m_StringCount = 0;
    std::unique_ptr<uint8_t[]> m_Labels;
    uint32_t m_LabelSize = 0;
    std::unique_ptr<uint8_t[]> m_StringIndex;

    std::unique_ptr<BuildNode> m_BuildRoot;
};

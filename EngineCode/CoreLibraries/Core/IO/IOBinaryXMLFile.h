#pragma once
// An XML document as one compact, read-only block: 16-byte node records, then runs of attribute
// pairs, then a pool of zero-terminated strings, all addressed by byte offsets from the block
// start (little-endian). Built from a binary file ("BXML"), from text XML converted on load, or
// from a parsed TinyXML document; a text file may keep a binary copy (".bxml") beside it that
// later loads use instead of parsing.
//
// Safety: every offset followed by an access is checked against the block, and every string
// must end inside it; an access that would leave the block returns its not-found result and sets
// e_BXmlDamaged (read with IsDamaged) until the next load or Clear. Fields are read with memcpy,
// so a block at any alignment is fine.
//
// Ownership: a block loaded with e_BXmlCopyBlock, from a path or from text is owned and freed by
// the tree; a block loaded from a memory stream without that flag points into the stream, which
// must outlive the tree and stay unchanged. Not locked: one thread at a time.

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"
#include "EngineCode/CoreLibraries/CoreMath/Color.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BinaryXMLBuilderNode;
class IOBase;
class IOBuffer;
class Variant;

// Opaque handle of a 16-byte node record inside a tree's block; never dereferenced directly.
struct BinaryXMLNode;

// Load flags.
enum BinaryXMLLoadFlags : uint32_t
{
    e_BXmlWriteCopy = 0x2,   // path loads: write the binary copy after a text parse
    e_BXmlCopyBlock = 0x4,   // stream loads: copy the block out of the stream
    e_BXmlTextOnly = 0x8,    // path loads: neither use nor look for the binary copy
    e_BXmlDeleteCopy = 0x20, // path loads: delete the binary copy first
};

class IOBinaryXMLFile
{
public:
    static constexpr uint32_t k_Magic = 0x42584D4C;
    static constexpr uint32_t k_RecordSize = 16;
    static constexpr uint32_t k_TextNode = 0xFFFFFFFF;
    static constexpr uint32_t k_MaxAttributes = 64;
    static constexpr uint32_t e_BXmlOwned = 0x80000000u;
    static constexpr uint32_t e_BXmlDamaged = 0x40000000u;
    static constexpr uint32_t e_BXmlSwapped = 0x10u;
    // Deepest nesting of records a walk over a whole tree follows (text XML nests at most
    // k_XmlMaxDepth elements, each with a text record below).
    static constexpr uint32_t k_MaxTreeDepth = 1024;

    IOBinaryXMLFile() = default;
    // Resolves the path along the search paths (else keeps it as given) as the tree's name;
    // loads nothing.
    explicit IOBinaryXMLFile(const char* path);
    ~IOBinaryXMLFile();
    IOBinaryXMLFile(const IOBinaryXMLFile&) = delete;
    IOBinaryXMLFile& operator=(const IOBinaryXMLFile&) = delete;

    void Clear();
    // Binary ("LMXB"/"BXML" magic, versions 1 to 3) or text XML from the stream's position to
    // its end. False (content kept) when no bytes are left; false on a bad header or parse error.
    bool LoadFile(IOBase& stream, uint32_t flags);
    // A text XML file through its binary copy (see e_BXml* flags). A copy that does not load or
    // is not a well-formed tree (IsWellFormed) is damaged: the text is read instead, and with
    // e_BXmlWriteCopy the copy is rewritten from it. Without the text file a damaged copy fails.
    bool LoadFile(const char* path, uint32_t flags);
    bool LoadFile(uint32_t flags) { return LoadFile(m_Name.c_str(), flags); }
    bool LoadFromText(const char* text);
    bool LoadFromDocument(const TiXmlDocument& document);
    // Version 2 (version 3 with several roots); false when the tree is empty.
    bool Write(IOBase& stream) const;
    // Creates the folders and replaces the file atomically; false when empty or not written.
    bool SaveFile(const char* path) const;
    // Debug print of a node and its subtree (attribute values are not escaped).
    void WriteAsText(IOBase& stream, const BinaryXMLNode* node, uint32_t depth) const;
    // Reverses the byte order of the records and attribute pairs in place (owned blocks only).
    bool SwapByteOrder();

    // ---- navigation; a null parent means the first root ----
    const BinaryXMLNode* GetNode(uint32_t index) const;
    const BinaryXMLNode* GetChild(const BinaryXMLNode* node, uint32_t index) const;
    const BinaryXMLNode* GetNextSibling(const BinaryXMLNode* parent, const BinaryXMLNode* node) const;
    const BinaryXMLNode* FindChild(const BinaryXMLNode* parent, const char* name, uint32_t n = 0) const;
    const BinaryXMLNode* FindNextChild(const BinaryXMLNode* parent, const BinaryXMLNode* after, const char* name) const;
    uint32_t CountChildren(const BinaryXMLNode* parent, const char* name) const;
    uint32_t GetChildCount(const BinaryXMLNode* node) const;
    uint32_t GetAttrCount(const BinaryXMLNode* node) const;
    bool IsTextNode(const BinaryXMLNode* node) const;
    const char* GetNodeData(const BinaryXMLNode* node) const;
    int32_t GetNodeData(const BinaryXMLNode* node, char* destination, uint32_t size) const;
    bool IsInBlock(const void* pointer) const;
    // True when the records reachable from the roots form a tree as the conversion writes it:
    // every child row and attribute run lies in the block, no element has more than
    // k_MaxAttributes attributes, no record is reached twice (so no
    // row refers back to an ancestor), and nothing nests deeper than k_MaxTreeDepth. Otherwise
    // false, with e_BXmlDamaged set. Strings are not checked (each access checks its own).
    // Cost: one pass over the reachable records, bounded by the records the block can hold.
    bool IsWellFormed() const;

    // ---- attributes ----
    const char* GetAttrName(const BinaryXMLNode* node, uint32_t index) const;
    const char* GetAttrValue(const BinaryXMLNode* node, uint32_t index) const;
    int32_t GetAttrName(const BinaryXMLNode* node, uint32_t index, char* destination, uint32_t size) const;
    int32_t GetAttrValue(const BinaryXMLNode* node, uint32_t index, char* destination, uint32_t size) const;
    // The first (name offset, value offset) pair of the node's run, or null.
    const void* GetAttrPairs(const BinaryXMLNode* node) const;
    Variant GetAttrVariant(const BinaryXMLNode* node, uint32_t index) const;
    const char* FindAttr(const BinaryXMLNode* node, const char* name) const;
    int32_t GetAttrText(const BinaryXMLNode* node, const char* name, char* destination, uint32_t size) const;
    void GetAttrVariant(const BinaryXMLNode* node, const char* name, Variant& out) const;
    bool GetAttrBool(const BinaryXMLNode* node, const char* name, bool defaultValue) const;
    float GetAttrFloat(const BinaryXMLNode* node, const char* name, float defaultValue, float minimum,
                       float maximum) const;
    int32_t GetAttrInt(const BinaryXMLNode* node, const char* name, int32_t defaultValue, int32_t minimum,
                       int32_t maximum) const;
    std::string GetAttrString(const BinaryXMLNode* node, const char* name) const;
    // "R", "G" and "B" (each its leading decimal number, 0 when missing) with alpha 1.
    Color GetAttrColor(const BinaryXMLNode* node) const;

    // ---- node and child text ----
    bool GetNodeBool(const BinaryXMLNode* node, bool defaultValue) const;
    float GetNodeFloat(const BinaryXMLNode* node, float defaultValue, float minimum, float maximum) const;
    int32_t GetNodeInt(const BinaryXMLNode* node, int32_t defaultValue, int32_t minimum, int32_t maximum) const;
    // Three numbers separated by blanks ("%f %f %f", locale-free) as (x, y, z, 1); the default
    // unless all three are there.
    Vector4 GetNodeVector(const BinaryXMLNode* node, const Vector4& defaultValue) const;
    const char* GetChildText(const BinaryXMLNode* parent, const char* name) const;
    bool GetChildBool(const BinaryXMLNode* parent, const char* name, bool defaultValue) const;
    float GetChildFloat(const BinaryXMLNode* parent, const char* name, float defaultValue, float minimum,
                        float maximum) const;
    int32_t GetChildInt(const BinaryXMLNode* parent, const char* name, int32_t defaultValue, int32_t minimum,
                        int32_t maximum) const;
    std::string GetChildString(const BinaryXMLNode* parent, const char* name) const;
    Vector4 GetChildVector(const BinaryXMLNode* parent, const char* name, const Vector4& defaultValue) const;
    uint32_t GetChildIntList(const BinaryXMLNode* parent, const char* name, std::vector<int32_t>& out) const;

    const std::string& GetName() const { return m_Name; }
    const std::string& GetErrorText() const { return m_ErrorText; }
    const uint8_t* GetData() const { return m_pBegin; }
    uint32_t GetDataSize() const { return m_Size; }
    uint32_t GetRootCount() const { return m_RootCount; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsDamaged() const { return (m_Flags & e_BXmlDamaged) != 0; }

    // The binary copy's path of a text file: the extension replaced by ".bxml", or ".bxml"
    // appended when the file name has none; "" when the copy would be the file itself.
    static std::string MakeBinaryCopyPath(const char* path);

private:
    friend class BinaryXMLBuilderNode;

    struct Record
    {
        uint32_t child;
        uint32_t attributes;
        uint32_t name;
        uint16_t childCount;
        uint16_t attributeCount;
    };

    bool ReadRecord(const BinaryXMLNode* node, Record& out) const;
    // A loaded binary copy that is neither empty nor damaged in its structure.
    bool IsUsableCopy() const;
    // WriteAsText with a budget of nodes and a depth limit: damaged data can make a child refer
    // back to an ancestor, and the walk must end all the same.
    void WriteAsTextBounded(IOBase& stream, const BinaryXMLNode* node, uint32_t depth, uint64_t& budget) const;
    // The zero-terminated string at `offset`, or null (damaged) when it does not end in the block.
    const char* StringAt(uint32_t offset) const;
    // Start of a run of `count` items of `itemSize` bytes at `offset`, or null (damaged).
    const uint8_t* RunAt(uint32_t offset, uint32_t count, uint32_t itemSize) const;
    const char* AttrText(const BinaryXMLNode* node, uint32_t index, bool value) const;
    void MarkDamaged() const { m_Flags |= e_BXmlDamaged; }
    bool ParseText(const char* text);
    void AdoptBlock(uint8_t* block, uint32_t size, bool owned);

    std::string m_Name;
    std::string m_ErrorText;
    const uint8_t* m_pBegin = nullptr;
    const uint8_t* m_pEnd = nullptr;
    uint32_t m_Size = 0;
    mutable uint32_t m_Flags = 0;
    uint32_t m_RootCount = 0;
};

using BinaryXMLTree = IOBinaryXMLFile;

// Pools strings for the conversion: each distinct text once, followed by a zero byte; a text's
// offset is its position in the pool.
class BinaryXMLStringPool
{
public:
    BinaryXMLStringPool();
    ~BinaryXMLStringPool();
    BinaryXMLStringPool(const BinaryXMLStringPool&) = delete;
    BinaryXMLStringPool& operator=(const BinaryXMLStringPool&) = delete;
    // -1 for a null text.
    int32_t Add(const char* text);
    int32_t Find(const char* text) const;
    void Clear();
    IOBuffer& GetBuffer() { return *m_pStrings; }

private:
    IOBuffer* m_pStrings;
    std::map<std::string, uint32_t> m_Index;
};

// A pointer-linked node from which a tree is re-encoded into a version-1 binary file. The caller
// owns one top node, an attribute buffer and a string pool; AddTree converts the tree's first
// root into a child of the top node, and Write encodes the top node (the file's single root,
// named with SetName) and everything below it. Offsets are those of the attribute buffer and
// the pool until Write moves them into the file's block.
//
// Damage met in the source tree (offsets outside its block, a child row that refers back to an
// ancestor) sets the tree's e_BXmlDamaged bit: a damaged name or pair offset becomes -1 and reads
// back as missing, and the walk stops below 1024 levels and after as many nodes as the block
// can hold records, so a row that refers back to an ancestor ends. Not locked.
class BinaryXMLBuilderNode
{
public:
    BinaryXMLBuilderNode() = default;
    ~BinaryXMLBuilderNode();
    BinaryXMLBuilderNode(const BinaryXMLBuilderNode&) = delete;
    BinaryXMLBuilderNode& operator=(const BinaryXMLBuilderNode&) = delete;

    // False when the tree has no data, a block size of 0 or no root; otherwise AddNode on the
    // record at the block start. A non-zero external id adds the attribute "ExternalID" (its
    // decimal text) to that record's element, after its own attributes.
    bool AddTree(const IOBinaryXMLFile& tree, IOBuffer& attributes, BinaryXMLStringPool& pool, int32_t externalId);
    // Converts the record and its subtree (at most 63 attributes of each element, plus
    // "ExternalID" on this record only) and appends it to the children.
    bool AddNode(const IOBinaryXMLFile& tree, const BinaryXMLNode* record, IOBuffer& attributes,
                 BinaryXMLStringPool& pool, int32_t externalId);
    // Names the node (pooled); used for the top node, whose record the file's root becomes.
    void SetName(const char* name, BinaryXMLStringPool& pool);
    // The version-1 file: magic, version, records, attribute pairs, strings. False only when
    // the encoded block would not fit 32-bit offsets.
    bool Write(IOBase& stream, IOBuffer& attributes, BinaryXMLStringPool& pool);

    int32_t GetChildIndex() const { return m_ChildIndex; }
    int32_t GetAttributeOffset() const { return m_AttributeOffset; }
    int32_t GetNameOffset() const { return m_NameOffset; }
    uint16_t GetAttributeCount() const { return m_AttributeCount; }
    const std::vector<std::unique_ptr<BinaryXMLBuilderNode>>& GetChildren() const { return m_Children; }

private:
    bool AddNodeBounded(const IOBinaryXMLFile& tree, const BinaryXMLNode* record, IOBuffer& attributes,
                        BinaryXMLStringPool& pool, int32_t externalId, uint32_t depth, uint64_t& budget);
    uint64_t CountDescendants() const;
    void Number(int32_t& next);
    void WriteRecord(IOBase& stream, uint32_t recordArea, uint32_t stringStart) const;
    void WriteRows(IOBase& stream, uint32_t recordArea, uint32_t stringStart) const;

    int32_t m_ChildIndex = -1;
    int32_t m_AttributeOffset = -1;
    int32_t m_NameOffset = -1;
    uint16_t m_AttributeCount = 0;
    std::vector<std::unique_ptr<BinaryXMLBuilderNode>> m_Children;
};

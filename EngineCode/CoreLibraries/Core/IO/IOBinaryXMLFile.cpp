#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/XmlNumbers.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
const uint8_t* Bytes(const BinaryXMLNode* node)
{
    return reinterpret_cast<const uint8_t*>(node);
}
const BinaryXMLNode* AsNode(const uint8_t* p)
{
    return reinterpret_cast<const BinaryXMLNode*>(p);
}

// Header words after the magic are in the byte order the magic shows.
bool ReadHeaderWord(IOBase& stream, bool bigEndian, uint32_t& out)
{
    uint8_t b[4];
    if (stream.Read(b, 4) != 4)
        return false;
    out = bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                    : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
    return true;
}

int32_t CopyOut(const char* text, char* destination, uint32_t size)
{
    if (text == nullptr)
        return 0;
    const size_t length = std::strlen(text);
    if (length >= size || destination == nullptr)
        return -static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    std::memcpy(destination, text, length + 1);
    return static_cast<int32_t>(length);
}

bool TextIsTrue(const char* text)
{
    return strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 || std::strcmp(text, "1") == 0;
}

float ClampFloat(double value, float minimum, float maximum)
{
    float f = static_cast<float>(value);
    if (f < minimum)
        f = minimum;
    if (f > maximum)
        f = maximum;
    return f;
}

int32_t ClampInt(int32_t value, int32_t minimum, int32_t maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// ---- conversion from a TinyXML document ----
struct Converter
{
    struct PendingRecord
    {
        uint32_t child;
        uint32_t attributes;
        uint32_t name;
        uint16_t childCount;
        uint16_t attributeCount;
    };

    std::vector<PendingRecord> records;
    std::vector<uint8_t> attributePairs;
    BinaryXMLStringPool pool;

    Converter() { records.reserve(256); }

    // Offset of an identical run already stored at an 8-byte step, else of the appended run.
    uint32_t AddRun(const std::vector<uint8_t>& run)
    {
        const size_t n = run.size();
        for (size_t at = 0; at + n <= attributePairs.size(); at += 8)
        {
            if (std::memcmp(attributePairs.data() + at, run.data(), n) == 0)
                return static_cast<uint32_t>(at);
        }
        const uint32_t offset = static_cast<uint32_t>(attributePairs.size());
        attributePairs.insert(attributePairs.end(), run.begin(), run.end());
        return offset;
    }

    uint32_t Visit(const TiXmlNode* parent, size_t parentRecord, bool hasRecord)
    {
        const bool hasChildren = parent->FirstChild() != nullptr;
        const bool hasStart = hasChildren && !records.empty();
        const uint32_t start = static_cast<uint32_t>(records.size() * IOBinaryXMLFile::k_RecordSize);
        uint32_t count = 0;
        std::vector<std::pair<const TiXmlElement*, size_t>> elements;
        for (const TiXmlNode* child = parent->FirstChild(); child != nullptr; child = child->NextSibling())
        {
            const int type = child->Type();
            if (type != TiXmlNode::TINYXML_ELEMENT && type != TiXmlNode::TINYXML_TEXT)
                continue;
            PendingRecord record{};
            record.name = static_cast<uint32_t>(pool.Add(child->Value()));
            if (type == TiXmlNode::TINYXML_TEXT)
                record.child = IOBinaryXMLFile::k_TextNode;
            else
            {
                const TiXmlElement* element = child->ToElement();
                std::vector<uint8_t> run;
                uint32_t attributeCount = 0;
                for (const TiXmlAttribute* a = element->FirstAttribute();
                     a != nullptr && attributeCount < IOBinaryXMLFile::k_MaxAttributes; a = a->Next())
                {
                    uint8_t pair[8];
                    Store32(pair, static_cast<uint32_t>(pool.Add(a->Name())));
                    Store32(pair + 4, static_cast<uint32_t>(pool.Add(a->Value())));
                    run.insert(run.end(), pair, pair + 8);
                    ++attributeCount;
                }
                if (attributeCount != 0)
                    record.attributes = AddRun(run);
                record.attributeCount = static_cast<uint16_t>(attributeCount);
                elements.emplace_back(element, records.size());
            }
            records.push_back(record);
            ++count;
        }
        for (const auto& [element, index] : elements)
            Visit(element, index, true);
        if (hasStart && hasRecord)
        {
            records[parentRecord].child = start;
            records[parentRecord].childCount = static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF));
        }
        return count;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------

IOBinaryXMLFile::IOBinaryXMLFile(const char* path)
{
    char resolved[4096];
    if (path != nullptr && IOFile::ResolvePath(resolved, sizeof(resolved), path, 0))
        m_Name = resolved;
    else if (path != nullptr)
        m_Name = path;
}

IOBinaryXMLFile::~IOBinaryXMLFile()
{
    Clear();
}

void IOBinaryXMLFile::Clear()
{
    if ((m_Flags & e_BXmlOwned) != 0)
        delete[] m_pBegin;
    m_ErrorText.clear();
    m_pBegin = nullptr;
    m_pEnd = nullptr;
    m_Size = 0;
    m_Flags = 0;
    m_RootCount = 0;
}

void IOBinaryXMLFile::AdoptBlock(uint8_t* block, uint32_t size, bool owned)
{
    m_pBegin = block;
    m_pEnd = block != nullptr ? block + size : nullptr;
    m_Size = block != nullptr ? size : 0;
    if (owned && block != nullptr)
        m_Flags |= e_BXmlOwned;
}

bool IOBinaryXMLFile::LoadFile(IOBase& stream, uint32_t flags)
{
    const uint64_t size = stream.GetSize();
    const uint64_t position = stream.Tell();
    if (position >= size)
        return false;
    Clear();
    m_RootCount = 1;

    uint8_t magic[4] = {};
    const uint64_t left = size - position;
    bool binary = false;
    bool bigEndian = false;
    if (left >= 4 && stream.Read(magic, 4) == 4)
    {
        if (std::memcmp(magic, "LMXB", 4) == 0)
            binary = true;
        else if (std::memcmp(magic, "BXML", 4) == 0)
            binary = bigEndian = true;
        else
            stream.Seek(-4, 1);
    }
    else
        stream.Seek(static_cast<int64_t>(position), 0);

    if (!binary)
    {
        const uint64_t textLength = stream.GetSize() - stream.Tell();
        auto* memory = dynamic_cast<IOBuffer*>(&stream);
        if (memory != nullptr && memory->GetData() != nullptr && memory->GetData()[size - 1] == 0)
            return ParseText(reinterpret_cast<const char*>(memory->GetData() + stream.Tell()));
        std::string copy(static_cast<size_t>(textLength), '\0');
        if (stream.Read(copy.data(), textLength) != textLength)
        {
            m_Flags |= e_BXmlDamaged;
            return false;
        }
        return ParseText(copy.c_str());
    }

    uint32_t version = 0;
    if (!ReadHeaderWord(stream, bigEndian, version))
        return false;
    uint64_t blockSize = 0;
    if (version == 1)
        blockSize = stream.GetSize() - stream.Tell();
    else if (version == 2 || version == 3)
    {
        uint32_t word = 0;
        if (version == 3 && !ReadHeaderWord(stream, bigEndian, m_RootCount))
            return false;
        if (!ReadHeaderWord(stream, bigEndian, word))
            return false;
        blockSize = word;
        if (blockSize > stream.GetSize() - stream.Tell())
            return false;
    }
    else
        return false;
    if (blockSize > UINT32_MAX)
        return false;
    // The roots must fit the block, or GetNode would hand out records beyond it.
    if (uint64_t{m_RootCount} * k_RecordSize > blockSize && blockSize != 0)
        return false;

    auto* memory = dynamic_cast<IOBuffer*>(&stream);
    if ((flags & e_BXmlCopyBlock) != 0 || memory == nullptr || memory->GetData() == nullptr)
    {
        if (blockSize == 0)
            return true;
        auto* block = new uint8_t[blockSize];
        if (stream.Read(block, blockSize) != blockSize)
        {
            delete[] block;
            return true;
        }
        AdoptBlock(block, static_cast<uint32_t>(blockSize), true);
        return true;
    }
    if (blockSize != 0)
        AdoptBlock(memory->GetData() + stream.Tell(), static_cast<uint32_t>(blockSize), false);
    return true;
}

bool IOBinaryXMLFile::ParseText(const char* text)
{
    TiXmlDocument document;
    if (!XmlParse(document, text))
    {
        m_Flags |= e_BXmlDamaged;
        m_ErrorText = document.ErrorDesc() != nullptr ? document.ErrorDesc() : "";
        return false;
    }
    return LoadFromDocument(document);
}

bool IOBinaryXMLFile::LoadFromText(const char* text)
{
    Clear();
    return ParseText(text != nullptr ? text : "");
}

bool IOBinaryXMLFile::LoadFromDocument(const TiXmlDocument& document)
{
    const uint32_t flags = m_Flags & e_BXmlDamaged;
    Clear();
    m_Flags = flags;
    if (document.Error())
    {
        m_Flags |= e_BXmlDamaged;
        m_ErrorText = document.ErrorDesc() != nullptr ? document.ErrorDesc() : "";
        return false;
    }
    Converter converter;
    const uint32_t roots = converter.Visit(&document, 0, false);

    const uint64_t recordBytes = uint64_t{converter.records.size()} * k_RecordSize;
    const uint64_t attributeBytes = converter.attributePairs.size();
    IOBuffer& strings = converter.pool.GetBuffer();
    const uint64_t stringBytes = strings.GetSize();
    const uint64_t total = recordBytes + attributeBytes + stringBytes;
    if (total > UINT32_MAX)
    {
        m_Flags |= e_BXmlDamaged;
        return false;
    }
    const uint32_t stringShift = static_cast<uint32_t>(recordBytes + attributeBytes);
    auto* block = new uint8_t[total == 0 ? 1 : total];
    uint8_t* out = block;
    for (const Converter::PendingRecord& record : converter.records)
    {
        Store32(out, record.child);
        Store32(out + 4, record.attributes + static_cast<uint32_t>(recordBytes));
        Store32(out + 8, record.name + stringShift);
        Store16(out + 12, record.childCount);
        Store16(out + 14, record.attributeCount);
        out += k_RecordSize;
    }
    for (size_t i = 0; i + 8 <= converter.attributePairs.size(); i += 8)
    {
        Store32(out, Load32(converter.attributePairs.data() + i) + stringShift);
        Store32(out + 4, Load32(converter.attributePairs.data() + i + 4) + stringShift);
        out += 8;
    }
    if (stringBytes != 0)
        std::memcpy(out, strings.GetData(), stringBytes);
    AdoptBlock(block, static_cast<uint32_t>(total), true);
    if (total == 0)
    {
        delete[] block;
        m_pBegin = m_pEnd = nullptr;
        m_Flags &= ~e_BXmlOwned;
    }
    m_RootCount = roots;
    return true;
}

std::string IOBinaryXMLFile::MakeBinaryCopyPath(const char* path)
{
    if (path == nullptr || *path == 0)
        return std::string();
    std::string copy(path);
    std::replace(copy.begin(), copy.end(), '\\', '/');
    const size_t slash = copy.rfind('/');
    const size_t dot = copy.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot < nameStart)
        copy += ".bxml";
    else
        copy.replace(dot, std::string::npos, ".bxml");
    // A text file named "*.bxml" would be its own copy.
    std::string original(path);
    std::replace(original.begin(), original.end(), '\\', '/');
    if (strcasecmp(copy.c_str(), original.c_str()) == 0)
        return std::string();
    return copy;
}

bool IOBinaryXMLFile::LoadFile(const char* path, uint32_t flags)
{
    Clear();
    if (path == nullptr || *path == 0 || std::strlen(path) >= 1014)
        return false;
    char resolved[1024];
    if (IOFile::ResolvePath(resolved, sizeof(resolved), path, 0))
    {
        const std::string copyPath = MakeBinaryCopyPath(resolved);
        if ((flags & e_BXmlDeleteCopy) != 0 && !copyPath.empty())
            IOFile::Delete(copyPath.c_str(), e_IOLiteralPath);
        IOBuffer buffer;
        if ((flags & e_BXmlTextOnly) == 0 && !copyPath.empty() &&
            IOFile::GetModificationTime(copyPath.c_str()) > IOFile::GetModificationTime(resolved) &&
            XmlLoadWholeFile(copyPath.c_str(), buffer) && buffer.GetSize() != 0)
        {
            if (LoadFile(buffer, (flags & ~static_cast<uint32_t>(e_BXmlWriteCopy)) | e_BXmlCopyBlock) && IsUsableCopy())
                return true;
            // A damaged copy gives way to the text it was made from.
            Clear();
        }
        if (!XmlLoadWholeFile(resolved, buffer))
            return false;
        buffer.Seek(0, 2);
        buffer.WriteUInt8(0);
        buffer.Seek(0, 0);
        if (!LoadFile(buffer, flags | e_BXmlCopyBlock))
            return false;
        if ((flags & e_BXmlWriteCopy) != 0 && !copyPath.empty())
            SaveFile(copyPath.c_str());
        return true;
    }
    if ((flags & e_BXmlTextOnly) != 0)
        return false;
    const std::string copyPath = MakeBinaryCopyPath(path);
    if (copyPath.empty())
        return false;
    if ((flags & e_BXmlDeleteCopy) != 0)
    {
        IOFile::Delete(copyPath.c_str(), 0);
        return false;
    }
    char resolvedCopy[1024];
    if (!IOFile::ResolvePath(resolvedCopy, sizeof(resolvedCopy), copyPath.c_str(), 0))
        return false;
    IOBuffer buffer;
    if (!XmlLoadWholeFile(resolvedCopy, buffer))
        return false;
    if (LoadFile(buffer, e_BXmlCopyBlock) && IsUsableCopy())
        return true;
    Clear();
    m_Flags |= e_BXmlDamaged;
    return false;
}

bool IOBinaryXMLFile::IsUsableCopy() const
{
    // The writer never writes an empty tree, so an empty one is damaged too.
    if (m_pBegin == nullptr || m_Size == 0 || m_RootCount == 0)
    {
        MarkDamaged();
        return false;
    }
    return IsWellFormed();
}

bool IOBinaryXMLFile::IsWellFormed() const
{
    if (m_pBegin == nullptr || m_Size == 0)
        return true;
    // Each record of a tree is reached once, so a walk that meets more records than the block
    // holds has met one twice. Pending records count too, which bounds the walk's own memory.
    const uint64_t maxRecords = m_Size / k_RecordSize;
    if (m_RootCount > maxRecords)
    {
        MarkDamaged();
        return false;
    }
    struct Pending
    {
        const BinaryXMLNode* node;
        uint32_t depth;
    };
    std::vector<Pending> pending;
    for (uint32_t i = m_RootCount; i > 0; --i)
        pending.push_back({AsNode(m_pBegin + uint64_t{i - 1} * k_RecordSize), 1});
    uint64_t reached = m_RootCount;
    while (!pending.empty())
    {
        const Pending current = pending.back();
        pending.pop_back();
        Record r;
        if (!ReadRecord(current.node, r))
            return false;
        if (r.child == k_TextNode)
            continue;
        if (r.attributeCount > k_MaxAttributes ||
            (r.attributeCount != 0 && RunAt(r.attributes, r.attributeCount, 8) == nullptr))
        {
            MarkDamaged();
            return false;
        }
        if (r.childCount == 0)
            continue;
        const uint8_t* row = RunAt(r.child, r.childCount, k_RecordSize);
        reached += r.childCount;
        if (row == nullptr || reached > maxRecords || current.depth >= k_MaxTreeDepth)
        {
            MarkDamaged();
            return false;
        }
        for (uint32_t i = r.childCount; i > 0; --i)
            pending.push_back({AsNode(row + uint64_t{i - 1} * k_RecordSize), current.depth + 1});
    }
    return true;
}

bool IOBinaryXMLFile::Write(IOBase& stream) const
{
    if (m_pBegin == nullptr || m_Size == 0 || (m_Flags & e_BXmlSwapped) != 0)
        return false;
    // The block is little-endian whatever the stream's order; write the header words to match.
    uint8_t header[16];
    uint32_t length = 0;
    auto put = [&](uint32_t v) { Store32(header + length, v), length += 4; };
    put(k_Magic);
    if (m_RootCount > 1)
    {
        put(3);
        put(m_RootCount);
    }
    else
        put(2);
    put(m_Size);
    return stream.Write(header, length) == length && stream.Write(m_pBegin, m_Size) == m_Size;
}

bool IOBinaryXMLFile::SaveFile(const char* path) const
{
    if (path == nullptr || m_pBegin == nullptr || m_Size == 0)
        return false;
    char parent[1024];
    if (IOFile::GetParentDirectory(path, parent, sizeof(parent)) && parent[0] != 0)
        IOFile::CreateDirectory(parent);
    IOBuffer bytes;
    if (!Write(bytes))
        return false;
    return XmlSaveAtomically(path, bytes.GetData(), bytes.GetSize());
}

constexpr uint32_t k_MaxWriteDepth = 256;

void IOBinaryXMLFile::WriteAsTextBounded(IOBase& stream, const BinaryXMLNode* node, uint32_t depth,
                                         uint64_t& budget) const
{
    if (node == nullptr)
    {
        HandleAssert("binaryXmlNode", "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile", 1211, 1);
        return;
    }
    // A well-formed tree has no more nodes than records fit in its block, and no deeper nesting
    // than text XML may have.
    if (budget == 0 || depth >= k_MaxWriteDepth)
    {
        MarkDamaged();
        return;
    }
    --budget;
    const std::string indent(depth, ' ');
    stream.WriteStringRaw(indent.c_str(), false);
    const char* name = GetNodeData(node);
    if (IsTextNode(node))
    {
        stream.WriteStringRaw(name != nullptr ? name : "", false);
        stream.WriteStringRaw("\n", false);
        return;
    }
    stream.WriteStringRaw("<", false);
    stream.WriteStringRaw(name != nullptr ? name : "", false);
    const uint32_t attributes = GetAttrCount(node);
    for (uint32_t i = 0; i < attributes; ++i)
    {
        const char* attrName = GetAttrName(node, i);
        const char* attrValue = GetAttrValue(node, i);
        stream.WriteStringRaw(" ", false);
        stream.WriteStringRaw(attrName != nullptr ? attrName : "", false);
        stream.WriteStringRaw("=\"", false);
        stream.WriteStringRaw(attrValue != nullptr ? attrValue : "", false);
        stream.WriteStringRaw("\"", false);
    }
    const uint32_t children = GetChildCount(node);
    if (children == 0)
    {
        stream.WriteStringRaw("/>\n", false);
        return;
    }
    stream.WriteStringRaw(">\n", false);
    for (uint32_t i = 0; i < children; ++i)
    {
        const BinaryXMLNode* child = GetChild(node, i);
        if (child == nullptr)
            break;
        WriteAsTextBounded(stream, child, depth + 1, budget);
    }
    stream.WriteStringRaw(indent.c_str(), false);
    stream.WriteStringRaw("</", false);
    stream.WriteStringRaw(name != nullptr ? name : "", false);
    stream.WriteStringRaw(">\n", false);
}

void IOBinaryXMLFile::WriteAsText(IOBase& stream, const BinaryXMLNode* node, uint32_t depth) const
{
    uint64_t budget = uint64_t(m_Size) / sizeof(Record) + 1;
    WriteAsTextBounded(stream, node, depth, budget);
}

bool IOBinaryXMLFile::SwapByteOrder()
{
    // Only a block of our own may be changed in place.
    if ((m_Flags & e_BXmlOwned) == 0 || m_pBegin == nullptr)
        return false;
    auto* begin = const_cast<uint8_t*>(m_pBegin);
    uint8_t* recordEnd = begin + m_Size;
    uint8_t* stringStart = begin + m_Size;
    auto lower = [&](uint8_t*& bound, uint32_t offset)
    {
        if (static_cast<int32_t>(offset) >= 0 && offset < m_Size && begin + offset < bound)
            bound = begin + offset;
    };
    for (uint8_t* r = begin; r + k_RecordSize <= recordEnd; r += k_RecordSize)
    {
        for (int field = 0; field < 3; ++field)
            Store32(r + field * 4, __builtin_bswap32(Load32(r + field * 4)));
        Store16(r + 12, __builtin_bswap16(Load16(r + 12)));
        Store16(r + 14, __builtin_bswap16(Load16(r + 14)));
        if (Load16(r + 14) != 0)
            lower(recordEnd, Load32(r + 4));
        lower(stringStart, Load32(r + 8));
    }
    for (uint8_t* p = recordEnd; p + 8 <= stringStart; p += 8)
    {
        Store32(p, __builtin_bswap32(Load32(p)));
        Store32(p + 4, __builtin_bswap32(Load32(p + 4)));
        lower(stringStart, Load32(p));
        lower(stringStart, Load32(p + 4));
    }
    m_Flags |= e_BXmlSwapped;
    return true;
}

// ---- checked access ----

bool IOBinaryXMLFile::IsInBlock(const void* pointer) const
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return m_pBegin != nullptr && p >= m_pBegin && p < m_pEnd;
}

bool IOBinaryXMLFile::ReadRecord(const BinaryXMLNode* node, Record& out) const
{
    const uint8_t* p = Bytes(node);
    if (node == nullptr || m_pBegin == nullptr || p < m_pBegin || p > m_pEnd ||
        static_cast<size_t>(m_pEnd - p) < k_RecordSize)
    {
        if (node != nullptr)
            MarkDamaged();
        return false;
    }
    out.child = Load32(p);
    out.attributes = Load32(p + 4);
    out.name = Load32(p + 8);
    out.childCount = Load16(p + 12);
    out.attributeCount = Load16(p + 14);
    return true;
}

const char* IOBinaryXMLFile::StringAt(uint32_t offset) const
{
    if (m_pBegin == nullptr || offset >= m_Size || std::memchr(m_pBegin + offset, 0, m_Size - offset) == nullptr)
    {
        MarkDamaged();
        return nullptr;
    }
    return reinterpret_cast<const char*>(m_pBegin + offset);
}

const uint8_t* IOBinaryXMLFile::RunAt(uint32_t offset, uint32_t count, uint32_t itemSize) const
{
    // The run must end strictly before the data end (64-bit arithmetic: no wrap).
    if (m_pBegin == nullptr || uint64_t{offset} + uint64_t{count} * itemSize >= m_Size)
    {
        MarkDamaged();
        return nullptr;
    }
    return m_pBegin + offset;
}

bool IOBinaryXMLFile::IsTextNode(const BinaryXMLNode* node) const
{
    Record r;
    return ReadRecord(node, r) && r.child == k_TextNode;
}

uint32_t IOBinaryXMLFile::GetChildCount(const BinaryXMLNode* node) const
{
    Record r;
    return ReadRecord(node, r) && r.child != k_TextNode ? r.childCount : 0;
}

uint32_t IOBinaryXMLFile::GetAttrCount(const BinaryXMLNode* node) const
{
    Record r;
    return ReadRecord(node, r) && r.child != k_TextNode ? r.attributeCount : 0;
}

const BinaryXMLNode* IOBinaryXMLFile::GetNode(uint32_t index) const
{
    if (m_Size == 0 || m_pBegin == nullptr || index >= m_RootCount)
        return nullptr;
    if (uint64_t{index + 1} * k_RecordSize > m_Size)
    {
        MarkDamaged();
        return nullptr;
    }
    return AsNode(m_pBegin + uint64_t{index} * k_RecordSize);
}

const BinaryXMLNode* IOBinaryXMLFile::GetChild(const BinaryXMLNode* node, uint32_t index) const
{
    if (node == nullptr)
        return GetNode(index);
    Record r;
    if (!ReadRecord(node, r) || r.child == k_TextNode || index >= r.childCount)
        return nullptr;
    const uint8_t* run = RunAt(r.child, r.childCount, k_RecordSize);
    return run != nullptr ? AsNode(run + uint64_t{index} * k_RecordSize) : nullptr;
}

const BinaryXMLNode* IOBinaryXMLFile::GetNextSibling(const BinaryXMLNode* parent, const BinaryXMLNode* node) const
{
    if (node == nullptr)
        return nullptr;
    uint32_t count = 0;
    const uint8_t* first = nullptr;
    if (parent == nullptr)
    {
        first = m_pBegin;
        count = m_RootCount;
    }
    else
    {
        Record r;
        if (!ReadRecord(parent, r) || r.child == k_TextNode)
            return nullptr;
        first = RunAt(r.child, r.childCount, k_RecordSize);
        count = r.childCount;
    }
    if (first == nullptr)
        return nullptr;
    const uint8_t* p = Bytes(node);
    if (p < first || static_cast<uint64_t>(p - first) % k_RecordSize != 0)
        return nullptr;
    const uint64_t index = static_cast<uint64_t>(p - first) / k_RecordSize + 1;
    if (index >= count)
        return nullptr;
    return parent == nullptr ? GetNode(static_cast<uint32_t>(index)) : AsNode(first + index * k_RecordSize);
}

const BinaryXMLNode* IOBinaryXMLFile::FindChild(const BinaryXMLNode* parent, const char* name, uint32_t n) const
{
    if (name == nullptr)
        return nullptr;
    if (parent == nullptr)
        parent = GetNode(0);
    const uint32_t count = GetChildCount(parent);
    for (uint32_t i = 0; i < count; ++i)
    {
        const BinaryXMLNode* child = GetChild(parent, i);
        if (child == nullptr)
            return nullptr;
        if (IsTextNode(child))
            continue;
        const char* childName = GetNodeData(child);
        if (childName != nullptr && std::strcmp(childName, name) == 0 && n-- == 0)
            return child;
    }
    return nullptr;
}

const BinaryXMLNode* IOBinaryXMLFile::FindNextChild(const BinaryXMLNode* parent, const BinaryXMLNode* after,
                                                    const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (parent == nullptr)
        parent = GetNode(0);
    const uint32_t count = GetChildCount(parent);
    bool passed = after == nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BinaryXMLNode* child = GetChild(parent, i);
        if (child == nullptr)
            return nullptr;
        if (!passed)
        {
            passed = child == after;
            continue;
        }
        if (IsTextNode(child))
            continue;
        const char* childName = GetNodeData(child);
        if (childName != nullptr && std::strcmp(childName, name) == 0)
            return child;
    }
    return nullptr;
}

uint32_t IOBinaryXMLFile::CountChildren(const BinaryXMLNode* parent, const char* name) const
{
    if (m_pBegin == nullptr || m_Size == 0 || name == nullptr)
        return 0;
    if (parent == nullptr)
        parent = AsNode(m_pBegin);
    Record r;
    if (!ReadRecord(parent, r) || r.child == k_TextNode || r.childCount == 0)
        return 0;
    const uint8_t* run = RunAt(r.child, r.childCount, k_RecordSize);
    if (run == nullptr)
        return 0;
    uint32_t found = 0;
    for (uint32_t i = 0; i < r.childCount; ++i)
    {
        Record c;
        if (!ReadRecord(AsNode(run + uint64_t{i} * k_RecordSize), c) || c.child == k_TextNode)
            continue;
        const char* childName = StringAt(c.name);
        if (childName != nullptr && std::strcmp(childName, name) == 0)
            ++found;
    }
    return found;
}

const char* IOBinaryXMLFile::GetNodeData(const BinaryXMLNode* node) const
{
    Record r;
    return ReadRecord(node, r) ? StringAt(r.name) : nullptr;
}

int32_t IOBinaryXMLFile::GetNodeData(const BinaryXMLNode* node, char* destination, uint32_t size) const
{
    return CopyOut(GetNodeData(node), destination, size);
}

const void* IOBinaryXMLFile::GetAttrPairs(const BinaryXMLNode* node) const
{
    Record r;
    if (!ReadRecord(node, r) || r.child == k_TextNode || r.attributeCount == 0)
        return nullptr;
    return RunAt(r.attributes, r.attributeCount, 8);
}

const char* IOBinaryXMLFile::AttrText(const BinaryXMLNode* node, uint32_t index, bool value) const
{
    Record r;
    if (!ReadRecord(node, r) || r.child == k_TextNode || index >= r.attributeCount)
        return nullptr;
    const uint8_t* pairs = RunAt(r.attributes, r.attributeCount, 8);
    if (pairs == nullptr)
        return nullptr;
    return StringAt(Load32(pairs + uint64_t{index} * 8 + (value ? 4 : 0)));
}

const char* IOBinaryXMLFile::GetAttrName(const BinaryXMLNode* node, uint32_t index) const
{
    return AttrText(node, index, false);
}

const char* IOBinaryXMLFile::GetAttrValue(const BinaryXMLNode* node, uint32_t index) const
{
    return AttrText(node, index, true);
}

int32_t IOBinaryXMLFile::GetAttrName(const BinaryXMLNode* node, uint32_t index, char* destination, uint32_t size) const
{
    return CopyOut(GetAttrName(node, index), destination, size);
}

int32_t IOBinaryXMLFile::GetAttrValue(const BinaryXMLNode* node, uint32_t index, char* destination, uint32_t size) const
{
    return CopyOut(GetAttrValue(node, index), destination, size);
}

Variant IOBinaryXMLFile::GetAttrVariant(const BinaryXMLNode* node, uint32_t index) const
{
    Variant result;
    result.FromString(GetAttrValue(node, index));
    return result;
}

const char* IOBinaryXMLFile::FindAttr(const BinaryXMLNode* node, const char* name) const
{
    if (name == nullptr)
        return nullptr;
    Record r;
    if (!ReadRecord(node, r) || r.child == k_TextNode || r.attributeCount == 0)
        return nullptr;
    const uint8_t* pairs = RunAt(r.attributes, r.attributeCount, 8);
    if (pairs == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < r.attributeCount; ++i)
    {
        const char* attrName = StringAt(Load32(pairs + uint64_t{i} * 8));
        if (attrName != nullptr && std::strcmp(attrName, name) == 0)
            return StringAt(Load32(pairs + uint64_t{i} * 8 + 4));
    }
    return nullptr;
}

int32_t IOBinaryXMLFile::GetAttrText(const BinaryXMLNode* node, const char* name, char* destination,
                                     uint32_t size) const
{
    return CopyOut(FindAttr(node, name), destination, size);
}

void IOBinaryXMLFile::GetAttrVariant(const BinaryXMLNode* node, const char* name, Variant& out) const
{
    const char* text = FindAttr(node, name);
    out = Variant();
    if (text != nullptr)
        out.FromString(text);
}

bool IOBinaryXMLFile::GetAttrBool(const BinaryXMLNode* node, const char* name, bool defaultValue) const
{
    const char* text = FindAttr(node, name);
    return text != nullptr ? TextIsTrue(text) : defaultValue;
}

float IOBinaryXMLFile::GetAttrFloat(const BinaryXMLNode* node, const char* name, float defaultValue, float minimum,
                                    float maximum) const
{
    const char* text = FindAttr(node, name);
    return text != nullptr ? ClampFloat(XmlLeadingNumber(text), minimum, maximum) : defaultValue;
}

int32_t IOBinaryXMLFile::GetAttrInt(const BinaryXMLNode* node, const char* name, int32_t defaultValue, int32_t minimum,
                                    int32_t maximum) const
{
    const char* text = FindAttr(node, name);
    return text != nullptr ? ClampInt(XmlDecimalPrefix(text), minimum, maximum) : defaultValue;
}

std::string IOBinaryXMLFile::GetAttrString(const BinaryXMLNode* node, const char* name) const
{
    const char* text = FindAttr(node, name);
    return text != nullptr ? std::string(text) : std::string();
}

bool IOBinaryXMLFile::GetNodeBool(const BinaryXMLNode* node, bool defaultValue) const
{
    const char* text = GetNodeData(node);
    return text != nullptr ? TextIsTrue(text) : defaultValue;
}

float IOBinaryXMLFile::GetNodeFloat(const BinaryXMLNode* node, float defaultValue, float minimum, float maximum) const
{
    const char* text = GetNodeData(node);
    return text != nullptr ? ClampFloat(XmlLeadingNumber(text), minimum, maximum) : defaultValue;
}

int32_t IOBinaryXMLFile::GetNodeInt(const BinaryXMLNode* node, int32_t defaultValue, int32_t minimum,
                                    int32_t maximum) const
{
    const char* text = GetNodeData(node);
    return text != nullptr ? ClampInt(XmlDecimalPrefix(text), minimum, maximum) : defaultValue;
}

const char* IOBinaryXMLFile::GetChildText(const BinaryXMLNode* parent, const char* name) const
{
    const BinaryXMLNode* element = FindChild(parent, name, 0);
    if (element == nullptr || GetChildCount(element) == 0)
        return nullptr;
    const BinaryXMLNode* first = GetChild(element, 0);
    return first != nullptr && IsTextNode(first) ? GetNodeData(first) : nullptr;
}

bool IOBinaryXMLFile::GetChildBool(const BinaryXMLNode* parent, const char* name, bool defaultValue) const
{
    const char* text = GetChildText(parent, name);
    return text != nullptr ? TextIsTrue(text) : defaultValue;
}

float IOBinaryXMLFile::GetChildFloat(const BinaryXMLNode* parent, const char* name, float defaultValue, float minimum,
                                     float maximum) const
{
    const char* text = GetChildText(parent, name);
    return text != nullptr ? ClampFloat(XmlLeadingNumber(text), minimum, maximum) : defaultValue;
}

int32_t IOBinaryXMLFile::GetChildInt(const BinaryXMLNode* parent, const char* name, int32_t defaultValue,
                                     int32_t minimum, int32_t maximum) const
{
    const char* text = GetChildText(parent, name);
    return text != nullptr ? ClampInt(XmlDecimalPrefix(text), minimum, maximum) : defaultValue;
}

std::string IOBinaryXMLFile::GetChildString(const BinaryXMLNode* parent, const char* name) const
{
    const char* text = GetChildText(parent, name);
    return text != nullptr ? std::string(text) : std::string();
}

uint32_t IOBinaryXMLFile::GetChildIntList(const BinaryXMLNode* parent, const char* name,
                                          std::vector<int32_t>& out) const
{
    out.clear();
    const char* text = GetChildText(parent, name);
    if (text == nullptr)
        return 0;
    std::string piece;
    for (const char* p = text;; ++p)
    {
        if (*p == ' ' || *p == ',' || *p == 0)
        {
            if (!piece.empty())
                out.push_back(XmlDecimalPrefix(piece.c_str()));
            piece.clear();
            if (*p == 0)
                break;
        }
        else
            piece += *p;
    }
    return static_cast<uint32_t>(out.size());
}

// ---- string pool ----

BinaryXMLStringPool::BinaryXMLStringPool() : m_pStrings(new IOBuffer(0, 0)) {}

BinaryXMLStringPool::~BinaryXMLStringPool()
{
    Clear();
    delete m_pStrings;
}

int32_t BinaryXMLStringPool::Add(const char* text)
{
    if (text == nullptr)
        return -1;
    auto it = m_Index.find(text);
    if (it != m_Index.end())
        return static_cast<int32_t>(it->second);
    const auto offset = static_cast<uint32_t>(m_pStrings->GetSize());
    m_pStrings->Seek(0, 2);
    m_pStrings->WriteStringRaw(text, false);
    m_pStrings->WriteUInt8(0);
    m_Index.emplace(text, offset);
    return static_cast<int32_t>(offset);
}

int32_t BinaryXMLStringPool::Find(const char* text) const
{
    if (text == nullptr)
        return -1;
    auto it = m_Index.find(text);
    return it != m_Index.end() ? static_cast<int32_t>(it->second) : -1;
}

void BinaryXMLStringPool::Clear()
{
    m_Index.clear();
    m_pStrings->Clear(false);
}

// ---- colours and vectors ----

namespace
{
// One "%f" of a scan: blanks, then a number; advances past it. False when none starts there.
bool ScanFloat(const char*& p, float& out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    const auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ptr == p)
    {
        p = start;
        return false;
    }
    if (result.ec == std::errc::result_out_of_range)
        XmlScanNumber(std::string(start, result.ptr).c_str(), value); // from_chars leaves it unset
    else if (negative)
        value = -value;
    out = static_cast<float>(value);
    p = result.ptr;
    return true;
}

bool ScanVector(const char* text, Vector4& out)
{
    if (text == nullptr)
        return false;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (!ScanFloat(text, x) || !ScanFloat(text, y) || !ScanFloat(text, z))
        return false;
    out = Vector4(x, y, z, 1.0f);
    return true;
}
} // namespace

Color IOBinaryXMLFile::GetAttrColor(const BinaryXMLNode* node) const
{
    return Color(static_cast<float>(XmlLeadingNumber(FindAttr(node, "R"))),
                 static_cast<float>(XmlLeadingNumber(FindAttr(node, "G"))),
                 static_cast<float>(XmlLeadingNumber(FindAttr(node, "B"))), 1.0f);
}

Vector4 IOBinaryXMLFile::GetNodeVector(const BinaryXMLNode* node, const Vector4& defaultValue) const
{
    Vector4 value;
    return ScanVector(GetNodeData(node), value) ? value : defaultValue;
}

Vector4 IOBinaryXMLFile::GetChildVector(const BinaryXMLNode* parent, const char* name,
                                        const Vector4& defaultValue) const
{
    Vector4 value;
    return ScanVector(GetChildText(parent, name), value) ? value : defaultValue;
}

// ---- re-encoding ----

namespace
{
constexpr uint32_t k_BuilderMaxDepth = 1024;
constexpr uint32_t k_BuilderMaxPairs = 63;

// Offset of an identical run already in the buffer at an 8-byte step, else of the appended run.
int32_t StoreRun(IOBuffer& attributes, const std::vector<uint8_t>& run)
{
    const uint64_t size = attributes.GetSize();
    const uint8_t* data = attributes.GetData();
    for (uint64_t at = 0; data != nullptr && at + run.size() <= size; at += 8)
    {
        if (std::memcmp(data + at, run.data(), run.size()) == 0)
            return static_cast<int32_t>(at);
    }
    attributes.Seek(0, 2);
    attributes.Write(run.data(), run.size());
    return static_cast<int32_t>(size);
}

void AppendPair(std::vector<uint8_t>& run, int32_t name, int32_t value)
{
    uint8_t pair[8];
    Store32(pair, static_cast<uint32_t>(name));
    Store32(pair + 4, static_cast<uint32_t>(value));
    run.insert(run.end(), pair, pair + 8);
}

// An offset moved into the block; -1 (damaged or missing) stays -1 so that it reads as missing.
uint32_t Moved(int32_t offset, uint32_t by)
{
    return offset < 0 ? IOBinaryXMLFile::k_TextNode : static_cast<uint32_t>(offset) + by;
}
} // namespace

BinaryXMLBuilderNode::~BinaryXMLBuilderNode()
{
    // Children are freed depth first by their own destructors.
    m_Children.clear();
}

void BinaryXMLBuilderNode::SetName(const char* name, BinaryXMLStringPool& pool)
{
    m_NameOffset = pool.Add(name);
}

bool BinaryXMLBuilderNode::AddTree(const IOBinaryXMLFile& tree, IOBuffer& attributes, BinaryXMLStringPool& pool,
                                   int32_t externalId)
{
    if (tree.GetData() == nullptr || tree.GetDataSize() == 0 || tree.GetRootCount() == 0)
        return false;
    return AddNode(tree, tree.GetNode(0), attributes, pool, externalId);
}

bool BinaryXMLBuilderNode::AddNode(const IOBinaryXMLFile& tree, const BinaryXMLNode* record, IOBuffer& attributes,
                                   BinaryXMLStringPool& pool, int32_t externalId)
{
    uint64_t budget = tree.GetDataSize() / IOBinaryXMLFile::k_RecordSize;
    return AddNodeBounded(tree, record, attributes, pool, externalId, 0, budget);
}

bool BinaryXMLBuilderNode::AddNodeBounded(const IOBinaryXMLFile& tree, const BinaryXMLNode* record,
                                          IOBuffer& attributes, BinaryXMLStringPool& pool, int32_t externalId,
                                          uint32_t depth, uint64_t& budget)
{
    IOBinaryXMLFile::Record r;
    if (!tree.ReadRecord(record, r))
        return true; // nothing to convert; ReadRecord marked the damage
    if (budget == 0 || depth >= k_BuilderMaxDepth)
    {
        tree.MarkDamaged();
        return true;
    }
    --budget;
    auto node = std::make_unique<BinaryXMLBuilderNode>();
    const char* name = tree.StringAt(r.name);
    node->m_NameOffset = name != nullptr ? pool.Add(name) : -1;
    if (r.child != IOBinaryXMLFile::k_TextNode)
    {
        node->m_ChildIndex = 0;
        std::vector<uint8_t> run;
        const uint32_t pairs = std::min<uint32_t>(r.attributeCount, k_BuilderMaxPairs);
        for (uint32_t i = 0; i < pairs; ++i)
        {
            const char* attrName = tree.GetAttrName(record, i);
            const char* attrValue = tree.GetAttrValue(record, i);
            AppendPair(run, attrName != nullptr ? pool.Add(attrName) : -1,
                       attrValue != nullptr ? pool.Add(attrValue) : -1);
        }
        if (externalId != 0)
        {
            char text[16];
            std::snprintf(text, sizeof(text), "%i", externalId);
            AppendPair(run, pool.Add("ExternalID"), pool.Add(text));
        }
        if (!run.empty())
        {
            node->m_AttributeCount = static_cast<uint16_t>(run.size() / 8);
            node->m_AttributeOffset = StoreRun(attributes, run);
        }
        // The children row, record by record: one outside the block ends the row.
        for (uint32_t i = 0; i < r.childCount; ++i)
        {
            const uint8_t* child =
                tree.RunAt(r.child + i * IOBinaryXMLFile::k_RecordSize, 1, IOBinaryXMLFile::k_RecordSize);
            if (uint64_t{r.child} + uint64_t{i} * IOBinaryXMLFile::k_RecordSize > UINT32_MAX || child == nullptr)
            {
                tree.MarkDamaged();
                break;
            }
            node->AddNodeBounded(tree, AsNode(child), attributes, pool, 0, depth + 1, budget);
        }
    }
    m_Children.push_back(std::move(node));
    return true;
}

uint64_t BinaryXMLBuilderNode::CountDescendants() const
{
    uint64_t count = 0;
    for (const auto& child : m_Children)
        count += 1 + child->CountDescendants();
    return count;
}

void BinaryXMLBuilderNode::Number(int32_t& next)
{
    if (m_Children.empty())
        return;
    m_ChildIndex = next;
    next += static_cast<int32_t>(m_Children.size());
    for (auto& child : m_Children)
        child->Number(next);
}

void BinaryXMLBuilderNode::WriteRecord(IOBase& stream, uint32_t recordArea, uint32_t stringStart) const
{
    const uint32_t child = m_ChildIndex < 0 ? IOBinaryXMLFile::k_TextNode
                                            : static_cast<uint32_t>(m_ChildIndex) * IOBinaryXMLFile::k_RecordSize;
    stream.WriteUInt32(child);
    stream.WriteUInt32(Moved(m_AttributeOffset, recordArea));
    stream.WriteUInt32(Moved(m_NameOffset, stringStart));
    stream.WriteUInt16(static_cast<uint16_t>(m_Children.size()));
    stream.WriteUInt16(m_AttributeCount);
}

void BinaryXMLBuilderNode::WriteRows(IOBase& stream, uint32_t recordArea, uint32_t stringStart) const
{
    for (const auto& child : m_Children)
        child->WriteRecord(stream, recordArea, stringStart);
    for (const auto& child : m_Children)
        child->WriteRows(stream, recordArea, stringStart);
}

bool BinaryXMLBuilderNode::Write(IOBase& stream, IOBuffer& attributes, BinaryXMLStringPool& pool)
{
    const uint64_t recordArea = (CountDescendants() + 1) * IOBinaryXMLFile::k_RecordSize;
    const uint64_t stringStart = recordArea + attributes.GetSize();
    if (stringStart + pool.GetBuffer().GetSize() > UINT32_MAX || m_Children.size() > 0xFFFF)
        return false;
    // Rows in depth-first order: the top node's children are records 1 to c.
    m_ChildIndex = m_Children.empty() ? 0 : 1;
    int32_t next = static_cast<int32_t>(m_Children.size()) + 1;
    for (auto& child : m_Children)
        child->Number(next);

    const auto area = static_cast<uint32_t>(recordArea);
    const auto strings = static_cast<uint32_t>(stringStart);
    stream.WriteUInt32(IOBinaryXMLFile::k_Magic);
    stream.WriteUInt32(1);
    stream.WriteUInt32(IOBinaryXMLFile::k_RecordSize);
    stream.WriteUInt32(Moved(m_AttributeOffset, area));
    stream.WriteUInt32(Moved(m_NameOffset, strings));
    stream.WriteUInt16(static_cast<uint16_t>(m_Children.size()));
    stream.WriteUInt16(m_AttributeCount);
    WriteRows(stream, area, strings);
    // Every pair holds two pool offsets.
    const uint8_t* pairs = attributes.GetData();
    for (uint64_t at = 0; pairs != nullptr && at + 4 <= attributes.GetSize(); at += 4)
    {
        const uint32_t word = Load32(pairs + at);
        stream.WriteUInt32(word == IOBinaryXMLFile::k_TextNode ? word : word + strings);
    }
    IOBuffer& text = pool.GetBuffer();
    if (text.GetSize() != 0)
        stream.Write(text.GetData(), text.GetSize());
    return true;
}

#include "EngineCode/CoreLibraries/Core/IO/Patricia.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include <array>
#include <cstring>
#include <deque>
#include <new>

namespace
{
// A rebuilt key holds at most 259 characters and its terminator; the end node's step adds the
// end code after the last character, hence one byte more for the array.
constexpr uint32_t k_RebuiltKeySize = 260;
constexpr uint32_t k_RebuiltKeyArray = k_RebuiltKeySize + 1;

std::array<uint8_t, 256> BuildCharacterMap()
{
    std::array<uint8_t, 256> map{};
    map.fill(32); // any other byte counts as ":"
    map[0] = 0;
    for (int c = 0; c < 26; ++c)
    {
        map['A' + c] = static_cast<uint8_t>(1 + c);
        map['a' + c] = static_cast<uint8_t>(1 + c);
    }
    map['\\'] = 27;
    map['/'] = 27;
    map['\n'] = 28;
    map['\r'] = 29;
    map['-'] = 30;
    map['_'] = 31;
    map[':'] = 32;
    map['.'] = 33;
    for (int c = 0; c < 10; ++c)
        map['0' + c] = static_cast<uint8_t>(34 + c);
    return map;
}

const std::array<uint8_t, 256>& CharacterMap()
{
    static const std::array<uint8_t, 256> s_Map = BuildCharacterMap();
    return s_Map;
}

uint32_t DecodeWord(const uint8_t* bytes, bool bigEndian)
{
    if (bigEndian)
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint32_t LoadLittle(const uint8_t* bytes)
{
    return DecodeWord(bytes, false);
}

void StoreLittle(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

// One node of the builder's pointer trie. A node reached by code c at key index i covers the
// key's characters i..depth; its label holds those after i.
struct Patricia::BuildNode
{
    std::unique_ptr<BuildNode> children[k_AlphabetSize];
    uint64_t value = 0;
    uint32_t depth = 0;
    std::string label; // coded characters, no zero
};

Patricia::Patricia()
{
    CharacterMap();
}

Patricia::~Patricia() = default;

void Patricia::Clear()
{
    m_Nodes.reset();
    m_Labels.reset();
    m_StringIndex.reset();
    m_NodeCount = 0;
    m_StringCount = 0;
    m_LabelSize = 0;
}

uint32_t Patricia::EncodeKey(uint8_t* destination, const char* key)
{
    const std::array<uint8_t, 256>& map = CharacterMap();
    uint32_t length = 0;
    if (key != nullptr)
    {
        for (; length < k_MaxCodedKey && key[length] != '\0'; ++length)
            destination[length] = map[static_cast<uint8_t>(key[length])];
    }
    destination[length] = 0;
    return length;
}

Patricia::NodeRecord Patricia::ReadNode(uint32_t index) const
{
    const uint8_t* bytes = m_Nodes.get() + uint64_t(index) * k_NodeSize;
    return NodeRecord{LoadLittle(bytes), LoadLittle(bytes + 4), LoadLittle(bytes + 8), LoadLittle(bytes + 12),
                      LoadLittle(bytes + 16)};
}

bool Patricia::CheckLoadedTable() const
{
    if (m_LabelSize > 0 && m_Labels[m_LabelSize - 1] != 0)
        return false;
    for (uint32_t i = 0; i < m_NodeCount; ++i)
    {
        const NodeRecord node = ReadNode(i);
        // Every node's label must start inside the array; a child base near the top of the
        // 32-bit range would make base + code wrap around to unrelated nodes.
        if (node.labelOffset >= m_LabelSize || node.childBase > UINT32_MAX - k_AlphabetSize)
            return false;
    }
    for (uint32_t i = 0; i < m_StringCount; ++i)
    {
        if (LoadLittle(m_StringIndex.get() + uint64_t(i) * 4) >= m_LabelSize)
            return false;
    }
    return true;
}

bool Patricia::Load(IOBase& stream)
{
    Clear();
    uint8_t header[12];
    if (stream.Read(header, sizeof(header)) != sizeof(header) || stream.HasError())
    {
        if (dbShouldOutput(dbDATAERROR, CodeName::Patricia))
            dbPrintf(dbDATAERROR, CodeName::Patricia, "Patricia::Load: premature end of data.");
        return false;
    }
    const bool bigEndian = stream.IsBigEndian();
    const uint32_t nodeCount = DecodeWord(header, bigEndian);
    const uint32_t stringCount = DecodeWord(header + 4, bigEndian);
    const uint32_t labelSize = DecodeWord(header + 8, bigEndian);
    if (nodeCount > k_MaxCount || stringCount > k_MaxCount || labelSize > k_MaxCount)
    {
        if (dbShouldOutput(dbDATAERROR, CodeName::Patricia))
            dbPrintf(dbDATAERROR, CodeName::Patricia,
                     "Patricia::Load: sanity check failed! nnodes=%u, nstrings=%u, stringlen=%u", nodeCount,
                     stringCount, labelSize);
        return false;
    }
    const uint64_t nodeBytes = uint64_t(nodeCount) * k_NodeSize;
    const uint64_t indexBytes = uint64_t(stringCount) * 4;
    // Nothing is allocated for bytes the stream cannot hold; the table must also be sound.
    bool ok = nodeBytes + labelSize + indexBytes <= stream.GetRemaining();
    if (ok)
    {
        m_Nodes.reset(new (std::nothrow) uint8_t[nodeBytes + 1]);
        m_Labels.reset(new (std::nothrow) uint8_t[uint64_t(labelSize) + 1]);
        m_StringIndex.reset(new (std::nothrow) uint8_t[indexBytes + 1]);
        ok = m_Nodes && m_Labels && m_StringIndex && stream.Read(m_Nodes.get(), nodeBytes) == nodeBytes &&
             stream.Read(m_Labels.get(), labelSize) == labelSize &&
             stream.Read(m_StringIndex.get(), indexBytes) == indexBytes && !stream.HasError();
        m_NodeCount = nodeCount;
        m_StringCount = stringCount;
        m_LabelSize = labelSize;
        ok = ok && CheckLoadedTable();
    }
    if (!ok)
    {
        if (dbShouldOutput(dbDATAERROR, CodeName::Patricia))
            dbPrintf(dbDATAERROR, CodeName::Patricia,
                     "Patricia::Load: failed reading data. nnodes=%u, nstrings=%u, stringlen=%u", nodeCount,
                     stringCount, labelSize);
        Clear();
        return false;
    }
    return true;
}

bool Patricia::Save(IOBase& stream) const
{
    stream.WriteUInt32(m_NodeCount);
    stream.WriteUInt32(m_StringCount);
    stream.WriteUInt32(m_LabelSize);
    if (m_NodeCount != 0)
        stream.Write(m_Nodes.get(), uint64_t(m_NodeCount) * k_NodeSize);
    if (m_LabelSize != 0)
        stream.Write(m_Labels.get(), m_LabelSize);
    if (m_StringCount != 0)
        stream.Write(m_StringIndex.get(), uint64_t(m_StringCount) * 4);
    return !stream.HasError();
}

int64_t Patricia::Walk(const char* key) const
{
    uint8_t coded[k_MaxCodedKey + 1];
    const uint32_t length = EncodeKey(coded, key);
    if (length == 0 || m_NodeCount == 0)
        return -1;
    char rebuilt[k_RebuiltKeyArray] = {};
    uint8_t code = coded[0];
    uint64_t base = 0;
    uint32_t position = 1;
    uint64_t minimumDepth = 0;
    rebuilt[0] = static_cast<char>(code);
    for (;;)
    {
        rebuilt[position] = '\0';
        const uint64_t index = base + code;
        if (index >= m_NodeCount)
            return -1;
        const NodeRecord node = ReadNode(static_cast<uint32_t>(index));
        if (code != 0)
        {
            if (uint64_t(node.depth) + 1 > k_RebuiltKeySize || node.labelOffset >= m_LabelSize)
                return -1;
            const char* label = reinterpret_cast<const char*>(m_Labels.get() + node.labelOffset);
            const size_t labelLength = ::strnlen(label, m_LabelSize - node.labelOffset);
            if (position + labelLength + 1 > k_RebuiltKeySize)
                return -1;
            std::memcpy(rebuilt + position, label, labelLength + 1);
        }
        if (node.depth < minimumDepth)
            return -1;
        minimumDepth = uint64_t(node.depth) + 1;
        if (minimumDepth > uint64_t(length) + 1)
            return -1;
        if (node.depth == length)
            return std::strcmp(reinterpret_cast<const char*>(coded), rebuilt) == 0 ? static_cast<int64_t>(index) : -1;
        // The next code goes to index depth + 1 and the terminator to depth + 2.
        if (uint64_t(node.depth) + 2 >= k_RebuiltKeyArray)
            return -1;
        code = coded[node.depth + 1];
        base = node.childBase;
        rebuilt[node.depth + 1] = static_cast<char>(code);
        position = node.depth + 2;
    }
}

uint64_t Patricia::Find(const char* key) const
{
    const int64_t index = Walk(key);
    if (index < 0)
        return 0;
    const NodeRecord node = ReadNode(static_cast<uint32_t>(index));
    return uint64_t(node.valueHigh) << 32 | node.valueLow;
}

bool Patricia::Set(const char* key, uint64_t value)
{
    const int64_t index = Walk(key);
    if (index < 0)
        return false;
    uint8_t* bytes = m_Nodes.get() + uint64_t(index) * k_NodeSize;
    StoreLittle(bytes, static_cast<uint32_t>(value));
    StoreLittle(bytes + 4, static_cast<uint32_t>(value >> 32));
    return true;
}

bool Patricia::Insert(const char* key, uint64_t value)
{
    uint8_t coded[k_MaxCodedKey + 1];
    const uint32_t length = EncodeKey(coded, key);
    if (length == 0 || length > k_MaxKey || (key != nullptr && key[length] != '\0'))
        return false;
    if (!m_BuildRoot)
        m_BuildRoot = std::make_unique<BuildNode>();
    BuildNode* parent = m_BuildRoot.get();
    uint32_t i = 0; // index of the branching character (coded[length] is the end code 0)
    for (;;)
    {
        const uint8_t c = coded[i];
        std::unique_ptr<BuildNode>& slot = parent->children[c];
        if (!slot)
        {
            slot = std::make_unique<BuildNode>();
            if (c == 0)
            {
                slot->depth = length;
                slot->value = value;
                return true;
            }
            slot->depth = length - 1;
            slot->label.assign(reinterpret_cast<const char*>(coded + i + 1), length - 1 - i);
            slot->children[0] = std::make_unique<BuildNode>();
            slot->children[0]->depth = length;
            slot->children[0]->value = value;
            return true;
        }
        if (c == 0)
        {
            slot->value = value;
            return true;
        }
        const std::string& label = slot->label;
        size_t k = 0;
        while (k < label.size() && static_cast<uint8_t>(label[k]) == coded[i + 1 + k])
            ++k;
        if (k == label.size())
        {
            parent = slot.get();
            i = slot->depth + 1;
            continue;
        }
        // Split: a new node covers the common part and branches on the first difference.
        auto middle = std::make_unique<BuildNode>();
        middle->depth = i + static_cast<uint32_t>(k);
        middle->label = label.substr(0, k);
        const uint8_t oldCode = static_cast<uint8_t>(label[k]);
        std::unique_ptr<BuildNode> old = std::move(slot);
        old->label = old->label.substr(k + 1);
        middle->children[oldCode] = std::move(old);
        slot = std::move(middle);
        parent = slot.get();
        i = parent->depth + 1;
    }
}

void Patricia::Pack()
{
    Clear();
    if (!m_BuildRoot)
        return;
    std::vector<NodeRecord> records;
    std::vector<bool> used;
    std::string labels(1, '\0'); // offset 0: the empty label
    std::vector<uint32_t> stringIndex{0};
    auto labelOffset = [&](const std::string& label) -> uint32_t
    {
        if (label.empty())
            return 0;
        // A label that is the tail of one stored earlier shares its bytes.
        const size_t found = labels.find(label + '\0');
        if (found != std::string::npos)
            return static_cast<uint32_t>(found);
        const uint32_t offset = static_cast<uint32_t>(labels.size());
        labels += label;
        labels.push_back('\0');
        stringIndex.push_back(offset);
        return offset;
    };
    auto ensure = [&](size_t size)
    {
        if (records.size() < size)
        {
            records.resize(size, NodeRecord{0, 0, 0, 0, 0});
            used.resize(size, false);
        }
    };
    // Places a node's children at base + code; base 0 is left to the root so that an empty
    // slot (child base 0) can only lead back to depth-0 root children, which a walk refuses.
    auto place = [&](const BuildNode& node, uint32_t firstBase) -> uint32_t
    {
        int lowest = -1;
        for (uint32_t c = 0; c < k_AlphabetSize; ++c)
        {
            if (node.children[c])
            {
                lowest = static_cast<int>(c);
                break;
            }
        }
        uint32_t base = firstBase;
        for (;;)
        {
            ensure(base + k_AlphabetSize);
            bool fits = true;
            for (uint32_t c = 0; c < k_AlphabetSize && fits; ++c)
                fits = !node.children[c] || !used[base + c];
            if (fits)
                break;
            ++base;
            while (true)
            {
                ensure(base + k_AlphabetSize);
                if (!used[base + static_cast<uint32_t>(lowest)])
                    break;
                ++base;
            }
        }
        for (uint32_t c = 0; c < k_AlphabetSize; ++c)
        {
            if (node.children[c])
                used[base + c] = true;
        }
        return base;
    };

    struct Pending
    {
        const BuildNode* node;
        uint32_t slot;
    };
    std::deque<Pending> queue;
    place(*m_BuildRoot, 0);
    used[0] = true; // never handed out again (see above)
    for (uint32_t c = 0; c < k_AlphabetSize; ++c)
    {
        if (m_BuildRoot->children[c])
            queue.push_back({m_BuildRoot->children[c].get(), c});
    }
    uint32_t lowestFree = 1;
    while (!queue.empty())
    {
        const Pending item = queue.front();
        queue.pop_front();
        const BuildNode& node = *item.node;
        bool hasChildren = false;
        for (const auto& child : node.children)
            hasChildren = hasChildren || static_cast<bool>(child);
        uint32_t base = 0;
        if (hasChildren)
        {
            while (lowestFree < used.size() && used[lowestFree])
                ++lowestFree;
            base = place(node, lowestFree > k_AlphabetSize ? lowestFree - k_AlphabetSize + 1 : 1);
            for (uint32_t c = 0; c < k_AlphabetSize; ++c)
            {
                if (node.children[c])
                    queue.push_back({node.children[c].get(), base + c});
            }
        }
        records[item.slot] = NodeRecord{static_cast<uint32_t>(node.value), static_cast<uint32_t>(node.value >> 32),
                                        base, node.depth, labelOffset(node.label)};
    }
    // Trailing unused slots are not stored.
    size_t count = used.size();
    while (count > 0 && !used[count - 1])
        --count;
    m_NodeCount = static_cast<uint32_t>(count);
    m_Nodes.reset(new uint8_t[uint64_t(m_NodeCount) * k_NodeSize + 1]);
    for (uint32_t i = 0; i < m_NodeCount; ++i)
    {
        uint8_t* bytes = m_Nodes.get() + uint64_t(i) * k_NodeSize;
        const NodeRecord& r = records[i];
        StoreLittle(bytes, r.valueLow);
        StoreLittle(bytes + 4, r.valueHigh);
        StoreLittle(bytes + 8, r.childBase);
        StoreLittle(bytes + 12, r.depth);
        StoreLittle(bytes + 16, r.labelOffset);
    }
    m_LabelSize = static_cast<uint32_t>(labels.size());
    m_Labels.reset(new uint8_t[m_LabelSize + 1]);
    std::memcpy(m_Labels.get(), labels.data(), m_LabelSize);
    m_StringCount = static_cast<uint32_t>(stringIndex.size());
    m_StringIndex.reset(new uint8_t[uint64_t(m_StringCount) * 4 + 1]);
    for (uint32_t i = 0; i < m_StringCount; ++i)
        StoreLittle(m_StringIndex.get() + uint64_t(i) * 4, stringIndex[i]);
}

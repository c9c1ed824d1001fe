// Feeds arbitrary bytes to the binary-XML reader (pointing into the stream and copying) and walks
// every node and attribute it hands out.
#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Damaged trees may refer back to ancestors, so the walk has a node budget of its own.
void Walk(const IOBinaryXMLFile& tree, const BinaryXMLNode* node, int depth, uint32_t& budget)
{
    if (node == nullptr || depth > 64 || budget == 0)
        return;
    --budget;
    volatile size_t sink = 0;
    if (const char* name = tree.GetNodeData(node))
        sink = sink + name[0];
    for (uint32_t i = 0; i < tree.GetAttrCount(node); ++i)
    {
        if (const char* value = tree.GetAttrValue(node, i))
            sink = sink + value[0];
        if (const char* name = tree.GetAttrName(node, i))
            tree.FindAttr(node, name);
    }
    tree.CountChildren(node, "a");
    tree.GetChildText(node, "a");
    for (uint32_t i = 0; i < tree.GetChildCount(node) && i < 64; ++i)
        Walk(tree, tree.GetChild(node, i), depth + 1, budget);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t flags : {0u, static_cast<uint32_t>(e_BXmlCopyBlock)})
    {
        IOBuffer buffer;
        buffer.Write("LMXB", 4);
        buffer.Write(data, size);
        buffer.Seek(0, 0);
        IOBinaryXMLFile tree;
        if (!tree.LoadFile(buffer, flags))
            continue;
        uint32_t budget = 4096;
        for (uint32_t root = 0; root < tree.GetRootCount() && root < 16; ++root)
            Walk(tree, tree.GetNode(root), 0, budget);
        tree.CountChildren(nullptr, "a");
        IOBuffer text;
        if (const BinaryXMLNode* first = tree.GetNode(0))
            tree.WriteAsText(text, first, 0);
    }
    return 0;
}

// Text XML to binary conversion: parse arbitrary text, convert it, write the binary form, load
// that back and check both trees agree on the first level; re-encode the tree and check the
// first root's row reads the same.
#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs with a binary header belong to the binary reader's target.
    if (size >= 4 && (std::memcmp(data, "LMXB", 4) == 0 || std::memcmp(data, "BXML", 4) == 0))
        return 0;
    IOBuffer text;
    text.Write(data, size);
    text.Seek(0, 0);
    IOBinaryXMLFile tree;
    if (!tree.LoadFile(text, 0) || tree.GetDataSize() == 0)
        return 0;
    IOBuffer binary;
    if (!tree.Write(binary))
        return 0;
    binary.Seek(0, 0);
    IOBinaryXMLFile reloaded;
    if (!reloaded.LoadFile(binary, 0))
        std::abort();
    if (reloaded.GetRootCount() != tree.GetRootCount() || reloaded.GetDataSize() != tree.GetDataSize() ||
        std::memcmp(reloaded.GetData(), tree.GetData(), tree.GetDataSize()) != 0)
        std::abort();
    for (uint32_t i = 0; i < tree.GetRootCount(); ++i)
    {
        const BinaryXMLNode* node = reloaded.GetNode(i);
        if (node == nullptr || reloaded.GetNodeData(node) == nullptr)
            std::abort();
    }
    if (tree.IsDamaged())
        std::abort();

    BinaryXMLBuilderNode top;
    IOBuffer attributes;
    BinaryXMLStringPool pool;
    top.SetName("top", pool);
    if (!top.AddTree(tree, attributes, pool, 0))
        std::abort();
    IOBuffer file;
    if (!top.Write(file, attributes, pool))
        std::abort();
    file.Seek(0, 0);
    IOBinaryXMLFile reEncoded;
    if (!reEncoded.LoadFile(file, 0))
        std::abort();
    const BinaryXMLNode* root = tree.GetNode(0);
    const BinaryXMLNode* copy = reEncoded.GetChild(reEncoded.GetNode(0), 0);
    if (copy == nullptr || std::strcmp(reEncoded.GetNodeData(copy), tree.GetNodeData(root)) != 0)
        std::abort();
    const uint32_t children = tree.GetChildCount(root);
    if (reEncoded.GetChildCount(copy) != children)
        std::abort();
    for (uint32_t i = 0; i < children; ++i)
    {
        const char* a = tree.GetNodeData(tree.GetChild(root, i));
        const char* b = reEncoded.GetNodeData(reEncoded.GetChild(copy, i));
        if (a == nullptr || b == nullptr || std::strcmp(a, b) != 0)
            std::abort();
    }
    if (reEncoded.IsDamaged())
        std::abort();
    return 0;
}

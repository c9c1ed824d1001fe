// Text XML to binary conversion: parse arbitrary text, convert it, write the binary form, load
// that back and check both trees agree on the first level.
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
    return 0;
}

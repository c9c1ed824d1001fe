// Feeds arbitrary bytes to the binary-XML reader (pointing into the stream and copying), walks
// every node and attribute it hands out, builds data containers from the roots and navigates
// them (attributes with inheritance, templates, typed getters), and re-encodes what it loaded.
#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/XMLDataContainer.h"
#include "EngineCode/CoreLibraries/Core/IO/XMLUtils.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreMath/AABB.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // A damaged count reads up to 65535 however short the block; no writer goes past 64.
    for (uint32_t i = 0; i < tree.GetAttrCount(node) && i < IOBinaryXMLFile::k_MaxAttributes; ++i)
    {
        if (const char* value = tree.GetAttrValue(node, i))
            sink = sink + value[0];
        if (const char* name = tree.GetAttrName(node, i))
            tree.FindAttr(node, name);
    }
    tree.CountChildren(node, "a");
    tree.GetChildText(node, "a");
    const Color colour = tree.GetAttrColor(node);
    sink = sink + static_cast<size_t>(colour.r != 0.0f);
    const Vector4 fallback;
    sink = sink + static_cast<size_t>(tree.GetNodeVector(node, fallback).x != 0.0f);
    sink = sink + static_cast<size_t>(tree.GetChildVector(node, "a", fallback).y != 0.0f);
    AABB_c box;
    XMLUtils::ReadAABB(&box, tree, node);
    for (uint32_t i = 0; i < tree.GetChildCount(node) && i < 64; ++i)
        Walk(tree, tree.GetChild(node, i), depth + 1, budget);
}
// Every container below `root` (its own budget: a built tree is bounded by the block, but the
// walk must not trust that), each asked what a reader of data files asks.
void Navigate(const Ptr<XMLDataContainer>& root)
{
    volatile size_t sink = 0;
    std::vector<Ptr<XMLDataContainer>> pending{root};
    for (uint32_t budget = 4096; !pending.empty() && budget != 0; --budget)
    {
        const Ptr<XMLDataContainer> c = pending.back();
        pending.pop_back();
        sink = sink + c->GetName().size() + c->IsTemplate();
        for (const auto& [name, value] : c->GetAttributes())
        {
            sink = sink + (c->FindAttr(name, true) != nullptr);
            sink = sink + static_cast<size_t>(c->GetAttrBool(name, false));
            sink = sink + (c->GetTemplateFromAttr(name, true) != nullptr);
        }
        // Numbers go through the expression parser; one per container keeps the run fast.
        if (!c->GetAttributes().empty())
            sink = sink + static_cast<size_t>(c->GetAttrInt(c->GetAttributes().begin()->first, 0));
        sink = sink + (c->FindAttr("a", true) != nullptr) + (c->FindTemplate(c->GetName()) != nullptr);
        sink = sink + (c->GetParent() != nullptr) + (c->GetTemplate() != nullptr);
        for (const auto& [name, templ] : c->GetTemplates())
            pending.push_back(templ);
        for (const Ptr<XMLDataContainer>& child : c->GetChildren())
            pending.push_back(child);
    }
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
        tree.IsWellFormed();
        for (uint32_t root = 0; root < tree.GetRootCount() && root < 4; ++root)
        {
            if (const BinaryXMLNode* node = tree.GetNode(root))
                Navigate(ptr_new<XMLDataContainerRoot>(&tree, node));
        }
        IOBuffer text;
        if (const BinaryXMLNode* first = tree.GetNode(0))
            tree.WriteAsText(text, first, 0);
        // Re-encoding damaged input must stay bounded and give a file the reader accepts.
        BinaryXMLBuilderNode top;
        IOBuffer attributes;
        BinaryXMLStringPool pool;
        top.SetName("top", pool);
        if (top.AddTree(tree, attributes, pool, 7))
        {
            IOBuffer file;
            if (top.Write(file, attributes, pool))
            {
                file.Seek(0, 0);
                IOBinaryXMLFile reEncoded;
                uint32_t again = 4096;
                if (reEncoded.LoadFile(file, 0))
                    Walk(reEncoded, reEncoded.GetNode(0), 0, again);
            }
        }
    }
    return 0;
}

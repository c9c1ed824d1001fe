#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The node, its attributes and its subtree in one line; text nodes in quotes.
std::string Outline(const IOBinaryXMLFile& tree, const BinaryXMLNode* node)
{
    const char* data = tree.GetNodeData(node);
    std::string out = tree.IsTextNode(node) ? "'" + std::string(data) + "'" : std::string(data ? data : "?");
    for (uint32_t i = 0; i < tree.GetAttrCount(node); ++i)
    {
        const char* name = tree.GetAttrName(node, i);
        const char* value = tree.GetAttrValue(node, i);
        out += std::string(" ") + (name ? name : "?") + "=" + (value ? value : "?");
    }
    if (tree.GetChildCount(node) != 0)
    {
        out += "(";
        for (uint32_t i = 0; i < tree.GetChildCount(node); ++i)
            out += (i ? "," : "") + Outline(tree, tree.GetChild(node, i));
        out += ")";
    }
    return out;
}

uint32_t Word(const BinaryXMLNode* node, uint32_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(node) + at, 4);
    return value;
}

// Re-encodes the tree's first root below a top node named "doc" and loads the file back.
bool ReEncode(const IOBinaryXMLFile& source, int32_t externalId, IOBuffer& file, IOBinaryXMLFile& out)
{
    BinaryXMLBuilderNode top;
    IOBuffer attributes;
    BinaryXMLStringPool pool;
    top.SetName("doc", pool);
    if (!top.AddTree(source, attributes, pool, externalId) || !top.Write(file, attributes, pool))
        return false;
    file.Seek(0, 0);
    return out.LoadFile(file, e_BXmlCopyBlock);
}

const char* const k_Document = "<?xml version='1.0'?><!-- c --><root a='1' b='two'>"
                               "<item id='1' kind='x'>first<sub/></item>"
                               "<item id='2' kind='x'/>"
                               "<!-- between --><empty/>"
                               "<item id='1' kind='x'><deep><deeper v='&lt;'>t</deeper></deep></item>"
                               "tail</root>";
} // namespace

TEST(BinaryXMLBuilder, ReEncodedTreeNavigatesLikeTheConvertedOne)
{
    IOBinaryXMLFile converted;
    ASSERT_TRUE(converted.LoadFromText(k_Document));
    IOBuffer file;
    IOBinaryXMLFile reEncoded;
    ASSERT_TRUE(ReEncode(converted, 0, file, reEncoded));
    EXPECT_FALSE(converted.IsDamaged());
    EXPECT_FALSE(reEncoded.IsDamaged());

    // Version 1 with one root, the top node, whose only child is the converted root.
    uint32_t header[2];
    std::memcpy(header, file.GetData(), 8);
    EXPECT_EQ(header[0], IOBinaryXMLFile::k_Magic);
    EXPECT_EQ(header[1], 1u);
    ASSERT_EQ(reEncoded.GetRootCount(), 1u);
    const BinaryXMLNode* top = reEncoded.GetNode(0);
    EXPECT_STREQ(reEncoded.GetNodeData(top), "doc");
    ASSERT_EQ(reEncoded.GetChildCount(top), 1u);
    const BinaryXMLNode* root = reEncoded.GetChild(top, 0);
    const BinaryXMLNode* original = converted.GetNode(0);
    EXPECT_EQ(Outline(reEncoded, root), Outline(converted, original));
    EXPECT_EQ(Outline(converted, original), "root a=1 b=two(item id=1 kind=x('first',sub),item id=2 kind=x,empty,"
                                            "item id=1 kind=x(deep(deeper v=<('t'))),'tail')");

    // The same lookups give the same answers.
    for (const IOBinaryXMLFile* tree : {&converted, &reEncoded})
    {
        const BinaryXMLNode* r = tree == &converted ? original : root;
        EXPECT_EQ(tree->CountChildren(r, "item"), 3u);
        const BinaryXMLNode* third = tree->FindChild(r, "item", 2);
        ASSERT_NE(third, nullptr);
        EXPECT_STREQ(tree->GetChildText(tree->FindChild(third, "deep"), "deeper"), "t");
        EXPECT_STREQ(tree->FindAttr(tree->FindChild(r, "item", 1), "id"), "2");
        EXPECT_EQ(tree->GetChildString(r, "item"), "first");
        EXPECT_EQ(tree->GetNextSibling(r, tree->FindChild(r, "empty")), third);
    }

    // Identical attribute lists share one run; no run gives 0xFFFFFFFF; no children gives 0.
    const BinaryXMLNode* first = reEncoded.FindChild(root, "item", 0);
    const BinaryXMLNode* third = reEncoded.FindChild(root, "item", 2);
    EXPECT_EQ(Word(first, 4), Word(third, 4));
    const BinaryXMLNode* empty = reEncoded.FindChild(root, "empty");
    EXPECT_EQ(Word(empty, 0), 0u);
    EXPECT_EQ(Word(empty, 4), 0xFFFFFFFFu);
    EXPECT_EQ(reEncoded.GetAttrCount(empty), 0u);
    EXPECT_EQ(reEncoded.GetChildCount(empty), 0u);
    EXPECT_EQ(reEncoded.GetAttrPairs(empty), nullptr);
    EXPECT_FALSE(reEncoded.IsDamaged());
}

TEST(BinaryXMLBuilder, ExternalIdGoesOnTheRootOnly)
{
    struct Case
    {
        int32_t externalId;
        const char* rootOutline;
    };
    const Case cases[] = {
        {7, "r k=v ExternalID=7(c x=1)"},
        {-12, "r k=v ExternalID=-12(c x=1)"},
        {0, "r k=v(c x=1)"},
    };
    for (const Case& c : cases)
    {
        IOBinaryXMLFile converted;
        ASSERT_TRUE(converted.LoadFromText("<r k='v'><c x='1'/></r>"));
        IOBuffer file;
        IOBinaryXMLFile reEncoded;
        ASSERT_TRUE(ReEncode(converted, c.externalId, file, reEncoded));
        EXPECT_EQ(Outline(reEncoded, reEncoded.GetChild(reEncoded.GetNode(0), 0)), c.rootOutline) << c.externalId;
    }
}

TEST(BinaryXMLBuilder, AttributeLimits)
{
    // The conversion keeps 64 attributes; the re-encoding keeps 63 (64 with "ExternalID").
    const std::string text = iotest::ElementWithAttributes(65);
    IOBinaryXMLFile converted;
    ASSERT_TRUE(converted.LoadFromText(text.c_str()));
    EXPECT_EQ(converted.GetAttrCount(converted.GetNode(0)), 64u);
    for (int32_t externalId : {0, 5})
    {
        IOBuffer file;
        IOBinaryXMLFile reEncoded;
        ASSERT_TRUE(ReEncode(converted, externalId, file, reEncoded));
        const BinaryXMLNode* root = reEncoded.GetChild(reEncoded.GetNode(0), 0);
        ASSERT_EQ(reEncoded.GetAttrCount(root), externalId != 0 ? 64u : 63u);
        EXPECT_STREQ(reEncoded.GetAttrName(root, 62), "a62");
        if (externalId != 0)
        {
            EXPECT_STREQ(reEncoded.FindAttr(root, "ExternalID"), "5");
        }
        EXPECT_EQ(reEncoded.FindAttr(root, "a63"), nullptr);
    }
}

TEST(BinaryXMLBuilder, EmptyTreeAddsNothing)
{
    IOBinaryXMLFile empty;
    BinaryXMLBuilderNode top;
    IOBuffer attributes;
    BinaryXMLStringPool pool;
    EXPECT_FALSE(top.AddTree(empty, attributes, pool, 7));
    EXPECT_TRUE(top.GetChildren().empty());
}

TEST(BinaryXMLBuilder, DamagedSourceIsMarkedAndEnds)
{
    // One root whose child row points back at the root itself: a cycle.
    IOBinaryXMLFile converted;
    ASSERT_TRUE(converted.LoadFromText("<r><c/></r>"));
    std::vector<uint8_t> block(converted.GetData(), converted.GetData() + converted.GetDataSize());
    const uint32_t zero = 0;
    std::memcpy(block.data(), &zero, 4); // the root's children start at the root
    IOBuffer stream;
    const uint32_t header[3] = {IOBinaryXMLFile::k_Magic, 2, static_cast<uint32_t>(block.size())};
    stream.Write(header, sizeof(header));
    stream.Write(block.data(), block.size());
    stream.Seek(0, 0);
    IOBinaryXMLFile damaged;
    ASSERT_TRUE(damaged.LoadFile(stream, e_BXmlCopyBlock));
    BinaryXMLBuilderNode top;
    IOBuffer attributes;
    BinaryXMLStringPool pool;
    EXPECT_TRUE(top.AddTree(damaged, attributes, pool, 0));
    EXPECT_TRUE(damaged.IsDamaged());
    IOBuffer file;
    EXPECT_TRUE(top.Write(file, attributes, pool));
}

TEST(IOBinaryXMLFile, ColourAndVectorGetters)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<r><c R='0.5' G='1' B='-2x'/><p R='3'/>"
                                  "<v>1 2.5 -3</v><w> 1e1\t2 3 extra</w><two>1 2</two><bad>a b c</bad><e/></r>"));
    const BinaryXMLNode* root = tree.GetNode(0);
    struct ColourCase
    {
        const char* element;
        Color colour;
    };
    for (const ColourCase& c : {ColourCase{"c", {0.5f, 1.0f, -2.0f, 1.0f}}, ColourCase{"p", {3.0f, 0.0f, 0.0f, 1.0f}},
                                ColourCase{"e", {0.0f, 0.0f, 0.0f, 1.0f}}})
    {
        const Color colour = tree.GetAttrColor(tree.FindChild(root, c.element));
        EXPECT_EQ(colour.r, c.colour.r) << c.element;
        EXPECT_EQ(colour.g, c.colour.g) << c.element;
        EXPECT_EQ(colour.b, c.colour.b) << c.element;
        EXPECT_EQ(colour.a, 1.0f) << c.element;
    }
    struct VectorCase
    {
        const char* element;
        bool read;
        Vector4 value;
    };
    const Vector4 fallback(9.0f, 9.0f, 9.0f, 9.0f);
    for (const VectorCase& c :
         {VectorCase{"v", true, {1.0f, 2.5f, -3.0f, 1.0f}}, VectorCase{"w", true, {10.0f, 2.0f, 3.0f, 1.0f}},
          VectorCase{"two", false, {}}, VectorCase{"bad", false, {}}, VectorCase{"e", false, {}},
          VectorCase{"missing", false, {}}})
    {
        const Vector4 expected = c.read ? c.value : fallback;
        const Vector4 child = tree.GetChildVector(root, c.element, fallback);
        EXPECT_EQ(child, expected) << c.element;
        // The node form reads the text node itself.
        const BinaryXMLNode* element = tree.FindChild(root, c.element);
        if (element != nullptr && tree.GetChildCount(element) != 0)
        {
            EXPECT_EQ(tree.GetNodeVector(tree.GetChild(element, 0), fallback), expected) << c.element;
        }
    }
    EXPECT_EQ(tree.GetNodeVector(nullptr, fallback), fallback);
}

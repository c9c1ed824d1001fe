#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestXml.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
IOBuffer MakeBuffer(const std::string& bytes)
{
    IOBuffer buffer;
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
    return buffer;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void SetAge(const std::string& path, int secondsAgo)
{
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// The names of the children of a node, text nodes as "#text".
std::string Outline(const IOBinaryXMLFile& tree, const BinaryXMLNode* node)
{
    std::string out = tree.IsTextNode(node) ? "'" : "";
    out += tree.GetNodeData(node);
    for (uint32_t i = 0; i < tree.GetAttrCount(node); ++i)
        out += std::string(" ") + tree.GetAttrName(node, i) + "=" + tree.GetAttrValue(node, i);
    if (tree.GetChildCount(node) != 0)
    {
        out += "(";
        for (uint32_t i = 0; i < tree.GetChildCount(node); ++i)
            out += (i ? "," : "") + Outline(tree, tree.GetChild(node, i));
        out += ")";
    }
    return out;
}

const char* k_Sample = "<?xml version=\"1.0\"?>\n"
                       "<root a=\"1\" b=\"two\">\n"
                       "  <!-- dropped -->\n"
                       "  <item name=\"x\" v=\"3\">hello</item>\n"
                       "  <item name=\"x\" v=\"3\"/>\n"
                       "  <Item name=\"y\"><sub/>tail</Item>\n"
                       "  <list>1, 2 ,-3,x4</list>\n"
                       "</root>\n";
} // namespace

TEST(IOBinaryXMLFile, TextConversionKeepsElementsTextsAndAttributesInOrder)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText(k_Sample));
    EXPECT_EQ(tree.GetRootCount(), 1u);
    EXPECT_EQ(Outline(tree, tree.GetNode(0)),
              "root a=1 b=two(item name=x v=3('hello),item name=x v=3,Item name=y(sub,'tail),list('1, 2 ,-3,x4))");
    EXPECT_FALSE(tree.IsDamaged());
}

TEST(IOBinaryXMLFile, ChildLookupsAreCaseSensitiveAndSkipText)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText(k_Sample));
    const BinaryXMLNode* root = tree.GetNode(0);
    EXPECT_EQ(tree.CountChildren(root, "item"), 2u);
    EXPECT_EQ(tree.CountChildren(nullptr, "item"), 2u); // null parent: the record at the block start
    EXPECT_EQ(tree.CountChildren(root, "ITEM"), 0u);
    const BinaryXMLNode* first = tree.FindChild(root, "item", 0);
    const BinaryXMLNode* second = tree.FindChild(root, "item", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tree.FindChild(root, "item", 2), nullptr);
    EXPECT_EQ(tree.FindNextChild(root, first, "item"), second);
    EXPECT_EQ(tree.FindNextChild(root, second, "item"), nullptr);
    EXPECT_EQ(tree.GetNextSibling(root, first), second);
    // The text of an element is its first child only.
    EXPECT_STREQ(tree.GetChildText(root, "item"), "hello");
    EXPECT_EQ(tree.GetChildText(root, "Item"), nullptr);
    std::vector<int32_t> list;
    EXPECT_EQ(tree.GetChildIntList(root, "list", list), 4u);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2, -3, 0}));
    EXPECT_EQ(tree.GetChildIntList(root, "missing", list), 0u);
    EXPECT_TRUE(list.empty());
}

TEST(IOBinaryXMLFile, TypedAttributeReadsUseDefaultsAndClamps)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<r t=\"Yes\" f=\"no\" one=\"1\" n=\" -12abc\" big=\"99999999999\" x=\"2.5e1q\" "
                                  "bad=\"abc\" s=\"text\"/>"));
    const BinaryXMLNode* r = tree.GetNode(0);
    struct BoolCase
    {
        const char* name;
        bool fallback;
        bool expected;
    };
    for (const BoolCase& c : std::vector<BoolCase>{{"t", false, true},
                                                   {"f", true, false},
                                                   {"one", false, true},
                                                   {"missing", true, true},
                                                   {"missing", false, false}})
        EXPECT_EQ(tree.GetAttrBool(r, c.name, c.fallback), c.expected) << c.name;
    EXPECT_EQ(tree.GetAttrInt(r, "n", 7, -100, 100), -12);
    EXPECT_EQ(tree.GetAttrInt(r, "n", 7, 0, 100), 0);
    EXPECT_EQ(tree.GetAttrInt(r, "big", 7, INT32_MIN, INT32_MAX), INT32_MAX); // saturates, never wraps
    EXPECT_EQ(tree.GetAttrInt(r, "bad", 7, -5, 5), 0);
    EXPECT_EQ(tree.GetAttrInt(r, "missing", 7, -5, 5), 7);
    EXPECT_FLOAT_EQ(tree.GetAttrFloat(r, "x", 0.0f, -100.0f, 100.0f), 25.0f);
    EXPECT_FLOAT_EQ(tree.GetAttrFloat(r, "x", 0.0f, -100.0f, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(tree.GetAttrFloat(r, "missing", 3.5f, 0.0f, 1.0f), 3.5f);
    EXPECT_EQ(tree.GetAttrString(r, "s"), "text");
    EXPECT_EQ(tree.GetAttrString(r, "missing"), "");
    Variant value;
    tree.GetAttrVariant(r, "one", value);
    EXPECT_EQ(value.GetInt32(), 1);
    tree.GetAttrVariant(r, "missing", value);
    EXPECT_EQ(value.GetType(), Variant::T_VOID);

    char small[3];
    EXPECT_EQ(tree.GetAttrText(r, "s", small, sizeof(small)), -4);
    char room[8];
    EXPECT_EQ(tree.GetAttrText(r, "s", room, sizeof(room)), 4);
    EXPECT_STREQ(room, "text");
    EXPECT_EQ(tree.GetNodeData(r, room, sizeof(room)), 1);
    EXPECT_EQ(tree.GetNodeData(nullptr, room, sizeof(room)), 0);
}

TEST(IOBinaryXMLFile, EqualAttributeRunsAndStringsAreStoredOnce)
{
    IOBinaryXMLFile shared;
    ASSERT_TRUE(shared.LoadFromText("<r><a k=\"v\" l=\"w\"/><b k=\"v\" l=\"w\"/></r>"));
    IOBinaryXMLFile single;
    ASSERT_TRUE(single.LoadFromText("<r><a k=\"v\" l=\"w\"/><b/></r>"));
    // The second run and its strings cost nothing; only the name "b" is pooled in both.
    EXPECT_EQ(shared.GetDataSize(), single.GetDataSize());
    const BinaryXMLNode* a = shared.GetChild(shared.GetNode(0), 0);
    const BinaryXMLNode* b = shared.GetChild(shared.GetNode(0), 1);
    EXPECT_EQ(shared.GetAttrPairs(a), shared.GetAttrPairs(b));
    EXPECT_EQ(shared.GetAttrPairs(single.GetChild(single.GetNode(0), 1)), nullptr);
}

TEST(IOBinaryXMLFile, AnElementKeepsItsFirst64Attributes)
{
    const std::string text = iotest::ElementWithAttributes(65);
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText(text.c_str()));
    const BinaryXMLNode* r = tree.GetNode(0);
    EXPECT_EQ(tree.GetAttrCount(r), 64u);
    EXPECT_STREQ(tree.FindAttr(r, "a63"), "63");
    EXPECT_EQ(tree.FindAttr(r, "a64"), nullptr);
}

TEST(IOBinaryXMLFile, StreamHeaders)
{
    IOBinaryXMLFile source;
    ASSERT_TRUE(source.LoadFromText("<r k=\"v\"><c/></r>"));
    const std::string block(reinterpret_cast<const char*>(source.GetData()), source.GetDataSize());
    auto le = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto be = [](uint32_t v)
    {
        const uint32_t s = __builtin_bswap32(v);
        return std::string(reinterpret_cast<const char*>(&s), 4);
    };
    struct Case
    {
        const char* label;
        std::string bytes;
        bool loads;
        uint32_t size;
    };
    const uint32_t n = static_cast<uint32_t>(block.size());
    const std::vector<Case> cases = {
        {"empty v2", "LMXB" + le(2) + le(0), true, 0},
        {"little v2", "LMXB" + le(2) + le(n) + block, true, n},
        {"big v2", "BXML" + be(2) + be(n) + block, true, n},
        {"v1 runs to the end", "LMXB" + le(1) + block, true, n},
        {"v3 one root", "LMXB" + le(3) + le(1) + le(n) + block, true, n},
        {"size beyond stream", "LMXB" + le(2) + le(n + 1) + block, false, 0},
        {"unknown version", "LMXB" + le(4) + le(n) + block, false, 0},
        {"truncated header", "LMXB" + le(2), false, 0},
        {"roots beyond block", "LMXB" + le(3) + le(1000) + le(n) + block, false, 0},
    };
    for (const Case& c : cases)
    {
        for (uint32_t flags : {0u, static_cast<uint32_t>(e_BXmlCopyBlock)})
        {
            IOBuffer stream = MakeBuffer(c.bytes);
            IOBinaryXMLFile tree;
            EXPECT_EQ(tree.LoadFile(stream, flags), c.loads) << c.label;
            EXPECT_EQ(tree.GetDataSize(), c.size) << c.label;
            if (c.loads && c.size != 0)
            {
                EXPECT_STREQ(tree.FindAttr(tree.GetNode(0), "k"), "v") << c.label;
                EXPECT_EQ((tree.GetFlags() & IOBinaryXMLFile::e_BXmlOwned) != 0, flags != 0) << c.label;
            }
            if (c.loads && c.size == 0)
            {
                EXPECT_EQ(tree.GetNode(0), nullptr) << c.label;
            }
        }
    }
}

TEST(IOBinaryXMLFile, LoadFromEmptyStreamKeepsContent)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<r/>"));
    IOBuffer empty;
    EXPECT_FALSE(tree.LoadFile(empty, 0));
    EXPECT_STREQ(tree.GetNodeData(tree.GetNode(0)), "r");
}

TEST(IOBinaryXMLFile, TextStreamsParseFromTheirFirstByte)
{
    for (const char* text : {"<a/>", "<ab x='1'/>", "\xEF\xBB\xBF<a/>"})
    {
        IOBuffer stream = MakeBuffer(text);
        IOBinaryXMLFile tree;
        ASSERT_TRUE(tree.LoadFile(stream, 0)) << text;
        EXPECT_EQ(tree.GetNodeData(tree.GetNode(0))[0], 'a') << text;
    }
    IOBuffer broken = MakeBuffer("<a><b></a>");
    IOBinaryXMLFile tree;
    EXPECT_FALSE(tree.LoadFile(broken, 0));
    EXPECT_TRUE(tree.IsDamaged());
    EXPECT_FALSE(tree.GetErrorText().empty());
}

TEST(IOBinaryXMLFile, DeepNestingIsRefusedBeforeParsing)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    IOBinaryXMLFile tree;
    EXPECT_FALSE(tree.LoadFromText(deep.c_str()));
    EXPECT_TRUE(tree.IsDamaged());
}

TEST(IOBinaryXMLFile, WrittenFormReadsBackIdentically)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText(k_Sample));
    IOBuffer stream;
    ASSERT_TRUE(tree.Write(stream));
    stream.Seek(0, 0);
    IOBinaryXMLFile back;
    ASSERT_TRUE(back.LoadFile(stream, e_BXmlCopyBlock));
    ASSERT_EQ(back.GetDataSize(), tree.GetDataSize());
    EXPECT_EQ(std::memcmp(back.GetData(), tree.GetData(), tree.GetDataSize()), 0);
    EXPECT_EQ(Outline(back, back.GetNode(0)), Outline(tree, tree.GetNode(0)));

    IOBinaryXMLFile empty;
    IOBuffer none;
    EXPECT_FALSE(empty.Write(none));
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(IOBinaryXMLFile, SeveralRootsWriteVersion3)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<a/><m/><b/>"));
    EXPECT_EQ(tree.GetRootCount(), 3u);
    IOBuffer stream;
    ASSERT_TRUE(tree.Write(stream));
    uint32_t version = 0;
    std::memcpy(&version, stream.GetData() + 4, 4);
    EXPECT_EQ(version, 3u);
    stream.Seek(0, 0);
    IOBinaryXMLFile back;
    ASSERT_TRUE(back.LoadFile(stream, 0));
    EXPECT_EQ(back.GetRootCount(), 3u);
    EXPECT_STREQ(back.GetNodeData(back.GetNode(2)), "b");
    EXPECT_EQ(back.GetNextSibling(nullptr, back.GetNode(2)), nullptr);
    EXPECT_EQ(back.GetNextSibling(nullptr, back.GetNode(0)), back.GetNode(1));
}

// Damaged blocks: every offset leads outside, never a read past the block.
TEST(IOBinaryXMLFile, OffsetsOutsideTheBlockReadAsMissing)
{
    const auto record = iotest::BinaryRecord;
    struct Case
    {
        const char* label;
        std::string block;
    };
    const std::vector<Case> cases = {
        {"name past end", record(0, 0, 1000, 0, 0) + "x"},
        {"unterminated name", record(0, 0, 16, 0, 0) + "abc"},
        {"children past end", record(1000, 0, 16, 3, 0) + std::string("r\0", 2)},
        {"child run wraps", record(0xFFFFFFF0u, 0, 16, 0xFFFF, 0) + std::string("r\0", 2)},
        {"attributes past end", record(0, 500, 16, 0, 2) + std::string("r\0", 2)},
    };
    for (const Case& c : cases)
    {
        IOBuffer stream = MakeBuffer(iotest::BinaryXmlFile(c.block));
        IOBinaryXMLFile tree;
        ASSERT_TRUE(tree.LoadFile(stream, e_BXmlCopyBlock)) << c.label;
        const BinaryXMLNode* r = tree.GetNode(0);
        ASSERT_NE(r, nullptr);
        tree.GetNodeData(r);
        EXPECT_EQ(tree.GetChild(r, 0), nullptr) << c.label;
        EXPECT_EQ(tree.GetAttrValue(r, 0), nullptr) << c.label;
        EXPECT_EQ(tree.FindAttr(r, "k"), nullptr) << c.label;
        EXPECT_EQ(tree.CountChildren(r, "r"), 0u) << c.label;
        EXPECT_TRUE(tree.IsDamaged()) << c.label;
    }
}

TEST(IOBinaryXMLFile, SwapByteOrderTwiceRestoresTheBlock)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText(k_Sample));
    const std::string before(reinterpret_cast<const char*>(tree.GetData()), tree.GetDataSize());
    ASSERT_TRUE(tree.SwapByteOrder());
    EXPECT_NE(std::string(reinterpret_cast<const char*>(tree.GetData()), tree.GetDataSize()), before);
    EXPECT_TRUE(tree.GetFlags() & IOBinaryXMLFile::e_BXmlSwapped);
    IOBuffer none;
    EXPECT_FALSE(tree.Write(none)); // a swapped block is not a little-endian file
}

TEST(IOBinaryXMLFile, WriteAsTextPrintsTheSubtree)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<r k=\"v\"><c/>t</r>"));
    IOBuffer out;
    tree.WriteAsText(out, tree.GetNode(0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()),
              "<r k=\"v\">\n <c/>\n t\n</r>\n");
    testsupport::AssertSink sink;
    tree.WriteAsText(out, nullptr, 0);
    EXPECT_TRUE(sink.Contains("binaryXmlNode"));
}

TEST(IOBinaryXMLFile, BinaryCopyPaths)
{
    struct Case
    {
        const char* path;
        const char* copy;
    };
    for (const Case& c : std::vector<Case>{{"a/b.xml", "a/b.bxml"},
                                           {"a\\b.c.xml", "a/b.c.bxml"},
                                           {"a.d/file", "a.d/file.bxml"},
                                           {"noext", "noext.bxml"},
                                           {"x/y.BXML", ""},
                                           {"", ""}})
        EXPECT_EQ(IOBinaryXMLFile::MakeBinaryCopyPath(c.path), c.copy) << c.path;
}

class BinaryXmlOnDisk : public ::testing::Test
{
protected:
    testsupport::TempDir m_Dir;
    std::string m_Text = m_Dir.File("data.xml");
    std::string m_Copy = m_Dir.File("data.bxml");
};

TEST_F(BinaryXmlOnDisk, TextLoadWritesACopyThatTheNextLoadUses)
{
    WriteWhole(m_Text, k_Sample);
    SetAge(m_Text, 100);
    IOBinaryXMLFile first;
    ASSERT_TRUE(first.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
    ASSERT_TRUE(std::filesystem::exists(m_Copy));
    const std::string copyBytes = ReadWhole(m_Copy);
    EXPECT_EQ(copyBytes.substr(0, 4), "LMXB");

    // Make the text unparsable: a load that still succeeds must have used the copy.
    WriteWhole(m_Text, "<broken");
    SetAge(m_Text, 100);
    IOBinaryXMLFile second;
    ASSERT_TRUE(second.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
    EXPECT_EQ(Outline(second, second.GetNode(0)), Outline(first, first.GetNode(0)));
    EXPECT_EQ(ReadWhole(m_Copy), copyBytes); // a copy that was used is not rewritten

    // Text only: the copy is ignored.
    IOBinaryXMLFile textOnly;
    EXPECT_FALSE(textOnly.LoadFile(m_Text.c_str(), e_BXmlTextOnly));
}

TEST_F(BinaryXmlOnDisk, CopyNotNewerThanTheTextIsReplaced)
{
    WriteWhole(m_Text, "<new/>");
    WriteWhole(m_Copy, "junk");
    SetAge(m_Copy, 200);
    SetAge(m_Text, 100);
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
    EXPECT_STREQ(tree.GetNodeData(tree.GetNode(0)), "new");
    EXPECT_EQ(ReadWhole(m_Copy).substr(0, 4), "LMXB");
}

// A newer copy that is damaged (it does not load, or its records do not form a tree) gives way
// to the text, and the text's conversion replaces it.
TEST_F(BinaryXmlOnDisk, DamagedNewerCopyGivesWayToTheTextAndIsRewritten)
{
    const auto record = iotest::BinaryRecord;
    struct Case
    {
        const char* label;
        std::string copy;
    };
    const std::vector<Case> cases = {
        {"unknown version", std::string("LMXB\7\0\0\0", 8)},
        {"block larger than the file", iotest::BinaryXmlFile("x").substr(0, 12)},
        {"empty block", iotest::BinaryXmlFile("")},
        {"root is its own child", iotest::SelfContainingRootFile()},
        {"child refers to its parent row",
         iotest::BinaryXmlFile(record(16, 0, 32, 1, 0) + record(0, 0, 32, 1, 0) + std::string("r\0\0\0", 4))},
        {"children outside the block", iotest::BinaryXmlFile(record(1000, 0, 16, 2, 0) + std::string("r\0\0\0", 4))},
        {"attributes outside the block", iotest::BinaryXmlFile(record(0, 900, 16, 0, 3) + std::string("r\0\0\0", 4))},
        {"more attributes than any writer writes",
         iotest::BinaryXmlFile(record(0, 16, 16 + 65 * 8, 0, 65) + std::string(65 * 8, '\0') +
                               std::string("r\0\0\0", 4))},
    };
    IOBinaryXMLFile reference;
    ASSERT_TRUE(reference.LoadFromText("<fine a='1'/>"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteWhole(m_Text, "<fine a='1'/>");
        SetAge(m_Text, 100);
        WriteWhole(m_Copy, c.copy);
        IOBinaryXMLFile tree;
        ASSERT_TRUE(tree.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
        EXPECT_EQ(Outline(tree, tree.GetNode(0)), "fine a=1");
        EXPECT_FALSE(tree.IsDamaged());
        // Rewritten from the text: the next load uses it.
        IOBinaryXMLFile rewritten;
        IOBuffer bytes = MakeBuffer(ReadWhole(m_Copy));
        ASSERT_TRUE(rewritten.LoadFile(bytes, e_BXmlCopyBlock));
        EXPECT_TRUE(rewritten.IsWellFormed());
        EXPECT_EQ(Outline(rewritten, rewritten.GetNode(0)), "fine a=1");
        // Without the text file the damaged copy is refused.
        WriteWhole(m_Copy, c.copy);
        std::filesystem::remove(m_Text);
        IOBinaryXMLFile alone;
        EXPECT_FALSE(alone.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
        EXPECT_EQ(alone.GetNode(0), nullptr);
    }
}

// A well-formed tree is what the conversion writes; records reached twice or nested too deep
// are not.
TEST(IOBinaryXMLFile, WellFormedTreesAreThoseTheConversionWrites)
{
    IOBinaryXMLFile converted;
    ASSERT_TRUE(converted.LoadFromText(k_Sample));
    EXPECT_TRUE(converted.IsWellFormed());
    std::string deep;
    for (uint32_t i = 0; i < k_XmlMaxDepth; ++i)
        deep += "<d>";
    deep += "text";
    for (uint32_t i = 0; i < k_XmlMaxDepth; ++i)
        deep += "</d>";
    ASSERT_TRUE(converted.LoadFromText(deep.c_str()));
    EXPECT_TRUE(converted.IsWellFormed());

    // A chain of records each the child of the one before, deeper than any walk follows.
    const auto record = iotest::BinaryRecord;
    const uint32_t levels = IOBinaryXMLFile::k_MaxTreeDepth + 1;
    std::string chain;
    for (uint32_t i = 0; i < levels; ++i)
        chain += i + 1 < levels ? record((i + 1) * 16, 0, levels * 16, 1, 0) : record(0, 0, levels * 16, 0, 0);
    chain += std::string("d\0\0\0", 4);
    for (const std::string& file : {iotest::SelfContainingRootFile(), iotest::BinaryXmlFile(chain)})
    {
        IOBuffer stream = MakeBuffer(file);
        IOBinaryXMLFile tree;
        ASSERT_TRUE(tree.LoadFile(stream, e_BXmlCopyBlock));
        EXPECT_FALSE(tree.IsWellFormed());
        EXPECT_TRUE(tree.IsDamaged());
    }
}

// The binary cache reads text through the shared parser: a document with an internal subset is
// read whole, one that yields no root element fails with the parser's error and leaves no copy.
TEST_F(BinaryXmlOnDisk, TextWithADocumentTypeSubsetIsReadWholeOrRefused)
{
    WriteWhole(m_Text, "<?xml version='1.0'?>\n<!DOCTYPE d [\n<!ELEMENT d (e)>\n<!ELEMENT e EMPTY>\n]>\n<d><e/></d>\n");
    SetAge(m_Text, 100);
    IOBinaryXMLFile whole;
    ASSERT_TRUE(whole.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
    EXPECT_EQ(Outline(whole, whole.GetNode(0)), "d(e)");
    EXPECT_TRUE(std::filesystem::exists(m_Copy));

    std::filesystem::remove(m_Copy);
    WriteWhole(m_Text, "<?xml version='1.0'?>\n<!DOCTYPE d [\n<!ELEMENT d (e)>\n]>\n");
    IOBinaryXMLFile truncated;
    EXPECT_FALSE(truncated.LoadFile(m_Text.c_str(), e_BXmlWriteCopy));
    EXPECT_TRUE(truncated.IsDamaged());
    EXPECT_EQ(truncated.GetErrorText(), "Error document empty.");
    EXPECT_FALSE(std::filesystem::exists(m_Copy));
}

TEST_F(BinaryXmlOnDisk, ExtensionlessTextFileIsNeverOverwritten)
{
    const std::string text = m_Dir.File("settings");
    WriteWhole(text, "<s/>");
    SetAge(text, 100);
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFile(text.c_str(), e_BXmlWriteCopy));
    EXPECT_EQ(ReadWhole(text), "<s/>");
    EXPECT_TRUE(std::filesystem::exists(text + ".bxml"));
}

TEST_F(BinaryXmlOnDisk, MissingTextFallsBackToTheCopy)
{
    IOBinaryXMLFile source;
    ASSERT_TRUE(source.LoadFromText("<only/>"));
    ASSERT_TRUE(source.SaveFile(m_Copy.c_str()));
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFile(m_Text.c_str(), 0));
    EXPECT_STREQ(tree.GetNodeData(tree.GetNode(0)), "only");
    EXPECT_FALSE(tree.LoadFile(m_Text.c_str(), e_BXmlTextOnly));
    EXPECT_FALSE(tree.LoadFile(m_Text.c_str(), e_BXmlDeleteCopy));
    EXPECT_FALSE(std::filesystem::exists(m_Copy));
}

TEST_F(BinaryXmlOnDisk, PathLengthLimit)
{
    IOBinaryXMLFile tree;
    EXPECT_FALSE(tree.LoadFile(std::string(1014, 'a').c_str(), 0));
    EXPECT_FALSE(tree.LoadFile("", 0));
}

TEST_F(BinaryXmlOnDisk, SaveFileCreatesFolders)
{
    IOBinaryXMLFile tree;
    ASSERT_TRUE(tree.LoadFromText("<r/>"));
    const std::string target = m_Dir.File("deep/er/file.bxml");
    ASSERT_TRUE(tree.SaveFile(target.c_str()));
    EXPECT_EQ(ReadWhole(target).substr(0, 4), "LMXB");
    IOBinaryXMLFile empty;
    EXPECT_FALSE(empty.SaveFile(m_Dir.File("none.bxml").c_str()));
}

// Damaged data whose child refers back to its parent: writing it as text ends and marks the
// tree damaged instead of recursing for ever (found by fuzzing).
TEST(IOBinaryXMLFileDamage, CyclicChildrenEndTheTextWrite)
{
    const unsigned char bytes[] = {'L',  'M',  'X',  'B',  0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x2e, 0x00, 0x00, 0x00,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0xf5, 0x2a, 0x00, 0x00};
    IOBuffer buffer;
    buffer.Write(bytes, sizeof(bytes));
    buffer.Seek(0, 0);
    IOBinaryXMLFile tree;
    if (!tree.LoadFile(buffer, 0) || tree.GetNode(0) == nullptr)
        GTEST_SKIP() << "the reader refuses this image before it can be walked";
    IOBuffer text;
    tree.WriteAsText(text, tree.GetNode(0), 0);
    EXPECT_TRUE(tree.IsDamaged());
}

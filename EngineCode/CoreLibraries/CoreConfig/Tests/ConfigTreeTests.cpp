#include "EngineCode/CoreLibraries/CoreConfig/ConfigTree.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/Tests/ConfigTestLog.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using cfg::ConfigTree_t;

namespace
{
// Two universes, numbered servers with a default entry, an empty element and a dotted name.
const char* const k_Servers = R"(<Config>
  <Self><ConfigKey>Universe/Live/</ConfigKey></Self>
  <Universe>
    <Owner>tester</Owner>
    <Live>
      <Servers>
        <Server><Port>5000</Port><Host>default.host</Host></Server>
        <Server ID="1"><Port>5001</Port></Server>
        <Server ID="2"><Host>two.host</Host><Port></Port></Server>
      </Servers>
      <Flag>TRUE</Flag>
      <args.username>bob</args.username>
    </Live>
  </Universe>
</Config>)";

ConfigTree_t& Loaded(ConfigTree_t& tree, const char* xml)
{
    EXPECT_TRUE(tree.ImportXML(xml));
    return tree;
}

struct ResolveCase
{
    const char* key;
    const char* expected;
};

TEST(ConfigTreeResolve, KeysResolveWithIndexesAndInheritance)
{
    ConfigTree_t tree;
    Loaded(tree, k_Servers);
    const std::vector<ResolveCase> cases = {
        {"Self/ConfigKey", "Universe/Live/"},
        {"Self/ConfigKey[0]", "Universe/Live/"},
        {"Self[0]/ConfigKey", "Universe/Live/"},
        {"Universe/Live/Servers/Server/Port", "5000"},
        {"Universe/Live/Servers/Server[1]/Port", "5001"},
        {"Universe/Live/Servers/Server[0x1]/Port", "5001"},
        {"Universe/Live/Servers/Server[01]/Port", "5001"},
        // slot 1 has no Host: inherited from the default entry
        {"Universe/Live/Servers/Server[1]/Host", "default.host"},
        {"Universe/Live/Servers/Server[2]/Host", "two.host"},
        // an empty element resolves like a missing one and inherits
        {"Universe/Live/Servers/Server[2]/Port", "5000"},
        // an index beyond a non-final list reads slot 0
        {"Universe/Live/Servers/Server[7]/Host", "default.host"},
        {"Universe/Live/Servers/Server[7]/Port", "5000"},
        // the closing bracket is not required
        {"Universe/Live/Servers/Server[1/Port", "5001"},
        {"Universe/Live/Flag", "TRUE"},
        {"Universe/Live/args.username", "bob"},
        {"Universe/Live/Missing", "dflt"},
        {"Universe/Live/Servers/Server[1]/Missing", "dflt"},
        {"", "dflt"},
        {"Universe//Owner", "dflt"},
        {"Universe/Owner/", "dflt"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(c.expected, tree.GetValue(c.key, "dflt")) << c.key;
}

TEST(ConfigTreeResolve, IndexBasesAddressTheirSlots)
{
    ConfigTree_t tree;
    tree.SetValue("Server[010]/Port", "eight");
    tree.SetValue("Server[0x10]/Port", "sixteen");
    tree.SetValue("Server[12]/Port", "twelve");
    EXPECT_EQ("eight", tree.GetValue("Server[8]/Port", ""));
    EXPECT_EQ("sixteen", tree.GetValue("Server[16]/Port", ""));
    EXPECT_EQ("twelve", tree.GetValue("Server[014]/Port", ""));
    EXPECT_EQ(17u, tree.GetRoot().children.at("Server").size());
}

TEST(ConfigTreeResolve, EmptySlotDoesNotInherit)
{
    // ID 3 into an empty tree creates slots 0..3 with only slot 3 filled.
    ConfigTree_t tree;
    Loaded(tree, R"(<Config><Server ID="3"><Port>3</Port></Server></Config>)");
    const ConfigTree_t::EntryList& list = tree.GetRoot().children.at("Server");
    ASSERT_EQ(4u, list.size());
    EXPECT_FALSE(list[0] || list[1] || list[2]);
    EXPECT_EQ("3", tree.GetValue("Server[3]/Port", "d"));
    EXPECT_EQ("d", tree.GetValue("Server[2]/Port", "d"));
    EXPECT_EQ("d", tree.GetValue("Server[7]/Port", "d"));
}

TEST(ConfigTreeResolve, LogsWhatItMisses)
{
    ConfigTree_t tree;
    Loaded(tree, k_Servers);
    configtest::CapturedLog log;
    tree.GetValue("Universe/Live/Servers/Server[9]/Nope", "");
    EXPECT_EQ(1u, log.Count("Value not found for subkey 'Nope' looking for 'Universe/Live/Servers/Server[9]/Nope'"));
    tree.GetValue("Universe/Live/Servers/Server[9]", "");
    EXPECT_EQ(1u, log.Count("Key index outside range [9] 'Universe/Live/Servers/Server[9]'. SubKey is 'Server'"));
    tree.GetValue("Universe/Live/Servers/Server[2]/Port", "");
    EXPECT_EQ(1u, log.Count("Value not set for key 'Universe/Live/Servers/Server[2]/Port'. SubKey is 'Port'"));
}

TEST(ConfigTreeGetters, TypedReadsFollowTheirRules)
{
    ConfigTree_t tree;
    const std::vector<std::pair<const char*, const char*>> values = {
        {"b/upper", "TRUE"}, {"b/yes", "yes"}, {"b/Yes", "Yes"}, {"b/one", "1"}, {"b/on", "on"},
        {"i/num", "42abc"},  {"i/abc", "abc"},  {"i/neg", "  -7x"}, {"i/huge", "99999999999"},
    };
    for (const auto& [key, value] : values)
        tree.SetValue(key, value);

    EXPECT_TRUE(tree.GetBool("b/upper", false));
    EXPECT_TRUE(tree.GetBool("b/yes", false));
    EXPECT_TRUE(tree.GetBool("b/Yes", false));
    EXPECT_FALSE(tree.GetBool("b/one", true));
    EXPECT_FALSE(tree.GetBool("b/on", true));
    EXPECT_TRUE(tree.GetBool("b/missing", true));
    EXPECT_FALSE(tree.GetBool("b/missing", false));

    EXPECT_EQ(42, tree.GetInt("i/num", 5));
    EXPECT_EQ(0, tree.GetInt("i/abc", 5));
    EXPECT_EQ(-7, tree.GetInt("i/neg", 5));
    EXPECT_EQ(INT32_MAX, tree.GetInt("i/huge", 5));
    EXPECT_EQ(5, tree.GetInt("i/missing", 5));

    EXPECT_EQ(0x13u, tree.GetFlag("b/upper", 0x11, 0x2));
    EXPECT_EQ(0x11u, tree.GetFlag("b/one", 0x13, 0x2));
    EXPECT_EQ(0x13u, tree.GetFlag("b/missing", 0x13, 0x2));
}

TEST(ConfigTreeGetters, HasKeyAndUniverse)
{
    ConfigTree_t tree;
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_FALSE(tree.HasUniverse());
    Loaded(tree, k_Servers);
    EXPECT_FALSE(tree.IsEmpty());
    EXPECT_TRUE(tree.HasUniverse());
    EXPECT_TRUE(tree.HasKey("Universe/Live/Servers/Server"));
    EXPECT_TRUE(tree.HasKey("Universe/Live/Servers/Server[1]/Port"));
    EXPECT_FALSE(tree.HasKey("Universe/Live/Servers/Nope"));
    EXPECT_FALSE(tree.HasKey("Universe/Nope/Servers"));
    // Nothing is created by asking.
    EXPECT_EQ(0u, tree.GetRoot().children.at("Universe")[0]->children.count("Nope"));
}

TEST(ConfigTreeSet, StoringCreatesThePathWithEmptySlots)
{
    ConfigTree_t tree;
    configtest::CapturedLog log;
    tree.SetValue("a/b[2]/c", "x");
    EXPECT_EQ(1u, log.Count("Inserting Value into NEW tree Key[a/b[2]/c] Index[0] Value[x]"));
    const ConfigTree_t::EntryList& b = tree.GetRoot().children.at("a")[0]->children.at("b");
    ASSERT_EQ(3u, b.size());
    EXPECT_FALSE(b[0]);
    EXPECT_FALSE(b[1]);
    ASSERT_TRUE(b[2]);
    EXPECT_EQ("x", b[2]->children.at("c")[0]->value);
    EXPECT_EQ("x", tree.GetValue("a/b[2]/c", ""));

    tree.SetValue("a/b[2]/c", 17);
    EXPECT_EQ(1u, log.Count("Inserting Value into Exsisting tree Key[a/b[2]/c] Index[0] Value[17]"));
    EXPECT_EQ(17, tree.GetInt("a/b[2]/c", 0));
    tree.SetValue("a/b[2]/c[3]", "y");
    EXPECT_EQ("y", tree.GetValue("a/b[2]/c[3]", ""));
    EXPECT_EQ("17", tree.GetValue("a/b[2]/c", ""));
}

// Indexes above the cap, negative ones and over-deep keys are logged and change nothing.
TEST(ConfigTreeSet, IndexCapAndDepthCapIgnoreTheWrite)
{
    const std::vector<std::string> keys = {
        "a/b[65536]/c", "a/b[0x10000]", "a[99999999999999999999999]", "a/b[-1]", std::string(300, '/'),
    };
    for (const std::string& key : keys)
    {
        ConfigTree_t tree;
        configtest::CapturedLog log;
        tree.SetValue(key, "x");
        EXPECT_TRUE(tree.IsEmpty()) << key;
        EXPECT_EQ(1u, log.Count("ignored")) << key;
    }
    ConfigTree_t tree;
    tree.SetValue("a/b[65535]", "top");
    EXPECT_EQ("top", tree.GetValue("a/b[65535]", ""));
    // Reading past the cap is an ordinary out-of-range read of slot 0.
    tree.SetValue("a/b", "zero");
    EXPECT_EQ("zero", tree.GetValue("a/b[70000]", ""));
}

struct MergeCase
{
    const char* name;
    std::vector<const char*> documents;
    std::vector<ResolveCase> expected;
    size_t serverSlots;
};

TEST(ConfigTreeImport, MergesAppendOverrideAndCap)
{
    const std::vector<MergeCase> cases = {
        {"two unnumbered elements fill 0 and 1; again: merge into 0 and append 2",
         {"<Config><Server><P>a</P></Server><Server><P>b</P></Server></Config>",
          "<Config><Server><Q>c</Q></Server><Server><P>d</P></Server></Config>"},
         {{"Server/P", "a"}, {"Server/Q", "c"}, {"Server[1]/P", "b"}, {"Server[2]/P", "d"}, {"Server[1]/Q", "c"}},
         3},
        {"a later document overrides values it names",
         {"<Config><Server><P>a</P><R>r</R></Server></Config>", "<Config><Server><P>z</P></Server></Config>"},
         {{"Server/P", "z"}, {"Server/R", "r"}},
         1},
        {"an ID after an unnumbered element; the next unnumbered one appends",
         {"<Config><Server><P>a</P></Server><Server ID='4'><P>four</P></Server><Server><P>five</P></Server></Config>"},
         {{"Server[4]/P", "four"}, {"Server[5]/P", "five"}, {"Server[3]/P", "d"}},
         6},
        {"an ID above the cap is ignored with its subtree",
         {"<Config><Server ID='65536'><P>x</P></Server><Server ID='-2'><P>y</P></Server><Server><P>a</P></Server></Config>"},
         {{"Server/P", "a"}},
         1},
        {"an ID reads its decimal prefix",
         {"<Config><Server ID=' 2abc'><P>two</P></Server></Config>"},
         {{"Server[2]/P", "two"}},
         3},
        {"a root that is not Config stays a top-level name",
         {"<Settings><Volume>3</Volume></Settings>"},
         {{"Settings/Volume", "3"}, {"Volume", "d"}},
         0},
        {"an empty element leaves no value; text wins only as first child",
         {"<Config><A></A><B>text<C>c</C></B><D><E>e</E>tail</D></Config>"},
         {{"A", "d"}, {"B", "text"}, {"B/C", "d"}, {"D/E", "e"}, {"D", "d"}},
         0},
    };
    for (const MergeCase& c : cases)
    {
        ConfigTree_t tree;
        for (const char* document : c.documents)
            EXPECT_TRUE(tree.ImportXML(document)) << c.name;
        for (const ResolveCase& r : c.expected)
            EXPECT_EQ(r.expected, tree.GetValue(r.key, "d")) << c.name << ": " << r.key;
        const auto it = tree.GetRoot().children.find("Server");
        EXPECT_EQ(c.serverSlots, it == tree.GetRoot().children.end() ? 0u : it->second.size()) << c.name;
    }
}

TEST(ConfigTreeImport, BrokenXmlLeavesTheTreeAndLogs)
{
    ConfigTree_t tree;
    Loaded(tree, "<Config><A>1</A></Config>");
    configtest::CapturedLog log;
    EXPECT_FALSE(tree.ImportXML("<Config><A>2</A>"));
    EXPECT_FALSE(tree.ImportXML(""));
    EXPECT_EQ(2u, log.Count(" ImportXML: could not parse xml: "));
    EXPECT_EQ("1", tree.GetValue("A", ""));
}

TEST(ConfigTreeImport, FilesAndOverlays)
{
    testsupport::TempDir dir;
    auto write = [&dir](const std::string& name, const std::string& text) {
        std::ofstream(dir.File(name)) << text;
        return dir.File(name);
    };
    const std::string base = write("a.xml", "<Config><V>base</V><W>w</W></Config>");
    write("a.xml.local", "<Config><V>local</V></Config>");
    const std::string broken = write("b.xml", "<Config><V>broken");
    write("b.xml.local", "<Config><V>ignored</V></Config>");

    ConfigTree_t tree;
    EXPECT_TRUE(tree.LoadFileWithOverlay(base));
    EXPECT_EQ("local", tree.GetValue("V", ""));
    EXPECT_FALSE(tree.LoadFileWithOverlay(broken));
    EXPECT_EQ("local", tree.GetValue("V", ""));
    EXPECT_FALSE(tree.LoadFile(dir.File("missing.xml")));
    EXPECT_FALSE(tree.LoadFileWithOverlay(dir.File("missing.xml")));
}

TEST(ConfigTreeExport, RoundTripsThroughXmlAndBinary)
{
    ConfigTree_t tree;
    Loaded(tree, k_Servers);
    tree.SetValue("Extra/List[3]/Item", "three");

    // ImportTree merges an export exactly as an import would.
    ConfigTree_t copy;
    copy.ImportTree(tree);
    for (const char* key : {"Self/ConfigKey", "Universe/Live/Servers/Server[1]/Port", "Universe/Live/Servers/Server[2]/Host",
                            "Universe/Live/args.username", "Extra/List[3]/Item"})
        EXPECT_EQ(tree.GetValue(key, "a"), copy.GetValue(key, "b")) << key;
    EXPECT_EQ(4u, copy.GetRoot().children.at("Extra")[0]->children.at("List").size());

    const std::unique_ptr<IOXMLFile> document = tree.ExportXML();
    ASSERT_TRUE(document->RootElement() != nullptr);
    EXPECT_STREQ("Config", document->RootElement()->Value());

    testsupport::TempDir dir;
    for (const bool binary : {false, true})
    {
        const std::string path = dir.File(binary ? "tree.bxml" : "tree.xml");
        EXPECT_TRUE(tree.SaveXML(path, binary));
        ConfigTree_t loaded;
        if (binary)
        {
            IOBinaryXMLFile file;
            ASSERT_TRUE(file.LoadFile(path.c_str(), 0));
            EXPECT_EQ("Config", std::string(file.GetNodeData(file.GetNode(0))));
        }
        else
        {
            EXPECT_TRUE(loaded.LoadFile(path));
            EXPECT_EQ("three", loaded.GetValue("Extra/List[3]/Item", ""));
            EXPECT_EQ("5001", loaded.GetValue("Universe/Live/Servers/Server[1]/Port", ""));
        }
    }
}

TEST(ConfigTreeEnumerate, ListsFilledNumberedSlots)
{
    ConfigTree_t tree;
    Loaded(tree, k_Servers);
    tree.SetValue("Universe/Live/Servers/Server[4]/Port", "5004");
    using List = cfg::ValueList;
    EXPECT_EQ((List{{"5001", 1}, {"", 2}, {"5004", 4}}), tree.ValueEnumeration("Universe/Live/Servers/Server[*]/Port", false));
    EXPECT_EQ((List{{"5000", 0}, {"5001", 1}, {"", 2}, {"5004", 4}}),
              tree.ValueEnumeration("Universe/Live/Servers/Server[*]/Port", true));
    // Inside a slot there is no inheritance: slot 1 has no Host of its own.
    EXPECT_EQ((List{{"", 1}, {"two.host", 2}, {"", 4}}), tree.ValueEnumeration("Universe/Live/Servers/Server[*]/Host", false));
    EXPECT_TRUE(tree.ValueEnumeration("Universe/Live/Nope[*]/Port", false).empty());
    // A wildcard at the end lists the slots' own values.
    tree.SetValue("Names/Name[1]", "one");
    tree.SetValue("Names/Name[2]", "two");
    EXPECT_EQ((List{{"one", 1}, {"two", 2}}), tree.ValueEnumeration("Names/Name[*]", false));
}

TEST(ConfigTreeEnumerate, KeysWithoutWildcardAreReported)
{
    ConfigTree_t tree;
    Loaded(tree, k_Servers);
    testsupport::AssertSink sink;
    for (const char* key : {"Universe/Live/Servers/Server/Port", "Server[*]x/Port", "Server[*]//Port"})
    {
        sink.Clear();
        EXPECT_TRUE(tree.ValueEnumeration(key, false).empty()) << key;
        EXPECT_EQ(1u, sink.Count()) << key;
    }
    EXPECT_TRUE(sink.Contains("cPostKey.empty() || cPostKey[0]!='/'"));
    sink.Clear();
    tree.ValueEnumeration("Server[*]x", false);
    EXPECT_TRUE(sink.Contains("i!=j\nno wild cards found in the string \"Server[*]x\"\n"));
}

TEST(ConfigTreeRelative, FindsUpTheContextAndExpandsReferences)
{
    ConfigTree_t tree;
    Loaded(tree, R"(<Config><Universe><Name>uni</Name><Live><Host>live.host</Host>
        <Server><Port>1</Port></Server><Server ID="2"><Port>2</Port></Server></Live></Universe></Config>)");
    EXPECT_EQ("Server", tree.FindValueRelative("Universe/Live/Server[2]", "Kind"));
    EXPECT_EQ("2", tree.FindValueRelative("Universe/Live/Server[2]", "Port"));
    EXPECT_EQ("live.host", tree.FindValueRelative("Universe/Live/Server[2]", "Host"));
    EXPECT_EQ("uni", tree.FindValueRelative("Universe/Live/Server[2]", "Name"));
    EXPECT_EQ("", tree.FindValueRelative("Universe/Live/Server[2]", "Nothing"));

    EXPECT_EQ("http://live.host:2/ and Server.", tree.ExpandReferences("Universe/Live/Server[2]", "http://( Host ):(Port)/ and (Kind)."));
    // Unclosed parentheses and a line end inside are copied unchanged.
    EXPECT_EQ("(Host\nx) (Host", tree.ExpandReferences("Universe/Live/Server[2]", "(Host\nx) (Host"));
    EXPECT_EQ("live.host\n", tree.ExpandReferences("Universe/Live/Server[2]", "( Host\n)\n"));
}

TEST(ConfigTreeKeys, KeyFunctionsTable)
{
    struct Case
    {
        const char* input;
        const char* parent;
        const char* kind;
        const char* first;
        const char* rest;
    };
    const std::vector<Case> cases = {
        {"Universe/Live/", "Universe/", "Live", "Universe", "Live/"},
        {"Universe/Live/Server[2]", "Universe/Live/", "Server", "Universe", "Live/Server[2]"},
        {"Universe", "", "Universe", "Universe", "Universe"},
        {"Universe/", "", "Universe", "Universe", ""},
        {"args.username", "", "", "args.username", "args.username"},
        {"a//b", "a//", "", "a", "/b"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.parent, ConfigTree_t::ParentKey(c.input)) << c.input;
        EXPECT_EQ(c.kind, ConfigTree_t::KindOfKey(c.input)) << c.input;
        EXPECT_EQ(c.first, ConfigTree_t::FirstElement(c.input)) << c.input;
        EXPECT_EQ(c.rest, ConfigTree_t::RestOfKey(c.input)) << c.input;
    }
    EXPECT_EQ("a/b", ConfigTree_t::JoinKey("a/", "b"));
    EXPECT_EQ("a/b", ConfigTree_t::JoinKey("a", "b"));
    EXPECT_EQ("/b", ConfigTree_t::JoinKey("", "b"));
    EXPECT_EQ("Port", ConfigTree_t::StripLeadingKind("Universe/Server[1]", "Server/Port"));
    EXPECT_EQ("Host/Port", ConfigTree_t::StripLeadingKind("Universe/Server[1]", "Host/Port"));
    EXPECT_EQ("a &lt;b&gt; c", ConfigTree_t::EscapeXml("a <b> c"));
    EXPECT_EQ("a <b> c &amp;", ConfigTree_t::UnescapeXml("a &lt;b&gt; c &amp;"));
}

TEST(ConfigTreeKeys, ParentOfEmptyKeyIsEmpty)
{
    testsupport::AssertSink sink;
    EXPECT_EQ("", ConfigTree_t::ParentKey(""));
    EXPECT_TRUE(sink.Contains("cKey.length() > 0"));
}

TEST(ConfigTreeStrict, FindsTheMostSpecificNodeOrReports)
{
    ConfigTree_t tree;
    Loaded(tree, R"(<Config><S><P>0</P><Q>q0</Q></S><S ID="2"><P>2</P></S></Config>)");
    const ConfigTree_t::NodePtr fallback = std::make_shared<ConfigTree_t::Node>();
    fallback->value = "fallback";
    struct Case
    {
        const char* key;
        const char* value;
        const char* report; // "" when the key is valid
    };
    const std::vector<Case> cases = {
        {"S/P", "0", ""},
        {"S[2]/P", "2", ""},
        {"S[2]/Q", "q0", ""}, // slot 2 lacks Q: found again with index 0
        {"S[5]/P", "0", ""},  // beyond the list
        {"S/Nope", "fallback", ""},
        {"/S", "fallback", "(!cKeyString.empty()) && cKeyString[0]!='/' && cKeyString[cKeyString.size()-1]!='/'\n"
                           "Invalid KeyString \"/S\"\n"},
        {"", "fallback", "Invalid KeyString \"\""},
        {"S/", "fallback", "Invalid KeyString \"S/\""},
        {"S]/P", "fallback", "nIndexStart!=std::string::npos\nInvalid KeyString, could not find matching [] \"S]/P\" (\"S]\")\n"},
        {"S[0]/P", "fallback", "invalid index \"S[0]/P\" (\"S[0]\")"},
        {"S[2x]/P", "fallback", "zIndexEnd!=0 && *zIndexEnd==']' && cKeyPart.nIndex>0"},
        {"[1]/P", "fallback", "!cKeyPart.cKey.empty()\nInvalid KeyString, found empty path \"[1]/P\" (\"[1]\")\n"},
        {"S/P[1]", "fallback", "!bSeenDefaultIndex\nInvalid KeyString, found specific index after default index: \"S/P[1]\"\n"},
    };
    testsupport::AssertSink sink;
    for (const Case& c : cases)
    {
        sink.Clear();
        const ConfigTree_t::NodePtr node = tree.FindNodeStrict(c.key, fallback);
        ASSERT_TRUE(node) << c.key;
        EXPECT_EQ(c.value, node->value) << c.key;
        if (*c.report == 0)
            EXPECT_EQ(0u, sink.Count()) << c.key;
        else
            EXPECT_TRUE(sink.Contains(c.report)) << c.key;
    }
    // A node with children is handed out as it is.
    const ConfigTree_t::NodePtr slot = tree.FindNodeStrict("S[2]", fallback);
    EXPECT_EQ(1u, slot->children.count("P"));
}
} // namespace

#include "EngineCode/CoreLibraries/Core/IO/XMLDataContainer.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestXml.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
Ptr<XMLDataContainer> FromText(const std::string& text)
{
    return ptr_new<XMLDataContainerRoot>(XMLDataContainerRoot::FromText{}, text);
}

Ptr<XMLDataContainer> Child(const Ptr<XMLDataContainer>& parent, size_t index)
{
    return parent->GetChildren().at(index);
}
} // namespace

TEST(XMLDataContainer, TemplatesAreKeptApartFromChildren)
{
    Ptr<XMLDataContainer> root = FromText("<r><template:Button a='1'/><template:X template:name='Named' b='2'/>"
                                          "<Button/>text</r>");
    ASSERT_EQ(root->GetChildren().size(), 2u);
    EXPECT_EQ(Child(root, 1)->GetName(), "text");
    ASSERT_EQ(root->GetTemplates().count("Button"), 1u);
    EXPECT_TRUE(root->GetTemplates().at("Button")->IsTemplate());
    EXPECT_EQ(root->GetTemplates().at("Button")->GetName(), "Button");
    EXPECT_EQ(root->GetTemplates().count("Named"), 1u);
    EXPECT_EQ(root->GetTemplates().count("X"), 0u);
    // The element inherits from the visible template of its own name.
    EXPECT_STREQ(Child(root, 0)->FindAttr("a", true), "1");
    EXPECT_EQ(Child(root, 0)->FindAttr("a", false), nullptr);
}

TEST(XMLDataContainer, TemplateLookupRules)
{
    Ptr<XMLDataContainer> root =
        FromText("<r><template:Button depth='outer'/><template:Base base='yes'/>"
                 "<Panel><template:Button inner='1'/><Button/></Panel>"
                 "<Sourced template:source='Base'/>"
                 "<template:Chain1 one='1'/><template:Chain2 template:source='Chain1' two='2'/>"
                 "<Leaf template:source='Chain2'/></r>");
    Ptr<XMLDataContainer> panel = Child(root, 0);
    Ptr<XMLDataContainer> inner = panel->GetTemplates().at("Button");
    // The inner template named like an outer one resolves to the outer, never to itself.
    EXPECT_EQ(inner->GetTemplate().Get(), root->GetTemplates().at("Button").Get());
    EXPECT_STREQ(inner->FindAttr("depth", true), "outer");
    Ptr<XMLDataContainer> button = Child(panel, 0);
    EXPECT_STREQ(button->FindAttr("inner", true), "1");
    EXPECT_STREQ(button->FindAttr("depth", true), "outer");
    EXPECT_STREQ(Child(root, 1)->FindAttr("base", true), "yes");
    // Chains of any depth.
    Ptr<XMLDataContainer> leaf = Child(root, 2);
    EXPECT_STREQ(leaf->FindAttr("two", true), "2");
    EXPECT_STREQ(leaf->FindAttr("one", true), "1");
    EXPECT_EQ(leaf->FindAttr("none", true), nullptr);
    EXPECT_EQ(root->FindTemplate(""), nullptr);
}

// Two templates of one scope that name each other as their source take each other as their
// template; lookups through them end all the same.
TEST(XMLDataContainer, TemplatesThatTakeEachOtherEndTheirLookups)
{
    Ptr<XMLDataContainer> root = FromText("<r><template:A template:source='B' a='1'/><template:B template:source='A'/>"
                                          "<E template:source='A' missing='Nowhere'/></r>");
    Ptr<XMLDataContainer> a = root->GetTemplates().at("A");
    Ptr<XMLDataContainer> b = root->GetTemplates().at("B");
    ASSERT_EQ(a->GetTemplate().Get(), b.Get());
    ASSERT_EQ(b->GetTemplate().Get(), a.Get());
    Ptr<XMLDataContainer> e = Child(root, 0);
    EXPECT_EQ(e->FindTemplate("Nowhere"), nullptr);
    EXPECT_EQ(e->GetTemplateFromAttr("missing", true), nullptr);
    EXPECT_EQ(e->FindAttr("none", true), nullptr);
    EXPECT_STREQ(e->FindAttr("a", true), "1");
}

TEST(XMLDataContainer, InheritFromParentReplacesTheTemplate)
{
    Ptr<XMLDataContainer> root = FromText("<r p='parent'><template:Button t='templ'/><Button/></r>");
    Ptr<XMLDataContainer> button = Child(root, 0);
    EXPECT_STREQ(button->FindAttr("t", true), "templ");
    EXPECT_EQ(button->FindAttr("p", true), nullptr);
    root->SetInheritFromParent(true, true);
    EXPECT_TRUE(button->GetInheritFromParent());
    EXPECT_STREQ(button->FindAttr("p", true), "parent");
    EXPECT_EQ(button->FindAttr("t", true), nullptr);
}

TEST(XMLDataContainer, GlobalTemplatesAreTheLastResort)
{
    XMLDataContainer::ClearGlobalTemplates();
    testsupport::TempDir dir;
    std::ofstream(dir.File("views.xml")) << "<r><template:Frame g='global'/><template:Frame g='second'/></r>";
    XMLDataContainer::LoadGlobalTemplates(dir.File("views.xml"));
    XMLDataContainer::ResolveGlobalTemplates();
    Ptr<XMLDataContainer> root = FromText("<r><Frame/></r>");
    EXPECT_STREQ(Child(root, 0)->FindAttr("g", true), "second"); // a file's later template replaces its earlier one
    EXPECT_EQ(XMLDataContainer::GetGlobalTemplate("Missing", true), nullptr);
    Ptr<XMLDataContainer> fallback = XMLDataContainer::GetGlobalTemplate("Missing", false);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->GetAttributes().empty());
    XMLDataContainer::ClearGlobalTemplates();
    EXPECT_EQ(XMLDataContainer::GetGlobalTemplate("Frame", true), nullptr);
}

TEST(XMLDataContainer, TypedGetters)
{
    Ptr<XMLDataContainer> c = FromText("<r one='1' zero='0' yes='yes' n='12' expr='2+3' bad='1+' half='0.5' "
                                       "flags='top|Left, bottom' unknown='middle' s='text'/>");
    struct BoolCase
    {
        const char* name;
        bool fallback;
        bool expected;
    };
    for (const BoolCase& b : std::vector<BoolCase>{
             {"one", false, true}, {"zero", true, false}, {"yes", true, false}, {"missing", true, true}})
        EXPECT_EQ(c->GetAttrBool(b.name, b.fallback), b.expected) << b.name;
    EXPECT_EQ(c->GetAttrInt("n", -1), 12);
    EXPECT_EQ(c->GetAttrInt("expr", -1), 5);
    EXPECT_EQ(c->GetAttrInt("bad", -1), -1);
    EXPECT_EQ(c->GetAttrInt("missing", -1), -1);
    EXPECT_FLOAT_EQ(c->GetAttrFloat("half", 9.0f), 0.5f);
    EXPECT_FLOAT_EQ(c->GetAttrFloat("missing", 9.0f), 9.0f);
    EXPECT_DOUBLE_EQ(c->GetAttrDouble("half", 9.0), 0.5);
    EXPECT_EQ(c->GetAttrString("s"), "text");
    EXPECT_EQ(c->GetAttrString("missing", "dflt"), "dflt");
    EXPECT_EQ(c->GetAttrVariant("missing").GetType(), Variant::T_VOID);
    const std::map<std::string, int32_t> map = {{"TOP", 1}, {"LEFT", 2}, {"BOTTOM", 4}};
    EXPECT_EQ(c->GetAttrFlags("flags", map, 99), 7);
    EXPECT_EQ(c->GetAttrFlags("unknown", map, 99), 0);
    EXPECT_EQ(c->GetAttrFlags("missing", map, 99), 99);
}

TEST(XMLDataContainer, SetNameAndAttributesFromElement)
{
    Ptr<XMLDataContainer> c = ptr_new<XMLDataContainer>(nullptr);
    c->SetName("template:Thing");
    EXPECT_EQ(c->GetName(), "Thing");
    EXPECT_TRUE(c->IsTemplate());
    c->SetName("Plain");
    EXPECT_FALSE(c->IsTemplate());
    TiXmlDocument document;
    ASSERT_TRUE(XmlParse(document, "<e a='1' b='2'/>"));
    c->SetAttributesFromElement(*document.RootElement());
    EXPECT_EQ(c->GetAttributes().size(), 2u);
    EXPECT_EQ(c->GetName(), "Plain");
}

// A built container is read from several threads at once; its number getters evaluate their
// texts as expressions, each thread through a scanner of its own.
TEST(XMLDataContainer, NumberGettersMayRunOnSeveralThreadsAtOnce)
{
    const Ptr<XMLDataContainer> c = FromText("<r n='12' expr='(2 + 3) * 4' text='\"ab\" + 1' half='0.5'/>");
    constexpr int k_Threads = 4;
    constexpr int k_Rounds = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_Threads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < k_Rounds; ++i)
                {
                    if (c->GetAttrInt("n", -1) != 12 || c->GetAttrInt("expr", -1) != 20 ||
                        c->GetAttrEvaluated("text", Variant()).ToString().GetStdString() != "ab1" ||
                        c->GetAttrFloat("half", 9.0f) != 0.5f)
                        ++wrong;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

class XmlContainerCache : public ::testing::Test
{
protected:
    // The cache reads the event timer's frame clock, which the test steps by hand.
    void SetUp() override
    {
        EventTimer::StopAll();
        SetClockMs(1000000);
        XMLDataContainer::ClearCache();
    }
    void TearDown() override
    {
        XMLDataContainer::StopCacheUpdateTimer();
        XMLDataContainer::ClearCache();
        EventTimer::StopAll();
    }
    void SetClockMs(int64_t ms)
    {
        m_ClockMs = ms;
        DeltaTimer::GetInstance().SetTimeMs(ms);
    }
    void AdvanceMs(int64_t ms) { SetClockMs(m_ClockMs + ms); }
    // One frame: the clock moves on, then the event timer runs what is due.
    void FrameAfterMs(int64_t ms)
    {
        AdvanceMs(ms);
        EventTimer::ProcessAll();
    }
    int64_t m_ClockMs = 0;
    std::string Make(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(m_Dir.File(name)).parent_path());
        std::ofstream(m_Dir.File(name)) << text;
        return m_Dir.File(name);
    }
    testsupport::TempDir m_Dir;
};

TEST_F(XmlContainerCache, EquivalentPathsShareOneEntry)
{
    const std::string path = Make("gui/a.xml", "<a v='1'/>");
    Ptr<XMLDataContainer> first = XMLDataContainer::GetCached(path, XMLDataContainer::e_PathAsGiven);
    EXPECT_EQ(first->GetName(), "a");
    const std::string base = m_Dir.Path();
    for (const std::string& variant : {base + "/Gui\\A.xml", base + "/gui/a.XML", base + "/gui//a.xml"})
        EXPECT_EQ(XMLDataContainer::GetCached(variant, XMLDataContainer::e_PathAsGiven).Get(), first.Get()) << variant;
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 1u);
    // Bypassing loads anew and caches nothing.
    EXPECT_NE(XMLDataContainer::GetCached(path, 3).Get(), first.Get());
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 1u);
}

TEST_F(XmlContainerCache, MissingFileCachesOneEmptyRoot)
{
    Ptr<XMLDataContainer> missing = XMLDataContainer::GetCached(m_Dir.File("none.xml"), 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetName(), "");
    EXPECT_EQ(XMLDataContainer::GetCached(m_Dir.File("none.xml"), 1).Get(), missing.Get());
}

TEST_F(XmlContainerCache, TrimDropsUnreferencedRoots)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 31; ++i)
        paths.push_back(Make("f" + std::to_string(i) + ".xml", "<f/>"));
    std::vector<Ptr<XMLDataContainer>> held;
    for (int i = 0; i < 31; ++i)
    {
        Ptr<XMLDataContainer> root = XMLDataContainer::GetCached(paths[i], 1);
        if (i != 5)
            held.push_back(root);
    }
    // Over 30 entries: the one unreferenced root goes although it was just used.
    XMLDataContainer::UpdateCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 30u);
    // At 30 entries, only roots idle for 5 minutes go, and only when nobody holds them.
    held.pop_back();
    XMLDataContainer::UpdateCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 30u);
    AdvanceMs(301000);
    XMLDataContainer::UpdateCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 29u);
    // A held root survives and is found again.
    Ptr<XMLDataContainer> kept = held.front();
    EXPECT_EQ(XMLDataContainer::GetCached(paths[0], 1).Get(), kept.Get());
    held.clear();
    AdvanceMs(301000);
    XMLDataContainer::UpdateCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 1u);
    kept->RemoveFromCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 0u);
}

TEST_F(XmlContainerCache, CustomizedGuiFolderWins)
{
    Make("Gui/Default/v.xml", "<default/>");
    Make("Gui/Customized/v.xml", "<custom/>");
    Make("Gui/Default/w.xml", "<default/>");
    testsupport::ScopedCurrentDirectory cwd(m_Dir.Path());
    IOFile::ClearPaths();
    EXPECT_EQ(XMLDataContainer::LoadRoot("v.xml")->GetName(), "custom");
    EXPECT_EQ(XMLDataContainer::LoadRoot("w.xml")->GetName(), "default");
}

TEST(XMLDataContainerRoot, LoadsThroughTheBinaryCopy)
{
    testsupport::TempDir dir;
    std::ofstream(dir.File("g.xml")) << "<g a='1'><c/></g>";
    Ptr<XMLDataContainer> root = ptr_new<XMLDataContainerRoot>(dir.File("g.xml"));
    EXPECT_EQ(root->GetName(), "g");
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.File("g.bxml")));
    Ptr<XMLDataContainer> broken = FromText("<g");
    EXPECT_EQ(broken->GetName(), "");
}

// A newer ".bxml" whose root lists itself as its only child: the cache refuses it like any
// damaged copy, reads the text and rewrites the copy.
TEST_F(XmlContainerCache, DamagedCopyBesideTheTextIsRefusedAndRewritten)
{
    const std::string path = Make("g.xml", "<g a='1'><c/></g>");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(100));
    const std::string damaged = iotest::SelfContainingRootFile();
    std::ofstream(m_Dir.File("g.bxml"), std::ios::binary) << damaged;
    const Ptr<XMLDataContainer> root = XMLDataContainer::GetCached(path, XMLDataContainer::e_PathAsGiven);
    EXPECT_EQ(root->GetName(), "g");
    EXPECT_EQ(root->GetAttrString("a"), "1");
    EXPECT_EQ(root->GetChildren().size(), 1u);
    std::ifstream in(m_Dir.File("g.bxml"), std::ios::binary);
    const std::string copy((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(copy, damaged);
    EXPECT_EQ(copy.substr(0, 4), "LMXB");
}

// Built straight from a damaged tree, a container follows no more nodes than the block holds.
TEST(XMLDataContainerRoot, BuildEndsOnRecordsThatReferBackToAnAncestor)
{
    // The block is copied by the load, so the stream may go with the lambda.
    const auto load = [](const std::string& bytes, IOBinaryXMLFile& tree) {
        IOBuffer stream;
        stream.Write(bytes.data(), bytes.size());
        stream.Seek(0, 0);
        return tree.LoadFile(stream, e_BXmlCopyBlock);
    };
    IOBinaryXMLFile tree;
    ASSERT_TRUE(load(iotest::SelfContainingRootFile(), tree));
    const Ptr<XMLDataContainer> root = ptr_new<XMLDataContainerRoot>(&tree, nullptr);
    EXPECT_EQ(root->GetName(), "r");
    size_t nodes = 0;
    for (Ptr<XMLDataContainer> at = root; at != nullptr;
         at = at->GetChildren().empty() ? nullptr : at->GetChildren()[0])
        ++nodes;
    EXPECT_LE(nodes, 1 + tree.GetDataSize() / IOBinaryXMLFile::k_RecordSize);

    // An element with more attributes than any writer writes keeps the first k_MaxAttributes.
    const uint32_t count = 100;
    std::string pairs;
    std::string names;
    const uint32_t stringsAt = 16 + count * 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t name = stringsAt + static_cast<uint32_t>(names.size());
        pairs +=
            std::string(reinterpret_cast<const char*>(&name), 4) + std::string(reinterpret_cast<const char*>(&name), 4);
        names += "a" + std::to_string(i) + std::string(1, '\0');
    }
    const std::string wide = iotest::BinaryXmlFile(iotest::BinaryRecord(0, 16, stringsAt, 0, count) + pairs + names);
    IOBinaryXMLFile wideTree;
    ASSERT_TRUE(load(wide, wideTree));
    const Ptr<XMLDataContainer> element = ptr_new<XMLDataContainerRoot>(&wideTree, nullptr);
    EXPECT_EQ(element->GetAttributes().size(), IOBinaryXMLFile::k_MaxAttributes);
}

TEST_F(XmlContainerCache, TimerTrimsEveryTenSecondsOfFrameTime)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 32; ++i)
        paths.push_back(Make("t" + std::to_string(i) + ".xml", "<t/>"));
    std::vector<Ptr<XMLDataContainer>> held;
    for (int i = 0; i < 32; ++i)
    {
        Ptr<XMLDataContainer> root = XMLDataContainer::GetCached(paths[i], 1);
        if (i >= 2)
            held.push_back(root);
    }
    XMLDataContainer::StartCacheUpdateTimer();
    EXPECT_TRUE(XMLDataContainer::IsCacheUpdateTimerRunning());
    // Not yet due after 9.999 s.
    FrameAfterMs(9999);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 32u);
    // At 10 s the pass drops the two unreferenced roots (more than 30 are cached).
    FrameAfterMs(1);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 30u);
    // Below 31 entries only idle roots go: released ones stay until 5 minutes passed.
    held.resize(20);
    FrameAfterMs(10000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 30u);
    for (int pass = 0; pass < 28; ++pass)
        FrameAfterMs(10000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 30u); // 300 s: not older than the limit yet
    FrameAfterMs(10000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 20u);

    // Stopped, nothing trims any more, and the timer may start again without a report.
    XMLDataContainer::StopCacheUpdateTimer();
    EXPECT_FALSE(XMLDataContainer::IsCacheUpdateTimerRunning());
    held.clear();
    FrameAfterMs(400000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 20u);
    testsupport::AssertSink sink;
    XMLDataContainer::StopCacheUpdateTimer(); // harmless without a timer
    XMLDataContainer::StartCacheUpdateTimer();
    EXPECT_EQ(sink.Count(), 0u);
    FrameAfterMs(10000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 0u);
}

TEST_F(XmlContainerCache, SecondStartIsReportedAndKeepsOneTimer)
{
    Make("a.xml", "<a/>");
    testsupport::AssertSink sink;
    XMLDataContainer::StartCacheUpdateTimer();
    XMLDataContainer::StartCacheUpdateTimer();
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "s_cCacheUpdateTimer == nullptr");
    EXPECT_EQ(sink.Reports()[0].line, 602);
    XMLDataContainer::StopCacheUpdateTimer();
    EXPECT_FALSE(XMLDataContainer::IsCacheUpdateTimerRunning());
    // The one stop removed everything: no timer fires afterwards.
    Ptr<XMLDataContainer> root = XMLDataContainer::GetCached(m_Dir.File("a.xml"), 1);
    root = nullptr;
    FrameAfterMs(400000);
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 1u);
}

TEST(XMLDataContainer, PointRectAndEvaluatedGetters)
{
    iotest::CapturedLog log;
    Ptr<XMLDataContainer> c = FromText("<r ip='IPoint(3,4)' fp='Point( 1.5 , -2 )' pair='3,4' "
                                       "fr='Rect(1,2,3.5,4)' ir='IRect(-1,2,3,4)' e='2*3' bad='(' s='word'/>");
    struct PointCase
    {
        const char* name;
        Point point;
        IPoint ipoint;
        bool logged;
    };
    const Point dp(-9.0f, -9.0f);
    const IPoint dip(-9, -9);
    for (const PointCase& p : std::vector<PointCase>{{"ip", {3.0f, 4.0f}, {3, 4}, false},
                                                     {"fp", {1.5f, -2.0f}, {1, -2}, false},
                                                     {"pair", dp, dip, true},
                                                     {"fr", dp, dip, true},
                                                     {"missing", dp, dip, false}})
    {
        const Point point = c->GetAttrPoint(p.name, dp);
        const IPoint ipoint = c->GetAttrIPoint(p.name, dip);
        EXPECT_EQ(point.x, p.point.x) << p.name;
        EXPECT_EQ(point.y, p.point.y) << p.name;
        EXPECT_EQ(ipoint.x, p.ipoint.x) << p.name;
        EXPECT_EQ(ipoint.y, p.ipoint.y) << p.name;
        const auto lines = log.Take();
        if (!p.logged)
        {
            EXPECT_TRUE(lines.empty()) << p.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << p.name;
        EXPECT_NE(lines[0].find(std::string("XMLDataContainer::GetAttrPoint() failed to parse '") +
                                c->GetAttrString(p.name) + "' as a Point."),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[1].find(std::string("XMLDataContainer::GetAttrIPoint() failed to parse '") +
                                c->GetAttrString(p.name) + "' as a IPoint."),
                  std::string::npos)
            << lines[1];
    }
    const Rect dr(-1.0f, -1.0f, -1.0f, -1.0f);
    const Rect fr = c->GetAttrRect("fr", dr);
    EXPECT_EQ(fr.right, 3.5f);
    const Rect ir = c->GetAttrRect("ir", dr);
    EXPECT_EQ(ir.left, -1.0f);
    EXPECT_EQ(ir.bottom, 4.0f);
    EXPECT_EQ(c->GetAttrRect("missing", dr).top, -1.0f);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(c->GetAttrRect("ip", dr).left, -1.0f);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("XMLDataContainer::GetAttrRect() failed to parse 'IPoint(3,4)' as a Rect."),
              std::string::npos);

    const Variant fallback(int64_t{-1});
    EXPECT_EQ(c->GetAttrEvaluated("e", fallback).GetInt32(), 6);
    EXPECT_EQ(c->GetAttrEvaluated("bad", fallback).GetInt32(), -1);
    EXPECT_EQ(c->GetAttrEvaluated("missing", fallback).GetInt32(), -1);
}

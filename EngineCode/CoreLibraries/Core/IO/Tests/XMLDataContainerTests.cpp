#include "EngineCode/CoreLibraries/Core/IO/XMLDataContainer.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

uint64_t g_FakeMs = 1000000;
uint64_t FakeTicks()
{
    return g_FakeMs;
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

class XmlContainerCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clocktesting::SetTickSource(&FakeTicks);
        XMLDataContainer::ClearCache();
    }
    void TearDown() override
    {
        XMLDataContainer::ClearCache();
        clocktesting::SetTickSource(nullptr);
    }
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
    g_FakeMs += 301000;
    XMLDataContainer::UpdateCache();
    EXPECT_EQ(XMLDataContainer::GetCacheSize(), 29u);
    // A held root survives and is found again.
    Ptr<XMLDataContainer> kept = held.front();
    EXPECT_EQ(XMLDataContainer::GetCached(paths[0], 1).Get(), kept.Get());
    held.clear();
    g_FakeMs += 301000;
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

#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"

#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/CoreLibraries/Core/Utils/Message.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{
std::string Write(const testsupport::TempDir& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir.File(name)) << text;
    return dir.File(name);
}
} // namespace

TEST(DistributedValuePresets, DefinitionThenUserFileClampsToTheLimits)
{
    testsupport::TempDir dir;
    const std::string defs = Write(dir, "defs.xml",
                                   "<Root><Value name='xp.Volume' value='0.5' min='0.0' max='1.0'>"
                                   "<PresetList><Value value='0.1'/><Value name='loud' value='0.9'/><Other/>"
                                   "</PresetList></Value></Root>");
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 1, true));
    EXPECT_FLOAT_EQ(DistributedValue_c::GetDValue(String("xp.Volume")).GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(DistributedValue_c::GetDefault(String("xp.Volume")).GetFloat(), 0.5f);
    EXPECT_EQ(DistributedValue_c::GetTag(String("xp.Volume")), 1);
    EXPECT_EQ(DistributedValue_c::GetPresetCount(String("xp.Volume")), 3);
    EXPECT_EQ(DistributedValue_c::GetPreset(String("xp.Volume"), 2).GetType(), Variant::T_VOID);
    EXPECT_FLOAT_EQ(DistributedValue_c::GetNamedPreset(String("xp.Volume"), String("loud")).GetFloat(), 0.9f);

    const std::string user = Write(
        dir, "user.xml", "<Root><Value name='xp.Volume' value='2.0'/><Value name='xp.Unknown' value='1'/></Root>");
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(user.c_str()), 1, false));
    EXPECT_FLOAT_EQ(DistributedValue_c::GetDValue(String("xp.Volume")).GetFloat(), 1.0f);
    EXPECT_FALSE(DistributedValue_c::IsDefined(String("xp.Unknown")));
    EXPECT_FALSE(DistributedValue_c::LoadFromFile(String(dir.File("missing.xml").c_str()), 1, false));
}

TEST(DistributedValuePresets, RedefinitionLogsAndAppendsPresets)
{
    testsupport::TempDir dir;
    const std::string defs = Write(dir, "twice.xml",
                                   "<Root><Value name='xp.TwiceA' value='1'><PresetList><Value value='2'/>"
                                   "</PresetList></Value><Value name='xp.TwiceB' value='3'/></Root>");
    iotest::CapturedLog log;
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 2, true));
    EXPECT_EQ(log.Count("redefines"), 0u);
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 2, true));
    EXPECT_EQ(log.Count("LoadFromFile( " + defs + " ) redefines variable 'xp.TwiceA'"), 1u);
    EXPECT_EQ(log.Count("LoadFromFile( " + defs + " ) redefines variable 'xp.TwiceB'"), 1u);
    EXPECT_EQ(DistributedValue_c::GetPresetCount(String("xp.TwiceA")), 2);
}

TEST(DistributedValuePresets, OtherElementsDefineVoidOrKeepTheValue)
{
    testsupport::TempDir dir;
    const std::string defs = Write(dir, "odd.xml",
                                   "<Root><Value name='xp.Kept' value='7'/><Weird name='xp.Kept' value='9'/>"
                                   "<Weird name='xp.Void'/></Root>");
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 2, true));
    EXPECT_EQ(DistributedValue_c::GetDValue(String("xp.Kept")).GetInt32(), 7);
    EXPECT_EQ(DistributedValue_c::GetDefault(String("xp.Kept")).GetInt32(), 7);
    EXPECT_TRUE(DistributedValue_c::IsDefined(String("xp.Void")));
    EXPECT_EQ(DistributedValue_c::GetDValue(String("xp.Void")).GetType(), Variant::T_VOID);
}

TEST(DistributedValuePresets, WantedNamesFilter)
{
    testsupport::TempDir dir;
    const std::string defs =
        Write(dir, "some.xml", "<Root><Value name='xp.WantA' value='1'/><Value name='xp.SkipB' value='2'/></Root>");
    const std::set<String> wanted = {String("xp.WantA")};
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 0, true, &wanted));
    EXPECT_TRUE(DistributedValue_c::IsDefined(String("xp.WantA")));
    EXPECT_FALSE(DistributedValue_c::IsDefined(String("xp.SkipB")));
}

TEST(DistributedValuePresets, SaveWritesOneGroupSortedAndLoadsBack)
{
    testsupport::TempDir dir;
    Message archive;
    archive.AddInt32("k", 4);
    archive.AddString("t", "x");
    const std::string defs = Write(dir, "group.xml",
                                   "<Root><Value name='xs.b' value='&quot;text&quot;'>"
                                   "<PresetList><Value value='3'/></PresetList></Value>"
                                   "<Value name='xs.a' value='5' min='0' max='10'/></Root>");
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(defs.c_str()), 3, true));
    DistributedValue_c::Define(String("xs.c.archive"), Variant(archive), true);
    DistributedValue_c::TargetRecord record;
    record.m_Name = String("xs.c.archive");
    record.m_Value = Variant(archive);
    record.m_Tag = 3;
    DistributedValue_c::DefineRecord(record, true);
    DistributedValue_c::Define(String("xs.other"), Variant(int32_t{9}), true); // tag 0: not written

    const std::string out = dir.File("saved.xml");
    ASSERT_TRUE(DistributedValue_c::SaveToFile(String(out.c_str()), 3));
    EXPECT_EQ(std::system(("xmllint --noout '" + out + "' 2>/dev/null").c_str()), 0);
    IOXMLFile document;
    ASSERT_TRUE(document.LoadFile(out));
    ASSERT_NE(document.FirstChild(), nullptr);
    ASSERT_NE(document.FirstChild()->ToDeclaration(), nullptr);
    EXPECT_STREQ(document.FirstChild()->ToDeclaration()->Standalone(), "yes");
    const TiXmlElement* root = document.RootElement();
    EXPECT_STREQ(root->Value(), "Root");
    std::vector<std::string> names;
    for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
    {
        names.push_back(std::string(e->Value()) + ":" + e->Attribute("name"));
        EXPECT_EQ(e->Attribute("min"), nullptr);
        EXPECT_EQ(e->FirstChildElement("PresetList"), nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Value:xs.a", "Value:xs.b", "Archive:xs.c.archive"}));

    DistributedValue_c::SetDValue(String("xs.a"), Variant(int32_t{0}));
    DistributedValue_c::Define(String("xs.c.archive"), Variant(Message()), true);
    ASSERT_TRUE(DistributedValue_c::LoadFromFile(String(out.c_str()), 3, false));
    EXPECT_EQ(DistributedValue_c::GetDValue(String("xs.a")).GetInt32(), 5);
    EXPECT_EQ(DistributedValue_c::GetDValue(String("xs.b")).GetString(), String("text"));
    EXPECT_TRUE(DistributedValue_c::GetDValue(String("xs.c.archive")).GetMessage() == archive);
}

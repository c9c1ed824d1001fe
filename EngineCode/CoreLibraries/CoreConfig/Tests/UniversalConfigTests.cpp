#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/Tests/ConfigTestLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each test gets its own folder as the only search path and working folder, and a fresh
// instance with fresh caches.
class UniversalConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Cwd = std::make_unique<testsupport::ScopedCurrentDirectory>(m_Dir.Path());
        IOFile::ClearPaths();
        IOFile::AddPath((m_Dir.Path() + "/").c_str());
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
    }
    void TearDown() override
    {
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        IOFile::ClearPaths();
        m_Cwd.reset();
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_Dir.File(name)) << text; }

    testsupport::TempDir m_Dir;
    std::unique_ptr<testsupport::ScopedCurrentDirectory> m_Cwd;
};

const std::vector<std::string> k_Layers = {"SelfConfig.xml",      "SelfConfig.xml.local", "UniversalConfig.xml",
                                           "UniversalConfig.xml.local", "LocalConfig.xml", "LocalConfig.xml.local"};

// A layer that names itself in Top and in its own key.
std::string Layer(size_t i)
{
    return "<Config><Order><Top>" + k_Layers[i] + "</Top><F" + std::to_string(i) + ">yes</F" + std::to_string(i) +
           "></Order></Config>";
}

struct LayerCase
{
    const char* name;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> expected; // full key -> value ("-" for the default)
    std::string loadErrors;
};

TEST_F(UniversalConfigTest, LayeredFilesOverrideInOrder)
{
    std::map<std::string, std::string> all;
    for (size_t i = 0; i < k_Layers.size(); ++i)
        all[k_Layers[i]] = Layer(i);
    std::map<std::string, std::string> brokenLocal = all;
    brokenLocal["LocalConfig.xml"] = "<Config><Order><Top>broken";
    std::map<std::string, std::string> orphanOverlay = {{"SelfConfig.xml", Layer(0)}, {"LocalConfig.xml.local", Layer(5)}};
    std::map<std::string, std::string> brokenSelf = {{"SelfConfig.xml", "not xml <"}, {"SelfConfig.xml.local", Layer(1)},
                                                     {"UniversalConfig.xml", Layer(2)}};

    const std::vector<LayerCase> cases = {
        {"all six files", all,
         {{"Order/Top", "LocalConfig.xml.local"}, {"Order/F0", "yes"}, {"Order/F1", "yes"}, {"Order/F2", "yes"},
          {"Order/F3", "yes"}, {"Order/F4", "yes"}, {"Order/F5", "yes"}},
         ""},
        {"broken LocalConfig.xml: its overlay is not read", brokenLocal,
         {{"Order/Top", "UniversalConfig.xml.local"}, {"Order/F3", "yes"}, {"Order/F5", "-"}},
         "UniversalConfig - LocalConfig.xml exists, but could not be loaded.\n"},
        {"overlay without its file is ignored", orphanOverlay, {{"Order/Top", "SelfConfig.xml"}, {"Order/F5", "-"}}, ""},
        {"broken SelfConfig.xml", brokenSelf,
         {{"Order/Top", "UniversalConfig.xml"}, {"Order/F1", "-"}},
         "UniversalConfig - SelfConfig.xml exists, but could not be loaded.\n"},
        {"no files", {}, {{"Order/Top", "-"}}, ""},
    };
    for (const LayerCase& c : cases)
    {
        for (const std::string& name : k_Layers)
            std::remove(m_Dir.File(name).c_str());
        for (const auto& [name, text] : c.files)
            Write(name, text);
        UniversalConfig_t::Destroy();
        configtest::CapturedLog log;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(value, UniversalConfig_t::GetStringAbsolute(key, "-")) << c.name << ": " << key;
        EXPECT_EQ(c.loadErrors, UniversalConfig_t::GetLoadErrors()) << c.name;
        EXPECT_EQ(c.files.empty() ? 1u : 0u, log.Count("No config file found! This is critical, stuff will blow up!"))
            << c.name;
    }
}

TEST_F(UniversalConfigTest, IndexedInheritanceEnumerationAndCapAcrossFiles)
{
    Write("SelfConfig.xml", R"(<Config><Self><ConfigKey>Universe/Live/</ConfigKey></Self>
        <Universe><Live><Servers><Server><Port>5000</Port><Host>h0</Host></Server></Servers></Live></Universe></Config>)");
    Write("UniversalConfig.xml", R"(<Config><Universe><Live><Servers>
        <Server ID="1"><Host>h1</Host></Server>
        <Server ID="65536"><Host>too far</Host></Server>
        <Server ID="65535"><Host>last</Host></Server></Servers></Live></Universe></Config>)");
    // The first unnumbered Server merges into slot 0; the second appends after slot 65535.
    Write("LocalConfig.xml", R"(<Config><Universe><Live><Servers>
        <Server><Port>6000</Port></Server><Server><Host>appended</Host></Server></Servers></Live></Universe></Config>)");
    struct Case
    {
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Servers/Server/Port", "6000"},      {"Servers/Server/Host", "h0"},
        {"Servers/Server[1]/Port", "6000"},   {"Servers/Server[1]/Host", "h1"},
        {"Servers/Server[65535]/Host", "last"}, {"Servers/Server[65536]/Host", "h0"},
        {"Servers/Server[2]/Host", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, UniversalConfig_t::GetString(c.key, "-")) << c.key;
    const cfg::ValueList hosts = UniversalConfig_t::ValueEnumeration("Servers/Server[*]/Host");
    EXPECT_EQ((cfg::ValueList{{"h1", 1}, {"last", 65535}}), hosts);
    EXPECT_EQ(hosts, UniversalConfig_t::ValueEnumerationAbsolute("Universe/Live/Servers/Server[*]/Host"));
    EXPECT_EQ("", UniversalConfig_t::GetLoadErrors());
}

TEST_F(UniversalConfigTest, OwnParentAndGrandParentKeys)
{
    Write("SelfConfig.xml", R"(<Config><Self><ConfigKey>Universe/Live/</ConfigKey></Self>
        <Universe><Owner>root-owner</Owner><Live><Owner>live-owner</Owner><Volume>7</Volume><Big>-9000000000</Big>
        <Bad>12x</Bad><Dev>yes</Dev></Live></Universe><Volume>top</Volume></Config>)");
    EXPECT_EQ("Universe/Live/", UniversalConfig_t::GetConfigKey());
    EXPECT_EQ("Universe/", UniversalConfig_t::GetParentKey());
    EXPECT_EQ("live-owner", UniversalConfig_t::GetString("Owner", ""));
    EXPECT_EQ("root-owner", UniversalConfig_t::GetParentString("Owner", ""));
    EXPECT_EQ("top", UniversalConfig_t::GetGrandParentString("Volume", ""));
    EXPECT_EQ("root-owner", UniversalConfig_t::GetStringAbsolute("Universe/Owner", ""));
    EXPECT_EQ(7, UniversalConfig_t::GetInt("Volume", 0));
    EXPECT_EQ(3, UniversalConfig_t::GetInt("Missing", 3));
    EXPECT_TRUE(UniversalConfig_t::GetBool("Dev", false));
    EXPECT_TRUE(UniversalConfig_t::GetBoolAbsolute("Universe/Live/Dev", false));
    EXPECT_EQ(0x5u, UniversalConfig_t::GetFlagAbsolute("Universe/Live/Dev", 0x1, 0x4));

    bool error = true;
    EXPECT_EQ(-9000000000LL, UniversalConfig_t::GetInt64("Big", 1, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(1, UniversalConfig_t::GetInt64("Bad", 1, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(2, UniversalConfig_t::GetInt64("Missing", 2, &error));
    EXPECT_FALSE(error);

    // Settings written at run time land under the own key; "args.%s" is one element name.
    UniversalConfig_t::SetString("args.username", "bob");
    UniversalConfig_t::SetInt("UniverseAddr", 42);
    EXPECT_EQ("bob", UniversalConfig_t::GetStringAbsolute("Universe/Live/args.username", ""));
    EXPECT_EQ(42, UniversalConfig_t::GetInt("UniverseAddr", 0));
    const cfg::KeyValueList found = UniversalConfig_t::FindKeys("Own.*");
    EXPECT_EQ((cfg::KeyValueList{{"Universe/Live/Owner", "live-owner"}, {"Universe/Owner", "root-owner"}}), found);
}

TEST_F(UniversalConfigTest, ConfigKeyWithoutSlashIsAppendedDirectly)
{
    Write("SelfConfig.xml", R"(<Config><Self><ConfigKey>Universe/Live</ConfigKey></Self>
        <Universe><LiveOwner>glued</LiveOwner><Live><Owner>nested</Owner></Live></Universe></Config>)");
    EXPECT_EQ("glued", UniversalConfig_t::GetString("Owner", ""));
    EXPECT_EQ("Universe/", UniversalConfig_t::GetParentKey());
}

TEST_F(UniversalConfigTest, CachedFlagsDefaultsAndSurviveReload)
{
    EXPECT_FALSE(UniversalConfig_t::IsDeveloperUniverse());
    EXPECT_TRUE(UniversalConfig_t::IsBugReportOn());

    UniversalConfig_t::Destroy();
    UniversalConfig_t::ResetCachesForTesting();
    Write("SelfConfig.xml", R"(<Config><Self><ConfigKey>U/</ConfigKey></Self>
        <U><IsDeveloperUniverse>True</IsDeveloperUniverse><IsBugReportOn>no</IsBugReportOn></U></Config>)");
    UniversalConfig_t::SetString("Added", "at run time");
    EXPECT_TRUE(UniversalConfig_t::IsDeveloperUniverse());
    EXPECT_FALSE(UniversalConfig_t::IsBugReportOn());

    Write("SelfConfig.xml", R"(<Config><Self><ConfigKey>U/</ConfigKey></Self>
        <U><IsDeveloperUniverse>no</IsDeveloperUniverse><IsBugReportOn>yes</IsBugReportOn><New>1</New></U></Config>)");
    UniversalConfig_t::Reload();
    EXPECT_TRUE(UniversalConfig_t::IsDeveloperUniverse());
    EXPECT_FALSE(UniversalConfig_t::IsBugReportOn());
    EXPECT_EQ("", UniversalConfig_t::GetString("Added", ""));
    EXPECT_EQ("1", UniversalConfig_t::GetString("New", ""));

    UniversalConfig_t::Clear();
    EXPECT_TRUE(UniversalConfig_t::Instance().IsEmpty());
    EXPECT_EQ("U/", UniversalConfig_t::GetConfigKey());
}

TEST_F(UniversalConfigTest, LocalConfigIsLoggedWhenAsked)
{
    Write("LocalConfig.xml", "<Config>\n<A>1</A>\n</Config>\n");
    configtest::CapturedLog log;
    EXPECT_EQ("1", UniversalConfig_t::GetStringAbsolute("A", ""));
    EXPECT_EQ(1u, log.Count("<A>1</A>"));
}
} // namespace

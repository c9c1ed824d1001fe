#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"

#include "EngineCode/CoreLibraries/CoreProjectConfiguration/ProjectMessages.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Tests/ProjectTestSupport.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace projectconfig;
using projecttest::ProjectTest;

class LocationTest : public ProjectTest
{
protected:
    void LoadDocument(const std::string& projectId = "", const std::string& locationId = "")
    {
        projecttest::WriteFile(File("doc.xml"), projecttest::k_Document);
        ASSERT_TRUE(Load(File("doc.xml"), projectId, locationId, -1));
    }
};

TEST_F(LocationTest, DocumentIsReadInOrder)
{
    LoadDocument();
    ASSERT_EQ(3u, GetProjectCount());
    EXPECT_EQ(nullptr, GetProject(3));
    Project* seven = FindProject("7");
    ASSERT_NE(nullptr, seven);
    EXPECT_EQ("Seven", seven->GetProperty("name"));
    ASSERT_EQ(3u, seven->GetLocations().size()); // "Other" is not a location
    const Location* a = seven->GetLocations()[0].get();
    EXPECT_EQ(seven, a->GetParentProject());
    ASSERT_EQ(2u, a->GetSections().size());
    EXPECT_EQ("Rdb", a->GetSections()[0]->GetName());
    EXPECT_EQ(nullptr, GetCurrentProject()); // no project id: nothing selected
    EXPECT_EQ(0, GetCurrentProjectId());
    EXPECT_EQ(0, GetCurrentDatasetId());
}

TEST_F(LocationTest, LocationLookupFallsBackToTheLastDefault)
{
    LoadDocument();
    struct Case
    {
        const char* project;
        const char* location;
        bool fallBack;
        const char* expected; // "" for none
    };
    const std::vector<Case> cases = {
        {"7", "c", false, "c"}, {"7", "c", true, "c"}, {"7", "nope", true, "b"}, {"7", "nope", false, ""},
        {"8", "nope", true, ""}, // "yes" is not "true"
        {"9", "", true, ""},
    };
    for (const Case& c : cases)
    {
        const Location* found = FindProject(c.project)->FindLocation(c.location, c.fallBack);
        EXPECT_EQ(c.expected, found != nullptr ? found->GetId() : "") << c.project << "/" << c.location;
    }
    EXPECT_EQ("b", FindLocation("7", "nope")->GetId());
    EXPECT_EQ(nullptr, FindLocation("6", "a"));
    EXPECT_EQ(nullptr, FindProject("07"));
}

TEST_F(LocationTest, SectionGettersServerListAndAddresses)
{
    LoadDocument();
    Project* seven = FindProject("7");
    Location* a = seven->FindLocation("a", false);
    Location* b = seven->FindLocation("b", false);
    Location* c = seven->FindLocation("c", false);

    EXPECT_EQ("a.host", a->GetSectionString("Rdb.host"));
    EXPECT_EQ(1521, a->GetSectionInt("Rdb.port", 5));
    EXPECT_EQ(1521, a->GetSectionInt64("Rdb.port", 5));
    EXPECT_FLOAT_EQ(1521.0f, a->GetSectionFloat("Rdb.port", 5));
    EXPECT_EQ(5, a->GetSectionInt("Rdb.missing", 5));
    EXPECT_EQ("", c->GetSectionString("Rdb.host")); // no Rdb section
    EXPECT_EQ(5, c->GetSectionInt("Rdb.port", 5));
    EXPECT_EQ("", a->GetSectionString("Rdbhost")); // no "."
    EXPECT_EQ("b.host", b->GetSectionString("Rdb.host")); // the first section of the name

    // "b,,zz,c": the empty part and the unknown id are skipped.
    const std::vector<Location*>& servers = a->GetServerList();
    EXPECT_EQ((std::vector<Location*>{b, c}), servers);
    EXPECT_TRUE(b->GetServerList().empty());
    EXPECT_EQ(c, b->GetRdbProxyLocation());
    EXPECT_EQ(nullptr, a->GetRdbProxyLocation());

    EXPECT_EQ("http://a.host:8080", a->GetRdbWebAddress());
    EXPECT_EQ("http://b.host:0", b->GetRdbWebAddress());
    EXPECT_EQ("(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(COMMUNITY=tcp.world)(PROTOCOL=TCP)(HOST=a.host)(PORT=1521)))"
              "(CONNECT_DATA=(SID=S)(SERVICE_NAME=)(GLOBAL_NAME=)))",
              a->GetConnectString("Rdb"));
}

TEST_F(LocationTest, PropertyNumbersTable)
{
    PropertyGroup group("G");
    struct Case
    {
        const char* value;
        int32_t asInt;
        int64_t asInt64;
        float asFloat;
    };
    const std::vector<Case> cases = {
        {"42abc", 42, 42, 42.0f},       {"  -3.5e1x", -3, -3, -35.0f},  {"abc", 0, 0, 0.0f},
        {"9000000000", INT32_MAX, 9000000000LL, 9e9f}, {".5", 0, 0, 0.5f}, {"inf", 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        group.SetProperty("v", c.value);
        EXPECT_EQ(c.asInt, group.GetPropertyInt("v", 7)) << c.value;
        EXPECT_EQ(c.asInt64, group.GetPropertyInt64("v", 7)) << c.value;
        EXPECT_FLOAT_EQ(c.asFloat, group.GetPropertyFloat("v", 7)) << c.value;
    }
    EXPECT_EQ(7, group.GetPropertyInt("absent", 7));
    EXPECT_EQ(7, group.GetPropertyInt64("absent", 7));
    EXPECT_FLOAT_EQ(7.0f, group.GetPropertyFloat("absent", 7));
    EXPECT_EQ("", group.GetProperty("absent"));
}

TEST_F(LocationTest, LocationWithoutProjectIsReported)
{
    testsupport::AssertSink sink;
    Location orphan(nullptr);
    EXPECT_TRUE(sink.Contains("m_ParentProject"));
    EXPECT_TRUE(orphan.GetServerList().empty());
    EXPECT_EQ(nullptr, orphan.GetRdbProxyLocation());
}

TEST_F(LocationTest, DatasetIdPrecedence)
{
    LoadDocument("7", "a");
    EXPECT_EQ(12, GetCurrentDatasetId()); // "defaultdsn"
    ASSERT_TRUE(userregistry::WriteValue("Software\\Orvell\\Corvane\\7", "CurrentDatasetId", "33"));
    EXPECT_EQ(33, GetCurrentDatasetId());
    SetDatasetIdOverride("44x");
    EXPECT_EQ(44, GetCurrentDatasetId());
    SetDatasetIdOverride("");

    uint32_t seen = 0;
    static uint32_t* s_Seen = nullptr;
    s_Seen = &seen;
    GetMessageSignal(GetDatasetChangedMessage())->Connect(+[](uint32_t parameter) { *s_Seen = parameter; });
    EXPECT_TRUE(SetCurrentDatasetId(55, 9));
    EXPECT_EQ(9u, seen);
    EXPECT_EQ(55, GetCurrentDatasetId());
    std::string stored;
    EXPECT_TRUE(userregistry::ReadValue("Software\\Orvell\\Corvane\\7", "CurrentDatasetId", stored, 64));
    EXPECT_EQ("55", stored);
    GetMessageSignal(GetDatasetChangedMessage())->DisconnectAll();

    Shutdown();
    EXPECT_FALSE(SetCurrentDatasetId(1, 0)); // no current project
    EXPECT_EQ(0, GetCurrentDatasetId());
}

TEST_F(LocationTest, SelectionStoresBroadcastsAndKeepsTheCurrentPairOnFailure)
{
    LoadDocument();
    std::vector<std::pair<uint32_t, uint32_t>> messages; // (message, parameter)
    static std::vector<std::pair<uint32_t, uint32_t>>* s_Messages = nullptr;
    s_Messages = &messages;
    const uint32_t projectMessage = GetProjectChangedMessage();
    const uint32_t locationMessage = GetLocationChangedMessage();
    EXPECT_NE(0u, projectMessage);
    EXPECT_NE(projectMessage, locationMessage);
    EXPECT_EQ(projectMessage, RegisterMessage("ZRM_ProjectChanged"));
    GetMessageSignal(projectMessage)->Connect(+[](uint32_t p) { s_Messages->emplace_back(1u, p); });
    GetMessageSignal(locationMessage)->Connect(+[](uint32_t p) { s_Messages->emplace_back(2u, p); });

    struct Step
    {
        const char* project;
        const char* location;
        bool store;
        bool result;
        const char* current; // "project/location" afterwards
        std::vector<std::pair<uint32_t, uint32_t>> messages;
    };
    const std::vector<Step> steps = {
        {"7", "a", true, true, "7/a", {{1, 5}, {2, 5}}},
        {"7", "c", true, true, "7/c", {{2, 5}}},
        {"7", "c", true, true, "7/c", {}}, // reselecting the current pair succeeds unchanged
        {"7", "zz", false, true, "7/b", {}}, // the last default location, not stored
        {"8", "nope", true, false, "7/b", {}}, // "yes" does not mark a default location
        {"6", "a", true, false, "7/b", {}},
    };
    for (const Step& s : steps)
    {
        messages.clear();
        EXPECT_EQ(s.result, SelectProject(s.project, s.location, s.store, 5)) << s.project << "/" << s.location;
        EXPECT_EQ(s.current, GetCurrentProject()->GetId() + "/" + GetCurrentLocation()->GetId());
        EXPECT_EQ(s.messages, messages) << s.project << "/" << s.location;
    }
    EXPECT_EQ(1u, Logged("Project could not be initialized ProjectID:8 LocationID:nope UserName:"));
    EXPECT_EQ(7, GetCurrentProjectId());
    EXPECT_EQ(0, GetCurrentLocationId()); // "b" has no digits

    std::string value;
    EXPECT_TRUE(userregistry::ReadValue("Software\\Orvell\\Corvane", "CurrentProjectId", value, 1024));
    EXPECT_EQ("7", value);
    EXPECT_TRUE(userregistry::ReadValue("Software\\Orvell\\Corvane\\7", "CurrentLocationId", value, 1024));
    EXPECT_EQ("c", value);
    GetMessageSignal(projectMessage)->DisconnectAll();
    GetMessageSignal(locationMessage)->DisconnectAll();
}

TEST_F(LocationTest, DocumentsThatAreNotApplied)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"no Projects root", "<Project id='1'><Location id='a'/></Project>"},
        {"no project", "<Projects><Other/></Projects>"},
        {"not XML", "<Projects><Project id='1'>"},
    };
    for (const auto& [name, text] : cases)
    {
        projecttest::WriteFile(File("doc.xml"), text);
        EXPECT_FALSE(Load(File("doc.xml"), "", "", -1)) << name;
        EXPECT_EQ(0u, GetProjectCount()) << name;
    }
    EXPECT_FALSE(Load(File("missing.xml"), "", "", -1));
    EXPECT_EQ(1u, Logged("Unable to load '" + File("missing.xml") + "'."));
}

TEST(UserRegistryFile, ParsesFormatsAndRefusesWhatCannotBeStored)
{
    const userregistry::Sections parsed =
        userregistry::Parse("junk=1\n[Software\\Orvell\\Corvane]\r\nCurrentProjectId=7\r\n=x\nnoequals\n"
                            "Path=http://h/a=b\n[Software\\Orvell\\Corvane\\7]\nCurrentLocationId=a");
    EXPECT_EQ((userregistry::Sections{
                  {"Software\\Orvell\\Corvane", {{"CurrentProjectId", "7"}, {"Path", "http://h/a=b"}}},
                  {"Software\\Orvell\\Corvane\\7", {{"CurrentLocationId", "a"}}}}),
              parsed);
    EXPECT_EQ(parsed, userregistry::Parse(userregistry::Format(parsed)));

    projecttest::TestHome();
    std::remove(userregistry::GetFilePath().c_str());
    std::string value = "stale";
    EXPECT_FALSE(userregistry::ReadValue("K", "N", value, 1024));
    EXPECT_EQ("", value);
    EXPECT_TRUE(userregistry::WriteValue("K", "N", std::string(63, 'x')));
    EXPECT_TRUE(userregistry::ReadValue("K", "N", value, 64));
    EXPECT_FALSE(userregistry::ReadValue("K", "N", value, 63)); // does not fit the reader's buffer
    for (const auto& [key, name, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"K]", "N", "v"}, {"K", "N=", "v"}, {"K", "[N", "v"}, {"K", "N", "a\nb"}, {"K\n", "N", "v"}, {"K", "", "v"}})
        EXPECT_FALSE(userregistry::WriteValue(key, name, text)) << key << "|" << name;
}
} // namespace

#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"

#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Tests/ProjectTestSupport.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"
#include "EngineCode/TestSupport/ScriptServer.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace projectconfig;

// The Python server of this folder, started once for all fetch tests: it answers every GET with
// the current content of a document file and logs each request target.
class TestServer
{
public:
    TestServer() = default;
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return m_Server.Port(); }
    std::string Document() const { return m_Dir.File("document.xml"); }
    std::string RequestLog() const { return m_Dir.File("requests.txt"); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }

private:
    testsupport::TempDir m_Dir;
    testsupport::ScriptServer m_Server{
        PAVO_PROJECT_TEST_SERVER_SCRIPT, m_Dir.File("port"), {Document(), RequestLog(), "120"}};
};

class ProjectLoadTest : public projecttest::ProjectTest
{
protected:
    static void SetUpTestSuite() { s_Server = new TestServer; }
    static void TearDownTestSuite()
    {
        delete s_Server;
        s_Server = nullptr;
    }
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_NE(0, s_Server->Port()) << "the test server did not start";
        std::remove(s_Server->RequestLog().c_str());
        std::remove(StatusFile().c_str());
        projecttest::WriteFile(s_Server->Document(), projecttest::k_Document);
    }
    void TearDown() override
    {
        std::remove(StatusFile().c_str());
        ProjectTest::TearDown();
    }
    // The server answers with the status code this file holds (200 without it).
    static std::string StatusFile() { return s_Server->Document() + ".status"; }
    static std::vector<std::string> Requests()
    {
        std::vector<std::string> lines;
        std::ifstream in(s_Server->RequestLog());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The registry values the developer tools leave behind.
    static void Register(const std::string& address, const std::string& project, const std::string& location)
    {
        ASSERT_TRUE(userregistry::WriteValue(k_RegistryKey, "ProjectsConfigurationFilePath", address));
        if (!project.empty())
        {
            ASSERT_TRUE(userregistry::WriteValue(k_RegistryKey, "CurrentProjectId", project));
        }
        if (!location.empty())
        {
            ASSERT_TRUE(
                userregistry::WriteValue(std::string(k_RegistryKey) + "\\" + project, "CurrentLocationId", location));
        }
    }
    void SetOwner(const std::string& owner)
    {
        projecttest::WriteFile(File("SelfConfig.xml"),
                               "<Config><Universe><Owner>" + owner + "</Owner></Universe></Config>");
    }
    // A local port nobody listens on.
    static std::string ClosedPortUrl() { return "http://127.0.0.1:1/ProjectConfiguration.xml"; }

    static TestServer* s_Server;
};
TestServer* ProjectLoadTest::s_Server = nullptr;

TEST_F(ProjectLoadTest, FetchesWithTheExactQueryAndCaches)
{
    struct Case
    {
        const char* owner; // as written in the configuration file
        const char* version;
        const char* query;
    };
    const std::vector<Case> cases = {
        {"Tester", "1.2.3", "?formatversion=1&username=tester&processname=PavoClient&processversion=1.2.3"},
        {"", "", "?formatversion=1&processname=PavoClient"},
        {"A B&amp;c", "1 0/x", "?formatversion=1&username=a%20b%26c&processname=PavoClient&processversion=1%200%2Fx"},
    };
    for (const Case& c : cases)
    {
        Shutdown();
        UniversalConfig_t::Destroy();
        std::remove(s_Server->RequestLog().c_str());
        SetOwner(c.owner);
        Register(s_Server->Url("/ProjectConfiguration.xml"), "7", "c");
        EXPECT_TRUE(Initialize("PavoClient", c.version, 2)) << c.query;
        EXPECT_EQ(std::vector<std::string>{std::string("/ProjectConfiguration.xml") + c.query}, Requests());
        ASSERT_NE(nullptr, GetCurrentLocation());
        EXPECT_EQ("c", GetCurrentLocation()->GetId());
    }
    // The fetched document was cached in the documents folder.
    EXPECT_NE(std::string::npos, testsupport::ReadWholeFile(GetCachePath()).find("defaultdsn=\"12\""));
}

TEST_F(ProjectLoadTest, OverridesWinOverTheRegistry)
{
    Register(s_Server->Url("/p.xml"), "7", "a");
    SetProjectIdOverride("8");
    SetLocationIdOverride("only");
    EXPECT_TRUE(Initialize("PavoClient", "", 2));
    EXPECT_EQ("8", GetCurrentProject()->GetId());
    EXPECT_EQ("only", GetCurrentLocation()->GetId());
}

TEST_F(ProjectLoadTest, WithoutProjectIdNothingIsSelected)
{
    Register(s_Server->Url("/p.xml"), "", "");
    EXPECT_TRUE(Initialize("PavoClient", "", 2));
    EXPECT_EQ(3u, GetProjectCount());
    EXPECT_EQ(nullptr, GetCurrentProject());
}

TEST_F(ProjectLoadTest, FallsBackToTheCacheThenToTheSearchPath)
{
    // A fetch that works fills the cache.
    ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "7", "a", 2));
    Shutdown();

    // The server is unreachable: the cache is used.
    ASSERT_TRUE(Load(ClosedPortUrl(), "7", "a", 2));
    EXPECT_EQ(1u, Logged("Unable to load '" + ClosedPortUrl() + "'."));
    EXPECT_EQ(1u, Logged("Fallback: Trying cache: '" + GetCachePath() + "'."));
    EXPECT_EQ("a", GetCurrentLocation()->GetId());
    Shutdown();

    // A body that is not XML is neither cached nor applied; the cache still answers.
    projecttest::WriteFile(s_Server->Document(), "<Projects><broken");
    ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "7", "b", 2));
    EXPECT_EQ("b", GetCurrentLocation()->GetId());
    EXPECT_NE(std::string::npos, testsupport::ReadWholeFile(GetCachePath()).find("Seven"));
    Shutdown();

    // No usable cache: a copy on the search paths is used.
    projecttest::WriteFile(GetCachePath(), "broken");
    projecttest::WriteFile(File("ProjectConfiguration.xml"),
                           "<Projects><Project id='5'><Location id='x' default='true'/></Project></Projects>");
    ASSERT_TRUE(Load(ClosedPortUrl(), "5", "y", 2));
    EXPECT_EQ(1u, Logged("Unable to load cache: '" + GetCachePath() + "'."));
    EXPECT_EQ(1u, Logged("Fallback: Trying '"));
    EXPECT_EQ("x", GetCurrentLocation()->GetId());
    Shutdown();

    // Nothing at all.
    std::remove(File("ProjectConfiguration.xml").c_str());
    EXPECT_FALSE(Load(ClosedPortUrl(), "5", "y", 2));
    EXPECT_EQ(1u, Logged("'ProjectConfiguration.xml' not found in path."));
    EXPECT_EQ(nullptr, GetCurrentProject());
}

// A finished transfer is no document yet: an error status, or a body that does not apply, is a
// failed fetch. The good cache stays byte for byte and answers, and nothing is read twice.
TEST_F(ProjectLoadTest, AnswersThatDoNotApplyLeaveTheCacheAndLoadFromIt)
{
    ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "7", "a", 2));
    const std::string good = testsupport::ReadWholeFile(GetCachePath());
    ASSERT_NE(std::string::npos, good.find("Seven"));
    const size_t projects = GetProjectCount();
    Shutdown();

    const struct
    {
        const char* name;
        const char* status;
        const char* body;
    } cases[] = {
        {"500 with an XML error document", "500", "<Error code=\"500\">Internal error</Error>"},
        {"404 whose body would apply", "404", "<Projects><Project id='7'><Location id='a'/></Project></Projects>"},
        {"200 without a project", "200", "<Projects><Other/></Projects>"},
        {"200 with another root", "200", "<Configuration><Project id='7'/></Configuration>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        projecttest::WriteFile(StatusFile(), c.status);
        projecttest::WriteFile(s_Server->Document(), c.body);
        const size_t unable = Logged("Unable to load '" + s_Server->Url("/p.xml") + "'.");
        const size_t fallback = Logged("Fallback: Trying cache: '" + GetCachePath() + "'.");
        ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "7", "b", 2));
        EXPECT_EQ(unable + 1, Logged("Unable to load '" + s_Server->Url("/p.xml") + "'."));
        EXPECT_EQ(fallback + 1, Logged("Fallback: Trying cache: '" + GetCachePath() + "'."));
        EXPECT_EQ(good, testsupport::ReadWholeFile(GetCachePath()));
        EXPECT_EQ(projects, GetProjectCount());
        EXPECT_EQ("b", GetCurrentLocation()->GetId());
        Shutdown();
    }

    // Without a cache the search path answers, again without doubling anything.
    std::remove(GetCachePath().c_str());
    projecttest::WriteFile(File("ProjectConfiguration.xml"),
                           "<Projects><Project id='5'><Location id='x' default='true'/></Project></Projects>");
    projecttest::WriteFile(StatusFile(), "500");
    projecttest::WriteFile(s_Server->Document(), projecttest::k_Document);
    ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "5", "x", 2));
    EXPECT_EQ(1u, GetProjectCount());
    EXPECT_EQ("x", GetCurrentLocation()->GetId());
    EXPECT_FALSE(IOFile::Exists(GetCachePath().c_str()));
}

// A well-formed document is cached even when the wanted project is not in it: that is a choice
// of the developer, not a broken answer.
TEST_F(ProjectLoadTest, AnAppliedDocumentIsCachedWhateverTheSelection)
{
    EXPECT_FALSE(Load(s_Server->Url("/p.xml"), "404", "a", 2));
    EXPECT_EQ(1u, Logged("Project could not be initialized ProjectID:404"));
    EXPECT_EQ(0u, Logged("Fallback: Trying cache"));
    EXPECT_NE(std::string::npos, testsupport::ReadWholeFile(GetCachePath()).find("Seven"));
}

TEST_F(ProjectLoadTest, HttpsIsALocationToo)
{
    // The test server speaks plain HTTP, so the secure fetch fails and the cache answers: the
    // address was taken as a server address, not as a file name.
    ASSERT_TRUE(Load(s_Server->Url("/p.xml"), "", "", 2));
    Shutdown();
    const std::string secure = "https://127.0.0.1:" + std::to_string(s_Server->Port()) + "/p.xml";
    Register(secure, "7", "a");
    EXPECT_TRUE(Initialize("PavoClient", "1", 2));
    EXPECT_EQ(1u, Logged("Unable to load '" + secure + "?formatversion=1&processname=PavoClient&processversion=1'."));
    EXPECT_EQ("a", GetCurrentLocation()->GetId());
}

TEST(ProjectUrlEncode, PlainIdsPassUnchanged)
{
    EXPECT_EQ("PavoClient-1.2_3~", UrlEncode("PavoClient-1.2_3~"));
    EXPECT_EQ("%C3%A9%3F%3D%26%25%2B", UrlEncode("\xC3\xA9?=&%+"));
}
} // namespace

// The platform's core initialisation (patch addresses, download log, resource cache) and the
// shutdown parts of the start-up steps (the resource drain, the patch downloader, the client),
// checked against recording doubles of the resource manager, the HTTP downloader, the resource
// server source and the sound interface module.

#include "PavoCode/client/Platforms/Platform.h"

#include "PavoCode/client/Client/Client.h"

#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/HTTPManager.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/RDBServerSource.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Every double writes into one trace, so the order across them shows.
std::vector<std::string> g_Trace;

class RecordingResourceManager : public ResourceManager
{
public:
    bool HasSources() override { return false; }
    Ptr<RDBObject> LoadResourceSync(const ResourceId&, ResourceLoader*, uint32_t) override { return nullptr; }
    bool DeleteLocalResource(const ResourceId&) override { return false; }
    bool HasPendingRequests() override { return m_Pending > 0; }
    void RunFrame() override
    {
        if (m_Pending > 0)
        {
            --m_Pending;
            g_Trace.push_back("resource frame");
        }
    }
    void SetDownloadLog(bool enabled) override
    {
        g_Trace.push_back(std::string("download log ") + (enabled ? "on" : "off"));
    }
    void SetObjectCacheSize(int32_t size) override { g_Trace.push_back("cache " + std::to_string(size)); }

    int32_t m_Pending = 0;
};

class RecordingHTTPManager : public HTTPManager_c
{
public:
    void Start() override { g_Trace.push_back("http start"); }
    void SetClientName(const std::string& name) override { g_Trace.push_back("http name " + name); }
    void SetPatchAddresses(const std::string& patch, const std::string& fallback) override
    {
        g_Trace.push_back("http patch " + patch + " | " + fallback);
    }
    void Stop() override { g_Trace.push_back("http stop"); }
};

class RecordingServerSource : public RDBServerSource
{
public:
    void SetClientDescription(const std::string& description) override { g_Trace.push_back("describe " + description); }
    void SetDownloadLog(bool enabled) override
    {
        g_Trace.push_back(std::string("source download log ") + (enabled ? "on" : "off"));
    }
};

class RecordingSoundModule : public SoundInterfaceModule
{
public:
    void Initialize() override { g_Trace.push_back("sound module initialize"); }
};

// Runs the shell's own lists, with the base platform's core and sound start-up.
class CorePlatform : public Platform_c
{
public:
    CorePlatform() : Platform_c(2) {}
    bool Initialize() override
    {
        ScheduleCoreServices();
        ScheduleEngineServices();
        ScheduleRenderingServices();
        return true;
    }
    int32_t Run() override { return 0; }
};

// Its own folder, documents and configuration folders; bug reports go to a closed port.
class CoreStartupTest : public ::testing::Test
{
protected:
    CoreStartupTest() : m_Cwd(m_Dir.Path())
    {
        setenv("XDG_DATA_HOME", m_Dir.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_Dir.File("config").c_str(), 1);
        SetBugReportServer("127.0.0.1:9");
        SetBugReportReplyTimeout(1);
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        ResourceManager::SetInstance(&m_Resources);
        HTTPManager_c::SetInstance(&m_Http);
        SoundInterfaceModule::SetInstance(&m_Sound);
        g_Trace.clear();
    }
    ~CoreStartupTest() override
    {
        ResourceManager::SetInstance(nullptr);
        HTTPManager_c::SetInstance(nullptr);
        RDBServerSource::SetInstance(nullptr);
        SoundInterfaceModule::SetInstance(nullptr);
        projectconfig::Shutdown();
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        Platform_c::EndProcessForTesting();
        IOFile::SetDocumentsSubPath("");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    // A player universe with these settings (`universe` goes beside the universe's own block).
    void Configure(const std::string& settings, const std::string& universe = "")
    {
        std::ofstream(m_Dir.File("SelfConfig.xml"), std::ios::binary)
            << "<Config><Self><ConfigKey>Universe/Dev/</ConfigKey></Self><Universe>" << universe
            << "<Dev><IsDeveloperUniverse>false</IsDeveloperUniverse>" << settings << "</Dev></Universe></Config>";
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd;
    RecordingResourceManager m_Resources;
    RecordingHTTPManager m_Http;
    RecordingSoundModule m_Sound;
};

// The patch address falls back from "ClientHttpPatchAddr" to "HttpPatchAddr", the fallback from
// "FallbackHttpPatchAddr" to "ControlHttpPatchAddr"; without any patch address the downloader
// gets none and the manager's download log is left alone; the cache size applies whenever it is
// 0 or more; a resource server source is described and gets the download log in every case.
TEST_F(CoreStartupTest, InitializeCoreHandsOutThePatchAddressesDownloadLogAndCacheSize)
{
    struct Case
    {
        const char* name;
        std::string settings;
        bool serverSource;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"nothing set", "", false, {}},
        {"client address wins",
         "<ClientHttpPatchAddr>c.example</ClientHttpPatchAddr><HttpPatchAddr>h.example</HttpPatchAddr>"
         "<FallbackHttpPatchAddr>f.example</FallbackHttpPatchAddr>"
         "<ControlHttpPatchAddr>x.example</ControlHttpPatchAddr>",
         false,
         {"http patch c.example | f.example", "download log off"}},
        {"both fall back",
         "<HttpPatchAddr>h.example</HttpPatchAddr><ControlHttpPatchAddr>x.example</ControlHttpPatchAddr>"
         "<EnableDownloadLog>true</EnableDownloadLog>",
         false,
         {"http patch h.example | x.example", "download log on"}},
        {"cache size without a patch address",
         "<ResourceManagerCacheSize>0</ResourceManagerCacheSize>"
         "<EnableDownloadLog>true</EnableDownloadLog>",
         false,
         {"cache 0"}},
        {"negative cache size",
         "<HttpPatchAddr>h.example</HttpPatchAddr><ResourceManagerCacheSize>-5</ResourceManagerCacheSize>",
         false,
         {"http patch h.example | ", "download log off"}},
        {"server source",
         "<EnableDownloadLog>true</EnableDownloadLog><ResourceManagerCacheSize>64</ResourceManagerCacheSize>",
         true,
         {"describe Orvell (Linux) onuniverse.example:7000", "cache 64", "source download log on"}},
    };
    RecordingServerSource source;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Configure(c.settings,
                  "<Owner>Orvell</Owner><Client><UniverseAddr>universe.example:7000</UniverseAddr></Client>");
        RDBServerSource::SetInstance(c.serverSource ? &source : nullptr);
        CorePlatform platform;
        g_Trace.clear();
        EXPECT_TRUE(platform.InitializeCore());
        EXPECT_EQ(g_Trace, c.expected);
    }
}

// The whole start-up and the orderly shutdown: the downloader starts under the name "Client" and
// stops with flow control's step; the engine teardown works off the resource requests still
// queued; the client is gone afterwards. Flow control's start-up initialises the sound module.
TEST_F(CoreStartupTest, TheShutdownStopsTheDownloaderDrainsTheResourcesAndDeletesTheClient)
{
    testsupport::AssertSink sink;
    Configure("");
    {
        CorePlatform platform;
        platform.Initialize();
        for (int calls = 0; calls < 100 && platform.GetInitialisationState() != Platform_c::Running; ++calls)
            ASSERT_TRUE(platform.ProcessFrame());
        ASSERT_EQ(platform.GetInitialisationState(), Platform_c::Running);
        EXPECT_TRUE(Client_t::Exists());
        EXPECT_EQ(g_Trace, (std::vector<std::string>{"http start", "http name Client", "sound module initialize"}));

        g_Trace.clear();
        m_Resources.m_Pending = 3;
        // What the start-up reported about missing data files is not the teardown's business.
        const size_t reportsBefore = sink.Count();
        platform.Shutdown();
        EXPECT_EQ(g_Trace,
                  (std::vector<std::string>{"http stop", "resource frame", "resource frame", "resource frame"}));
        EXPECT_FALSE(Client_t::Exists());
        EXPECT_EQ(sink.Count(), reportsBefore);
    }
}
} // namespace

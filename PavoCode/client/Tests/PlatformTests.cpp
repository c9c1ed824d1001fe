#include "PavoCode/client/Platforms/Platform.h"

#include "PavoCode/client/Client/Client.h"
#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/ErrorHandling/ClientBugReport.h"
#include "PavoCode/client/ErrorHandling/Tests/ReportTestSupport.h"
#include "PavoCode/client/Platforms/StageServices.h"
#include "PavoCode/client/Tests/LogLines.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/Tests/RecordingHTTPPusher.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A platform that runs the shell's three blocks; its core initialisation answers as told.
class TestPlatform : public Platform_c
{
public:
    explicit TestPlatform(int32_t threadingMode, bool coreResult = true)
        : Platform_c(threadingMode), m_CoreResult(coreResult)
    {
    }
    bool Initialize() override
    {
        ScheduleCoreServices();
        ScheduleEngineServices();
        ScheduleRenderingServices();
        return true;
    }
    bool InitializeCore() override { return m_CoreResult; }
    void InitializeSound() override { ++m_SoundStarts; }
    int32_t Run() override { return 0; }

    int32_t m_SoundStarts = 0;

private:
    bool m_CoreResult;
};

// A loopback port that nobody listens on: bound once to learn a free number, then closed.
uint16_t ClosedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Each platform test works in its own folder (the working folder, first on the search paths)
// with its own documents and configuration folders, and a universe configuration loaded afresh
// from that folder. The platform starts bug reporting: a failed check would send a report, so
// the report server is a closed loopback port and a report fails at once.
class PlatformTest : public ::testing::Test
{
protected:
    PlatformTest() : m_Cwd(m_Dir.Path())
    {
        setenv("XDG_DATA_HOME", m_Dir.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_Dir.File("config").c_str(), 1);
        m_BugServer = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
        SetBugReportServer(m_BugServer.c_str());
        SetBugReportReplyTimeout(1);
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        m_ServicesBefore = ServiceManager::GetGlobalServiceContext()->GetInstanceCount();
    }
    ~PlatformTest() override
    {
        // A start-up that is not shut down leaves its services to the next test of the process.
        EXPECT_EQ(ServiceManager::GetGlobalServiceContext()->GetInstanceCount(), m_ServicesBefore)
            << "the test left services alive";
        projectconfig::Shutdown();
        projectconfig::SetProjectIdOverride("");
        projectconfig::SetLocationIdOverride("");
        projectconfig::SetDatasetIdOverride("");
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        // The next test's platform starts the log again, with its client log in its own folder.
        Platform_c::EndProcessForTesting();
        IOFile::SetDocumentsSubPath("");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    void Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_Dir.File(name);
        const size_t slash = path.rfind('/');
        IOFile::CreateDirectory(path.substr(0, slash).c_str());
        std::ofstream(path, std::ios::binary) << text;
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd;
    std::string m_BugServer;
    uint32_t m_ServicesBefore = 0;
};

// Runs frames until `entries` entries of the pre-rendering list have run (all lists with -1).
void RunStartup(Platform_c& platform, int32_t entries = -1)
{
    for (int calls = 0; calls < 100 && platform.GetInitialisationState() != Platform_c::Running; ++calls)
    {
        if (entries >= 0 && platform.GetStage(Platform_c::PreRendering).GetNextIndex() >= uint32_t(entries))
            return;
        if (!platform.ProcessFrame())
            return;
    }
}

// A developer universe ("Universe/Dev/" with IsDeveloperUniverse) or a player universe.
std::string UniverseConfig(bool developer, const std::string& extra = "")
{
    return std::string("<Config><Self><ConfigKey>Universe/Dev/</ConfigKey></Self><Universe><Dev>") +
           "<IsDeveloperUniverse>" + (developer ? "true" : "false") + "</IsDeveloperUniverse>" + extra +
           "</Dev></Universe></Config>";
}

// The pre-rendering, rendering and post-rendering lists in the order the shell schedules them.
const std::vector<std::string> k_StartupOrder = {
    "PreRenderingCore", "JobManager", "platform::InputManagerConnection", "PreRenderingCore2", "PreRenderingCore3",
    "PreRenderingCore4", "platform::ProjectConfiguration", "ResourceManager", "PreRenderingCore5", "PreRenderingEngine",
    "PreRenderingEngine2", "PreRenderingEngine3", "PreRenderingEngine4", "PreRenderingEngine5", "PreRenderingEngine7",
    "CorePathfinding::DynamicAStar::AStar", "PreRenderingEngine8", "PreRenderingEngine9", "ScaleformModuleWindows",
    "PreRenderingEngine10", "CommunityServerSignals", "PreRenderingEngine13",
    // rendering
    "RenderingAll",
    // post-rendering
    "ProjectChatServerInterface", "CoreSubstance", "FlowControlModule_t", "IngameGUI::GUISetup", "RenderingDispatcher",
    "Launcher", "PostRenderingEngine1", "PostRenderingCore", "CoreProfile::FrameRateReporter"};

TEST_F(PlatformTest, RunsTheThreeListsOneStepPerCallInScheduleOrder)
{
    testsupport::AssertSink sink;
    clienttests::LogLines log;
    TestPlatform platform(2);
    ASSERT_EQ(Platform_c::GetInstance(), &platform);
    platform.Initialize();
    EXPECT_EQ(platform.GetStage(Platform_c::PreRendering).GetEntryCount(), 22u);
    EXPECT_EQ(platform.GetStage(Platform_c::Rendering).GetEntryCount(), 1u);
    EXPECT_EQ(platform.GetStage(Platform_c::PostRendering).GetEntryCount(), 9u);

    ServiceManager::ServiceContext* context = ServiceManager::GetGlobalServiceContext();
    const uint32_t servicesBefore = context->GetInstanceCount();
    uint32_t calls = 0;
    while (platform.GetInitialisationState() != Platform_c::Running && calls < 100)
    {
        const uint32_t ran = platform.GetStage(Platform_c::PreRendering).GetNextIndex() +
                             platform.GetStage(Platform_c::PostRendering).GetNextIndex();
        ASSERT_TRUE(platform.ProcessFrame());
        const uint32_t ranAfter = platform.GetStage(Platform_c::PreRendering).GetNextIndex() +
                                  platform.GetStage(Platform_c::PostRendering).GetNextIndex();
        EXPECT_LE(ranAfter, ran + 1) << "at most one step per call, call " << calls;
        ++calls;
    }
    // Mode 2: one call per pre- and post-rendering step, one call that switches each of those
    // states, and one call for the whole rendering list.
    EXPECT_EQ(calls, 22u + 1u + 1u + 9u + 1u);
    EXPECT_EQ(log.WordsBefore(": Initialized ("), k_StartupOrder);
    // The one dependency no list schedules is created just before the step that needs it.
    EXPECT_EQ(log.WordsBefore(" was initialized just-in-time"),
              std::vector<std::string>{"CoreProfile::IPerfCounterService"});
    EXPECT_TRUE(platform.IsInitialisationOK());

    // The core step registered the two frame functions, in this order.
    const std::vector<Platform_c::ProcessFunction>& functions = platform.GetProcessFunctions();
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_STREQ(functions[0].m_Description, "Running FrameProcessJobManager()");
    EXPECT_STREQ(functions[1].m_Description, "Running FrameProcessHTTPManager()");

    // Every scheduled service is alive in its static holder; shutdown closes all of them.
    EXPECT_TRUE(PreRenderingCore::GetServiceHolder().m_Initialized);
    EXPECT_EQ(context->GetServiceInstance(&typeid(PostRenderingCore)),
              static_cast<void*>(&PostRenderingCore::GetServiceHolder().Get()));
    EXPECT_EQ(context->GetInstanceCount(), servicesBefore + k_StartupOrder.size() + 1) << "with the counter service";

    // Flow control's start-up step ran (it starts the sound) and the client's step connected the
    // platform's frame-rate cap to the login state.
    EXPECT_EQ(platform.m_SoundStarts, 1);
    FlowControlModule_t::s_LoginStateChanged.Emit(FlowControlModule_t::InPlay);
    EXPECT_EQ(Platform_c::GetFrameRateCap(), 0);
    FlowControlModule_t::s_LoginStateChanged.Emit(FlowControlModule_t::e_LoginStateLoggedOut);
    EXPECT_EQ(Platform_c::GetFrameRateCap(), 60);

    // The engine teardown deletes the client object.
    Client_t::GetInstance();
    platform.Shutdown();
    EXPECT_FALSE(Client_t::Exists());
    EXPECT_EQ(context->GetInstanceCount(), servicesBefore);
    EXPECT_FALSE(PreRenderingCore::GetServiceHolder().m_Initialized);
    EXPECT_EQ(sink.Count(), 0u);
}

// Closing the rendering list shuts the render command interface down and then closes a demo
// that is still recording.
TEST_F(PlatformTest, TheRenderingShutdownStopsTheRendererAndAnActiveDemo)
{
    class ShutdownCounter : public RenderCommandInterface
    {
    public:
        void Shutdown() override { ++m_Shutdowns; }
        int m_Shutdowns = 0;
    } renderer;
    RenderCommandInterface::SetInstance(&renderer);
    testsupport::AssertSink sink;
    {
        TestPlatform platform(2);
        platform.Initialize();
        RunStartup(platform);
        ASSERT_EQ(platform.GetInitialisationState(), Platform_c::Running);
        PavoDemoMode* demo = PavoDemoMode::GetInstance();
        ASSERT_NE(demo, nullptr);
        demo->Start(DemoMode::e_ModeRecording, String("shutdown.demo"));
        ASSERT_TRUE(demo->IsFileOpen());
        EXPECT_EQ(renderer.m_Shutdowns, 0);
        platform.Shutdown();
        EXPECT_EQ(renderer.m_Shutdowns, 1);
        EXPECT_FALSE(demo->IsFileOpen());
    }
    RenderCommandInterface::SetInstance(nullptr);
}

// Once the engine steps ran, every new main dynel on a playfield lands in the teleport history
// that bug reports carry.
TEST_F(PlatformTest, TheEngineStepsConnectTheTeleportHistoryToTheNewMainDynel)
{
    class StandingCharacter : public EngineInterface
    {
    public:
        bool GetClientCharacterPlayfield(PlayfieldProxy& out) override
        {
            out = PlayfieldProxy(51100, 4000, 0, 0, 1, 1);
            return true;
        }
        bool GetClientCharacterPlacement(Vector3& position, Quaternion&) override
        {
            position = Vector3(1.5f, 2.0f, -3.25f);
            return true;
        }
    } character;
    ClientBugReport::ResetForTesting();
    testsupport::AssertSink sink;
    TestPlatform platform(2);
    platform.Initialize();
    RunStartup(platform);
    ASSERT_EQ(platform.GetInitialisationState(), Platform_c::Running);
    EngineInterface::SetInstance(&character);
    GlobalSignals::GetInstance().SignalNewMainDynel.Emit();
    EngineInterface::SetInstance(nullptr);

    errorhandlingtest::ReportProbe probe;
    ClientBugReport::AddClientValues(probe.Report());
    EXPECT_NE(probe.Added().find("<TeleportEntry><PF>4000</PF><X>1.50</X><Y>2.00</Y><Z>-3.25</Z></TeleportEntry>"),
              std::string::npos)
        << probe.Added();
    ClientBugReport::ResetForTesting();
    platform.Shutdown();
}

// A failed step (the core initialisation) stops the start-up where it is: later entries are
// never built, the frame functions are gone and the loop ends; shutdown closes what was built.
TEST_F(PlatformTest, AFailedStepStopsTheStartUpAndEmptiesTheProcessFunctions)
{
    testsupport::AssertSink sink;
    TestPlatform platform(2, false);
    platform.Initialize();
    int frames = 0;
    platform.AddProcessFunction([&frames] { ++frames; }, "Running TestFrame()");

    ServiceManager::ServiceContext* context = ServiceManager::GetGlobalServiceContext();
    const uint32_t servicesBefore = context->GetInstanceCount();
    bool running = true;
    uint32_t calls = 0;
    while (running && calls < 100)
    {
        running = platform.ProcessFrame();
        ++calls;
    }
    EXPECT_EQ(calls, 10u) << "the ninth entry, PreRenderingCore5, fails; the next call ends the loop";
    EXPECT_EQ(frames, 0) << "frame functions run only in the running state";
    EXPECT_FALSE(platform.IsInitialisationOK());
    EXPECT_TRUE(platform.GetProcessFunctions().empty());
    EXPECT_NE(platform.GetFlags() & Platform_c::e_FlagTerminate, 0u);
    EXPECT_FALSE(platform.IsRunning());
    EXPECT_FALSE(platform.ProcessFrame()) << "a stopped platform runs no further step";
    EXPECT_EQ(platform.GetStage(Platform_c::PreRendering).GetNextIndex(), 8u);
    EXPECT_EQ(context->GetServiceInstance(&typeid(PreRenderingCore5)), nullptr);
    EXPECT_EQ(context->GetServiceInstance(&typeid(PreRenderingEngine)), nullptr);
    EXPECT_EQ(context->GetInstanceCount(), servicesBefore + 8);

    platform.Shutdown();
    EXPECT_EQ(context->GetInstanceCount(), servicesBefore);
    // The service manager reports the step's empty holder (silently) and goes on.
    EXPECT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.CountContaining("m_Initialized"), 1u);
}

// The input manager's application-terminating signal reaches the platform's Terminate from the
// input-connection step on, and no longer once that step is shut down.
TEST_F(PlatformTest, TheInputConnectionTerminatesOnTheInputManagersSignal)
{
    class CountingPlatform : public TestPlatform
    {
    public:
        CountingPlatform() : TestPlatform(2) {}
        void Terminate() override
        {
            ++m_Terminations;
            TestPlatform::Terminate();
        }
        int32_t m_Terminations = 0;
    };
    testsupport::AssertSink sink;
    CountingPlatform platform;
    platform.Initialize();
    Signal<void>& terminating = InputManager::GetInstance().SignalApplicationTerminating;
    terminating.Emit();
    EXPECT_EQ(platform.m_Terminations, 0) << "before the step";
    RunStartup(platform, 3); // up to and including the input connection
    terminating.Emit();
    EXPECT_EQ(platform.m_Terminations, 1);
    EXPECT_NE(platform.GetFlags() & Platform_c::e_FlagTerminate, 0u);
    platform.Shutdown();
    terminating.Emit();
    EXPECT_EQ(platform.m_Terminations, 1) << "the shutdown disconnected it";
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(PlatformTest, ConstructionSetsUpTheProcessAndTheFrameSemaphores)
{
    // The previous client log moves into "OldLogs"; the new one is written in its place.
    {
        FILE* previous = std::fopen("ClientLog.txt", "w");
        ASSERT_NE(previous, nullptr);
        std::fputs("previous run\n", previous);
        std::fclose(previous);
    }
    testsupport::AssertSink sink;
    {
        TestPlatform platform(2);
        dbFlushAppenders();
        EXPECT_TRUE(IOFile::DirectoryHasEntries(m_Dir.File("OldLogs").c_str()));
        const std::string clientLog = testsupport::ReadWholeFile(m_Dir.File("ClientLog.txt"));
        EXPECT_EQ(clientLog.find("previous run"), std::string::npos);
        EXPECT_NE(clientLog.find("IOFile::DocumentsDir = '" + m_Dir.File("data") + "/Orvell/Pavo'"), std::string::npos)
            << clientLog;
        EXPECT_NE(clientLog.find("Build: "), std::string::npos);
        // One line at the default level names what runs as a stand-in.
        EXPECT_NE(clientLog.find("IMPORTANT: Platform_Initialize - Not there yet in this build (stand-ins run "
                                 "instead): the renderer, "),
                  std::string::npos);
        EXPECT_NE(clientLog.find("IOFile::Paths[0] = '"), std::string::npos);
    }

    // Only the single-thread mode runs without the three frame semaphores.
    struct Case
    {
        int32_t mode;
        bool semaphores;
    };
    for (const Case& c : std::vector<Case>{{2, false}, {0, true}, {1, true}})
    {
        TestPlatform platform(c.mode);
        EXPECT_EQ(platform.HasFrameSemaphores(), c.semaphores) << "mode " << c.mode;
        EXPECT_EQ(platform.GetThreadingMode(), c.mode);
        EXPECT_EQ(platform.GetInitialisationState(), Platform_c::PreRendering);
        EXPECT_TRUE(platform.IsRunning());
        EXPECT_TRUE(Platform_c::IsMainThread());
        EXPECT_EQ(Platform_c::GetFrameRateCap(), 0);
    }
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(PlatformTest, LoginStatesCapTheFrameRateAndActivationChangesTheFlagOnce)
{
    TestPlatform platform(2);
    struct Case
    {
        int32_t state;
        int32_t cap;
    };
    for (const Case& c : std::vector<Case>{{13, 0}, {5, 60}, {17, 0}, {14, 60}})
    {
        platform.SlotLoginStateChanged(FlowControlModule_t::LoginState(c.state));
        EXPECT_EQ(Platform_c::GetFrameRateCap(), c.cap) << "state " << c.state;
    }

    EXPECT_TRUE(platform.OnApplicationActivated());
    EXPECT_FALSE(platform.OnApplicationActivated()) << "a second activation changes nothing";
    EXPECT_TRUE(Platform_c::IsApplicationActive());
    EXPECT_TRUE(platform.OnApplicationDeactivated());
    EXPECT_FALSE(platform.OnApplicationDeactivated());
    EXPECT_FALSE(Platform_c::IsApplicationActive());
    EXPECT_EQ(platform.GetFlags(), 0u);
    EXPECT_EQ(platform.SetFlags(Platform_c::e_FlagAutoTest), uint32_t(Platform_c::e_FlagAutoTest));
}
} // namespace

namespace
{
TEST_F(PlatformTest, ConstructionLogsTheUniverseConfigurationsLoadErrors)
{
    struct Case
    {
        const char* name;
        const char* localConfig; // null: no such file
        bool logged;
    };
    const std::vector<Case> cases = {
        {"no configuration files", nullptr, false},
        {"a well-formed LocalConfig.xml", "<Config><A>1</A></Config>", false},
        {"a broken LocalConfig.xml", "<Config><A>1", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove("LocalConfig.xml");
        if (c.localConfig != nullptr)
            Write("LocalConfig.xml", c.localConfig);
        UniversalConfig_t::Destroy();
        clienttests::LogLines log;
        TestPlatform platform(2);
        size_t found = 0;
        for (const std::string& line : log.Lines())
        {
            if (line.find("UniversalConfig had initialization errors: UniversalConfig - LocalConfig.xml exists, but "
                          "could not be loaded.") != std::string::npos)
                ++found;
        }
        EXPECT_EQ(found, c.logged ? 1u : 0u);
    }
}

// Every option becomes "args.<name>" under the own key; "autotest" and "novideo" set their flags.
TEST_F(PlatformTest, CommandLineOptionsBecomeSettingsAndFlags)
{
    Write("SelfConfig.xml", UniverseConfig(false));
    TestPlatform platform(2);
    CommandLine commandLine;
    commandLine.SetArg("autotest");
    commandLine.SetArg("novideo");
    commandLine.SetArg("u", "universe.example:7000");
    EXPECT_FALSE(platform.ParseCommandLine(commandLine))
        << "a player universe without \"verified\" hands over to the launcher, which the base cannot start";

    EXPECT_EQ(UniversalConfig_t::GetString("args.u", "-"), "universe.example:7000");
    EXPECT_EQ(UniversalConfig_t::GetStringAbsolute("Universe/Dev/args.u", "-"), "universe.example:7000");
    EXPECT_EQ(UniversalConfig_t::GetString("args.missing", "-"), "-");
    EXPECT_EQ(platform.GetFlags(), uint32_t(Platform_c::e_FlagAutoTest | Platform_c::e_FlagNoVideo));

    TestPlatform plain(2);
    CommandLine none;
    plain.ParseCommandLine(none);
    EXPECT_EQ(plain.GetFlags(), 0u);
}

// The project-configuration step loads the developer's project (registry, overridden by the
// command line) in developer universes only; a configuration that does not load is reported and
// the start-up goes on. The platform's shutdown drops the projects.
TEST_F(PlatformTest, TheProjectConfigurationStepSelectsTheDevelopersProject)
{
    const char* k_Projects = R"(<Projects>
  <Project id="7" defaultdsn="12"><Location id="2"/><Location id="5" default="true"/></Project>
  <Project id="8"><Location id="3"/></Project>
</Projects>)";
    struct Case
    {
        const char* name;
        bool developer;
        const char* address;
        std::vector<std::pair<std::string, std::string>> options;
        int32_t project; // 0: nothing selected
        int32_t location;
        int32_t dataset;
        bool errorLogged;
    };
    const std::vector<Case> cases = {
        {"the registry's choice", true, "Projects.xml", {}, 7, 2, 12, false},
        {"the command line wins",
         true,
         "Projects.xml",
         {{"projectid", "8"}, {"locationid", "3"}, {"datasetid", "42"}},
         8,
         3,
         42,
         false},
        {"an unknown location falls back to the default",
         true,
         "Projects.xml",
         {{"locationid", "99"}},
         7,
         5,
         12,
         false},
        {"a document that does not load", true, "Missing.xml", {}, 0, 0, 0, true},
        {"a player universe loads nothing", false, "Projects.xml", {}, 0, 0, 0, false},
    };
    Write("Projects.xml", k_Projects);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(userregistry::WriteValue(projectconfig::k_RegistryKey, "ProjectsConfigurationFilePath", c.address));
        ASSERT_TRUE(userregistry::WriteValue(projectconfig::k_RegistryKey, "CurrentProjectId", "7"));
        ASSERT_TRUE(
            userregistry::WriteValue(std::string(projectconfig::k_RegistryKey) + "\\7", "CurrentLocationId", "2"));
        Write("SelfConfig.xml", UniverseConfig(c.developer));
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        projectconfig::SetProjectIdOverride("");
        projectconfig::SetLocationIdOverride("");
        projectconfig::SetDatasetIdOverride("");

        testsupport::AssertSink sink;
        clienttests::LogLines log;
        TestPlatform platform(2);
        CommandLine commandLine;
        for (const auto& [name, value] : c.options)
            commandLine.SetArg(name, value);
        platform.ParseCommandLine(commandLine);
        platform.Initialize();
        RunStartup(platform, 7); // up to and including the project configuration
        ASSERT_EQ(platform.GetStage(Platform_c::PreRendering).GetNextIndex(), 7u);
        EXPECT_TRUE(platform.IsInitialisationOK()) << "the step always succeeds";

        EXPECT_EQ(projectconfig::GetCurrentProjectId(), c.project);
        EXPECT_EQ(projectconfig::GetCurrentLocationId(), c.location);
        EXPECT_EQ(projectconfig::GetCurrentDatasetId(), c.dataset);
        bool errorLogged = false;
        for (const std::string& line : log.Lines())
            errorLogged |= line.find("Could not load project configuration. Probable causes are: The project config "
                                     "server is down") != std::string::npos;
        EXPECT_EQ(errorLogged, c.errorLogged);

        platform.Shutdown();
        EXPECT_EQ(projectconfig::GetProjectCount(), 0u);
        EXPECT_EQ(projectconfig::GetCurrentProject(), nullptr);
        EXPECT_EQ(sink.Count(), 0u);
    }
}

// The core step hands the configured bug server, path and project to the bug reporter; empty
// settings keep what it has.
TEST_F(PlatformTest, TheCoreStepConfiguresTheBugReporter)
{
    const std::string otherServer = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
    struct Case
    {
        const char* name;
        std::string settings;
        std::string server;
        std::string url;
    };
    const std::string keptUrl = GetBugReportURL();
    const std::vector<Case> cases = {
        {"no settings", "", m_BugServer, keptUrl},
        {"server and path", "<BugserverAddr>" + otherServer + "</BugserverAddr><BugserverURL>/submit</BugserverURL>",
         otherServer, "/submit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetBugReportServer(m_BugServer.c_str());
        SetBugReportURL(keptUrl.c_str());
        Write("SelfConfig.xml", UniverseConfig(false, c.settings));
        UniversalConfig_t::Destroy();
        TestPlatform platform(2);
        platform.Initialize();
        RunStartup(platform, 1);
        EXPECT_EQ(std::string(GetBugReportServer()), c.server);
        EXPECT_EQ(std::string(GetBugReportURL()), c.url);
        platform.Shutdown();
    }
    SetBugReportServer(m_BugServer.c_str());
    SetBugReportURL(keptUrl.c_str());
}

// Usage events start only where a collector is configured, with the "started" event first;
// the engine teardown turns them off again.
TEST_F(PlatformTest, TheCoreStepStartsUsageEventsOnlyWithACollector)
{
    for (const bool configured : {false, true})
    {
        SCOPED_TRACE(configured ? "collector set" : "no collector");
        testsupport::RecordingHTTPPusher pusher;
        Write("SelfConfig.xml",
              UniverseConfig(false,
                             configured ? "<FunnelTrackerAddr>http://127.0.0.1:9/funnel</FunnelTrackerAddr>" : ""));
        UniversalConfig_t::Destroy();
        TestPlatform platform(2);
        platform.Initialize();
        RunStartup(platform, 1);
        EXPECT_EQ(AreUsageEventsEnabled(), configured);
        const std::vector<std::string> urls = pusher.Urls();
        if (configured)
        {
            ASSERT_EQ(urls.size(), 1u);
            EXPECT_EQ(urls[0], "http://127.0.0.1:9/funnel?category=client&platform=pc&action=started");
            EXPECT_EQ(pusher.Initializations(), 1);
        }
        else
        {
            EXPECT_TRUE(urls.empty());
        }
        platform.Shutdown();
        ResetUsageEvents();
    }
}

// A language file with one category record and no lookup names.
std::string LanguageFile(const std::string& code)
{
    std::string bytes;
    auto u32 = [&bytes](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto text = [&](const std::string& t)
    {
        u32(uint32_t(t.size()));
        bytes += t;
        bytes.push_back('\0');
    };
    u32(0);
    text(code);
    text(code + " name");
    text(code + " native name");
    text("N != 1");
    u32(1);
    u32(100);
    u32(5000);
    bytes.append(2, '\0'); // terminator
    u32(0);                // no lookup names
    return bytes;
}

// The engine registrations define the preference defaults ("Language" among them) before the
// text database starts, so the database starts in the language they name; the expression
// context of the later engine step resolves distributed values; the engine teardown releases
// both again.
TEST_F(PlatformTest, TheEngineStepsStartTheTextDatabaseInThePreferredLanguage)
{
    Write("text/en.tdbl", LanguageFile("en"));
    Write("text/de.tdbl", LanguageFile("de"));
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* language;
    };
    const std::vector<Case> cases = {
        // Runs first: "Language" may already be defined by an earlier test, as "en" or a code
        // without a language file, and both end in English.
        {"no preference files", {}, "en"},
        {"the machine defaults name the language",
         {{"Gui/Default/MainPrefs.xml", "<Root><Value name='Language' value='de'/>"
                                        "<Value name='tdbc_override' value='false'/></Root>"}},
         "de"},
        {"the language preferences override the machine defaults",
         {{"Gui/Default/MainPrefs.xml", "<Root><Value name='Language' value='en'/></Root>"},
          {"Gui/Default/LanguagePrefs.xml", "<Root><Value name='Language' value='de'/></Root>"}},
         "de"},
    };
    const size_t contextsBefore = ExpressionParser::GetContexts().size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove("Gui/Default/MainPrefs.xml");
        std::remove("Gui/Default/LanguagePrefs.xml");
        for (const auto& [name, text] : c.files)
            Write(name, text);
        testsupport::AssertSink sink;
        TestPlatform platform(2);
        platform.Initialize();
        RunStartup(platform);
        ASSERT_EQ(platform.GetInitialisationState(), Platform_c::Running);

        ASSERT_TRUE(LDBface::HasInstance());
        EXPECT_EQ(std::string(LDBface::GetInstance().GetLanguage().m_Code.c_str()), c.language);
        EXPECT_EQ(ExpressionParser::GetContexts().size(), contextsBefore + 1);
        if (!c.files.empty())
        {
            EXPECT_TRUE(DistributedValue_c::IsDefined(String("Language")));
            Variant language;
            ASSERT_TRUE(ExpressionParser::Evaluate(String("dvalue:Language"), &language));
            EXPECT_EQ(std::string(language.GetString().c_str()), c.language);
        }

        platform.Shutdown();
        EXPECT_FALSE(LDBface::HasInstance()) << "the engine teardown shuts the database down";
        EXPECT_EQ(ExpressionParser::GetContexts().size(), contextsBefore);
        EXPECT_EQ(sink.Count(), 0u);
    }
    EXPECT_TRUE(DistributedValue_c::IsDefined(String("tdbc_override"))) << "defined by the machine defaults";
    // The values are process-wide: the next test (or this one again) starts from English.
    DistributedValue_c::SetDValue(String("Language"), Variant(String("en")));
}

// Each pass of the frame loop ends the calling thread's profiler frame once: an enable request
// takes effect at the next pass, and every later pass completes one frame.
TEST_F(PlatformTest, EachFrameEndsTheThreadsProfilerFrame)
{
    TestPlatform platform(2); // no lists scheduled: every pass is a running frame
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
    analyzer->SetEnabled(true);
    ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_TRUE(analyzer->IsEnabled());
    const uint32_t framesBefore = analyzer->GetFrameCount();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_EQ(analyzer->GetFrameCount(), framesBefore + 3);
    analyzer->SetEnabled(false);
    platform.ProcessFrame();
    EXPECT_FALSE(analyzer->IsEnabled());
}
// ---- the frame machine ----

// Ends the process when a test hangs: the frame waits have no time limit of their own.
class HangGuard
{
public:
    explicit HangGuard(int seconds)
        : m_Thread(
              [this, seconds]
              {
                  std::unique_lock<std::mutex> lock(m_Lock);
                  if (!m_Done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Finished; }))
                  {
                      std::fprintf(stderr, "frame machine test hung\n");
                      std::abort();
                  }
              })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Finished = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};

// What the small frame-test services saw: "init <name>" / "close <name>" with the thread.
struct TraceEvent
{
    std::string m_Text;
    uint32_t m_Thread;
};
std::mutex g_TraceLock;
std::vector<TraceEvent> g_Trace;
bool g_FailSecondStep = false;
// The trace text at which the orderly end is requested (empty: never).
std::string g_RequestEndAt;

void Trace(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(g_TraceLock);
        g_Trace.push_back({text, GetCurrentThreadId()});
    }
    if (!g_RequestEndAt.empty() && text == g_RequestEndAt)
        Platform_c::RequestTermination();
}

std::vector<TraceEvent> TakeTrace()
{
    std::lock_guard<std::mutex> lock(g_TraceLock);
    std::vector<TraceEvent> trace;
    trace.swap(g_Trace);
    return trace;
}

// A renderer double that counts the frames it renders and where.
class CountingRenderer : public RenderCommandInterface
{
public:
    void RCI_Render() override
    {
        m_Renders.fetch_add(1);
        m_RenderThread.store(GetCurrentThreadId());
    }
    std::atomic<int> m_Renders{0};
    std::atomic<uint32_t> m_RenderThread{0};
};
} // namespace

#define PAVO_FRAME_TEST_SERVICE(Name)                                                                                  \
    class Name                                                                                                         \
    {                                                                                                                  \
        QV_SERVICE_MANAGER_SERVICE_DECLARATION(Name)                                                                   \
                                                                                                                       \
    public:                                                                                                            \
        explicit Name(int) { Trace("init " #Name); }                                                                   \
        ~Name() { Trace("close " #Name); }                                                                             \
        Name(const Name&) = delete;                                                                                    \
        Name& operator=(const Name&) = delete;                                                                         \
    };                                                                                                                 \
    QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Name)

PAVO_FRAME_TEST_SERVICE(FramePre1);
PAVO_FRAME_TEST_SERVICE(FramePre2);
PAVO_FRAME_TEST_SERVICE(FrameRender);
PAVO_FRAME_TEST_SERVICE(FramePost1);

namespace
{
// Two pre-rendering steps (the second fails when told), one rendering step and one
// post-rendering step that registers the frame: it counts and hands over like the platform step.
class FramePlatform : public Platform_c
{
public:
    explicit FramePlatform(int32_t mode) : Platform_c(mode) {}
    bool Initialize() override
    {
        using ServiceManager::Schedule;
        Schedule<FramePre1>(m_PreRenderingStage, [](void* b) { return ::new (b) FramePre1(0); });
        Schedule<FramePre2>(m_PreRenderingStage,
                            [](void* b) { return g_FailSecondStep ? nullptr : ::new (b) FramePre2(0); });
        Schedule<FrameRender>(m_RenderingStage, [](void* b) { return ::new (b) FrameRender(0); });
        Schedule<FramePost1>(m_PostRenderingStage,
                             [this](void* b)
                             {
                                 AddProcessFunction(
                                     [this]
                                     {
                                         const int frame = m_Frames.fetch_add(1) + 1;
                                         if (frame == m_RequestEndBeforeHandOverInFrame)
                                             RequestTermination();
                                         RenderingProcessCore();
                                         if (frame == m_RequestEndAfterHandOverInFrame)
                                             RequestTermination();
                                     },
                                     "Running FrameProcessPlatform()");
                                 return ::new (b) FramePost1(0);
                             });
        return true;
    }
    int32_t Run() override { return 0; }
    std::atomic<int> m_Frames{0};
    // The engine frame (counted from 1) in which the orderly end is requested before or after
    // the frame's hand-over; 0: none. Set before the first ProcessFrame.
    int m_RequestEndBeforeHandOverInFrame = 0;
    int m_RequestEndAfterHandOverInFrame = 0;
};

class FrameMachineTest : public PlatformTest
{
protected:
    FrameMachineTest()
    {
        RenderCommandInterface::SetInstance(&m_Renderer);
        TakeTrace();
        g_FailSecondStep = false;
    }
    ~FrameMachineTest() override
    {
        RenderCommandInterface::SetInstance(nullptr);
        g_FailSecondStep = false;
        g_RequestEndAt.clear();
    }

    // Calls ProcessFrame until the platform stops (at most 20 calls); answers the calls.
    static int RunUntilStopped(Platform_c& platform)
    {
        int calls = 0;
        while (calls < 20 && platform.ProcessFrame())
            ++calls;
        return calls + 1;
    }

    CountingRenderer m_Renderer;
    HangGuard m_Guard{60};
};

std::vector<std::string> Texts(const std::vector<TraceEvent>& trace)
{
    std::vector<std::string> texts;
    for (const TraceEvent& event : trace)
        texts.push_back(event.m_Text);
    return texts;
}

// Threading mode 1: the engine thread runs the pre-rendering list, the main thread the rendering
// list, the engine thread the post-rendering list; the fourth call is the first running frame,
// which the main thread renders. Terminate ends the loop; the shutdown destroys the lists in the
// order post-rendering, rendering, pre-rendering, the rendering list on the main thread.
TEST_F(FrameMachineTest, ModeOneRunsTheListsOnTheirThreadsAndReachesRunningOnTheFourthCall)
{
    testsupport::AssertSink sink;
    clienttests::LogLines log;
    FramePlatform platform(1);
    platform.Initialize();
    const uint32_t mainThread = GetCurrentThreadId();

    ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_EQ(platform.GetInitialisationState(), Platform_c::Rendering);
    ASSERT_TRUE(platform.ProcessFrame());
    ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_EQ(platform.GetInitialisationState(), Platform_c::Running);
    EXPECT_EQ(m_Renderer.m_Renders.load(), 0) << "no frame rendered before the fourth call";
    ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_EQ(m_Renderer.m_Renders.load(), 1);
    EXPECT_EQ(m_Renderer.m_RenderThread.load(), mainThread);
    ASSERT_TRUE(platform.ProcessFrame());
    EXPECT_EQ(m_Renderer.m_Renders.load(), 2);
    EXPECT_GE(platform.m_Frames.load(), 2);

    platform.Terminate();
    EXPECT_LE(RunUntilStopped(platform), 2) << "the main loop ends after the next call";
    platform.Shutdown();
    EXPECT_EQ(platform.GetEngineThread(), nullptr);

    const std::vector<TraceEvent> trace = TakeTrace();
    EXPECT_EQ(Texts(trace), (std::vector<std::string>{"init FramePre1", "init FramePre2", "init FrameRender",
                                                      "init FramePost1", "close FramePost1", "close FrameRender",
                                                      "close FramePre2", "close FramePre1"}));
    ASSERT_EQ(trace.size(), 8u);
    for (const TraceEvent& event : trace)
    {
        const bool onMain = event.m_Text.find("FrameRender") != std::string::npos;
        EXPECT_EQ(event.m_Thread == mainThread, onMain) << event.m_Text;
    }
    EXPECT_EQ(log.WordsBefore(": Closedown ("),
              (std::vector<std::string>{"FramePost1", "FrameRender", "FramePre2", "FramePre1"}));
    EXPECT_EQ(sink.Count(), 0u);
}

// A failed step on the engine thread: the later lists run no step, the engine thread terminates
// instead of entering its frame loop, the main loop ends on the third call and the shutdown
// destroys only what was created.
TEST_F(FrameMachineTest, ModeOneFailedStepEndsTheProgramAndDestroysOnlyWhatWasCreated)
{
    testsupport::AssertSink sink;
    g_FailSecondStep = true;
    FramePlatform platform(1);
    platform.Initialize();
    // The engine thread stops the loop while the main thread still hands over the post-rendering
    // stage: the loop ends on the second or third call.
    EXPECT_LE(RunUntilStopped(platform), 3);
    EXPECT_FALSE(platform.IsInitialisationOK());
    EXPECT_NE(platform.GetFlags() & Platform_c::e_FlagTerminate, 0u);
    EXPECT_EQ(platform.GetExitCode(), 0);
    EXPECT_EQ(m_Renderer.m_Renders.load(), 0);
    platform.Shutdown();
    EXPECT_EQ(Texts(TakeTrace()), (std::vector<std::string>{"init FramePre1", "close FramePre1"}));
    EXPECT_EQ(platform.m_Frames.load(), 0);
    // The service manager reports the failed step's empty holder (silently) and goes on.
    EXPECT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.CountContaining("m_Initialized"), 1u);
}

// Threading mode 1 with the orderly end requested at every point of the start-up and of the
// first frames: in a start-up step, on the engine thread before or after a frame's hand-over, on
// the main thread between calls. The loop looks at the live running flag, as the program's main
// loop does; a late loop looks only once the engine thread has stopped (a main thread held up
// after its call), so the engine thread has handed over a frame that the loop never took. Every
// run ends, and the shutdown closes post-rendering (engine thread), rendering (main thread),
// pre-rendering (engine thread) without a failed check.
TEST_F(FrameMachineTest, ModeOneClosesTheListsInOrderWheneverTheEndIsRequested)
{
    enum Where
    {
        InStep,
        BeforeEngineHandOver,
        AfterEngineHandOver,
        AfterMainCall,
    };
    struct Case
    {
        Where where;
        const char* step;
        int index;
    };
    std::vector<Case> cases;
    for (const char* step : {"init FramePre1", "init FramePre2", "init FrameRender", "init FramePost1"})
        cases.push_back({InStep, step, 0});
    for (int frame = 1; frame <= 3; ++frame)
    {
        cases.push_back({BeforeEngineHandOver, "", frame});
        cases.push_back({AfterEngineHandOver, "", frame});
    }
    for (int call = 1; call <= 6; ++call)
        cases.push_back({AfterMainCall, "", call});

    const uint32_t mainThread = GetCurrentThreadId();
    for (const Case& c : cases)
    {
        for (const bool late : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.where) + " " + c.step + " " + std::to_string(c.index) +
                         (late ? " late" : ""));
            testsupport::AssertSink sink;
            clienttests::LogLines log;
            g_RequestEndAt = c.step;
            {
                FramePlatform platform(1);
                platform.m_RequestEndBeforeHandOverInFrame = c.where == BeforeEngineHandOver ? c.index : 0;
                platform.m_RequestEndAfterHandOverInFrame = c.where == AfterEngineHandOver ? c.index : 0;
                platform.Initialize();
                int calls = 0;
                while (calls < 50 && platform.IsRunning())
                {
                    platform.ProcessFrame();
                    ++calls;
                    if (c.where == AfterMainCall && calls == c.index)
                        Platform_c::RequestTermination();
                    // From the third call on the engine thread can reach its next hand-over
                    // without the main thread, unless it has already handed over a frame the
                    // main thread has not taken: hence the bound.
                    if (late && calls >= 3 && Platform_c::IsTerminationRequested())
                    {
                        const auto deadline =
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                        while (platform.IsRunning() && std::chrono::steady_clock::now() < deadline)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                }
                ASSERT_FALSE(platform.IsRunning()) << "the request ends the loop";
                platform.Shutdown();
                EXPECT_EQ(platform.GetEngineThread(), nullptr);
            }
            g_RequestEndAt.clear();
            const std::vector<TraceEvent> trace = TakeTrace();
            EXPECT_EQ(Texts(trace),
                      (std::vector<std::string>{"init FramePre1", "init FramePre2", "init FrameRender",
                                                "init FramePost1", "close FramePost1", "close FrameRender",
                                                "close FramePre2", "close FramePre1"}));
            for (const TraceEvent& event : trace)
            {
                const bool onMain = event.m_Text.find("FrameRender") != std::string::npos;
                EXPECT_EQ(event.m_Thread == mainThread, onMain) << event.m_Text;
            }
            EXPECT_EQ(log.WordsBefore(": Closedown ("),
                      (std::vector<std::string>{"FramePost1", "FrameRender", "FramePre2", "FramePre1"}));
            EXPECT_EQ(sink.Count(), 0u);
        }
    }
}

// Modes 0 and 2 run one pre- or post-rendering step per call plus one call that switches the
// state; the rendering list runs in one pass (on the render thread in mode 0).
TEST_F(FrameMachineTest, ModesZeroAndTwoTakeOneCallPerStepPlusOnePerSwitch)
{
    struct Case
    {
        int32_t mode;
        int callsToRunning;
        bool renderListOnMain;
    };
    const std::vector<Case> cases = {{0, 6, false}, {2, 6, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        testsupport::AssertSink sink;
        clienttests::LogLines log;
        m_Renderer.m_Renders = 0;
        const uint32_t mainThread = GetCurrentThreadId();
        {
            FramePlatform platform(c.mode);
            platform.Initialize();
            int calls = 0;
            while (calls < 20 && platform.GetInitialisationState() != Platform_c::Running)
            {
                ASSERT_TRUE(platform.ProcessFrame());
                ++calls;
            }
            EXPECT_EQ(calls, c.callsToRunning);
            EXPECT_EQ(platform.m_Frames.load(), 0);
            ASSERT_TRUE(platform.ProcessFrame());
            ASSERT_TRUE(platform.ProcessFrame());
            EXPECT_EQ(platform.m_Frames.load(), 2);
            platform.Terminate();
            EXPECT_EQ(RunUntilStopped(platform), 1) << "the running frame with the flag stops";
            platform.Shutdown();
            EXPECT_GE(m_Renderer.m_Renders.load(), 2);
            EXPECT_EQ(m_Renderer.m_RenderThread.load() == mainThread, c.renderListOnMain);
        }
        const std::vector<TraceEvent> trace = TakeTrace();
        ASSERT_EQ(trace.size(), 8u);
        EXPECT_EQ(trace[2].m_Text, "init FrameRender");
        EXPECT_EQ(trace[2].m_Thread == mainThread, c.renderListOnMain);
        EXPECT_EQ(log.WordsBefore(": Closedown ("),
                  (std::vector<std::string>{"FramePost1", "FrameRender", "FramePre2", "FramePre1"}));
        EXPECT_EQ(sink.Count(), 0u);
    }
}

// The engine's frame runs its steps in the fixed order; a frame the throttle did not mark full
// runs only the resource manager's frame.
TEST_F(FrameMachineTest, FrameCoreRunsItsStepsInOrderAndOnlyTheResourcesOnAPartialFrame)
{
    static std::vector<std::string> s_Steps;
    s_Steps.clear();
    Platform_c::SetFrameStepObserver([](const char* name) { s_Steps.emplace_back(name); });
    testsupport::AssertSink sink;
    FramePlatform platform(2);
    const std::vector<std::string> fullFrame = {"Platform_c::FrameProcessCore",
                                                "g_ResourceManager->RunFrame()",
                                                "Wait For SoundEngine",
                                                "Client_t::Run()",
                                                "EMotionFX Stuff",
                                                "Client_t::GetInstance().FrameProcess()",
                                                "FlowControlModule_t::FrameProcess()",
                                                "Q7EngineClientProject::FrameProcess()",
                                                "EventTimer::Process()",
                                                "ScaleForm",
                                                "TargetingGuiModules::FrameProcess",
                                                "SoundInterfaceModule::UpdateSoundSystems",
                                                "EffectManager:FrameProcess()",
                                                "DebugObjectCollector::FrameProcess()"};
    platform.FrameProcessCore();
    EXPECT_EQ(s_Steps, fullFrame) << "without a demo object there is no demo step";

    s_Steps.clear();
    Platform_c::SetFullFrame(false);
    platform.FrameProcessCore();
    Platform_c::SetFullFrame(true);
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"Platform_c::FrameProcessCore", "g_ResourceManager->RunFrame()"}));
    Platform_c::SetFrameStepObserver(nullptr);
    // Without flow control the frame reports it (once per call site) and goes on.
    EXPECT_EQ(sink.CountContaining("s_pcInstance"), 1u);
}

// The A* buffer warning is written once per growth: 100, 100, 120, 110 give two lines.
TEST_F(PlatformTest, AStarBufferGrowthIsLoggedOncePerIncrease)
{
    TestPlatform platform(2); // sets the log up
    clienttests::LogLines log;
    Platform_c::ResetAStarBufferSize();
    for (int32_t size : {100, 100, 120, 110})
        Platform_c::CheckAStarBufferSize(size);
    Platform_c::ResetAStarBufferSize();
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.find("A* visited node buffer size increased") != std::string::npos)
            lines.push_back(
                line.substr(line.find("increased"), line.find_last_not_of('\n') + 1 - line.find("increased")));
    EXPECT_EQ(lines, (std::vector<std::string>{"increased: 0 => 100", "increased: 100 => 120"}));
}

// ---- the command line ----

struct CommandLineCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool developer;
    bool expectedResult;
    // Expected values: demo mode and file, char slot, login data as "k=v;" pairs.
    int32_t demoMode;
    std::string demoFile;
    int32_t charSlot;
    std::string loginData;
};

TEST_F(PlatformTest, CommandLineCasesSetTheStartUpValues)
{
    const std::vector<CommandLineCase> cases = {
        {"developer starts without verified", {"-username", "ann"}, true, true, 0, "tutorial.demo", -1, ""},
        {"player without verified hands over", {"-username", "ann"}, false, false, 0, "tutorial.demo", -1, ""},
        {"player with verified starts", {"-verified"}, false, true, 0, "tutorial.demo", -1, ""},
        {"empty demorec keeps mode 0", {"-verified", "-demorec"}, false, true, 0, "", -1, ""},
        // The result is StartDemoMode's: the recording file opens, the missing playback file does not.
        {"demorec wins over demoplay", {"-verified", "-demorec", "a", "-demoplay", "b"}, false, true, 1, "a", -1, ""},
        {"demoplay alone", {"-verified", "-demoplay", "b"}, false, false, 2, "b", -1, ""},
        {"charslot cut to 16 bits", {"-verified", "-charslot", "70000"}, false, true, 0, "tutorial.demo", 4464, ""},
        {"charslot sign-extended", {"-verified", "-charslot", "65535"}, false, true, 0, "tutorial.demo", -1, ""},
        {"charslot not a number", {"-verified", "-charslot", "x"}, false, true, 0, "tutorial.demo", 0, ""},
        {"logindata keeps exact pairs",
         {"-verified", "-logindata", "a:1,b,c:2:3,d:4"},
         false,
         true,
         0,
         "tutorial.demo",
         -1,
         "a=1;d=4;"},
    };
    for (const CommandLineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        Write("SelfConfig.xml", UniverseConfig(c.developer));
        TestPlatform platform(2);
        std::vector<std::string> storage = c.arguments;
        storage.insert(storage.begin(), "Pavo");
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        CommandLine commandLine;
        commandLine.SetFromArgs(argv.data(), int32_t(argv.size()));
        EXPECT_EQ(platform.ParseCommandLine(commandLine), c.expectedResult);
        const Platform_c::CommandLineValues& values = Platform_c::GetCommandLineValues();
        EXPECT_EQ(values.m_DemoMode, c.demoMode);
        EXPECT_EQ(values.m_DemoFileName, c.demoFile);
        EXPECT_EQ(values.m_AutoLoginCharSlot, c.charSlot);
        std::string loginData;
        for (const auto& [key, value] : values.m_LoginData)
            loginData += key + "=" + value + ";";
        EXPECT_EQ(loginData, c.loginData);
    }
}

// "u" without a value sets an empty universe address and logs nothing after the colon.
TEST_F(PlatformTest, UniverseOptionWithoutValueSetsAnEmptyAddress)
{
    clienttests::LogLines log;
    TestPlatform platform(2);
    UniversalConfig_t::SetString("UniverseAddr", "old.example:7000");
    CommandLine commandLine;
    commandLine.SetArg("u");
    commandLine.SetArg("verified");
    platform.ParseCommandLine(commandLine);
    // An empty setting reads as its default.
    EXPECT_EQ(UniversalConfig_t::GetString("UniverseAddr", "-"), "-");
    std::vector<std::string> tails;
    for (const std::string& line : log.Lines())
        if (line.find("Setting universe from command line:") != std::string::npos)
            tails.push_back(line.substr(line.find("line:")));
    ASSERT_EQ(tails.size(), 1u);
    EXPECT_EQ(tails[0].substr(0, 6), "line: ");
    EXPECT_EQ(tails[0].find_first_not_of(" \n", 5), std::string::npos) << "nothing after the colon and blank";
}

// The password is never a setting; it can come from the option, the environment or a file
// that only its owner may read.
TEST_F(PlatformTest, PasswordStaysOutOfSettingsAndComesFromOptionEnvironmentOrPrivateFile)
{
    TestPlatform platform(2);
    {
        CommandLine commandLine;
        commandLine.SetArg("verified");
        commandLine.SetArg("password", "s3cret");
        platform.ParseCommandLine(commandLine);
        EXPECT_EQ(Platform_c::GetCommandLineValues().m_AutoLoginPassword, "s3cret");
        EXPECT_EQ(UniversalConfig_t::GetString("args.password", "-"), "-");
    }
    {
        setenv("PAVO_PASSWORD", "fromenv", 1);
        CommandLine commandLine;
        commandLine.SetArg("verified");
        platform.ParseCommandLine(commandLine);
        unsetenv("PAVO_PASSWORD");
        EXPECT_EQ(Platform_c::GetCommandLineValues().m_AutoLoginPassword, "fromenv");
    }
    struct FileCase
    {
        mode_t mode;
        const char* expected;
    };
    for (const FileCase& c : std::vector<FileCase>{{0600, "fromfile"}, {0400, "fromfile"}, {0644, ""}, {0660, ""}})
    {
        SCOPED_TRACE(c.mode);
        const std::string path = m_Dir.File("pw.txt");
        std::ofstream(path, std::ios::trunc) << "fromfile\nsecond line\n";
        chmod(path.c_str(), c.mode);
        CommandLine commandLine;
        commandLine.SetArg("verified");
        commandLine.SetArg("passwordfile", path);
        platform.ParseCommandLine(commandLine);
        EXPECT_EQ(Platform_c::GetCommandLineValues().m_AutoLoginPassword, c.expected);
    }
}
} // namespace

namespace
{
// The session learns the universe from the configuration when the platform is built, and the
// option "u" replaces the address.
TEST_F(PlatformTest, TheUniverseSettingsAndTheUniverseOptionReachTheClient)
{
    struct UniverseCase
    {
        const char* name;
        std::string settings;
        const char* option;
        const char* expectedAddress;
        int32_t expectedVersion;
    };
    const std::vector<UniverseCase> cases = {
        {"version 0 counts as 1", "<UniverseAddr>a.example:7000</UniverseAddr><UniverseVersion>0</UniverseVersion>",
         nullptr, "a.example:7000", 1},
        {"version kept", "<UniverseAddr>a.example:7000</UniverseAddr><UniverseVersion>7</UniverseVersion>", nullptr,
         "a.example:7000", 7},
        {"option replaces the address",
         "<UniverseAddr>a.example:7000</UniverseAddr><UniverseVersion>7</UniverseVersion>", "b.example:7001",
         "b.example:7001", 7},
    };
    for (const UniverseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Client_t::DestroyInstance();
        UniversalConfig_t::Destroy();
        UniversalConfig_t::ResetCachesForTesting();
        Write("SelfConfig.xml", UniverseConfig(true, c.settings));
        TestPlatform platform(2);
        if (c.option != nullptr)
        {
            CommandLine commandLine;
            commandLine.SetArg("u", c.option);
            platform.ParseCommandLine(commandLine);
        }
        ASSERT_TRUE(Client_t::Exists());
        const universe::UniverseLinkSettings settings = Client_t::GetInstance().GetUniverseSettings();
        EXPECT_EQ(std::string(settings.m_ServerAddress.c_str()), c.expectedAddress);
        EXPECT_EQ(settings.m_ProtocolVersion, c.expectedVersion);
    }
    Client_t::DestroyInstance();
}
} // namespace

#include "PavoCode/client/Platforms/Platform.h"

#include "PavoCode/client/ExpressionNodes.h"
#include "PavoCode/client/Platforms/StageServices.h"
#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ScaleformModuleWindows.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Chat/ProjectChatServerInterface.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreLogger/Logger.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CorePathfinding/DynamicAStar.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/FrameRateReporter.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/CoreLibraries/CoreSubstance/CoreSubstance.h"
#include "PavoCode/GUI/IngameGUI/GUISetup.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace
{
Platform_c* s_pPlatform = nullptr;
uint32_t s_MainThreadID = 0;
int32_t s_FrameRateCap = 0;
bool s_bApplicationActive = false;

// A profiler zone over a scope; the zone id is looked up once per thread.
class PlatformZone
{
public:
    PlatformZone(uint32_t& cachedId, const char* name, CodeName::CodeNameEnum code) : m_Code(code)
    {
        if (cachedId == 0)
            cachedId = PerformanceAnalyzer::GetFunctionId(name);
        m_Id = cachedId;
        m_Analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
        m_Analyzer->EnterZone(m_Id, m_Code);
    }
    ~PlatformZone() { m_Analyzer->LeaveZone(m_Id, m_Code); }
    PlatformZone(const PlatformZone&) = delete;
    PlatformZone& operator=(const PlatformZone&) = delete;

private:
    PerformanceAnalyzer* m_Analyzer;
    uint32_t m_Id;
    CodeName::CodeNameEnum m_Code;
};

// Steps whose subsystem is not there yet say so once per process and succeed, so that the
// start-up order runs through as it will with the real subsystems.
void ReportNotThereYet(std::atomic<bool>& reported, const char* text)
{
    if (!reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Platform_Initialize, "%s is not there yet.\n", text);
}

// The construction function of a stage service: runs its step and builds the service in its
// buffer on success; null (the start-up fails) when the step failed or no platform exists.
template <typename T> std::function<T*(void*)> Step(bool (*run)(Platform_c& platform))
{
    return [run](void* buffer) -> T*
    {
        Platform_c* platform = Platform_c::GetInstance();
        if (platform == nullptr || !run(*platform))
            return nullptr;
        return ::new (buffer) T(platform::StageStepDone{});
    };
}

bool PreRenderingInitCore(Platform_c&)
{
    static thread_local uint32_t s_Zone = 0;
    PlatformZone zone(s_Zone, "PreRenderingInitCore", CodeName::Platform_Initialize);
    PerformanceAnalyzer::GetThreadAnalyzer()->SetName("MainThread");
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The client object and its version");
    // Empty settings keep the bug reporter's built-in server, path and project.
    const std::string server = UniversalConfig_t::GetString("BugserverAddr", "");
    if (!server.empty())
        SetBugReportServer(server.c_str());
    const std::string url = UniversalConfig_t::GetString("BugserverURL", "");
    if (!url.empty())
        SetBugReportURL(url.c_str());
    const std::string project = UniversalConfig_t::GetString("Project", "Pavo");
    if (!project.empty())
        SetBugReportProject(project.c_str());
    if (UniversalConfig_t::GetBool("EnableMemoryProfiling", false))
        CoreMemoryManager::EnableMemoryLogging(false);
    return true;
}

bool ConnectInputManager(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The input manager's application-terminating signal");
    return true;
}

bool StartJobWorkers(Platform_c& platform)
{
    // The calling thread gets half the processor count, rounded up, for its parallel loops.
    if (platform.GetThreadingMode() == 1 || platform.GetThreadingMode() == 2)
        JobManager::InitFrameThread(0, JobManager::e_EngineThread);
    return true;
}

bool StartHTTPManager(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The HTTP manager");
    return true;
}

bool StartInternetCheck(Platform_c&)
{
    // The "Network" thread and the background internet-access check.
    InitializeNetwork();
    return true;
}

// Developer universes work against a project of the project configuration; a configuration
// that does not load is reported and the start-up goes on (the resource sources then report the
// missing project themselves).
bool LoadProjectConfiguration(Platform_c&)
{
    if (!UniversalConfig_t::IsDeveloperUniverse())
    {
        static std::atomic<bool> s_Reported{false};
        ReportNotThereYet(s_Reported, "The resource sources' report of a missing project definition");
        return true;
    }
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The client object");
    if (!projectconfig::Initialize("PavoClient", Platform_c::GetClientVersion(), 2))
    {
        dbPrintf(dbCODEERROR, CodeName::Client,
                 "Could not load project configuration. Probable causes are: The project config server is down or you "
                 "are missing the configuration registry keys (running corvane control center and selecting a project "
                 "should fix the missing config)");
        // No window system to show a box on: the error box goes to standard error.
        std::fprintf(stderr, "%s: %s\n", "Error Initializing Project",
                     "Project could not be initialized. Try running QVCC and Reselect Project.");
        std::fflush(stderr);
    }
    return true;
}

void FrameProcessHTTPManager() {}

bool InitializeCoreAndFrameFunctions(Platform_c& platform)
{
    if (!platform.InitializeCore())
        return false;
    platform.AddProcessFunction(&FrameProcessJobManager, "Running FrameProcessJobManager()");
    platform.AddProcessFunction(&FrameProcessHTTPManager, "Running FrameProcessHTTPManager()");
    return true;
}

// The values the preferences define from the default preference files, as the preferences
// controller does when it is created: "Variables.xml" (never saved), the machine, login and
// character defaults, and the language, bundle and text-database files that only set values
// the machine defaults defined. Files that are not on the search paths are skipped.
void DefineDefaultPreferences()
{
    struct PreferenceFile
    {
        const char* path;
        int32_t category;
        bool define;
    };
    static const PreferenceFile k_Files[] = {
        {"Gui/Default/Variables.xml", 0, true},      {"Gui/Default/MainPrefs.xml", 1, true},
        {"Gui/Default/LanguagePrefs.xml", 1, false}, {"Gui/Default/BundlePrefs.xml", 1, false},
        {"Gui/Default/TDBPrefs.xml", 1, false},      {"Gui/Default/LoginPrefs.xml", 2, true},
        {"Gui/Default/CharPrefs.xml", 3, true},      {"Gui/Default/LauncherPrefs.xml", 1, true},
    };
    for (const PreferenceFile& file : k_Files)
    {
        if (IOFile::Exists(file.path))
            DistributedValue_c::LoadFromFile(String(file.path), file.category, file.define);
    }
}

// The game registrations, the preferences (which define "Language" and "tdbc_override", among
// others) and then the localised text database in the language the preferences name.
bool EngineRegistrations(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The game's registries, the effect-package names, saving the preferences and the "
                                  "game's text categories");
    DefineDefaultPreferences();
    // A database that loads nothing still serves (empty texts); the start-up goes on.
    LDBInit(UniversalConfig_t::GetBool("TDB", true), "");
    return true;
}

// The client's expression context, which the engine teardown takes out again.
Ptr<ExpressionContext_c>& ClientExpressionContext()
{
    static Ptr<ExpressionContext_c> s_Context;
    return s_Context;
}

bool EngineExpressionContext(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The message signals, the chat commands, the chat, the ignore system and the friend "
                                  "list");
    Ptr<ExpressionContext_c>& context = ClientExpressionContext();
    if (!context)
    {
        context = ptr_new<MainExpressionContext_c>();
        ExpressionParser::AddContext(context);
    }
    return true;
}

// The engine, game and GUI steps whose subsystems do not exist yet.
template <const char* Text> bool NotThereYetStep(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, Text);
    return true;
}
constexpr char k_EngineServices[] = "The engine's instance-manager service";
constexpr char k_ScriptCommands[] = "The game's script commands";
constexpr char k_StatMetadata[] = "The game's stat metadata";
constexpr char k_EngineProject[] = "The client game project";
constexpr char k_GameServices[] = "The server time and the game actions";
constexpr char k_StaticTables[] = "The game's static tables";
constexpr char k_FriendsList[] = "The world statistics and the friends-list client";
constexpr char k_CommunityServer[] = "The community-server handler";
constexpr char k_DemoStart[] = "Demo playback at start-up";
constexpr char k_Launcher[] = "The launcher GUI module";
constexpr char k_ClientStartup[] = "The input configuration, the hotkeys and the game interface";
constexpr char k_FlowControlStartup[] = "The flow-control start-up step";

bool Nothing(Platform_c&)
{
    return true;
}

// The resource manager is built on the heap by its construction function, never in a service
// buffer: the catalog hands it none.
void* CreateResourceManagerService(ServiceManager::ServiceContext* context,
                                   const ServiceManager::PlacementConstruct& placementConstruct)
{
    ServiceManager::detail::CheckContext(context, "PavoCode/client/Platforms/Platform", __LINE__);
    if (!placementConstruct)
    {
        HandleAssert("placementConstruct != nullptr\nResourceManager::CreateServiceInstance: ResourceManager has no "
                     "default constructor and cannot be created just-in-time. Use explicit Initialize or Schedule "
                     "instead.\n",
                     "PavoCode/client/Platforms/Platform", __LINE__, e_AssertSilent);
        return nullptr;
    }
    return placementConstruct(nullptr);
}

// Until the resource database exists, the scheduled manager keeps its source list and answers
// as the null manager does.
class ScheduledResourceManager final : public ResourceManager
{
public:
    explicit ScheduledResourceManager(std::string sources) : m_Sources(std::move(sources))
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            dbPrintf(dbINFO2, CodeName::ResourceManager,
                     "The resource database is not there yet; resource sources '%s' are kept unused.\n",
                     m_Sources.c_str());
    }
    bool HasSources() override { return false; }
    Ptr<RDBObject> LoadResourceSync(const ResourceId&, ResourceLoader*, uint32_t) override { return nullptr; }
    bool DeleteLocalResource(const ResourceId&) override { return false; }

private:
    std::string m_Sources;
};

void DestroyResourceManagerService(void* instance)
{
    delete static_cast<ResourceManager*>(instance);
}

servicecatalog::DefinitionRegistration g_ResourceManagerDefinitionRegistration(typeid(ResourceManager),
                                                                               &CreateResourceManagerService,
                                                                               &DestroyResourceManagerService);
} // namespace

Platform_c::Platform_c(int32_t threadingMode)
    : m_PreRenderingStage(false), m_RenderingStage(false), m_PostRenderingStage(false), m_ThreadingMode(threadingMode)
{
    static thread_local uint32_t s_Zone = 0;
    PlatformZone zone(s_Zone, "Platform_c::Platform_c", CodeName::Main);

    if (m_ThreadingMode != 2)
    {
        m_pEngineDoneSemaphore = std::make_unique<Semaphore>();
        m_pRenderingDoneSemaphore = std::make_unique<Semaphore>();
        m_pSyncWindowSemaphore = std::make_unique<Semaphore>();
        m_pEngineDoneSemaphore->Create(0);
        m_pRenderingDoneSemaphore->Create(0);
        m_pSyncWindowSemaphore->Create(0);
    }

    s_MainThreadID = GetCurrentThreadId();
    s_FrameRateCap = 0;
    m_Flags.store(0);
    s_pPlatform = this;

    // The documents folder is the user's data folder (XDG) followed by this sub-path.
    IOFile::SetDocumentsSubPath("\\Orvell\\Pavo\\");
    // The diagnostics layer learns the main thread, the start time and the user name.
    InitBugReporting(s_MainThreadID);
    IOFile::InitPaths();
    corelogger::RotateLog("./ClientLog.txt");

    {
        static thread_local uint32_t s_LogZone = 0;
        PlatformZone logZone(s_LogZone, "Platform_c::Platform_c dbInit", CodeName::Main);
        // The log's appenders exist once per process: a second platform (tests) keeps them.
        static std::once_flag s_LogInitialised;
        std::call_once(s_LogInitialised, [] { dbInit(3, false); });
        dbSetLogFile("ClientLog.txt");
        dbLoadConfig("dbDebug.conf");
    }

    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "Build: %s", GetBuildDescription());
    for (uint32_t i = 0; i < IOFile::GetPathCount(); ++i)
    {
        if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
            dbPrintf(dbIMPORTANT, CodeName::Main, "IOFile::Paths[%d] = '%s'", int32_t(i), IOFile::GetPath(i).c_str());
    }
    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "IOFile::CacheDir = '%s'", IOFile::CacheDir().c_str());
    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "IOFile::DocumentsDir = '%s'", IOFile::DocumentsDir().c_str());
    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "IOFile::ExecutablePath = '%s'", IOFile::ExecutablePath().c_str());

    // The universe configuration is created and loaded by this first use.
    const std::string loadErrors = UniversalConfig_t::GetLoadErrors();
    if (!loadErrors.empty() && dbShouldOutput(dbCODEERROR, CodeName::Main))
        dbPrintf(dbCODEERROR, CodeName::Main, "UniversalConfig had initialization errors: %s", loadErrors.c_str());

    if (!UniversalConfig_t::IsDeveloperUniverse())
        dbSetEnabled(true);

    // The demo-mode object and the client object with its universe address and version come
    // with the demo and session code.
}

Platform_c::~Platform_c()
{
    m_pRenderingDoneSemaphore.reset();
    m_pEngineDoneSemaphore.reset();
    m_pSyncWindowSemaphore.reset();
    m_ProcessFunctions.clear();
    if (s_pPlatform == this)
        s_pPlatform = nullptr;
}

void Platform_c::SlotLoginStateChanged(FlowControlModule_t::LoginState loginState)
{
    if (loginState == FlowControlModule_t::InPlay ||
        loginState == FlowControlModule_t::DetectingOptimalGraphicalSettings)
    {
        s_FrameRateCap = 0;
        if (dbShouldOutput(dbINFO2, CodeName::FlowControl))
            dbPrintf(dbINFO2, CodeName::FlowControl, "*** Uncapping FPS ***");
    }
    else
    {
        s_FrameRateCap = 60;
        if (dbShouldOutput(dbINFO2, CodeName::FlowControl))
            dbPrintf(dbINFO2, CodeName::FlowControl, "*** Capping to 60 FPS ***");
    }
}

bool Platform_c::ParseCommandLine(const CommandLine& commandLine)
{
    std::vector<std::string> names;
    std::vector<std::string> values;
    commandLine.GetAll(names, values);
    for (size_t i = 0; i < names.size(); ++i)
        UniversalConfig_t::SetString("args." + names[i], values[i]);
    if (commandLine.IsSet("autotest"))
        SetFlags(e_FlagAutoTest);
    if (commandLine.IsSet("novideo"))
        SetFlags(e_FlagNoVideo);
    // Each replaces the developer's registry choice for this run.
    if (const CommandLine::Arg* arg = commandLine.Find("datasetid"))
        projectconfig::SetDatasetIdOverride(arg->m_Value);
    if (const CommandLine::Arg* arg = commandLine.Find("projectid"))
        projectconfig::SetProjectIdOverride(arg->m_Value);
    if (const CommandLine::Arg* arg = commandLine.Find("locationid"))
        projectconfig::SetLocationIdOverride(arg->m_Value);
    return true;
}

bool Platform_c::StartLauncher()
{
    return false;
}

bool Platform_c::InitializeCore()
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The patch addresses of the HTTP manager and the resource cache settings");
    return true;
}

void Platform_c::InitializeSound() {}

void Platform_c::OnBeforeDemoMode() {}

bool Platform_c::StartDemoMode()
{
    // No demo file name exists before the command line brings one.
    return false;
}

void Platform_c::Restart() {}

std::string Platform_c::GetOSName()
{
    return {};
}

std::string Platform_c::GetOSVersion()
{
    return {};
}

std::string Platform_c::GetDeviceModelName()
{
    return {};
}

std::string Platform_c::GetDeviceName()
{
    return {};
}

int32_t Platform_c::GetDisplayCount()
{
    return 1;
}

void Platform_c::StartNativeLogin() {}

void Platform_c::StartWebBrowserLogin() {}

bool Platform_c::OnApplicationActivated()
{
    const uint32_t before = m_Flags.fetch_or(e_FlagApplicationActive, std::memory_order_acq_rel);
    if (before & e_FlagApplicationActive)
        return false;
    s_bApplicationActive = true;
    return true;
}

bool Platform_c::OnApplicationDeactivated()
{
    const uint32_t before = m_Flags.fetch_and(~uint32_t(e_FlagApplicationActive), std::memory_order_acq_rel);
    if (!(before & e_FlagApplicationActive))
        return false;
    s_bApplicationActive = false;
    return true;
}

void Platform_c::Terminate()
{
    SetFlags(e_FlagTerminate);
}

void Platform_c::OnFrameRendered() {}

uint32_t Platform_c::SetFlags(uint32_t mask)
{
    return m_Flags.fetch_or(mask, std::memory_order_acq_rel) | mask;
}

ServiceManager::InitializationStage& Platform_c::GetStage(InitialisationState state)
{
    switch (state)
    {
    case Rendering:
        return m_RenderingStage;
    case PostRendering:
        return m_PostRenderingStage;
    default:
        return m_PreRenderingStage;
    }
}

bool Platform_c::HasFrameSemaphores() const
{
    return m_pEngineDoneSemaphore && m_pRenderingDoneSemaphore && m_pSyncWindowSemaphore;
}

void Platform_c::AddProcessFunction(std::function<void()> function, const char* description)
{
    m_ProcessFunctions.push_back(ProcessFunction{std::move(function), description});
}

bool Platform_c::ProcessFrame()
{
    if (!m_bRunning)
        return false;
    auto passCompleteLists = [this]
    {
        while (m_InitialisationState < Running && GetStage(InitialisationState(m_InitialisationState)).IsComplete())
            ++m_InitialisationState;
    };
    passCompleteLists();
    if (m_InitialisationState < Running && m_bInitialisationOK)
    {
        if (!GetStage(InitialisationState(m_InitialisationState)).Initialize(1))
        {
            m_bInitialisationOK = false;
            m_ProcessFunctions.clear();
            Terminate();
        }
        passCompleteLists();
    }
    // Index-based: a process function may append further ones.
    for (size_t i = 0; i < m_ProcessFunctions.size(); ++i)
    {
        dbPrintf(dbINFO0, CodeName::Main, "%s", m_ProcessFunctions[i].m_Description);
        const std::function<void()> function = m_ProcessFunctions[i].m_Function;
        if (function)
            function();
    }
    if (GetFlags() & e_FlagTerminate)
        StopProcessing();
    PerformanceAnalyzer::GetThreadAnalyzer()->ProcessFrame();
    PerformanceAnalyzer::CollectEndedAnalyzers();
    return m_bRunning;
}

void Platform_c::Shutdown()
{
    while (!m_PostRenderingStage.Closedown(1))
    {
    }
    while (!m_RenderingStage.Closedown(1))
    {
    }
    while (!m_PreRenderingStage.Closedown(1))
    {
    }
    projectconfig::Shutdown();
}

std::string Platform_c::GetClientVersion()
{
    // The version record of the engine layer does not exist yet: no version is claimed.
    return {};
}

Platform_c* Platform_c::GetInstance()
{
    return s_pPlatform;
}

uint32_t Platform_c::GetMainThreadID()
{
    return s_MainThreadID;
}

bool Platform_c::IsMainThread()
{
    return GetCurrentThreadId() == s_MainThreadID;
}

int32_t Platform_c::GetFrameRateCap()
{
    return s_FrameRateCap;
}

bool Platform_c::IsApplicationActive()
{
    return s_bApplicationActive;
}

void Platform_c::ScheduleCoreServices()
{
    using ServiceManager::Schedule;
    Schedule<PreRenderingCore>(m_PreRenderingStage, Step<PreRenderingCore>(&PreRenderingInitCore));
    // A thread count of 0 or less makes the job manager use its default.
    Schedule<JobManager>(m_PreRenderingStage, [](void* buffer) { return ::new (buffer) JobManager(-1); });
    Schedule<platform::InputManagerConnection>(m_PreRenderingStage,
                                               Step<platform::InputManagerConnection>(&ConnectInputManager));
    Schedule<PreRenderingCore2>(m_PreRenderingStage, Step<PreRenderingCore2>(&StartJobWorkers));
    Schedule<PreRenderingCore3>(m_PreRenderingStage, Step<PreRenderingCore3>(&StartHTTPManager));
    Schedule<PreRenderingCore4>(m_PreRenderingStage, Step<PreRenderingCore4>(&StartInternetCheck));
    Schedule<platform::ProjectConfiguration>(m_PreRenderingStage,
                                             Step<platform::ProjectConfiguration>(&LoadProjectConfiguration));
    const std::string sources = UniversalConfig_t::GetStringAbsolute("Universe/ResourceSources", "");
    Schedule<ResourceManager>(m_PreRenderingStage,
                              [sources](void* buffer) -> ResourceManager*
                              {
                                  if (buffer != nullptr)
                                      HandleAssert("buffer == nullptr", "PavoCode/client/Platforms/Platform", __LINE__,
                                                   e_AssertSilent);
                                  return new ScheduledResourceManager(sources);
                              });
    Schedule<PreRenderingCore5>(m_PreRenderingStage, Step<PreRenderingCore5>(&InitializeCoreAndFrameFunctions));
}

void Platform_c::ScheduleEngineServices()
{
    using ServiceManager::Schedule;
    ServiceManager::InitializationStage& stage = m_PreRenderingStage;
    Schedule<PreRenderingEngine>(stage, Step<PreRenderingEngine>(&NotThereYetStep<k_EngineServices>));
    Schedule<PreRenderingEngine2>(stage, Step<PreRenderingEngine2>(&NotThereYetStep<k_ScriptCommands>));
    Schedule<PreRenderingEngine3>(stage, Step<PreRenderingEngine3>(&NotThereYetStep<k_StatMetadata>));
    Schedule<PreRenderingEngine4>(stage, Step<PreRenderingEngine4>(&EngineRegistrations));
    Schedule<PreRenderingEngine5>(stage, Step<PreRenderingEngine5>(&NotThereYetStep<k_EngineProject>));
    Schedule<PreRenderingEngine7>(stage, Step<PreRenderingEngine7>(&NotThereYetStep<k_GameServices>));
    Schedule<CorePathfinding::DynamicAStar::AStar>(stage);
    Schedule<PreRenderingEngine8>(stage, Step<PreRenderingEngine8>(&NotThereYetStep<k_StaticTables>));
    Schedule<PreRenderingEngine9>(stage, Step<PreRenderingEngine9>(&NotThereYetStep<k_FriendsList>));
    Schedule<ScaleformModuleWindows>(stage);
    Schedule<PreRenderingEngine10>(stage, Step<PreRenderingEngine10>(&EngineExpressionContext));
    Schedule<CommunityServerSignals>(stage, Step<CommunityServerSignals>(&NotThereYetStep<k_CommunityServer>));
    Schedule<PreRenderingEngine13>(stage, Step<PreRenderingEngine13>(&NotThereYetStep<k_DemoStart>));
}

void Platform_c::ScheduleRenderingServices()
{
    using ServiceManager::Schedule;
    Schedule<RenderingAll>(m_RenderingStage, Step<RenderingAll>(&Nothing));
    ServiceManager::InitializationStage& stage = m_PostRenderingStage;
    Schedule<ProjectChatServerInterface>(stage);
    Schedule<CoreSubstance>(stage);
    Schedule<FlowControlModule_t>(stage);
    Schedule<IngameGUI::GUISetup>(stage);
    Schedule<RenderingDispatcher>(stage);
    Schedule<Launcher>(stage, Step<Launcher>(&NotThereYetStep<k_Launcher>));
    Schedule<PostRenderingEngine1>(stage, Step<PostRenderingEngine1>(&NotThereYetStep<k_ClientStartup>));
    Schedule<PostRenderingCore>(stage, Step<PostRenderingCore>(&NotThereYetStep<k_FlowControlStartup>));
    Schedule<CoreProfile::FrameRateReporter>(stage, [](void* buffer)
                                             { return ::new (buffer) CoreProfile::FrameRateReporter("Engine", 60); });
}

// The engine teardown: what the engine steps set up goes, newest first.
PreRenderingEngine13::~PreRenderingEngine13()
{
    if (Ptr<ExpressionContext_c>& context = ClientExpressionContext())
    {
        ExpressionParser::RemoveContext(context.Get());
        context = nullptr;
    }
    LDBShutdown();
    ShutdownNetwork();
}

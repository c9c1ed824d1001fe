#include "PavoCode/client/Platforms/Platform.h"

#include "PavoCode/GUI/IngameGUI/GUISetup.h"
#include "PavoCode/GUI/IngameGUI/Targeting/TargetingGuiModules.h"
#include "PavoCode/Gamecode/Engine/Q7EngineClientProject.h"
#include "PavoCode/client/Client/Client.h"
#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/ErrorHandling/ClientBugReport.h"
#include "PavoCode/client/ExpressionNodes.h"
#include "PavoCode/client/Platforms/Linux/WindowSystem.h"
#include "PavoCode/client/Platforms/StageServices.h"
#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"
#include "PavoCode/client/ShellThreads.h"
#include "PavoCode/client/Sound/ProjectAudio.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Corvane/ModelComponent.h"
#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ScaleformModuleWindows.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Chat/ProjectChatServerInterface.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/EffectManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameMovement/BccUtils.h"
#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreEmotionFX/CoreEmotionFX.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreLogger/Logger.h"
#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CorePathfinding/DynamicAStar.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/FrameRateReporter.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/CoreProjectConfiguration/Location.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"
#include "EngineCode/CoreLibraries/CoreRenderingUtilities/DebugObjectCollector.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/HTTPManager.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/RDBServerSource.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/CoreLibraries/CoreSound/SoundEngine.h"
#include "EngineCode/CoreLibraries/CoreSubstance/CoreSubstance.h"

#include <SDL.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The C++ run time's per-module exit handlers (the program's own module is __dso_handle).
extern "C" void __cxa_finalize(void* dsoHandle);
extern "C" void* __dso_handle;

namespace
{
Platform_c* s_pPlatform = nullptr;
uint32_t s_MainThreadID = 0;
std::atomic<int32_t> s_FrameRateCap{0};
std::atomic<bool> s_bApplicationActive{false};
std::atomic<bool> s_bShutdownStarted{false};
std::atomic<bool> s_bTerminationRequested{false};
std::atomic<bool> s_bLogStarted{false};
std::atomic<bool> s_bFullFrame{true};
std::atomic<Platform_c::FrameStepObserver> s_FrameStepObserver{nullptr};
std::atomic<Platform_c::PreRenderingHook> s_PreRenderingHook{nullptr};
int32_t s_LargestAStarBufferSize = 0;
char** s_ProcessArguments = nullptr;
// The program's demo object, created with the platform; flow control and the rendering
// dispatcher are told of it.
DemoMode* s_pDemoMode = nullptr;

void InstallDemoMode(DemoMode* demo)
{
    s_pDemoMode = demo;
    FlowControlModule_t::SetDemoMode(demo);
    RenderingDispatcher::SetDemoMode(demo);
}
Platform_c::CommandLineValues s_CommandLineValues;

// A named step of the frame: a profiler zone that the frame-step observer also sees.
class FrameStep
{
public:
    FrameStep(uint32_t& cachedId, const char* name, CodeName::CodeNameEnum code) : m_Zone(cachedId, name, code)
    {
        if (Platform_c::FrameStepObserver observer = s_FrameStepObserver.load(std::memory_order_acquire))
            observer(name);
    }

private:
    ProfilerZone m_Zone;
};

#define PAVO_FRAME_STEP_JOIN2(a, b) a##b
#define PAVO_FRAME_STEP_JOIN(a, b) PAVO_FRAME_STEP_JOIN2(a, b)
// A step over the rest of the enclosing scope; each use keeps its own zone id per thread.
#define PAVO_FRAME_STEP(name, code)                                                                                    \
    static thread_local uint32_t PAVO_FRAME_STEP_JOIN(s_StepZone, __LINE__) = 0;                                       \
    FrameStep PAVO_FRAME_STEP_JOIN(frameStep, __LINE__)(PAVO_FRAME_STEP_JOIN(s_StepZone, __LINE__), name, code)

using ::platform::ReportNotThereYet;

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
    ProfilerZone zone(s_Zone, "PreRenderingInitCore", CodeName::Platform_Initialize);
    PerformanceAnalyzer::GetThreadAnalyzer()->SetName("MainThread");
    Client_t::GetInstance().SetClientVersion(String(Platform_c::GetClientVersion().c_str()));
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
    // Usage events go to the operators' collector only where one is configured (no default).
    const std::string collector = UniversalConfig_t::GetString("FunnelTrackerAddr", "");
    if (!collector.empty())
    {
        InitUsageEvents(String(collector.c_str()), String("client"), String("pc"));
        SendUsageEvent(String("started"));
    }
    return true;
}

// The input manager's "application terminating" asks for the same end as an interruption.
bool ConnectInputManager(Platform_c& platform)
{
    InputManager::GetInstance().SignalApplicationTerminating.Connect(&platform, &Platform_c::Terminate);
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
    HTTPManager_c* manager = HTTPManager_c::GetInstance();
    manager->Start();
    manager->SetClientName("Client");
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
    // The client object exists before its configuration is loaded into it.
    Client_t::GetInstance();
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

// The teleport history of bug reports: one entry per main dynel that stands on a playfield.
void RecordNewMainDynel()
{
    EngineInterface& engine = EngineInterface::Get();
    PlayfieldProxy playfield;
    const bool hasPlayfield = engine.GetClientCharacterPlayfield(playfield);
    Vector3 position;
    Quaternion rotation;
    engine.GetClientCharacterPlacement(position, rotation);
    ClientBugReport::OnNewMainDynel(hasPlayfield, playfield.GetModelID().GetInstance(), position.x, position.y,
                                    position.z);
}

bool EngineExpressionContext(Platform_c&)
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The message signals, the chat commands, the chat, the ignore system and the friend "
                                  "list");
    GlobalSignals::GetInstance().SignalNewMainDynel.ConnectStatic(&RecordNewMainDynel);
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
// The engine stage's demo step: a demo that the command line started begins here; nothing is
// recorded or played before.
bool BeginDemo(Platform_c&)
{
    if (s_pDemoMode != nullptr && s_pDemoMode->IsFileOpen())
        s_pDemoMode->Begin();
    return true;
}
constexpr char k_Launcher[] = "The launcher GUI module";

bool ClientStartup(Platform_c&)
{
    return ClientStartupStep();
}

// Flow control is a dependency of this step, so it exists here; without it the start-up fails
// instead of reaching the running state with no login machine.
bool FlowControlStartup(Platform_c&)
{
    FlowControlModule_t* flowControl = FlowControlModule_t::GetInstance();
    return flowControl != nullptr && flowControl->FlowControlStartupStep();
}

// "a:1,b,c:2:3,d:4" gives a=1 and d=4: every part with exactly one ':' is an entry.
std::map<std::string, std::string> ParseLoginData(const std::string& text)
{
    std::map<std::string, std::string> entries;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        const size_t colon = part.find(':');
        if (colon != std::string::npos && part.find(':', colon + 1) == std::string::npos)
            entries[part.substr(0, colon)] = part.substr(colon + 1);
        start = end + 1;
    }
    return entries;
}

// A password file is read only when nobody but its owner may read or write it.
bool ReadPrivateFile(const std::string& path, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 && info.st_size >= 0 &&
              info.st_size <= 4096;
    if (ok)
    {
        std::string buffer(size_t(info.st_size), '\0');
        size_t done = 0;
        while (done < buffer.size())
        {
            const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        buffer.resize(done);
        // The first line is the password.
        const size_t newline = buffer.find_first_of("\r\n");
        text = buffer.substr(0, newline);
    }
    close(fd);
    return ok;
}

// The auto-login password: the option "password", else the environment variable
// PAVO_PASSWORD, else the first line of the file named by "passwordfile" (mode 0600 or
// stricter; a file others may read is refused with a log line that names only the file).
std::string ReadAutoLoginPassword(const CommandLine& commandLine)
{
    if (const CommandLine::Arg* arg = commandLine.Find("password"))
        return arg->m_Value;
    if (const char* environment = std::getenv("PAVO_PASSWORD"))
        return environment;
    if (const CommandLine::Arg* arg = commandLine.Find("passwordfile"))
    {
        std::string password;
        if (ReadPrivateFile(arg->m_Value, password))
            return password;
        dbPrintf(dbCODEERROR, CodeName::Main,
                 "Password file '%s' not used: it must be a regular file that only its owner may read (mode 0600).",
                 arg->m_Value.c_str());
    }
    return {};
}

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
    ProfilerZone zone(s_Zone, "Platform_c::Platform_c", CodeName::Main);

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
    // A new platform is a new start: nothing of an earlier one's end carries over.
    s_bShutdownStarted.store(false, std::memory_order_release);
    s_bTerminationRequested.store(false, std::memory_order_release);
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
        ProfilerZone logZone(s_LogZone, "Platform_c::Platform_c dbInit", CodeName::Main);
        // The log's appenders exist once per process: a second platform (tests) keeps them,
        // unless the log was shut down in between (EndProcessForTesting).
        if (!s_bLogStarted.exchange(true))
            dbInit(3, false);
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

    // The session learns where the universe is before any link can be opened.
    Client_t::ApplyUniverseSettings();
    InstallDemoMode(PavoDemoMode::Create());
    platform::ReportMissingSubsystems();
}

Platform_c::~Platform_c()
{
    InstallDemoMode(nullptr);
    PavoDemoMode::Destroy();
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
    CommandLineValues& values = s_CommandLineValues;
    values = CommandLineValues();

    std::vector<std::string> names;
    std::vector<std::string> texts;
    commandLine.GetAll(names, texts);
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The password never becomes a setting: settings are dumped into logs and reports.
        if (names[i] == "password")
            continue;
        UniversalConfig_t::SetString("args." + names[i], texts[i]);
    }

    if (const CommandLine::Arg* arg = commandLine.Find("u"))
    {
        if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
            dbPrintf(dbIMPORTANT, CodeName::Main, "Setting universe from command line: %s", arg->m_Value.c_str());
        UniversalConfig_t::SetString("UniverseAddr", arg->m_Value);
        Client_t& client = Client_t::GetInstance();
        universe::UniverseLinkSettings settings = client.GetUniverseSettings();
        settings.m_ServerAddress = String(arg->m_Value.c_str());
        client.SetUniverseSettings(settings);
    }

    if (const CommandLine::Arg* arg = commandLine.Find("demorec"))
    {
        values.m_DemoFileName = arg->m_Value;
        if (!values.m_DemoFileName.empty())
            values.m_DemoMode = 1;
    }
    else if (const CommandLine::Arg* play = commandLine.Find("demoplay"))
    {
        values.m_DemoFileName = play->m_Value;
        if (!values.m_DemoFileName.empty())
            values.m_DemoMode = 2;
    }
    if (commandLine.IsSet("autotest"))
        SetFlags(e_FlagAutoTest);
    if (commandLine.IsSet("novideo"))
        SetFlags(e_FlagNoVideo);
    if (commandLine.IsSet("ignoreselfmd5"))
    {
        static std::atomic<bool> s_Reported{false};
        ReportNotThereYet(s_Reported, "The patcher's self-check switch");
    }
    if (const CommandLine::Arg* arg = commandLine.Find("username"))
        values.m_AutoLoginUserName = arg->m_Value;
    values.m_AutoLoginPassword = ReadAutoLoginPassword(commandLine);
    if (const CommandLine::Arg* arg = commandLine.Find("charslot"))
        values.m_AutoLoginCharSlot = int32_t(int16_t(uint16_t(uint32_t(arg->m_IntValue) & 0xFFFFu)));
    if (const CommandLine::Arg* arg = commandLine.Find("charname"))
        values.m_AutoLoginCharName = arg->m_Value;
    if (commandLine.IsSet("autoretrylogin"))
        values.m_bAutoRetryLogin = true;
    if (const CommandLine::Arg* arg = commandLine.Find("logindata"))
        values.m_LoginData = ParseLoginData(arg->m_Value);
    if (commandLine.IsSet("32bit"))
    {
        static std::atomic<bool> s_Reported{false};
        ReportNotThereYet(s_Reported, "Emulating the memory limits of a 32-bit system");
    }
    if (const CommandLine::Arg* arg = commandLine.Find("smoketest"))
    {
        values.m_bSmokeTest = true;
        values.m_SmokeTestName = arg->m_Value;
    }
    // Each replaces the developer's registry choice for this run.
    if (const CommandLine::Arg* arg = commandLine.Find("datasetid"))
        projectconfig::SetDatasetIdOverride(arg->m_Value);
    if (const CommandLine::Arg* arg = commandLine.Find("projectid"))
        projectconfig::SetProjectIdOverride(arg->m_Value);
    if (const CommandLine::Arg* arg = commandLine.Find("locationid"))
        projectconfig::SetLocationIdOverride(arg->m_Value);

    bool result = true;
    if (!commandLine.IsSet("verified"))
    {
        result = UniversalConfig_t::IsDeveloperUniverse();
        if (!result)
            return StartLauncher();
    }
    if (values.m_DemoMode != 0)
        return StartDemoMode();
    return result;
}

bool Platform_c::StartLauncher()
{
    return false;
}

bool Platform_c::InitializeCore()
{
    std::string patchAddress = UniversalConfig_t::GetString("ClientHttpPatchAddr", "");
    if (patchAddress.empty())
        patchAddress = UniversalConfig_t::GetString("HttpPatchAddr", "");
    std::string fallbackAddress = UniversalConfig_t::GetString("FallbackHttpPatchAddr", "");
    if (fallbackAddress.empty())
        fallbackAddress = UniversalConfig_t::GetString("ControlHttpPatchAddr", "");

    RDBServerSource* serverSource = RDBServerSource::GetInstance();
    if (serverSource != nullptr)
        serverSource->SetClientDescription(UniversalConfig_t::GetStringAbsolute("Universe/Owner", "") + " (Linux)" +
                                           " on" +
                                           UniversalConfig_t::GetStringAbsolute("Universe/Client/UniverseAddr", ""));

    const bool downloadLog = UniversalConfig_t::GetBool("EnableDownloadLog", false);
    ResourceManager* resourceManager = ResourceManager::GetInstance();
    if (!patchAddress.empty())
    {
        HTTPManager_c::GetInstance()->SetPatchAddresses(patchAddress, fallbackAddress);
        resourceManager->SetDownloadLog(downloadLog);
    }
    const int32_t cacheSize = UniversalConfig_t::GetInt("ResourceManagerCacheSize", -1);
    if (cacheSize >= 0)
        resourceManager->SetObjectCacheSize(cacheSize);
    if (serverSource != nullptr)
        serverSource->SetDownloadLog(downloadLog);
    return true;
}

void Platform_c::InitializeSound()
{
    static uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "Platform_c::InitializeSound", CodeName::Sound_Initialization);
    InitProjectSoundSystem();
    SoundEngine::GetInstance().SetVisemeName(0, "lip_neutral");
    VoiceControl& voice = VoiceControl::Get();
    voice.SetSwitches(false, false, false);
    voice.SetFloatSetting(1.0f);
    SoundInterfaceModule::Get().Initialize();
}

void Platform_c::OnBeforeDemoMode() {}

bool Platform_c::StartDemoMode()
{
    if (s_CommandLineValues.m_DemoFileName.empty())
        return false;
    PavoDemoMode* demo = PavoDemoMode::Create();
    InstallDemoMode(demo);
    demo->Start(s_CommandLineValues.m_DemoMode, String(s_CommandLineValues.m_DemoFileName.c_str()));
    // Recording and playback proper begin with the engine stage's demo step.
    return demo->IsFileOpen();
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
    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "Platform_c::Terminate");
    SetFlags(e_FlagTerminate);
}

void Platform_c::StopProcessing()
{
    if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "Platform_c::StopProcessing");
    m_bRunning.store(false, std::memory_order_release);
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

void Platform_c::ReleaseEngineDone()
{
    m_pEngineDoneSemaphore->Release();
}

void Platform_c::ReleaseRenderingDone()
{
    m_pRenderingDoneSemaphore->Release();
}

void Platform_c::ReleaseSyncWindow()
{
    m_pSyncWindowSemaphore->Release();
}

namespace
{
// Waits on `semaphore` inside its own zone. The frame statistics that would keep the time spent
// do not exist yet.
void TimedWait(Semaphore& semaphore, uint32_t& cachedId, const char* name)
{
    ProfilerZone zone(cachedId, name, CodeName::RenderingSync);
    semaphore.Wait();
}
} // namespace

void Platform_c::WaitForEngineDone()
{
    static thread_local uint32_t s_Zone = 0;
    TimedWait(*m_pEngineDoneSemaphore, s_Zone, "Platform_c::WaitForEngineDone");
}

void Platform_c::WaitForRenderingDone()
{
    static thread_local uint32_t s_Zone = 0;
    TimedWait(*m_pRenderingDoneSemaphore, s_Zone, "Platform_c::WaitForRenderingDone");
}

void Platform_c::WaitForSyncWindowDone()
{
    static thread_local uint32_t s_Zone = 0;
    TimedWait(*m_pSyncWindowSemaphore, s_Zone, "Platform_c::WaitForSyncWindowDone");
}

bool Platform_c::IsShutdownStarted()
{
    return s_bShutdownStarted.load(std::memory_order_acquire);
}

void Platform_c::RunProcessFunctions()
{
    // Index-based: a process function may append further ones.
    for (size_t i = 0; i < m_ProcessFunctions.size(); ++i)
    {
        if (dbShouldOutput(dbINFO0, CodeName::ProcessFrame))
            dbPrintf(dbINFO0, CodeName::ProcessFrame, "%s", m_ProcessFunctions[i].m_Description);
        const std::function<void()> function = m_ProcessFunctions[i].m_Function;
        if (function)
            function();
    }
}

void Platform_c::InitializeOneStep(ServiceManager::InitializationStage& stage)
{
    ShowSplashScreen();
    if (!stage.Initialize(1))
    {
        Terminate();
        m_ProcessFunctions.clear();
        m_bInitialisationOK.store(false, std::memory_order_release);
    }
}

void Platform_c::ShutdownStage(ServiceManager::InitializationStage& stage)
{
    for (;;)
    {
        ShowSplashScreen();
        if (stage.Closedown(1))
            break;
    }
}

void Platform_c::RunStageToEnd()
{
    const int32_t state = m_InitialisationState.load(std::memory_order_acquire);
    if (state < PreRendering || state > PostRendering)
    {
        HandleAssert("false", "PavoCode/client/Platforms/Platform", __LINE__, e_AssertSilent);
        return;
    }
    ServiceManager::InitializationStage& stage = GetStage(InitialisationState(state));
    if (IsInitialisationOK())
    {
        while (!stage.IsComplete())
        {
            ShowSplashScreen();
            if (!stage.Initialize(1))
            {
                m_ProcessFunctions.clear();
                m_bInitialisationOK.store(false, std::memory_order_release);
                break;
            }
        }
    }
    m_InitialisationState.store(state + 1, std::memory_order_release);
}

namespace
{
void CheckState(bool condition, const char* text, int line)
{
    if (!condition)
        HandleAssert(text, "PavoCode/client/Platforms/Platform", line, e_AssertSilent);
}
} // namespace

bool Platform_c::ProcessFrame()
{
    // In mode 1 a Running frame answers from the running flag as it was when the engine thread
    // handed its frame over: the engine thread may already be in its next frame and stop there.
    // A loop that looks at the live flag instead may end before that frame's hand-over is taken;
    // Shutdown takes it then.
    std::optional<bool> handedOverRunning;
    {
        static thread_local uint32_t s_Zone = 0;
        ProfilerZone zone(s_Zone, "Platform_c::ProcessFrame", CodeName::InFrame);
        RenderCommandInterface& rci = RenderCommandInterface::GetInstance();
        // In mode 1 the engine thread moves the shared state on by itself (to Running right
        // after the post-rendering list), so the main thread follows its own hand-over stage:
        // reading the shared state could skip the post-rendering hand-over and render a frame
        // on the third call.
        const int32_t state =
            m_ThreadingMode == 1 ? m_MainThreadState : m_InitialisationState.load(std::memory_order_acquire);
        switch (state)
        {
        case PreRendering:
            if (m_ThreadingMode == 1)
            {
                if (m_pEngineThread == nullptr)
                {
                    m_pEngineThread = new EngineThread(this);
                    m_pEngineThread->Start(false);
                }
                ReleaseSyncWindow();
                ReleaseRenderingDone();
                WaitForEngineDone();
                CheckState(GetInitialisationState() == Rendering,
                           "m_InitialisationState == InitialisationState::Rendering", __LINE__);
                m_MainThreadState = Rendering;
            }
            else if (!m_PreRenderingStage.IsComplete() && IsInitialisationOK())
            {
                InitializeOneStep(m_PreRenderingStage);
            }
            else if (IsInitialisationOK())
            {
                m_InitialisationState.store(Rendering, std::memory_order_release);
                if (m_ThreadingMode == 0 && m_pRenderThread == nullptr)
                {
                    m_pRenderThread = new RenderThread(this);
                    m_pRenderThread->Start(false);
                }
            }
            else
            {
                // A failed step in modes 0 and 2: nothing more can start, so the loop ends.
                StopProcessing();
            }
            break;
        case Rendering:
            if (m_ThreadingMode == 0)
            {
                WaitForRenderingDone();
                rci.SetEngineThread(s_MainThreadID);
                ResourceManager::SetEngineThread(GetCurrentThreadId());
                m_InitialisationState.store(PostRendering, std::memory_order_release);
            }
            else
            {
                RunStageToEnd();
                if (IsInitialisationOK())
                {
                    rci.SetRenderThread(s_MainThreadID);
                    ResourceManager::SetRenderThread(GetCurrentThreadId());
                    rci.SetMainThread(s_MainThreadID);
                    if (m_ThreadingMode == 2)
                    {
                        rci.SetEngineThread(s_MainThreadID);
                        ResourceManager::SetEngineThread(s_MainThreadID);
                    }
                }
                m_InitialisationState.store(PostRendering, std::memory_order_release);
                if (m_ThreadingMode == 1)
                {
                    m_MainThreadState = PostRendering;
                    ReleaseSyncWindow();
                    ReleaseRenderingDone();
                }
                else if (!IsInitialisationOK())
                {
                    StopProcessing();
                }
            }
            break;
        case PostRendering:
            if (m_ThreadingMode == 1)
            {
                WaitForEngineDone();
                CheckState(GetInitialisationState() == Running, "m_InitialisationState == InitialisationState::Running",
                           __LINE__);
                m_MainThreadState = Running;
                ReleaseSyncWindow();
                ReleaseRenderingDone();
            }
            else if (!m_PostRenderingStage.IsComplete() && IsInitialisationOK())
            {
                InitializeOneStep(m_PostRenderingStage);
            }
            else if (IsInitialisationOK())
            {
                m_InitialisationState.store(Running, std::memory_order_release);
                if (m_ThreadingMode == 0)
                    ReleaseEngineDone();
            }
            else
            {
                StopProcessing();
            }
            break;
        case Running:
            if (m_ThreadingMode == 1)
            {
                if (m_bEngineEndTaken)
                {
                    // The engine thread hands no more frames over; only Shutdown goes on.
                    handedOverRunning = false;
                    break;
                }
                JobManager::ProcessRenderJobs(0);
                WaitForEngineDone();
                if (m_bEngineFramesEnded.load(std::memory_order_acquire))
                {
                    // Not a frame: the engine thread has left its frame loop and waits for the
                    // shutdown. Releasing the frame semaphores now would let it take them as the
                    // shutdown's and close its lists out of order.
                    m_bEngineEndTaken = true;
                    handedOverRunning = false;
                    break;
                }
                handedOverRunning = IsRunning();
                rci.RCI_ExecuteCommandQueue();
                ReleaseSyncWindow();
                rci.RCI_Render();
                OnFrameRendered();
                ReleaseRenderingDone();
            }
            else
            {
                RunProcessFunctions();
                TerminateOnInterruption();
                if (GetFlags() & e_FlagTerminate)
                    StopProcessing();
            }
            break;
        default:
            break;
        }
    }
    watchdog::Pulse();
    PerformanceAnalyzer::GetThreadAnalyzer()->ProcessFrame();
    PerformanceAnalyzer::CollectEndedAnalyzers();
    return handedOverRunning.has_value() ? *handedOverRunning : IsRunning();
}

void Platform_c::TerminateOnInterruption()
{
    // SIGINT and SIGTERM ask for the same end as the game's own quit.
    if ((IsShutdownRequested() || IsTerminationRequested()) && !(GetFlags() & e_FlagTerminate))
        Terminate();
}

void Platform_c::EndProcessForTesting()
{
    dbShutdown();
    // The log's output gate is open at the start of a process.
    dbSetEnabled(true);
    s_bLogStarted.store(false);
}

void Platform_c::RequestTermination()
{
    s_bTerminationRequested.store(true, std::memory_order_release);
}

bool Platform_c::IsTerminationRequested()
{
    return s_bTerminationRequested.load(std::memory_order_acquire);
}

void Platform_c::RenderingProcessCore()
{
    static thread_local uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "Platform_c::RenderingProcessCore", CodeName::RenderingSync);
    RenderCommandInterface& rci = RenderCommandInterface::GetInstance();
    if (m_ThreadingMode == 0 || m_ThreadingMode == 1)
    {
        WaitForRenderingDone();
        rci.RunEngineCallbacks();
        TerminateOnInterruption();
        if (GetFlags() & e_FlagTerminate)
            StopProcessing();
        ModelComponent::ReleaseDeferred();
        rci.PreSyncSignal.Emit();
        ReleaseEngineDone();
        WaitForSyncWindowDone();
        rci.PostSyncSignal.Emit();
    }
    else if (m_ThreadingMode == 2)
    {
        JobManager::ProcessRenderJobs(0);
        rci.PreSyncSignal.Emit();
        rci.RCI_ExecuteCommandQueue();
        rci.RCI_Render();
        rci.RunEngineCallbacks();
        ModelComponent::ReleaseDeferred();
        OnFrameRendered();
        rci.PostSyncSignal.Emit();
    }
}

void Platform_c::Shutdown()
{
    switch (m_ThreadingMode)
    {
    case 0:
        WaitForRenderingDone();
        s_bShutdownStarted.store(true, std::memory_order_release);
        ReleaseEngineDone();
        ShutdownStage(m_PostRenderingStage);
        ReleaseEngineDone();
        // The render thread releases rendering-done once when it takes the shutdown and once
        // when its list is gone: waiting only once would destroy the pre-rendering list while
        // the rendering list is still being destroyed.
        WaitForRenderingDone();
        WaitForRenderingDone();
        ShutdownStage(m_PreRenderingStage);
        ReleaseEngineDone();
        if (m_pRenderThread != nullptr)
        {
            m_pRenderThread->Stop();
            delete m_pRenderThread;
            m_pRenderThread = nullptr;
        }
        break;
    case 1:
        if (m_pEngineThread == nullptr)
        {
            // The loop never started the engine thread: nothing was created on it.
            s_bShutdownStarted.store(true, std::memory_order_release);
            ShutdownStage(m_RenderingStage);
            break;
        }
        // The engine thread stops the running flag by itself (a failed start-up, a termination
        // seen in its frame), so the main loop may end before the main thread has taken every
        // start-up and frame hand-over the engine thread made: take them now, up to the engine
        // thread's last one, or every later wait of both threads would be off by one (the lists
        // would close out of order and the engine thread would never end).
        while (m_MainThreadState != Running)
            ProcessFrame();
        while (!m_bEngineEndTaken)
            ProcessFrame();
        s_bShutdownStarted.store(true, std::memory_order_release);
        ReleaseSyncWindow();
        ReleaseRenderingDone();
        WaitForEngineDone();
        ShutdownStage(m_RenderingStage);
        ReleaseSyncWindow();
        ReleaseRenderingDone();
        WaitForEngineDone();
        m_pEngineThread->Stop();
        delete m_pEngineThread;
        m_pEngineThread = nullptr;
        break;
    case 2:
        s_bShutdownStarted.store(true, std::memory_order_release);
        ShutdownStage(m_PostRenderingStage);
        ShutdownStage(m_RenderingStage);
        ShutdownStage(m_PreRenderingStage);
        break;
    default:
        break;
    }
    projectconfig::Shutdown();
}

void Platform_c::ShowSplashScreen()
{
    if (GetInitialisationState() != PreRendering || m_pSplashWindow != nullptr)
        return;
    // The thread that runs the pre-rendering list owns the window system from here on.
    if (!windowsystem::IsStarted())
    {
        static std::atomic<bool> s_Failed{false};
        if (s_Failed.load())
            return;
        // Without a display SDL's video start fails anyway (and keeps its error text forever).
        const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        if (!hasDisplay || !windowsystem::Start())
        {
            if (!s_Failed.exchange(true))
                dbPrintf(dbCODEWARNING, CodeName::Main, "No display for the splash screen: %s",
                         hasDisplay ? SDL_GetError() : "no display is set");
            return;
        }
    }
    m_pSplashWindow = SDL_CreateWindow("Splash Screen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 360,
                                       SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
    if (m_pSplashWindow == nullptr)
        return;
    char path[1024];
    if (!IOFile::ResolvePath(path, sizeof(path), "SplashSquare.bmp", 0))
        return;
    SDL_Surface* bitmap = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
    if (bitmap == nullptr)
        return;
    if (SDL_Surface* surface = SDL_GetWindowSurface(m_pSplashWindow))
    {
        SDL_Rect area{0, 0, 640, 360};
        SDL_BlitSurface(bitmap, nullptr, surface, &area);
        SDL_UpdateWindowSurface(m_pSplashWindow);
    }
    SDL_FreeSurface(bitmap);
}

void Platform_c::CloseSplashScreen()
{
    if (m_pSplashWindow != nullptr)
    {
        SDL_DestroyWindow(m_pSplashWindow);
        m_pSplashWindow = nullptr;
    }
}

uint32_t Platform_c::GetPumpThreadID()
{
    return windowsystem::GetPumpThreadID();
}

void Platform_c::FrameProcessCore()
{
    PAVO_FRAME_STEP("Platform_c::FrameProcessCore", CodeName::Platform_ProcessFrame);
    AdvanceCreationTag();
    {
        PAVO_FRAME_STEP("g_ResourceManager->RunFrame()", CodeName::GameCode);
        ResourceManager::GetInstance()->RunFrame();
    }
    if (!IsFullFrame())
        return;
    {
        DemoMode* demo = s_pDemoMode;
        if (demo != nullptr && demo->IsFileOpen())
        {
            PAVO_FRAME_STEP("DemoMode::Update()", CodeName::GameCode);
            demo->Update();
        }
    }
    DeltaTimer::GetInstance().Update();
    const float frameTime = DeltaTimer::GetInstance().GetDeltaTime();
    BccUtils_c::UpdateMovement(nullptr, frameTime);
    SoundEngine& sound = SoundEngine::GetInstance();
    {
        PAVO_FRAME_STEP("Wait For SoundEngine", CodeName::GameCode);
        sound.Lock();
    }
    {
        PAVO_FRAME_STEP("Client_t::Run()", CodeName::GameCode);
        // Every drain of the links' queues is bounded by one second.
        Client_t::GetInstance().Run(1000000);
    }
    {
        PAVO_FRAME_STEP("EMotionFX Stuff", CodeName::GameCode);
        CoreEmotionFX::GetInstance().Run(frameTime);
    }
    {
        PAVO_FRAME_STEP("Client_t::GetInstance().FrameProcess()", CodeName::GameCode);
        Client_t::GetInstance().FrameProcess();
    }
    {
        PAVO_FRAME_STEP("FlowControlModule_t::FrameProcess()", CodeName::GameCode);
        // Reports "s_pcInstance" itself when flow control does not exist.
        if (FlowControlModule_t* flowControl = FlowControlModule_t::GetInstance())
            flowControl->FrameProcess();
    }
    {
        PAVO_FRAME_STEP("Q7EngineClientProject::FrameProcess()", CodeName::GameCode);
        Q7EngineClientProject::FrameProcessor(frameTime);
    }
    {
        PAVO_FRAME_STEP("EventTimer::Process()", CodeName::GameCode);
        EventTimer::ProcessAll();
    }
    {
        PAVO_FRAME_STEP("ScaleForm", CodeName::GameCode);
        ScaleformModuleWindows::AdvanceMovies(frameTime);
    }
    {
        PAVO_FRAME_STEP("TargetingGuiModules::FrameProcess", CodeName::GameCode);
        TargetingGuiModules::FrameProcess(frameTime);
    }
    {
        PAVO_FRAME_STEP("SoundInterfaceModule::UpdateSoundSystems", CodeName::GameCode);
        SoundInterfaceModule::Get().UpdateSoundSystems(frameTime);
    }
    {
        PAVO_FRAME_STEP("EffectManager:FrameProcess()", CodeName::GameCode);
        EffectManager::FrameProcess();
    }
    {
        PAVO_FRAME_STEP("DebugObjectCollector::FrameProcess()", CodeName::GameCode);
        DebugObjectCollector::FrameProcess();
    }
    sound.Unlock();
    InputManager::GetInstance().UpdateVirtualPointer();
    CheckAStarBufferSize(CorePathfinding::DynamicAStar::AStar::GetVisitedNodeBufferSize());
}

void Platform_c::CheckAStarBufferSize(int32_t size)
{
    if (size > s_LargestAStarBufferSize)
    {
        if (dbShouldOutput(dbCODEWARNING, CodeName::Pathfinder))
            dbPrintf(dbCODEWARNING, CodeName::Pathfinder, "A* visited node buffer size increased: %d => %d",
                     s_LargestAStarBufferSize, size);
        s_LargestAStarBufferSize = size;
    }
}

void Platform_c::ResetAStarBufferSize()
{
    s_LargestAStarBufferSize = 0;
}

void Platform_c::SetFullFrame(bool full)
{
    s_bFullFrame.store(full, std::memory_order_relaxed);
}

bool Platform_c::IsFullFrame()
{
    return s_bFullFrame.load(std::memory_order_relaxed);
}

const Platform_c::CommandLineValues& Platform_c::GetCommandLineValues()
{
    return s_CommandLineValues;
}

void Platform_c::SetFrameStepObserver(FrameStepObserver observer)
{
    s_FrameStepObserver.store(observer, std::memory_order_release);
}

void Platform_c::SetPreRenderingHook(PreRenderingHook hook)
{
    s_PreRenderingHook.store(hook, std::memory_order_release);
}

void Platform_c::RunPreRenderingHook()
{
    if (const PreRenderingHook hook = s_PreRenderingHook.load(std::memory_order_acquire))
        hook();
}

void Platform_c::SetProcessArguments(int32_t, char** argv)
{
    s_ProcessArguments = argv;
}

char** Platform_c::GetProcessArguments()
{
    return s_ProcessArguments;
}

void Platform_c::ExitProcess(int32_t exitCode)
{
    dbFlushAppenders();
    std::fflush(nullptr);
    // After the orderly teardown no other thread lives: our own exit handlers (the static
    // destructors of the program and the memory manager's teardown, all registered with the
    // program's own module handle) run, newest first. The exit handlers of shared libraries do
    // not: the browser library's, set up on the window thread, abort when run on this one after
    // its window and state are gone. Without the orderly end threads may still run and nothing
    // is destroyed under them.
    if (CoreMemoryManager::IsOrderlyEndMarked())
    {
        __cxa_finalize(&__dso_handle);
        std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
        // The leak check is one of the handlers skipped here; it runs now (and ends the process
        // with its own code when it finds leaks).
        __lsan_do_leak_check();
#endif
    }
    _exit(exitCode);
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
    Schedule<PreRenderingEngine13>(stage, Step<PreRenderingEngine13>(&BeginDemo));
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
    Schedule<PostRenderingEngine1>(stage, Step<PostRenderingEngine1>(&ClientStartup));
    Schedule<PostRenderingCore>(stage, Step<PostRenderingCore>(&FlowControlStartup));
    Schedule<CoreProfile::FrameRateReporter>(stage, [](void* buffer)
                                             { return ::new (buffer) CoreProfile::FrameRateReporter("Engine", 60); });
}

// The shutdown of the step that started flow control's login machine, on the frame thread: the
// patch downloads stop, the pooled stream blocks go back to their pool, the animation service
// swaps its pending lists on its home thread and the client goes (its links closed first).
PostRenderingCore::~PostRenderingCore()
{
    HTTPManager_c::GetInstance()->Stop();
    BinaryStreamData::ReleaseFreeBuffers();
    CoreEmotionFX::GetInstance().SwapPendingLists();
    if (Client_t::Exists())
    {
        Client_t::GetInstance().Shutdown();
        Client_t::DestroyInstance();
    }
}

// The slot of the input manager's application-terminating signal goes with its step.
platform::InputManagerConnection::~InputManagerConnection()
{
    if (Platform_c* platform = Platform_c::GetInstance())
        InputManager::GetInstance().SignalApplicationTerminating.Disconnect(platform, &Platform_c::Terminate);
}

RenderingAll::~RenderingAll()
{
    RenderCommandInterface::GetInstance().Shutdown();
    // Nothing more is recorded or played once the renderer is gone.
    if (PavoDemoMode* demo = PavoDemoMode::GetInstance())
        demo->Close();
}

// The engine teardown: what the engine steps set up goes, newest first.
PreRenderingEngine13::~PreRenderingEngine13()
{
    // Runs on the frame thread. Requests still in the resource manager's queues are worked off
    // first, then the queued jobs run (they may use resources) and the timers stop, before the
    // services they may use are closed down.
    ResourceManager* resourceManager = ResourceManager::GetInstance();
    while (resourceManager->HasPendingRequests())
    {
        resourceManager->RunFrame();
        sched_yield();
    }
    if (JobManager::IsInitialized())
        JobManager::ProcessEngineJobs(-1);
    // The session ends with the engine, before the network and the services its links use: its
    // links close before the client that owns them is deleted.
    Client_t::GetInstance().Shutdown();
    Client_t::DestroyInstance();
    ClientShutdownStep();
    EventTimer::StopAll();
    if (Ptr<ExpressionContext_c>& context = ClientExpressionContext())
    {
        ExpressionParser::RemoveContext(context.Get());
        context = nullptr;
    }
    LDBShutdown();
    ShutdownNetwork();
    // Finishes the request in progress and drops what is still queued; nothing else pushes now.
    ResetUsageEvents();
    HTTPPusher::Shutdown();
}

void platform::ReportNotThereYet(std::atomic<bool>& reported, const char* text)
{
    if (!reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Platform_Initialize, "%s is not there yet.\n", text);
}

const char* platform::GetMissingSubsystems()
{
    // The subsystems whose narrow interfaces run their null behaviour in this build; each says
    // so again at INFO2 when first used. Keep in step with the stand-ins.
    return "the renderer, sound and voice chat, the Flash UI and the GUI toolkit with its modules and "
           "preferences, the in-game and targeting GUI, the engine layer (playfields, characters, stats, "
           "movement, animation, models, effects, debug objects, the game clock and environment), the game "
           "project with its script commands, stat metadata, registries and static tables, the session and its "
           "server links (login cache, chat, community and friends list), the patcher and patch downloads, the "
           "resource database, path-finding, procedural textures, the launcher GUI, Steam and the keyboard "
           "display";
}

void platform::ReportMissingSubsystems()
{
    dbPrintf(dbIMPORTANT, CodeName::Platform_Initialize, "Not there yet in this build (stand-ins run instead): %s.\n",
             GetMissingSubsystems());
}

#pragma once
// The service manager: creates the program's long-lived singletons (services) in dependency
// order, finds them by type or by interface, and closes them down newest first.
//
// - A service is a class whose single instance lives in a StaticPtr holder g_<Class>Instance.
//   It declares QV_SERVICE_MANAGER_SERVICE_DECLARATION(Class) in its class body and one of the
//   two QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR macros in its source
//   file; dependencies and interfaces are declared with QV_SERVICE_MANAGER_DEPENDENCY,
//   QV_SERVICE_MANAGER_NON_MANAGED_DEPENDENCY and QV_SERVICE_MANAGER_INTERFACE. All of these
//   register themselves while static constructors run (see ServiceCatalog.h).
// - ServiceContext holds the live instances in the order their creation began, under a fair
//   reader-writer lock. Creation and closedown functions run without the lock, so they may use
//   the service manager themselves. One global context exists; it closes what is still alive,
//   newest first, when it is destroyed at exit.
// - servicemanager::Initialize creates a service after its dependencies, depth first, and
//   refuses (with log lines) a request that would close a cycle on the calling thread.
// - InitializationStage is a schedule of such requests that start-up runs a few per frame and
//   rewinds at shutdown; StartupStages is the three-stage start-up of the client.
//
// Threads: lookups and closedown from any thread. Creation of one service must not race a
// second request for the same service on another thread (it is reported as a cycle rather than
// waited for). The one-time flags of the accessors expect start-up on one thread.

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/zrVector.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceCatalog.h"

#include <tbb/queuing_rw_mutex.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <string>
#include <typeinfo>

namespace servicemanager
{
// Its type tells ServiceContext::ClosedownFrom to close everything.
struct ClosedownAllDummyType
{
};
// The cast a lookup reports when it found the service itself rather than one of its interfaces.
void* NoCast(void* instance);
} // namespace servicemanager

namespace ServiceManager
{
class ServiceContext
{
public:
    enum class State : int32_t
    {
        Constructing = 0,
        Initialized = 1,
        ClosingDown = 2,
    };

    struct ServiceInstanceRecord
    {
        TypeId type;
        ClosedownFunction closedown;
        void* instance; // null while being created
        State state;
        servicecatalog::InterfaceRegistration* interfaces;
    };

    using InstanceStack = zrVector_x<ServiceInstanceRecord, 4>;

    // Allocates nothing.
    ServiceContext();
    // Closes every service still alive, newest first.
    ~ServiceContext();
    ServiceContext(const ServiceContext&) = delete;
    ServiceContext& operator=(const ServiceContext&) = delete;

    // The first record of exactly `type` (cast NoCast), else the first whose interfaces name it
    // (that interface's cast); End with a null cast when none. The caller holds the lock.
    InstanceStack::iterator Find(TypeId type, CastFunction* o_castToInterface);

    // The live instance of a service or interface, converted by the interface's cast; null when
    // none is alive. Takes the lock shared.
    void* GetServiceInstance(TypeId type);

    // Creates one service unless a record of it exists. `o_alreadyInitialized` (optional) tells
    // whether an initialised record was there. False when creation returned null (no record
    // is left behind); true when a record already existed.
    bool Initialize(TypeId type, CreateFunction create, ClosedownFunction closedown,
                    const PlacementConstruct& placementConstruct, servicecatalog::InterfaceRegistration* interfaces,
                    bool* o_alreadyInitialized);

    // Closes one initialised service (by its own type; an interface is reported and closed).
    void Closedown(TypeId type);
    // Closes `type` and every service whose creation began after it, newest first;
    // ClosedownAllDummyType closes everything. Stops at a newest record that is still being
    // created or closed (its closedown would do nothing).
    void ClosedownFrom(TypeId type);

    // Live records, for diagnostics; takes the lock shared.
    uint32_t GetInstanceCount();

private:
    tbb::queuing_rw_mutex m_Lock;
    InstanceStack m_InstanceStack;
};

// The global context, made on first call and destroyed at exit.
ServiceContext* GetGlobalServiceContext();

// Creates `type` (a service or an interface) after its dependencies. `o_firstInitializedType`
// (optional) is reset to NoType and receives the first service this call actually created.
bool Initialize(ServiceContext* context, TypeId type, const PlacementConstruct& placementConstruct,
                TypeId* o_firstInitializedType);
void Closedown(ServiceContext* context, TypeId type);

// A schedule of service requests run a few at a time and rewound in reverse.
class InitializationStage
{
public:
    struct ScheduleEntry
    {
        TypeId type;
        PlacementConstruct placementConstruct; // emptied once the entry has run
        TypeId firstInitializedType;           // NoType until the entry has run
    };

    // The global context.
    explicit InitializationStage(bool closedownOnDestroy);
    InitializationStage(ServiceContext* context, bool closedownOnDestroy);
    // With the flag set, rewinds every entry that has run.
    ~InitializationStage();
    InitializationStage(const InitializationStage&) = delete;
    InitializationStage& operator=(const InitializationStage&) = delete;

    void Schedule(TypeId type, PlacementConstruct placementConstruct);
    template <typename T> void Schedule(std::function<T*(void*)> placementConstruct = {})
    {
        PlacementConstruct erased;
        if (placementConstruct)
            erased = [construct = std::move(placementConstruct)](void* storage) -> void* { return construct(storage); };
        Schedule(&typeid(T), std::move(erased));
    }

    // Runs up to `count` further entries in order. False at the first that fails: it stays
    // next, keeps its callable and is retried by a later call. True when all ran (also for none).
    bool Initialize(uint32_t count);
    // Rewinds up to `count` entries, newest first, each closing the first service it created
    // and everything created after it. True when no entry that has run is left.
    bool Closedown(uint32_t count);

    bool IsComplete() const { return m_NextIndex >= m_Schedule.Size(); }
    uint32_t GetNextIndex() const { return m_NextIndex; }
    uint32_t GetEntryCount() const { return m_Schedule.Size(); }
    const ScheduleEntry& GetEntry(uint32_t index) const { return m_Schedule[index]; }

private:
    ServiceContext* m_Context;
    zrVector_x<ScheduleEntry, 8> m_Schedule;
    uint32_t m_NextIndex;
    bool m_ClosedownOnDestroy;
};

// The client's staged start-up: pre-rendering, rendering and post-rendering schedules, run in
// that order one entry per frame (or a whole stage at once), and rewound in the reverse order at
// shutdown. The stages do not close down on destruction: Shutdown does.
class StartupStages
{
public:
    enum Stage : uint32_t
    {
        PreRendering = 0,
        Rendering = 1,
        PostRendering = 2,
        StageCount = 3,
    };

    StartupStages();
    InitializationStage& Get(Stage stage) { return *m_Stages[stage]; }

    // One frame's step: the current stage's next entry, or the rest of the stage with
    // `wholeStage`; moves on when the stage is complete. True once every stage is complete.
    bool ProcessFrame(bool wholeStage = false);
    bool IsComplete() const { return m_Current >= StageCount; }
    // Rewinds post-rendering, rendering and pre-rendering, one entry at a time, each until it has
    // nothing left to close.
    void Shutdown();

private:
    InitializationStage m_PreRendering;
    InitializationStage m_Rendering;
    InitializationStage m_PostRendering;
    InitializationStage* m_Stages[StageCount];
    uint32_t m_Current;
};

// Typed forms.
template <typename T>
bool Initialize(ServiceContext* context, std::function<T*(void*)> placementConstruct = {},
                TypeId* o_firstInitializedType = nullptr)
{
    PlacementConstruct erased;
    if (placementConstruct)
        erased = [construct = std::move(placementConstruct)](void* storage) -> void* { return construct(storage); };
    return Initialize(context, &typeid(T), erased, o_firstInitializedType);
}
template <typename T> void Closedown(ServiceContext* context)
{
    Closedown(context, &typeid(T));
}
template <typename T> void Schedule(InitializationStage& stage, std::function<T*(void*)> placementConstruct = {})
{
    stage.Schedule<T>(std::move(placementConstruct));
}

namespace detail
{
inline constexpr const char* k_ServiceManagerFile = "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager";
void CheckContext(ServiceContext* context, const char* file, int32_t line);
void ReportMissingInstance(TypeId type, int32_t line);
// `className` is the class name without namespace (the body of the texts); `qualifiedName` the
// namespace-qualified name that, followed by "::CreateServiceInstance", names the function.
void ReportMissingDefaultConstructor(const char* className, const char* qualifiedName, const char* file, int32_t line);
void WarnForeignBuffer(const char* className, const char* qualifiedName, const char* macroName);

// The qualified name of a registration: the optional text when given and not empty, else the
// class name (a service in the global namespace).
constexpr const char* QualifiedServiceName(const char* className, const char* qualifiedName = "")
{
    return qualifiedName != nullptr && qualifiedName[0] != '\0' ? qualifiedName : className;
}

// The body of every generated CreateServiceInstance.
template <typename T, bool HasDefaultConstructor>
void* CreateInHolder(StaticPtr<T>& holder, ServiceContext* context, const PlacementConstruct& placementConstruct,
                     const char* className, const char* qualifiedName, const char* macroName, const char* file,
                     int32_t line)
{
    CheckContext(context, file, line);
    T* instance = nullptr;
    if (!placementConstruct && HasDefaultConstructor)
    {
        if constexpr (HasDefaultConstructor)
            instance = holder.Construct();
    }
    else
    {
        // Without a construction function nothing can be built: the request is reported and
        // answers null (the context removes the record) instead of throwing out of a start-up step.
        if (!placementConstruct)
            ReportMissingDefaultConstructor(className, qualifiedName, file, line);
        else
            instance = holder.Construct(std::function<T*(void*)>(
                [&placementConstruct](void* storage) { return static_cast<T*>(placementConstruct(storage)); }));
    }
    if (!holder.m_Initialized)
        HandleAssert("m_Initialized", file, line, e_AssertSilent);
    if (instance != nullptr && static_cast<void*>(instance) != static_cast<void*>(holder.m_Storage))
        WarnForeignBuffer(className, qualifiedName, macroName);
    return instance;
}

// The body of every generated destroy function.
template <typename T>
void DestroyHolder(StaticPtr<T>& holder, void* instance, const char* instanceCheckText, const char* file, int32_t line)
{
    if (!holder.m_Initialized)
        HandleAssert("m_Initialized", file, line, e_AssertSilent);
    if (instance != static_cast<void*>(holder.m_Storage))
    {
        HandleAssert(instanceCheckText, file, line, e_AssertSilent);
        // The instance was built elsewhere by its creator's callable: the holder's storage
        // holds no object, so no destructor may run on it.
        holder.m_Initialized = false;
        return;
    }
    if (holder.m_Initialized)
        holder.Destroy();
}
} // namespace detail

// The service's instance; creates it just in time the first time it is asked for (one-time
// flag, start-up thread). A service whose creation failed is reported on every call.
template <typename T> T& GetService(ServiceContext* context = GetGlobalServiceContext())
{
    detail::CheckContext(context, detail::k_ServiceManagerFile, 133);
    static bool s_Requested = false;
    if (!s_Requested)
    {
        s_Requested = true;
        Initialize(GetGlobalServiceContext(), &typeid(T), PlacementConstruct(), nullptr);
    }
    return T::GetServiceHolder().Get();
}

// The live instance of a service or an interface, without creating anything; null (reported)
// when none is alive.
template <typename T> T* GetInstance(ServiceContext* context = GetGlobalServiceContext())
{
    void* instance = context ? context->GetServiceInstance(&typeid(T)) : nullptr;
    if (instance == nullptr)
        detail::ReportMissingInstance(&typeid(T), 113);
    return static_cast<T*>(instance);
}
} // namespace ServiceManager

// In the class body of a service.
#define QV_SERVICE_MANAGER_SERVICE_DECLARATION(ClassName)                                                              \
public:                                                                                                                \
    static void* CreateServiceInstance(::ServiceManager::ServiceContext* context,                                      \
                                       const ::ServiceManager::PlacementConstruct& placementConstruct);                \
    static ::StaticPtr<ClassName>& GetServiceHolder();

// Stringifies the optional qualified name; "" when none was given.
#define QV_SERVICE_MANAGER_INTERNAL_NAME_TEXT(...) #__VA_ARGS__

// The optional last argument is the class's fully qualified name without the leading "::"
// (`CoreProfile::FrameRateReporter` for the class FrameRateReporter written inside namespace
// CoreProfile). The texts of the generated functions name the function with it; it must denote
// the class itself, which is checked at compile time.
#define QV_SERVICE_MANAGER_INTERNAL_SINGLETON_BODY(ClassName, HasDefault, MacroName, ...)                              \
    __VA_OPT__(static_assert(::std::is_same_v<ClassName, ::__VA_ARGS__>,                                               \
                             "the qualified name must name the service class itself");)                                \
    constinit ::StaticPtr<ClassName> g_##ClassName##Instance;                                                          \
    ::StaticPtr<ClassName>& ClassName::GetServiceHolder()                                                              \
    {                                                                                                                  \
        return g_##ClassName##Instance;                                                                                \
    }                                                                                                                  \
    void* ClassName::CreateServiceInstance(::ServiceManager::ServiceContext* context,                                  \
                                           const ::ServiceManager::PlacementConstruct& placementConstruct)             \
    {                                                                                                                  \
        return ::ServiceManager::detail::CreateInHolder<ClassName, HasDefault>(                                        \
            g_##ClassName##Instance, context, placementConstruct, #ClassName,                                          \
            ::ServiceManager::detail::QualifiedServiceName(#ClassName,                                                 \
                                                           QV_SERVICE_MANAGER_INTERNAL_NAME_TEXT(__VA_ARGS__)),        \
            MacroName, __FILE__, __LINE__);                                                                            \
    }                                                                                                                  \
    static void ServiceManagerDestroy##ClassName(void* instance)                                                       \
    {                                                                                                                  \
        ::ServiceManager::detail::DestroyHolder(                                                                       \
            g_##ClassName##Instance, instance, "instance == &((g_" #ClassName "Instance).Get())", __FILE__, __LINE__); \
    }                                                                                                                  \
    static ::servicecatalog::DefinitionRegistration g_##ClassName##DefinitionRegistration(                             \
        typeid(ClassName), &ClassName::CreateServiceInstance, &ServiceManagerDestroy##ClassName)

// In the source file of a service with a default constructor; optionally followed by the
// qualified class name when the class lives in a namespace.
#define QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(ClassName, ...)                                \
    QV_SERVICE_MANAGER_INTERNAL_SINGLETON_BODY(                                                                        \
        ClassName, true, "QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR", __VA_ARGS__)

// In the source file of a service without one: it can only be created with a callable. The
// optional qualified name as above.
#define QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(ClassName, ...)                \
    QV_SERVICE_MANAGER_INTERNAL_SINGLETON_BODY(                                                                        \
        ClassName, false, "QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT",           \
        __VA_ARGS__)

// `ClassName` needs `DependencyName` (a service or interface) created first.
#define QV_SERVICE_MANAGER_DEPENDENCY(ClassName, DependencyName)                                                       \
    static ::servicecatalog::DependencyRegistration g_##ClassName##DependsOn##DependencyName(                          \
        typeid(ClassName), typeid(DependencyName), true)

// `ClassName` needs `DependencyName`, which is constructed outside the service manager.
#define QV_SERVICE_MANAGER_NON_MANAGED_DEPENDENCY(ClassName, DependencyName)                                           \
    static ::servicecatalog::DependencyRegistration g_##ClassName##DependsOn##DependencyName(                          \
        typeid(ClassName), typeid(DependencyName), false)

// `ClassName` implements `InterfaceName`; lookups by the interface convert with static_cast.
#define QV_SERVICE_MANAGER_INTERFACE(ClassName, InterfaceName)                                                         \
    static void* ServiceManagerCast##ClassName##To##InterfaceName(void* instance)                                      \
    {                                                                                                                  \
        return static_cast<InterfaceName*>(static_cast<ClassName*>(instance));                                         \
    }                                                                                                                  \
    static ::servicecatalog::InterfaceRegistration g_##ClassName##Implements##InterfaceName(                           \
        typeid(ClassName), typeid(InterfaceName), &ServiceManagerCast##ClassName##To##InterfaceName)

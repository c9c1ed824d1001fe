#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/DbPrintFormat.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
using ServiceManager::ServiceContext;
using ServiceManager::TypeId;
using State = ServiceContext::State;

constexpr const char* k_File = ServiceManager::detail::k_ServiceManagerFile;

// The context's lock with the hand-off made visible to ThreadSanitizer, which cannot see into
// TBB's library.
class ContextLock
{
public:
    ContextLock(tbb::queuing_rw_mutex& mutex, bool write) : m_Mutex(mutex), m_Lock(mutex, write)
    {
        PAVO_TSAN_ACQUIRE(&m_Mutex);
    }
    ~ContextLock() { Release(); }
    void Release()
    {
        if (!m_Held)
            return;
        m_Held = false;
        PAVO_TSAN_RELEASE(&m_Mutex);
        m_Lock.release();
    }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;

private:
    tbb::queuing_rw_mutex& m_Mutex;
    tbb::queuing_rw_mutex::scoped_lock m_Lock;
    bool m_Held = true;
};

// The services whose initialisation is in progress on this thread, innermost first. Each node
// lives in the frame of one servicemanager::Initialize call.
struct InitializationChainNode;
thread_local InitializationChainNode* tl_InitializationChain = nullptr;

struct InitializationChainNode
{
    explicit InitializationChainNode(TypeId serviceType) : type(serviceType), next(tl_InitializationChain)
    {
        tl_InitializationChain = this;
    }
    ~InitializationChainNode() { tl_InitializationChain = next; }
    InitializationChainNode(const InitializationChainNode&) = delete;
    InitializationChainNode& operator=(const InitializationChainNode&) = delete;

    TypeId type;
    InitializationChainNode* next;
};

std::string Name(TypeId type)
{
    return ServiceManager::GetTypeName(type);
}

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The stage timing lines: composed as text and written with "%s".
void LogStageTiming(const char* format, TypeId type, int64_t elapsedMicroseconds)
{
    if (!dbShouldOutput(dbIMPORTANT, CodeName::Initialisation))
        return;
    char text[1024];
    std::snprintf(text, sizeof(text), format, Name(type).c_str(), double(elapsedMicroseconds) * 0.001);
    dbPrintf(dbIMPORTANT, CodeName::Initialisation, "%s", text);
}

bool InterfacesName(const servicecatalog::InterfaceRegistration* interfaces, TypeId type)
{
    for (; interfaces != nullptr; interfaces = interfaces->next)
    {
        if (ServiceManager::SameType(interfaces->type, type))
            return true;
    }
    return false;
}
} // namespace

namespace servicemanager
{
void* NoCast(void* instance)
{
    return instance;
}

bool Initialize(ServiceContext* context, TypeId type, const ServiceManager::PlacementConstruct& placementConstruct,
                bool* o_alreadyInitialized, TypeId* o_firstInitializedType);

bool InitializeDependency(ServiceContext* context, const servicecatalog::DependencyRegistration& record,
                          TypeId requestedType, const std::string& chainText, TypeId* o_firstInitializedType)
{
    constexpr const char* k_Function = "servicemanager::InitializeDependency";
    bool alreadyInitialized = false;
    if (!Initialize(context, record.type, ServiceManager::PlacementConstruct(), &alreadyInitialized,
                    o_firstInitializedType))
    {
        if (chainText.empty())
        {
            PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::Server, "%s: %s: Failed to initialize dependency %s.",
                                 k_Function, Name(requestedType), Name(record.type));
        }
        else
        {
            PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::Server,
                                 "%s: %s: Failed to initialize dependency %s. (Inherited from interface %s.)",
                                 k_Function, Name(requestedType), Name(record.type), chainText);
        }
        return false;
    }
    if (!alreadyInitialized)
    {
        if (chainText.empty())
        {
            PAVO_DB_PRINT_FORMAT(dbCODEWARNING, CodeName::ServiceManager,
                                 "%s: %s: Dependency %s was initialized just-in-time.", k_Function, Name(requestedType),
                                 Name(record.type));
        }
        else
        {
            PAVO_DB_PRINT_FORMAT(dbCODEWARNING, CodeName::ServiceManager,
                                 "%s: %s: Dependency %s (inherited from interface %s) was initialized just-in-time.",
                                 k_Function, Name(requestedType), Name(record.type), chainText);
        }
    }
    return true;
}

bool InitializeDependencies(ServiceContext* context, const servicecatalog::Catalog& catalog,
                            const servicecatalog::ServiceDefinition& definition, TypeId requestedType,
                            const std::string& chainText, TypeId* o_firstInitializedType)
{
    // Dependencies declared on an interface are inherited by every service implementing it,
    // through interfaces of interfaces too.
    for (const servicecatalog::InterfaceRegistration* record = definition.interfaces; record != nullptr;
         record = record->next)
    {
        std::string inherited = Name(record->type);
        if (!chainText.empty())
            inherited += " <- " + chainText;
        const servicecatalog::ServiceDefinition* interfaceDefinition =
            servicecatalog::FindDefinition(catalog, record->type);
        if (interfaceDefinition == nullptr)
        {
            PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::ServiceManager,
                                 "%s: %s: No definition found. (Inherited from interface %s.)",
                                 "servicemanager::InitializeDependencies", Name(requestedType), inherited);
            return false;
        }
        if (!InitializeDependencies(context, catalog, *interfaceDefinition, requestedType, inherited,
                                    o_firstInitializedType))
            return false;
    }
    for (const servicecatalog::DependencyRegistration* record = definition.dependencies; record != nullptr;
         record = record->next)
    {
        if (!InitializeDependency(context, *record, requestedType, chainText, o_firstInitializedType))
            return false;
    }
    return true;
}

bool Initialize(ServiceContext* context, TypeId type, const ServiceManager::PlacementConstruct& placementConstruct,
                bool* o_alreadyInitialized, TypeId* o_firstInitializedType)
{
    constexpr const char* k_Function = "servicemanager::Initialize";
    const servicecatalog::Catalog& catalog = servicecatalog::GetCatalog();

    // A request for an interface creates the first service that registered it.
    const servicecatalog::ServiceDefinition* definition = nullptr;
    for (const servicecatalog::ServiceDefinition& candidate : catalog)
    {
        if ((ServiceManager::SameType(candidate.type, type) &&
             candidate.initializationProtocol != ServiceManager::InitializationProtocol::Interface) ||
            InterfacesName(candidate.interfaces, type))
        {
            definition = &candidate;
            break;
        }
    }
    if (definition == nullptr)
    {
        PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::ServiceManager, "%s: %s: No definition found.", k_Function,
                             Name(type));
        return false;
    }
    if (definition->initializationProtocol == ServiceManager::InitializationProtocol::NonManaged)
    {
        PAVO_DB_PRINT_FORMAT(dbIMPORTANT, CodeName::ServiceManager,
                             "%s: %s: Definition for non-managed service found; assuming already constructed.",
                             k_Function, Name(type));
        if (o_alreadyInitialized)
            *o_alreadyInitialized = true;
        return true;
    }
    if (definition->initializationProtocol != ServiceManager::InitializationProtocol::Service)
    {
        // Dependencies or interfaces were declared, but no definition: there is nothing to call.
        HandleAssert("definition->initializationProtocol == ServiceManager::InitializationProtocol::Service", k_File,
                     456, e_AssertSilent);
        return false;
    }

    for (const InitializationChainNode* node = tl_InitializationChain; node != nullptr; node = node->next)
    {
        if (!ServiceManager::SameType(node->type, definition->type))
            continue;
        if (dbShouldOutput(dbCODEERROR, CodeName::ServiceManager))
        {
            const std::string requested = Name(type);
            dbPrintFormat(dbCODEERROR, CodeName::ServiceManager, "%s: %s: Dependency cycle found: %s ...", k_Function,
                          requested, requested);
            for (const InitializationChainNode* link = tl_InitializationChain; link != node; link = link->next)
            {
                dbPrintFormat(dbCODEERROR, CodeName::ServiceManager, "%s: %s: ... is required by %s ...", k_Function,
                              requested, Name(link->type));
            }
            dbPrintFormat(dbCODEERROR, CodeName::ServiceManager, "%s: %s: ... is required by %s.", k_Function,
                          requested, requested);
        }
        return false;
    }

    if (context == nullptr)
        return false; // after the global context's end at exit

    InitializationChainNode chainNode(definition->type);
    if (!InitializeDependencies(context, catalog, *definition, type, std::string(), o_firstInitializedType))
        return false;

    bool alreadyInitialized = false;
    const bool result = context->Initialize(definition->type, definition->create, definition->closedown,
                                            placementConstruct, definition->interfaces, &alreadyInitialized);
    if (alreadyInitialized && placementConstruct)
    {
        PAVO_DB_PRINT_FORMAT(dbCODEWARNING, CodeName::ServiceManager,
                             "%s: %s: Initialization with argument attempted, but %s was already initialized. This is "
                             "maybe a symptom that the service got just-in-time-initialized too early.",
                             k_Function, Name(type), Name(type));
    }
    if (o_alreadyInitialized)
        *o_alreadyInitialized = alreadyInitialized;
    if (result && o_firstInitializedType && *o_firstInitializedType == ServiceManager::NoType && !alreadyInitialized)
        *o_firstInitializedType = definition->type;
    return result;
}
} // namespace servicemanager

namespace ServiceManager
{
ServiceContext::ServiceContext() = default;

ServiceContext::~ServiceContext()
{
    ClosedownFrom(&typeid(servicemanager::ClosedownAllDummyType));
    m_InstanceStack.Clear(true);
}

ServiceContext::InstanceStack::iterator ServiceContext::Find(TypeId type, CastFunction* o_castToInterface)
{
    // The service itself first, so that a service is never mistaken for one implementing it.
    for (auto it = m_InstanceStack.Begin(); it != m_InstanceStack.End(); ++it)
    {
        if (SameType(it->type, type))
        {
            if (o_castToInterface)
                *o_castToInterface = &servicemanager::NoCast;
            return it;
        }
    }
    for (auto it = m_InstanceStack.Begin(); it != m_InstanceStack.End(); ++it)
    {
        for (const servicecatalog::InterfaceRegistration* record = it->interfaces; record != nullptr;
             record = record->next)
        {
            if (SameType(record->type, type))
            {
                if (o_castToInterface)
                    *o_castToInterface = record->cast;
                return it;
            }
        }
    }
    if (o_castToInterface)
        *o_castToInterface = nullptr;
    return m_InstanceStack.End();
}

void* ServiceContext::GetServiceInstance(TypeId type)
{
    ContextLock lock(m_Lock, false);
    CastFunction cast = nullptr;
    auto it = Find(type, &cast);
    if (it == m_InstanceStack.End() || it->instance == nullptr || cast == nullptr)
        return nullptr;
    return cast(it->instance);
}

bool ServiceContext::Initialize(TypeId type, CreateFunction create, ClosedownFunction closedown,
                                const PlacementConstruct& placementConstruct,
                                servicecatalog::InterfaceRegistration* interfaces, bool* o_alreadyInitialized)
{
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "ServiceManager::ServiceContext::Initialize", CodeName::ServiceManager);
    ScopeStackGuard scope(CodeName::ServiceManager, "ServiceManager::ServiceContext::Initialize", k_File, 84);
    {
        ContextLock lock(m_Lock, true);
        auto it = Find(type, nullptr);
        const bool found = it != m_InstanceStack.End();
        if (o_alreadyInitialized)
            *o_alreadyInitialized = found && it->state == State::Initialized;
        if (found)
        {
            if (it->state != State::Initialized)
                HandleAssert("i->state == State::Initialized\nCyclic service dependency.\n", k_File, 99,
                             e_AssertSilent);
            return true;
        }
        if (!m_InstanceStack.PushBack(ServiceInstanceRecord{type, closedown, nullptr, State::Constructing, interfaces}))
            return false;
    }

    // No lock while creating: the service may initialise or look up others.
    void* instance = nullptr;
    try
    {
        instance = create != nullptr ? create(this, placementConstruct) : nullptr;
    }
    catch (...)
    {
        // A record left Constructing would make every later request look like a cycle.
        ContextLock lock(m_Lock, true);
        auto it = Find(type, nullptr);
        if (it != m_InstanceStack.End() && it->state == State::Constructing)
            m_InstanceStack.Erase(it);
        throw;
    }

    ContextLock lock(m_Lock, true);
    auto it = Find(type, nullptr);
    if (it == m_InstanceStack.End())
    {
        HandleAssert("i != m_InstanceStack.End()", k_File, 124, e_AssertSilent);
        return false;
    }
    if (instance == nullptr)
    {
        m_InstanceStack.Erase(it);
        return false;
    }
    it->instance = instance;
    it->state = State::Initialized;
    return true;
}

void ServiceContext::Closedown(TypeId type)
{
    ClosedownFunction closedown = nullptr;
    void* instance = nullptr;
    TypeId recordType = NoType;
    {
        ContextLock lock(m_Lock, true);
        CastFunction cast = nullptr;
        auto it = Find(type, &cast);
        if (it == m_InstanceStack.End() || it->state != State::Initialized)
            return;
        if (cast != &servicemanager::NoCast)
        {
            HandleAssert("castToInterface == &servicemanager::NoCast\nClosedown should be called with the service "
                         "type, not an interface type.\n",
                         k_File, 157, e_AssertSilent);
        }
        it->state = State::ClosingDown;
        closedown = it->closedown;
        instance = it->instance;
        recordType = it->type;
    }
    if (closedown != nullptr)
        closedown(instance);
    ContextLock lock(m_Lock, true);
    auto it = Find(recordType, nullptr);
    if (it != m_InstanceStack.End() && SameType(it->type, recordType))
        m_InstanceStack.Erase(it);
}

void ServiceContext::ClosedownFrom(TypeId type)
{
    if (type == NoType)
        return;
    const bool all = SameType(type, &typeid(servicemanager::ClosedownAllDummyType));
    for (;;)
    {
        TypeId newest = NoType;
        {
            ContextLock lock(m_Lock, false);
            if (m_InstanceStack.IsEmpty())
                return;
            if (!all)
            {
                bool present = false;
                for (const ServiceInstanceRecord& record : m_InstanceStack)
                    present = present || SameType(record.type, type);
                if (!present)
                    return;
            }
            const ServiceInstanceRecord& last = m_InstanceStack.Back();
            // A record still being created or closed cannot be closed now, and closing it
            // would not advance: stop rather than spin.
            if (last.state != State::Initialized)
                return;
            newest = last.type;
        }
        Closedown(newest);
    }
}

uint32_t ServiceContext::GetInstanceCount()
{
    ContextLock lock(m_Lock, false);
    return m_InstanceStack.Size();
}

ServiceContext* GetGlobalServiceContext()
{
    // The catalog is made first so that it outlives the context at exit: closedown functions
    // may still ask for services.
    (void)servicecatalog::GetCatalog();
    static StaticPtr<ServiceContext> s_Context;
    static StaticPtrLifetime<ServiceContext> s_Lifetime(s_Context);
    return s_Context.m_Initialized ? &s_Context.Get() : nullptr;
}

bool Initialize(ServiceContext* context, TypeId type, const PlacementConstruct& placementConstruct,
                TypeId* o_firstInitializedType)
{
    if (o_firstInitializedType)
        *o_firstInitializedType = NoType;
    return servicemanager::Initialize(context, type, placementConstruct, nullptr, o_firstInitializedType);
}

void Closedown(ServiceContext* context, TypeId type)
{
    if (context != nullptr)
        context->Closedown(type);
}

InitializationStage::InitializationStage(bool closedownOnDestroy)
    : InitializationStage(GetGlobalServiceContext(), closedownOnDestroy)
{
}

InitializationStage::InitializationStage(ServiceContext* context, bool closedownOnDestroy)
    : m_Context(context), m_NextIndex(0), m_ClosedownOnDestroy(closedownOnDestroy)
{
}

InitializationStage::~InitializationStage()
{
    if (m_ClosedownOnDestroy)
        Closedown(std::numeric_limits<uint32_t>::max());
    m_Schedule.Clear(true);
}

void InitializationStage::Schedule(TypeId type, PlacementConstruct placementConstruct)
{
    m_Schedule.PushBack(ScheduleEntry{type, std::move(placementConstruct), NoType});
}

bool InitializationStage::Initialize(uint32_t count)
{
    const uint32_t left = m_Schedule.Size() - m_NextIndex;
    const uint32_t runs = count < left ? count : left;
    for (uint32_t i = 0; i < runs; ++i)
    {
        // Copies: a service's creation may schedule further entries and move the schedule.
        const uint32_t index = m_NextIndex;
        const TypeId type = m_Schedule[index].type;
        const PlacementConstruct placementConstruct = m_Schedule[index].placementConstruct;
        TypeId first = m_Schedule[index].firstInitializedType;
        const int64_t start = NowMicroseconds();
        const bool initialized = ServiceManager::Initialize(m_Context, type, placementConstruct, &first);
        m_Schedule[index].firstInitializedType = first;
        LogStageTiming("%s: Initialized (%.2f ms)", type, NowMicroseconds() - start);
        if (!initialized)
            return false;
        m_Schedule[index].placementConstruct = nullptr;
        ++m_NextIndex;
    }
    return true;
}

bool InitializationStage::Closedown(uint32_t count)
{
    const uint32_t runs = count < m_NextIndex ? count : m_NextIndex;
    const uint32_t stop = m_NextIndex - runs;
    while (m_NextIndex > stop)
    {
        const ScheduleEntry& entry = m_Schedule[m_NextIndex - 1];
        const TypeId type = entry.type;
        const TypeId first = entry.firstInitializedType;
        const int64_t start = NowMicroseconds();
        if (m_Context != nullptr)
            m_Context->ClosedownFrom(first);
        LogStageTiming("%s: Closedown (%.2f ms)", type, NowMicroseconds() - start);
        --m_NextIndex;
    }
    return m_NextIndex == 0;
}

StartupStages::StartupStages()
    : m_PreRendering(false), m_Rendering(false),
      m_PostRendering(false), m_Stages{&m_PreRendering, &m_Rendering, &m_PostRendering}, m_Current(PreRendering)
{
}

bool StartupStages::ProcessFrame(bool wholeStage)
{
    // Empty or finished stages are passed in the same frame.
    while (m_Current < StageCount && m_Stages[m_Current]->IsComplete())
        ++m_Current;
    if (m_Current >= StageCount)
        return true;
    InitializationStage& stage = *m_Stages[m_Current];
    if (wholeStage)
    {
        while (!stage.IsComplete() && stage.Initialize(1))
        {
        }
    }
    else
    {
        stage.Initialize(1);
    }
    while (m_Current < StageCount && m_Stages[m_Current]->IsComplete())
        ++m_Current;
    return m_Current >= StageCount;
}

void StartupStages::Shutdown()
{
    for (uint32_t stage = StageCount; stage-- > 0;)
    {
        while (!m_Stages[stage]->Closedown(1))
        {
        }
    }
    m_Current = PreRendering;
}

namespace detail
{
void CheckContext(ServiceContext* context, const char* file, int32_t line)
{
    if (context != GetGlobalServiceContext())
        HandleAssert("context == ServiceManager::GetGlobalServiceContext()", file, line, e_AssertSilent);
}

void ReportMissingInstance(TypeId type, int32_t line)
{
    const std::string text =
        std::string("instance != nullptr\nUnable to get instance of ") + Name(type) + ".\n";
    HandleAssert(text.c_str(), k_File, line, e_AssertSilent);
}

void ReportMissingDefaultConstructor(const char* className, const char* qualifiedName, const char* file, int32_t line)
{
    const std::string text = std::string("placementConstruct != nullptr\n") + qualifiedName +
                             "::CreateServiceInstance: " + className +
                             " has no default constructor and cannot be created just-in-time. Use explicit "
                             "Initialize or Schedule instead.\n";
    HandleAssert(text.c_str(), file, line, e_AssertSilent);
}

void WarnForeignBuffer(const char* className, const char* qualifiedName, const char* macroName)
{
    if (!dbShouldOutput(dbCODEWARNING, CodeName::ServiceManager))
        return;
    const std::string text = std::string(qualifiedName) + "::CreateServiceInstance (implememented via " + macroName +
                             "): " + className + " is not using it's statically allocated buffer.";
    dbPrintf(dbCODEWARNING, CodeName::ServiceManager, "%s", text.c_str());
}
} // namespace detail
} // namespace ServiceManager

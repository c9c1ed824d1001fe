#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceCatalog.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cxxabi.h>

#include <cstdlib>

namespace
{
using ServiceManager::InitializationProtocol;

constexpr const char* k_CatalogFile = "EngineCode/CoreLibraries/Core/ServiceManager/ServiceCatalog";

// Linear search: the catalog holds about a hundred and fifty definitions.
servicecatalog::ServiceDefinition* Find(servicecatalog::Catalog& catalog, ServiceManager::TypeId type)
{
    for (servicecatalog::ServiceDefinition& definition : catalog)
    {
        if (ServiceManager::SameType(definition.type, type))
            return &definition;
    }
    return nullptr;
}

// A missing type is appended as a zeroed definition carrying only the type. The reference is
// valid until the next append.
servicecatalog::ServiceDefinition& FindOrAdd(servicecatalog::Catalog& catalog, const std::type_info& type)
{
    if (servicecatalog::ServiceDefinition* definition = Find(catalog, &type))
        return *definition;
    const servicecatalog::ServiceDefinition added{&type,   nullptr, nullptr, InitializationProtocol::Unknown,
                                                  nullptr, nullptr};
    if (!catalog.PushBack(added))
    {
        // Static initialisation cannot go on sensibly without its catalog; the memory manager
        // has reported the exhaustion. Registrations then land on a scratch definition.
        static servicecatalog::ServiceDefinition s_Lost;
        s_Lost = added;
        return s_Lost;
    }
    return catalog.Back();
}
} // namespace

namespace ServiceManager
{
std::string GetTypeName(TypeId type)
{
    if (type == nullptr)
        return "NoType";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::free(demangled);
    return name;
}
} // namespace ServiceManager

namespace servicecatalog
{
Catalog& GetCatalog()
{
    // The memory manager comes up first so that its exit hook is registered before the catalog's
    // lifetime object: exit then destroys the catalog (whose definitions may live on the heap)
    // while the manager still works.
    static const bool s_MemoryReady = (CoreMemoryManager::Initialize(), true);
    (void)s_MemoryReady;
    static StaticPtr<Catalog> s_Catalog;
    static StaticPtrLifetime<Catalog> s_Lifetime(s_Catalog);
    return s_Catalog.Get();
}

const ServiceDefinition* FindDefinition(const Catalog& catalog, ServiceManager::TypeId type)
{
    for (const ServiceDefinition& definition : catalog)
    {
        if (ServiceManager::SameType(definition.type, type))
            return &definition;
    }
    return nullptr;
}

void RegisterDefinition(const std::type_info& type, ServiceManager::CreateFunction create,
                        ServiceManager::ClosedownFunction closedown)
{
    ServiceDefinition& definition = FindOrAdd(GetCatalog(), type);
    definition.create = create;
    definition.closedown = closedown;
    if (!(definition.initializationProtocol == InitializationProtocol::Unknown ||
          definition.initializationProtocol == InitializationProtocol::Interface))
    {
        HandleAssert("definition.initializationProtocol == InitializationProtocol::Unknown || "
                     "definition.initializationProtocol == InitializationProtocol::Interface",
                     k_CatalogFile, 22, e_AssertSilent);
    }
    definition.initializationProtocol = InitializationProtocol::Service;
}

void RegisterDependency(const std::type_info& dependentType, DependencyRegistration& record, bool managed)
{
    {
        ServiceDefinition& dependent = FindOrAdd(GetCatalog(), dependentType);
        record.next = dependent.dependencies;
        dependent.dependencies = &record;
    }
    if (managed)
        return;
    ServiceDefinition& dependency = FindOrAdd(GetCatalog(), *record.type);
    if (dependency.initializationProtocol == InitializationProtocol::Unknown)
    {
        dependency.type = record.type;
        dependency.initializationProtocol = InitializationProtocol::NonManaged;
        return;
    }
    if (!ServiceManager::SameType(dependency.type, record.type))
        HandleAssert("dependencyDefinition.type == &dependencyType", k_CatalogFile, 45, e_AssertSilent);
    if (!(dependency.initializationProtocol == InitializationProtocol::NonManaged ||
          dependency.initializationProtocol == InitializationProtocol::Interface))
    {
        HandleAssert("dependencyDefinition.initializationProtocol == InitializationProtocol::NonManaged || "
                     "dependencyDefinition.initializationProtocol == InitializationProtocol::Interface",
                     k_CatalogFile, 47, e_AssertSilent);
    }
}

void RegisterInterface(const std::type_info& serviceType, InterfaceRegistration& record)
{
    {
        ServiceDefinition& service = FindOrAdd(GetCatalog(), serviceType);
        record.next = service.interfaces;
        service.interfaces = &record;
    }
    ServiceDefinition& interfaceDefinition = FindOrAdd(GetCatalog(), *record.type);
    if (interfaceDefinition.initializationProtocol == InitializationProtocol::Unknown)
    {
        interfaceDefinition.type = record.type;
        interfaceDefinition.initializationProtocol = InitializationProtocol::Interface;
        return;
    }
    if (!ServiceManager::SameType(interfaceDefinition.type, record.type))
        HandleAssert("interfaceDefinition.type == &interfaceType", k_CatalogFile, 69, e_AssertSilent);
    if (interfaceDefinition.initializationProtocol == InitializationProtocol::NonManaged)
        interfaceDefinition.initializationProtocol = InitializationProtocol::Interface;
}

DependencyRegistration::DependencyRegistration(const std::type_info& dependentType,
                                               const std::type_info& dependencyType, bool managed)
    : type(&dependencyType), next(nullptr)
{
    RegisterDependency(dependentType, *this, managed);
}

InterfaceRegistration::InterfaceRegistration(const std::type_info& serviceType, const std::type_info& interfaceType,
                                             ServiceManager::CastFunction castFunction)
    : type(&interfaceType), cast(castFunction), next(nullptr)
{
    RegisterInterface(serviceType, *this);
}
} // namespace servicecatalog

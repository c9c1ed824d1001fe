#pragma once
// The service catalog: the process-wide list of service definitions (how to create and close a
// service, which types it depends on, which interfaces it implements), filled by static
// registration records while static constructors run and read-only afterwards.
//
// Types are identified by their std::type_info; a null identity (ServiceManager::NoType) names
// no service. The catalog is not locked: it is written only before main and only read after.
// It lives in a function-local holder made on the first registration and freed at exit.

#include "EngineCode/CoreLibraries/Core/Containers/zrVector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

namespace ServiceManager
{
class ServiceContext;

enum class InitializationProtocol : int32_t
{
    Unknown = 0,    // mentioned by a lookup or by another record; nothing declared yet
    Service = 1,    // managed: the catalog holds its creation and closedown functions
    Interface = 2,  // implemented by one or more services
    NonManaged = 3, // depended on, but constructed outside the service manager
};

using TypeId = const std::type_info*;
inline constexpr TypeId NoType = nullptr;

// Builds a service in the storage it is given and returns it (or null); may be empty.
using PlacementConstruct = std::function<void*(void*)>;
using CreateFunction = void* (*)(ServiceContext* context, const PlacementConstruct& placementConstruct);
using ClosedownFunction = void (*)(void* instance);
// Converts a service's instance pointer into one of its interfaces.
using CastFunction = void* (*)(void* instance);

// Equality by run-time type identity; NoType equals only NoType.
inline bool SameType(TypeId a, TypeId b)
{
    return a == b || (a != nullptr && b != nullptr && *a == *b);
}

// The readable (demangled) name of a type for messages; "NoType" for the null identity.
// Allocates: never call it from inside the memory manager.
std::string GetTypeName(TypeId type);
} // namespace ServiceManager

namespace servicecatalog
{
using ServiceManager::InitializationProtocol;

// A static record by which a service declares that it needs another type first. Linked into the
// dependent's definition by its constructor; never freed.
struct DependencyRegistration
{
    // `managed` false: the dependency is constructed outside the service manager.
    DependencyRegistration(const std::type_info& dependentType, const std::type_info& dependencyType,
                           bool managed = true);
    DependencyRegistration(const DependencyRegistration&) = delete;
    DependencyRegistration& operator=(const DependencyRegistration&) = delete;

    ServiceManager::TypeId type;
    DependencyRegistration* next;
};

// A static record by which a service declares an interface it implements and how its instance
// pointer converts into that interface.
struct InterfaceRegistration
{
    InterfaceRegistration(const std::type_info& serviceType, const std::type_info& interfaceType,
                          ServiceManager::CastFunction cast);
    InterfaceRegistration(const InterfaceRegistration&) = delete;
    InterfaceRegistration& operator=(const InterfaceRegistration&) = delete;

    ServiceManager::TypeId type;
    ServiceManager::CastFunction cast;
    InterfaceRegistration* next;
};

struct ServiceDefinition
{
    ServiceManager::TypeId type;
    ServiceManager::CreateFunction create;
    ServiceManager::ClosedownFunction closedown;
    InitializationProtocol initializationProtocol;
    DependencyRegistration* dependencies; // newest registration first
    InterfaceRegistration* interfaces;    // newest registration first
};

using Catalog = zrVector_x<ServiceDefinition, 4>;

// The catalog, made on first use.
Catalog& GetCatalog();

// Static-initialisation entry points (the declaration macros and the records call them).
void RegisterDefinition(const std::type_info& type, ServiceManager::CreateFunction create,
                        ServiceManager::ClosedownFunction closedown);
void RegisterDependency(const std::type_info& dependentType, DependencyRegistration& record, bool managed);
void RegisterInterface(const std::type_info& serviceType, InterfaceRegistration& record);

// The definition whose type is exactly `type` (any protocol), or null.
const ServiceDefinition* FindDefinition(const Catalog& catalog, ServiceManager::TypeId type);

// Registers a definition from a static initialiser.
struct DefinitionRegistration
{
    DefinitionRegistration(const std::type_info& type, ServiceManager::CreateFunction create,
                           ServiceManager::ClosedownFunction closedown)
    {
        RegisterDefinition(type, create, closedown);
    }
};
} // namespace servicecatalog

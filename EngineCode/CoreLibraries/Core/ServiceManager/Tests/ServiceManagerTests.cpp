#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceCatalog.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/ServiceTestFixture.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ServiceManager::NoType;
using ServiceManager::TypeId;
using servicetests::ServiceFixture;
using Lines = std::vector<std::string>;

constexpr const char* k_File = "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager";

class UnregisteredType
{
};

class ServiceManagerTest : public ServiceFixture
{
};

TEST_F(ServiceManagerTest, TheCatalogIsFilledFromObjectFilesNobodyReferences)
{
    const auto& catalog = servicecatalog::GetCatalog();
    struct Case
    {
        TypeId type;
        ServiceManager::InitializationProtocol protocol;
        uint32_t dependencies;
        uint32_t interfaces;
    };
    using P = ServiceManager::InitializationProtocol;
    const std::vector<Case> cases = {
        {&typeid(TestDepthA), P::Service, 2, 0},       {&typeid(TestDepthB), P::Service, 1, 0},
        {&typeid(TestDepthD), P::Service, 0, 0},       {&typeid(TestRenderer), P::Service, 0, 1},
        {&typeid(ITestRenderer), P::Interface, 1, 0},  {&typeid(TestExternalThing), P::NonManaged, 0, 0},
        {&typeid(TestDeclaredOnly), P::Unknown, 1, 0}, {&typeid(TestNeedsArgument), P::Service, 0, 0},
    };
    for (const Case& c : cases)
    {
        const servicecatalog::ServiceDefinition* definition = servicecatalog::FindDefinition(catalog, c.type);
        ASSERT_NE(definition, nullptr) << c.type->name();
        EXPECT_EQ(definition->initializationProtocol, c.protocol) << c.type->name();
        EXPECT_EQ(definition->create != nullptr, c.protocol == P::Service) << c.type->name();
        uint32_t dependencies = 0;
        for (auto* d = definition->dependencies; d; d = d->next)
            ++dependencies;
        uint32_t interfaces = 0;
        for (auto* i = definition->interfaces; i; i = i->next)
            ++interfaces;
        EXPECT_EQ(dependencies, c.dependencies) << c.type->name();
        EXPECT_EQ(interfaces, c.interfaces) << c.type->name();
    }
    // Lists are walked newest registration first: A declared B, then C.
    const auto* a = servicecatalog::FindDefinition(catalog, &typeid(TestDepthA));
    EXPECT_EQ(*a->dependencies->type, typeid(TestDepthC));
    EXPECT_EQ(*a->dependencies->next->type, typeid(TestDepthB));
}

TEST_F(ServiceManagerTest, DependenciesAreCreatedDepthFirstAndClosedNewestFirst)
{
    TypeId first = &typeid(UnregisteredType);
    EXPECT_TRUE(ServiceManager::Initialize<TestDepthA>(Global(), {}, &first));
    EXPECT_EQ(testservices::TakeEvents(), "+TestDepthC +TestDepthD +TestDepthB +TestDepthA");
    ASSERT_NE(first, NoType);
    EXPECT_EQ(*first, typeid(TestDepthC)) << "the first service the request actually created";
    EXPECT_EQ(TakeLines(),
              (Lines{"CODEWARNING: ServiceManager - servicemanager::InitializeDependency: TestDepthA: Dependency "
                     "TestDepthC was initialized just-in-time.",
                     "CODEWARNING: ServiceManager - servicemanager::InitializeDependency: TestDepthB: Dependency "
                     "TestDepthD was initialized just-in-time.",
                     "CODEWARNING: ServiceManager - servicemanager::InitializeDependency: TestDepthA: Dependency "
                     "TestDepthB was initialized just-in-time."}));
    EXPECT_EQ(Global()->GetInstanceCount(), 4u);
    EXPECT_EQ(Global()->GetServiceInstance(&typeid(TestDepthB)), &TestDepthB::GetServiceHolder().Get());

    // Closing from B closes B and everything that began after it; C stays.
    Global()->ClosedownFrom(&typeid(TestDepthD));
    EXPECT_EQ(testservices::TakeEvents(), "-TestDepthA -TestDepthB -TestDepthD");
    EXPECT_TRUE(IsAlive<TestDepthC>());
    Global()->ClosedownFrom(&typeid(servicemanager::ClosedownAllDummyType));
    EXPECT_EQ(testservices::TakeEvents(), "-TestDepthC");
    EXPECT_EQ(Global()->GetInstanceCount(), 0u);
}

TEST_F(ServiceManagerTest, ACycleIsLoggedAndCreatesNeither)
{
    testsupport::AssertSink sink;
    TypeId first = NoType;
    EXPECT_FALSE(ServiceManager::Initialize<TestCycleA>(Global(), {}, &first));
    EXPECT_EQ(
        TakeLines(),
        (Lines{
            "CODEERROR: ServiceManager - servicemanager::Initialize: TestCycleA: Dependency cycle found: "
            "TestCycleA ...",
            "CODEERROR: ServiceManager - servicemanager::Initialize: TestCycleA: ... is required by TestCycleB ...",
            "CODEERROR: ServiceManager - servicemanager::Initialize: TestCycleA: ... is required by TestCycleA.",
            "CODEERROR: Server - servicemanager::InitializeDependency: TestCycleB: Failed to initialize "
            "dependency TestCycleA.",
            "CODEERROR: Server - servicemanager::InitializeDependency: TestCycleA: Failed to initialize "
            "dependency TestCycleB.",
        }));
    EXPECT_EQ(testservices::TakeEvents(), "");
    EXPECT_EQ(first, NoType);
    EXPECT_EQ(Global()->GetInstanceCount(), 0u);
    EXPECT_EQ(sink.Count(), 0u);
    // The chain was unwound: an unrelated request on this thread still works.
    EXPECT_TRUE(ServiceManager::Initialize<TestLeaf>(Global()));
}

TEST_F(ServiceManagerTest, AnInterfaceRequestCreatesItsImplementationAfterInheritedDependencies)
{
    EXPECT_TRUE(ServiceManager::Initialize<ITestRenderer>(Global()));
    EXPECT_EQ(testservices::TakeEvents(), "+TestDepthD +TestRenderer");
    EXPECT_EQ(TakeLines(),
              (Lines{"CODEWARNING: ServiceManager - servicemanager::InitializeDependency: ITestRenderer: Dependency "
                     "TestDepthD (inherited from interface ITestRenderer) was initialized just-in-time."}));

    TestRenderer& renderer = TestRenderer::GetServiceHolder().Get();
    void* byInterface = Global()->GetServiceInstance(&typeid(ITestRenderer));
    EXPECT_EQ(byInterface, static_cast<void*>(static_cast<ITestRenderer*>(&renderer)));
    EXPECT_NE(byInterface, static_cast<void*>(&renderer)) << "the registered cast moved the pointer";
    EXPECT_EQ(ServiceManager::GetInstance<ITestRenderer>()->GetId(), 42);

    // Closing by the interface is reported and closes the implementation anyway.
    testsupport::AssertSink sink;
    ServiceManager::Closedown<ITestRenderer>(Global());
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "castToInterface == &servicemanager::NoCast\nClosedown should be called "
                                            "with the service type, not an interface type.\n");
    EXPECT_EQ(sink.Reports()[0].file, k_File);
    EXPECT_EQ(sink.Reports()[0].line, 157);
    EXPECT_EQ(testservices::TakeEvents(), "-TestRenderer");
    EXPECT_TRUE(IsAlive<TestDepthD>());
}

TEST_F(ServiceManagerTest, ANonManagedDependencyIsAssumedToExist)
{
    EXPECT_TRUE(ServiceManager::Initialize<TestUsesNonManaged>(Global()));
    EXPECT_EQ(testservices::TakeEvents(), "+TestUsesNonManaged");
    EXPECT_EQ(TakeLines(), (Lines{"IMPORTANT: ServiceManager - servicemanager::Initialize: TestExternalThing: "
                                  "Definition for non-managed service found; assuming already constructed."}));
}

TEST_F(ServiceManagerTest, FailedRequestsLeaveNoRecord)
{
    struct Case
    {
        const char* name;
        std::function<bool()> request;
        Lines lines;
        std::string assertion; // "" for none
        int32_t line;
    };
    const std::vector<Case> cases = {
        {"no definition",
         [] { return ServiceManager::Initialize<UnregisteredType>(Global()); },
         {"CODEERROR: ServiceManager - servicemanager::Initialize: (anonymous namespace)::UnregisteredType: No "
          "definition found."},
         "",
         0},
        {"dependencies declared without a definition",
         [] { return ServiceManager::Initialize<TestDeclaredOnly>(Global()); },
         {},
         "definition->initializationProtocol == ServiceManager::InitializationProtocol::Service",
         456},
        {"creation returned null",
         []
         {
             return ServiceManager::Initialize<TestLeaf>(
                 Global(), std::function<TestLeaf*(void*)>([](void*) -> TestLeaf* { return nullptr; }));
         },
         {},
         "m_Initialized",
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::AssertSink sink;
        EXPECT_FALSE(c.request());
        EXPECT_EQ(TakeLines(), c.lines);
        EXPECT_EQ(Global()->GetInstanceCount(), 0u);
        EXPECT_EQ(testservices::TakeEvents(), "");
        if (c.assertion.empty())
        {
            EXPECT_EQ(sink.Count(), 0u);
        }
        else
        {
            ASSERT_EQ(sink.Count(), 1u);
            EXPECT_EQ(sink.Reports()[0].expression, c.assertion);
            if (c.line >= 0)
            {
                EXPECT_EQ(sink.Reports()[0].line, c.line);
            }
        }
    }
    // The failed creation left the service creatable.
    EXPECT_TRUE(ServiceManager::Initialize<TestLeaf>(Global()));
    EXPECT_EQ(testservices::TakeEvents(), "+TestLeaf");
}

TEST_F(ServiceManagerTest, AServiceWithoutDefaultConstructorNeedsACallable)
{
    testsupport::AssertSink sink;
    EXPECT_FALSE(ServiceManager::Initialize<TestNeedsArgument>(Global())) << "refused, not thrown";
    ASSERT_EQ(sink.Count(), 2u);
    EXPECT_EQ(sink.Reports()[1].expression, "m_Initialized");
    EXPECT_EQ(sink.Reports()[0].expression,
              "placementConstruct != nullptr\nTestNeedsArgument::CreateServiceInstance: TestNeedsArgument has no "
              "default constructor and cannot be created just-in-time. Use explicit Initialize or Schedule instead.\n");
    EXPECT_NE(sink.Reports()[0].file.find("NeedsArgument.cpp"), std::string::npos) << "the service's own source";
    EXPECT_EQ(Global()->GetInstanceCount(), 0u) << "the record of the failed creation was removed";

    auto construct =
        std::function<TestNeedsArgument*(void*)>([](void* storage) { return new (storage) TestNeedsArgument(7); });
    EXPECT_TRUE(ServiceManager::Initialize<TestNeedsArgument>(Global(), construct));
    EXPECT_EQ(ServiceManager::GetInstance<TestNeedsArgument>()->m_Value, 7);
    EXPECT_EQ(testservices::TakeEvents(), "+TestNeedsArgument");
    TakeLines();

    // A second request with a callable is a symptom of an early just-in-time creation.
    TypeId first = &typeid(UnregisteredType);
    EXPECT_TRUE(ServiceManager::Initialize<TestNeedsArgument>(Global(), construct, &first));
    EXPECT_EQ(first, NoType);
    EXPECT_EQ(TakeLines(), (Lines{"CODEWARNING: ServiceManager - servicemanager::Initialize: TestNeedsArgument: "
                                  "Initialization with argument attempted, but TestNeedsArgument was already "
                                  "initialized. This is maybe a symptom that the service got just-in-time-initialized "
                                  "too early."}));
    EXPECT_TRUE(ServiceManager::Initialize<TestNeedsArgument>(Global()));
    EXPECT_TRUE(TakeLines().empty()) << "without a callable a second request is silent";
    EXPECT_EQ(testservices::TakeEvents(), "");
}

TEST_F(ServiceManagerTest, AForeignInstanceIsWarnedAboutAndItsHolderNeverDestroyed)
{
    static TestForeignBuffer* s_Elsewhere = nullptr;
    alignas(TestForeignBuffer) static unsigned char s_Storage[sizeof(TestForeignBuffer)];
    auto construct = std::function<TestForeignBuffer*(void*)>(
        [](void*)
        {
            s_Elsewhere = new (s_Storage) TestForeignBuffer();
            return s_Elsewhere;
        });
    testsupport::AssertSink sink;
    EXPECT_TRUE(ServiceManager::Initialize<TestForeignBuffer>(Global(), construct));
    EXPECT_EQ(TakeLines(),
              (Lines{"CODEWARNING: ServiceManager - TestForeignBuffer::CreateServiceInstance (implememented "
                     "via QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR): "
                     "TestForeignBuffer is not using it's statically allocated buffer."}));
    EXPECT_EQ(Global()->GetServiceInstance(&typeid(TestForeignBuffer)), s_Elsewhere);
    EXPECT_EQ(testservices::TakeEvents(), "+TestForeignBuffer");

    ServiceManager::Closedown<TestForeignBuffer>(Global());
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "instance == &((g_TestForeignBufferInstance).Get())");
    EXPECT_EQ(testservices::TakeEvents(), "") << "no destructor ran on the holder's empty storage";
    EXPECT_FALSE(TestForeignBuffer::GetServiceHolder().m_Initialized);
    s_Elsewhere->~TestForeignBuffer();
    testservices::Events().clear();
}

// A service registered inside a namespace names its creation function with the qualified class
// name; the sentence keeps the plain class name.
TEST_F(ServiceManagerTest, CreationTextsNameTheFunctionWithTheQualifiedClassName)
{
    using testservices::nested::TestQualifiedForeignBuffer;
    using testservices::nested::TestQualifiedNeedsArgument;
    {
        testsupport::AssertSink sink;
        EXPECT_FALSE(ServiceManager::Initialize<TestQualifiedNeedsArgument>(Global()));
        ASSERT_GE(sink.Count(), 1u);
        EXPECT_EQ(sink.Reports()[0].expression,
                  "placementConstruct != nullptr\ntestservices::nested::TestQualifiedNeedsArgument::"
                  "CreateServiceInstance: TestQualifiedNeedsArgument has no default constructor and cannot be "
                  "created just-in-time. Use explicit Initialize or Schedule instead.\n");
        EXPECT_NE(sink.Reports()[0].file.find("Qualified.cpp"), std::string::npos);
    }

    static TestQualifiedForeignBuffer* s_Elsewhere = nullptr;
    alignas(TestQualifiedForeignBuffer) static unsigned char s_Storage[sizeof(TestQualifiedForeignBuffer)];
    auto construct = std::function<TestQualifiedForeignBuffer*(void*)>(
        [](void*)
        {
            s_Elsewhere = new (s_Storage) TestQualifiedForeignBuffer();
            return s_Elsewhere;
        });
    testsupport::AssertSink sink;
    TakeLines();
    EXPECT_TRUE(ServiceManager::Initialize<TestQualifiedForeignBuffer>(Global(), construct));
    EXPECT_EQ(TakeLines(), (Lines{"CODEWARNING: ServiceManager - testservices::nested::TestQualifiedForeignBuffer::"
                                  "CreateServiceInstance (implememented via "
                                  "QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR): "
                                  "TestQualifiedForeignBuffer is not using it's statically allocated buffer."}));
    ServiceManager::Closedown<TestQualifiedForeignBuffer>(Global());
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "instance == &((g_TestQualifiedForeignBufferInstance).Get())");
    s_Elsewhere->~TestQualifiedForeignBuffer();
    testservices::Events().clear();
}

TEST_F(ServiceManagerTest, ContextOperationsOnServicesThatAreNotAlive)
{
    testsupport::AssertSink sink;
    Global()->Closedown(&typeid(TestLeaf));
    Global()->ClosedownFrom(&typeid(TestLeaf));
    Global()->ClosedownFrom(NoType);
    EXPECT_EQ(Global()->GetServiceInstance(&typeid(TestLeaf)), nullptr);
    EXPECT_EQ(sink.Count(), 0u);

    EXPECT_EQ(ServiceManager::GetInstance<TestLeaf>(), nullptr);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression,
              "instance != nullptr\nUnable to get instance of TestLeaf.\n");
    EXPECT_EQ(sink.Reports()[0].line, 113);
}

TEST_F(ServiceManagerTest, AnotherContextIsReportedAndClosesItsServicesWhenDestroyed)
{
    testsupport::AssertSink sink;
    {
        ServiceManager::ServiceContext local;
        EXPECT_TRUE(ServiceManager::Initialize<TestDepthB>(&local));
        EXPECT_TRUE(ServiceManager::Initialize<TestLeaf>(&local));
        EXPECT_EQ(local.GetInstanceCount(), 3u);
        EXPECT_EQ(Global()->GetInstanceCount(), 0u);
        EXPECT_EQ(sink.CountContaining("context == ServiceManager::GetGlobalServiceContext()"), 3u);
        EXPECT_EQ(testservices::TakeEvents(), "+TestDepthD +TestDepthB +TestLeaf");
    }
    EXPECT_EQ(testservices::TakeEvents(), "-TestLeaf -TestDepthB -TestDepthD");
}

TEST_F(ServiceManagerTest, TheAccessorCreatesJustInTimeOnce)
{
    TestAccessor& accessor = ServiceManager::GetService<TestAccessor>();
    EXPECT_EQ(&accessor, ServiceManager::GetInstance<TestAccessor>());
    EXPECT_EQ(&ServiceManager::GetService<TestAccessor>(), &accessor);
    EXPECT_EQ(testservices::TakeEvents(), "+TestAccessor");

    // Its one-time flag is spent: once closed, the accessor reports instead of re-creating.
    ServiceManager::Closedown<TestAccessor>(Global());
    EXPECT_EQ(testservices::TakeEvents(), "-TestAccessor");
    testsupport::AssertSink sink;
    (void)ServiceManager::GetService<TestAccessor>();
    EXPECT_EQ(sink.CountContaining("m_Initialized"), 1u);
    EXPECT_EQ(testservices::TakeEvents(), "");
}

TEST_F(ServiceManagerTest, CatalogMisuseIsReported)
{
    struct LocalService
    {
    };
    struct LocalInterface
    {
    };
    struct Case
    {
        const char* name;
        std::function<void()> registration;
        int32_t line;
    };
    auto create = [](ServiceManager::ServiceContext*, const ServiceManager::PlacementConstruct&) -> void*
    { return nullptr; };
    const std::vector<Case> cases = {
        {"a second definition", [&] { servicecatalog::RegisterDefinition(typeid(TestLeaf), create, nullptr); }, 22},
        {"a managed service named as non-managed",
         [] { static servicecatalog::DependencyRegistration s_Record(typeid(LocalService), typeid(TestLeaf), false); },
         47},
    };
    const servicecatalog::ServiceDefinition saved =
        *servicecatalog::FindDefinition(servicecatalog::GetCatalog(), &typeid(TestLeaf));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::AssertSink sink;
        c.registration();
        ASSERT_EQ(sink.Count(), 1u);
        EXPECT_EQ(sink.Reports()[0].line, c.line);
        EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/ServiceManager/ServiceCatalog");
    }
    // Put the real definition back for the other tests of this process.
    servicecatalog::RegisterDefinition(typeid(TestLeaf), saved.create, saved.closedown);

    // A type first named as non-managed becomes an interface when a service implements it.
    static servicecatalog::DependencyRegistration s_NonManaged(typeid(LocalService), typeid(LocalInterface), false);
    static servicecatalog::InterfaceRegistration s_Implements(typeid(LocalService), typeid(LocalInterface), nullptr);
    EXPECT_EQ(
        servicecatalog::FindDefinition(servicecatalog::GetCatalog(), &typeid(LocalInterface))->initializationProtocol,
        ServiceManager::InitializationProtocol::Interface);
}

TEST_F(ServiceManagerTest, LookupsRaceCreationAndClosedownSafely)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> seen{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    if (Global()->GetServiceInstance(&typeid(TestLeaf)) == &TestLeaf::GetServiceHolder().m_Storage[0])
                        seen.fetch_add(1);
                }
            });
    }
    for (int round = 0; round < 200; ++round)
    {
        ASSERT_TRUE(ServiceManager::Initialize<TestLeaf>(Global()));
        ServiceManager::Closedown<TestLeaf>(Global());
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(Global()->GetInstanceCount(), 0u);
    testservices::Events().clear();
}
} // namespace

#include "PavoCode/client/FlowControl/FlowControl.h"
#include "PavoCode/client/Platforms/StageServices.h"
#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"
#include "PavoCode/client/Tests/LogLines.h"

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "PavoCode/GUI/IngameGUI/GUISetup.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using ServiceManager::GetGlobalServiceContext;

// A stage service looked up before its step ran cannot be built just in time: the catalog
// reports it with the service's own name and nothing is left in the context.
TEST(StartupCatalogTest, StageServicesCannotBeCreatedJustInTime)
{
    struct Case
    {
        const std::type_info* type;
        const char* text;
    };
    const std::vector<Case> cases = {
        {&typeid(CommunityServerSignals), "CommunityServerSignals::CreateServiceInstance: CommunityServerSignals has "
                                          "no default constructor and cannot be created just-in-time."},
        {&typeid(PreRenderingCore5), "PreRenderingCore5 has no default constructor"},
        {&typeid(Launcher), "Launcher has no default constructor"},
        {&typeid(platform::ProjectConfiguration), "ProjectConfiguration has no default constructor"},
    };
    ServiceManager::ServiceContext* context = GetGlobalServiceContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        testsupport::AssertSink sink;
        const bool created =
            ServiceManager::Initialize(context, c.type, ServiceManager::PlacementConstruct(), nullptr);
        EXPECT_FALSE(created);
        EXPECT_TRUE(sink.Contains("placementConstruct != nullptr"));
        EXPECT_TRUE(sink.Contains(c.text));
        EXPECT_EQ(context->GetServiceInstance(c.type), nullptr);
    }
    // The launcher's dependency was created before the launcher itself failed.
    EXPECT_NE(context->GetServiceInstance(&typeid(IngameGUI::GUISetup)), nullptr);
    ServiceManager::Closedown<IngameGUI::GUISetup>(context);
}

// The default-constructible shell services are built in their static holders on first use,
// after the services they depend on.
TEST(StartupCatalogTest, DefaultConstructibleServicesAreBuiltInPlaceAfterTheirDependencies)
{
    testsupport::AssertSink sink;
    dbInit(0, false); // log state without output, so that the recorder sees the lines
    clienttests::LogLines log;
    ServiceManager::ServiceContext* context = GetGlobalServiceContext();

    ASSERT_TRUE(ServiceManager::Initialize<RenderingDispatcher>(context));
    EXPECT_EQ(context->GetServiceInstance(&typeid(RenderingDispatcher)),
              static_cast<void*>(&RenderingDispatcher::GetServiceHolder().Get()));
    EXPECT_NE(context->GetServiceInstance(&typeid(IngameGUI::GUISetup)), nullptr) << "the dependency was created first";
    EXPECT_EQ(log.WordsBefore(" was initialized just-in-time"), std::vector<std::string>{"IngameGUI::GUISetup"});

    ASSERT_TRUE(ServiceManager::Initialize<FlowControlModule_t>(context));
    EXPECT_EQ(context->GetServiceInstance(&typeid(FlowControlModule_t)),
              static_cast<void*>(&FlowControlModule_t::GetServiceHolder().Get()));

    ServiceManager::Closedown<FlowControlModule_t>(context);
    ServiceManager::Closedown<RenderingDispatcher>(context);
    ServiceManager::Closedown<IngameGUI::GUISetup>(context);
    EXPECT_FALSE(FlowControlModule_t::GetServiceHolder().m_Initialized);
    EXPECT_FALSE(RenderingDispatcher::GetServiceHolder().m_Initialized);
    EXPECT_EQ(sink.Count(), 0u);
    dbShutdown();
}
} // namespace

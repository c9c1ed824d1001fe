#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/ServiceTestFixture.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{
using ServiceManager::InitializationStage;
using ServiceManager::NoType;
using servicetests::ServiceFixture;
using Lines = std::vector<std::string>;

class UnscheduledUnknown
{
};

class InitializationStageTest : public ServiceFixture
{
};

TEST_F(InitializationStageTest, RunsAFewEntriesPerCallAndRewindsNewestFirst)
{
    InitializationStage stage(false);
    stage.Schedule<TestDepthD>();
    stage.Schedule<TestDepthB>();
    stage.Schedule<TestLeaf>();
    stage.Schedule<TestDepthC>();

    struct Step
    {
        bool initialize; // else Closedown
        uint32_t count;
        bool result;
        uint32_t nextIndex;
        std::string events;
    };
    const std::vector<Step> steps = {
        {true, 1, true, 1, "+TestDepthD"},
        {true, 2, true, 3, "+TestDepthB +TestLeaf"},
        {true, 5, true, 4, "+TestDepthC"},
        {true, 1, true, 4, ""}, // nothing left to run
        {false, 1, false, 3, "-TestDepthC"},
        {false, 2, false, 1, "-TestLeaf -TestDepthB"},
        {false, 9, true, 0, "-TestDepthD"}, // more than have run: stops at 0
        {false, 1, true, 0, ""},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step& s = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i);
        EXPECT_EQ(s.initialize ? stage.Initialize(s.count) : stage.Closedown(s.count), s.result);
        EXPECT_EQ(stage.GetNextIndex(), s.nextIndex);
        EXPECT_EQ(testservices::TakeEvents(), s.events);
    }
}

TEST_F(InitializationStageTest, AnEntryRecordsTheFirstServiceItCreated)
{
    struct Case
    {
        const char* name;
        std::function<void()> before; // what is alive when the entry runs
        std::function<void(InitializationStage&)> schedule;
        ServiceManager::TypeId expectedFirst;
        std::string createdEvents;
        Lines lines;
        std::string rewindEvents;
    };
    auto withCallable = [](InitializationStage& stage)
    { stage.Schedule<TestLeaf>([](void* storage) { return new (storage) TestLeaf(); }); };
    const std::vector<Case> cases = {
        {"an unscheduled dependency is created just in time and rewound after the service",
         [] {},
         [](InitializationStage& stage) { stage.Schedule<TestStageUser>(); },
         &typeid(TestStageDependency),
         "+TestStageDependency +TestStageUser",
         {"CODEWARNING: ServiceManager - servicemanager::InitializeDependency: TestStageUser: Dependency "
          "TestStageDependency was initialized just-in-time."},
         "-TestStageUser -TestStageDependency"},
        {"a service already alive is left alone by the rewind",
         [] { ServiceManager::Initialize<TestLeaf>(ServiceManager::GetGlobalServiceContext()); },
         [](InitializationStage& stage) { stage.Schedule<TestLeaf>(); },
         NoType,
         "",
         {},
         ""},
        {"a callable for a service already alive is warned about",
         [] { ServiceManager::Initialize<TestLeaf>(ServiceManager::GetGlobalServiceContext()); },
         withCallable,
         NoType,
         "",
         {"CODEWARNING: ServiceManager - servicemanager::Initialize: TestLeaf: Initialization with argument attempted, "
          "but TestLeaf was already initialized. This is maybe a symptom that the service got "
          "just-in-time-initialized too early."},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CloseAll();
        c.before();
        testservices::TakeEvents();
        TakeLines();
        InitializationStage stage(false);
        c.schedule(stage);
        EXPECT_TRUE(stage.Initialize(1));
        EXPECT_EQ(stage.GetEntry(0).firstInitializedType, c.expectedFirst);
        EXPECT_FALSE(stage.GetEntry(0).placementConstruct) << "a run entry lets go of its callable";
        EXPECT_EQ(testservices::TakeEvents(), c.createdEvents);
        EXPECT_EQ(TakeLines(), c.lines);
        EXPECT_TRUE(stage.Closedown(1));
        EXPECT_EQ(testservices::TakeEvents(), c.rewindEvents);
    }
}

TEST_F(InitializationStageTest, AFailingEntryStaysNextAndIsRetried)
{
    bool refuse = true;
    InitializationStage stage(false);
    stage.Schedule<TestLeaf>();
    stage.Schedule<TestNeedsArgument>([&refuse](void* storage)
                                      { return refuse ? nullptr : new (storage) TestNeedsArgument(3); });
    stage.Schedule<TestDepthD>();

    testsupport::AssertSink sink; // the refused creation reports its empty holder
    EXPECT_FALSE(stage.Initialize(3));
    EXPECT_EQ(stage.GetNextIndex(), 1u);
    EXPECT_FALSE(stage.Initialize(1));
    EXPECT_EQ(stage.GetNextIndex(), 1u);
    EXPECT_TRUE(stage.GetEntry(1).placementConstruct) << "the failed entry keeps its callable for the retry";
    EXPECT_EQ(testservices::TakeEvents(), "+TestLeaf");

    refuse = false;
    EXPECT_TRUE(stage.Initialize(2));
    EXPECT_EQ(stage.GetNextIndex(), 3u);
    EXPECT_EQ(testservices::TakeEvents(), "+TestNeedsArgument +TestDepthD");
    EXPECT_TRUE(stage.Closedown(3));
    EXPECT_EQ(testservices::TakeEvents(), "-TestDepthD -TestNeedsArgument -TestLeaf");
}

TEST_F(InitializationStageTest, AnUnknownTypeFailsTheEntry)
{
    InitializationStage stage(false);
    stage.Schedule(&typeid(UnscheduledUnknown), nullptr);
    EXPECT_FALSE(stage.Initialize(1));
    EXPECT_EQ(stage.GetNextIndex(), 0u);
    EXPECT_EQ(stage.GetEntry(0).firstInitializedType, NoType);
}

TEST_F(InitializationStageTest, EveryRunAndRewindIsTimed)
{
    {
        InitializationStage stage(true); // rewinds itself when destroyed
        stage.Schedule<TestLeaf>();
        EXPECT_TRUE(stage.Initialize(1));
    }
    EXPECT_EQ(testservices::TakeEvents(), "+TestLeaf -TestLeaf");
    const Lines lines = TakeLines(true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"(IMPORTANT: Initialisation - TestLeaf: Initialized \(\d+\.\d\d ms\))")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(R"(IMPORTANT: Initialisation - TestLeaf: Closedown \(\d+\.\d\d ms\))")))
        << lines[1];
}

TEST_F(InitializationStageTest, StartupRunsOneEntryPerFrameAndShutdownRewindsTheStagesInReverse)
{
    ServiceManager::StartupStages startup;
    startup.Get(ServiceManager::StartupStages::PreRendering).Schedule<TestDepthD>();
    startup.Get(ServiceManager::StartupStages::PreRendering).Schedule<TestDepthC>();
    // The rendering stage is empty and is passed without a frame of its own.
    startup.Get(ServiceManager::StartupStages::PostRendering).Schedule<TestStageUser>();
    startup.Get(ServiceManager::StartupStages::PostRendering).Schedule<TestLeaf>();

    const std::vector<std::string> frames = {"+TestDepthD", "+TestDepthC", "+TestStageDependency +TestStageUser",
                                             "+TestLeaf"};
    for (size_t frame = 0; frame < frames.size(); ++frame)
    {
        EXPECT_FALSE(startup.IsComplete());
        EXPECT_EQ(startup.ProcessFrame(), frame + 1 == frames.size()) << "frame " << frame;
        EXPECT_EQ(testservices::TakeEvents(), frames[frame]) << "frame " << frame;
    }
    EXPECT_TRUE(startup.IsComplete());
    EXPECT_TRUE(startup.ProcessFrame());

    startup.Shutdown();
    EXPECT_EQ(testservices::TakeEvents(), "-TestLeaf -TestStageUser -TestStageDependency -TestDepthC -TestDepthD");
    EXPECT_EQ(ServiceManager::GetGlobalServiceContext()->GetInstanceCount(), 0u);
}

TEST_F(InitializationStageTest, StartupCanRunAWholeStageInOneFrame)
{
    ServiceManager::StartupStages startup;
    startup.Get(ServiceManager::StartupStages::PreRendering).Schedule<TestDepthD>();
    startup.Get(ServiceManager::StartupStages::PreRendering).Schedule<TestDepthC>();
    startup.Get(ServiceManager::StartupStages::Rendering).Schedule<TestLeaf>();
    EXPECT_FALSE(startup.ProcessFrame(true));
    EXPECT_EQ(testservices::TakeEvents(), "+TestDepthD +TestDepthC");
    EXPECT_TRUE(startup.ProcessFrame(true));
    EXPECT_EQ(testservices::TakeEvents(), "+TestLeaf");
    startup.Shutdown();
    EXPECT_EQ(testservices::TakeEvents(), "-TestLeaf -TestDepthC -TestDepthD");
}
} // namespace

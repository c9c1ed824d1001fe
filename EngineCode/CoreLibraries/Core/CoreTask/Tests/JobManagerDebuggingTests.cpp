#include "EngineCode/CoreLibraries/Core/CoreTask/JobManagerDebugging.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Found by argument-dependent lookup from the assertion macros, so beside the type's namespace.
static bool operator==(const JobDebugCounters& a, const JobDebugCounters& b)
{
    return a.queued == b.queued && a.tasks == b.tasks && a.processing == b.processing;
}

static std::ostream& operator<<(std::ostream& out, const JobDebugCounters& c)
{
    return out << "{queued " << c.queued << ", tasks " << c.tasks << ", processing " << c.processing << "}";
}

namespace
{

// The one file in `dir` whose name starts with `prefix`, read whole; "" when there is none.
std::string ReadDump(const testsupport::TempDir& dir, const std::string& prefix)
{
    std::string found;
    DIR* folder = opendir(dir.Path().c_str());
    if (folder == nullptr)
        return found;
    while (dirent* entry = readdir(folder))
    {
        if (std::string(entry->d_name).rfind(prefix + " ", 0) == 0)
            found = testsupport::ReadWholeFile(dir.File(entry->d_name));
    }
    closedir(folder);
    return found;
}

class JobDebuggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetJobDebugging();
        SetJobDebuggingEnabled(true);
        // Statistics of earlier tests go only with a dump.
        testsupport::TempDir scratch;
        testsupport::ScopedCurrentDirectory cwd(scratch.Path());
        DumpJobDebugInfo();
    }
    void TearDown() override { ResetJobDebugging(); }

    // Registers and queues a job from inside scopes with the given codes (outermost first).
    jminternal::Job QueueFromScopes(const std::vector<int32_t>& codes)
    {
        jminternal::Job job{[] {}, 0};
        job.debugHandle = RegisterJob(job);
        std::vector<ScopeStackEntry> entries(codes.size());
        for (size_t i = 0; i < codes.size(); ++i)
            entries[i].Push(codes[i], "JobDebuggingTest", __FILE__, __LINE__);
        JobDebugQueued(job);
        for (size_t i = codes.size(); i-- > 0;)
            entries[i].Pop();
        return job;
    }
};
} // namespace

TEST_F(JobDebuggingTest, HandlesOnlyWhileEnabled)
{
    jminternal::Job job{[] {}, 0};
    SetJobDebuggingEnabled(false);
    EXPECT_EQ(RegisterJob(job), 0u);
    SetJobDebuggingEnabled(true);
    const uint32_t first = RegisterJob(job);
    const uint32_t second = RegisterJob(job);
    EXPECT_EQ(first, 1u) << "the first handle is 1";
    EXPECT_EQ(second, 2u);
    for (uint32_t handle : {first, second})
    {
        jminternal::Job tracked{[] {}, handle};
        JobDebugStarted(tracked);
        JobDebugDone(tracked);
    }
}

TEST_F(JobDebuggingTest, CountersFollowTheStages)
{
    jminternal::Job job = QueueFromScopes({});
    ASSERT_NE(job.debugHandle, 0u);
    const struct
    {
        const char* stage;
        std::function<void()> hook;
        JobDebugCounters expected;
    } steps[] = {
        {"queued", [] {}, {1, 0, 0}},
        {"dequeued", [&] { JobDebugDequeued(job); }, {0, 0, 0}},
        {"task", [&] { JobDebugTurnedIntoTask(job); }, {0, 1, 0}},
        {"started", [&] { JobDebugStarted(job); }, {0, 0, 1}},
        {"done", [&] { JobDebugDone(job); }, {0, 0, 0}},
    };
    for (const auto& step : steps)
    {
        step.hook();
        EXPECT_EQ(GetJobDebugCounters(), step.expected) << step.stage;
    }
    testsupport::AssertSink sink;
    JobDebugDone(job);
    EXPECT_TRUE(sink.Contains("queuePos != g_CurrentJobs.end()")) << "the record was erased by the first done";
}

TEST_F(JobDebuggingTest, UntrackedJobsAndDisabledTrackingChangeNothing)
{
    jminternal::Job untracked{[] {}, 0};
    jminternal::Job tracked = QueueFromScopes({});
    const JobDebugCounters start = GetJobDebugCounters();
    for (bool enabled : {true, false})
    {
        SetJobDebuggingEnabled(enabled);
        for (const jminternal::Job* job : {&untracked, enabled ? &untracked : &tracked})
        {
            JobDebugQueued(*job);
            JobDebugDequeued(*job);
            JobDebugTurnedIntoTask(*job);
            JobDebugStarted(*job);
            JobDebugDone(*job);
        }
        EXPECT_EQ(GetJobDebugCounters(), start) << "enabled " << enabled;
    }
    SetJobDebuggingEnabled(true);
    JobDebugDequeued(tracked);
    JobDebugTurnedIntoTask(tracked);
    JobDebugStarted(tracked);
    JobDebugDone(tracked);
}

TEST_F(JobDebuggingTest, JobsOfTheJobManagerAreNotTracked)
{
    JobManager jobManager(2);
    SetJobDebuggingEnabled(true); // the job manager resets tracking when it starts
    std::atomic<int> ran{0};
    for (int32_t target : {-1, 0, 1, 2, 3})
        ASSERT_TRUE(JobManager::AddJob([&] { ++ran; }, target));
    ASSERT_NE(JobManager::AddDelayedJob([&] { ++ran; }, 0, false), 0);
    EXPECT_EQ(GetJobDebugCounters(), (JobDebugCounters{0, 0, 0}));
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    while (ran.load() != 6)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(GetJobDebugCounters(), (JobDebugCounters{0, 0, 0}));
}

TEST_F(JobDebuggingTest, HooksOfAnUnknownHandleAreReported)
{
    testsupport::AssertSink sink;
    jminternal::Job stranger{[] {}, 4242};
    const struct
    {
        std::function<void()> hook;
        const char* expression;
        int32_t line;
    } cases[] = {
        {[&] { JobDebugQueued(stranger); }, "g_CurrentJobs.find( theJob.debugHandle ) != g_CurrentJobs.end()", 197},
        {[&] { JobDebugTurnedIntoTask(stranger); }, "g_CurrentJobs.find( theJob.debugHandle ) != g_CurrentJobs.end()",
         224},
        {[&] { JobDebugDone(stranger); }, "queuePos != g_CurrentJobs.end()", 171},
    };
    for (const auto& c : cases)
    {
        sink.Clear();
        c.hook();
        ASSERT_EQ(sink.Count(), 1u) << c.expression;
        EXPECT_EQ(sink.Reports()[0].expression, c.expression);
        EXPECT_EQ(sink.Reports()[0].line, c.line);
    }
}

TEST_F(JobDebuggingTest, AHandleReusedAfterResetIsReported)
{
    jminternal::Job job{[] {}, 0};
    const uint32_t first = RegisterJob(job);
    ResetJobDebugging();
    SetJobDebuggingEnabled(true);
    testsupport::AssertSink sink;
    EXPECT_EQ(RegisterJob(job), first) << "the handle counter starts again";
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "false");
    EXPECT_EQ(sink.Reports()[0].line, 136);
    jminternal::Job tracked{[] {}, first};
    JobDebugStarted(tracked);
    JobDebugDone(tracked);
}

TEST_F(JobDebuggingTest, DumpWritesTrackedJobsAndStatistics)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());

    DumpJobDebugInfo();
    EXPECT_EQ(ReadDump(dir, "JobManagerQueue"), "AGE,STATUS,CODENAME\n");
    EXPECT_EQ(ReadDump(dir, "JobManagerStats"), "CODENAME,NUMPROC,MINPROCTIME,MAXPROCTIME,AVGPROCTIME,TOTALPROCTIME\n");

    // Innermost scope first: Main inside JobManager gives "Main" then "JobManager".
    jminternal::Job waiting = QueueFromScopes({CodeName::JobManager, CodeName::Main});
    jminternal::Job inTask = QueueFromScopes({CodeName::WatchDog});
    JobDebugDequeued(inTask);
    JobDebugTurnedIntoTask(inTask);
    jminternal::Job finished = QueueFromScopes({CodeName::JobManager, CodeName::Main});
    JobDebugDequeued(finished);
    JobDebugTurnedIntoTask(finished);
    JobDebugStarted(finished);
    JobDebugDone(finished);
    jminternal::Job running = QueueFromScopes({});
    JobDebugDequeued(running);
    JobDebugTurnedIntoTask(running);
    JobDebugStarted(running);

    DumpJobDebugInfo();
    const std::string queue = ReadDump(dir, "JobManagerQueue");
    EXPECT_TRUE(std::regex_match(queue, std::regex("AGE,STATUS,CODENAME\n"
                                                   "\\d+\\.\\d{4},EnqueuedJM,MainJobManager\n"
                                                   "\\d+\\.\\d{4},EnqueuedTBB,WatchDog\n"
                                                   "\\d+\\.\\d{4},BeingProcessed,\n")))
        << queue;
    const std::string stats = ReadDump(dir, "JobManagerStats");
    EXPECT_TRUE(
        std::regex_match(stats, std::regex("CODENAME,NUMPROC,MINPROCTIME,MAXPROCTIME,AVGPROCTIME,TOTALPROCTIME\n"
                                           "MainJobManager,1,\\d+\\.\\d{4},\\d+\\.\\d{4},\\d+\\.\\d{4},"
                                           "\\d+\\.\\d{4}\n")))
        << stats;

    DumpJobDebugInfo();
    EXPECT_EQ(ReadDump(dir, "JobManagerStats"), "CODENAME,NUMPROC,MINPROCTIME,MAXPROCTIME,AVGPROCTIME,TOTALPROCTIME\n")
        << "statistics are cleared by a dump";

    JobDebugDequeued(waiting);
    JobDebugTurnedIntoTask(waiting);
    for (jminternal::Job* job : {&waiting, &inTask})
    {
        JobDebugStarted(*job);
        JobDebugDone(*job);
    }
    JobDebugDone(running);
    EXPECT_EQ(GetJobDebugCounters(), (JobDebugCounters{0, 0, 0}));
}

TEST_F(JobDebuggingTest, StatisticsAccumulatePerPath)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    const int sleeps[] = {0, 30, 10};
    for (int ms : sleeps)
    {
        jminternal::Job job = QueueFromScopes({CodeName::JobManager});
        JobDebugDequeued(job);
        JobDebugTurnedIntoTask(job);
        JobDebugStarted(job);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        JobDebugDone(job);
    }
    DumpJobDebugInfo();
    const std::string stats = ReadDump(dir, "JobManagerStats");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stats, match, std::regex("JobManager,3,([0-9.]+),([0-9.]+),([0-9.]+),([0-9.]+)\n")))
        << stats;
    const double minimum = std::stod(match[1]);
    const double maximum = std::stod(match[2]);
    const double average = std::stod(match[3]);
    const double total = std::stod(match[4]);
    EXPECT_LT(minimum, 0.010);
    EXPECT_GE(maximum, 0.029);
    EXPECT_GE(total, 0.039);
    EXPECT_NEAR(average, total / 3, 0.0002);
    EXPECT_LE(minimum, average);
    EXPECT_LE(average, maximum);
}

#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

bool WaitUntil(const std::function<bool()>& condition, int64_t timeoutMs = 10000)
{
    const auto start = Clock::now();
    while (!condition())
    {
        if (ElapsedMs(start) > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Live threads of the process: kernel id and OS name (the 15 bytes the kernel keeps).
std::map<uint32_t, std::string> OsThreads()
{
    std::map<uint32_t, std::string> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return threads;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string comm = testsupport::ReadWholeFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        threads[static_cast<uint32_t>(std::stoul(entry->d_name))] = comm;
    }
    closedir(tasks);
    return threads;
}

// Live threads whose full name in the thread registry is `name`, with their OS names.
std::map<uint32_t, std::string> ThreadsNamed(const std::string& name)
{
    std::map<uint32_t, std::string> named;
    for (const auto& [id, comm] : OsThreads())
    {
        if (Thread::GetThreadName(id) == name)
            named[id] = comm;
    }
    return named;
}

// Names of the threads that ran something, collected under a lock.
class ThreadLog
{
public:
    void Note()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Names.insert(Thread::GetCurrentThreadName());
        m_Ids.insert(GetCurrentThreadId());
        m_JobManagerThread.push_back(JobManager::IsJobManagerThread());
    }
    std::set<std::string> Names() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Names;
    }
    std::set<uint32_t> Ids() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ids;
    }
    bool AllOnJobManagerThreads() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (bool flag : m_JobManagerThread)
            if (!flag)
                return false;
        return true;
    }

private:
    mutable std::mutex m_Lock;
    std::set<std::string> m_Names;
    std::set<uint32_t> m_Ids;
    std::vector<bool> m_JobManagerThread;
};

class JobManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_JobManager = std::make_unique<JobManager>(4);
        ASSERT_TRUE(JobManager::IsInitialized());
    }
    void TearDown() override
    {
        m_JobManager.reset();
        EXPECT_FALSE(JobManager::IsInitialized());
    }

    std::unique_ptr<JobManager> m_JobManager;
};
} // namespace

TEST(JobManagerLifetimeTest, EverythingIsRefusedBeforeStartAndAfterShutdown)
{
    std::atomic<int> ran{0};
    auto job = [&ran] { ++ran; };
    auto expectRefused = [&](const char* when)
    {
        EXPECT_FALSE(JobManager::IsInitialized()) << when;
        for (int32_t target : {-1, 0, 1, 2, 3})
            EXPECT_FALSE(JobManager::AddJob(job, target)) << when << " target " << target;
        EXPECT_EQ(JobManager::AddDelayedJob(job, 0, false), 0) << when;
        EXPECT_FALSE(JobManager::CancelDelayedJob(1)) << when;
        EXPECT_FALSE(JobManager::ParallelFor(10, [&](uint32_t) { ++ran; })) << when;
        EXPECT_FALSE(JobManager::WaitForAllJobs()) << when;
        JobManager::ProcessEngineJobs(-1);
        JobManager::ProcessRenderJobs(-1);
        EXPECT_EQ(ran.load(), 0) << when << ": nothing was queued";
    };
    expectRefused("before start");
    {
        JobManager jobManager(2);
        EXPECT_TRUE(JobManager::IsInitialized());
    }
    expectRefused("after shutdown");
}

TEST(JobManagerLifetimeTest, ASecondInstanceNeitherStartsNorStopsAnything)
{
    auto first = std::make_unique<JobManager>(2);
    const std::map<uint32_t, std::string> resource = ThreadsNamed("ResourceMaster");
    const std::map<uint32_t, std::string> delayed = ThreadsNamed("DelayedJobsMaster");
    ASSERT_EQ(resource.size(), 1u);
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(resource.begin()->second, "ResourceMaster");
    EXPECT_EQ(delayed.begin()->second, "DelayedJobsMast") << "the OS keeps 15 bytes";
    {
        JobManager second(8);
        EXPECT_EQ(ThreadsNamed("ResourceMaster"), resource) << "no second set of master threads";
        EXPECT_EQ(JobManager::GetThreadCount(JobManager::e_ResourceThread), 2) << "the first thread count stays";
    }
    EXPECT_TRUE(JobManager::IsInitialized()) << "destroying the idle instance left the job manager running";
    std::atomic<bool> ran{false};
    ASSERT_TRUE(JobManager::AddJob([&] { ran = true; }, JobManager::e_ResourceThread));
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    first.reset();
    EXPECT_FALSE(JobManager::IsInitialized());
    // A joined thread leaves the process's task list a moment after the join returns.
    for (const auto* masters : {&resource, &delayed})
        EXPECT_TRUE(WaitUntil([&] { return OsThreads().count(masters->begin()->first) == 0; }, 2000))
            << masters->begin()->second << " was joined";
}

TEST_F(JobManagerTest, TargetsReachTheirThreads)
{
    struct Case
    {
        int32_t target;
        bool accepted;
        std::set<std::string> allowedNames; // empty: the test thread that drains the queue
    };
    const Case cases[] = {
        {-2, false, {}},
        {-1, true, {"ResourceMaster", "DelayedJobsMaster", "JobManager Worker"}},
        {0, true, {}},
        {1, true, {}},
        {2, true, {"ResourceMaster", "JobManager Worker"}},
        {3, true, {"DelayedJobsMaster"}},
        {4, false, {}},
        {1000, false, {}},
    };
    Thread::SetCurrentThreadName("JobManagerTest Main");
    for (const Case& c : cases)
    {
        ThreadLog log;
        std::atomic<int> ran{0};
        const bool accepted = JobManager::AddJob(
            [&]
            {
                log.Note();
                ++ran;
            },
            c.target);
        ASSERT_EQ(accepted, c.accepted) << "target " << c.target;
        if (!accepted)
            continue;
        if (c.target == 0 || c.target == 1)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(ran.load(), 0) << "frame queues run only when their thread drains them";
            if (c.target == 0)
                JobManager::ProcessEngineJobs(0);
            else
                JobManager::ProcessRenderJobs(0);
            EXPECT_EQ(ran.load(), 1);
            EXPECT_EQ(log.Names(), std::set<std::string>{"JobManagerTest Main"});
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return ran.load() == 1; })) << "target " << c.target;
        for (const std::string& name : log.Names())
            EXPECT_EQ(c.allowedNames.count(name), 1u) << "target " << c.target << " ran on " << name;
        EXPECT_TRUE(log.AllOnJobManagerThreads()) << "target " << c.target;
    }
}

TEST_F(JobManagerTest, SleepingMastersWakeAtOnceForNewJobs)
{
    for (int32_t target : {-1, 2, 3})
    {
        // Long enough for every master to finish its round and go to sleep (5 s time-out).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::atomic<bool> ran{false};
        const auto start = Clock::now();
        ASSERT_TRUE(JobManager::AddJob([&] { ran = true; }, target));
        ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
        EXPECT_LT(ElapsedMs(start), 1000) << "target " << target << " waited for the idle time-out";
    }
}

// A general job wakes one sleeping master only. It must never be left waiting for the idle
// time-out: not when it races a master going to sleep, not when the other master is busy.
TEST_F(JobManagerTest, GeneralJobsNeverWaitForTheIdleTimeOut)
{
    struct Case
    {
        const char* name;
        int32_t blockedTarget; // a master kept busy meanwhile (0: none)
        int pauseUs;           // before each job: lets the masters reach their sleep, or not
    };
    const std::vector<Case> cases = {
        {"back to back", 0, 0},
        {"masters falling asleep", 0, 200},
        {"masters asleep", 0, 2000},
        {"resource master busy", 2, 1000},
        {"delayed-jobs master busy", 3, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<bool> release{false};
        std::atomic<bool> blocking{false};
        if (c.blockedTarget != 0)
        {
            ASSERT_TRUE(JobManager::AddJob(
                [&]
                {
                    blocking = true;
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                c.blockedTarget));
            ASSERT_TRUE(WaitUntil([&] { return blocking.load(); }));
        }
        for (int round = 0; round < 200; ++round)
        {
            if (c.pauseUs != 0)
                std::this_thread::sleep_for(std::chrono::microseconds(c.pauseUs));
            std::atomic<bool> ran{false};
            const auto start = Clock::now();
            ASSERT_TRUE(JobManager::AddJob([&] { ran = true; }, -1));
            // Spins, so that the next job follows at once and meets the master on its way to sleep.
            while (!ran && ElapsedMs(start) < 2000)
                std::this_thread::yield();
            ASSERT_TRUE(ran) << "round " << round << " waited for the idle time-out";
        }
        release = true;
        EXPECT_TRUE(JobManager::WaitForAllJobs());
    }
}

TEST_F(JobManagerTest, MasterThreadsAndWorkersAreNamed)
{
    // Every call waits (a bounded time) for a second thread, so the ResourceMaster's workers
    // join its arena even on a busy machine.
    ThreadLog log;
    std::atomic<bool> done{false};
    ASSERT_TRUE(JobManager::AddJob(
        [&]
        {
            JobManager::ParallelFor(64,
                                    [&](uint32_t)
                                    {
                                        log.Note();
                                        WaitUntil([&] { return log.Ids().size() >= 2; }, 3000);
                                    });
            done = true;
        },
        JobManager::e_ResourceThread));
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    const std::set<std::string> names = log.Names();
    EXPECT_EQ(names.count("ResourceMaster"), 1u);
    EXPECT_EQ(names.count("JobManager Worker"), 1u) << "workers took part and were named";
    EXPECT_TRUE(log.AllOnJobManagerThreads());
    EXPECT_LE(log.Ids().size(), 3u) << "the ResourceMaster arena holds the master and 4 / 2 workers";

    const std::map<uint32_t, std::string> workers = ThreadsNamed("JobManager Worker");
    ASSERT_GE(workers.size(), 1u);
    for (const auto& [id, comm] : workers)
        EXPECT_EQ(comm, "JobManager Work") << "the OS keeps 15 bytes";
    EXPECT_EQ(ThreadsNamed("ResourceMaster").size(), 1u);
    EXPECT_EQ(ThreadsNamed("DelayedJobsMaster").size(), 1u);
}

TEST_F(JobManagerTest, FrameThreadArenasServeTheirParallelLoops)
{
    ThreadLog log;
    std::thread engine(
        [&]
        {
            Thread::SetCurrentThreadName("Engine");
            JobManager::InitFrameThread(6, JobManager::e_EngineThread);
            JobManager::ParallelFor(48,
                                    [&](uint32_t)
                                    {
                                        log.Note();
                                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                    });
        });
    engine.join();
    EXPECT_EQ(log.Names().count("Engine"), 1u);
    EXPECT_LE(log.Ids().size(), 3u) << "6 - 6 / 2 threads serve the engine arena";
    for (const std::string& name : log.Names())
        EXPECT_TRUE(name == "Engine" || name == "JobManager Worker") << name;
}

TEST_F(JobManagerTest, ThreadCountsPerTarget)
{
    std::thread([] { JobManager::InitFrameThread(6, JobManager::e_EngineThread); }).join();
    std::thread([] { JobManager::InitFrameThread(3, JobManager::e_RenderThread); }).join();
    const struct
    {
        int32_t target;
        int32_t count;
    } cases[] = {{-2, 0}, {-1, 6}, {0, 6}, {1, 3}, {2, 3}, {3, 1}, {4, 0}, {100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(JobManager::GetThreadCount(c.target), c.count) << "target " << c.target;

    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    dbInit(0x2, false);
    dbSetEnabled(true);
    ASSERT_TRUE(dbSetLogFile("jobs.log"));
    for (int32_t index : {2, -1, 7})
    {
        JobManager::InitFrameThread(2, index);
        // A different line in between, so that the log does not fold the repeats.
        dbPrintf(dbCODEERROR, CodeName::Main, "index %d", index);
    }
    dbShutdown();
    const std::string logged = testsupport::ReadWholeFile(dir.File("jobs.log"));
    size_t lines = 0;
    for (size_t at = logged.find("CODEERROR: JobManager - Invalid thread\n"); at != std::string::npos;
         at = logged.find("CODEERROR: JobManager - Invalid thread\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << logged;
    EXPECT_EQ(JobManager::GetThreadCount(0), 6) << "an invalid index changes nothing";
    EXPECT_EQ(JobManager::GetThreadCount(1), 3);
}

TEST_F(JobManagerTest, FrameQueuesRunWithinTheirBudget)
{
    struct Case
    {
        int32_t target;
        int32_t limitMs;
        int jobs;
        int jobMs;
        int minRun;
        int maxRun;
    };
    const Case cases[] = {
        // 0 means 5 ms: jobs of at least 1 ms each leave room for at most 6 (whole-millisecond
        // clock); a loaded machine may stretch a job, so fewer is fine.
        {0, 0, 100, 1, 1, 6},   {1, 0, 100, 1, 1, 6}, {0, -1, 40, 0, 40, 40}, // negative: no limit
        {1, -1, 40, 0, 40, 40}, {0, 1, 10, 3, 1, 1}, // at least one, and the limit is checked after each job
        {1, 2, 10, 3, 1, 1},
    };
    for (const Case& c : cases)
    {
        std::atomic<int> ran{0};
        for (int i = 0; i < c.jobs; ++i)
        {
            ASSERT_TRUE(JobManager::AddJob(
                [&ran, ms = c.jobMs]
                {
                    if (ms > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    ++ran;
                },
                c.target));
        }
        if (c.target == 0)
            JobManager::ProcessEngineJobs(c.limitMs);
        else
            JobManager::ProcessRenderJobs(c.limitMs);
        EXPECT_GE(ran.load(), c.minRun) << "target " << c.target << " limit " << c.limitMs;
        EXPECT_LE(ran.load(), c.maxRun) << "target " << c.target << " limit " << c.limitMs;
        if (c.target == 0)
            JobManager::ProcessEngineJobs(-1);
        else
            JobManager::ProcessRenderJobs(-1);
        EXPECT_EQ(ran.load(), c.jobs);
    }
    JobManager::ProcessEngineJobs(0); // empty queues: nothing to do, no wait
    FrameProcessJobManager();
}

TEST_F(JobManagerTest, FrameProcessJobManagerDrainsTheEngineQueue)
{
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(JobManager::AddJob([&] { ++ran; }, JobManager::e_EngineThread));
    ASSERT_TRUE(JobManager::AddJob([&] { ran += 100; }, JobManager::e_RenderThread));
    FrameProcessJobManager();
    EXPECT_EQ(ran.load(), 3) << "the engine queue only";
    JobManager::ProcessRenderJobs(0);
    EXPECT_EQ(ran.load(), 103);
}

TEST_F(JobManagerTest, DelayedJobsRunInDueOrderOnTheDelayedJobsMaster)
{
    std::mutex lock;
    std::vector<int> order;
    std::set<std::string> names;
    const auto start = Clock::now();
    std::vector<int64_t> ranAt(4, -1);
    const uint32_t delays[] = {60, 0, 20, 40};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NE(JobManager::AddDelayedJob(
                      [&, i]
                      {
                          std::lock_guard<std::mutex> guard(lock);
                          order.push_back(i);
                          ranAt[i] = ElapsedMs(start);
                          names.insert(Thread::GetCurrentThreadName());
                      },
                      delays[i], false),
                  0);
    }
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> guard(lock);
            return order.size() == 4;
        }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(ranAt[i], static_cast<int64_t>(delays[i])) << "job " << i << " ran early";
    EXPECT_LT(ranAt[1], 1000) << "delay 0 does not wait for the idle time-out";
    EXPECT_EQ(names, std::set<std::string>{"DelayedJobsMaster"});
}

TEST_F(JobManagerTest, DelayedJobIds)
{
    auto nothing = [] {};
    EXPECT_EQ(JobManager::AddDelayedJob(nothing, 100000, false), 1) << "the first new id is 1";
    EXPECT_EQ(JobManager::AddDelayedJob(nothing, 100000, false, -1), 2);
    EXPECT_EQ(JobManager::AddDelayedJob(nothing, 100000, false, 77), 77) << "a given id is kept";
    EXPECT_EQ(JobManager::AddDelayedJob(nothing, 100000, false), 3);
}

TEST_F(JobManagerTest, RepeatingJobKeepsItsIdUntilCancelled)
{
    std::atomic<int> runs{0};
    const int32_t id = JobManager::AddDelayedJob([&] { ++runs; }, 2, true);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return runs.load() >= 4; })) << "the job repeats";
    EXPECT_TRUE(JobManager::CancelDelayedJob(id));
    const int atCancel = runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(runs.load(), atCancel + 1) << "only a run already under way may finish";
    const int settled = runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(runs.load(), settled);
}

TEST_F(JobManagerTest, RepeatingJobCancelledWhileItRunsDoesNotRunAgain)
{
    std::atomic<int> runs{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    const int32_t id = JobManager::AddDelayedJob(
        [&]
        {
            if (++runs == 1)
            {
                inside = true;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        1, true);
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    EXPECT_TRUE(JobManager::CancelDelayedJob(id));
    release = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(JobManagerTest, CancelNeverReachesJobsAddedAfterIt)
{
    // Each case: what happens to the id before the cancel, then a new job with the same id is
    // added after the cancel and must run.
    enum Before
    {
        e_NothingQueued, // the id was never used
        e_AlreadyRan,    // a one-shot job with the id ran before the cancel
        e_StillWaiting,  // a job with the id waits and is cancelled
    };
    const struct
    {
        Before before;
        int32_t id;
        bool earlierRuns;
    } cases[] = {{e_NothingQueued, 501, false}, {e_AlreadyRan, 502, true}, {e_StillWaiting, 503, false}};
    for (const auto& c : cases)
    {
        std::atomic<int> earlier{0};
        std::atomic<int> later{0};
        if (c.before == e_AlreadyRan)
        {
            ASSERT_EQ(JobManager::AddDelayedJob([&] { ++earlier; }, 0, false, c.id), c.id);
            ASSERT_TRUE(WaitUntil([&] { return earlier.load() == 1; }));
        }
        if (c.before == e_StillWaiting)
        {
            ASSERT_EQ(JobManager::AddDelayedJob([&] { ++earlier; }, 40, false, c.id), c.id);
        }
        EXPECT_TRUE(JobManager::CancelDelayedJob(c.id));
        ASSERT_EQ(JobManager::AddDelayedJob([&] { ++later; }, 60, false, c.id), c.id);
        EXPECT_TRUE(WaitUntil([&] { return later.load() == 1; })) << "id " << c.id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(earlier.load(), c.earlierRuns ? 1 : 0) << "id " << c.id;
        // A second job with the id, added after the later one ran, runs as well: the cancel
        // left nothing behind.
        ASSERT_EQ(JobManager::AddDelayedJob([&] { ++later; }, 0, false, c.id), c.id);
        EXPECT_TRUE(WaitUntil([&] { return later.load() == 2; })) << "id " << c.id;
    }
}

TEST_F(JobManagerTest, WaitForAllJobsRunsEveryQueueButNotDelayedJobs)
{
    Thread::SetCurrentThreadName("Waiting Thread");
    std::atomic<int> engine{0};
    std::atomic<int> render{0};
    std::atomic<int> general{0};
    std::atomic<int> masters{0};
    std::atomic<bool> delayed{false};
    ThreadLog frameLog;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(JobManager::AddJob(
            [&]
            {
                frameLog.Note();
                ++engine;
            },
            0));
        ASSERT_TRUE(JobManager::AddJob(
            [&]
            {
                frameLog.Note();
                ++render;
            },
            1));
        ASSERT_TRUE(JobManager::AddJob([&] { ++general; }, -1));
        for (int32_t target : {2, 3})
        {
            ASSERT_TRUE(JobManager::AddJob(
                [&]
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ++masters;
                },
                target));
        }
    }
    ASSERT_NE(JobManager::AddDelayedJob([&] { delayed = true; }, 3000, false), 0);
    const auto start = Clock::now();
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    EXPECT_LT(ElapsedMs(start), 2500) << "delayed jobs are not waited for";
    EXPECT_EQ(engine.load(), 5);
    EXPECT_EQ(render.load(), 5);
    EXPECT_EQ(general.load(), 5);
    EXPECT_EQ(masters.load(), 10);
    EXPECT_FALSE(delayed.load());
    EXPECT_EQ(frameLog.Names(), std::set<std::string>{"Waiting Thread"}) << "frame jobs ran on the caller";
}

TEST_F(JobManagerTest, AGeneralJobThatAFlushRunsMayWaitForAGeneralJobItQueues)
{
    // The flush empties the general queue itself; a job it runs that queues another general job
    // once the queue is empty, and waits for it, must find a master to run it.
    std::atomic<int> fillers{0};
    std::atomic<bool> inner{false};
    std::atomic<bool> innerSeen{false};
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(JobManager::AddJob([&] { ++fillers; }, -1));
    ASSERT_TRUE(JobManager::AddJob(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            JobManager::AddJob([&] { inner = true; }, -1);
            innerSeen = WaitUntil([&] { return inner.load(); }, 5000);
        },
        -1));
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    EXPECT_EQ(fillers.load(), 1000);
    EXPECT_TRUE(innerSeen.load()) << "the job queued during the flush never ran";
}

TEST_F(JobManagerTest, WaitForAllJobsOnAJobManagerThreadIsRefused)
{
    testsupport::AssertSink sink;
    for (int32_t target : {2, 3})
    {
        std::atomic<int> result{-1};
        ASSERT_TRUE(JobManager::AddJob([&] { result = JobManager::WaitForAllJobs() ? 1 : 0; }, target));
        ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; })) << "target " << target << " waited for itself";
        EXPECT_EQ(result.load(), 0);
    }
    EXPECT_EQ(sink.CountContaining("!IsJobManagerThread()"), 2u);
    EXPECT_TRUE(JobManager::WaitForAllJobs()) << "from an ordinary thread it works";
}

TEST_F(JobManagerTest, ParallelForVisitsEveryIndexOnce)
{
    for (uint32_t count : {0u, 1u, 7u, 10000u})
    {
        std::vector<std::atomic<int>> visits(count);
        EXPECT_TRUE(JobManager::ParallelFor(count, [&](uint32_t i) { ++visits[i]; }));
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << "count " << count << " index " << i;
    }
    std::vector<int> squares(100, 0);
    std::pair<uint32_t, std::function<void(uint32_t)>> range{100, [&](uint32_t i) { squares[i] = int(i * i); }};
    EXPECT_TRUE(JobManager::ParallelFor(range));
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(squares[i], int(i * i));
}

TEST_F(JobManagerTest, AThrowingJobIsReportedAndItsThreadGoesOn)
{
    testsupport::AssertSink sink;
    for (int32_t target : {-1, 0, 1, 2, 3})
    {
        std::atomic<bool> after{false};
        ASSERT_TRUE(JobManager::AddJob([] { throw std::runtime_error("job failed"); }, target));
        ASSERT_TRUE(JobManager::AddJob(std::function<void()>(), target)) << "an empty job throws when called";
        ASSERT_TRUE(JobManager::AddJob([&] { after = true; }, target));
        if (target == 0)
        {
            EXPECT_NO_THROW(JobManager::ProcessEngineJobs(-1));
        }
        if (target == 1)
        {
            EXPECT_NO_THROW(JobManager::ProcessRenderJobs(-1));
        }
        EXPECT_TRUE(WaitUntil([&] { return after.load(); })) << "target " << target;
    }
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    EXPECT_EQ(sink.CountContaining("A job threw an exception"), 10u);

    // A flush drains the frame queues on the caller's thread: a throwing job there neither ends
    // the wait early nor leaves the masters' barrier jobs counting into a finished call.
    for (int32_t target : {0, 1})
    {
        std::atomic<bool> after{false};
        ASSERT_TRUE(JobManager::AddJob([] { throw std::runtime_error("frame job failed"); }, target));
        ASSERT_TRUE(JobManager::AddJob([&] { after = true; }, target));
        bool flushed = false;
        EXPECT_NO_THROW(flushed = JobManager::WaitForAllJobs()) << "target " << target;
        EXPECT_TRUE(flushed);
        EXPECT_TRUE(after.load()) << "target " << target;
    }
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    EXPECT_EQ(sink.CountContaining("A job threw an exception"), 12u);
}

TEST_F(JobManagerTest, ManyProducersLoseNoJob)
{
    constexpr int k_Producers = 6;
    constexpr int k_JobsEach = 1500;
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < k_Producers; ++p)
    {
        producers.emplace_back(
            [&, p]
            {
                const int32_t targets[] = {-1, 2, 3};
                for (int i = 0; i < k_JobsEach; ++i)
                    ASSERT_TRUE(JobManager::AddJob([&] { ++ran; }, targets[(p + i) % 3]));
            });
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(JobManager::WaitForAllJobs());
    EXPECT_EQ(ran.load(), k_Producers * k_JobsEach);
}

TEST_F(JobManagerTest, ServiceManagerBuildsAndClosesTheInstance)
{
    // The fixture's instance runs: the service's own instance then starts nothing.
    m_JobManager.reset();
    ServiceManager::ServiceContext* context = ServiceManager::GetGlobalServiceContext();
    ASSERT_TRUE(ServiceManager::Initialize<JobManager>(context));
    EXPECT_TRUE(JobManager::IsInitialized());
    EXPECT_EQ(&ServiceManager::GetService<JobManager>(), &JobManager::GetServiceHolder().Get());
    std::atomic<bool> ran{false};
    ASSERT_TRUE(JobManager::AddJob([&] { ran = true; }, -1));
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    ServiceManager::Closedown<JobManager>(context);
    EXPECT_FALSE(JobManager::IsInitialized());
    EXPECT_FALSE(JobManager::GetServiceHolder().m_Initialized);
}

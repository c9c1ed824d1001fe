#pragma once
// The job manager: the service through which the engine runs work off its own thread. A job
// is a callable without arguments. Targets (the `thread` argument of AddJob):
//   -1 any master thread (the general queue; each master takes at most one per round),
//    0 the engine queue and 1 the render queue (drained by the frame threads each frame),
//    2 + i master thread i: 2 "ResourceMaster" (with threadCount / 2 task workers),
//          3 "DelayedJobsMaster" (no workers; it also runs the delayed jobs).
// Master threads turn their queued jobs into oneTBB tasks of their own task arena and help run
// them; the arenas' workers are named "JobManager Worker".
//
// The service lives in g_JobManagerInstance (service manager). Its entry points are static:
// the frame loop and any thread may call them. Before the instance is built and after it is
// destroyed they refuse (false or 0) and queue nothing. Only the first instance starts the
// threads; another instance built while it lives does nothing, also when it is destroyed.
//
// Threads: AddJob, AddDelayedJob, CancelDelayedJob and ParallelFor from any thread, lock-free
// for jobs (concurrent queues). Start, WaitForAllJobs and shutdown are serialised by one lock.
// A job that throws is reported through the assertion handler and its thread goes on, wherever
// it runs: on a master or worker thread, in ProcessEngineJobs or ProcessRenderJobs, or in the
// queues a flush drains on the caller's thread.

#include "EngineCode/CoreLibraries/Core/CoreTask/JobManagerDebugging.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace jminternal
{
// A parallel loop's chunk body that marks its hand-offs through oneTBB for the race detector
// (oneTBB's scheduler is not instrumented). Each copy marks a release on its own address when
// it is built and an acquire on it before it runs, so a chunk sees the writes of the thread
// that made its copy, and nothing of unrelated chunks or loops; every chunk releases on the
// loop's hand-back mark when it ends, which the caller acquires after the loop. oneTBB
// recycles task memory between threads, so a copy also takes over from the last user of its
// address (a run releases on it once it has read the copy).
template <typename Body> struct LoopChunk
{
    LoopChunk(Body* body, char* handBack)
    {
        PAVO_TSAN_ACQUIRE(this);
        m_Body = body;
        m_HandBack = handBack;
        PAVO_TSAN_RELEASE(this);
    }
    LoopChunk(const LoopChunk& other)
    {
        PAVO_TSAN_ACQUIRE(this);
        PAVO_TSAN_ACQUIRE(const_cast<LoopChunk*>(&other));
        m_Body = other.m_Body;
        m_HandBack = other.m_HandBack;
        PAVO_TSAN_RELEASE(this);
    }
    LoopChunk& operator=(const LoopChunk&) = delete;

    void operator()(const tbb::blocked_range<uint32_t>& range) const
    {
        PAVO_TSAN_ACQUIRE(const_cast<LoopChunk*>(this));
        Body* body = m_Body;
        char* handBack = m_HandBack;
        PAVO_TSAN_RELEASE(const_cast<LoopChunk*>(this));
        for (uint32_t i = range.begin(); i != range.end(); ++i)
            (*body)(i);
        PAVO_TSAN_RELEASE(handBack);
        (void)handBack;
    }

    Body* m_Body;
    char* m_HandBack;
};

// The task arena that serves the calling thread: its master thread's, or the one a frame thread
// made with InitFrameThread; null for any other thread (its own implicit arena is used).
tbb::task_arena* GetCallerArena();
} // namespace jminternal

class JobManager
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(JobManager)

public:
    enum Target : int32_t
    {
        e_AnyThread = -1,
        e_EngineThread = 0,
        e_RenderThread = 1,
        e_ResourceThread = 2,
        e_DelayedJobsThread = 3,
    };

    // Starts the master threads (blocks until each has started, at most 10 s each). A thread
    // count <= 0 means the hardware thread count.
    explicit JobManager(int32_t threadCount = -1);
    // Flushes every queue (WaitForAllJobs), then stops and joins the master threads and drops
    // the frame threads' arenas. Delayed jobs still waiting are dropped.
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    static bool IsInitialized();
    // True on master threads and on task workers while they serve a job-manager arena.
    static bool IsJobManagerThread();

    // Queues a copy of `job` on the target. False when not initialised or the target is out of
    // range (below -1 or above 1 + the number of master threads).
    static bool AddJob(std::function<void()> job, int32_t thread);
    // Runs `job` on the delayed-jobs master after `delayMs`, and again every `delayMs` while
    // `repeat` is set. `id` -1 asks for a new id. Returns the id, 0 when not initialised.
    static int32_t AddDelayedJob(std::function<void()> job, uint32_t delayMs, bool repeat, int32_t id = -1);
    // Cancels every delayed job with this id that was added before the call (a repeating one
    // does not run again, also when it is running now). Later jobs that reuse the id are not
    // affected, and an id with no waiting job leaves nothing behind. Does not wake the thread.
    // False when not initialised.
    static bool CancelDelayedJob(int32_t id);

    // Calls body(i) for every i in [0, count) through oneTBB's parallel loop (grain 1, automatic
    // partitioner) in the caller's arena, and returns when all calls are done. The calling
    // thread helps. False (nothing called) when not initialised.
    template <typename Body> static bool ParallelFor(uint32_t count, Body&& body);
    static bool ParallelFor(const std::pair<uint32_t, std::function<void(uint32_t)>>& range)
    {
        return ParallelFor(range.first, range.second);
    }

    // Runs jobs of the engine or render queue on the calling thread, one at a time, until the
    // queue is empty or `limitMs` has passed after a job (0: 5 ms; negative: no limit). At
    // least one queued job runs per call.
    static void ProcessEngineJobs(int32_t limitMs);
    static void ProcessRenderJobs(int32_t limitMs);

    // Called once on the engine (index 0) or render (index 1) thread: gives it a task arena of
    // n - n / 2 threads for a thread count n (<= 0: hardware threads) that its ParallelFor calls
    // use. Other indices log "Invalid thread" and do nothing.
    static void InitFrameThread(int32_t threadCount, int32_t frameThreadIndex);
    // Threads serving a target: -1 and 0 the engine thread's count, 1 the render thread's,
    // 2 + i master i's workers + 1; 0 otherwise.
    static int32_t GetThreadCount(int32_t target);

    // Runs every job waiting on the engine, render and general queues on the calling thread and
    // returns after each master thread has finished the jobs queued to it before the call.
    // Delayed jobs are not waited for. False when not initialised, and (reported) on a
    // job-manager thread, which would wait for itself.
    static bool WaitForAllJobs();

private:
    bool m_OwnsState = false;
};

// The frame loop's step: drains the engine queue within the 5 ms frame budget.
void FrameProcessJobManager();

template <typename Body> bool JobManager::ParallelFor(uint32_t count, Body&& body)
{
    if (!IsInitialized())
        return false;
    using BodyType = std::remove_reference_t<Body>;
    // Every chunk's writes reach the caller after the loop through this mark.
    char handBack = 0;
    const jminternal::LoopChunk<BodyType> chunk(&body, &handBack);
    auto loop = [&] { tbb::parallel_for(tbb::blocked_range<uint32_t>(0, count, 1), chunk, tbb::auto_partitioner()); };
    if (tbb::task_arena* arena = jminternal::GetCallerArena())
        arena->execute(loop);
    else
        loop();
    PAVO_TSAN_ACQUIRE(&handBack);
    return true;
}

#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <tbb/concurrent_priority_queue.h>
#include <tbb/concurrent_queue.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(JobManager);

namespace
{
constexpr const char* k_JobManagerFile = "EngineCode/CoreLibraries/Core/CoreTask/JobManager";
constexpr const char* k_InternalFile = "EngineCode/CoreLibraries/Core/CoreTask/JobManagerInternal";
constexpr const char k_WorkerName[] = "JobManager Worker";
constexpr uint32_t k_MaxMasterThreads = 8;
constexpr uint32_t k_IdleTimeoutMs = 5000;
constexpr uint32_t k_StartupTimeoutMs = 10000;
constexpr int32_t k_FrameBudgetMs = 5;

int64_t NowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t NowMilliseconds()
{
    return NowMicroseconds() / 1000;
}

// A profiler zone and a scope entry of the same name for the life of a block.
class ZoneScope
{
public:
    ZoneScope(uint32_t& cachedId, const char* name, CodeName::CodeNameEnum code, int32_t line) : m_Code(code)
    {
        if (cachedId == 0)
            cachedId = PerformanceAnalyzer::GetFunctionId(name);
        m_Id = cachedId;
        m_Analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
        m_Analyzer->EnterZone(m_Id, m_Code);
        m_Entry.Push(code, name, k_InternalFile, line);
    }
    ~ZoneScope()
    {
        m_Entry.Pop();
        m_Analyzer->LeaveZone(m_Id, m_Code);
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    ScopeStackEntry m_Entry;
    PerformanceAnalyzer* m_Analyzer;
    uint32_t m_Id;
    CodeName::CodeNameEnum m_Code;
};

// Allocator of the memory that our own code reads and writes inside oneTBB containers (queue
// pages, the delayed-job heap, the per-thread flags). oneTBB's allocator is not instrumented for
// the race detector: it recycles a page that one thread has finished reading into a task object
// that another thread then builds, and the detector, which cannot see the allocator's own
// synchronisation, reports the task's construction racing with the old read (whose stack it has
// often forgotten by then, so no suppression can recognise it). Under the race detector these
// containers therefore take their memory from operator new, whose recycling the detector sees,
// so oneTBB's allocator only ever recycles task objects into task objects (the tasks mark that
// hand-off themselves). Elsewhere oneTBB's allocator keeps them.
#if defined(PAVO_TSAN)
template <typename T> using JobContainerAllocator = std::allocator<T>;
#else
template <typename T> using JobContainerAllocator = tbb::cache_aligned_allocator<T>;
#endif

// Native thread-local key per instance: the flag is read for every job a task runs.
using ThreadFlag = tbb::enumerable_thread_specific<bool, JobContainerAllocator<bool>, tbb::ets_key_per_instance>;
ThreadFlag g_IsJobManagerThread(false);
} // namespace

namespace jminternal
{
struct DelayedJob
{
    Job m_Job;
    uint32_t m_DelayMs = 0;
    bool m_Repeat = false;
    int32_t m_Id = -1;
    int64_t m_DueTime = 0; // monotonic microseconds
    // Order of the add that started this chain of runs (repeats keep it); a cancel applies to
    // the chains added before it.
    uint64_t m_Serial = 0;
};

struct DueLater
{
    bool operator()(const DelayedJob& a, const DelayedJob& b) const { return a.m_DueTime > b.m_DueTime; }
};

using JobQueue = tbb::concurrent_queue<Job, JobContainerAllocator<Job>>;

// Names the workers of one arena and marks them as job-manager threads while they serve it.
// Every master arena and every frame-thread arena has one: an observer sees only its own arena.
class TBBSchedulerObserver : public tbb::task_scheduler_observer
{
public:
    explicit TBBSchedulerObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~TBBSchedulerObserver() override { observe(false); }

    void on_scheduler_entry(bool isWorker) override
    {
        if (!isWorker)
            return;
        // Workers move between arenas; the registry and the OS are told only once.
        if (Thread::GetCurrentThreadName() != k_WorkerName)
            Thread::SetCurrentThreadName(k_WorkerName);
        g_IsJobManagerThread.local() = true;
    }
    void on_scheduler_exit(bool isWorker) override
    {
        if (isWorker)
            g_IsJobManagerThread.local() = false;
    }
};

// What one queue of the job manager owns. Master threads hold one each; the engine and render
// queues are two of them without a thread.
struct MasterData
{
    const char* m_Name = "UnknownMaster";
    int32_t m_WorkerCount = 0;
    // The arena that serves the owning thread, and the observer that names its workers.
    std::unique_ptr<tbb::task_arena> m_Arena;
    std::unique_ptr<TBBSchedulerObserver> m_Observer;
    JobQueue m_Queue;
    tbb::concurrent_priority_queue<DelayedJob, DueLater, JobContainerAllocator<DelayedJob>> m_DelayedQueue;
    AutoResetEvent m_StartupEvent;
    AutoResetEvent m_WakeEvent;
    Semaphore m_SleepSemaphore;
    std::atomic<int32_t> m_State{0}; // 0 idle, 1 running tasks, 2 about to sleep or sleeping
    std::atomic<int32_t> m_WakePending{0};
    // Frame queues: the thread count their thread gave InitFrameThread.
    std::atomic<int32_t> m_ThreadCount{0};
    // Masters: 1 while the thread sleeps (or is about to) and no general job has claimed it.
    std::atomic<int32_t> m_SleepingForGeneral{0};

    void DropArena()
    {
        m_Observer.reset();
        m_Arena.reset();
    }
};

// Per delayed-job id: how many runs are waiting or running, and the cancel mark.
struct DelayedIdState
{
    uint32_t m_Live = 0;
    uint64_t m_CancelBefore = 0; // chains with a lower serial are cancelled
};

// One task of a master round: an immediate or a delayed job.
struct TaskItem
{
    DelayedJob m_Delayed;
    bool m_IsDelayed = false;
};

class MasterThread : public Thread
{
public:
    MasterThread(const char* name, int32_t workerCount)
    {
        m_Data.m_Name = name != nullptr ? name : "UnknownMaster";
        m_Data.m_WorkerCount = workerCount;
    }

    bool StartMaster();
    void Wake();
    // Claims this master when it sleeps unclaimed and wakes it; false when it was not asleep.
    bool WakeIfSleeping();
    // Signals the wake event only (a new delayed job changes the sleep time-out).
    void Nudge() { m_Data.m_WakeEvent.Set(); }
    void StopMaster();

    // Delayed jobs (used on the delayed-jobs master).
    int32_t AddDelayed(DelayedJob&& job, bool newChain);
    void Cancel(int32_t id);
    void FinishDelayed(int32_t id);
    bool RemoveFromStoppedList(const DelayedJob& job);

    MasterData m_Data;
    std::atomic<int32_t> m_DelayedIdCounter{0};

protected:
    uint32_t ThreadFn() override;

private:
    void RunRound(std::vector<TaskItem>& batch);

    std::mutex m_DelayedIdLock;
    std::unordered_map<int32_t, DelayedIdState> m_DelayedIds;
    uint64_t m_NextSerial = 1;
};
} // namespace jminternal

namespace
{
using jminternal::DelayedJob;
using jminternal::Job;
using jminternal::JobQueue;
using jminternal::MasterData;
using jminternal::MasterThread;
using jminternal::TaskItem;

// Serialises start, flush and shutdown (recursive: starting a master takes it again).
Mutex g_JobManagerLock;
std::atomic<bool> g_Initialized{false};
// Held from start to stop so that the stop can wait for the scheduler's worker threads to end:
// a worker still entering an arena while the program exits would run our thread-naming code
// against statics that are being destroyed.
tbb::task_scheduler_handle g_SchedulerHandle;

// The master threads, built in place; the count is published after the object is complete.
alignas(MasterThread) unsigned char g_MasterStorage[k_MaxMasterThreads][sizeof(MasterThread)];
std::atomic<uint32_t> g_MasterCount{0};

MasterData g_EngineData;
MasterData g_RenderData;
JobQueue g_GeneralQueue;
// Masters asleep (or about to sleep) that no general job has claimed yet. A general job wakes
// one of them, and none while the count is 0: awake masters take general jobs in their rounds.
// On a line of its own: every general job reads it with a read-modify-write, and the masters
// read the neighbouring queue object on every pop.
alignas(64) std::atomic<int32_t> g_MastersAsleep{0};
// Set while a flush empties the general queue: the masters leave that queue to it, which then
// pops without contention (each pop it shares with a master's round costs several times an
// uncontended one). A master that sees it set is woken again once it is cleared.
alignas(64) std::atomic<bool> g_FlushDraining{false};

// The queue data that serves the calling thread (its master's, or a frame thread's).
thread_local MasterData* t_OwnData = nullptr;

MasterThread& Master(uint32_t index)
{
    return *std::launder(reinterpret_cast<MasterThread*>(g_MasterStorage[index]));
}

uint32_t MasterCount()
{
    return g_MasterCount.load(std::memory_order_acquire);
}

int32_t GetThreadIndex(int32_t target)
{
    return target - 2;
}

bool HasDelayedMaster(int32_t line)
{
    if (MasterCount() > static_cast<uint32_t>(GetThreadIndex(JobManager::e_DelayedJobsThread)))
        return true;
    HandleAssert("g_MasterThreads.size() > GetThreadIndex(JobManager::e_DelayedJobsThread)", k_JobManagerFile, line,
                 e_AssertSilent);
    return false;
}

void PushJob(JobQueue& queue, Job&& job)
{
    JobDebugQueued(job);
    PAVO_TSAN_RELEASE(&queue);
    queue.push(std::move(job));
}

bool PopJob(JobQueue& queue, Job& job)
{
    if (!queue.try_pop(job))
        return false;
    PAVO_TSAN_ACQUIRE(&queue);
    JobDebugDequeued(job);
    return true;
}

// Calls a job between its debug marks. A job that throws is reported: nobody above a task could
// catch it, a frame thread's loop or a flush barrier must not be unwound by it, and the thread
// must go on.
void RunJob(Job& job)
{
    JobDebugStarted(job);
    try
    {
        job.m_Function();
    }
    catch (...)
    {
        HandleAssert("false && \"A job threw an exception\"", k_InternalFile, __LINE__, e_AssertSilent);
    }
    JobDebugDone(job);
}

// Runs one task's job: debug marks, the call, the repeat of a repeating delayed job.
void ExecuteTask(TaskItem& item)
{
    Job& job = item.m_Delayed.m_Job;
    RunJob(job);
    if (item.m_IsDelayed && g_MasterCount.load(std::memory_order_acquire) > 1)
    {
        MasterThread& delayedMaster = Master(GetThreadIndex(JobManager::e_DelayedJobsThread));
        if (item.m_Delayed.m_Repeat && JobManager::IsInitialized())
        {
            // The same id and chain, so a cancel made before or while it ran still applies.
            DelayedJob again = std::move(item.m_Delayed);
            delayedMaster.AddDelayed(std::move(again), false);
        }
        else
        {
            delayedMaster.FinishDelayed(item.m_Delayed.m_Id);
        }
    }
    if (!JobManager::IsJobManagerThread())
        watchdog::Pulse();
}

// Spawns the batch as tasks of `arena` (or of the calling thread's own arena) and helps run
// them until all are done; then runs the barrier markers, so that a barrier is passed only
// when every job taken before or with it has finished. Each job is a task of its own, so a job
// that waits for another of the same batch leaves it to be stolen; but the tasks are spawned
// by splitting the batch's range, so every thread of the arena spawns, not only this one (a
// flush hands hundreds of thousands of jobs over at once, and one thread spawning them all
// one by one was the flush's bottleneck). The loop chunk marks the hand-offs for the race
// detector.
void RunBatch(std::vector<TaskItem>& batch, tbb::task_arena* arena)
{
    const uint32_t count = static_cast<uint32_t>(batch.size());
    uint32_t runnable = 0;
    for (TaskItem& item : batch)
    {
        if (item.m_Delayed.m_Job.m_RunAfterBatch)
            continue;
        JobDebugTurnedIntoTask(item.m_Delayed.m_Job);
        ++runnable;
    }
    if (runnable != 0)
    {
        auto runItem = [&batch](uint32_t index)
        {
            TaskItem& item = batch[index];
            if (!item.m_Delayed.m_Job.m_RunAfterBatch)
                ExecuteTask(item);
        };
        char handBack = 0;
        const jminternal::LoopChunk<decltype(runItem)> chunk(&runItem, &handBack);
        auto spawnAndWait = [&]
        {
            tbb::parallel_for(tbb::blocked_range<uint32_t>(0, count, 1), chunk, tbb::simple_partitioner());
        };
        if (arena != nullptr)
            arena->execute(spawnAndWait);
        else
            spawnAndWait();
        PAVO_TSAN_ACQUIRE(&handBack);
    }
    for (TaskItem& item : batch)
    {
        if (item.m_Delayed.m_Job.m_RunAfterBatch)
            ExecuteTask(item);
    }
}

void ProcessFrameQueue(MasterData& data, int32_t limitMs)
{
    const int64_t start = NowMilliseconds();
    const int64_t limit = limitMs == 0 ? k_FrameBudgetMs : limitMs;
    Job job;
    while (PopJob(data.m_Queue, job))
    {
        JobDebugTurnedIntoTask(job);
        RunJob(job);
        job.m_Function = nullptr;
        if (limitMs >= 0 && NowMilliseconds() - start >= limit)
            break;
    }
}

uint32_t AddMasterThread(const char* name, int32_t workerCount)
{
    ScopedLock lock(g_JobManagerLock);
    const uint32_t index = MasterCount();
    if (index >= k_MaxMasterThreads)
        return index;
    MasterThread* master = ::new (static_cast<void*>(g_MasterStorage[index])) MasterThread(name, workerCount);
    g_MasterCount.store(index + 1, std::memory_order_release);
    master->StartMaster();
    return index + 1;
}

constexpr size_t k_DrainChunk = 256;

// A run of jobs that a flush popped from the general queue, handed to a task that spawns
// them. oneTBB's scheduler is not instrumented, so the hand-off is marked for the race
// detector as a parallel loop's chunk marks its own: the task object takes over from the last
// user of its address, its run acquires what its builder released, and its end releases on
// the flush's hand-back mark.
struct DrainChunkTask
{
    DrainChunkTask(std::unique_ptr<std::vector<TaskItem>> items, char* handBack)
    {
        PAVO_TSAN_ACQUIRE(this);
        m_Items = std::move(items);
        m_HandBack = handBack;
        PAVO_TSAN_RELEASE(this);
    }
    DrainChunkTask(DrainChunkTask&& other) noexcept
    {
        PAVO_TSAN_ACQUIRE(this);
        PAVO_TSAN_ACQUIRE(&other);
        m_Items = std::move(other.m_Items);
        m_HandBack = other.m_HandBack;
        PAVO_TSAN_RELEASE(this);
    }
    DrainChunkTask(const DrainChunkTask&) = delete;
    DrainChunkTask& operator=(const DrainChunkTask&) = delete;

    void operator()() const
    {
        PAVO_TSAN_ACQUIRE(const_cast<DrainChunkTask*>(this));
        std::vector<TaskItem>& items = *m_Items;
        char* handBack = m_HandBack;
        PAVO_TSAN_RELEASE(const_cast<DrainChunkTask*>(this));
        RunBatch(items, nullptr);
        PAVO_TSAN_RELEASE(handBack);
    }

    std::unique_ptr<std::vector<TaskItem>> m_Items;
    char* m_HandBack = nullptr;
};

// Empties the general queue in the caller's arena (`arena`, or the calling thread's own one):
// this thread pops the jobs and hands them on in runs of k_DrainChunk to tasks that spawn them,
// so they run while this thread still pops, and while they are still warm from their pop. (One
// thread popping all the jobs before spawning a task for each one by one was the flush's
// bottleneck; the queue's pops do not share out over threads, since its poppers take turns.)
// Barrier markers are set aside in `markers`, to be run once every job popped with them has
// finished. `emptied` is called once the queue was found empty, before the jobs have finished.
template <typename Emptied>
void DrainGeneralQueue(tbb::task_arena* arena, std::vector<TaskItem>& markers, const Emptied& emptied)
{
    char handBack = 0;
    auto drain = [&]
    {
        tbb::task_group group;
        auto chunk = std::make_unique<std::vector<TaskItem>>();
        chunk->reserve(k_DrainChunk);
        Job job;
        while (PopJob(g_GeneralQueue, job))
        {
            if (job.m_RunAfterBatch)
            {
                markers.emplace_back().m_Delayed.m_Job = std::move(job);
                continue;
            }
            chunk->emplace_back().m_Delayed.m_Job = std::move(job);
            if (chunk->size() == k_DrainChunk)
            {
                group.run(DrainChunkTask(std::move(chunk), &handBack));
                chunk = std::make_unique<std::vector<TaskItem>>();
                chunk->reserve(k_DrainChunk);
            }
        }
        emptied();
        if (!chunk->empty())
            RunBatch(*chunk, nullptr);
        group.wait();
    };
    if (arena != nullptr)
        arena->execute(drain);
    else
        drain();
    PAVO_TSAN_ACQUIRE(&handBack);
}

// Every queue's jobs queued before the call are done when it returns (delayed jobs excepted):
// each master's marker runs after the batch it was taken with, and batches run one after the
// other. A master also takes general jobs, one per round: its marker is therefore queued only
// once the general queue has been emptied past the general marker, so that every general job
// a master took before then belongs to a round that ends before the master's marker runs.
// The markers share the counter with the caller, so a marker that runs after the caller was
// unwound (by an allocation failure) still counts into live memory.
void FlushBarrier()
{
    const uint32_t masters = MasterCount();
    auto counter = std::make_shared<std::atomic<int32_t>>(static_cast<int32_t>(masters) + 1);
    auto decrement = [counter] { counter->fetch_sub(1, std::memory_order_acq_rel); };
    PushJob(g_GeneralQueue, Job{decrement, 0, true});
    for (uint32_t i = 0; i < masters; ++i)
        Master(i).Wake();
    ProcessFrameQueue(g_EngineData, -1);
    ProcessFrameQueue(g_RenderData, -1);

    // While this thread empties the general queue the masters leave it alone; a job that
    // waits for a general job it queued itself is served once the queue was found empty.
    std::vector<TaskItem> markers;
    g_FlushDraining.store(true, std::memory_order_release);
    DrainGeneralQueue(jminternal::GetCallerArena(), markers,
                      [&]
                      {
                          g_FlushDraining.store(false, std::memory_order_release);
                          // The general marker has left the queue (here or to a master's round).
                          // Every master is woken after the mark is cleared, so none sleeps on a
                          // general job it left to this thread.
                          for (uint32_t i = 0; i < masters; ++i)
                          {
                              PushJob(Master(i).m_Data.m_Queue, Job{decrement, 0, true});
                              Master(i).Wake();
                          }
                      });
    // Every job taken with the general marker has finished.
    for (TaskItem& marker : markers)
        ExecuteTask(marker);
    while (counter->load(std::memory_order_acquire) != 0)
        Thread::Yield();
}
} // namespace

namespace jminternal
{
tbb::task_arena* GetCallerArena()
{
    return t_OwnData != nullptr ? t_OwnData->m_Arena.get() : nullptr;
}

bool MasterThread::StartMaster()
{
    m_Data.m_StartupEvent.Create(false, false);
    m_Data.m_WakeEvent.Create(false, false);
    m_Data.m_SleepSemaphore.Create(1);
    m_Data.m_State.store(0);
    m_Data.m_WakePending.store(0);
    const bool started = Start(false);
    if (!m_Data.m_StartupEvent.Wait(k_StartupTimeoutMs))
    {
        HandleAssert("m_Data.startupEvent.Wait( 10000 )\nMaster thread startup timed out", k_InternalFile, 371,
                     e_AssertSilent);
    }
    return started;
}

void MasterThread::Wake()
{
    if (m_Data.m_SleepSemaphore.TryWait())
    {
        // Not between its take and release: the thread checks the flag before it sleeps.
        m_Data.m_WakePending.store(1);
        m_Data.m_SleepSemaphore.Release();
    }
    else
    {
        m_Data.m_WakePending.store(1);
        m_Data.m_WakeEvent.Set();
    }
}

bool MasterThread::WakeIfSleeping()
{
    if (m_Data.m_SleepingForGeneral.load(std::memory_order_relaxed) == 0 ||
        m_Data.m_SleepingForGeneral.exchange(0, std::memory_order_acq_rel) == 0)
        return false;
    g_MastersAsleep.fetch_sub(1, std::memory_order_relaxed);
    Wake();
    return true;
}

void MasterThread::StopMaster()
{
    RequestStop();
    m_Data.m_WakeEvent.Set();
    Stop();
    m_Data.m_StartupEvent.Close();
    m_Data.m_WakeEvent.Close();
    m_Data.m_SleepSemaphore.Close();
}

int32_t MasterThread::AddDelayed(DelayedJob&& job, bool newChain)
{
    if (job.m_Id == -1)
        job.m_Id = m_DelayedIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    {
        std::lock_guard<std::mutex> lock(m_DelayedIdLock);
        if (newChain)
        {
            job.m_Serial = m_NextSerial++;
            ++m_DelayedIds[job.m_Id].m_Live;
        }
    }
    const int32_t id = job.m_Id;
    job.m_DueTime = NowMicroseconds() + static_cast<int64_t>(job.m_DelayMs) * 1000;
    JobDebugQueued(job.m_Job);
    PAVO_TSAN_RELEASE(&m_Data.m_DelayedQueue);
    m_Data.m_DelayedQueue.push(std::move(job));
    Nudge();
    return id;
}

void MasterThread::Cancel(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_DelayedIdLock);
    auto found = m_DelayedIds.find(id);
    // Nothing waits under this id: nothing to remember.
    if (found == m_DelayedIds.end())
        return;
    found->second.m_CancelBefore = m_NextSerial;
}

void MasterThread::FinishDelayed(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_DelayedIdLock);
    auto found = m_DelayedIds.find(id);
    if (found != m_DelayedIds.end() && --found->second.m_Live == 0)
        m_DelayedIds.erase(found);
}

bool MasterThread::RemoveFromStoppedList(const DelayedJob& job)
{
    thread_local uint32_t t_ZoneId = 0;
    ZoneScope zone(t_ZoneId, "jminternal::MasterThread::RemoveFromStoppedList", CodeName::JobManager, __LINE__);
    std::lock_guard<std::mutex> lock(m_DelayedIdLock);
    auto found = m_DelayedIds.find(job.m_Id);
    if (found == m_DelayedIds.end() || job.m_Serial >= found->second.m_CancelBefore)
        return false;
    if (--found->second.m_Live == 0)
        m_DelayedIds.erase(found);
    return true;
}

void MasterThread::RunRound(std::vector<TaskItem>& batch)
{
    m_Data.m_WakePending.store(0);
    uint32_t timeoutMs = k_IdleTimeoutMs;
    batch.clear();

    Job job;
    while (PopJob(m_Data.m_Queue, job))
    {
        TaskItem& item = batch.emplace_back();
        item.m_Delayed.m_Job = std::move(job);
    }

    DelayedJob delayed;
    while (m_Data.m_DelayedQueue.try_pop(delayed))
    {
        PAVO_TSAN_ACQUIRE(&m_Data.m_DelayedQueue);
        const int64_t now = NowMicroseconds();
        if (delayed.m_DueTime >= now)
        {
            const int64_t remaining = delayed.m_DueTime - now;
            timeoutMs = static_cast<uint32_t>(remaining / 1000000 * 1000 + (remaining % 1000000) / 1000);
            PAVO_TSAN_RELEASE(&m_Data.m_DelayedQueue);
            m_Data.m_DelayedQueue.push(std::move(delayed));
            break;
        }
        JobDebugDequeued(delayed.m_Job);
        if (RemoveFromStoppedList(delayed))
            continue;
        TaskItem& item = batch.emplace_back();
        item.m_Delayed = std::move(delayed);
        item.m_IsDelayed = true;
    }

    if (!g_FlushDraining.load(std::memory_order_acquire) && PopJob(g_GeneralQueue, job))
    {
        TaskItem& item = batch.emplace_back();
        item.m_Delayed.m_Job = std::move(job);
    }

    m_Data.m_State.store(1);
    if (!batch.empty())
    {
        m_Data.m_WakePending.store(1);
        RunBatch(batch, m_Data.m_Arena.get());
    }
    m_Data.m_State.store(0);

    if (m_Data.m_SleepSemaphore.TryWait())
    {
        m_Data.m_State.store(2);
        // Counted as asleep before the general queue is looked at, and a general job is pushed
        // before the count is read, both sides with a read-modify-write of the count: these are
        // ordered, so either this thread sees the job, or the job's sender sees this thread
        // asleep and wakes it.
        m_Data.m_SleepingForGeneral.store(1, std::memory_order_relaxed);
        g_MastersAsleep.fetch_add(1, std::memory_order_acq_rel);
        if (m_Data.m_WakePending.load() == 0 &&
            (g_GeneralQueue.empty() || g_FlushDraining.load(std::memory_order_acquire)))
        {
            watchdog::SetWaiting(true);
            m_Data.m_WakeEvent.Wait(timeoutMs);
            watchdog::Pulse();
            watchdog::SetWaiting(false);
        }
        // Unless a general job claimed this thread (and took it off the count), leave the count.
        if (m_Data.m_SleepingForGeneral.exchange(0, std::memory_order_acq_rel) != 0)
            g_MastersAsleep.fetch_sub(1, std::memory_order_relaxed);
        m_Data.m_State.store(0);
        m_Data.m_SleepSemaphore.Release();
    }
    watchdog::Pulse();
    PerformanceAnalyzer::GetThreadAnalyzer()->ProcessFrame();
}

uint32_t MasterThread::ThreadFn()
{
    PerformanceAnalyzer::ResetThreadAnalyzer(PerformanceAnalyzer::e_JobMasterThread, 512, 4096);
    thread_local uint32_t t_ZoneId = 0;
    ZoneScope zone(t_ZoneId, "jminternal::MasterThread::ThreadFn", CodeName::JobManager, __LINE__);
    Thread::SetCurrentThreadName(m_Data.m_Name);
    watchdog::RegisterCurrentThread(m_Data.m_Name);
    g_IsJobManagerThread.local() = true;

    // The master itself plus its workers; the master's own slot is reserved for it.
    m_Data.m_Arena = std::make_unique<tbb::task_arena>(m_Data.m_WorkerCount + 1);
    m_Data.m_Arena->initialize();
    m_Data.m_Observer = std::make_unique<TBBSchedulerObserver>(*m_Data.m_Arena);
    t_OwnData = &m_Data;
    m_Data.m_StartupEvent.Set();

    std::vector<TaskItem> batch;
    while (!IsStopRequested())
        RunRound(batch);

    t_OwnData = nullptr;
    m_Data.DropArena();
    g_IsJobManagerThread.local() = false;
    return 0;
}
} // namespace jminternal

JobManager::JobManager(int32_t threadCount)
{
    ScopedLock lock(g_JobManagerLock);
    if (g_Initialized.load(std::memory_order_acquire))
        return;
    if (threadCount <= 0)
        threadCount = tbb::info::default_concurrency();
    ResetJobDebugging();
    g_SchedulerHandle = tbb::task_scheduler_handle{tbb::attach{}};

    const uint32_t resourceId = AddMasterThread("ResourceMaster", threadCount / 2);
    if (resourceId != 1)
        HandleAssert("threadId == 1", k_JobManagerFile, 58, e_AssertSilent);
    const uint32_t delayedId = AddMasterThread("DelayedJobsMaster", 0);
    if (delayedId != 2)
        HandleAssert("threadId == 2", k_JobManagerFile, 60, e_AssertSilent);

    m_OwnsState = true;
    g_Initialized.store(true, std::memory_order_release);
}

JobManager::~JobManager()
{
    // An instance that found the job manager running started nothing and stops nothing.
    if (!m_OwnsState)
        return;
    WaitForAllJobs();
    ScopedLock lock(g_JobManagerLock);
    if (!g_Initialized.load(std::memory_order_acquire))
        return;
    g_Initialized.store(false, std::memory_order_release);
    FlushBarrier();
    const uint32_t masters = MasterCount();
    for (uint32_t i = 0; i < masters; ++i)
        Master(i).StopMaster();
    g_EngineData.DropArena();
    g_RenderData.DropArena();
    g_MasterCount.store(0, std::memory_order_release);
    for (uint32_t i = 0; i < masters; ++i)
        Master(i).~MasterThread();
    // Waits for the workers only when nothing else still uses the scheduler; otherwise the
    // handle is just released.
    if (g_SchedulerHandle)
        tbb::finalize(g_SchedulerHandle, std::nothrow);
}

bool JobManager::IsInitialized()
{
    return g_Initialized.load(std::memory_order_acquire);
}

bool JobManager::IsJobManagerThread()
{
    return g_IsJobManagerThread.local();
}

bool JobManager::AddJob(std::function<void()> job, int32_t thread)
{
    if (!IsInitialized())
        return false;
    const uint32_t masters = MasterCount();
    if (thread < e_AnyThread || thread > 1 + static_cast<int32_t>(masters))
        return false;
    switch (thread)
    {
    case e_AnyThread:
        PushJob(g_GeneralQueue, Job{std::move(job), 0});
        // One sleeping master is enough: a master that runs takes a general job every round and
        // does not sleep while the general queue holds one.
        if (g_MastersAsleep.fetch_add(0, std::memory_order_acq_rel) != 0)
        {
            for (uint32_t i = 0; i < masters; ++i)
            {
                if (Master(i).WakeIfSleeping())
                    break;
            }
        }
        break;
    case e_EngineThread:
        PushJob(g_EngineData.m_Queue, Job{std::move(job), 0});
        break;
    case e_RenderThread:
        PushJob(g_RenderData.m_Queue, Job{std::move(job), 0});
        break;
    default:
    {
        MasterThread& master = Master(static_cast<uint32_t>(GetThreadIndex(thread)));
        PushJob(master.m_Data.m_Queue, Job{std::move(job), 0});
        master.Wake();
        break;
    }
    }
    return true;
}

int32_t JobManager::AddDelayedJob(std::function<void()> job, uint32_t delayMs, bool repeat, int32_t id)
{
    if (!IsInitialized() || !HasDelayedMaster(219))
        return 0;
    DelayedJob delayed;
    delayed.m_Job = Job{std::move(job), 0};
    delayed.m_DelayMs = delayMs;
    delayed.m_Repeat = repeat;
    delayed.m_Id = id;
    return Master(GetThreadIndex(e_DelayedJobsThread)).AddDelayed(std::move(delayed), true);
}

bool JobManager::CancelDelayedJob(int32_t id)
{
    if (!IsInitialized() || !HasDelayedMaster(225))
        return false;
    Master(GetThreadIndex(e_DelayedJobsThread)).Cancel(id);
    return true;
}

void JobManager::ProcessEngineJobs(int32_t limitMs)
{
    ProcessFrameQueue(g_EngineData, limitMs);
}

void JobManager::ProcessRenderJobs(int32_t limitMs)
{
    ProcessFrameQueue(g_RenderData, limitMs);
}

void JobManager::InitFrameThread(int32_t threadCount, int32_t frameThreadIndex)
{
    if (frameThreadIndex != e_EngineThread && frameThreadIndex != e_RenderThread)
    {
        dbPrintf(dbCODEERROR, CodeName::JobManager, "Invalid thread");
        return;
    }
    if (threadCount <= 0)
        threadCount = tbb::info::default_concurrency();
    MasterData& data = frameThreadIndex == e_EngineThread ? g_EngineData : g_RenderData;
    data.DropArena();
    data.m_ThreadCount.store(threadCount);
    data.m_Arena = std::make_unique<tbb::task_arena>(threadCount - threadCount / 2);
    data.m_Arena->initialize();
    data.m_Observer = std::make_unique<jminternal::TBBSchedulerObserver>(*data.m_Arena);
    t_OwnData = &data;
}

int32_t JobManager::GetThreadCount(int32_t target)
{
    if (target == e_AnyThread || target == e_EngineThread)
        return g_EngineData.m_ThreadCount.load();
    if (target == e_RenderThread)
        return g_RenderData.m_ThreadCount.load();
    const int32_t index = GetThreadIndex(target);
    if (index >= 0 && static_cast<uint32_t>(index) < MasterCount())
        return Master(static_cast<uint32_t>(index)).m_Data.m_WorkerCount + 1;
    return 0;
}

bool JobManager::WaitForAllJobs()
{
    if (IsJobManagerThread())
    {
        // The barrier would wait for a job that this very thread has to run.
        HandleAssert("!IsJobManagerThread()", k_JobManagerFile, 295, e_AssertSilent);
        return false;
    }
    ScopedLock lock(g_JobManagerLock);
    if (!IsInitialized())
        return false;
    FlushBarrier();
    return true;
}

void FrameProcessJobManager()
{
    JobManager::ProcessEngineJobs(0);
}

#pragma once
// Optional bookkeeping of the job manager for the developers' debug window: counts of jobs by
// stage, the stage and times of every tracked job, processing-time statistics per code-name
// path, and text dumps of both.
//
// A job is tracked only while tracking is enabled and its debugHandle is non-zero (handles come
// from RegisterJob). The job manager's own entry points create every job with handle 0, so
// they never touch a counter. Any thread: counters are atomic and both tables sit behind one
// lock. The hooks cost one flag test for untracked jobs.

#include <cstdint>
#include <functional>

namespace jminternal
{
// A job: a callable without arguments, and its tracking handle (0: not tracked).
struct Job
{
    std::function<void()> m_Function;
    uint32_t debugHandle = 0;
    // Runs only after every other job of the batch it was taken with has finished: the flush
    // barrier's marker, which must not overtake the jobs queued before it.
    bool m_RunAfterBatch = false;
};
} // namespace jminternal

enum JobDebugStage : int32_t
{
    e_JobStageNone = 0,
    e_JobStageEnqueuedJM = 1,
    e_JobStageEnqueuedTBB = 2,
    e_JobStageBeingProcessed = 3,
};

struct JobDebugCounters
{
    int32_t queued;     // waiting in a job-manager queue
    int32_t tasks;      // waiting as tasks of the task library
    int32_t processing; // being run
};

void SetJobDebuggingEnabled(bool enabled);
bool IsJobDebuggingEnabled();
// Tracking off; counters and the handle counter back to 0 (the tables are kept).
void ResetJobDebugging();
JobDebugCounters GetJobDebugCounters();

// Starts tracking a job: returns its handle (1 and up), or 0 while tracking is off. The record
// keeps a copy of the job, stage None and the time now.
uint32_t RegisterJob(const jminternal::Job& job);

// Stage hooks, in the order a job passes them. No-ops unless enabled and the handle is set.
// Queued also records the calling thread's scope codes as the job's code-name path.
void JobDebugQueued(const jminternal::Job& job);
void JobDebugDequeued(const jminternal::Job& job);
void JobDebugTurnedIntoTask(const jminternal::Job& job);
void JobDebugStarted(const jminternal::Job& job);
// Adds the processing time to the statistics of the record's path and forgets the record.
void JobDebugDone(const jminternal::Job& job);

// Writes "JobManagerQueue ..." (every tracked job: age, stage, path) and "JobManagerStats ..."
// (statistics per path) into the working directory and clears the statistics.
void DumpJobDebugInfo();

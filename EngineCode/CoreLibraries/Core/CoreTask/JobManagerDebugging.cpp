#include "EngineCode/CoreLibraries/Core/CoreTask/JobManagerDebugging.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace
{
constexpr const char* k_DebuggingFile = "EngineCode/CoreLibraries/Core/CoreTask/JobManagerDebugging";
// Scope codes kept per job; the dump names at most this many characters of a path.
constexpr uint32_t k_MaxCodePath = 255;
constexpr size_t k_MaxDumpLine = 512;

const char* const k_StageNames[] = {"None", "EnqueuedJM", "EnqueuedTBB", "BeingProcessed"};

struct JobRecord
{
    jminternal::Job m_Job;
    JobDebugStage m_Stage = e_JobStageNone;
    std::string m_CodePath; // one code-name index per byte, innermost scope first
    int64_t m_EnqueueTime = 0;
    int64_t m_StartTime = 0;
};

struct JobStatistics
{
    uint32_t m_Count = 0;
    double m_TotalSeconds = 0.0;
    double m_MinSeconds = 1e100;
    double m_MaxSeconds = 0.0;
};

std::atomic<bool> g_Enabled{false};
std::atomic<int32_t> g_QueueCounter{0};
std::atomic<int32_t> g_TaskCounter{0};
std::atomic<int32_t> g_ProcessingCounter{0};
std::atomic<uint32_t> g_HandleCounter{0};

// Built during static initialisation, before anything can queue a job, and kept until exit.
Mutex g_DebugLock;
std::map<uint32_t, JobRecord> g_CurrentJobs;
std::map<std::string, JobStatistics> g_Statistics;

int64_t NowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool IsTracked(const jminternal::Job& job)
{
    return job.debugHandle != 0 && g_Enabled.load(std::memory_order_relaxed);
}

// The names of a path's code names, joined without separator and cut to k_MaxCodePath.
std::string CodePathText(const std::string& codePath)
{
    std::string text;
    for (unsigned char code : codePath)
        text += GetCodeName(code);
    if (text.size() > k_MaxCodePath)
        text.resize(k_MaxCodePath);
    return text;
}

bool WriteText(IOFile& file, const char* text, size_t length)
{
    return file.Write(text, length) == length;
}
} // namespace

void SetJobDebuggingEnabled(bool enabled)
{
    g_Enabled.store(enabled, std::memory_order_relaxed);
}

bool IsJobDebuggingEnabled()
{
    return g_Enabled.load(std::memory_order_relaxed);
}

void ResetJobDebugging()
{
    g_Enabled.store(false, std::memory_order_relaxed);
    g_QueueCounter.store(0, std::memory_order_relaxed);
    g_TaskCounter.store(0, std::memory_order_relaxed);
    g_ProcessingCounter.store(0, std::memory_order_relaxed);
    g_HandleCounter.store(0, std::memory_order_relaxed);
}

JobDebugCounters GetJobDebugCounters()
{
    return {g_QueueCounter.load(std::memory_order_relaxed), g_TaskCounter.load(std::memory_order_relaxed),
            g_ProcessingCounter.load(std::memory_order_relaxed)};
}

uint32_t RegisterJob(const jminternal::Job& job)
{
    if (!g_Enabled.load(std::memory_order_relaxed))
        return 0;
    ScopedLock lock(g_DebugLock);
    const uint32_t handle = g_HandleCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_CurrentJobs.find(handle) != g_CurrentJobs.end())
    {
        HandleAssert("false", k_DebuggingFile, 136, e_AssertSilent);
        return handle;
    }
    JobRecord& record = g_CurrentJobs[handle];
    record.m_Job = job;
    record.m_Job.debugHandle = handle;
    record.m_EnqueueTime = NowMilliseconds();
    return handle;
}

void JobDebugQueued(const jminternal::Job& job)
{
    if (!IsTracked(job))
        return;
    g_QueueCounter.fetch_add(1, std::memory_order_relaxed);
    char codePath[k_MaxCodePath + 1];
    ScopeStackEntry::GetCurrentCodePath(codePath, k_MaxCodePath);
    ScopedLock lock(g_DebugLock);
    auto record = g_CurrentJobs.find(job.debugHandle);
    if (record == g_CurrentJobs.end())
    {
        HandleAssert("g_CurrentJobs.find( theJob.debugHandle ) != g_CurrentJobs.end()", k_DebuggingFile, 197,
                     e_AssertSilent);
        return;
    }
    record->second.m_Stage = e_JobStageEnqueuedJM;
    record->second.m_CodePath = codePath;
}

void JobDebugDequeued(const jminternal::Job& job)
{
    if (!IsTracked(job))
        return;
    g_QueueCounter.fetch_sub(1, std::memory_order_relaxed);
}

void JobDebugTurnedIntoTask(const jminternal::Job& job)
{
    if (!IsTracked(job))
        return;
    g_TaskCounter.fetch_add(1, std::memory_order_relaxed);
    ScopedLock lock(g_DebugLock);
    auto record = g_CurrentJobs.find(job.debugHandle);
    if (record == g_CurrentJobs.end())
    {
        HandleAssert("g_CurrentJobs.find( theJob.debugHandle ) != g_CurrentJobs.end()", k_DebuggingFile, 224,
                     e_AssertSilent);
        return;
    }
    record->second.m_Stage = e_JobStageEnqueuedTBB;
}

void JobDebugStarted(const jminternal::Job& job)
{
    if (!IsTracked(job))
        return;
    g_TaskCounter.fetch_sub(1, std::memory_order_relaxed);
    g_ProcessingCounter.fetch_add(1, std::memory_order_relaxed);
    ScopedLock lock(g_DebugLock);
    auto record = g_CurrentJobs.find(job.debugHandle);
    if (record == g_CurrentJobs.end())
        return;
    record->second.m_Stage = e_JobStageBeingProcessed;
    record->second.m_StartTime = NowMilliseconds();
}

void JobDebugDone(const jminternal::Job& job)
{
    if (!IsTracked(job))
        return;
    g_ProcessingCounter.fetch_sub(1, std::memory_order_relaxed);
    ScopedLock lock(g_DebugLock);
    auto queuePos = g_CurrentJobs.find(job.debugHandle);
    if (queuePos == g_CurrentJobs.end())
    {
        HandleAssert("queuePos != g_CurrentJobs.end()", k_DebuggingFile, 171, e_AssertSilent);
        return;
    }
    const double seconds = static_cast<double>(NowMilliseconds() - queuePos->second.m_StartTime) * 0.001;
    JobStatistics& statistics = g_Statistics[CodePathText(queuePos->second.m_CodePath)];
    ++statistics.m_Count;
    statistics.m_TotalSeconds += seconds;
    if (seconds < statistics.m_MinSeconds)
        statistics.m_MinSeconds = seconds;
    if (seconds > statistics.m_MaxSeconds)
        statistics.m_MaxSeconds = seconds;
    g_CurrentJobs.erase(queuePos);
}

void DumpJobDebugInfo()
{
    constexpr uint32_t k_DumpFlags = e_IOWrite | e_IOCreate | e_IOLiteralPath;
    char line[k_MaxDumpLine + 1];
    IOFile queueFile;
    const std::string queueName = MakeDatedFileName("JobManagerQueue");
    // One lock over both files, so that no job moves from the queue list into the statistics
    // between the two.
    ScopedLock lock(g_DebugLock);
    if (queueFile.Open(queueName.c_str(), k_DumpFlags))
    {
        static const char k_QueueHeader[] = "AGE,STATUS,CODENAME\n";
        WriteText(queueFile, k_QueueHeader, sizeof(k_QueueHeader) - 1);
        const int64_t now = NowMilliseconds();
        for (const auto& [handle, record] : g_CurrentJobs)
        {
            const int length = std::snprintf(line, sizeof(line), "%.4lf,%s,%s\n",
                                             static_cast<double>(now - record.m_EnqueueTime) * 0.001,
                                             k_StageNames[record.m_Stage], CodePathText(record.m_CodePath).c_str());
            if (length > 0)
                WriteText(queueFile, line, std::min<size_t>(static_cast<size_t>(length), k_MaxDumpLine));
        }
        queueFile.Close();
    }

    IOFile statsFile;
    const std::string statsName = MakeDatedFileName("JobManagerStats");
    if (statsFile.Open(statsName.c_str(), k_DumpFlags))
    {
        static const char k_StatsHeader[] = "CODENAME,NUMPROC,MINPROCTIME,MAXPROCTIME,AVGPROCTIME,TOTALPROCTIME\n";
        WriteText(statsFile, k_StatsHeader, sizeof(k_StatsHeader) - 1);
        for (const auto& [path, statistics] : g_Statistics)
        {
            const int length = std::snprintf(line, sizeof(line), "%s,%u,%.4lf,%.4lf,%.4lf,%.4lf\n", path.c_str(),
                                             statistics.m_Count, statistics.m_MinSeconds, statistics.m_MaxSeconds,
                                             statistics.m_TotalSeconds / statistics.m_Count, statistics.m_TotalSeconds);
            if (length > 0)
                WriteText(statsFile, line, std::min<size_t>(static_cast<size_t>(length), k_MaxDumpLine));
        }
        statsFile.Close();
    }
    g_Statistics.clear();
}

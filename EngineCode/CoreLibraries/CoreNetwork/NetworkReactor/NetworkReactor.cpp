#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <atomic>

namespace net
{
ThreadWorker::~ThreadWorker()
{
    m_pService = nullptr;
}

namespace
{
thread_local bool t_IsNetworkThread = false;
constexpr int k_NetworkSchedulerThreads = 4;
constexpr uint32_t k_NetworkAnalyzerFrames = 64;
constexpr uint32_t k_NetworkAnalyzerEvents = 4096;
} // namespace

bool NetworkReactor::IsNetworkThread()
{
    return t_IsNetworkThread;
}

uint32_t ThreadWorker::ThreadFn()
{
    // Every completion of the process runs here: the small analyzer other threads get would
    // keep the statistics of only a few zones per frame. Its buffers exist only while profiling.
    PerformanceAnalyzer::ResetThreadAnalyzer(PerformanceAnalyzer::e_OtherThread, k_NetworkAnalyzerFrames,
                                             k_NetworkAnalyzerEvents);
    static thread_local uint32_t s_ZoneId = 0;
    ProfilerZone zone(s_ZoneId, "net::ThreadWorker::ThreadFn", CodeName::Network);
    Thread::SetCurrentThreadName("Network");
    t_IsNetworkThread = true;
    {
        // The thread's own task scheduler (4 threads), held while the service runs.
        tbb::task_scheduler_handle scheduler{tbb::attach{}};
        tbb::task_arena arena(k_NetworkSchedulerThreads);
        arena.initialize();
        // Returns when the service is stopped.
        m_pService->Run();
        arena.terminate();
        scheduler.release();
    }
    t_IsNetworkThread = false;
    return 0;
}

NetworkReactor::NetworkReactor() : m_pService(ptr_new<BoostIOService>()) {}

NetworkReactor::~NetworkReactor()
{
    Stop();
}

NetworkReactor& NetworkReactor::GetInstance()
{
    static NetworkReactor s_Instance;
    return s_Instance;
}

Ptr<IOService> NetworkReactor::GetIOService() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pService;
}

void NetworkReactor::AddWorker()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_pService)
        return;
    auto worker = std::make_unique<ThreadWorker>(m_pService);
    if (worker->Start(false))
        m_Workers.push_back(std::move(worker));
}

void NetworkReactor::Stop()
{
    std::vector<std::unique_ptr<ThreadWorker>> workers;
    Ptr<IOService> service;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        workers.swap(m_Workers);
        service = std::move(m_pService);
    }
    if (service)
        service->Stop();
    for (std::unique_ptr<ThreadWorker>& worker : workers)
        worker->Stop();
    workers.clear();
}

size_t NetworkReactor::GetWorkerCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Workers.size();
}

namespace
{
std::atomic<int32_t> s_nCheckJob{0};
} // namespace
} // namespace net

void InitializeNetwork()
{
    net::NetworkReactor::GetInstance().AddWorker();

    std::string setting;
    const std::string host = net::internetcheck::ChooseCheckHost(&setting);
    const bool useFile = UniversalConfig_t::GetBool("UseInternetTxtForInternetAccessCheck", false);
    net::internetcheck::SetUseFile(useFile);
    if (useFile)
        dbPrintf(dbIMPORTANT, CodeName::Network,
                 "Using presence of 'internet.txt' instead of real internet access check, enabled by "
                 "UseInternetTxtForInternetAccessCheck.");
    // The job learns its own id through the shared cell, so that it can cancel itself.
    auto jobId = std::make_shared<std::atomic<int32_t>>(-1);
    const int32_t id = JobManager::AddDelayedJob(
        [host, setting, jobId]
        { net::internetcheck::RunCheck(host, jobId->load(std::memory_order_acquire), setting); },
        1000, true, -1);
    jobId->store(id, std::memory_order_release);
    net::s_nCheckJob.store(id, std::memory_order_release);
}

void ShutdownNetwork()
{
    const int32_t job = net::s_nCheckJob.exchange(0, std::memory_order_acq_rel);
    if (job != 0)
        JobManager::CancelDelayedJob(job);
    net::NetworkReactor::GetInstance().Stop();
    BinaryStreamData::ReleaseFreeBuffers();
}

#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <atomic>

namespace net
{
ThreadWorker::~ThreadWorker()
{
    m_pService = nullptr;
}

uint32_t ThreadWorker::ThreadFn()
{
    Thread::SetCurrentThreadName("Network");
    // Returns when the service is stopped.
    m_pService->Run();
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

#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
TEST(NetworkReactor, WorkerRunsTheServiceOnTheNetworkThread)
{
    net::NetworkReactor reactor;
    Ptr<net::IOService> service = reactor.GetIOService();
    ASSERT_TRUE(service);
    reactor.AddWorker();
    EXPECT_EQ(reactor.GetWorkerCount(), 1u);

    Ptr<net::DeadlineTimer> timer = service->CreateDeadlineTimer();
    std::promise<std::string> threadName;
    timer->ExpiresFromNow(0);
    timer->AsyncWait([&](net::Result&) { threadName.set_value(Thread::GetCurrentThreadName()); });
    auto name = threadName.get_future();
    ASSERT_EQ(name.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(name.get(), "Network");

    reactor.Stop();
    EXPECT_FALSE(reactor.GetIOService());
    EXPECT_EQ(reactor.GetWorkerCount(), 0u);
    // Stopping again and adding a worker without a service do nothing.
    reactor.Stop();
    reactor.AddWorker();
    EXPECT_EQ(reactor.GetWorkerCount(), 0u);
}

TEST(NetworkReactor, StopsAPendingWaitWithoutRunningIt)
{
    net::NetworkReactor reactor;
    reactor.AddWorker();
    Ptr<net::DeadlineTimer> timer = reactor.GetIOService()->CreateDeadlineTimer();
    std::atomic<int> calls{0};
    timer->ExpiresFromNow(60000);
    timer->AsyncWait([&](net::Result&) { ++calls; });
    reactor.Stop();
    EXPECT_EQ(calls.load(), 0);
    // The timer outlives the reactor's service reference safely.
    timer = nullptr;
}
} // namespace

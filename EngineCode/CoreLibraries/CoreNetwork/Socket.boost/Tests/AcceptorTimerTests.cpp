#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Tests/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using sockettests::Outcome;

constexpr net::Address k_LoopbackAnyPort{0x7F000001u, 0};

TEST(Acceptor, ListenWithoutOpenFailsWithBadHandle)
{
    sockettests::RunningService service;
    Ptr<net::Acceptor> acceptor = service->CreateAcceptor();
    EXPECT_FALSE(acceptor->IsOpen());
    const net::Result result = acceptor->Listen();
    EXPECT_EQ(result.GetKind(), net::Result::e_Other);
    EXPECT_EQ(result.GetMessage(), boost::system::error_code(boost::asio::error::bad_descriptor).message());
}

TEST(Acceptor, AcceptsIntoTheGivenSocket)
{
    sockettests::RunningService service;
    Ptr<net::Acceptor> acceptor = service->CreateAcceptor();
    ASSERT_TRUE(acceptor->Open().IsSuccess());
    EXPECT_TRUE(acceptor->SetReuseAddress(true).IsSuccess());
    EXPECT_TRUE(acceptor->SetNoDelay(true).IsSuccess());
    ASSERT_TRUE(acceptor->Bind(k_LoopbackAnyPort).IsSuccess());
    ASSERT_TRUE(acceptor->Listen().IsSuccess());
    const net::Address local = acceptor->GetLocalAddress();
    EXPECT_EQ(local.m_nIP, 0x7F000001u);
    ASSERT_NE(local.m_nPort, 0);

    Ptr<net::Socket> accepted = service->CreateSocket();
    Outcome outcome;
    acceptor->AsyncAcceptSocket(accepted, outcome.AsConnect());
    Ptr<net::Socket> client = service->CreateSocket();
    ASSERT_TRUE(client->Connect(local).IsSuccess());
    ASSERT_TRUE(outcome.Wait());
    EXPECT_EQ(outcome.Kind(), net::Result::e_Success);
    EXPECT_TRUE(accepted->IsOpen());
    EXPECT_EQ(accepted->GetRemoteAddress().m_nIP, 0x7F000001u);

    // Bytes flow through the accepted socket.
    char buffer[8] = {};
    Outcome read;
    accepted->AsyncRead(buffer, sizeof(buffer), read.AsTransfer());
    std::vector<BinaryStreamData> chains;
    chains.emplace_back("ping", 4);
    Outcome written;
    client->AsyncWrite(std::move(chains), written.AsTransfer());
    ASSERT_TRUE(read.Wait());
    EXPECT_EQ(std::string(buffer, read.Bytes()), "ping");
    EXPECT_TRUE(acceptor->Close().IsSuccess());
}

TEST(Acceptor, CloseReturnsAfterTheAbortedAcceptRan)
{
    sockettests::RunningService service;
    for (int round = 0; round < 20; ++round)
    {
        Ptr<net::Acceptor> acceptor = service->CreateAcceptor();
        ASSERT_TRUE(acceptor->Open().IsSuccess());
        ASSERT_TRUE(acceptor->Bind(k_LoopbackAnyPort).IsSuccess());
        ASSERT_TRUE(acceptor->Listen().IsSuccess());
        Outcome outcome;
        acceptor->AsyncAcceptSocket(service->CreateSocket(), outcome.AsConnect());
        EXPECT_TRUE(acceptor->Close().IsSuccess());
        EXPECT_FALSE(acceptor->IsOpen());
        ASSERT_EQ(outcome.Calls(), 1) << "round " << round;
        EXPECT_EQ(outcome.Kind(), net::Result::e_Aborted);
    }
}

TEST(Acceptor, CloseFromACompletionHandlerDoesNotWaitForItself)
{
    sockettests::RunningService service;
    Ptr<net::Acceptor> acceptor = service->CreateAcceptor();
    ASSERT_TRUE(acceptor->Open().IsSuccess());
    ASSERT_TRUE(acceptor->Bind(k_LoopbackAnyPort).IsSuccess());
    ASSERT_TRUE(acceptor->Listen().IsSuccess());
    Ptr<net::DeadlineTimer> timer = service->CreateDeadlineTimer();
    std::promise<int32_t> closed;
    timer->ExpiresFromNow(0);
    timer->AsyncWait([&](net::Result&) { closed.set_value(acceptor->Close().GetKind()); });
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), net::Result::e_Success);
    EXPECT_FALSE(acceptor->IsOpen());
}

TEST(DeadlineTimer, ExpiresCancelsAndReArms)
{
    sockettests::RunningService service;
    Ptr<net::DeadlineTimer> timer = service->CreateDeadlineTimer();

    Outcome immediate;
    EXPECT_TRUE(timer->ExpiresFromNow(0).IsSuccess());
    timer->AsyncWait(immediate.AsConnect());
    ASSERT_TRUE(immediate.Wait());
    EXPECT_EQ(immediate.Kind(), net::Result::e_Success);

    // Re-arming aborts the wait in progress.
    Outcome rearmed;
    const auto start = std::chrono::steady_clock::now();
    timer->ExpiresFromNow(5000);
    timer->AsyncWait(rearmed.AsConnect());
    timer->ExpiresFromNow(10);
    ASSERT_TRUE(rearmed.Wait());
    EXPECT_EQ(rearmed.Kind(), net::Result::e_Aborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    Outcome cancelled;
    timer->ExpiresFromNow(5000);
    timer->AsyncWait(cancelled.AsConnect());
    EXPECT_TRUE(timer->Cancel().IsSuccess());
    ASSERT_TRUE(cancelled.Wait());
    EXPECT_EQ(cancelled.Kind(), net::Result::e_Aborted);

    Outcome timed;
    timer->ExpiresFromNow(30);
    timer->AsyncWait(timed.AsConnect());
    ASSERT_TRUE(timed.Wait());
    EXPECT_EQ(timed.Kind(), net::Result::e_Success);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(immediate.Calls() + rearmed.Calls() + cancelled.Calls() + timed.Calls(), 4);
}

TEST(DeadlineTimer, DestroyingTheTimerAbortsItsWait)
{
    sockettests::RunningService service;
    Outcome outcome;
    {
        Ptr<net::DeadlineTimer> timer = service->CreateDeadlineTimer();
        timer->ExpiresFromNow(60000);
        timer->AsyncWait(outcome.AsConnect());
    }
    ASSERT_TRUE(outcome.Wait());
    EXPECT_EQ(outcome.Kind(), net::Result::e_Aborted);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(outcome.Calls(), 1);
}

TEST(IOService, PollRunsReadyHandlersWithoutAThread)
{
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    Ptr<net::DeadlineTimer> timer = service->CreateDeadlineTimer();
    Outcome outcome;
    timer->ExpiresFromNow(0);
    timer->AsyncWait(outcome.AsConnect());
    for (int i = 0; i < 100 && outcome.Calls() == 0; ++i)
        EXPECT_TRUE(service->Poll().IsSuccess());
    EXPECT_EQ(outcome.Calls(), 1);
    EXPECT_EQ(outcome.Kind(), net::Result::e_Success);
}
} // namespace

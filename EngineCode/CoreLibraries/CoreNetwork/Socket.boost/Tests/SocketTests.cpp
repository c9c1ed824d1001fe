#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Tests/SocketTestSupport.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>

#include <atomic>
#include <future>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using sockettests::Outcome;
using sockettests::PlainListener;

class SocketTest : public ::testing::Test
{
protected:
    // A socket of the service connected to the listener, and the listener's side of it.
    Ptr<net::Socket> ConnectedPair(int& peer)
    {
        Ptr<net::Socket> socket = m_Service->CreateSocket();
        Outcome connected;
        socket->AsyncConnect(m_Listener.Address(), connected.AsConnect());
        peer = m_Listener.Accept();
        EXPECT_TRUE(connected.Wait());
        EXPECT_EQ(connected.Kind(), net::Result::e_Success) << connected.Message();
        return socket;
    }

    sockettests::RunningService m_Service;
    PlainListener m_Listener;
};

TEST_F(SocketTest, BlockingConnectSetsOptionsAndKnowsThePeer)
{
    Ptr<net::Socket> socket = m_Service->CreateSocket();
    EXPECT_FALSE(socket->IsOpen());
    // Options on a closed socket fail with the system's bad-handle error.
    EXPECT_EQ(socket->SetNoDelay(true).GetKind(), net::Result::e_Other);
    EXPECT_EQ(socket->GetRemoteAddress(), net::Address{});

    EXPECT_TRUE(
        socket->ConnectByName(String("localhost"), String(std::to_string(m_Listener.Port()).c_str())).IsSuccess());
    const int peer = m_Listener.Accept();
    EXPECT_TRUE(socket->IsOpen());
    EXPECT_TRUE(socket->SetNoDelay(true).IsSuccess());
    EXPECT_TRUE(socket->SetReuseAddress(true).IsSuccess());
    EXPECT_EQ(socket->GetRemoteAddress(), m_Listener.Address());
    EXPECT_EQ(socket->GetRemoteEndpoint(), m_Listener.Address());
    ::close(peer);

    Ptr<net::Socket> second = m_Service->CreateSocket();
    EXPECT_TRUE(second->Connect(m_Listener.Address()).IsSuccess());
    ::close(m_Listener.Accept());
}

TEST_F(SocketTest, ConnectFailuresReportTheLastAttempt)
{
    const uint16_t closedPort = sockettests::UnusedPort();
    Ptr<net::Socket> socket = m_Service->CreateSocket();
    const net::Result refused = socket->Connect(net::Address{0x7F000001u, closedPort});
    EXPECT_EQ(refused.GetKind(), net::Result::e_Other);

    const std::string port = std::to_string(closedPort);
    EXPECT_EQ(socket->ConnectByName(String("localhost"), String(port.c_str())).GetKind(), net::Result::e_Other);
    EXPECT_EQ(socket->ConnectByName(String("no-such-host.invalid"), String("80")).GetKind(), net::Result::e_Other);

    Outcome asyncRefused;
    socket->AsyncConnectByName(String("localhost"), String(port.c_str()), asyncRefused.AsConnect());
    ASSERT_TRUE(asyncRefused.Wait());
    EXPECT_EQ(asyncRefused.Kind(), net::Result::e_Other);
    EXPECT_EQ(asyncRefused.Message(), boost::system::error_code(boost::asio::error::connection_refused).message());

    Outcome unknownHost;
    socket->AsyncConnectByName(String("no-such-host.invalid"), String("80"), unknownHost.AsConnect());
    ASSERT_TRUE(unknownHost.Wait());
    EXPECT_EQ(unknownHost.Kind(), net::Result::e_Other);
    EXPECT_EQ(asyncRefused.Calls() + unknownHost.Calls(), 2);
}

TEST_F(SocketTest, AsyncConnectByNameReachesTheListener)
{
    Ptr<net::Socket> socket = m_Service->CreateSocket();
    Outcome connected;
    socket->ConnectAsync(String("localhost"), String(std::to_string(m_Listener.Port()).c_str()), connected.AsConnect());
    const int peer = m_Listener.Accept();
    ASSERT_TRUE(connected.Wait());
    EXPECT_EQ(connected.Kind(), net::Result::e_Success);
    EXPECT_FALSE(static_cast<net::BoostSocket*>(socket.Get())->HasResolver());
    ::close(peer);
}

TEST_F(SocketTest, CancelledLookUpCompletesOnceAsAborted)
{
    Ptr<net::Socket> socket = m_Service->CreateSocket();
    Outcome outcome;
    socket->AsyncConnectByName(String("localhost"), String(std::to_string(m_Listener.Port()).c_str()),
                               outcome.AsConnect());
    socket->CancelResolve();
    ASSERT_TRUE(outcome.Wait());
    EXPECT_EQ(outcome.Kind(), net::Result::e_Aborted);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome.Calls(), 1);
    EXPECT_FALSE(static_cast<net::BoostSocket*>(socket.Get())->HasResolver());
}

TEST_F(SocketTest, SecondLookUpAssertsAndFailsOnItsOwn)
{
    testsupport::AssertSink asserts;
    // The IO thread is held busy, so the first look-up cannot finish before the second call.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Ptr<net::DeadlineTimer> blocker = m_Service->CreateDeadlineTimer();
    blocker->ExpiresFromNow(0);
    blocker->AsyncWait([released](net::Result&) { released.wait(); });

    Ptr<net::Socket> socket = m_Service->CreateSocket();
    Outcome first;
    Outcome second;
    const String port(std::to_string(m_Listener.Port()).c_str());
    socket->AsyncConnectByName(String("localhost"), port, first.AsConnect());
    socket->AsyncConnectByName(String("localhost"), port, second.AsConnect());
    release.set_value();
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.Kind(), net::Result::e_Other);
    ASSERT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(asserts.Reports()[0].expression, "m_Resolver == 0");
    EXPECT_EQ(asserts.Reports()[0].file, "EngineCode/CoreLibraries/CoreNetwork/Socket.boost");
    const int peer = m_Listener.Accept();
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.Kind(), net::Result::e_Success);
    EXPECT_EQ(first.Calls(), 1);
    EXPECT_EQ(second.Calls(), 1);
    ::close(peer);
}

TEST_F(SocketTest, ReadCompletesWithWhatArrived)
{
    int peer = -1;
    Ptr<net::Socket> socket = ConnectedPair(peer);
    std::vector<char> buffer(16384);
    Outcome read;
    socket->AsyncRead(buffer.data(), 16384, read.AsTransfer());
    ASSERT_EQ(::write(peer, "0123456789", 10), 10);
    ASSERT_TRUE(read.Wait());
    EXPECT_EQ(read.Kind(), net::Result::e_Success);
    EXPECT_EQ(read.Bytes(), 10u);
    EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");

    // The peer closes: end of file with 0 bytes.
    Outcome eof;
    socket->AsyncReadSome(buffer.data(), 16384, eof.AsTransfer());
    ::close(peer);
    ASSERT_TRUE(eof.Wait());
    EXPECT_EQ(eof.Kind(), net::Result::e_EndOfFile);
    EXPECT_EQ(eof.Bytes(), 0u);
}

TEST_F(SocketTest, CloseAbortsAnOutstandingReadOnce)
{
    int peer = -1;
    Ptr<net::Socket> socket = ConnectedPair(peer);
    char buffer[64];
    Outcome read;
    socket->AsyncRead(buffer, sizeof(buffer), read.AsTransfer());
    socket->Close();
    EXPECT_FALSE(socket->IsOpen());
    ASSERT_TRUE(read.Wait());
    EXPECT_EQ(read.Kind(), net::Result::e_Aborted);
    EXPECT_EQ(read.Bytes(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read.Calls(), 1);
    // Closing again, or reading from the closed socket, still completes exactly once.
    socket->Close();
    Outcome late;
    socket->AsyncRead(buffer, sizeof(buffer), late.AsTransfer());
    ASSERT_TRUE(late.Wait());
    EXPECT_NE(late.Kind(), net::Result::e_Success);
    ::close(peer);
}

TEST_F(SocketTest, GatheredWriteSendsEveryChainInOrder)
{
    int peer = -1;
    Ptr<net::Socket> socket = ConnectedPair(peer);
    std::string first(700, '\0');
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = char('a' + i % 26);
    std::vector<BinaryStreamData> chains;
    chains.emplace_back(first.data(), uint32_t(first.size()));
    chains.emplace_back("0123456789", 10);
    Outcome written;
    socket->AsyncWrite(std::move(chains), written.AsTransfer());
    ASSERT_TRUE(written.Wait());
    EXPECT_EQ(written.Kind(), net::Result::e_Success);
    EXPECT_EQ(written.Bytes(), 710u);

    std::string received;
    char buffer[1024];
    while (received.size() < 710)
    {
        const ssize_t count = ::read(peer, buffer, sizeof(buffer));
        ASSERT_GT(count, 0);
        received.append(buffer, size_t(count));
    }
    EXPECT_EQ(received, first + "0123456789");
    ::close(peer);
}

TEST_F(SocketTest, LargeWriteToASlowReaderCompletesOnceWithTheTotal)
{
    int peer = -1;
    Ptr<net::Socket> socket = ConnectedPair(peer);
    // More than the socket buffers hold, spread over many chains and blocks.
    std::vector<BinaryStreamData> chains;
    std::string expected;
    for (int i = 0; i < 100; ++i)
    {
        std::string piece(40000 + i, char('A' + i % 26));
        expected += piece;
        chains.emplace_back(piece.data(), uint32_t(piece.size()));
    }
    Outcome written;
    socket->AsyncWrite(std::move(chains), written.AsTransfer());
    std::string received;
    std::vector<char> buffer(65536);
    while (received.size() < expected.size())
    {
        const ssize_t count = ::read(peer, buffer.data(), buffer.size());
        ASSERT_GT(count, 0);
        received.append(buffer.data(), size_t(count));
    }
    ASSERT_TRUE(written.Wait());
    EXPECT_EQ(written.Bytes(), expected.size());
    EXPECT_EQ(written.Calls(), 1);
    EXPECT_TRUE(received == expected);
    ::close(peer);
}

TEST_F(SocketTest, WriteToAVanishedPeerFailsWithoutSignal)
{
    int peer = -1;
    Ptr<net::Socket> socket = ConnectedPair(peer);
    ::close(peer);
    net::Result last;
    // The first writes may still be accepted by the kernel; a reset follows.
    for (int i = 0; i < 50 && last.IsSuccess(); ++i)
    {
        std::string payload(65536, 'x');
        std::vector<BinaryStreamData> chains;
        chains.emplace_back(payload.data(), uint32_t(payload.size()));
        Outcome written;
        socket->AsyncWrite(std::move(chains), written.AsTransfer());
        ASSERT_TRUE(written.Wait());
        last = net::Result(written.Kind(), written.Message());
    }
    EXPECT_FALSE(last.IsSuccess());
}

// Handlers race a close from another thread: each still runs exactly once.
TEST_F(SocketTest, ReadsRacingClosesCompleteExactlyOnce)
{
    constexpr int k_Sockets = 40;
    std::vector<Ptr<net::Socket>> sockets;
    std::vector<int> peers;
    for (int i = 0; i < k_Sockets; ++i)
    {
        int peer = -1;
        sockets.push_back(ConnectedPair(peer));
        peers.push_back(peer);
    }
    std::atomic<int> calls[k_Sockets];
    for (auto& c : calls)
        c = 0;
    std::vector<char> buffers(k_Sockets * 16);
    for (int i = 0; i < k_Sockets; ++i)
    {
        sockets[i]->AsyncRead(&buffers[i * 16], 16, [&calls, i](net::Result&, uint32_t) { ++calls[i]; });
        if (i % 2 == 0)
            (void)::write(peers[i], "x", 1);
    }
    std::thread closer(
        [&]
        {
            for (auto& socket : sockets)
                socket->Close();
        });
    closer.join();
    for (int wait = 0; wait < 500; ++wait)
    {
        bool all = true;
        for (auto& c : calls)
            all = all && c.load() > 0;
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < k_Sockets; ++i)
    {
        EXPECT_EQ(calls[i].load(), 1) << i;
        ::close(peers[i]);
    }
}

// Every descriptor of a socket the layer opened is close-on-exec.
TEST_F(SocketTest, SocketsAreCloseOnExec)
{
    int peer = -1;
    Ptr<net::Socket> connected = ConnectedPair(peer);
    Ptr<net::Socket> blocking = m_Service->CreateSocket();
    ASSERT_TRUE(blocking->Connect(m_Listener.Address()).IsSuccess());
    const int blockingPeer = m_Listener.Accept();
    Ptr<net::Acceptor> acceptor = m_Service->CreateAcceptor();
    ASSERT_TRUE(acceptor->Open().IsSuccess());
    ASSERT_TRUE(acceptor->Bind(net::Address{0x7F000001u, 0}).IsSuccess());
    ASSERT_TRUE(acceptor->Listen().IsSuccess());
    Ptr<net::Socket> accepted = m_Service->CreateSocket();
    Outcome acceptedOutcome;
    acceptor->AsyncAcceptSocket(accepted, acceptedOutcome.AsConnect());
    const int client = sockettests::PlainConnect(acceptor->GetLocalAddress().m_nPort);
    ASSERT_TRUE(acceptedOutcome.Wait());
    ASSERT_EQ(acceptedOutcome.Kind(), net::Result::e_Success);

    int sockets = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = ::readdir(dir))
    {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd(dir))
            continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof(target) - 1) <= 0 || std::string(target).rfind("socket:", 0) != 0)
            continue;
        ++sockets;
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
    ::closedir(dir);
    EXPECT_GE(sockets, 7);
    ::close(peer);
    ::close(blockingPeer);
    ::close(client);
    acceptor->Close();
}
} // namespace

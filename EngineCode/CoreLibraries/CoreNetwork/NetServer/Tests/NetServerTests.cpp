#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/Tests/NetTestLog.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/HostilePeerSupport.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

class PacketServer : public net::NetServer<net::protocol::PacketConnection>
{
public:
    // Before this class's part goes: a connection may still call the server from the Network thread.
    ~PacketServer() override { Shutdown(); }
    using NetServerBase::IsTransientAcceptError;
};

class Recorder : public SignalTarget
{
public:
    explicit Recorder(net::NetServerBase& server)
    {
        server.m_SignalAccepted.Connect(this, &Recorder::OnAccepted);
        server.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
        server.m_SignalMessage.Connect(this, &Recorder::OnMessage);
    }
    void OnAccepted(Ptr<net::Connection> connection) { m_Accepted.push_back(connection); }
    void OnDisconnected(Ptr<net::Connection>) { ++m_Disconnected; }
    void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData& data) { m_Sizes.push_back(data.GetSize()); }
    std::vector<Ptr<net::Connection>> m_Accepted;
    int m_Disconnected = 0;
    std::vector<uint32_t> m_Sizes;
};

// A listening packet server on an ephemeral loopback port, its clock in whole seconds set by the
// test, and one peer connected to it.
class NetServerTest : public ::testing::Test
{
protected:
    void Start(int32_t authenticationTimeout, bool silentPeer = false)
    {
        m_Server = std::make_unique<PacketServer>();
        m_Server->SetClock([this] { return TimeValue(m_Seconds.load(), 0); });
        m_Server->SetAuthenticationTimeout(authenticationTimeout);
        m_Recorder = std::make_unique<Recorder>(*m_Server);
        ASSERT_TRUE(m_Server->Listen(0));
        const std::string port = std::to_string(m_Server->GetListenPort());
        std::vector<std::string> args = {PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "client", port};
        if (silentPeer)
            args.push_back("--silent");
        m_Peer = std::make_unique<nettest::PythonPeer>(args);
        ASSERT_TRUE(m_Peer->WaitFor("connected"));
        ASSERT_TRUE(Drain([&] { return m_Recorder->m_Accepted.size() == 1; }));
        m_Connection = m_Recorder->m_Accepted[0];
    }
    void TearDown() override
    {
        m_Connection = nullptr;
        m_Recorder.reset();
        m_Server.reset();
    }
    template <typename Done> bool Drain(Done done) { return nettest::DrainUntil(*m_Server, done); }
    // Moves the clock and lets a few service ticks see it.
    void SetTime(int32_t seconds)
    {
        m_Seconds.store(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    net::protocol::PacketConnection& Packet() { return static_cast<net::protocol::PacketConnection&>(*m_Connection); }

    std::atomic<int32_t> m_Seconds{0};
    std::unique_ptr<PacketServer> m_Server;
    std::unique_ptr<Recorder> m_Recorder;
    std::unique_ptr<nettest::PythonPeer> m_Peer;
    Ptr<net::Connection> m_Connection;
};

TEST_F(NetServerTest, FrameLimitBeforeAuthentication)
{
    Start(0);
    EXPECT_FALSE(m_Connection->IsAuthenticated());
    m_Peer->Command("send 65532"); // L = 65536: the largest frame allowed
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Sizes.size() == 1; }));
    EXPECT_EQ(m_Recorder->m_Sizes[0], 65532u);
    m_Peer->Command("header 65537");
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(m_Server->GetConnectionCount(), 0u);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_ConnectionsCurrent), 0);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_ConnectionsTotal), 1);
}

TEST_F(NetServerTest, AuthenticatedConnectionTakesLargerFramesUnderItsNewId)
{
    Start(60);
    const uint32_t oldId = m_Connection->GetID();
    EXPECT_FALSE(m_Server->AuthenticateConnection(12345, 7));
    ASSERT_TRUE(m_Server->AuthenticateConnection(oldId, 7));
    EXPECT_TRUE(m_Connection->IsAuthenticated());
    EXPECT_EQ(m_Server->GetConnection(7).Get(), m_Connection.Get());
    EXPECT_TRUE(m_Server->GetConnection(oldId).IsEmpty());
    m_Peer->Command("send 100000");
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Sizes.size() == 1; }));
    EXPECT_EQ(m_Recorder->m_Sizes[0], 100000u);

    // Past the time-out an authenticated connection simply leaves the list.
    SetTime(61);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 0u);
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, UnauthenticatedConnectionIsClosedAfterTheTimeout)
{
    nettest::CapturedLog log;
    Start(60);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 1u);
    EXPECT_EQ(log.Count("will be closed in 60 seconds unless it authenticates."), 1u);
    // The line names the peer: the accepted socket knows it before the link counts as connected.
    EXPECT_EQ(log.Count("Connection 127.0.0.1:"), 1u);
    SetTime(30);
    EXPECT_TRUE(m_Connection->IsConnected());
    SetTime(60);
    EXPECT_TRUE(m_Connection->IsConnected());
    // Checks run at most every 5 s: the next one after the time-out closes it.
    SetTime(66);
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("Disconnecting unauthenticated client 127.0.0.1:"), 1u);
}

TEST_F(NetServerTest, ZeroTimeoutKeepsNoList)
{
    Start(0);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 0u);
    SetTime(1000);
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, KeepAlivePingsAnsweringPeer)
{
    Start(0);
    SetTime(61);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    ASSERT_TRUE(Drain([&] { return Packet().GetPingAnswered().GetSeconds() == 61; }));
    // The next check after more than 60 s since the last ping pings again and keeps the link.
    SetTime(122);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, KeepAliveDropsSilentPeerAfterItsUnansweredPing)
{
    nettest::CapturedLog log;
    Start(0, true);
    SetTime(61);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    SetTime(66); // checks every 5 s; 5 s unanswered is not yet a time-out
    EXPECT_TRUE(m_Connection->IsConnected());
    SetTime(122);
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("timed out ("), 1u);
}

TEST_F(NetServerTest, SendsFromAnyThreadLeaveInOrderAndGracefulDisconnectWaitsForThem)
{
    nettest::CapturedLog log;
    Start(0);
    const uint32_t id = m_Connection->GetID();
    std::thread sender(
        [&]
        {
            for (uint32_t size : {10u, 20u, 30u})
                m_Server->SendToConnection(id, BinaryStreamData(std::string(size, 's').data(), size));
        });
    sender.join();
    m_Server->DisconnectConnection(999999); // unknown: dropped at the tick
    m_Server->DisconnectClient(id, true);
    for (const char* line : {"frame 10", "frame 20", "frame 30", "closed"})
        ASSERT_TRUE(m_Peer->WaitFor(line)) << line;
    EXPECT_EQ(log.Count("Scheduling client " + std::to_string(id) + " for disconnect, once send queue is completed."),
              1u);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_MessagesSent), 3);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_BytesQueued), 60 + 3 * 8);
}

TEST_F(NetServerTest, StopClosesConnectionsAndAbortedAcceptLogsNothing)
{
    nettest::CapturedLog log;
    Start(0);
    EXPECT_TRUE(m_Server->IsListening());
    m_Server->Stop();
    EXPECT_FALSE(m_Server->IsListening());
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("HandleAccept() - error"), 0u);
}

TEST_F(NetServerTest, DestructionWaitsForBusyConnections)
{
    Start(0);
    // Traffic in both directions while the server dies.
    for (int i = 0; i < 20; ++i)
    {
        m_Peer->Command("send 5000");
        m_Server->SendToConnection(m_Connection->GetID(), BinaryStreamData(std::string(5000, 'd').data(), 5000));
    }
    m_Connection = nullptr;
    m_Recorder.reset();
    m_Server.reset();
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
}

TEST(NetServerStandaloneTest, RegistersStatisticsWhileItLives)
{
    const size_t before = net::StatisticsInterface::GetRegistry().size();
    {
        PacketServer server;
        ASSERT_TRUE(server.Listen(0));
        auto registry = net::StatisticsInterface::GetRegistry();
        ASSERT_EQ(registry.size(), before + 1);
        EXPECT_EQ(server.GetStatistics().GetKind(), 0);
        EXPECT_EQ(server.GetStatistics().GetPort(), server.GetListenPort());
    }
    EXPECT_EQ(net::StatisticsInterface::GetRegistry().size(), before);
}

TEST(NetServerStandaloneTest, BindFailureLeavesNoListener)
{
    nettest::CapturedLog log;
    PacketServer first;
    ASSERT_TRUE(first.Listen(0));
    PacketServer second;
    EXPECT_FALSE(second.Listen(first.GetListenPort()));
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(log.Count("Acceptor Error: "), 1u);
}

TEST(NetServerStandaloneTest, TransientAcceptErrorsAreTold)
{
    struct Case
    {
        boost::system::errc::errc_t error;
        bool transient;
    };
    const std::vector<Case> cases = {
        {boost::system::errc::connection_aborted, true},
        {boost::system::errc::too_many_files_open, true},
        {boost::system::errc::too_many_files_open_in_system, true},
        {boost::system::errc::no_buffer_space, true},
        {boost::system::errc::not_enough_memory, true},
        {boost::system::errc::bad_file_descriptor, false},
        {boost::system::errc::invalid_argument, false},
    };
    for (const Case& c : cases)
    {
        net::BoostResult result(boost::system::errc::make_error_code(c.error));
        EXPECT_EQ(PacketServer::IsTransientAcceptError(result), c.transient) << c.error;
    }
}

// A class derived from the template that does not call Shutdown in its own destructor: its
// members go first while the link still carries traffic both ways. Nothing the "Network" thread
// runs may reach them (run under AddressSanitizer).
class ForgetfulServer : public net::NetServer<net::protocol::PacketConnection>
{
public:
    ForgetfulServer()
    {
        m_SignalAccepted.Connect(&m_Counter, &Counter::OnAccepted);
        m_SignalMessage.Connect(&m_Counter, &Counter::OnMessage);
    }

    struct Counter : public SignalTarget
    {
        void OnAccepted(Ptr<net::Connection> connection) { m_Id = connection->GetID(); }
        void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData&) { ++m_Messages; }
        uint32_t m_Id = 0;
        int m_Messages = 0;
    };
    std::vector<std::string> m_Notes = std::vector<std::string>(64, std::string(256, 'n'));
    Counter m_Counter;
};

TEST(NetServerStandaloneTest, DerivedServerWithoutShutdownDiesSafelyUnderTraffic)
{
    for (int round = 0; round < 5; ++round)
    {
        auto server = std::make_unique<ForgetfulServer>();
        ASSERT_TRUE(server->Listen(0));
        const std::string port = std::to_string(server->GetListenPort());
        nettest::PythonPeer peer({PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "client", port, "--echo"});
        ASSERT_TRUE(peer.WaitFor("connected"));
        ASSERT_TRUE(nettest::DrainUntil(*server, [&] { return server->m_Counter.m_Id != 0; }));
        // The peer echoes what the server sends and sends of its own.
        for (int i = 0; i < 20; ++i)
        {
            peer.Command("send 3000");
            server->SendToConnection(server->m_Counter.m_Id, BinaryStreamData(std::string(3000, 'd').data(), 3000));
        }
        ASSERT_TRUE(nettest::DrainUntil(*server, [&] { return server->m_Counter.m_Messages > 0; }));
        server.reset();
        EXPECT_TRUE(peer.WaitFor("closed"));
    }
}

// Runs `work` on the "Network" thread and waits for it.
void OnNetworkThread(const std::function<void()>& work)
{
    Ptr<net::DeadlineTimer> timer = net::NetworkReactor::GetInstance().GetIOService()->CreateDeadlineTimer();
    std::promise<void> done;
    timer->ExpiresFromNow(0);
    timer->AsyncWait(
        [&](net::Result&)
        {
            work();
            done.set_value();
        });
    done.get_future().wait();
}

TEST(NetServerStandaloneTest, LoopbackExchangeShowsTheNetworkZonesInTheProfiler)
{
    PerformanceAnalyzer* network = nullptr;
    OnNetworkThread(
        [&]
        {
            network = PerformanceAnalyzer::GetThreadAnalyzer();
            network->SetEnabled(true);
            network->ProcessFrame();
        });

    const std::vector<const char*> zones = {"net::Connection::HandleRead", "net::Connection::HandleWrite",
                                            "net::NetClientBase::SlotConnectionMessage",
                                            "net::NetServerBase::SendKeepAlive"};
    std::vector<uint32_t> calls(zones.size(), 0);
    // A frame whose events the profiler could not pair is dropped from its statistics: another
    // exchange then shows the zones.
    for (int round = 0; round < 5 && std::count(calls.begin(), calls.end(), 0u) != 0; ++round)
    {
        PacketServer server;
        Recorder recorder(server);
        ASSERT_TRUE(server.Listen(0));
        net::NetClient<net::protocol::PacketConnection> client;
        int clientMessages = 0;
        struct Count : public SignalTarget
        {
            explicit Count(int& count) : m_Count(count) {}
            void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData&) { ++m_Count; }
            int& m_Count;
        } count(clientMessages);
        client.m_SignalMessage.Connect(&count, &Count::OnMessage);
        ASSERT_TRUE(client.Connect(String("127.0.0.1"), String(std::to_string(server.GetListenPort()))));
        ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Accepted.size() == 1; }));
        client.SendToConnection(0, BinaryStreamData("ping", 4));
        ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Sizes.size() == 1; }));
        server.SendToConnection(recorder.m_Accepted[0]->GetID(), BinaryStreamData("pong", 4));
        ASSERT_TRUE(nettest::DrainUntil(client, [&] { return clientMessages == 1; }));
        recorder.m_Accepted.clear();
        // Completions already on their way (the last write's) land in this frame too.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        OnNetworkThread([&] { network->ProcessFrame(); });
        ScopedLock lock(network->GetLock());
        const uint32_t frame = network->GetPreviousFrame();
        for (size_t i = 0; i < zones.size(); ++i)
            calls[i] += network->GetFunctionStats(frame, PerformanceAnalyzer::GetFunctionId(zones[i]), CodeName::Net).count;
    }
    for (size_t i = 0; i < zones.size(); ++i)
        EXPECT_GT(calls[i], 0u) << zones[i];
    OnNetworkThread(
        [&]
        {
            network->SetEnabled(false);
            network->ProcessFrame();
        });
}

// Accept errors for real: a child process of this program runs a server with few descriptors
// and more clients than it can hold. The server logs the error, accepts again once descriptors
// are free, and every late client gets its answer.
constexpr const char* k_AcceptChildVariable = "PAVO_ACCEPT_ERROR_CHILD";

TEST(NetServerAcceptErrorChild, ServeUntilStandardInputCloses)
{
    if (std::getenv(k_AcceptChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of AcceptErrorsAreLoggedAndAcceptingResumes";
    nettest::CapturedLog log(dbCODEWARNING);
    // The undefined-behaviour checker of the sanitizer build proves a dynamic type by probing
    // memory through a pipe, which it cannot open while this process is out of descriptors; a
    // type it has proved is cached. The types of the failing accept (boost's error category,
    // the result) are therefore met once here; the parent's first client, served and closed
    // before the others come, does the same for those of a served link.
    {
        net::BoostResult exhausted(boost::system::error_code(EMFILE, boost::asio::error::get_system_category()));
        EXPECT_TRUE(PacketServer::IsTransientAcceptError(exhausted));
        EXPECT_FALSE(exhausted.GetMessage().empty());
    }
    PacketServer server;
    server.SetAuthenticationTimeout(0);
    struct Echo : public SignalTarget
    {
        explicit Echo(PacketServer& server) : m_Server(server) {}
        void OnMessage(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
        {
            m_Server.SendToConnection(connection->GetID(), data);
        }
        PacketServer& m_Server;
    } echo(server);
    server.m_SignalMessage.Connect(&echo, &Echo::OnMessage);
    ASSERT_TRUE(server.Listen(0));
    const std::string line = "port " + std::to_string(server.GetListenPort()) + "\n";
    ASSERT_EQ(::write(1, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    for (;;)
    {
        server.ProcessMessageQueue(1000000, 0);
        pollfd input{0, POLLIN, 0};
        if (::poll(&input, 1, 2) > 0)
        {
            char byte;
            if (::read(0, &byte, 1) <= 0)
                break;
        }
    }
    EXPECT_GE(log.Count("HandleAccept() - error: "), 1u);
    EXPECT_TRUE(server.IsListening());
}

TEST(NetServerStandaloneTest, AcceptErrorsAreLoggedAndAcceptingResumes)
{
    constexpr int k_Clients = 120;
    constexpr rlim_t k_Descriptors = 64;
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    char filter[] = "--gtest_filter=NetServerAcceptErrorChild.*";
    char* const argv[] = {self, filter, nullptr};
    // The child's environment, made here: between fork and exec only async-signal-safe calls.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        if (std::string(*variable).rfind("UBSAN_OPTIONS=", 0) != 0)
            variables.emplace_back(*variable);
    }
    variables.emplace_back(std::string(k_AcceptChildVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls until the program starts again.
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        const rlimit limit{k_Descriptors, k_Descriptors};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);

    // The child's port.
    std::string output;
    uint16_t port = 0;
    for (int polls = 0; polls < 1000 && port == 0; ++polls)
    {
        pollfd readable{fromChild[0], POLLIN, 0};
        if (::poll(&readable, 1, 10) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = ::read(fromChild[0], chunk, sizeof(chunk));
        if (got <= 0)
            break;
        output.append(chunk, static_cast<size_t>(got));
        const size_t at = output.find("port ");
        const size_t end = at == std::string::npos ? at : output.find('\n', at);
        if (end != std::string::npos)
            port = static_cast<uint16_t>(std::stoi(output.substr(at + 5, end - at - 5)));
    }
    ASSERT_NE(port, 0) << output;

    // More clients than the child has descriptors, each with one frame to echo; the first is
    // served and gone before the others come.
    const BinaryStreamData payload("hello", 5);
    std::string frame(8, '\0');
    net::protocol::PacketConnection::WriteFrameHeader(payload, false).Peek(frame.data(), 8);
    frame += "hello";
    const auto connectOne = [&]
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            ADD_FAILURE() << "client " << fd;
        return fd;
    };
    {
        const int first = connectOne();
        char answer[64];
        EXPECT_EQ(::recv(first, answer, frame.size(), MSG_WAITALL), static_cast<ssize_t>(frame.size()));
        ::close(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::vector<int> clients;
    for (int i = 1; i < k_Clients; ++i)
        clients.push_back(connectOne());
    // The answered clients stay until answers stop coming (the child is out of descriptors);
    // from then on each answered client goes away, which frees a descriptor for a waiting one.
    int answered = 0;
    bool closing = false;
    std::vector<int> held;
    int quiet = 0;
    for (int polls = 0; polls < 3000 && answered < k_Clients - 1; ++polls)
    {
        if (!closing && quiet >= 50)
        {
            closing = true;
            for (int fd : held)
                ::close(fd);
            held.clear();
        }
        std::vector<pollfd> waiting;
        for (int fd : clients)
            if (fd >= 0)
                waiting.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(waiting.data(), waiting.size(), 10) <= 0)
        {
            ++quiet;
            continue;
        }
        quiet = 0;
        for (const pollfd& ready : waiting)
        {
            if ((ready.revents & POLLIN) == 0)
                continue;
            char answer[64];
            const ssize_t got = ::recv(ready.fd, answer, frame.size(), MSG_WAITALL);
            EXPECT_EQ(got, static_cast<ssize_t>(frame.size()));
            EXPECT_EQ(std::string(answer, static_cast<size_t>(std::max<ssize_t>(got, 0))), frame);
            if (closing)
                ::close(ready.fd);
            else
                held.push_back(ready.fd);
            *std::find(clients.begin(), clients.end(), ready.fd) = -1;
            ++answered;
        }
    }
    EXPECT_TRUE(closing) << "every client was answered before the child ran out of descriptors";
    EXPECT_EQ(answered, k_Clients - 1);
    for (int fd : held)
        ::close(fd);
    for (int fd : clients)
        if (fd >= 0)
            ::close(fd);

    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string rest;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fromChild[0], chunk, sizeof(chunk))) > 0;)
        rest.append(chunk, static_cast<size_t>(got));
    ::close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << rest;
}
} // namespace

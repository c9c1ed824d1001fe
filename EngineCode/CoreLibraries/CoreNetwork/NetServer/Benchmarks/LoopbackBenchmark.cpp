// Loopback messages through the network bases (client base, packet protocol, server base,
// frame-thread queues) against a floor: an asynchronous asio echo on 127.0.0.1 that frames its
// messages the same way (8-byte header) and batches writes as a connection does (while one
// gathered write is outstanding, what is queued waits and leaves in the next one), on one
// io_context thread like the "Network" thread. Each benchmark reports messages per second and
// the 99th percentile (p99_us) of the time from the send call to the sender having the answer
// (the echo) or, for the one-way benchmark, to the receiver having the message.

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int k_Burst = 256;

double P99Microseconds(std::vector<double>& samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

class Counter : public SignalTarget
{
public:
    void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData&) { ++m_Received; }
    void OnAccepted(Ptr<net::Connection>) { ++m_Accepted; }
    int64_t m_Received = 0;
    int m_Accepted = 0;
};

// The engine's link: a client base and a server base over the packet protocol. The benchmark
// thread is the frame thread of both.
void BM_NetBasesClientToServer(benchmark::State& state)
{
    net::NetworkReactor& reactor = net::NetworkReactor::GetInstance();
    if (reactor.GetWorkerCount() == 0)
        reactor.AddWorker();
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const std::string payload(size, 'p');
    const BinaryStreamData message(payload.data(), size);

    net::NetServer<net::protocol::PacketConnection> server;
    net::NetClient<net::protocol::PacketConnection> client;
    Counter counter;
    server.m_SignalMessage.Connect(&counter, &Counter::OnMessage);
    server.m_SignalAccepted.Connect(&counter, &Counter::OnAccepted);
    server.SetAuthenticationTimeout(0);
    if (!server.Listen(0) || !client.Connect(String("127.0.0.1"), String(std::to_string(server.GetListenPort()))))
    {
        state.SkipWithError("no loopback link");
        return;
    }
    while (counter.m_Accepted == 0)
        server.ProcessMessageQueue(1000000, 0);

    std::vector<double> latencies;
    for (auto _ : state)
    {
        // One message alone for the latency, then a burst for the rate.
        const int64_t before = counter.m_Received;
        const auto sent = Clock::now();
        client.SendToConnection(0, message);
        while (counter.m_Received == before)
            server.ProcessMessageQueue(1000000, 0);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        for (int i = 0; i < k_Burst; ++i)
            client.SendToConnection(0, message);
        while (counter.m_Received < before + 1 + k_Burst)
            server.ProcessMessageQueue(1000000, 0);
    }
    state.SetItemsProcessed(state.iterations() * (k_Burst + 1));
    state.counters["p99_us"] = P99Microseconds(latencies);
    client.Disconnect(false);
}
BENCHMARK(BM_NetBasesClientToServer)->Arg(64)->Arg(1024)->UseRealTime();

// The engine's link as an echo: the server answers every message through its write queue.
void BM_NetBasesEcho(benchmark::State& state)
{
    net::NetworkReactor& reactor = net::NetworkReactor::GetInstance();
    if (reactor.GetWorkerCount() == 0)
        reactor.AddWorker();
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const std::string payload(size, 'p');
    const BinaryStreamData message(payload.data(), size);

    net::NetServer<net::protocol::PacketConnection> server;
    net::NetClient<net::protocol::PacketConnection> client;
    struct Echo : public SignalTarget
    {
        explicit Echo(net::NetServerBase& server) : m_Server(server) {}
        void OnMessage(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
        {
            m_Server.SendToConnection(connection->GetID(), data);
        }
        void OnAccepted(Ptr<net::Connection>) { ++m_Accepted; }
        net::NetServerBase& m_Server;
        int m_Accepted = 0;
    } echo(server);
    Counter counter;
    server.m_SignalMessage.Connect(&echo, &Echo::OnMessage);
    server.m_SignalAccepted.Connect(&echo, &Echo::OnAccepted);
    client.m_SignalMessage.Connect(&counter, &Counter::OnMessage);
    server.SetAuthenticationTimeout(0);
    if (!server.Listen(0) || !client.Connect(String("127.0.0.1"), String(std::to_string(server.GetListenPort()))))
    {
        state.SkipWithError("no loopback link");
        return;
    }
    while (echo.m_Accepted == 0)
        server.ProcessMessageQueue(1000000, 0);
    const auto waitFor = [&](int64_t count)
    {
        while (counter.m_Received < count)
        {
            server.ProcessMessageQueue(1000000, 0);
            client.ProcessMessageQueue(1000000, 0);
        }
    };

    std::vector<double> latencies;
    for (auto _ : state)
    {
        const int64_t before = counter.m_Received;
        const auto sent = Clock::now();
        client.SendToConnection(0, message);
        waitFor(before + 1);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        for (int i = 0; i < k_Burst; ++i)
            client.SendToConnection(0, message);
        waitFor(before + 1 + k_Burst);
    }
    state.SetItemsProcessed(state.iterations() * (k_Burst + 1));
    state.counters["p99_us"] = P99Microseconds(latencies);
    client.Disconnect(false);
}
BENCHMARK(BM_NetBasesEcho)->Arg(64)->Arg(1024)->UseRealTime();

// The floor: one end of an asio link with the connection's write batching and an 8-byte frame
// header. Everything runs on the io_context thread; Send posts there.
class AsioLink
{
public:
    using Handler = std::function<void(AsioLink& link, std::vector<char>& frame)>;

    AsioLink(boost::asio::io_context& context, Handler onFrame) : m_Socket(context), m_OnFrame(std::move(onFrame)) {}

    boost::asio::ip::tcp::socket& Socket() { return m_Socket; }
    void Start() { Read(); }
    // Any thread.
    void Send(std::vector<char> frame)
    {
        boost::asio::post(m_Socket.get_executor(), [this, frame = std::move(frame)]() mutable { Queue(std::move(frame)); });
    }
    // The io_context thread.
    void Queue(std::vector<char> frame)
    {
        m_Queued.push_back(std::move(frame));
        if (m_InFlight.empty())
            Pump();
    }

private:
    void Pump()
    {
        if (m_Queued.empty())
            return;
        m_InFlight.swap(m_Queued);
        std::vector<boost::asio::const_buffer> buffers;
        for (const std::vector<char>& frame : m_InFlight)
            buffers.emplace_back(boost::asio::buffer(frame));
        boost::asio::async_write(m_Socket, buffers,
                                 [this](const boost::system::error_code& error, size_t)
                                 {
                                     m_InFlight.clear();
                                     if (!error)
                                         Pump();
                                 });
    }
    void Read()
    {
        m_Socket.async_read_some(boost::asio::buffer(m_Buffer),
                                 [this](const boost::system::error_code& error, size_t bytes)
                                 {
                                     if (error)
                                         return;
                                     m_Pending.insert(m_Pending.end(), m_Buffer, m_Buffer + bytes);
                                     size_t at = 0;
                                     for (;;)
                                     {
                                         if (m_Pending.size() - at < 8)
                                             break;
                                         uint32_t length = 0;
                                         std::memcpy(&length, m_Pending.data() + at, 4);
                                         if (m_Pending.size() - at < 8 + size_t{length})
                                             break;
                                         std::vector<char> frame(m_Pending.begin() + static_cast<ptrdiff_t>(at),
                                                                 m_Pending.begin() + static_cast<ptrdiff_t>(at + 8 + length));
                                         at += 8 + length;
                                         m_OnFrame(*this, frame);
                                     }
                                     m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<ptrdiff_t>(at));
                                     Read();
                                 });
    }

    boost::asio::ip::tcp::socket m_Socket;
    Handler m_OnFrame;
    char m_Buffer[16384];
    std::vector<char> m_Pending;
    std::vector<std::vector<char>> m_Queued;
    std::vector<std::vector<char>> m_InFlight;
};

void BM_AsioEchoFloor(benchmark::State& state)
{
    namespace asio = boost::asio;
    using asio::ip::tcp;
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<char> frame(8 + size, 'p');
    std::memcpy(frame.data(), &size, 4);

    asio::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::atomic<int64_t> received{0};
    AsioLink served(context, [](AsioLink& link, std::vector<char>& echoed) { link.Queue(std::move(echoed)); });
    AsioLink client(context, [&](AsioLink&, std::vector<char>&) { received.fetch_add(1, std::memory_order_release); });
    client.Socket().connect(acceptor.local_endpoint());
    acceptor.accept(served.Socket());
    client.Socket().set_option(tcp::no_delay(true));
    served.Socket().set_option(tcp::no_delay(true));
    served.Start();
    client.Start();
    auto guard = asio::make_work_guard(context);
    std::thread network([&] { context.run(); });
    const auto waitFor = [&](int64_t count)
    {
        while (received.load(std::memory_order_acquire) < count)
            std::this_thread::yield();
    };

    std::vector<double> latencies;
    for (auto _ : state)
    {
        const int64_t before = received.load(std::memory_order_acquire);
        const auto sent = Clock::now();
        client.Send(frame);
        waitFor(before + 1);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        for (int i = 0; i < k_Burst; ++i)
            client.Send(frame);
        waitFor(before + 1 + k_Burst);
    }
    state.SetItemsProcessed(state.iterations() * (k_Burst + 1));
    state.counters["p99_us"] = P99Microseconds(latencies);
    asio::post(context, [&] {
        boost::system::error_code ignored;
        client.Socket().close(ignored);
        served.Socket().close(ignored);
    });
    guard.reset();
    network.join();
}
BENCHMARK(BM_AsioEchoFloor)->Arg(64)->Arg(1024)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

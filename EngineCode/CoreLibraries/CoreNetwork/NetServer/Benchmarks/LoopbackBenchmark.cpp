// Loopback client-to-server messages through the network bases (client base, packet protocol,
// server base, frame-thread queue) against a bare asio exchange of length-prefixed messages
// between two sockets of one process. Each benchmark reports messages per second and the 99th
// percentile of the one-way latency from the send call to the receiver having the message.

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// The peer: bare asio, one io_context thread reading length-prefixed messages as they come.
void BM_BareAsioClientToServer(benchmark::State& state)
{
    namespace asio = boost::asio;
    using asio::ip::tcp;
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<char> frame(4 + size, 'p');
    std::memcpy(frame.data(), &size, 4);

    asio::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket served(context);
    tcp::socket client(context);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(served);
    client.set_option(tcp::no_delay(true));

    std::atomic<int64_t> received{0};
    std::vector<char> buffer(4 + size);
    std::function<void()> readNext = [&]
    {
        asio::async_read(served, asio::buffer(buffer),
                         [&](const boost::system::error_code& error, size_t)
                         {
                             if (error)
                                 return;
                             received.fetch_add(1, std::memory_order_release);
                             readNext();
                         });
    };
    readNext();
    std::thread reader([&] { context.run(); });

    std::vector<double> latencies;
    for (auto _ : state)
    {
        const int64_t before = received.load(std::memory_order_acquire);
        const auto sent = Clock::now();
        asio::write(client, asio::buffer(frame));
        while (received.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        for (int i = 0; i < k_Burst; ++i)
            asio::write(client, asio::buffer(frame));
        while (received.load(std::memory_order_acquire) < before + 1 + k_Burst)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * (k_Burst + 1));
    state.counters["p99_us"] = P99Microseconds(latencies);
    client.close();
    context.stop();
    reader.join();
}
BENCHMARK(BM_BareAsioClientToServer)->Arg(64)->Arg(1024)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

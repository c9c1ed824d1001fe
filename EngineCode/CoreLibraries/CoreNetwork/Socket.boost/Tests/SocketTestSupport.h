#pragma once
// Helpers of the socket tests: a service run by its own thread, a plain POSIX loopback peer,
// and a recorder that counts handler calls.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sockettests
{
// A BoostIOService whose Run executes on a thread of its own for the fixture's life.
class RunningService
{
public:
    RunningService() : m_Service(ptr_new<net::BoostIOService>()), m_Thread([this] { m_Service->Run(); }) {}
    ~RunningService()
    {
        m_Service->Stop();
        m_Thread.join();
    }
    net::BoostIOService& operator*() { return *m_Service; }
    net::BoostIOService* operator->() { return m_Service.Get(); }
    Ptr<net::BoostIOService> Get() { return m_Service; }

private:
    Ptr<net::BoostIOService> m_Service;
    std::thread m_Thread;
};

// One handler's calls: how many, and the last kind and byte count.
class Outcome
{
public:
    void Record(const net::Result& result, uint32_t bytes = 0)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nCalls;
        m_nKind = result.GetKind();
        m_nBytes = bytes;
        m_Message = result.GetMessage();
        m_Changed.notify_all();
    }
    net::ConnectHandler AsConnect()
    {
        return [this](net::Result& result) { Record(result); };
    }
    net::TransferHandler AsTransfer()
    {
        return [this](net::Result& result, uint32_t bytes) { Record(result, bytes); };
    }
    // Waits (up to 10 s) for at least one call.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_nCalls > 0; });
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nCalls;
    }
    int32_t Kind()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nKind;
    }
    uint32_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nBytes;
    }
    std::string Message()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Message;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_nCalls = 0;
    int32_t m_nKind = -1;
    uint32_t m_nBytes = 0;
    std::string m_Message;
};

// A listening POSIX socket on 127.0.0.1 with a system-chosen port.
class PlainListener
{
public:
    PlainListener()
    {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Fd, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
    }
    ~PlainListener() { ::close(m_Fd); }
    uint16_t Port() const { return m_nPort; }
    net::Address Address() const { return net::Address{0x7F000001u, m_nPort}; }
    // Blocks until a client connects; the caller closes the descriptor.
    int Accept() { return ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int m_Fd = -1;
    uint16_t m_nPort = 0;
};

// A port on 127.0.0.1 where nobody listens (bound once, then released).
inline uint16_t UnusedPort()
{
    PlainListener probe;
    return probe.Port();
}

// A connected POSIX client to 127.0.0.1:port; -1 on failure.
inline int PlainConnect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace sockettests

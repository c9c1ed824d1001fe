#pragma once
// The socket layer over boost.asio (epoll): one io_context per service, kept running by a work
// guard; every socket, acceptor and timer owns a strand of it, so its initiations, its close and
// its completions never run at the same time. Sockets are created close-on-exec.
//
// Error mapping (BoostResult): no error -> e_Success; operation_aborted -> e_Aborted; eof ->
// e_EndOfFile; connection_reset -> e_ConnectionReset; connection_aborted -> e_ConnectionAborted;
// anything else -> e_Other. GetMessage is asio's wording of the error for every kind.

#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace net
{
class BoostResult : public Result
{
public:
    explicit BoostResult(const boost::system::error_code& error);
    std::string GetMessage() const override;
    const boost::system::error_code& GetError() const { return m_Error; }

    static int32_t KindOf(const boost::system::error_code& error);

private:
    boost::system::error_code m_Error;
};

class BoostIOService : public IOService
{
public:
    BoostIOService();
    ~BoostIOService() override;

    Ptr<Socket> CreateSocket() override;
    Ptr<Acceptor> CreateAcceptor() override;
    Ptr<DeadlineTimer> CreateDeadlineTimer() override;
    Result Poll() override;
    Result Run() override;
    void Stop() override;

    Address Resolve(const String& text) override;
    String AddressToString(const Address& address) override;
    bool IsLocalHost(const Address& address) override;
    const Address& GetLocalAddress() override;
    String ResolveToString(const String& text) override;

    boost::asio::io_context& GetContext() { return m_Context; }
    // Whether the calling thread is inside Run or Poll of this service.
    bool IsIOThread() { return m_Context.get_executor().running_in_this_thread(); }

    // Splits "host:service" the way the look-ups do: two parts when the text has a ':' after
    // the host, else the whole text as host and an empty service.
    static void SplitAddressText(const String& text, std::string& host, std::string& service);

private:
    boost::asio::io_context m_Context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_WorkGuard;
};

// Opens an asio socket for `protocol` with a close-on-exec descriptor (SOCK_CLOEXEC, so no
// spawned program inherits it) and hands the descriptor to the asio object.
template <typename AsioSocket, typename Protocol>
boost::system::error_code OpenCloseOnExec(AsioSocket& socket, const Protocol& protocol)
{
    boost::system::error_code error;
    const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0)
        return boost::system::error_code(errno, boost::asio::error::get_system_category());
    socket.assign(protocol, fd, error);
    if (error)
        ::close(fd);
    return error;
}

// Sets one option on an asio socket or acceptor under `lock` (which guards its opening and
// closing) and answers the outcome.
template <typename AsioSocket, typename Option>
Result SetOptionUnder(std::mutex& lock, AsioSocket& socket, const Option& option)
{
    std::lock_guard<std::mutex> guard(lock);
    boost::system::error_code error;
    socket.set_option(option, error);
    return Result(BoostResult(error));
}

class BoostSocket : public Socket
{
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    explicit BoostSocket(Ptr<BoostIOService> service);
    ~BoostSocket() override;

    Result ConnectByName(const String& host, const String& service) override;
    Result Connect(const Address& address) override;
    void AsyncConnectByName(const String& host, const String& service, ConnectHandler handler) override;
    void AsyncConnect(const Address& address, ConnectHandler handler) override;
    Result SetNoDelay(bool enable) override;
    Result SetReuseAddress(bool enable) override;
    Address GetRemoteAddress() override;
    bool IsOpen() override;
    void Close() override;
    void CancelResolve() override;
    void AsyncRead(void* buffer, uint32_t size, TransferHandler handler) override;
    void AsyncWrite(std::vector<BinaryStreamData> chains, TransferHandler handler) override;
    void Cancel() override;

    // Whether an AsyncConnectByName look-up (or its first connect attempt) is under way.
    bool HasResolver() const { return m_bResolving.load(std::memory_order_acquire); }
    // Takes over an accepted descriptor (the acceptor's strand; the socket is not in use).
    boost::system::error_code AdoptAccepted(int fd);
    BoostIOService& GetService() { return *m_pService; }

private:
    using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
    // IO thread: the next connect attempt of an AsyncConnectByName over `endpoints`.
    void ConnectNext(std::shared_ptr<Endpoints> endpoints, size_t index, ConnectHandler handler);
    // Closes the system socket; logs a failed close. Caller holds m_Lock.
    void CloseLocked();
    // Opens for `protocol` unless open for it already. Caller holds m_Lock.
    boost::system::error_code EnsureOpenLocked(const boost::asio::ip::tcp& protocol);
    // Strand only: cancels a running look-up and marks it cancelled; false when none runs.
    bool CancelLookUp();

    Ptr<BoostIOService> m_pService;
    Strand m_Strand;
    // Guards opening and closing the system socket against the blocking and option calls of
    // other threads; completions only read it.
    std::mutex m_Lock;
    boost::asio::ip::tcp::socket m_Socket;
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bResolving{false};
    // Strand only.
    std::unique_ptr<boost::asio::ip::tcp::resolver> m_Resolver;
    // Strand only: the running look-up was cancelled (its answer may already be on the way).
    bool m_bResolveCancelled = false;
};

class BoostAcceptor : public Acceptor
{
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    explicit BoostAcceptor(Ptr<BoostIOService> service);
    ~BoostAcceptor() override;

    bool IsOpen() override;
    Result SetNoDelay(bool enable) override;
    Result SetReuseAddress(bool enable) override;
    Result Open() override;
    Result Close() override;
    Result Bind(const Address& address) override;
    Result Listen() override;
    void AsyncAccept(Ptr<Connection> connection, AcceptHandler handler) override;
    void AsyncAcceptSocket(Ptr<Socket> socket, ConnectHandler handler) override;
    Address GetLocalAddress() override;

private:
    // IO thread: waits until a connection is ready, then accepts it close-on-exec.
    void WaitAndAccept(Ptr<BoostSocket> socket, ConnectHandler handler);

    Ptr<BoostIOService> m_pService;
    Strand m_Strand;
    std::mutex m_Lock;
    boost::asio::ip::tcp::acceptor m_Acceptor;
};

class BoostDeadlineTimer : public DeadlineTimer
{
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    explicit BoostDeadlineTimer(Ptr<BoostIOService> service);
    // The waits still pending complete with e_Aborted on the IO thread.
    ~BoostDeadlineTimer() override;

    Result ExpiresFromNow(uint32_t milliseconds) override;
    void AsyncWait(WaitHandler handler) override;
    Result Cancel() override;

private:
    Ptr<BoostIOService> m_pService;
    Strand m_Strand;
    // Touched only on the strand; destroyed there too.
    std::unique_ptr<boost::asio::steady_timer> m_Timer;
};
} // namespace net

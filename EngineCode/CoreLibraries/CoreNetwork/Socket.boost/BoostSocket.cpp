#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace net
{
namespace
{
using tcp = boost::asio::ip::tcp;

tcp::endpoint ToEndpoint(const Address& address)
{
    return tcp::endpoint(boost::asio::ip::address_v4(address.m_nIP), address.m_nPort);
}

void Complete(const ConnectHandler& handler, const boost::system::error_code& error)
{
    BoostResult result(error);
    handler(result);
}
} // namespace

BoostSocket::BoostSocket(Ptr<BoostIOService> service)
    : m_pService(std::move(service)), m_Strand(boost::asio::make_strand(m_pService->GetContext())),
      m_Socket(m_pService->GetContext())
{
}

BoostSocket::~BoostSocket()
{
    // No operation is pending (each holds a reference); the resolver went with its look-up.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Resolver.reset();
    CloseLocked();
}

void BoostSocket::CloseLocked()
{
    m_bOpen.store(false, std::memory_order_release);
    if (!m_Socket.is_open())
        return;
    boost::system::error_code error;
    m_Socket.shutdown(tcp::socket::shutdown_both, error);
    m_Socket.close(error);
    if (error)
        dbPrintf(dbCODEERROR, CodeName::Net, "Closing a socket failed: %s", error.message().c_str());
}

boost::system::error_code BoostSocket::EnsureOpenLocked(const tcp& protocol)
{
    if (m_Socket.is_open())
    {
        boost::system::error_code error;
        const tcp::endpoint local = m_Socket.local_endpoint(error);
        if (!error && local.protocol() == protocol)
            return {};
        CloseLocked();
    }
    const boost::system::error_code error = OpenCloseOnExec(m_Socket, protocol);
    if (!error)
        m_bOpen.store(true, std::memory_order_release);
    return error;
}

Result BoostSocket::ConnectByName(const String& host, const String& service)
{
    boost::system::error_code error;
    tcp::resolver resolver(m_pService->GetContext());
    const tcp::resolver::results_type results =
        resolver.resolve(host.c_str(), service.c_str(), tcp::resolver::address_configured, error);
    if (error)
        return Result(BoostResult(error));
    std::lock_guard<std::mutex> lock(m_Lock);
    error = boost::asio::error::host_not_found;
    for (const auto& entry : results)
    {
        error = EnsureOpenLocked(entry.endpoint().protocol());
        if (!error)
            m_Socket.connect(entry.endpoint(), error);
        if (!error)
            return Result();
        CloseLocked();
    }
    return Result(BoostResult(error));
}

Result BoostSocket::Connect(const Address& address)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code error = EnsureOpenLocked(tcp::v4());
    if (!error)
        m_Socket.connect(ToEndpoint(address), error);
    return Result(BoostResult(error));
}

void BoostSocket::AsyncConnectByName(const String& host, const String& service, ConnectHandler handler)
{
    if (m_bResolving.exchange(true, std::memory_order_acq_rel))
    {
        HandleAssert("m_Resolver == 0", "EngineCode/CoreLibraries/CoreNetwork/Socket.boost", 72, e_AssertSilent);
        // The first look-up keeps running; this one fails on its own.
        boost::asio::post(m_Strand,
                          [handler = std::move(handler)] { Complete(handler, boost::asio::error::already_started); });
        return;
    }
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self, host = std::string(host.c_str()), service = std::string(service.c_str()),
                       handler = std::move(handler)]() mutable
                      {
                          self->m_Resolver = std::make_unique<tcp::resolver>(self->m_pService->GetContext());
                          self->m_bResolveCancelled = false;
                          self->m_Resolver->async_resolve(
                              host, service, tcp::resolver::address_configured,
                              boost::asio::bind_executor(
                                  self->m_Strand,
                                  [self, handler = std::move(handler)](boost::system::error_code error,
                                                                       tcp::resolver::results_type results) mutable
                                  {
                                      // A cancel that came in while the system was already answering.
                                      if (self->m_bResolveCancelled)
                                          error = boost::asio::error::operation_aborted;
                                      if (error || results.empty())
                                      {
                                          self->m_Resolver.reset();
                                          self->m_bResolving.store(false, std::memory_order_release);
                                          Complete(handler, error ? error : boost::asio::error::host_not_found);
                                          return;
                                      }
                                      auto endpoints = std::make_shared<Endpoints>();
                                      for (const auto& entry : results)
                                          endpoints->push_back(entry.endpoint());
                                      self->ConnectNext(std::move(endpoints), 0, std::move(handler));
                                  }));
                      });
}

void BoostSocket::ConnectNext(std::shared_ptr<Endpoints> endpoints, size_t index, ConnectHandler handler)
{
    const tcp::endpoint target = (*endpoints)[index];
    boost::system::error_code error;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Each attempt on a fresh system socket: a failed connect leaves it unusable on some
        // systems, and the next end point may be of the other family.
        CloseLocked();
        error = EnsureOpenLocked(target.protocol());
    }
    auto finish = [self = Ptr<BoostSocket>(this), endpoints, index, handler](boost::system::error_code outcome) mutable
    {
        // CancelResolve during the first attempt cancels the whole connect-by-name, also when
        // the attempt had already succeeded before the cancel reached the strand.
        if (self->m_Resolver && self->m_bResolveCancelled)
        {
            outcome = boost::asio::error::operation_aborted;
            std::lock_guard<std::mutex> lock(self->m_Lock);
            self->CloseLocked();
        }
        if (self->m_Resolver)
        {
            self->m_Resolver.reset();
            self->m_bResolving.store(false, std::memory_order_release);
        }
        if (outcome && outcome != boost::asio::error::operation_aborted && index + 1 < endpoints->size())
        {
            self->ConnectNext(std::move(endpoints), index + 1, std::move(handler));
            return;
        }
        Complete(handler, outcome);
    };
    if (error)
    {
        boost::asio::post(m_Strand, [finish, error]() mutable { finish(error); });
        return;
    }
    m_Socket.async_connect(target, boost::asio::bind_executor(m_Strand, std::move(finish)));
}

void BoostSocket::AsyncConnect(const Address& address, ConnectHandler handler)
{
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self, address, handler = std::move(handler)]() mutable
                      {
                          boost::system::error_code error;
                          {
                              std::lock_guard<std::mutex> lock(self->m_Lock);
                              error = self->EnsureOpenLocked(tcp::v4());
                          }
                          if (error)
                          {
                              Complete(handler, error);
                              return;
                          }
                          self->m_Socket.async_connect(
                              ToEndpoint(address),
                              boost::asio::bind_executor(self->m_Strand, [self, handler = std::move(handler)](
                                                                             const boost::system::error_code& outcome)
                                                         { Complete(handler, outcome); }));
                      });
}

Result BoostSocket::SetNoDelay(bool enable)
{
    return SetOptionUnder(m_Lock, m_Socket, tcp::no_delay(enable));
}

Result BoostSocket::SetReuseAddress(bool enable)
{
    return SetOptionUnder(m_Lock, m_Socket, boost::asio::socket_base::reuse_address(enable));
}

Address BoostSocket::GetRemoteAddress()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code error;
    const tcp::endpoint peer = m_Socket.remote_endpoint(error);
    if (error || !peer.address().is_v4())
        return Address{};
    return Address{peer.address().to_v4().to_uint(), peer.port()};
}

bool BoostSocket::IsOpen()
{
    return m_bOpen.load(std::memory_order_acquire);
}

void BoostSocket::Close()
{
    m_bOpen.store(false, std::memory_order_release);
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self]
                      {
                          // A look-up still running would otherwise go on to connect.
                          self->CancelLookUp();
                          std::lock_guard<std::mutex> lock(self->m_Lock);
                          self->CloseLocked();
                      });
}

bool BoostSocket::CancelLookUp()
{
    if (!m_Resolver)
        return false;
    m_Resolver->cancel();
    m_bResolveCancelled = true;
    return true;
}

void BoostSocket::CancelResolve()
{
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self]
                      {
                          if (self->CancelLookUp())
                          {
                              // The look-up may be over and the first attempt under way.
                              boost::system::error_code ignored;
                              self->m_Socket.cancel(ignored);
                          }
                      });
}

void BoostSocket::Cancel()
{
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self]
                      {
                          self->CancelLookUp();
                          boost::system::error_code ignored;
                          self->m_Socket.cancel(ignored);
                      });
}

void BoostSocket::AsyncRead(void* buffer, uint32_t size, TransferHandler handler)
{
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self, buffer, size, handler = std::move(handler)]() mutable
                      {
                          self->m_Socket.async_read_some(
                              boost::asio::buffer(buffer, size),
                              boost::asio::bind_executor(self->m_Strand,
                                                         [self, handler = std::move(handler)](
                                                             const boost::system::error_code& error, size_t count)
                                                         {
                                                             BoostResult result(error);
                                                             handler(result, static_cast<uint32_t>(count));
                                                         }));
                      });
}

void BoostSocket::AsyncWrite(std::vector<BinaryStreamData> chains, TransferHandler handler)
{
    // The gather list points into the chains' blocks; the chains (sharing those blocks) travel
    // with the operation, so the bytes stay put until the handler ran.
    auto held = std::make_shared<std::vector<BinaryStreamData>>(std::move(chains));
    std::vector<boost::asio::const_buffer> buffers;
    for (const BinaryStreamData& chain : *held)
    {
        for (auto it = chain.segments_begin(); !(it == chain.segments_end()); ++it)
        {
            if (it.GetLength() != 0)
                buffers.emplace_back(it.GetData(), it.GetLength());
        }
    }
    Ptr<BoostSocket> self(this);
    boost::asio::post(m_Strand,
                      [self, held, buffers = std::move(buffers), handler = std::move(handler)]() mutable
                      {
                          boost::asio::async_write(
                              self->m_Socket, buffers,
                              boost::asio::bind_executor(self->m_Strand,
                                                         [self, held, handler = std::move(handler)](
                                                             const boost::system::error_code& error, size_t count)
                                                         {
                                                             BoostResult result(error);
                                                             handler(result, static_cast<uint32_t>(count));
                                                         }));
                      });
}

boost::system::error_code BoostSocket::AdoptAccepted(int fd)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    CloseLocked();
    boost::system::error_code error;
    m_Socket.assign(tcp::v4(), fd, error);
    if (error)
        ::close(fd);
    else
        m_bOpen.store(true, std::memory_order_release);
    return error;
}
} // namespace net

#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <future>

#include <cerrno>
#include <sys/socket.h>

namespace net
{
namespace
{
using tcp = boost::asio::ip::tcp;
} // namespace

BoostAcceptor::BoostAcceptor(Ptr<BoostIOService> service)
    : m_pService(std::move(service)), m_Strand(boost::asio::make_strand(m_pService->GetContext())),
      m_Acceptor(m_pService->GetContext())
{
}

BoostAcceptor::~BoostAcceptor()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code ignored;
    m_Acceptor.close(ignored);
}

bool BoostAcceptor::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Acceptor.is_open();
}

Result BoostAcceptor::SetNoDelay(bool enable)
{
    return SetOptionUnder(m_Lock, m_Acceptor, tcp::no_delay(enable));
}

Result BoostAcceptor::SetReuseAddress(bool enable)
{
    return SetOptionUnder(m_Lock, m_Acceptor, boost::asio::socket_base::reuse_address(enable));
}

Result BoostAcceptor::Open()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return Result(BoostResult(OpenCloseOnExec(m_Acceptor, tcp::v4())));
}

Result BoostAcceptor::Close()
{
    auto closeNow = [this]
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        boost::system::error_code error;
        m_Acceptor.close(error);
        if (error)
            dbPrintf(dbCODEERROR, CodeName::Net, "Closing a listening socket failed: %s", error.message().c_str());
        return error;
    };
    // On the IO thread the marker below would wait for itself.
    if (m_pService->IsIOThread())
        return Result(BoostResult(closeNow()));

    // The close runs on the strand like every accept. The handlers that the close aborts are
    // queued on the IO service first and only then enter the strand, so the caller's marker
    // goes the same way (service, then strand) to be sure it runs after them.
    auto done = std::make_shared<std::promise<boost::system::error_code>>();
    std::future<boost::system::error_code> result = done->get_future();
    Ptr<BoostAcceptor> self(this);
    boost::asio::post(m_Strand,
                      [self, done, closeNow]
                      {
                          const boost::system::error_code error = closeNow();
                          boost::asio::post(
                              self->m_pService->GetContext(), [self, done, error]
                              { boost::asio::post(self->m_Strand, [done, error] { done->set_value(error); }); });
                      });
    return Result(BoostResult(result.get()));
}

Result BoostAcceptor::Bind(const Address& address)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code error;
    m_Acceptor.bind(tcp::endpoint(boost::asio::ip::address_v4(address.m_nIP), address.m_nPort), error);
    return Result(BoostResult(error));
}

Result BoostAcceptor::Listen()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code error;
    if (!m_Acceptor.is_open())
        error = boost::asio::error::bad_descriptor;
    else
        m_Acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    return Result(BoostResult(error));
}

Address BoostAcceptor::GetLocalAddress()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    boost::system::error_code error;
    const tcp::endpoint local = m_Acceptor.local_endpoint(error);
    if (error || !local.address().is_v4())
        return Address{};
    return Address{local.address().to_v4().to_uint(), local.port()};
}

void BoostAcceptor::AsyncAcceptSocket(Ptr<Socket> socket, ConnectHandler handler)
{
    Ptr<BoostSocket> target = ptr_dynamic_cast<BoostSocket>(socket);
    Ptr<BoostAcceptor> self(this);
    boost::asio::post(m_Strand,
                      [self, target, handler = std::move(handler)]() mutable
                      {
                          if (!target)
                          {
                              BoostResult result(boost::asio::error::invalid_argument);
                              handler(result);
                              return;
                          }
                          self->WaitAndAccept(std::move(target), std::move(handler));
                      });
}

void BoostAcceptor::WaitAndAccept(Ptr<BoostSocket> socket, ConnectHandler handler)
{
    Ptr<BoostAcceptor> self(this);
    m_Acceptor.async_wait(
        tcp::acceptor::wait_read,
        boost::asio::bind_executor(
            m_Strand,
            [self, socket, handler = std::move(handler)](const boost::system::error_code& waitError) mutable
            {
                if (waitError)
                {
                    BoostResult result(waitError);
                    handler(result);
                    return;
                }
                // accept4 so that the descriptor is close-on-exec from its first moment.
                const int fd = ::accept4(self->m_Acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                {
                    const int code = errno;
                    if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)
                    {
                        // Another waiter took it, or the peer gave up: wait for the next one.
                        self->WaitAndAccept(std::move(socket), std::move(handler));
                        return;
                    }
                    BoostResult result(boost::system::error_code(code, boost::asio::error::get_system_category()));
                    handler(result);
                    return;
                }
                BoostResult result(socket->AdoptAccepted(fd));
                handler(result);
            }));
}
} // namespace net

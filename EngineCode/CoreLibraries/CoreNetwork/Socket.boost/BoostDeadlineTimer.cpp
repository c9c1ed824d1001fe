#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <chrono>

namespace net
{
BoostDeadlineTimer::BoostDeadlineTimer(Ptr<BoostIOService> service)
    : m_pService(std::move(service)), m_Strand(boost::asio::make_strand(m_pService->GetContext())),
      m_Timer(std::make_unique<boost::asio::steady_timer>(m_pService->GetContext()))
{
}

BoostDeadlineTimer::~BoostDeadlineTimer()
{
    // Pending waits do not hold the timer; the asio object dies on the strand, which cancels
    // them (their handlers then run with e_Aborted). A service that no longer runs destroys the
    // posted step with itself.
    boost::asio::post(m_Strand, [timer = std::shared_ptr<boost::asio::steady_timer>(std::move(m_Timer))] {});
}

Result BoostDeadlineTimer::ExpiresFromNow(uint32_t milliseconds)
{
    Ptr<BoostDeadlineTimer> self(this);
    boost::asio::post(m_Strand, [self, milliseconds]
                      { self->m_Timer->expires_after(std::chrono::microseconds(uint64_t(milliseconds) * 1000)); });
    return Result();
}

void BoostDeadlineTimer::AsyncWait(WaitHandler handler)
{
    Ptr<BoostDeadlineTimer> self(this);
    boost::asio::post(m_Strand,
                      [self, handler = std::move(handler)]() mutable
                      {
                          self->m_Timer->async_wait(boost::asio::bind_executor(
                              self->m_Strand,
                              [handler = std::move(handler)](const boost::system::error_code& error)
                              {
                                  BoostResult result(error);
                                  handler(result);
                              }));
                      });
}

Result BoostDeadlineTimer::Cancel()
{
    Ptr<BoostDeadlineTimer> self(this);
    boost::asio::post(m_Strand, [self] { self->m_Timer->cancel(); });
    return Result();
}
} // namespace net

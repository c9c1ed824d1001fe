#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"

#include <boost/asio/ip/udp.hpp>

#include <csignal>
#include <cstdio>

namespace net
{
namespace
{
// A peer that closes while we write must not kill the process: writes report EPIPE instead.
// Runs during static initialisation, before any thread of the program exists.
const bool s_SigPipeIgnored = []
{
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

constexpr const char* k_DefaultLocalAddressProbeHost = "example.com";

Address ToAddress(const boost::asio::ip::address_v4& ip, uint16_t port)
{
    return Address{ip.to_uint(), port};
}
} // namespace

// ---- BoostResult ---------------------------------------------------------------------------

int32_t BoostResult::KindOf(const boost::system::error_code& error)
{
    namespace e = boost::asio::error;
    if (!error)
        return e_Success;
    if (error == e::operation_aborted)
        return e_Aborted;
    if (error == e::eof)
        return e_EndOfFile;
    if (error == e::connection_reset)
        return e_ConnectionReset;
    if (error == e::connection_aborted)
        return e_ConnectionAborted;
    return e_Other;
}

BoostResult::BoostResult(const boost::system::error_code& error) : m_Error(error)
{
    m_eKind = KindOf(error);
}

std::string BoostResult::GetMessage() const
{
    return m_Error.message();
}

// ---- BoostIOService ------------------------------------------------------------------------

BoostIOService::BoostIOService() : m_Context(1)
{
    (void)s_SigPipeIgnored;
    m_WorkGuard.emplace(boost::asio::make_work_guard(m_Context));
}

BoostIOService::~BoostIOService()
{
    m_WorkGuard.reset();
}

Ptr<Socket> BoostIOService::CreateSocket()
{
    return ptr_new_cast<Socket>(new BoostSocket(ptr_tmp_cast(this)));
}

Ptr<Acceptor> BoostIOService::CreateAcceptor()
{
    return ptr_new_cast<Acceptor>(new BoostAcceptor(ptr_tmp_cast(this)));
}

Ptr<DeadlineTimer> BoostIOService::CreateDeadlineTimer()
{
    return ptr_new_cast<DeadlineTimer>(new BoostDeadlineTimer(ptr_tmp_cast(this)));
}

Result BoostIOService::Poll()
{
    boost::system::error_code error;
    if (m_Context.stopped())
        m_Context.restart();
    m_Context.poll(error);
    return Result(BoostResult(error));
}

Result BoostIOService::Run()
{
    boost::system::error_code error;
    m_Context.run(error);
    return Result(BoostResult(error));
}

void BoostIOService::Stop()
{
    m_Context.stop();
}

void BoostIOService::SplitAddressText(const String& text, std::string& host, std::string& service)
{
    std::vector<String::Token> parts;
    text.Split(parts, 2, String(":"));
    if (parts.size() == 2)
    {
        host = parts[0].m_Text;
        service = parts[1].m_Text;
    }
    else
    {
        host = text.c_str();
        service.clear();
    }
}

namespace
{
using Resolver = boost::asio::ip::tcp::resolver;

Resolver::results_type ResolveText(boost::asio::io_context& context, const String& text,
                                   boost::system::error_code& error)
{
    std::string host;
    std::string service;
    BoostIOService::SplitAddressText(text, host, service);
    Resolver resolver(context);
    return resolver.resolve(host, service, Resolver::address_configured, error);
}
} // namespace

Address BoostIOService::Resolve(const String& text)
{
    boost::system::error_code error;
    const Resolver::results_type results = ResolveText(m_Context, text, error);
    if (error)
        return Address{};
    for (const auto& entry : results)
    {
        const auto endpoint = entry.endpoint();
        if (endpoint.address().is_v4())
            return ToAddress(endpoint.address().to_v4(), endpoint.port());
    }
    return Address{};
}

String BoostIOService::AddressToString(const Address& address)
{
    const std::string dotted = boost::asio::ip::address_v4(address.m_nIP).to_string();
    if (address.m_nPort == 0)
        return String(dotted.c_str());
    char text[64];
    std::snprintf(text, sizeof(text), "%s:%d", dotted.c_str(), static_cast<int>(address.m_nPort));
    return String(text);
}

bool BoostIOService::IsLocalHost(const Address& address)
{
    // Looked up once; the first calls come from one thread (start-up or frame thread).
    static const Address s_LocalHost = Resolve(String("localhost:1234"));
    return address.m_nIP == s_LocalHost.m_nIP;
}

const Address& BoostIOService::GetLocalAddress()
{
    static Address s_Found;
    static bool s_bDone = false;
    static const Address s_Zero;
    if (s_bDone)
        return s_Found;

    using udp = boost::asio::ip::udp;
    const std::string host = UniversalConfig_t::GetString("LocalAddressProbeHost", k_DefaultLocalAddressProbeHost);
    boost::system::error_code error;
    udp::resolver resolver(m_Context);
    const udp::resolver::results_type results =
        resolver.resolve(udp::v4(), host, std::string(), udp::resolver::address_configured, error);
    if (error || results.empty())
        return s_Zero;

    udp::socket probe(m_Context);
    if (OpenCloseOnExec(probe, udp::v4()))
        return s_Zero;
    // A UDP connect sends nothing; it only makes the system pick the outgoing interface.
    udp::endpoint target = results.begin()->endpoint();
    if (target.port() == 0)
        target.port(9);
    probe.connect(target, error);
    if (!error)
    {
        const udp::endpoint local = probe.local_endpoint(error);
        if (!error && local.address().is_v4())
        {
            s_Found = ToAddress(local.address().to_v4(), 0);
            s_bDone = true;
        }
    }
    boost::system::error_code ignored;
    probe.close(ignored);
    return s_bDone ? s_Found : s_Zero;
}

String BoostIOService::ResolveToString(const String& text)
{
    boost::system::error_code error;
    const Resolver::results_type results = ResolveText(m_Context, text, error);
    if (error)
    {
        if (dbShouldOutput(dbCODEERROR, CodeName::Net))
            dbPrintf(dbCODEERROR, CodeName::Net, "Resolver query '%s' failed: %s", text.c_str(),
                     error.message().c_str());
        return String();
    }
    std::vector<Address> candidates;
    for (const auto& entry : results)
    {
        const auto endpoint = entry.endpoint();
        if (endpoint.address().is_v4())
            candidates.push_back(ToAddress(endpoint.address().to_v4(), endpoint.port()));
    }
    if (candidates.empty())
        return text;
    const size_t pick = static_cast<size_t>(EngineRand()) % candidates.size();
    return AddressToString(candidates[pick]);
}
} // namespace net

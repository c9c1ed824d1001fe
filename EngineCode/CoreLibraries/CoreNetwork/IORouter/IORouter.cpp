#include "EngineCode/CoreLibraries/CoreNetwork/IORouter/IORouter.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

namespace net
{
IORouter_i::IORouter_i() : m_Proxy(ptr_new_cast(new IORouterProxy(this))) {}

IORouter_i::~IORouter_i()
{
    m_Proxy->m_Router.store(nullptr, std::memory_order_release);
    m_Proxy = nullptr;
}

void IORouter_i::SendToInstance(uint32_t, const BinaryStreamData&)
{
    HandleAssert("false", __FILE__, __LINE__, e_AssertSilent);
}

bool IORouter_i::RouteMessage(const EndpointID_t& target, const BinaryStreamData& message, const RoutingContext&)
{
    if (target.m_Instance == 0)
        return false;
    SendToInstance(target.m_Instance, message);
    return true;
}

const EndpointID_t& IORouter_i::GetEndpointID()
{
    static const EndpointID_t s_Own{String()};
    return s_Own;
}

const EndpointID_t& IORouter_i::GetRemoteEndpointID()
{
    static const EndpointID_t s_Remote{String()};
    return s_Remote;
}

void IORouter_i::Notify(uint32_t, uint32_t) {}

bool IORouter_i::IsConnected()
{
    return true;
}
} // namespace net

#pragma once
// Routers: anything that can carry a remote-procedure-call message towards an endpoint (the
// network client and server bases, the RPC dispatcher).
//
// Each router owns a small shared proxy, IORouterProxy. Route tables hold the proxy weakly
// (WeakPtr), so they never keep a router alive: when the router dies it clears the proxy's back
// pointer and releases its reference, and holders then find the proxy gone or its router null.
//
// Threads: a router is built and destroyed on one thread; GetRouter may be read from any thread
// (the back pointer is atomic), but whoever calls through it must know the router is alive.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/EndpointID.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace net
{
class IORouter_i;

// The routing context of a message: endpoint ids that select specialised routes on the way.
using RoutingContext = std::vector<EndpointID_t>;

class IORouterProxy : public PtrTarget
{
public:
    explicit IORouterProxy(IORouter_i* router) : m_Router(router) {}

    // The router, or null once it is gone.
    IORouter_i* GetRouter() const { return m_Router.load(std::memory_order_acquire); }

private:
    friend class IORouter_i;
    std::atomic<IORouter_i*> m_Router;
};

class IORouter_i
{
public:
    IORouter_i();
    IORouter_i(const IORouter_i&) = delete;
    IORouter_i& operator=(const IORouter_i&) = delete;
    // Clears the proxy's back pointer, then releases the proxy.
    virtual ~IORouter_i();

    // Sends a message to one instance. Every router that can be asked to send overrides it; the
    // default reports the assertion "false" and drops the message.
    virtual void SendToInstance(uint32_t instance, const BinaryStreamData& message);
    // Default: a target with an instance goes to SendToInstance (true); instance 0 is not
    // routable here (false). The target's type is not consulted.
    virtual bool RouteMessage(const EndpointID_t& target, const BinaryStreamData& message,
                              const RoutingContext& context);
    // This router's own identity; default the identity of the empty name.
    virtual const EndpointID_t& GetEndpointID();
    // The identity of the interface at the other end; default the identity of the empty name.
    virtual const EndpointID_t& GetRemoteEndpointID();
    // A notification hook; does nothing by default.
    virtual void Notify(uint32_t first, uint32_t second);
    virtual bool IsConnected();

    Ptr<IORouterProxy> GetProxy() const { return m_Proxy; }

private:
    Ptr<IORouterProxy> m_Proxy;
};
} // namespace net

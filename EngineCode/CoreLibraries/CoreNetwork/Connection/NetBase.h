#pragma once
// The interface through which a connection reports to its owner (a client link or a server).
//
// A connection calls these on the "Network" thread, except SendToConnection and OnBytesQueued,
// which run on whichever thread sends. The owner outlives its connections; a connection keeps a
// plain pointer to it and never deletes it. The owner classes keep their own statistics.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"

#include <cstdint>
#include <typeinfo>

namespace net
{
class Connection;

class NetBase
{
public:
    // Sends a message on the connection with that id.
    virtual void SendToConnection(uint32_t connectionId, const BinaryStreamData& data) = 0;
    // The connection's authenticated flag changed.
    virtual void OnConnectionAuthenticated(Ptr<Connection> connection) = 0;
    virtual void OnConnectionIDChanged(Ptr<Connection> connection, uint32_t newId, uint32_t oldId) = 0;
    // The connection was closed; called exactly once per close.
    virtual void OnConnectionDisconnected(Ptr<Connection> connection) = 0;
    // One complete received message.
    virtual void SlotConnectionMessage(Ptr<Connection> connection, const BinaryStreamData& data) = 0;
    // Drop the connection with that id (a protocol error or the connection's own request).
    virtual void DisconnectConnection(uint32_t connectionId) = 0;
    virtual void OnBytesRead(uint32_t bytes) = 0;
    virtual void OnBytesWritten(uint32_t bytes) = 0;
    // Message bytes queued for sending, frame overhead included.
    virtual void OnBytesQueued(uint32_t bytes) = 0;
    // The class the connection's log lines name: the owner's run-time class unless an owner
    // reports through a helper object of its own.
    virtual const std::type_info& GetOwnerType() const { return typeid(*this); }

protected:
    // Not deleted through this interface.
    ~NetBase() = default;
};
} // namespace net

#pragma once
// The raw protocol: no framing at all. Every read is delivered to the owner as one message, so
// message borders are those of the socket reads, whatever the sender's were; what is sent goes
// out exactly as the caller built it.
//
// Links over this class are authenticated from their creation (a new connection already reports
// IsAuthenticated), so no authentication time-out or packet limit concerns them. Nothing is
// buffered between reads, so there is nothing to cap.
//
// Threads and lifetime: those of Connection (parsing on the "Network" thread, sending from any
// thread, reference counted through Ptr).

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <cstdint>

namespace net::protocol
{
class RawProtocol : public Connection
{
public:
    RawProtocol(uint32_t id, NetBase* owner);
    RawProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket);

    // The next id of this class: 1, 2, 3, ... process-wide. Any thread.
    static uint32_t NextConnectionID();
};
} // namespace net::protocol

// Feeds the XML protocol's reader arbitrary byte streams cut into reads at input-chosen sizes,
// with an input-chosen buffering limit.
//
// Input: byte 0 read size seed, byte 1 limit seed (0: the default limit), the rest the stream.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Fuzz/FuzzSocket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/XmlProtocol/XMLProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t step = 1 + data[0] % 64 * 257; // 1 .. 16192 bytes per read
    const uint32_t limit = data[1] * 16u;
    data += 2;
    size -= 2;

    packetfuzz::CountingOwner owner;
    Ptr<packetfuzz::LoopSocket> socket = ptr_new<packetfuzz::LoopSocket>();
    {
        Ptr<net::protocol::XMLProtocol> connection = ptr_new_cast(
            new net::protocol::XMLProtocol(1, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket)));
        if (limit != 0)
            connection->SetMaximumMessageLength(limit);
        connection->OnConnected();
        for (size_t at = 0; at < size && socket->Reading() && !owner.m_Dropped;)
        {
            const uint32_t left = static_cast<uint32_t>(std::min<size_t>(step, size - at));
            at += socket->Read(data + at, left);
        }
        socket->Forget();
    }
    return 0;
}

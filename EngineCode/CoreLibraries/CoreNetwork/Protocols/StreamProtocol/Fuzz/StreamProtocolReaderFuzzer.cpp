// Feeds the raw, tool and stream readers arbitrary byte streams cut into reads at input-chosen
// sizes, with an input-chosen buffering limit.
//
// Input: byte 0 protocol (0 raw, 1 tool, 2 stream), byte 1 read size seed, byte 2 limit seed
// (0: the default limit), the rest the stream.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Fuzz/FuzzSocket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/StreamConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/ToolConnectionProtocol.h"

#include <cstddef>
#include <cstdint>

namespace
{
template <typename P, typename Configure>
void Run(const uint8_t* data, size_t size, uint32_t step, Configure configure)
{
    packetfuzz::CountingOwner owner;
    Ptr<packetfuzz::LoopSocket> socket = ptr_new<packetfuzz::LoopSocket>();
    {
        Ptr<P> connection = ptr_new_cast(new P(1, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket)));
        configure(*connection);
        connection->OnConnected();
        for (size_t at = 0; at < size && socket->Reading() && !owner.m_Dropped;)
        {
            const uint32_t left = static_cast<uint32_t>(std::min<size_t>(step, size - at));
            at += socket->Read(data + at, left);
        }
        socket->Forget();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int protocol = data[0] % 3;
    const uint32_t step = 1 + data[1] % 64 * 257; // 1 .. 16192 bytes per read
    const uint32_t limit = data[2] == 0 ? 0 : data[2] * 16u;
    data += 3;
    size -= 3;
    switch (protocol)
    {
    case 0:
        Run<net::protocol::RawProtocol>(data, size, step, [](net::protocol::RawProtocol&) {});
        break;
    case 1:
        Run<net::protocol::ToolConnectionProtocol>(data, size, step,
                                                   [&](net::protocol::ToolConnectionProtocol& tool)
                                                   {
                                                       if (limit != 0)
                                                           tool.SetMaximumMessageLength(limit);
                                                   });
        break;
    default:
        Run<net::protocol::StreamConnection>(data, size, step,
                                             [&](net::protocol::StreamConnection& stream)
                                             {
                                                 if (limit != 0)
                                                     stream.SetMaximumLineLength(limit);
                                             });
        break;
    }
    return 0;
}

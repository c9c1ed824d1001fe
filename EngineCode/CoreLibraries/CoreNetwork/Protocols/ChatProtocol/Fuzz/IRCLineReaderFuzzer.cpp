// Feeds the chat line reader arbitrary byte streams cut into reads at input-chosen sizes, plain,
// as raw bytes into the inflate stream, and deflated (so that the lines inside the compressed
// stream are reached); every line the reader delivers goes through the parser and dispatch.
//
// Input: byte 0 mode (0 plain, 1 raw into the inflate stream, 2 deflated), byte 1 read size
// seed, the rest the stream.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/ChatProtocol/IRCConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Fuzz/FuzzSocket.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
std::vector<uint8_t> Deflate(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(size)) + 64);
    z_stream stream{};
    deflateInit(&stream, 1);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// Parses every delivered line on the spot (the frame thread's work, here on the same thread).
class ParsingOwner : public packetfuzz::CountingOwner
{
public:
    void SlotConnectionMessage(Ptr<net::Connection> connection, const BinaryStreamData& data) override
    {
        CountingOwner::SlotConnectionMessage(connection, data);
        connection->ProcessIncoming(data);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 3;
    const uint32_t step = 1 + data[1] % 64 * 257; // 1 .. 16192 bytes per read
    data += 2;
    size -= 2;

    std::vector<uint8_t> stream;
    if (mode == 2)
        stream = Deflate(data, size);
    else
        stream.assign(data, data + size);

    ParsingOwner owner;
    Ptr<packetfuzz::LoopSocket> socket = ptr_new<packetfuzz::LoopSocket>();
    {
        Ptr<net::protocol::IRCConnection> connection = ptr_new<net::protocol::IRCConnection>(
            uint32_t{1}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
        if (mode != 0)
            connection->EnableCompression();
        connection->OnConnected();
        for (size_t at = 0; at < stream.size() && socket->Reading() && !owner.m_Dropped;)
        {
            const uint32_t left = static_cast<uint32_t>(std::min<size_t>(step, stream.size() - at));
            at += socket->Read(stream.data() + at, left);
        }
        socket->Forget();
    }
    return 0;
}

// Feeds the packet reader arbitrary byte streams cut into reads at input-chosen sizes: plain,
// behind a switch-over as raw bytes into the inflate stream, and behind a switch-over deflated
// (so that the frames inside the compressed stream are reached).
//
// Input: byte 0 mode (bits 0-1: 0 plain, 1 raw after switch-over, 2 deflated after switch-over;
// bit 2 authenticated), byte 1 read size seed, the rest the stream.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Fuzz/FuzzSocket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <zlib.h>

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
    deflate(&stream, Z_PARTIAL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] & 3;
    const bool authenticated = (data[0] & 4) != 0;
    const uint32_t step = 1 + data[1] % 64 * 257; // 1 .. 16192 bytes per read
    data += 2;
    size -= 2;

    std::vector<uint8_t> stream;
    if (mode != 0)
    {
        // The switch-over frame: length 5, control flag, CRC-32 of the byte 0.
        const uint8_t zero = 0;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &zero, 1));
        stream = {0x80, 0, 0, 5, uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc), 0};
    }
    if (mode == 2)
    {
        const std::vector<uint8_t> packed = Deflate(data, size);
        stream.insert(stream.end(), packed.begin(), packed.end());
    }
    else
        stream.insert(stream.end(), data, data + size);

    packetfuzz::CountingOwner owner;
    Ptr<packetfuzz::LoopSocket> socket = ptr_new<packetfuzz::LoopSocket>();
    {
        Ptr<net::protocol::PacketConnection> connection = ptr_new<net::protocol::PacketConnection>(
            uint32_t{1000000}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
        connection->SetAuthenticated(authenticated);
        connection->OnConnected();
        for (size_t at = 0; at < stream.size() && socket->Reading() && !owner.m_Dropped;)
        {
            const uint32_t left = static_cast<uint32_t>(std::min<size_t>(step, stream.size() - at));
            at += socket->Read(stream.data() + at, left);
            socket->CompleteWrite(); // ping replies
        }
        socket->Forget();
    }
    return 0;
}

#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketProtocolAlloc.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace
{
std::atomic<uint32_t> g_NextConnectionId{1000000};
std::atomic<uint32_t> g_AuthenticatedLengthCap{net::protocol::PacketConnection::k_MaximumAuthenticatedLengthCap};

uint32_t ReadBigEndian(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

void WriteBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

uint32_t PayloadCrc(const BinaryStreamData& payload)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (auto segment = payload.segments_begin(); !(segment == payload.segments_end()); ++segment)
        crc = crc32(crc, segment.GetData(), segment.GetLength());
    return static_cast<uint32_t>(crc);
}

z_stream* NewStream()
{
    z_stream* stream = new z_stream{};
    stream->zalloc = &PacketProtocolAlloc;
    stream->zfree = &PacketProtocolFree;
    stream->opaque = Z_NULL;
    return stream;
}
} // namespace

namespace net::protocol
{
PacketConnection::PacketConnection(uint32_t id, NetBase* owner) : Connection(id, owner) {}

PacketConnection::PacketConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket)
    : Connection(id, owner, std::move(socket))
{
}

PacketConnection::~PacketConnection()
{
    EndStreams();
}

uint32_t PacketConnection::NextConnectionID()
{
    uint32_t current = g_NextConnectionId.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t id = current > 10000000 ? 1000000 : current;
        if (g_NextConnectionId.compare_exchange_weak(current, id + 1, std::memory_order_relaxed))
            return id;
    }
}

BinaryStreamData PacketConnection::WriteFrameHeader(const BinaryStreamData& payload, bool control)
{
    uint32_t word = payload.GetSize() + 4;
    if (control)
        word |= 0x80000000u;
    uint8_t header[k_HeaderSize];
    WriteBigEndian(header, word);
    WriteBigEndian(header + 4, PayloadCrc(payload));
    return BinaryStreamData(header, k_HeaderSize);
}

void PacketConnection::SetMaximumAuthenticatedLength(uint32_t length)
{
    m_MaximumLengthAfterAuthentication.store(length, std::memory_order_relaxed);
}

uint32_t PacketConnection::GetCurrentLengthLimit()
{
    const uint32_t cap = GetAuthenticatedLengthCap();
    const uint32_t limit = IsAuthenticated() ? m_MaximumLengthAfterAuthentication.load(std::memory_order_relaxed)
                                             : m_MaximumLengthBeforeAuthentication.load(std::memory_order_relaxed);
    return (limit == 0 || limit > cap) ? cap : limit;
}

void PacketConnection::SetAuthenticatedLengthCap(uint32_t bytes)
{
    g_AuthenticatedLengthCap.store(std::clamp(bytes, k_MinimumAuthenticatedLengthCap, k_MaximumAuthenticatedLengthCap),
                                   std::memory_order_relaxed);
}

uint32_t PacketConnection::GetAuthenticatedLengthCap()
{
    return g_AuthenticatedLengthCap.load(std::memory_order_relaxed);
}

uint64_t PacketConnection::GetReceiveCap()
{
    return uint64_t{GetCurrentLengthLimit()} + k_HeaderSize + k_InflateChunkSize;
}

// ---- reader ----

bool PacketConnection::OnHandleRead(const uint8_t* data, uint32_t size)
{
    return ProcessMessageblock(data, size);
}

bool PacketConnection::ProcessMessageblock(const uint8_t* data, uint32_t size)
{
    m_ReadInflatedBytes = 0;
    m_ReadFrames = 0;
    if (m_InflateStream != nullptr)
        return InflateAndParse(data, size);
    return ParseFrames(data, size, false);
}

bool PacketConnection::ParseFrames(const uint8_t* data, uint32_t size, bool inflating)
{
    for (;;)
    {
        if (m_FrameHeaderBytes < k_HeaderSize)
        {
            const uint32_t take = std::min(k_HeaderSize - m_FrameHeaderBytes, size);
            if (take != 0)
                std::memcpy(m_FrameHeader + m_FrameHeaderBytes, data, take);
            m_FrameHeaderBytes += take;
            data += take;
            size -= take;
            if (m_FrameHeaderBytes < k_HeaderSize)
                return true;
        }

        // The header is checked against the limit that applies now on every pass, also while its
        // payload is still arriving: a lowered limit refuses a frame that is already under way.
        const uint32_t limit = GetCurrentLengthLimit();
        const uint32_t word = ReadBigEndian(m_FrameHeader);
        const uint32_t expectedCrc = ReadBigEndian(m_FrameHeader + 4);
        const bool control = (word & 0x80000000u) != 0;
        const uint32_t length = word & 0x7FFFFFFFu;
        if (length < 4 || length > limit)
        {
            dbPrintf(dbCODEERROR, CodeName::Protocol, "HandleRead false, incorrect data packet payload=%u, max=%u",
                     length, limit);
            return false;
        }
        const uint32_t payloadLength = length - 4;
        const uint32_t missing = payloadLength - m_FramePayloadBytes;
        const uint32_t take = std::min(missing, size);
        if (take != 0)
        {
            m_FramePayloadCrc = static_cast<uint32_t>(crc32(m_FramePayloadCrc, data, take));
            m_FramePayload.Append(data, take);
            m_FramePayloadBytes += take;
            data += take;
            size -= take;
        }
        if (take < missing)
        {
            dbPrintf(dbINFO0, CodeName::Protocol, "HandleRead true, need more data. Expecting: %u, have: %u",
                     payloadLength, k_HeaderSize + m_FramePayloadBytes);
            return true;
        }

        // A whole frame: the next bytes start the next header.
        if (!CountFrame())
            return false;
        BinaryStreamData payload(std::move(m_FramePayload));
        const uint32_t crc = m_FramePayloadCrc;
        m_FrameHeaderBytes = 0;
        m_FramePayloadBytes = 0;
        m_FramePayloadCrc = 0;
        if (payload.GetSize() != payloadLength)
        {
            // The message blocks ran out (the pool has reported it); a cut message is never delivered.
            dbPrintf(dbCODEERROR, CodeName::Protocol, "HandleRead false, no memory for a payload of %u bytes",
                     payloadLength);
            return false;
        }
        if (crc != expectedCrc)
        {
            dbPrintf(dbCODEERROR, CodeName::Protocol,
                     "ProcessMessageblock() crc did not match (%08x != %08x) payload=%d\n", crc, expectedCrc,
                     static_cast<int32_t>(payloadLength));
            return false;
        }
        if (!control)
        {
            if (m_Owner != nullptr)
            {
                m_Owner->SlotConnectionMessage(Ptr<Connection>(this), payload);
                // The owner's bound on waiting messages closed the link (and said so).
                if (!IsConnected() && m_LimitLogged.load(std::memory_order_acquire))
                    return false;
            }
            continue;
        }
        uint8_t code = 0;
        if (payload.Read(&code, 1) != 1)
        {
            // A control frame always carries its code; an empty one is a broken stream.
            dbPrintf(dbIMPORTANT, CodeName::Protocol, "Unrecognized control message: none");
            return false;
        }
        switch (code)
        {
        case e_EnableCompression:
            if (inflating || m_InflateStream != nullptr)
            {
                // The bytes behind it came out of the inflate stream already: inflating them a
                // second time would corrupt the stream, so only the warning remains.
                EnableReadCompression();
                continue;
            }
            EnableReadCompression();
            if (size == 0)
                return true;
            // Everything behind the switch-over was written through the peer's deflate stream.
            return InflateAndParse(data, size);
        case e_Ping:
            // A peer that pings without reading would otherwise grow the write queue by one
            // reply per ping.
            if (!m_PingReplyQueued.exchange(true, std::memory_order_acq_rel))
                SendControlMessage(e_PingReply, e_WriteFramedReply);
            continue;
        case e_PingReply:
        {
            const TimeValue now = Now();
            m_PingAnsweredUs.store(ToMicroseconds(now), std::memory_order_relaxed);
            const TimeValue elapsed = now - GetPingSent();
            m_RoundTripMs.store(elapsed.GetSeconds() * 1000 + elapsed.GetMicroseconds() / 1000,
                                std::memory_order_relaxed);
            continue;
        }
        default:
            dbPrintf(dbIMPORTANT, CodeName::Protocol, "Unrecognized control message: %u", static_cast<unsigned>(code));
            return false;
        }
    }
}

bool PacketConnection::InflateAndParse(const uint8_t* data, uint32_t size)
{
    return Inflate(data, size, nullptr);
}

bool PacketConnection::Decompress(const uint8_t* data, uint32_t size, ReceiveQueue& queue)
{
    return Inflate(data, size, &queue);
}

bool PacketConnection::Inflate(const uint8_t* data, uint32_t size, ReceiveQueue* queue)
{
    if (m_InflateStream == nullptr)
        return false;
    if (m_InflateChunk == nullptr)
        m_InflateChunk.reset(new uint8_t[k_InflateChunkSize]);
    // The chunk buffer is reused for every chunk: a queue keeps an own copy of what it holds.
    const auto retain = [queue]
    {
        if (queue != nullptr)
            queue->Retain();
    };
    z_stream* stream = m_InflateStream;
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = size;
    for (;;)
    {
        retain();
        stream->next_out = m_InflateChunk.get();
        stream->avail_out = k_InflateChunkSize;
        const int result = inflate(stream, Z_SYNC_FLUSH);
        if (result == Z_BUF_ERROR)
        {
            retain();
            return true;
        }
        if (result != Z_OK)
        {
            dbPrintf(dbCODEWARNING, CodeName::Net, " decompression failed: %d\n", result);
            return false;
        }
        const uint32_t produced = k_InflateChunkSize - stream->avail_out;
        if (produced != 0)
        {
            // Each chunk is parsed before the next is inflated, so a read never holds more than
            // one chunk beyond the frame being assembled.
            // Counted across the frames of the read: a run of small frames is bounded as well
            // as one large one.
            m_ReadInflatedBytes += produced;
            if (queue != nullptr)
                queue->Append(m_InflateChunk.get(), produced);
            else if (!ParseFrames(m_InflateChunk.get(), produced, true))
                return false;
            const uint64_t buffered = queue != nullptr ? queue->GetSize() : m_ReadInflatedBytes;
            if (buffered > GetReceiveCap())
            {
                dbPrintf(dbCODEERROR, CodeName::Protocol, "HandleRead false, inflated data exceeds %" PRIu64 " bytes",
                         GetReceiveCap());
                Close();
                return false;
            }
        }
        if (stream->avail_in == 0 && stream->avail_out != 0)
        {
            retain();
            return true;
        }
    }
}

void PacketConnection::EnableReadCompression()
{
    if (m_InflateStream != nullptr)
    {
        dbPrintf(dbCODEWARNING, CodeName::Network,
                 "received e_EnableCompression, but compression was already enabled.\n");
        return;
    }
    dbPrintf(dbINFO1, CodeName::Protocol, "EnableReadCompression() succesfully called for client %u", GetID());
    z_stream* stream = NewStream();
    if (inflateInit_(stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    {
        delete stream;
        return;
    }
    m_InflateStream = stream;
    m_ReadCompressionOn.store(true, std::memory_order_release);
}

// ---- writer ----

void PacketConnection::EnableCompression()
{
    if (IsWriteCompressionEnabled() || m_CompressionRequested.exchange(true, std::memory_order_acq_rel))
        return;
    SendControlMessage(e_EnableCompression, e_WriteFramedThenCompress);
}

void PacketConnection::SendPing()
{
    m_PingSentUs.store(ToMicroseconds(Now()), std::memory_order_relaxed);
    SendControlMessage(e_Ping, e_WriteFramed);
}

void PacketConnection::SendControlMessage(uint8_t code, int32_t kind)
{
    const BinaryStreamData payload(&code, 1);
    WriteQueueEntry entry;
    entry.data = WriteFrameHeader(payload, true);
    entry.data.Append(&code, 1);
    entry.kind = kind;
    if (!PushWrite(std::move(entry)) && kind == e_WriteFramedReply)
        m_PingReplyQueued.store(false, std::memory_order_release);
    ProcessWriteQueue();
}

bool PacketConnection::CountFrame()
{
    if (++m_ReadFrames <= k_MaximumFramesPerRead)
        return true;
    dbPrintf(dbCODEERROR, CodeName::Protocol, "Connection %u (%s) dropped: more than %u frames in one read.", GetID(),
             GetRemoteAddress().c_str(), k_MaximumFramesPerRead);
    // A broken bound closes at once: nothing queued for this peer is worth waiting for.
    Close();
    return false;
}

void PacketConnection::EnableWriteCompression()
{
    if (m_DeflateStream != nullptr)
        return;
    dbPrintf(dbINFO1, CodeName::Net, "Enabling compression for Client: %u on outgoing data\n", GetID());
    z_stream* stream = NewStream();
    if (deflateInit_(stream, 1, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    {
        delete stream;
        return;
    }
    m_DeflateStream = stream;
    m_WriteCompressionOn.store(true, std::memory_order_release);
}

bool PacketConnection::Compress(const uint8_t* data, uint32_t size, BinaryStreamData& out, bool flush)
{
    z_stream* stream = m_DeflateStream;
    if (stream == nullptr)
        return false;
    if (m_DeflateChunk == nullptr)
        m_DeflateChunk.reset(new uint8_t[k_DeflateChunkSize]);
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = size;
    for (;;)
    {
        stream->next_out = m_DeflateChunk.get();
        stream->avail_out = k_DeflateChunkSize;
        const int result = deflate(stream, flush ? Z_PARTIAL_FLUSH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
        {
            dbPrintf(dbCODEERROR, CodeName::Net, "Compression failed: %dClient: %u\n", result, GetID());
            return false;
        }
        const uint32_t produced = k_DeflateChunkSize - stream->avail_out;
        dbPrintf(dbINFO0, CodeName::Net, "Compressed chunk: %u to %u", size, produced);
        out.Append(m_DeflateChunk.get(), produced);
        if (stream->avail_in == 0 && (stream->avail_out != 0 || result == Z_BUF_ERROR))
            return true;
    }
}

bool PacketConnection::CompressChain(const BinaryStreamData& data, BinaryStreamData& out)
{
    for (auto segment = data.segments_begin(); !(segment == data.segments_end()); ++segment)
        if (!Compress(segment.GetData(), segment.GetLength(), out, false))
            return false;
    return true;
}

void PacketConnection::ProcessWriteQueue()
{
    bool close = false;
    {
        ScopedLock lock(m_WriteLock);
        if (!m_InFlight.empty() || m_Socket == nullptr)
            return;
        const size_t count = m_WriteQueue.unsafe_size();
        if (count == 0)
            close = m_DisconnectWhenSent.load(std::memory_order_acquire) && IsConnected();
        else
        {
            BinaryStreamData compressed;
            bool failed = false;
            uint64_t taken = 0;
            WriteQueueEntry entry;
            for (size_t i = 0; i < count && !failed && m_WriteQueue.try_pop(entry); ++i)
            {
                taken += QueuedSize(entry);
                if (entry.kind == e_WriteFramedReply)
                    m_PingReplyQueued.store(false, std::memory_order_release);
                const bool compressing = IsWriteCompressionEnabled();
                if (entry.kind == e_WriteMessage)
                {
                    BinaryStreamData header = WriteFrameHeader(entry.data, false);
                    if (compressing)
                        failed = !CompressChain(header, compressed) || !CompressChain(entry.data, compressed);
                    else
                    {
                        m_InFlight.push_back(std::move(header));
                        m_InFlight.push_back(std::move(entry.data));
                    }
                }
                else if (compressing)
                    failed = !CompressChain(entry.data, compressed);
                else
                {
                    m_InFlight.push_back(std::move(entry.data));
                    if (entry.kind == e_WriteFramedThenCompress)
                        EnableWriteCompression();
                }
            }
            if (!failed && IsWriteCompressionEnabled())
                failed = !Compress(nullptr, 0, compressed, true);
            // What left the queue is counted again as what is in flight (compressed or not).
            ReleaseUnsent(taken);
            if (failed)
            {
                m_InFlight.clear();
                close = IsConnected();
            }
            else
            {
                if (compressed.GetSize() != 0)
                    m_InFlight.push_back(std::move(compressed));
                m_UnsentBytes.fetch_add(InFlightBytes(), std::memory_order_acq_rel);
                if (!m_InFlight.empty())
                    StartWrite();
            }
        }
    }
    if (close)
        Close();
}

// ---- keep-alive ----

void PacketConnection::SetClock(Clock clock)
{
    m_Clock = std::move(clock);
}

TimeValue PacketConnection::Now() const
{
    return m_Clock ? m_Clock() : TimeValue::Now();
}

int64_t PacketConnection::ToMicroseconds(const TimeValue& time)
{
    return int64_t{time.GetSeconds()} * 1000000 + time.GetMicroseconds();
}

TimeValue PacketConnection::FromMicroseconds(int64_t micros)
{
    return TimeValue(static_cast<int32_t>(micros / 1000000), static_cast<int32_t>(micros % 1000000));
}

TimeValue PacketConnection::GetPingSent() const
{
    return FromMicroseconds(m_PingSentUs.load(std::memory_order_relaxed));
}

TimeValue PacketConnection::GetPingAnswered() const
{
    return FromMicroseconds(m_PingAnsweredUs.load(std::memory_order_relaxed));
}

void PacketConnection::OnConnected()
{
    const int64_t now = ToMicroseconds(Now());
    m_PingSentUs.store(now, std::memory_order_relaxed);
    m_PingAnsweredUs.store(now, std::memory_order_relaxed);
    Connection::OnConnected();
}

void PacketConnection::CheckPingTimeout()
{
    const int32_t timeout = GetPingTimeout();
    if (timeout == 0)
        return;
    const TimeValue now = Now();
    const int64_t sent = m_PingSentUs.load(std::memory_order_relaxed);
    const TimeValue elapsed = now - FromMicroseconds(sent);
    if (sent > m_PingAnsweredUs.load(std::memory_order_relaxed))
    {
        if (elapsed.GetSeconds() > timeout)
        {
            const int32_t ms = elapsed.GetSeconds() * 1000 + elapsed.GetMicroseconds() / 1000;
            m_RoundTripMs.store(ms, std::memory_order_relaxed);
            dbPrintf(dbCODEWARNING, CodeName::Net, "Connection %u timed out (%dms).  disconnecting.", GetID(), ms);
            Close();
        }
        return;
    }
    if (elapsed.GetSeconds() > timeout)
    {
        m_PingSentUs.store(ToMicroseconds(now), std::memory_order_relaxed);
        SendControlMessage(e_Ping, e_WriteFramed);
    }
}

// ---- end of life ----

void PacketConnection::OnClosed()
{
    // A read still in flight may be inflating on the "Network" thread; the destructor ends the
    // streams then.
    if (m_AsyncReadOperations.load(std::memory_order_acquire) == 0)
        EndStreams();
}

void PacketConnection::OnReadStopped()
{
    // A closed link keeps its zlib streams, chunks and partial frame no longer than its reader:
    // a server may hold many closed links until their last reference goes.
    EndStreams();
    m_InflateChunk.reset();
    m_FramePayload = BinaryStreamData();
    m_FrameHeaderBytes = 0;
    m_FramePayloadBytes = 0;
    ScopedLock lock(m_WriteLock);
    m_DeflateChunk.reset();
}

void PacketConnection::EndStreams()
{
    if (m_InflateStream != nullptr)
    {
        inflateEnd(m_InflateStream);
        delete m_InflateStream;
        m_InflateStream = nullptr;
    }
    ScopedLock lock(m_WriteLock);
    if (m_DeflateStream != nullptr)
    {
        deflateEnd(m_DeflateStream);
        delete m_DeflateStream;
        m_DeflateStream = nullptr;
    }
}
} // namespace net::protocol

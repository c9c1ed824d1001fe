#pragma once
// The packet protocol: the connection class of every link that carries remote procedure calls.
//
// Wire format of one frame (integers big-endian):
//   word 0: bit 31 control flag, bits 0-30 L = payload length + 4
//   word 1: CRC-32 of the payload (zlib crc32 from 0)
//   payload: L - 4 bytes; a control frame's payload is one control code
// Each direction may switch, once, to one running deflate stream (level 1, a partial flush per
// write batch) that carries the frames, headers included. Control codes: 0 the sender compresses
// from here on, 1 ping (answered at once with 2), 2 ping reply.
//
// Limits (refused frames drop the link): before authentication L is at most 65536; after it the
// owner's limit applies, and a limit of 0 ("none") or one above the process-wide cap means the
// cap (16 to 64 MiB, SetAuthenticatedLengthCap). The bytes buffered for the reader and the output
// of inflating one read (counted across all its frames) are bounded by the current limit, its
// header and one inflate chunk; one read completes at most k_MaximumFramesPerRead frames. A ping
// is answered with at most one reply waiting to be written: pings that arrive while it waits add
// nothing. A closed link frees its compression state as soon as its reader has stopped.
//
// Reading costs one copy per payload byte: the reader keeps a partly received frame itself (not in
// the connection's receive queue), appending each arriving span straight to the message it will
// deliver and folding the span into the frame's CRC while it is still in cache.
//
// Threads: the reader and the inflate stream run on the "Network" thread; the pump and the
// deflate stream under the write lock on any sending thread; CheckPingTimeout on the owner's
// timer. Length limits, ping times and the round trip are atomics. Time comes from the clock
// given with SetClock (TimeValue::Now unless replaced).

#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <atomic>
#include <cstdint>
#include <functional>

typedef struct z_stream_s z_stream;

namespace net::protocol
{
class PacketConnection : public Connection
{
public:
    enum ControlCode : uint8_t
    {
        e_EnableCompression = 0,
        e_Ping = 1,
        e_PingReply = 2,
    };

    static constexpr uint32_t k_HeaderSize = 8;
    static constexpr uint32_t k_DefaultMaximumLengthBeforeAuthentication = 65536;
    static constexpr uint32_t k_MinimumAuthenticatedLengthCap = 16u * 1024 * 1024;
    static constexpr uint32_t k_MaximumAuthenticatedLengthCap = 64u * 1024 * 1024;
    static constexpr uint32_t k_DeflateChunkSize = 32768;
    static constexpr uint32_t k_InflateChunkSize = 65536;
    static constexpr int32_t k_PingTimeoutSeconds = 60;
    static constexpr uint32_t k_MaximumFramesPerRead = 65536;

    using Clock = std::function<TimeValue()>;

    PacketConnection(uint32_t id, NetBase* owner);
    PacketConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket);
    ~PacketConnection() override;

    // The next id of this class: 1000000 upwards, back to 1000000 after 10000000. Any thread.
    static uint32_t NextConnectionID();

    // The 8-byte header of a frame carrying `payload`.
    static BinaryStreamData WriteFrameHeader(const BinaryStreamData& payload, bool control);

    // The reader: frames, checks and delivers what arrived; false drops the link.
    bool ProcessMessageblock(const uint8_t* data, uint32_t size);

    // Limit on L after authentication; 0 = the process-wide cap. Any thread.
    void SetMaximumAuthenticatedLength(uint32_t length);
    // The limit on L that applies now (0 never: the cap stands in for "none").
    uint32_t GetCurrentLengthLimit();
    // Process-wide cap on L after authentication, clamped to 16..64 MiB (default 64 MiB).
    static void SetAuthenticatedLengthCap(uint32_t bytes);
    static uint32_t GetAuthenticatedLengthCap();

    // Milliseconds of the last measured ping round trip.
    int32_t GetRoundTripTime() const { return m_RoundTripMs.load(std::memory_order_relaxed); }
    TimeValue GetPingSent() const;
    TimeValue GetPingAnswered() const;

    // Queues the switch-over frame when write compression is off (once).
    void EnableCompression();
    // Records the time and queues a ping.
    void SendPing();
    // Queues a framed one-byte control message of the given kind and runs the pump.
    void SendControlMessage(uint8_t code, int32_t kind);
    // Whether a ping reply waits in the write queue.
    bool IsPingReplyQueued() const { return m_PingReplyQueued.load(std::memory_order_acquire); }
    // Whether the inflate stream exists (tests: freed once a closed link's reader stopped).
    bool HasReadCompressionState() const { return m_InflateStream != nullptr; }
    void EnableWriteCompression();
    // Creates the inflate stream; warns when it exists already.
    void EnableReadCompression();
    bool IsWriteCompressionEnabled() const { return m_WriteCompressionOn.load(std::memory_order_acquire); }
    bool IsReadCompressionEnabled() const { return m_ReadCompressionOn.load(std::memory_order_acquire); }

    // Deflates `size` bytes into `out` (a partial flush when `flush`); false on a zlib error.
    bool Compress(const uint8_t* data, uint32_t size, BinaryStreamData& out, bool flush);
    // Inflates into the queue; false without an inflate stream, on a zlib error, or when the
    // queue would grow past the receive cap.
    bool Decompress(const uint8_t* data, uint32_t size, ReceiveQueue& queue);

    // Replaces the time source of the keep-alive (before OnConnected; tests and servers).
    void SetClock(Clock clock);

    // Overrides of Connection.
    void ProcessWriteQueue() override;
    void OnConnected() override;
    void CheckPingTimeout() override;
    int32_t GetPingTimeout() override { return k_PingTimeoutSeconds; }
    int32_t GetFrameOverhead() override { return static_cast<int32_t>(k_HeaderSize); }
    bool OnHandleRead(const uint8_t* data, uint32_t size) override;
    void OnClosed() override;

protected:
    void OnReadStopped() override;

public:

    // The most bytes the reader may hold at once: the current limit, its header and one inflate chunk.
    uint64_t GetReceiveCap();

private:
    TimeValue Now() const;
    static int64_t ToMicroseconds(const TimeValue& time);
    static TimeValue FromMicroseconds(int64_t micros);
    // Takes the next bytes of the stream: delivers every frame they complete and keeps the start
    // of the next one; false on a broken stream. `inflating`: the bytes came out of the inflate
    // stream.
    bool ParseFrames(const uint8_t* data, uint32_t size, bool inflating);
    // Bytes of the frame being assembled: its header so far and the payload gathered.
    uint64_t GetBufferedBytes() const { return uint64_t{m_FrameHeaderBytes} + m_FramePayloadBytes; }
    // Inflates a read and parses each chunk as it comes out.
    bool InflateAndParse(const uint8_t* data, uint32_t size);
    // Inflates into `queue`, or with none straight into the frame parser.
    bool Inflate(const uint8_t* data, uint32_t size, ReceiveQueue* queue);
    bool CompressChain(const BinaryStreamData& data, BinaryStreamData& out);
    void EndStreams();
    // Counts one more whole frame of the current read; false (logged) past the cap.
    bool CountFrame();

    std::atomic<uint32_t> m_MaximumLengthBeforeAuthentication{k_DefaultMaximumLengthBeforeAuthentication};
    std::atomic<uint32_t> m_MaximumLengthAfterAuthentication{0};
    z_stream* m_InflateStream = nullptr; // "Network" thread
    z_stream* m_DeflateStream = nullptr; // under the write lock
    std::atomic<bool> m_WriteCompressionOn{false};
    std::atomic<bool> m_ReadCompressionOn{false};
    std::atomic<bool> m_CompressionRequested{false};
    std::atomic<int64_t> m_PingSentUs{0};
    std::atomic<int64_t> m_PingAnsweredUs{0};
    std::atomic<int32_t> m_RoundTripMs{0};
    Clock m_Clock;
    std::unique_ptr<uint8_t[]> m_DeflateChunk;
    std::unique_ptr<uint8_t[]> m_InflateChunk;
    // The frame being assembled ("Network" thread): the header bytes seen so far and, once the
    // header is whole, the payload gathered with its running CRC.
    uint8_t m_FrameHeader[k_HeaderSize] = {};
    uint32_t m_FrameHeaderBytes = 0;
    BinaryStreamData m_FramePayload;
    uint32_t m_FramePayloadBytes = 0;
    uint32_t m_FramePayloadCrc = 0;
    // What the current read produced so far ("Network" thread): inflated bytes and whole frames.
    uint64_t m_ReadInflatedBytes = 0;
    uint32_t m_ReadFrames = 0;
    std::atomic<bool> m_PingReplyQueued{false};
};
} // namespace net::protocol

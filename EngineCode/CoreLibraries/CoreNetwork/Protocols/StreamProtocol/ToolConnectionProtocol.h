#pragma once
// The tool protocol of the developer tool links: each message is a 4-byte big-endian payload
// length N followed by N payload bytes. There is no checksum; the sender writes the length prefix
// itself (the write pump adds nothing).
//
// The reader delivers every whole message in order and keeps an unfinished one until the rest
// arrives. A length above the connection's limit (k_DefaultMaximumMessageLength unless changed)
// is never buffered: the reader logs it and drops the link, so a peer cannot make us hold an
// unbounded amount of memory.
//
// Links over this class are authenticated from their creation.
//
// Threads: parsing on the "Network" thread; the limit may be changed from any thread; sending as
// for any Connection.

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <atomic>
#include <cstdint>

namespace net::protocol
{
class ToolConnectionProtocol : public Connection
{
public:
    static constexpr uint32_t k_LengthPrefixSize = 4;
    static constexpr uint32_t k_DefaultMaximumMessageLength = 16u * 1024 * 1024;

    ToolConnectionProtocol(uint32_t id, NetBase* owner);
    ToolConnectionProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket);

    // The next id of this class: 1, 2, 3, ... process-wide. Any thread.
    static uint32_t NextConnectionID();

    // The 4-byte prefix followed by the payload: a whole message ready for Send.
    static BinaryStreamData MakeMessage(const BinaryStreamData& payload);

    // The largest payload the reader accepts; larger announced lengths drop the link.
    void SetMaximumMessageLength(uint32_t length) { m_MaximumMessageLength.store(length); }
    uint32_t GetMaximumMessageLength() const { return m_MaximumMessageLength.load(); }

    // Delivers every whole message; false (drop the link) on a length above the limit.
    bool OnHandleRead(const uint8_t* data, uint32_t size) override;

private:
    std::atomic<uint32_t> m_MaximumMessageLength{k_DefaultMaximumMessageLength};
};
} // namespace net::protocol

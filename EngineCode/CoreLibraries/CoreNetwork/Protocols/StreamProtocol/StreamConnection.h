#pragma once
// The stream protocol: text lines. A message is the bytes up to and including the first LF
// (0x0A), or a single end-of-transmission byte (0x04) when it is the only unread byte and no LF
// is present (a 0x04 after unfinished text waits for the LF like any other byte).
//
// A line still without LF once more than the connection's limit (k_DefaultMaximumLineLength
// unless changed) is buffered is never completed: the reader logs it and drops the link, so a
// peer cannot make us hold an unbounded amount of memory.
//
// Links over this class are authenticated from their creation. Nothing in the client creates one;
// it completes the protocol family for tools and tests.
//
// Threads: parsing on the "Network" thread; the limit may be changed from any thread; sending as
// for any Connection.

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <atomic>
#include <cstdint>

namespace net::protocol
{
class StreamConnection : public Connection
{
public:
    static constexpr uint8_t k_LineEnd = 0x0A;
    static constexpr uint8_t k_EndOfTransmission = 0x04;
    static constexpr uint32_t k_DefaultMaximumLineLength = 1024 * 1024;

    StreamConnection(uint32_t id, NetBase* owner);
    StreamConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket);

    // The next id of this class: 1, 2, 3, ... process-wide. Any thread.
    static uint32_t NextConnectionID();

    // The longest line (LF included) the reader buffers; a longer unfinished line drops the link.
    void SetMaximumLineLength(uint32_t length) { m_MaximumLineLength.store(length); }
    uint32_t GetMaximumLineLength() const { return m_MaximumLineLength.load(); }

    // Delivers every whole line (and a lone 0x04); false (drop the link) past the limit.
    bool OnHandleRead(const uint8_t* data, uint32_t size) override;

private:
    std::atomic<uint32_t> m_MaximumLineLength{k_DefaultMaximumLineLength};
};
} // namespace net::protocol

#pragma once
// The XML protocol: messages are XML documents with the root element `message`, written one
// after another on the stream without any length field.
//
// Framing (text search; the XML itself is the receiver's business):
// - a message ends with the first "</message>" in the buffered bytes, or, while no "</message>"
//   is buffered, with the first "/>" behind the first "<message" (a root without content; the
//   rule applies to a child's "/>" too while the closing tag has not arrived); a root whose own
//   start tag ends in "/>" ends there whatever follows;
// - nothing is looked at while fewer than 11 bytes are unread;
// - tab, LF and CR bytes after a message are skipped; any other bytes before the next "<message"
//   are delivered as the start of the next message;
// - a "<message" missing or behind the end, or a second "<message" before the end, is an error:
//   the text is logged, an error reply (see SendError) is queued and the link is dropped.
// An unfinished message longer than the connection's limit (k_DefaultMaximumMessageLength unless
// changed) is never completed: the reader logs it and drops the link without a reply.
//
// Connections are not authenticated when created; ids of this class come from their own
// process-wide counter starting at 1.
//
// Threads: parsing on the "Network" thread; the send operations on any thread, through the
// owner's SendToConnection.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <atomic>
#include <cstdint>

namespace net::protocol
{
class XMLProtocol : public Connection
{
public:
    // The fewest unread bytes the framing looks at.
    static constexpr uint32_t k_MinimumMessageSize = 11;
    static constexpr uint32_t k_DefaultMaximumMessageLength = 1024 * 1024;

    XMLProtocol(uint32_t id, NetBase* owner);
    XMLProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket);

    // The next id of this class: 1, 2, 3, ... process-wide. Any thread.
    static uint32_t NextConnectionID();

    // The error reply: <message command="error"><error message="TEXT" code="CODE"/></message>,
    // the code attribute only for a non-zero code. The text is escaped for an attribute value
    // (& < > " become entities), so the reply stays well-formed whatever the text holds.
    static String FormatError(const String& text, int32_t code);

    // Sends FormatError(text, code) on this connection through the owner.
    void SendError(const String& text, int32_t code);
    // Send the bytes as one message through the owner (nothing is added).
    void SendText(const String& text);
    void SendBytes(const uint8_t* data, uint32_t size);

    // The longest unfinished message the reader buffers before it drops the link.
    void SetMaximumMessageLength(uint32_t length) { m_MaximumMessageLength.store(length); }
    uint32_t GetMaximumMessageLength() const { return m_MaximumMessageLength.load(); }

    // The framing above; false drops the link.
    bool OnHandleRead(const uint8_t* data, uint32_t size) override;

private:
    // Logs the error, queues the reply and answers false.
    bool Fail(const char* text);

    std::atomic<uint32_t> m_MaximumMessageLength{k_DefaultMaximumMessageLength};
};
} // namespace net::protocol

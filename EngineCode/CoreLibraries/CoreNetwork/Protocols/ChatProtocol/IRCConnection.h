#pragma once
// The connection class of the link to the chat server: IRC-style text lines ending in CR LF.
//
// On the "Network" thread the reader optionally inflates what arrives and cuts the stream into
// lines (CR LF included), each handed to the owner as one message. On the frame thread
// ProcessIncoming parses a line into prefix (nick, user, host), command and parameters and fires
// one signal per recognised command. SendLine sends a line the caller has composed (ending in
// CR LF), deflated when compression is on.
//
// Compression (EnableCompression, before the first byte in either direction): one deflate stream
// at level 1 for outgoing lines, each flushed with Z_SYNC_FLUSH, and one inflate stream for what
// arrives; both stay on for the connection's life and end with it.
//
// Limits (past them the reader asks for the link to be dropped): a line may hold at most
// k_MaximumLineLength bytes with its CR LF, and one read may inflate to at most
// k_MaximumInflatedPerRead bytes.
//
// Threads: OnHandleRead and the inflate stream on the "Network" thread; ProcessIncoming and the
// signals on the frame thread; SendLine on any thread (the deflate stream under its own lock, so
// compressed lines are queued in the order they were compressed). Writes wait until the socket
// has connected: bytes written earlier would be lost and, compressed, break the peer's stream.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

typedef struct z_stream_s z_stream;

namespace net::protocol
{
// One parsed line. A parameter past the last one reads as the empty text.
struct IRCMessage
{
    String nick;
    String user;
    String host;
    String command;
    std::vector<String> parameters;

    const String& GetParameter(size_t index) const;
};

class IRCConnection : public Connection
{
public:
    static constexpr uint32_t k_DeflateChunkSize = 32768;
    static constexpr uint32_t k_InflateChunkSize = 65536;
    static constexpr uint32_t k_MaximumLineLength = 8192;
    static constexpr uint32_t k_MaximumInflatedPerRead = 1024 * 1024;

    using Signal1 = Signal<void, const String&>;
    using Signal3 = Signal<void, const String&, const String&, const String&>;
    using Signal4 = Signal<void, const String&, const String&, const String&, const String&>;

    // Creates the socket through the process-wide IO service; the connection is authenticated
    // from the start (the owner hears it at once).
    IRCConnection(uint32_t id, NetBase* owner);
    // With a given socket (tests, fuzzing).
    IRCConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket);
    ~IRCConnection() override;

    // Switches zlib compression on in both directions; once, before the connection runs.
    void EnableCompression();
    bool IsCompressionEnabled() const { return m_CompressionOn.load(std::memory_order_acquire); }

    // Logs the line (the argument of "PASS" and of the cookie commands hidden) and queues its
    // bytes; with compression they are deflated first, and a deflate error drops the line.
    void SendLine(const String& line);

    // Splits a line ending in CR LF; false for any other line.
    static bool ParseMessage(const String& line, IRCMessage& message);
    // The value of a decimal text as atoi reads it (leading blanks, a sign, the digits up to the
    // first other byte), clamped to the 32-bit range instead of overflowing.
    static int32_t ReadDecimal(const String& text);

    // ---- overrides of Connection ----
    bool OnHandleRead(const uint8_t* data, uint32_t size) override;
    void ProcessIncoming(const BinaryStreamData& line) override;
    void OnConnected() override;
    void ProcessWriteQueue() override;

    // Fired by ProcessIncoming; "host" and "nick" are the parts of the sender's prefix.
    Signal1 SignalWelcome;                                               // 001: parameter 1
    Signal4 SignalTopic;                                                 // TOPIC, 332: host, nick, channel, topic
    Signal<void, const String&, const std::vector<String>&> SignalNames; // 353: channel, names
    Signal1 SignalEndOfNames;                                            // 366: parameter 1
    Signal1 SignalNoSuchNick;                                            // 401: parameter 1
    Signal4 SignalPrivateMessage;                                        // host, nick, target, text
    Signal1 SignalPing;                                                  // parameter 0
    Signal4 SignalInvite;                                                // host, nick, parameter 0, parameter 1
    Signal3 SignalJoin;                                                  // host, nick, channel
    Signal3 SignalPart;                                                  // host, nick, channel
    Signal4 SignalKick;                                                  // host, kicker, kicked nick, channel
    Signal4 SignalMode;                                                  // host, target, modes, argument
    Signal<void, const String&, const String&, const String&, int32_t> SignalVicinityChat; // host, p0, p2, p1
    Signal1 SignalError;                                                                   // parameter 0

private:
    // Hands every complete line in the receive queue to the owner; false past the line limit.
    bool DeliverLines();
    bool InflateAndDeliver(const uint8_t* data, uint32_t size);
    // Deflates the line into `out` in k_DeflateChunkSize pieces; false on a zlib error.
    bool Deflate(const String& line, BinaryStreamData& out);
    void Dispatch(const IRCMessage& message);
    void EndStreams();

    z_stream* m_InflateStream = nullptr; // "Network" thread
    z_stream* m_DeflateStream = nullptr; // under m_DeflateLock
    std::mutex m_DeflateLock;
    std::atomic<bool> m_CompressionOn{false};
    std::unique_ptr<uint8_t[]> m_InflateChunk;
    std::unique_ptr<uint8_t[]> m_DeflateChunk;
};
} // namespace net::protocol

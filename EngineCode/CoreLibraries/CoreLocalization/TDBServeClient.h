#pragma once
// The localisation database's connection to the text server: a raw-protocol client (no framing;
// replies are read as a byte stream with their own length fields).
//
// The received bytes collect in a receive buffer; ReadExactly pumps the client's message queue
// on the calling thread until the bytes asked for are there. A wait is bounded: when no reply
// completes within the reply time-out (10 s unless changed) the connection is dropped and the
// read fails as if the server had gone away, so a server that stays connected but never answers
// cannot hold the frame thread. Bytes still queued from a dropped or replaced connection are
// discarded, so a late reply can never be taken for the answer to a later request.
//
// The connected and disconnected signals keep g_bTDBServerOffline current.
//
// Thread: the thread that runs the database's lookups (normally the frame thread); it alone
// consumes the receive buffer. Never destroyed on the "Network" thread.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class TDBServeClient : public net::NetClient<net::protocol::RawProtocol>
{
public:
    static constexpr uint32_t k_DefaultReplyTimeoutMs = 10000;
    // More unread bytes than any reply can hold (a category payload stays below 30000000 bytes):
    // a server that sends more is dropped.
    static constexpr uint64_t k_MaximumBufferedBytes = 32u * 1024u * 1024u;

    // The receive buffer's memory is kept between replies up to this size.
    static constexpr size_t k_KeptBufferCapacity = 1024 * 1024;

    TDBServeClient();
    ~TDBServeClient() override;

    bool IsConnectedOrConnecting() { return IsConnected() || IsConnecting(); }
    // Sends the request's bytes unchanged; nothing without a connection.
    void Send(const void* data, uint32_t size);
    // Fills `destination` with exactly `count` received bytes and returns count; 0 when the
    // connection is gone or the reply time-out passed (which drops the connection).
    uint32_t ReadExactly(void* destination, uint32_t count);
    // Pumps the queue until `count` unread bytes are there (true), or until the connection is gone
    // or the reply time-out passed (false; the time-out drops the connection).
    bool WaitForBytes(uint32_t count);
    // Drops the connection now and forgets every byte received or still queued from it.
    void DropConnection();

    // Appends bytes at the end of the receive buffer, as the data-received slot does with what
    // the current connection delivers (the fuzz target feeds replies this way).
    void AppendReceivedBytes(const void* data, uint32_t size);
    // Unread bytes in the receive buffer.
    uint64_t GetBufferedBytes();

    // The longest wait of one ReadExactly, process-wide (tests shorten it).
    static void SetReplyTimeoutMs(uint32_t milliseconds);
    static uint32_t GetReplyTimeoutMs();

private:
    void OnConnected();
    void OnDisconnected();
    void OnData(const Ptr<net::Connection>& connection, const BinaryStreamData& data);
    void ClearReceiveBuffer();
    // Room for `size` more bytes at the end of the receive buffer; null when refused.
    uint8_t* GrowReceiveBuffer(uint32_t size);

    // Bytes received and not yet consumed: those from m_ReadPosition on. A plain vector, not a
    // tracked IOBuffer: the database (and with it this client) may outlive the instance tracker
    // at process exit.
    std::vector<uint8_t> m_ReceiveBuffer;
    size_t m_ReadPosition = 0;
    // Set when the buffer overflowed or the connection was dropped: nothing more is taken until
    // the next connect.
    bool m_RefuseData = false;
    static std::atomic<uint32_t> s_ReplyTimeoutMs;
};

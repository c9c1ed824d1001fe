#pragma once
// Test doubles for connections: a socket that completes its operations only when the test says
// so (on the test's thread), an owner that records every report, and a log capture.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nettest
{
inline std::string ToString(const BinaryStreamData& data)
{
    std::string text(data.GetSize(), '\0');
    data.Peek(text.data(), data.GetSize());
    return text;
}

class FakeSocket : public net::Socket
{
public:
    net::Result ConnectByName(const String&, const String&) override { return net::Result(); }
    net::Result Connect(const net::Address&) override { return net::Result(); }
    void AsyncConnectByName(const String&, const String&, net::ConnectHandler) override {}
    void AsyncConnect(const net::Address&, net::ConnectHandler) override {}
    net::Result SetNoDelay(bool) override { return net::Result(); }
    net::Result SetReuseAddress(bool) override { return net::Result(); }
    net::Address GetRemoteAddress() override { return net::Address{0x7F000001u, 4242}; }
    bool IsOpen() override { return !m_Closed; }
    void Close() override { m_Closed = true; }
    void CancelResolve() override {}
    void AsyncRead(void* buffer, uint32_t size, net::TransferHandler handler) override
    {
        EXPECT_FALSE(m_ReadHandler) << "two reads outstanding";
        m_ReadBuffer = static_cast<uint8_t*>(buffer);
        m_ReadSize = size;
        m_ReadHandler = std::move(handler);
        ++m_Reads;
    }
    void AsyncWrite(std::vector<BinaryStreamData> chains, net::TransferHandler handler) override
    {
        EXPECT_FALSE(m_WriteHandler) << "two writes outstanding";
        std::string bytes;
        for (const BinaryStreamData& chain : chains)
            bytes += ToString(chain);
        m_Writes.push_back(bytes);
        m_WriteHandler = std::move(handler);
    }
    void Cancel() override {}

    bool HasRead() const { return static_cast<bool>(m_ReadHandler); }
    bool HasWrite() const { return static_cast<bool>(m_WriteHandler); }

    // Completes the outstanding read with these bytes (at most the buffer's size) and `kind`.
    void CompleteRead(const std::string& bytes, int32_t kind = net::Result::e_Success)
    {
        ASSERT_TRUE(m_ReadHandler);
        ASSERT_LE(bytes.size(), m_ReadSize);
        std::copy(bytes.begin(), bytes.end(), m_ReadBuffer);
        net::TransferHandler handler = std::move(m_ReadHandler);
        m_ReadHandler = nullptr;
        net::Result result(kind, "test error");
        handler(result, static_cast<uint32_t>(bytes.size()));
    }
    // Delivers the bytes as successive successful reads of at most the buffer's size.
    void Deliver(const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size() && m_ReadHandler; at += m_ReadSize)
            CompleteRead(bytes.substr(at, m_ReadSize));
    }
    void CompleteWrite(int32_t kind = net::Result::e_Success)
    {
        ASSERT_TRUE(m_WriteHandler);
        net::TransferHandler handler = std::move(m_WriteHandler);
        m_WriteHandler = nullptr;
        net::Result result(kind, "test error");
        handler(result, kind == net::Result::e_Success ? static_cast<uint32_t>(m_Writes.back().size()) : 0u);
    }
    // Drops the handlers (they hold references to the connection) without calling them.
    void Forget()
    {
        m_ReadHandler = nullptr;
        m_WriteHandler = nullptr;
    }

    std::vector<std::string> m_Writes;
    int m_Reads = 0;
    bool m_Closed = false;

private:
    uint8_t* m_ReadBuffer = nullptr;
    uint32_t m_ReadSize = 0;
    net::TransferHandler m_ReadHandler;
    net::TransferHandler m_WriteHandler;
};

class RecordingOwner : public net::NetBase
{
public:
    virtual ~RecordingOwner() = default;
    void SendToConnection(uint32_t, const BinaryStreamData&) override {}
    void OnConnectionAuthenticated(Ptr<net::Connection>) override { ++m_Authenticated; }
    void OnConnectionIDChanged(Ptr<net::Connection>, uint32_t newId, uint32_t oldId) override
    {
        m_IdChanges.emplace_back(newId, oldId);
    }
    void OnConnectionDisconnected(Ptr<net::Connection>) override { ++m_Disconnected; }
    void SlotConnectionMessage(Ptr<net::Connection>, const BinaryStreamData& data) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Messages.push_back(ToString(data));
    }
    void DisconnectConnection(uint32_t id) override { m_DropRequests.push_back(id); }
    void OnBytesRead(uint32_t bytes) override { m_BytesRead += bytes; }
    void OnBytesWritten(uint32_t bytes) override { m_BytesWritten += bytes; }
    void OnBytesQueued(uint32_t bytes) override { m_BytesQueued += bytes; }

    // Forgets every report (a test that makes a fresh connection on the same owner).
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Messages.clear();
        m_Authenticated = 0;
        m_IdChanges.clear();
        m_Disconnected = 0;
        m_DropRequests.clear();
        m_BytesRead = m_BytesWritten = m_BytesQueued = 0;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Messages;
    }

    std::mutex m_Lock;
    std::vector<std::string> m_Messages;
    int m_Authenticated = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_IdChanges;
    int m_Disconnected = 0;
    std::vector<uint32_t> m_DropRequests;
    uint64_t m_BytesRead = 0;
    uint64_t m_BytesWritten = 0;
    uint64_t m_BytesQueued = 0;
};

// Every log line written while it lives, all levels and categories.
using LogCapture = testsupport::CapturedLog;
} // namespace nettest

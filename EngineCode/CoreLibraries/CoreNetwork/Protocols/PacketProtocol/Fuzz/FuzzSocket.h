#pragma once
// A socket for the reader's fuzz target and benchmark: reads complete when the caller hands bytes
// in, writes when the caller says so, on the caller's thread.

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/NetBase.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace packetfuzz
{
class LoopSocket : public net::Socket
{
public:
    net::Result ConnectByName(const String&, const String&) override { return net::Result(); }
    net::Result Connect(const net::Address&) override { return net::Result(); }
    void AsyncConnectByName(const String&, const String&, net::ConnectHandler) override {}
    void AsyncConnect(const net::Address&, net::ConnectHandler) override {}
    net::Result SetNoDelay(bool) override { return net::Result(); }
    net::Result SetReuseAddress(bool) override { return net::Result(); }
    net::Address GetRemoteAddress() override { return net::Address{}; }
    bool IsOpen() override { return true; }
    void Close() override {}
    void CancelResolve() override {}
    void AsyncRead(void* buffer, uint32_t size, net::TransferHandler handler) override
    {
        m_Buffer = static_cast<uint8_t*>(buffer);
        m_Size = size;
        m_Read = std::move(handler);
    }
    void AsyncWrite(std::vector<BinaryStreamData>, net::TransferHandler handler) override
    {
        m_Write = std::move(handler);
    }
    void Cancel() override {}

    // One read of at most the buffer's size; returns the bytes taken (0 once reading stopped).
    uint32_t Read(const uint8_t* data, uint32_t size)
    {
        if (!m_Read)
            return 0;
        const uint32_t count = std::min(size, m_Size);
        std::memcpy(m_Buffer, data, count);
        net::TransferHandler handler = std::move(m_Read);
        m_Read = nullptr;
        net::Result result;
        handler(result, count);
        return count;
    }
    void CompleteWrite()
    {
        if (!m_Write)
            return;
        net::TransferHandler handler = std::move(m_Write);
        m_Write = nullptr;
        net::Result result;
        handler(result, 0);
    }
    bool Reading() const { return static_cast<bool>(m_Read); }
    void Forget()
    {
        m_Read = nullptr;
        m_Write = nullptr;
    }

private:
    uint8_t* m_Buffer = nullptr;
    uint32_t m_Size = 0;
    net::TransferHandler m_Read;
    net::TransferHandler m_Write;
};

// An owner that only counts.
class CountingOwner : public net::NetBase
{
public:
    void SendToConnection(uint32_t, const BinaryStreamData&) override {}
    void OnConnectionAuthenticated(Ptr<net::Connection>) override {}
    void OnConnectionIDChanged(Ptr<net::Connection>, uint32_t, uint32_t) override {}
    void OnConnectionDisconnected(Ptr<net::Connection>) override {}
    void SlotConnectionMessage(Ptr<net::Connection>, const BinaryStreamData& data) override
    {
        ++m_Messages;
        m_Bytes += data.GetSize();
    }
    void DisconnectConnection(uint32_t) override { m_Dropped = true; }
    void OnBytesRead(uint32_t) override {}
    void OnBytesWritten(uint32_t) override {}
    void OnBytesQueued(uint32_t) override {}

    uint64_t m_Messages = 0;
    uint64_t m_Bytes = 0;
    bool m_Dropped = false;
};
} // namespace packetfuzz

#pragma once
// A socket double for the network base tests: connects and writes complete when the test says
// so, and closing or cancelling completes what is pending with "aborted", as the real socket
// does. Handlers run on the calling thread.

#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <mutex>
#include <utility>

namespace nettest
{
class FakeSocket : public net::Socket
{
public:
    net::Result m_ConnectResult;
    bool m_Open = false;

    net::Result ConnectByName(const String&, const String&) override { return Finish(m_ConnectResult); }
    net::Result Connect(const net::Address&) override { return Finish(m_ConnectResult); }
    void AsyncConnectByName(const String&, const String&, net::ConnectHandler handler) override
    {
        m_Open = true;
        m_Connect = std::move(handler);
    }
    void AsyncConnect(const net::Address&, net::ConnectHandler handler) override
    {
        m_Open = true;
        m_Connect = std::move(handler);
    }
    net::Result SetNoDelay(bool) override { return net::Result(); }
    net::Result SetReuseAddress(bool) override { return net::Result(); }
    net::Address GetRemoteAddress() override { return m_Open ? net::Address{0x7F000001, 4242} : net::Address{}; }
    bool IsOpen() override { return m_Open; }
    void Close() override
    {
        m_Open = false;
        Abort();
    }
    void CancelResolve() override { CompleteConnect(net::Result(net::Result::e_Aborted)); }
    void AsyncRead(void*, uint32_t, net::TransferHandler handler) override { m_Read = std::move(handler); }
    void AsyncWrite(std::vector<BinaryStreamData> chains, net::TransferHandler handler) override
    {
        uint32_t total = 0;
        for (const BinaryStreamData& chain : chains)
            total += chain.GetSize();
        m_WriteBytes = total;
        m_Write = std::move(handler);
        ++m_Writes;
    }
    void Cancel() override { Abort(); }

    // Runs the pending connect handler with `result`.
    void CompleteConnect(net::Result result)
    {
        net::ConnectHandler handler = std::exchange(m_Connect, nullptr);
        if (handler)
            handler(result);
    }
    void CompleteWrite()
    {
        net::TransferHandler handler = std::exchange(m_Write, nullptr);
        net::Result ok;
        if (handler)
            handler(ok, m_WriteBytes);
    }
    bool HasPendingConnect() const { return static_cast<bool>(m_Connect); }
    int m_Writes = 0;

private:
    net::Result Finish(const net::Result& result)
    {
        m_Open = result.IsSuccess();
        return result;
    }
    void Abort()
    {
        CompleteConnect(net::Result(net::Result::e_Aborted));
        net::Result aborted(net::Result::e_Aborted);
        if (net::TransferHandler read = std::exchange(m_Read, nullptr))
            read(aborted, 0);
        if (net::TransferHandler write = std::exchange(m_Write, nullptr))
            write(aborted, 0);
    }

    net::ConnectHandler m_Connect;
    net::TransferHandler m_Read;
    net::TransferHandler m_Write;
    uint32_t m_WriteBytes = 0;
};
} // namespace nettest

#include "EngineCode/CoreLibraries/CoreLocalization/TDBServeClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"

#include <chrono>
#include <cstring>
#include <thread>

std::atomic<uint32_t> TDBServeClient::s_ReplyTimeoutMs{TDBServeClient::k_DefaultReplyTimeoutMs};

TDBServeClient::TDBServeClient()
{
    GetStatistics().SetName(String("TDBServeClient"));
    m_SignalConnected.Connect(this, &TDBServeClient::OnConnected);
    m_SignalDisconnected.Connect(this, &TDBServeClient::OnDisconnected);
    m_SignalMessage.Connect(this, &TDBServeClient::OnData);
}

TDBServeClient::~TDBServeClient()
{
    // The connection reports to this object until the wait in Shutdown has ended.
    Shutdown();
}

void TDBServeClient::SetReplyTimeoutMs(uint32_t milliseconds)
{
    s_ReplyTimeoutMs.store(milliseconds, std::memory_order_relaxed);
}

uint32_t TDBServeClient::GetReplyTimeoutMs()
{
    return s_ReplyTimeoutMs.load(std::memory_order_relaxed);
}

void TDBServeClient::OnConnected()
{
    // A new byte stream: nothing of an earlier connection belongs to it.
    ClearReceiveBuffer();
    m_RefuseData = false;
    g_bTDBServerOffline = false;
}

void TDBServeClient::OnDisconnected()
{
    // The bytes already received stay readable: a server may answer and close at once.
    g_bTDBServerOffline = true;
}

void TDBServeClient::OnData(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
{
    // Late bytes of a dropped or replaced connection.
    const Ptr<net::Connection> current = GetConnection();
    if (m_RefuseData || !connection || connection != current)
        return;
    if (uint8_t* destination = GrowReceiveBuffer(data.GetSize()))
        data.Peek(destination, data.GetSize());
}

void TDBServeClient::AppendReceivedBytes(const void* data, uint32_t size)
{
    if (uint8_t* destination = GrowReceiveBuffer(size))
        memcpy(destination, data, size);
}

uint8_t* TDBServeClient::GrowReceiveBuffer(uint32_t size)
{
    if (size == 0)
        return nullptr;
    if (GetBufferedBytes() + size > k_MaximumBufferedBytes)
    {
        // ReadExactly drops the connection; nothing more is taken from it.
        m_RefuseData = true;
        return nullptr;
    }
    const size_t oldSize = m_ReceiveBuffer.size();
    m_ReceiveBuffer.resize(oldSize + size);
    return m_ReceiveBuffer.data() + oldSize;
}

uint64_t TDBServeClient::GetBufferedBytes()
{
    return m_ReceiveBuffer.size() - m_ReadPosition;
}

void TDBServeClient::ClearReceiveBuffer()
{
    m_ReceiveBuffer.clear();
    m_ReadPosition = 0;
    // A category payload may have grown it to megabytes; single texts need little.
    if (m_ReceiveBuffer.capacity() > k_KeptBufferCapacity)
        std::vector<uint8_t>().swap(m_ReceiveBuffer);
}

void TDBServeClient::Send(const void* data, uint32_t size)
{
    if (!IsConnected())
        return;
    SendToConnection(0, BinaryStreamData(data, size));
}

void TDBServeClient::DropConnection()
{
    Disconnect(false);
    m_RefuseData = true; // whatever the old connection still delivers is refused
    // Fires the disconnected signal (offline flag) and discards the old connection's bytes.
    while (GetQueuedEntryCount() != 0)
        ProcessMessageQueue(0, 0);
    ClearReceiveBuffer();
}

uint32_t TDBServeClient::ReadExactly(void* destination, uint32_t count)
{
    if (!WaitForBytes(count))
        return 0;
    if (count != 0)
        memcpy(destination, m_ReceiveBuffer.data() + m_ReadPosition, count);
    m_ReadPosition += count;
    if (m_ReadPosition >= m_ReceiveBuffer.size())
        ClearReceiveBuffer();
    return count;
}

bool TDBServeClient::WaitForBytes(uint32_t count)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds timeout(GetReplyTimeoutMs());
    Clock::time_point lastProgress = Clock::now();
    while (GetBufferedBytes() < count)
    {
        const uint64_t before = GetBufferedBytes();
        ProcessMessageQueue(1000000, 0);
        if (m_RefuseData)
        {
            if (IsConnectedOrConnecting())
            {
                dbPrintf(dbCODEERROR, CodeName::LDB,
                         "TDBServeClient: the text server sent more than a reply can hold; dropping the connection.\n");
                DropConnection();
            }
            return false;
        }
        const uint64_t now = GetBufferedBytes();
        if (now >= count)
            break;
        if (!IsConnectedOrConnecting() && GetQueuedEntryCount() == 0)
        {
            // The link is gone even if its disconnection has not reached the queue yet (the
            // Network thread clears the flag first): the server counts as offline now.
            g_bTDBServerOffline = true;
            return false;
        }
        if (now != before)
        {
            lastProgress = Clock::now();
            continue;
        }
        if (Clock::now() - lastProgress >= timeout)
        {
            dbPrintf(dbCODEERROR, CodeName::LDB,
                     "TDBServeClient: no reply from the text server within %u ms; dropping the connection.\n",
                     GetReplyTimeoutMs());
            DropConnection();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

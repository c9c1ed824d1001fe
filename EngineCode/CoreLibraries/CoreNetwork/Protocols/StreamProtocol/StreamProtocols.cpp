#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/StreamConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/ToolConnectionProtocol.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>
#include <string>

namespace net::protocol
{
namespace
{
std::atomic<uint32_t> g_NextRawId{1};
std::atomic<uint32_t> g_NextToolId{1};
std::atomic<uint32_t> g_NextStreamId{1};

const std::string k_LineEndText(1, static_cast<char>(StreamConnection::k_LineEnd));
} // namespace

// These links need no authentication step: the flag is set before anyone can observe the
// connection, so the owner sees an authenticated link from the start.
RawProtocol::RawProtocol(uint32_t id, NetBase* owner) : Connection(id, owner)
{
    m_Authenticated.store(true, std::memory_order_release);
}

RawProtocol::RawProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket) : Connection(id, owner, std::move(socket))
{
    m_Authenticated.store(true, std::memory_order_release);
}

uint32_t RawProtocol::NextConnectionID()
{
    return g_NextRawId.fetch_add(1, std::memory_order_relaxed);
}

ToolConnectionProtocol::ToolConnectionProtocol(uint32_t id, NetBase* owner) : Connection(id, owner)
{
    m_Authenticated.store(true, std::memory_order_release);
}

ToolConnectionProtocol::ToolConnectionProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket)
    : Connection(id, owner, std::move(socket))
{
    m_Authenticated.store(true, std::memory_order_release);
}

uint32_t ToolConnectionProtocol::NextConnectionID()
{
    return g_NextToolId.fetch_add(1, std::memory_order_relaxed);
}

BinaryStreamData ToolConnectionProtocol::MakeMessage(const BinaryStreamData& payload)
{
    const uint32_t length = payload.GetSize();
    const uint8_t prefix[k_LengthPrefixSize] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    BinaryStreamData message(prefix, k_LengthPrefixSize);
    BinaryStreamData rest(payload);
    rest.TransferTo(message, length);
    return message;
}

bool ToolConnectionProtocol::OnHandleRead(const uint8_t* data, uint32_t size)
{
    m_ReceiveQueue.Append(data, size);
    const uint32_t limit = GetMaximumMessageLength();
    while (m_ReceiveQueue.GetSize() >= k_LengthPrefixSize)
    {
        uint8_t prefix[k_LengthPrefixSize];
        m_ReceiveQueue.Peek(prefix, k_LengthPrefixSize);
        const uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                                (uint32_t{prefix[2]} << 8) | uint32_t{prefix[3]};
        if (length > limit)
        {
            dbPrintf(dbIMPORTANT, CodeName::Protocol,
                     "Tool message of %u bytes exceeds the limit of %u bytes; dropping connection %u", length, limit,
                     GetID());
            return false;
        }
        if (uint64_t{m_ReceiveQueue.GetSize()} < uint64_t{length} + k_LengthPrefixSize)
            break;
        m_ReceiveQueue.Consume(nullptr, k_LengthPrefixSize);
        BinaryStreamData message;
        m_ReceiveQueue.ReadInto(message, length);
        if (m_Owner != nullptr)
            m_Owner->SlotConnectionMessage(Ptr<Connection>(this), message);
    }
    return true;
}

StreamConnection::StreamConnection(uint32_t id, NetBase* owner) : Connection(id, owner)
{
    m_Authenticated.store(true, std::memory_order_release);
}

StreamConnection::StreamConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket)
    : Connection(id, owner, std::move(socket))
{
    m_Authenticated.store(true, std::memory_order_release);
}

uint32_t StreamConnection::NextConnectionID()
{
    return g_NextStreamId.fetch_add(1, std::memory_order_relaxed);
}

bool StreamConnection::OnHandleRead(const uint8_t* data, uint32_t size)
{
    m_ReceiveQueue.Append(data, size);
    const uint32_t limit = GetMaximumLineLength();
    while (m_ReceiveQueue.GetSize() > 0)
    {
        const uint32_t end = m_ReceiveQueue.Find(k_LineEndText, 0);
        uint32_t length = 0;
        if (end > 0)
            length = end;
        else
        {
            uint8_t only = 0;
            if (m_ReceiveQueue.GetSize() == 1 && m_ReceiveQueue.Peek(&only, 1) && only == k_EndOfTransmission)
                length = 1;
            else
                break;
        }
        if (length > limit)
            break;
        BinaryStreamData message;
        m_ReceiveQueue.ReadInto(message, length);
        if (m_Owner != nullptr)
            m_Owner->SlotConnectionMessage(Ptr<Connection>(this), message);
    }
    // Whatever is left is one unfinished line (or a finished one over the limit).
    if (m_ReceiveQueue.GetSize() > limit)
    {
        dbPrintf(dbIMPORTANT, CodeName::Protocol,
                 "Stream line longer than the limit of %u bytes; dropping connection %u", limit, GetID());
        return false;
    }
    return true;
}
} // namespace net::protocol

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <algorithm>
#include <cstring>

namespace net
{
template <typename Visit> void Connection::ReceiveQueue::ForEachSpan(Visit&& visit) const
{
    uint32_t offset = m_nOffset;
    for (const Block& block : m_Owned)
    {
        if (!visit(block.bytes.get() + offset, block.length - offset))
            return;
        offset = 0;
    }
    if (m_pCurrent != nullptr && m_nCurrentLength > offset)
        visit(m_pCurrent + offset, m_nCurrentLength - offset);
}

void Connection::ReceiveQueue::Append(const uint8_t* data, uint32_t size)
{
    if (m_pCurrent != nullptr)
        Retain();
    if (size == 0)
        return;
    m_pCurrent = data;
    m_nCurrentLength = size;
    m_nTotal += size;
}

bool Connection::ReceiveQueue::Peek(void* destination, uint32_t n) const
{
    if (n > m_nTotal)
        return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t left = n;
    ForEachSpan(
        [&](const uint8_t* bytes, uint32_t length)
        {
            const uint32_t take = std::min(left, length);
            std::memcpy(out, bytes, take);
            out += take;
            left -= take;
            return left != 0;
        });
    return true;
}

bool Connection::ReceiveQueue::Consume(void* destination, uint32_t n)
{
    if (n > m_nTotal)
        return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t left = n;
    while (left != 0)
    {
        const bool fromOwned = !m_Owned.empty();
        const uint8_t* bytes = fromOwned ? m_Owned.front().bytes.get() : m_pCurrent;
        const uint32_t length = fromOwned ? m_Owned.front().length : m_nCurrentLength;
        const uint32_t take = std::min(left, length - m_nOffset);
        if (out != nullptr)
        {
            std::memcpy(out, bytes + m_nOffset, take);
            out += take;
        }
        m_nOffset += take;
        left -= take;
        m_nTotal -= take;
        if (m_nOffset == length && fromOwned)
        {
            m_nOwnedBytes -= m_Owned.front().length;
            m_Owned.pop_front();
            m_nOffset = 0;
        }
    }
    if (m_nTotal == 0)
    {
        m_pCurrent = nullptr;
        m_nCurrentLength = 0;
        m_nOffset = 0;
    }
    return true;
}

bool Connection::ReceiveQueue::ReadInto(BinaryStreamData& out, uint32_t n)
{
    if (n > m_nTotal)
        return false;
    out.Clear();
    uint32_t left = n;
    // Whole spans go straight into the message's blocks; Consume only moves the offsets.
    ForEachSpan(
        [&](const uint8_t* bytes, uint32_t length)
        {
            const uint32_t take = std::min(left, length);
            out.Append(bytes, take);
            left -= take;
            return left != 0;
        });
    return Consume(nullptr, n);
}

uint32_t Connection::ReceiveQueue::Find(const std::string& text, uint32_t start) const
{
    if (text.empty() || start >= m_nTotal || text.size() > m_nTotal - start)
        return 0;
    // A naive scan over the spans with a small window: texts searched are short (line ends).
    std::string window;
    uint32_t position = 0;
    uint32_t found = 0;
    ForEachSpan(
        [&](const uint8_t* bytes, uint32_t length)
        {
            for (uint32_t i = 0; i < length; ++i, ++position)
            {
                if (position < start)
                    continue;
                window.push_back(static_cast<char>(bytes[i]));
                if (window.size() > text.size())
                    window.erase(0, 1);
                if (window == text)
                {
                    found = position + 1;
                    return false;
                }
            }
            return true;
        });
    return found;
}

void Connection::ReceiveQueue::Retain()
{
    if (m_pCurrent == nullptr)
        return;
    const bool currentIsFront = m_Owned.empty();
    const uint32_t from = currentIsFront ? m_nOffset : 0;
    const uint32_t length = m_nCurrentLength - from;
    if (length != 0)
    {
        Block block;
        block.bytes.reset(new uint8_t[length]);
        std::memcpy(block.bytes.get(), m_pCurrent + from, length);
        block.length = length;
        m_nOwnedBytes += length;
        m_Owned.push_back(std::move(block));
    }
    if (currentIsFront)
        m_nOffset = 0;
    m_pCurrent = nullptr;
    m_nCurrentLength = 0;
}

void Connection::ReceiveQueue::Clear()
{
    m_Owned.clear();
    m_pCurrent = nullptr;
    m_nCurrentLength = 0;
    m_nOffset = 0;
    m_nTotal = 0;
    m_nOwnedBytes = 0;
}
} // namespace net

#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/XmlProtocol/XMLProtocol.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>
#include <string>

namespace net::protocol
{
namespace
{
std::atomic<uint32_t> g_NextXmlId{1};

const std::string k_RootStart = "<message";
const std::string k_RootEnd = "</message>";
const std::string k_EmptyEnd = "/>";

const char* const k_MalformedText = "xml is malformed.  <message> root start tag not found at expected position.";
const char* const k_NestedText = "xml contains nested nodes with same name as root node! <message>.  This is not allowed.";

// The log category of this protocol ("XMLProtocol" has no code name of its own).
constexpr int32_t k_LogCategory = CodeName::Protocol;

bool IsSkippedWhitespace(uint8_t byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r';
}
} // namespace

XMLProtocol::XMLProtocol(uint32_t id, NetBase* owner) : Connection(id, owner) {}

XMLProtocol::XMLProtocol(uint32_t id, NetBase* owner, Ptr<Socket> socket) : Connection(id, owner, std::move(socket))
{
}

uint32_t XMLProtocol::NextConnectionID()
{
    return g_NextXmlId.fetch_add(1, std::memory_order_relaxed);
}

String XMLProtocol::FormatError(const String& text, int32_t code)
{
    std::string escaped;
    for (const char c : text.View())
    {
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
        }
    }
    String codeText;
    if (code != 0)
        codeText.Format("code=\"%d\"", code);
    String reply;
    reply.Format("<message command=\"error\"><error message=\"%s\" %s/></message>", escaped.c_str(), codeText.c_str());
    return reply;
}

void XMLProtocol::SendError(const String& text, int32_t code)
{
    SendText(FormatError(text, code));
}

void XMLProtocol::SendText(const String& text)
{
    SendBytes(reinterpret_cast<const uint8_t*>(text.c_str()), text.GetLength());
}

void XMLProtocol::SendBytes(const uint8_t* data, uint32_t size)
{
    if (m_Owner != nullptr)
        m_Owner->SendToConnection(GetID(), BinaryStreamData(data, size));
}

bool XMLProtocol::Fail(const char* text)
{
    dbPrintf(dbINFO2, k_LogCategory, "%s", text);
    SendError(String(text), 0);
    return false;
}

bool XMLProtocol::OnHandleRead(const uint8_t* data, uint32_t size)
{
    m_ReceiveQueue.Append(data, size);
    const uint32_t limit = GetMaximumMessageLength();
    while (m_ReceiveQueue.GetSize() >= k_MinimumMessageSize)
    {
        // Positions are those just behind a match, counted from the oldest unread byte; 0 = absent.
        uint32_t end = m_ReceiveQueue.Find(k_RootEnd, 0);
        if (end == 0)
        {
            end = m_ReceiveQueue.Find(k_EmptyEnd, m_ReceiveQueue.Find(k_RootStart, 0));
            if (end == 0)
                break;
        }
        const uint32_t start = m_ReceiveQueue.Find(k_RootStart, 0);
        if (start == 0 || start > end)
            return Fail(k_MalformedText);
        // A root that closes its own start tag ends there, even when a later document's closing
        // tag is buffered already (otherwise that later root would count as nested).
        const uint32_t startTagEnd = m_ReceiveQueue.Find(">", start);
        if (startTagEnd != 0 && startTagEnd < end && m_ReceiveQueue.Find(k_EmptyEnd, start) == startTagEnd)
            end = startTagEnd;
        const uint32_t nested = m_ReceiveQueue.Find(k_RootStart, start);
        if (nested != 0 && nested < end)
            return Fail(k_NestedText);
        if (end > limit)
            break;

        BinaryStreamData message;
        m_ReceiveQueue.ReadInto(message, end);
        if (m_Owner != nullptr)
            m_Owner->SlotConnectionMessage(Ptr<Connection>(this), message);

        uint8_t next = 0;
        while (m_ReceiveQueue.Peek(&next, 1) && IsSkippedWhitespace(next))
            m_ReceiveQueue.Consume(nullptr, 1);
    }
    // What is left is one unfinished message (or a finished one over the limit).
    if (m_ReceiveQueue.GetSize() > limit)
    {
        dbPrintf(dbINFO2, k_LogCategory, "xml message longer than the limit of %u bytes; dropping connection %u", limit,
                 GetID());
        return false;
    }
    return true;
}
} // namespace net::protocol

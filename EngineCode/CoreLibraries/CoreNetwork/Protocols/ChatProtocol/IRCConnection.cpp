#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/ChatProtocol/IRCConnection.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <strings.h>

namespace
{
const String g_NoParameter;

// Commands whose argument must never reach the log: the server password and the session
// cookies.
const char* const g_HiddenCommands[] = {"PASS", "ADDCOOKIE", "REMOVECOOKIE"};

// The line as it may be logged: a hidden command keeps only its name.
std::string LoggableLine(const String& line)
{
    const std::string& text = line.GetStdString();
    for (const char* command : g_HiddenCommands)
    {
        const size_t length = std::char_traits<char>::length(command);
        if (text.size() < length || strncasecmp(text.c_str(), command, length) != 0)
            continue;
        if (text.size() == length || text[length] == ' ' || text[length] == ':' || text[length] == '\r')
            return std::string(command) + " (hidden)";
    }
    return text;
}

size_t Clamp(size_t position, size_t end)
{
    return std::min(position, end);
}

// Whether the command is exactly three decimal digits; `value` receives the number.
bool IsNumeric(const String& command, int32_t& value)
{
    const std::string& text = command.GetStdString();
    if (text.size() != 3)
        return false;
    value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
} // namespace

namespace net::protocol
{
const String& IRCMessage::GetParameter(size_t index) const
{
    return index < parameters.size() ? parameters[index] : g_NoParameter;
}

IRCConnection::IRCConnection(uint32_t id, NetBase* owner) : Connection(id, owner)
{
    SetAuthenticated(true);
}

IRCConnection::IRCConnection(uint32_t id, NetBase* owner, Ptr<Socket> socket) : Connection(id, owner, std::move(socket))
{
    SetAuthenticated(true);
}

IRCConnection::~IRCConnection()
{
    EndStreams();
}

void IRCConnection::EndStreams()
{
    if (m_InflateStream != nullptr)
    {
        inflateEnd(m_InflateStream);
        delete m_InflateStream;
        m_InflateStream = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_DeflateLock);
    if (m_DeflateStream != nullptr)
    {
        deflateEnd(m_DeflateStream);
        delete m_DeflateStream;
        m_DeflateStream = nullptr;
    }
}

void IRCConnection::EnableCompression()
{
    if (IsCompressionEnabled())
        return;
    z_stream* deflater = new z_stream{};
    z_stream* inflater = new z_stream{};
    if (deflateInit(deflater, 1) != Z_OK)
    {
        delete deflater;
        delete inflater;
        dbPrintf(dbCODEERROR, CodeName::IRCProtocol, "Could not start the compression of the chat link");
        return;
    }
    if (inflateInit(inflater) != Z_OK)
    {
        deflateEnd(deflater);
        delete deflater;
        delete inflater;
        dbPrintf(dbCODEERROR, CodeName::IRCProtocol, "Could not start the decompression of the chat link");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_DeflateLock);
        m_DeflateStream = deflater;
    }
    m_InflateStream = inflater;
    m_CompressionOn.store(true, std::memory_order_release);
}

// ---- sending ----

void IRCConnection::SendLine(const String& line)
{
    dbPrintf(dbINFO0, CodeName::IRCProtocol, "out:%s", LoggableLine(line).c_str());
    if (!IsCompressionEnabled())
    {
        Enqueue(BinaryStreamData(line.GetData(), line.GetLength()), true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_DeflateLock);
        BinaryStreamData compressed;
        if (!Deflate(line, compressed))
            return;
        Enqueue(compressed, false);
    }
    ProcessWriteQueue();
}

bool IRCConnection::Deflate(const String& line, BinaryStreamData& out)
{
    z_stream* stream = m_DeflateStream;
    if (stream == nullptr)
        return false;
    if (m_DeflateChunk == nullptr)
        m_DeflateChunk.reset(new uint8_t[k_DeflateChunkSize]);
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.GetData()));
    stream->avail_in = line.GetLength();
    do
    {
        stream->next_out = m_DeflateChunk.get();
        stream->avail_out = k_DeflateChunkSize;
        const int result = deflate(stream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        out.Append(m_DeflateChunk.get(), k_DeflateChunkSize - stream->avail_out);
    } while (stream->avail_out == 0);
    return true;
}

void IRCConnection::OnConnected()
{
    Connection::OnConnected();
    // Lines sent while the connect was outstanding go out now, in order.
    ProcessWriteQueue();
}

void IRCConnection::ProcessWriteQueue()
{
    if (!IsConnected())
        return;
    Connection::ProcessWriteQueue();
}

// ---- receiving ("Network" thread) ----

bool IRCConnection::OnHandleRead(const uint8_t* data, uint32_t size)
{
    if (m_InflateStream != nullptr)
        return InflateAndDeliver(data, size);
    m_ReceiveQueue.Append(data, size);
    return DeliverLines();
}

bool IRCConnection::DeliverLines()
{
    static const std::string s_LineEnd = "\r\n";
    while (m_ReceiveQueue.GetSize() != 0)
    {
        const uint32_t end = m_ReceiveQueue.Find(s_LineEnd, 0);
        const uint32_t length = end != 0 ? end : m_ReceiveQueue.GetSize();
        if (length > k_MaximumLineLength)
        {
            dbPrintf(dbCODEERROR, CodeName::IRCProtocol,
                     "Line from the chat server longer than %u bytes, dropping the connection", k_MaximumLineLength);
            return false;
        }
        if (end == 0)
            return true;
        BinaryStreamData line;
        m_ReceiveQueue.ReadInto(line, end);
        if (m_Owner != nullptr)
            m_Owner->SlotConnectionMessage(Ptr<Connection>(this), line);
    }
    return true;
}

bool IRCConnection::InflateAndDeliver(const uint8_t* data, uint32_t size)
{
    if (m_InflateChunk == nullptr)
        m_InflateChunk.reset(new uint8_t[k_InflateChunkSize]);
    z_stream* stream = m_InflateStream;
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = size;
    uint64_t inflated = 0;
    for (;;)
    {
        // The chunk buffer is reused: what is left of the previous chunk moves into the queue.
        m_ReceiveQueue.Retain();
        stream->next_out = m_InflateChunk.get();
        stream->avail_out = k_InflateChunkSize;
        const int result = inflate(stream, Z_SYNC_FLUSH);
        if (result == Z_BUF_ERROR)
            return true; // no progress possible: everything given is inflated
        if (result != Z_OK)
        {
            dbPrintf(dbCODEERROR, CodeName::ChatClient,
                     "Received %u from the irc server, but got an error when trying to decompress it. Error Code: %d",
                     size, result);
            return false;
        }
        const uint32_t produced = k_InflateChunkSize - stream->avail_out;
        if (produced != 0)
        {
            inflated += produced;
            if (inflated > k_MaximumInflatedPerRead)
            {
                dbPrintf(dbCODEERROR, CodeName::IRCProtocol,
                         "Received %u from the irc server that inflate to more than %u bytes, dropping the connection",
                         size, k_MaximumInflatedPerRead);
                return false;
            }
            m_ReceiveQueue.Append(m_InflateChunk.get(), produced);
            // Lines leave after each chunk, so the queue never holds more than one line and one chunk.
            if (!DeliverLines())
                return false;
        }
        if (stream->avail_in == 0 && stream->avail_out != 0)
            return true;
    }
}

// ---- parsing and dispatch (frame thread) ----

bool IRCConnection::ParseMessage(const String& line, IRCMessage& message)
{
    message = IRCMessage{};
    const std::string& text = line.GetStdString();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return false;
    const size_t end = text.size() - 2;
    size_t pos = 0;
    if (end > 0 && text[0] == ':')
    {
        size_t stop = Clamp(text.find_first_of(" !@", 1), end);
        message.nick = String(text.substr(1, stop - 1));
        pos = stop;
        if (pos < end && text[pos] == '!')
        {
            stop = Clamp(text.find_first_of(" @", pos + 1), end);
            message.user = String(text.substr(pos + 1, stop - pos - 1));
            pos = stop;
        }
        if (pos < end && text[pos] == '@')
        {
            stop = Clamp(text.find(' ', pos + 1), end);
            message.host = String(text.substr(pos + 1, stop - pos - 1));
            pos = stop;
        }
        while (pos < end && text[pos] == ' ')
            ++pos;
    }
    size_t stop = Clamp(text.find(' ', pos), end);
    message.command = String(text.substr(pos, stop - pos));
    pos = stop;
    while (pos < end)
    {
        while (pos < end && text[pos] == ' ')
            ++pos;
        if (pos >= end)
            break;
        if (text[pos] == ':')
        {
            message.parameters.emplace_back(text.substr(pos + 1, end - pos - 1));
            break;
        }
        stop = Clamp(text.find(' ', pos), end);
        message.parameters.emplace_back(text.substr(pos, stop - pos));
        pos = stop;
    }
    return true;
}

int32_t IRCConnection::ReadDecimal(const String& text)
{
    const std::string& bytes = text.GetStdString();
    size_t pos = 0;
    while (pos < bytes.size() && (bytes[pos] == ' ' || (bytes[pos] >= '\t' && bytes[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < bytes.size() && (bytes[pos] == '-' || bytes[pos] == '+'))
        negative = bytes[pos++] == '-';
    int64_t value = 0;
    for (; pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9'; ++pos)
    {
        value = value * 10 + (bytes[pos] - '0');
        if (value > int64_t{INT32_MAX} + 1)
            break;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void IRCConnection::ProcessIncoming(const BinaryStreamData& data)
{
    std::string bytes(data.GetSize(), '\0');
    data.Peek(bytes.data(), data.GetSize());
    const String line(std::move(bytes));
    dbPrintf(dbINFO0, CodeName::IRCProtocol, "in : %s", line.c_str());
    if (line.IsEmpty())
        return;
    IRCMessage message;
    if (!ParseMessage(line, message))
    {
        dbPrintf(dbCODEWARNING, CodeName::ChatClient, "Received packet that failed parsing: %s", line.c_str());
        return;
    }
    Dispatch(message);
}

void IRCConnection::Dispatch(const IRCMessage& message)
{
    const String& command = message.command;
    const String& host = message.host;
    const String& nick = message.nick;
    auto parameter = [&message](size_t index) -> const String& { return message.GetParameter(index); };

    int32_t numeric = 0;
    if (IsNumeric(command, numeric))
    {
        switch (numeric)
        {
        case 1:
            SignalWelcome.Emit(parameter(1));
            break;
        case 332:
            SignalTopic.Emit(host, nick, parameter(1), parameter(2));
            break;
        case 353:
        {
            std::vector<std::string> parts;
            SplitAtAny(parameter(3).View(), " \t\n\r", parts);
            std::vector<String> names(parts.begin(), parts.end());
            SignalNames.Emit(parameter(2), names);
            break;
        }
        case 366:
            SignalEndOfNames.Emit(parameter(1));
            break;
        case 401:
            SignalNoSuchNick.Emit(parameter(1));
            break;
        default:
            break;
        }
        return;
    }

    if (command == "PRIVMSG")
        SignalPrivateMessage.Emit(host, nick, parameter(0), parameter(1));
    else if (command == "PING")
        SignalPing.Emit(parameter(0));
    else if (command == "INVITE")
        SignalInvite.Emit(host, nick, parameter(0), parameter(1));
    else if (command == "JOIN")
        SignalJoin.Emit(host, nick, parameter(0));
    else if (command == "PART")
        SignalPart.Emit(host, nick, parameter(0));
    else if (command == "KICK")
        SignalKick.Emit(host, nick, parameter(1), parameter(0));
    else if (command == "MODE")
        SignalMode.Emit(host, parameter(0), parameter(1), parameter(2));
    else if (command == "VICINITYCHAT")
        SignalVicinityChat.Emit(host, parameter(0), parameter(2), ReadDecimal(parameter(1)));
    else if (command == "TOPIC")
        SignalTopic.Emit(host, nick, parameter(0), parameter(1));
    else if (command == "ERROR")
    {
        dbPrintf(dbCODEERROR, CodeName::IRCProtocol, "%s", parameter(0).c_str());
        SignalError.Emit(parameter(0));
    }
}
} // namespace net::protocol

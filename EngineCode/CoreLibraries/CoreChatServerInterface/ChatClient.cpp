#include "EngineCode/CoreLibraries/CoreChatServerInterface/ChatClient.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include <boost/format.hpp>

#include <charconv>
#include <string>

namespace
{
using net::protocol::IRCConnection;

// Where an argument lands in the command line.
enum class Place
{
    e_Middle,   // a parameter of its own: must stay one token
    e_Trailing, // behind the colon (or the free text of a command): may hold blanks
};

struct Argument
{
    std::string text;
    Place place;
};

Argument Middle(const String& text)
{
    return {text.GetStdString(), Place::e_Middle};
}

Argument Trailing(const String& text)
{
    return {text.GetStdString(), Place::e_Trailing};
}

// Integers are written in decimal whatever the locale.
Argument Number(int32_t value)
{
    char digits[16];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits), value);
    return {std::string(digits, result.ptr), Place::e_Middle};
}

// A middle parameter may be empty, but a blank, a line break or a zero byte would end it (and a
// line break the command), and a leading colon would swallow the rest of the line.
bool IsToken(const std::string& text)
{
    if (!text.empty() && text[0] == ':')
        return false;
    return text.find_first_of(std::string(" \r\n\0", 4)) == std::string::npos;
}

// Text behind the colon without the bytes that would end the line.
std::string WithoutLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}

void LogRefused(const char* command)
{
    dbPrintf(dbCODEWARNING, CodeName::ChatClient,
             "Not sending %s: a parameter holds a blank, a line break, a zero byte or a leading colon", command);
}

// The command line from a format with positional placeholders (%1% ...); false, with a log line,
// when a middle parameter is not one token.
bool Compose(const char* command, const char* format, std::initializer_list<Argument> arguments, String& line)
{
    boost::format formatter(format);
    for (const Argument& argument : arguments)
    {
        if (argument.place == Place::e_Middle)
        {
            if (!IsToken(argument.text))
            {
                LogRefused(command);
                return false;
            }
            formatter % argument.text;
        }
        else
            formatter % WithoutLineBreaks(argument.text);
    }
    line = String::FromFormattable(formatter);
    return true;
}

// Nicks compare whole and without case, character by character (entities are not decoded: a
// nick is plain text).
bool SameNick(const String& a, const String& b)
{
    uint32_t posA = 0;
    uint32_t posB = 0;
    while (posA < a.GetLength() && posB < b.GetLength())
    {
        uint32_t lengthA = 1;
        uint32_t lengthB = 1;
        const uint32_t charA = String::ToUpperChar(a.DecodeCharAt(posA, &lengthA, true));
        const uint32_t charB = String::ToUpperChar(b.DecodeCharAt(posB, &lengthB, true));
        if (charA != charB)
            return false;
        posA += lengthA;
        posB += lengthB;
    }
    return posA == a.GetLength() && posB == b.GetLength();
}

// Splits "host:port": colons in front of the host are skipped, the host runs to the next colon
// and the port is everything after it. False when no colon follows a non-empty host.
bool SplitServerAddress(const String& address, String& host, String& port)
{
    const std::string& text = address.GetStdString();
    const size_t start = text.find_first_not_of(':');
    if (start == std::string::npos)
        return false;
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos)
        return false;
    host = String(text.substr(start, colon - start));
    port = String(text.substr(colon + 1));
    return true;
}
} // namespace

ChatClient::ChatClient(bool compression) : m_bCompression(compression)
{
    m_Statistics.SetName("IRCClient");
    m_SignalConnected.Connect(this, &ChatClient::OnConnected);
}

ChatClient::~ChatClient()
{
    // Before any base destructor runs: the network thread may still be calling into this object
    // until the link is shut down.
    Shutdown();
}

bool ChatClient::ReadCompressionSetting()
{
    return UniversalConfig_t::GetBool("ChatCompression", true);
}

void ChatClient::SetLoginInfo(const String& password, const String& nick, const String& user, const String& fullName)
{
    m_Password = password;
    m_Nick = nick;
    m_User = user;
    m_FullName = fullName;
}

Ptr<net::Connection> ChatClient::CreateConnection()
{
    Ptr<net::Connection> connection = NetClient<IRCConnection>::CreateConnection();
    if (m_bCompression)
        static_cast<IRCConnection*>(connection.Get())->EnableCompression();
    return connection;
}

bool ChatClient::Connect()
{
    String host;
    String port;
    if (!SplitServerAddress(m_ServerAddress, host, port))
    {
        dbPrintf(dbIMPORTANT, CodeName::ChatClient, "Not a valid Chatserver host: %s", m_ServerAddress.c_str());
        return false;
    }
    dbPrintf(dbIMPORTANT, CodeName::ChatClient, "ChatClient Connecting to %s(%s)", host.c_str(), port.c_str());
    // Asynchronous: a blocking connect to a dead server would hold the frame thread for minutes.
    // A connect already under way makes no new connection; the handlers stay where they are.
    ConnectAsync(host, port);
    AttachHandlers();
    return true;
}

void ChatClient::AttachHandlers()
{
    Ptr<net::Connection> connection = GetConnection();
    if (!connection || connection == m_AttachedConnection)
        return;
    m_AttachedConnection = connection;
    IRCConnection& irc = *static_cast<IRCConnection*>(connection.Get());
    irc.SignalPing.Connect(this, &ChatClient::OnPing);
    irc.SignalInvite.Connect(this, &ChatClient::OnInvite);
    irc.SignalJoin.Connect(this, &ChatClient::OnJoin);
    irc.SignalPart.Connect(this, &ChatClient::OnPart);
    irc.SignalKick.Connect(this, &ChatClient::OnKick);
    irc.SignalPrivateMessage.Connect(this, &ChatClient::OnPrivateMessage);
    irc.SignalVicinityChat.Connect(this, &ChatClient::OnVicinityChat);
    irc.SignalMode.Connect(this, &ChatClient::OnMode);
    irc.SignalTopic.Connect(this, &ChatClient::OnTopic);
    irc.SignalWelcome.Connect(this, &ChatClient::OnWelcome);
    irc.SignalNoSuchNick.Connect(this, &ChatClient::OnNoSuchNick);
    irc.SignalNames.Connect(this, &ChatClient::OnNames);
    irc.SignalEndOfNames.Connect(this, &ChatClient::OnEndOfNames);
}

void ChatClient::Run()
{
    // The clock counts from the process start, so "never tried" is a flag of its own: the first
    // attempt must not wait for the clock to pass 30 seconds.
    if (!IsConnected() && !IsConnecting() &&
        (!m_bConnectAttempted || Now() >= m_LastConnectAttempt + TimeValue(k_ReconnectSpacingSeconds, 0)))
    {
        Connect();
        m_LastConnectAttempt = Now();
        m_bConnectAttempted = true;
    }
    ProcessMessageQueue(1000000, 0);
}

void ChatClient::OnConnected()
{
    if (m_Nick.IsEmpty())
        HandleAssert("!m_Nick.empty()", __FILE__, __LINE__, e_AssertSilent);
    if (m_User.IsEmpty())
        HandleAssert("!m_User.empty()", __FILE__, __LINE__, e_AssertSilent);
    // The password is never logged.
    dbPrintf(dbIMPORTANT, CodeName::ChatClient,
             "chat is connected to %s and is registering with nick: %s, user: %s, real: %s", m_ServerAddress.c_str(),
             m_Nick.c_str(), m_User.c_str(), m_FullName.c_str());
    String line;
    if (Compose("PASS", "PASS :%1%\r\n", {Trailing(m_Password)}, line))
        SendLine(line);
    if (Compose("NICK", "NICK %1%\r\n", {Middle(m_Nick)}, line))
        SendLine(line);
    if (Compose("USER", "USER %1% %2% %3% :%4%\r\n",
                {Middle(m_User), Middle("ignore"), Middle("ignore"), Trailing(m_FullName)}, line))
        SendLine(line);
}

void ChatClient::SendLine(const String& line)
{
    Ptr<net::Connection> connection = GetConnection();
    if (!connection)
        return;
    // The connection counts the queued bytes itself (compressed when compression is on).
    m_Statistics.Add(net::StatisticsInterface::e_MessagesSent, 1);
    static_cast<IRCConnection*>(connection.Get())->SendLine(line);
}

// ---- commands ----

namespace
{
// Composes and sends one command; nothing when an argument was refused.
template <typename Client>
void SendCommand(Client& client, const char* command, const char* format, std::initializer_list<Argument> arguments)
{
    String line;
    if (Compose(command, format, arguments, line))
        client.SendLine(line);
}
} // namespace

void ChatClient::Join(const String& channel, const String& key)
{
    if (key.IsEmpty())
        SendCommand(*this, "JOIN", "JOIN %1%\r\n", {Middle(channel)});
    else
        SendCommand(*this, "JOIN", "JOIN %1% %2%\r\n", {Middle(channel), Middle(key)});
}

void ChatClient::Part(const String& channel)
{
    SendCommand(*this, "PART", "PART %1%\r\n", {Middle(channel)});
}

void ChatClient::Kick(const String& channel, const String& nick, const String& reason)
{
    SendCommand(*this, "KICK", "KICK %1% %2% :%3%\r\n", {Middle(channel), Middle(nick), Trailing(reason)});
}

void ChatClient::Invite(const String& nick, const String& channel)
{
    if (channel.StartsWith("#"))
        SendCommand(*this, "INVITE", "INVITE %1% %2%\r\n", {Middle(nick), Middle(channel)});
    else
        SendCommand(*this, "INVITE", "INVITE %1% #%2%\r\n", {Middle(nick), Middle(channel)});
}

void ChatClient::RequestNames(const String& channel)
{
    SendCommand(*this, "NAMES", "NAMES %1%\r\n", {Middle(channel)});
}

void ChatClient::RequestTopic(const String& channel)
{
    SendCommand(*this, "TOPIC", "TOPIC %1%\r\n", {Middle(channel)});
}

void ChatClient::SetTopic(const String& channel, const String& topic)
{
    SendCommand(*this, "TOPIC", "TOPIC %1% :%2%\r\n", {Middle(channel), Trailing(topic)});
}

void ChatClient::SetMode(const String& target, const String& modes, const String& argument)
{
    SendCommand(*this, "MODE", "MODE %1% %2% %3%\r\n", {Middle(target), Middle(modes), Middle(argument)});
}

void ChatClient::Op(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% +o %2%\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::Deop(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% -o %2%\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::Voice(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% +v %2%\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::Devoice(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% -v %2%\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::Ban(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% +b %2%!*@*\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::Unban(const String& channel, const String& nick)
{
    SendCommand(*this, "MODE", "MODE %1% -b %2%!*@*\r\n", {Middle(channel), Middle(nick)});
}

void ChatClient::SetChannelKey(const String& channel, const String& key)
{
    SendCommand(*this, "MODE", "MODE %1% +k %2%\r\n", {Middle(channel), Middle(key)});
}

void ChatClient::RemoveChannelKey(const String& channel, const String& key)
{
    SendCommand(*this, "MODE", "MODE %1% -k %2%\r\n", {Middle(channel), Middle(key)});
}

void ChatClient::Pong(const String& server, const String& second)
{
    if (second.IsEmpty())
        SendCommand(*this, "PONG", "PONG :%1%\r\n", {Trailing(server)});
    else
        SendCommand(*this, "PONG", "PONG %1% :%2%\r\n", {Middle(server), Trailing(second)});
}

void ChatClient::SendMessage(const String& target, const String& text, const String& extra)
{
    if (!IsToken(target.GetStdString()) || !IsToken(extra.GetStdString()))
    {
        LogRefused("FILTEREDPRIVMSG");
        return;
    }
    const std::string body = WithoutLineBreaks(text.GetStdString());
    if (body.size() <= k_MaximumMessageBytes)
    {
        SendCommand(*this, "FILTEREDPRIVMSG", "FILTEREDPRIVMSG %1% %2% :%3%\r\n",
                    {Middle(target), Middle(extra), Trailing(String(body))});
        return;
    }
    // Longer texts go out in pieces that never split a character: each cut falls before a lead byte.
    size_t at = 0;
    while (at < body.size())
    {
        size_t take = std::min<size_t>(k_MaximumMessageBytes, body.size() - at);
        if (at + take < body.size())
        {
            size_t cut = take;
            while (cut > 0 && !String::IsLeadByte(static_cast<uint8_t>(body[at + cut])))
                --cut;
            if (cut > 0)
                take = cut; // a run of continuation bytes with no lead byte at all is cut where it falls
        }
        SendCommand(*this, "FILTEREDPRIVMSG", "FILTEREDPRIVMSG %1% :%2%\r\n",
                    {Middle(target), Trailing(String(body.substr(at, take)))});
        at += take;
    }
}

void ChatClient::SendVicinityChat(const String& first, const String& second, int32_t mood, const String& text)
{
    SendCommand(*this, "VICINITYCHAT", "VICINITYCHAT %1% %2% %3% :%4%\r\n",
                {Middle(first), Middle(second), Number(mood), Trailing(text)});
}

void ChatClient::EnforceChannels(const String& first, const std::vector<String>& channels)
{
    if (channels.empty())
        return;
    if (!IsToken(first.GetStdString()))
    {
        LogRefused("ENFORCECHANNELS");
        return;
    }
    std::string line = "ENFORCECHANNELS " + first.GetStdString();
    for (const String& channel : channels)
    {
        if (!IsToken(channel.GetStdString()))
        {
            LogRefused("ENFORCECHANNELS");
            return;
        }
        line += channel.StartsWith("#") ? " " : " #";
        line += channel.GetStdString();
    }
    line += "\r\n";
    dbPrintf(dbIMPORTANT, CodeName::ChatClient, "Sending: %s", line.c_str());
    SendLine(String(line));
}

void ChatClient::AddCookie(int32_t first, const String& cookie, int32_t third, const String& nick, int32_t fifth,
                           int32_t sixth, const String& fullName)
{
    if (nick.IsEmpty())
        HandleAssert("!nick.empty()", __FILE__, __LINE__, e_AssertSilent);
    if (fullName.IsEmpty())
        HandleAssert("!fullName.empty()", __FILE__, __LINE__, e_AssertSilent);
    SendCommand(
        *this, "ADDCOOKIE", "ADDCOOKIE %1% %2% %3% %4% %5% %6% :%7%\r\n",
        {Number(first), Middle(cookie), Number(third), Middle(nick), Number(fifth), Number(sixth), Trailing(fullName)});
}

void ChatClient::RemoveCookie(int32_t cookie)
{
    SendCommand(*this, "REMOVECOOKIE", "REMOVECOOKIE %1%\r\n", {Number(cookie)});
}

void ChatClient::SendLog(const String& text)
{
    // The log text is the rest of the line (blanks included); only line breaks are removed.
    SendCommand(*this, "QVLOG", "QVLOG %1%\r\n", {Trailing(text)});
}

// ---- handlers of the connection's signals ----

void ChatClient::OnPing(const String& token)
{
    Pong(token, String());
}

void ChatClient::OnInvite(const String& host, const String& inviter, const String& invitee, const String& channel)
{
    SignalInvited.Emit(host, inviter, invitee, channel);
}

void ChatClient::OnJoin(const String&, const String& nick, const String& channel)
{
    if (SameNick(nick, m_Nick))
        SignalJoinedChannel.Emit(channel);
}

void ChatClient::OnPart(const String&, const String& nick, const String& channel)
{
    if (SameNick(nick, m_Nick))
        SignalLeftChannel.Emit(channel);
}

void ChatClient::OnKick(const String&, const String&, const String& kicked, const String& channel)
{
    if (kicked == m_Nick)
        SignalLeftChannel.Emit(channel);
}

void ChatClient::OnPrivateMessage(const String& host, const String& sender, const String& target, const String& text)
{
    SignalMessage.Emit(host, sender, target, text, 0);
}

void ChatClient::OnVicinityChat(const String& host, const String& sender, const String& text, int32_t mood)
{
    SignalVicinityChat.Emit(host, sender, text, mood);
}

void ChatClient::OnMode(const String&, const String& target, const String& modes, const String&)
{
    if (SameNick(target, m_Nick) && modes == "+o")
        SignalOperator.Emit();
}

void ChatClient::OnTopic(const String& host, const String& setter, const String& channel, const String& topic)
{
    SignalTopic.Emit(host, setter, channel, topic);
}

void ChatClient::OnWelcome(const String& text)
{
    SignalWelcome.Emit(text);
}

void ChatClient::OnNoSuchNick(const String& nick)
{
    SignalNoSuchNick.Emit(nick);
}

void ChatClient::OnNames(const String& channel, const std::vector<String>& names)
{
    SignalNames.Emit(channel, names);
}

void ChatClient::OnEndOfNames(const String& channel)
{
    SignalEndOfNames.Emit(channel);
}

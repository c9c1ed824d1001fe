#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/ChatProtocol/IRCConnection.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace
{
using net::protocol::IRCConnection;

// The other side's zlib streams: deflate at level 9 with a sync flush per write, inflate.
class PeerZlib
{
public:
    PeerZlib()
    {
        deflateInit(&m_Deflate, 9);
        inflateInit(&m_Inflate);
    }
    ~PeerZlib()
    {
        deflateEnd(&m_Deflate);
        inflateEnd(&m_Inflate);
    }
    PeerZlib(const PeerZlib&) = delete;
    PeerZlib& operator=(const PeerZlib&) = delete;

    std::string Deflate(const std::string& bytes) { return Run(m_Deflate, bytes, true); }
    std::string Inflate(const std::string& bytes) { return Run(m_Inflate, bytes, false); }

private:
    static std::string Run(z_stream& stream, const std::string& bytes, bool deflating)
    {
        std::string out;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        unsigned char chunk[16384];
        do
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof(chunk);
            const int result = deflating ? deflate(&stream, Z_SYNC_FLUSH) : inflate(&stream, Z_SYNC_FLUSH);
            EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
            out.append(reinterpret_cast<char*>(chunk), sizeof(chunk) - stream.avail_out);
        } while (stream.avail_out == 0);
        return out;
    }
    z_stream m_Deflate{};
    z_stream m_Inflate{};
};

// Every signal of the connection as one text: "Name(argument|argument|...)".
class SignalLog : public SignalTarget
{
public:
    explicit SignalLog(IRCConnection& connection)
    {
        connection.SignalWelcome.Connect(this, &SignalLog::Welcome);
        connection.SignalTopic.Connect(this, &SignalLog::Topic);
        connection.SignalNames.Connect(this, &SignalLog::Names);
        connection.SignalEndOfNames.Connect(this, &SignalLog::EndOfNames);
        connection.SignalNoSuchNick.Connect(this, &SignalLog::NoSuchNick);
        connection.SignalPrivateMessage.Connect(this, &SignalLog::PrivateMessage);
        connection.SignalPing.Connect(this, &SignalLog::Ping);
        connection.SignalInvite.Connect(this, &SignalLog::Invite);
        connection.SignalJoin.Connect(this, &SignalLog::Join);
        connection.SignalPart.Connect(this, &SignalLog::Part);
        connection.SignalKick.Connect(this, &SignalLog::Kick);
        connection.SignalMode.Connect(this, &SignalLog::Mode);
        connection.SignalVicinityChat.Connect(this, &SignalLog::VicinityChat);
        connection.SignalError.Connect(this, &SignalLog::Error);
    }

    void Welcome(const String& a) { Add("Welcome", {a}); }
    void Topic(const String& a, const String& b, const String& c, const String& d) { Add("Topic", {a, b, c, d}); }
    void Names(const String& channel, const std::vector<String>& names)
    {
        std::string list;
        for (const String& name : names)
            list += (list.empty() ? "" : ",") + name.GetStdString();
        Add("Names", {channel, String(list)});
    }
    void EndOfNames(const String& a) { Add("EndOfNames", {a}); }
    void NoSuchNick(const String& a) { Add("NoSuchNick", {a}); }
    void PrivateMessage(const String& a, const String& b, const String& c, const String& d)
    {
        Add("PrivateMessage", {a, b, c, d});
    }
    void Ping(const String& a) { Add("Ping", {a}); }
    void Invite(const String& a, const String& b, const String& c, const String& d) { Add("Invite", {a, b, c, d}); }
    void Join(const String& a, const String& b, const String& c) { Add("Join", {a, b, c}); }
    void Part(const String& a, const String& b, const String& c) { Add("Part", {a, b, c}); }
    void Kick(const String& a, const String& b, const String& c, const String& d) { Add("Kick", {a, b, c, d}); }
    void Mode(const String& a, const String& b, const String& c, const String& d) { Add("Mode", {a, b, c, d}); }
    void VicinityChat(const String& a, const String& b, const String& c, int32_t mood)
    {
        Add("VicinityChat", {a, b, c, String(std::to_string(mood))});
    }
    void Error(const String& a) { Add("Error", {a}); }

    std::vector<std::string> m_Events;

private:
    void Add(const char* name, std::initializer_list<String> arguments)
    {
        std::string text = std::string(name) + "(";
        bool first = true;
        for (const String& argument : arguments)
        {
            text += (first ? "" : "|") + argument.GetStdString();
            first = false;
        }
        m_Events.push_back(text + ")");
    }
};

class IRCConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { Make(false); }
    void TearDown() override { m_Socket->Forget(); }

    void Make(bool compression, bool connect = true)
    {
        if (m_Socket != nullptr)
            m_Socket->Forget();
        m_Owner.Reset();
        m_Socket = ptr_new<nettest::FakeSocket>();
        m_Connection =
            ptr_new<IRCConnection>(uint32_t{7}, static_cast<net::NetBase*>(&m_Owner), Ptr<net::Socket>(m_Socket));
        if (compression)
            m_Connection->EnableCompression();
        if (connect)
            m_Connection->OnConnected();
    }
    // Delivers bytes as reads of at most 16384 bytes; false once the reader asked for the drop.
    bool Read(const std::string& bytes)
    {
        m_Socket->Deliver(bytes);
        return m_Owner.m_DropRequests.empty();
    }
    // Completes the outstanding writes one after the other; everything written, in order.
    std::string Written()
    {
        while (m_Socket->HasWrite())
            m_Socket->CompleteWrite();
        std::string all;
        for (const std::string& write : m_Socket->m_Writes)
            all += write;
        return all;
    }
    static BinaryStreamData Bytes(const std::string& text)
    {
        return BinaryStreamData(text.data(), static_cast<uint32_t>(text.size()));
    }

    nettest::RecordingOwner m_Owner;
    Ptr<nettest::FakeSocket> m_Socket;
    Ptr<IRCConnection> m_Connection;
};

TEST_F(IRCConnectionTest, IsAuthenticatedFromTheStart)
{
    EXPECT_TRUE(m_Connection->IsAuthenticated());
    EXPECT_EQ(m_Owner.m_Authenticated, 1);
}

// Whatever way the stream is cut into reads, each line leaves once, after the read that brings
// its CR LF, with the CR LF.
TEST_F(IRCConnectionTest, CutsTheStreamIntoLinesAtEveryReadBoundary)
{
    const std::vector<std::string> lines = {"PING :a\r\n", ":x PRIVMSG #r :b\rc\n\r\n", "\r\n", "NOTICE x\r\n"};
    std::string stream;
    for (const std::string& line : lines)
        stream += line;
    for (bool compressed : {false, true})
    {
        for (size_t cut = 0; cut <= stream.size(); ++cut)
        {
            Make(compressed);
            PeerZlib peer;
            const std::string head = stream.substr(0, cut);
            ASSERT_TRUE(Read(compressed ? peer.Deflate(head) : head));
            size_t complete = 0;
            for (size_t used = 0; complete < lines.size() && used + lines[complete].size() <= cut; ++complete)
                used += lines[complete].size();
            EXPECT_EQ(m_Owner.Messages(), std::vector<std::string>(lines.begin(), lines.begin() + complete))
                << "cut " << cut << (compressed ? " compressed" : "");
            const std::string tail = stream.substr(cut);
            ASSERT_TRUE(Read(compressed ? peer.Deflate(tail) : tail));
            EXPECT_EQ(m_Owner.Messages(), lines) << "cut " << cut;
        }
    }
}

TEST_F(IRCConnectionTest, ByteByByteCompressedStream)
{
    Make(true);
    PeerZlib peer;
    std::string compressed = peer.Deflate("PING :one\r\n");
    compressed += peer.Deflate("PING :two\r\n");
    for (char byte : compressed)
        ASSERT_TRUE(Read(std::string(1, byte)));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"PING :one\r\n", "PING :two\r\n"}));
}

struct LimitCase
{
    const char* name;
    std::string bytes;
    bool dropped;
};

TEST_F(IRCConnectionTest, LineLengthIsCappedPlainAndCompressed)
{
    const uint32_t max = IRCConnection::k_MaximumLineLength;
    const std::vector<LimitCase> cases = {
        {"longest line", std::string(max - 2, 'a') + "\r\n", false},
        {"one byte over", std::string(max - 1, 'a') + "\r\n", true},
        {"longest unfinished line", std::string(max, 'a'), false},
        {"unfinished line one byte over", std::string(max + 1, 'a'), true},
        {"long line after short ones", "PING\r\nPING\r\n" + std::string(max + 5, 'b') + "\r\n", true},
    };
    for (bool compressed : {false, true})
    {
        for (const LimitCase& test : cases)
        {
            Make(compressed);
            PeerZlib peer;
            nettest::LogCapture log;
            EXPECT_EQ(!Read(compressed ? peer.Deflate(test.bytes) : test.bytes), test.dropped) << test.name;
            EXPECT_EQ(log.CountContaining("Line from the chat server longer than 8192 bytes"), test.dropped ? 1u : 0u)
                << test.name;
        }
    }
}

TEST_F(IRCConnectionTest, InflatedSizeOfOneReadIsCapped)
{
    PeerZlib peer;
    std::string lines;
    while (lines.size() <= IRCConnection::k_MaximumInflatedPerRead)
        lines += "PING :x\r\n";
    const std::string bomb = peer.Deflate(lines);
    ASSERT_LT(bomb.size(), net::Connection::k_ReadBufferSize); // one read
    Make(true);
    nettest::LogCapture log;
    EXPECT_FALSE(Read(bomb));
    EXPECT_EQ(log.CountContaining("inflate to more than 1048576 bytes"), 1u);
    // The lines inflated before the cap were delivered; nothing past it.
    EXPECT_LE(m_Owner.Messages().size() * 9, IRCConnection::k_MaximumInflatedPerRead);
}

TEST_F(IRCConnectionTest, BrokenCompressedBytesDropTheLink)
{
    Make(true);
    nettest::LogCapture log;
    EXPECT_FALSE(Read(std::string("\xFF\xFF\xFF\xFF garbage", 12)));
    EXPECT_EQ(log.CountContaining("Received 12 from the irc server, but got an error when trying to decompress it. "
                                  "Error Code: -3"),
              1u);
}

struct DispatchCase
{
    std::string line;
    std::vector<std::string> events;
};

TEST_F(IRCConnectionTest, ParsesLinesIntoSignals)
{
    const std::vector<DispatchCase> cases = {
        {":a!b@c PRIVMSG #room :hello world\r\n", {"PrivateMessage(c|a|#room|hello world)"}},
        {"PING :srv\r\n", {"Ping(srv)"}},
        {"PING\r\n", {"Ping()"}},
        {":n   PING   :x y \r\n", {"Ping(x y )"}},
        {":op!u@h KICK #c bob :bye\r\n", {"Kick(h|op|bob|#c)"}},
        {":s 353 me = #c :a b c\r\n", {"Names(#c|a,b,c)"}},
        {":s 353 me = #c : a  b\tc \r\n", {"Names(#c|a,b,c)"}},
        {":s 353 me = #c\r\n", {"Names(#c|)"}},
        {":s 001 Bob :Welcome home\r\n", {"Welcome(Welcome home)"}},
        {":s 332 Bob #c :the topic\r\n", {"Topic(|s|#c|the topic)"}},
        {":n!u@h TOPIC #c :new one\r\n", {"Topic(h|n|#c|new one)"}},
        {":s 366 Bob #c :End of NAMES list\r\n", {"EndOfNames(#c)"}},
        {":s 401 Bob zed :No such nick\r\n", {"NoSuchNick(zed)"}},
        {":n!u@h INVITE bob #c\r\n", {"Invite(h|n|bob|#c)"}},
        {":n!u@h JOIN :#c\r\n", {"Join(h|n|#c)"}},
        {":n@h PART #c :gone\r\n", {"Part(h|n|#c)"}},
        {":n!u@h MODE Bob +o x\r\n", {"Mode(h|Bob|+o|x)"}},
        {":n!u@1.2.3 VICINITYCHAT #v 7 :hi there\r\n", {"VicinityChat(1.2.3|#v|hi there|7)"}},
        {":n!u@h VICINITYCHAT #v x\r\n", {"VicinityChat(h|#v||0)"}},
        {"ERROR :Closing link\r\n", {"Error(Closing link)"}},
        {":n!u@h PRIVMSG\r\n", {"PrivateMessage(h|n||)"}},
        {":n!a!b@h PRIVMSG t :x\r\n", {"PrivateMessage(h|n|t|x)"}},
        {":s NOTICE Bob :hello\r\n", {}},
        {":s 999 Bob x\r\n", {}},
        {":s 0001 Bob x\r\n", {}},
        {":s 01A Bob x\r\n", {}},
        {"privmsg #a :lower case\r\n", {}},
        {":lonely\r\n", {}},
        {"\r\n", {}},
    };
    for (const DispatchCase& test : cases)
    {
        SignalLog signals(*m_Connection);
        m_Connection->ProcessIncoming(Bytes(test.line));
        EXPECT_EQ(signals.m_Events, test.events) << test.line;
    }
}

TEST_F(IRCConnectionTest, LineWithoutLineEndFailsParsing)
{
    SignalLog signals(*m_Connection);
    nettest::LogCapture log;
    for (const char* line : {"PING :x", "PING :x\n", "PING :x\r"})
        m_Connection->ProcessIncoming(Bytes(line));
    m_Connection->ProcessIncoming(BinaryStreamData());
    EXPECT_TRUE(signals.m_Events.empty());
    EXPECT_EQ(log.CountContaining("Received packet that failed parsing: PING :x"), 3u);
}

TEST_F(IRCConnectionTest, ErrorLinesAreLogged)
{
    nettest::LogCapture log;
    m_Connection->ProcessIncoming(Bytes("ERROR :Closing link: too fast\r\n"));
    EXPECT_EQ(log.CountContaining("Closing link: too fast"), 2u); // the "in : " line and the error itself
}

TEST(IRCConnectionReadDecimalTest, ReadsAsAtoiWithoutOverflow)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"7", 7},
        {"12abc", 12},
        {"  -5", -5},
        {"+3", 3},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(IRCConnection::ReadDecimal(String(text)), value) << text;
}

TEST_F(IRCConnectionTest, SendsLinesAsTheyAre)
{
    m_Connection->SendLine("JOIN #a\r\n");
    m_Connection->SendLine("PART #a\r\n");
    EXPECT_EQ(Written(), "JOIN #a\r\nPART #a\r\n");
    EXPECT_EQ(m_Owner.m_BytesQueued, 18u);
}

TEST_F(IRCConnectionTest, CompressesEveryLineWithASyncFlush)
{
    Make(true);
    std::mt19937 random(5);
    std::string noise(100000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>('a' + random() % 26);
    const std::vector<std::string> lines = {"NICK Bob\r\n", "PRIVMSG #a :" + noise + "\r\n", "PART #a\r\n"};
    PeerZlib peer;
    std::string inflated;
    for (const std::string& line : lines)
    {
        m_Connection->SendLine(String(line));
        // Each line is complete on the wire once its write is out: the peer can read it at once.
        inflated += peer.Inflate(Written());
        m_Socket->m_Writes.clear();
        EXPECT_EQ(inflated, line);
        inflated.clear();
    }
}

TEST_F(IRCConnectionTest, HoldsWritesUntilTheSocketHasConnected)
{
    for (bool compressed : {false, true})
    {
        Make(compressed, false);
        m_Connection->SendLine("PASS :x\r\n");
        m_Connection->SendLine("NICK y\r\n");
        EXPECT_TRUE(m_Socket->m_Writes.empty());
        m_Connection->OnConnected();
        PeerZlib peer;
        const std::string written = Written();
        EXPECT_EQ(compressed ? peer.Inflate(written) : written, "PASS :x\r\nNICK y\r\n");
    }
}

TEST_F(IRCConnectionTest, HidesPasswordsAndCookiesInTheLog)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PASS :hunter2\r\n", "out:PASS (hidden)"},
        {"pass hunter2\r\n", "out:PASS (hidden)"},
        {"ADDCOOKIE 1 hunter2 2 Bob 3 4 :Bob B\r\n", "out:ADDCOOKIE (hidden)"},
        {"REMOVECOOKIE 2\r\n", "out:REMOVECOOKIE (hidden)"},
    };
    for (const auto& [line, logged] : cases)
    {
        nettest::LogCapture log;
        m_Connection->SendLine(String(line));
        EXPECT_EQ(log.CountContaining(logged), 1u) << line;
        EXPECT_EQ(log.CountContaining("hunter2"), 0u) << line;
        EXPECT_EQ(log.CountContaining("REMOVECOOKIE 2"), 0u) << line;
    }
    nettest::LogCapture log;
    m_Connection->SendLine("PASSWORD x\r\n");
    EXPECT_EQ(log.CountContaining("out:PASSWORD x"), 1u);
}
} // namespace

#include "EngineCode/CoreLibraries/CoreChatServerInterface/ChatClient.h"

#include "EngineCode/CoreLibraries/CoreChatServerInterface/Tests/ChatClientTestSupport.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

using chattest::FromHex;
using chattest::ToHex;

const char* const k_Password = "pw-Secret1";

// A chat client signed in to the scripted peer; the parameter switches compression on both sides.
class ChatPeerTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        std::vector<std::string> arguments = {PAVO_CHAT_TESTS_DIR "/ChatPeer.py"};
        if (GetParam())
            arguments.push_back("--zlib");
        m_Peer = std::make_unique<nettest::PythonPeer>(arguments);
        const std::optional<std::string> port = m_Peer->ReadLine();
        ASSERT_TRUE(port && port->rfind("port ", 0) == 0);
        m_Client = std::make_unique<ChatClient>(GetParam());
        m_Events = std::make_unique<chattest::ClientLog>(*m_Client);
        m_Client->SetLoginInfo(k_Password, "Bob", "bobuser", "Bob Builder");
        m_Client->SetServerAddress(String("127.0.0.1:" + port->substr(5)));
        ASSERT_TRUE(m_Client->Connect());
        ASSERT_TRUE(m_Peer->WaitFor("connected"));
        ASSERT_TRUE(nettest::DrainUntil(*m_Client, [&] { return m_Events->m_Connected == 1; }));
        EXPECT_EQ(NextLine(), std::string("PASS :") + k_Password + "\r\n");
        EXPECT_EQ(NextLine(), "NICK Bob\r\n");
        EXPECT_EQ(NextLine(), "USER bobuser ignore ignore :Bob Builder\r\n");
    }
    void TearDown() override
    {
        m_Events.reset();
        m_Client.reset();
        m_Peer.reset();
    }

    // The next line the peer received, CR LF included, while the client's queue is processed.
    std::string NextLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_Client->ProcessMessageQueue(1000000, 0);
            if (std::optional<std::string> report = m_Peer->ReadLine(5))
            {
                if (report->rfind("line ", 0) == 0)
                    return FromHex(report->substr(5));
                return "<" + *report + ">";
            }
        }
        return "<nothing>";
    }
    // The lines that arrive before the marker line, which a QVLOG of "marker" produces.
    std::vector<std::string> LinesUntilMarker()
    {
        m_Client->SendLog("marker");
        std::vector<std::string> lines;
        for (std::string line = NextLine(); line != "QVLOG marker\r\n"; line = NextLine())
        {
            lines.push_back(line);
            if (line[0] == '<')
                break;
        }
        return lines;
    }
    void ServerSends(const std::string& bytes) { m_Peer->Command("send " + ToHex(bytes)); }
    // The client's events caused by `line`, ended by a marker reply the peer sends behind it.
    std::vector<std::string> EventsOf(const std::string& line)
    {
        m_Events->m_Events.clear();
        ServerSends(line + ":s 366 Bob #marker :End\r\n");
        EXPECT_TRUE(nettest::DrainUntil(*m_Client, [&] { return m_Events->Has("EndOfNames(#marker)"); })) << line;
        std::vector<std::string> events = m_Events->m_Events;
        if (!events.empty())
            events.pop_back();
        return events;
    }

    nettest::LogCapture m_Log;
    std::unique_ptr<nettest::PythonPeer> m_Peer;
    std::unique_ptr<ChatClient> m_Client;
    std::unique_ptr<chattest::ClientLog> m_Events;
};

struct CommandCase
{
    const char* name;
    std::function<void(ChatClient&)> call;
    std::vector<std::string> lines;
};

std::vector<std::string> Pieces(const std::string& prefix, const std::string& text, const std::vector<size_t>& sizes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t size : sizes)
    {
        lines.push_back(prefix + text.substr(at, size) + "\r\n");
        at += size;
    }
    return lines;
}

TEST_P(ChatPeerTest, SendsEachCommandAsItsExactLine)
{
    const std::string text2000(2000, 'm');
    std::string text4500;
    for (int i = 0; i < 4500; ++i)
        text4500 += static_cast<char>('a' + i % 26);
    // A two-byte character on bytes 1999-2000 and a four-byte one on 3998-4001: no piece splits them.
    const std::string accented =
        std::string(1999, 'a') + "\xC3\xA9" + std::string(1997, 'b') + "\xF0\x9F\x98\x80" + "z";
    const std::vector<CommandCase> cases = {
        {"Join", [](ChatClient& c) { c.Join("#help", ""); }, {"JOIN #help\r\n"}},
        {"Join with key", [](ChatClient& c) { c.Join("#help", "k"); }, {"JOIN #help k\r\n"}},
        {"Part", [](ChatClient& c) { c.Part("#help"); }, {"PART #help\r\n"}},
        {"Kick", [](ChatClient& c) { c.Kick("#c", "bob", "too loud"); }, {"KICK #c bob :too loud\r\n"}},
        {"Invite", [](ChatClient& c) { c.Invite("bob", "help"); }, {"INVITE bob #help\r\n"}},
        {"Invite #", [](ChatClient& c) { c.Invite("bob", "#help"); }, {"INVITE bob #help\r\n"}},
        {"RequestNames", [](ChatClient& c) { c.RequestNames("#c"); }, {"NAMES #c\r\n"}},
        {"RequestTopic", [](ChatClient& c) { c.RequestTopic("#c"); }, {"TOPIC #c\r\n"}},
        {"SetTopic", [](ChatClient& c) { c.SetTopic("#c", "new topic"); }, {"TOPIC #c :new topic\r\n"}},
        {"SetMode", [](ChatClient& c) { c.SetMode("#c", "+l", "10"); }, {"MODE #c +l 10\r\n"}},
        {"Op", [](ChatClient& c) { c.Op("#c", "al"); }, {"MODE #c +o al\r\n"}},
        {"Deop", [](ChatClient& c) { c.Deop("#c", "al"); }, {"MODE #c -o al\r\n"}},
        {"Voice", [](ChatClient& c) { c.Voice("#c", "al"); }, {"MODE #c +v al\r\n"}},
        {"Devoice", [](ChatClient& c) { c.Devoice("#c", "al"); }, {"MODE #c -v al\r\n"}},
        {"Ban", [](ChatClient& c) { c.Ban("#c", "al"); }, {"MODE #c +b al!*@*\r\n"}},
        {"Unban", [](ChatClient& c) { c.Unban("#c", "al"); }, {"MODE #c -b al!*@*\r\n"}},
        {"SetChannelKey", [](ChatClient& c) { c.SetChannelKey("#c", "k1"); }, {"MODE #c +k k1\r\n"}},
        {"RemoveChannelKey", [](ChatClient& c) { c.RemoveChannelKey("#c", "k1"); }, {"MODE #c -k k1\r\n"}},
        {"Pong", [](ChatClient& c) { c.Pong("srv", ""); }, {"PONG :srv\r\n"}},
        {"Pong two", [](ChatClient& c) { c.Pong("a", "b c"); }, {"PONG a :b c\r\n"}},
        {"SendMessage",
         [](ChatClient& c) { c.SendMessage("#c", "hi there", ""); },
         {"FILTEREDPRIVMSG #c  :hi there\r\n"}},
        {"SendMessage extra",
         [](ChatClient& c) { c.SendMessage("#c", "hi", "x7"); },
         {"FILTEREDPRIVMSG #c x7 :hi\r\n"}},
        {"SendMessage 2000",
         [&](ChatClient& c) { c.SendMessage("#c", text2000, "x"); },
         {"FILTEREDPRIVMSG #c x :" + text2000 + "\r\n"}},
        {"SendMessage 4500", [&](ChatClient& c) { c.SendMessage("#c", text4500, "x"); },
         Pieces("FILTEREDPRIVMSG #c :", text4500, {2000, 2000, 500})},
        {"SendMessage UTF-8", [&](ChatClient& c) { c.SendMessage("#c", accented, ""); },
         Pieces("FILTEREDPRIVMSG #c :", accented, {1999, 1999, 5})},
        {"SendVicinityChat",
         [](ChatClient& c) { c.SendVicinityChat("v1", "v2", -3, "hello all"); },
         {"VICINITYCHAT v1 v2 -3 :hello all\r\n"}},
        {"EnforceChannels",
         [](ChatClient& c) {
             c.EnforceChannels("x", {"a", "#b"});
         },
         {"ENFORCECHANNELS x #a #b\r\n"}},
        {"EnforceChannels empty", [](ChatClient& c) { c.EnforceChannels("x", {}); }, {}},
        {"AddCookie",
         [](ChatClient& c) { c.AddCookie(1, "ck", -3, "Bob", 5, 6, "Bob Builder"); },
         {"ADDCOOKIE 1 ck -3 Bob 5 6 :Bob Builder\r\n"}},
        {"RemoveCookie", [](ChatClient& c) { c.RemoveCookie(42); }, {"REMOVECOOKIE 42\r\n"}},
        {"SendLog", [](ChatClient& c) { c.SendLog("client log text"); }, {"QVLOG client log text\r\n"}},
    };
    const int64_t sentBefore = m_Client->GetStatistics().Get(net::StatisticsInterface::e_MessagesSent);
    int64_t linesSent = 0;
    for (const CommandCase& test : cases)
    {
        test.call(*m_Client);
        EXPECT_EQ(LinesUntilMarker(), test.lines) << test.name;
        linesSent += static_cast<int64_t>(test.lines.size()) + 1; // and the marker
    }
    // Every line counts as one message sent.
    EXPECT_EQ(m_Client->GetStatistics().Get(net::StatisticsInterface::e_MessagesSent) - sentBefore, linesSent);
    EXPECT_EQ(m_Log.CountContaining("Sending: ENFORCECHANNELS x #a #b"), 1u);
}

TEST_P(ChatPeerTest, NeutralisesInjectionAttempts)
{
    const std::vector<CommandCase> cases = {
        {"line break in a channel", [](ChatClient& c) { c.Join("#a\r\nQUIT", ""); }, {}},
        {"line feed in a key", [](ChatClient& c) { c.Join("#a", "k\nQUIT"); }, {}},
        {"blank in a channel", [](ChatClient& c) { c.Join("#a b", ""); }, {}},
        {"leading colon", [](ChatClient& c) { c.Part(":#a"); }, {}},
        {"zero byte in a nick", [](ChatClient& c) { c.Op("#a", String(std::string("al\0x", 4))); }, {}},
        {"blank in a mode argument", [](ChatClient& c) { c.SetMode("#a", "+o", "al bo"); }, {}},
        {"blank in a message target", [](ChatClient& c) { c.SendMessage("#c x", "hi", ""); }, {}},
        {"blank in the extra", [](ChatClient& c) { c.SendMessage("#c", "hi", "a b"); }, {}},
        {"blank in an enforced channel",
         [](ChatClient& c) {
             c.EnforceChannels("x", {"a", "b c"});
         },
         {}},
        {"blank in a cookie", [](ChatClient& c) { c.AddCookie(1, "c k", 3, "Bob", 5, 6, "B"); }, {}},
        {"line break in a kick reason",
         [](ChatClient& c) { c.Kick("#c", "bob", "bye\r\nQUIT :x"); },
         {"KICK #c bob :byeQUIT :x\r\n"}},
        {"zero byte and line feed in a topic",
         [](ChatClient& c) { c.SetTopic("#c", String(std::string("a\0b\nc", 5))); },
         {"TOPIC #c :abc\r\n"}},
        {"line break in a message",
         [](ChatClient& c) { c.SendMessage("#c", "hi\r\nPRIVMSG #x :spam", ""); },
         {"FILTEREDPRIVMSG #c  :hiPRIVMSG #x :spam\r\n"}},
        {"line break in a ping token", [](ChatClient& c) { c.Pong("a\r\nQUIT", ""); }, {"PONG :aQUIT\r\n"}},
        {"line break in a log text", [](ChatClient& c) { c.SendLog("l\r\nQUIT"); }, {"QVLOG lQUIT\r\n"}},
    };
    for (const CommandCase& test : cases)
    {
        test.call(*m_Client);
        EXPECT_EQ(LinesUntilMarker(), test.lines) << test.name;
    }
    EXPECT_EQ(m_Log.CountContaining("Not sending "), 10u);
    EXPECT_EQ(m_Log.CountContaining("Not sending JOIN: a parameter holds a blank, a line break, a zero byte or a "
                                    "leading colon"),
              3u);
}

struct ServerCase
{
    std::string line;
    std::vector<std::string> events;
};

TEST_P(ChatPeerTest, TurnsServerLinesIntoSignals)
{
    const std::vector<ServerCase> cases = {
        {":a!b@1.2.3 PRIVMSG #room :hello world\r\n", {"Message(1.2.3|a|#room|hello world|0)"}},
        {":a!b@1.2.3 VICINITYCHAT v1 -4 :near text\r\n", {"VicinityChat(1.2.3|v1|near text|-4)"}},
        {":n!u@h INVITE Bob #c\r\n", {"Invited(h|n|Bob|#c)"}},
        {":bob!u@h JOIN :#c\r\n", {"JoinedChannel(#c)"}},
        {":Bobby!u@h JOIN :#c\r\n", {}},
        {":alice!u@h JOIN #c\r\n", {}},
        {":BOB!u@h PART #c\r\n", {"LeftChannel(#c)"}},
        {":Bo!u@h PART #c\r\n", {}},
        {":op!u@h KICK #c bob :x\r\n", {}},
        {":op!u@h KICK #c Bob :x\r\n", {"LeftChannel(#c)"}},
        {":s MODE Bob +o\r\n", {"Operator()"}},
        {":s MODE bob +o\r\n", {"Operator()"}},
        {":s MODE Bob +ov\r\n", {}},
        {":s MODE Bobby +o\r\n", {}},
        {":s 001 Bob :Welcome to chat\r\n", {"Welcome(Welcome to chat)"}},
        {":s 401 Bob zed :No such nick\r\n", {"NoSuchNick(zed)"}},
        {":s 353 Bob = #c :@Bob alice +carol\r\n", {"Names(#c|@Bob,alice,+carol)"}},
        {":s 366 Bob #c :End\r\n", {"EndOfNames(#c)"}},
        {":n!u@h TOPIC #c :fresh\r\n", {"Topic(h|n|#c|fresh)"}},
        {":s 332 Bob #c :old topic\r\n", {"Topic(|s|#c|old topic)"}},
        {":s NOTICE Bob :hi\r\n", {}},
        {"ERROR :bye now\r\n", {}},
        {":s 999 Bob x\r\n", {}},
    };
    for (const ServerCase& test : cases)
        EXPECT_EQ(EventsOf(test.line), test.events) << test.line;
    // Several lines in one write each count.
    EXPECT_EQ(EventsOf(":s 001 Bob :a\r\n:s 401 Bob b :x\r\n"),
              (std::vector<std::string>{"Welcome(a)", "NoSuchNick(b)"}));
}

TEST_P(ChatPeerTest, AnswersPing)
{
    ServerSends("PING :srv1\r\n");
    EXPECT_EQ(NextLine(), "PONG :srv1\r\n");
    ServerSends(":irc.test PING :tok en\r\n");
    EXPECT_EQ(NextLine(), "PONG :tok en\r\n");
}

TEST_P(ChatPeerTest, KeepsPasswordsAndCookiesOutOfTheLog)
{
    m_Client->AddCookie(1, "c00kie-xyz", 2, "Bob", 3, 4, "Bob Builder");
    m_Client->RemoveCookie(987654321);
    EXPECT_EQ(NextLine(), "ADDCOOKIE 1 c00kie-xyz 2 Bob 3 4 :Bob Builder\r\n");
    EXPECT_EQ(NextLine(), "REMOVECOOKIE 987654321\r\n");
    EXPECT_EQ(m_Log.CountContaining(k_Password), 0u);
    EXPECT_EQ(m_Log.CountContaining("c00kie-xyz"), 0u);
    EXPECT_EQ(m_Log.CountContaining("987654321"), 0u);
    EXPECT_EQ(m_Log.CountContaining("out:PASS (hidden)"), 1u);
    EXPECT_EQ(m_Log.CountContaining("out:ADDCOOKIE (hidden)"), 1u);
    EXPECT_EQ(m_Log.CountContaining("and is registering with nick: Bob, user: bobuser, real: Bob Builder"), 1u);
}

TEST_P(ChatPeerTest, DisconnectsOnceThePeerCloses)
{
    m_Peer->Command("quit");
    ASSERT_TRUE(nettest::DrainUntil(*m_Client, [&] { return m_Events->m_Disconnected == 1; }));
    EXPECT_FALSE(m_Client->IsConnected());
    // Commands on a closed link go nowhere and break nothing.
    m_Client->Join("#late", "");
}

INSTANTIATE_TEST_SUITE_P(Compression, ChatPeerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zlib" : "Plain"; });

TEST(ChatClientTest, SignInWithoutNickOrUserAssertsAndStillSends)
{
    nettest::PythonPeer peer({PAVO_CHAT_TESTS_DIR "/ChatPeer.py"});
    const std::optional<std::string> port = peer.ReadLine();
    ASSERT_TRUE(port && port->rfind("port ", 0) == 0);
    testsupport::AssertSink asserts;
    ChatClient client(false);
    chattest::ClientLog events(client);
    client.SetServerAddress(String("127.0.0.1:" + port->substr(5)));
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(nettest::DrainUntil(client, [&] { return events.m_Connected == 1; }));
    for (const char* expected : {"PASS :\r\n", "NICK \r\n", "USER  ignore ignore :\r\n"})
    {
        std::optional<std::string> report;
        do
            report = peer.ReadLine();
        while (report && report->rfind("line ", 0) != 0);
        ASSERT_TRUE(report);
        EXPECT_EQ(FromHex(report->substr(5)), expected);
    }
    EXPECT_EQ(asserts.CountContaining("!m_Nick.empty()"), 1u);
    EXPECT_EQ(asserts.CountContaining("!m_User.empty()"), 1u);

    client.AddCookie(1, "c", 2, "", 3, 4, "");
    EXPECT_EQ(asserts.CountContaining("!nick.empty()"), 1u);
    EXPECT_EQ(asserts.CountContaining("!fullName.empty()"), 1u);
}

TEST(ChatClientTest, ServerAddressForms)
{
    struct AddressCase
    {
        const char* address;
        bool accepted;
        const char* logged;
    };
    const std::vector<AddressCase> cases = {
        {"localhost:7000", true, "ChatClient Connecting to localhost(7000)"},
        {"localhost:", true, "ChatClient Connecting to localhost()"},
        {"localhost:7000:1", true, "ChatClient Connecting to localhost(7000:1)"},
        {"::localhost:7000", true, "ChatClient Connecting to localhost(7000)"},
        {"localhost", false, "Not a valid Chatserver host: localhost"},
        {":7000", false, "Not a valid Chatserver host: :7000"},
        {"", false, "Not a valid Chatserver host: "},
    };
    for (const AddressCase& test : cases)
    {
        nettest::LogCapture log;
        ChatClient client(true);
        client.SetServerAddress(test.address);
        EXPECT_EQ(client.Connect(), test.accepted) << test.address;
        EXPECT_EQ(log.CountContaining(test.logged), 1u) << test.address;
        EXPECT_EQ(client.GetConnection() != nullptr, test.accepted) << test.address;
    }
}

TEST(ChatClientTest, RunRetriesTheConnectEveryThirtySeconds)
{
    nettest::LogCapture log;
    ChatClient client(false);
    TimeValue now(5, 0); // the network clock starts at zero with the process
    client.SetClock([&] { return now; });
    const std::vector<std::pair<int32_t, size_t>> steps = {{5, 1}, {20, 1}, {34, 1}, {35, 2}, {36, 2}, {66, 3}};
    for (const auto& [seconds, attempts] : steps)
    {
        now = TimeValue(seconds, 0);
        // A new text each time: the log drops repeated lines.
        client.SetServerAddress(String("nohost" + std::to_string(seconds)));
        client.Run();
        EXPECT_EQ(log.CountContaining("Not a valid Chatserver host: nohost"), attempts) << seconds;
    }
}

TEST(ChatClientTest, CompressionSettingDefaultsToOn)
{
    UniversalConfig_t::Clear();
    EXPECT_TRUE(ChatClient::ReadCompressionSetting());
    UniversalConfig_t::SetString("ChatCompression", "false");
    EXPECT_FALSE(ChatClient::ReadCompressionSetting());
    UniversalConfig_t::SetString("ChatCompression", "true");
    EXPECT_TRUE(ChatClient::ReadCompressionSetting());
    UniversalConfig_t::Destroy();
}

TEST(ChatClientTest, CommandsWithoutAConnectionAreDropped)
{
    ChatClient client(true);
    client.Join("#c", "");
    client.SendMessage("#c", std::string(5000, 'x'), "");
    EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_MessagesSent), 0);
}
} // namespace

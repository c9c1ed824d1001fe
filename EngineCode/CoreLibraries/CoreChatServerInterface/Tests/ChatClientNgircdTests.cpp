// The chat client against a real IRC server: ngircd in the foreground on a loopback port with a
// generated configuration, and a second user written in Python.

#include "EngineCode/CoreLibraries/CoreChatServerInterface/ChatClient.h"

#include "EngineCode/CoreLibraries/CoreChatServerInterface/Tests/ChatClientTestSupport.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
const char* const k_ServerPassword = "ngircd-Pw9";

std::string FindNgircd()
{
    for (const char* candidate : {"/usr/sbin/ngircd", "/usr/bin/ngircd", "/usr/local/sbin/ngircd"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return std::string();
}

// A free loopback port (closed again: the server binds it right after).
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// ngircd in the foreground (-n), ended with SIGTERM when the object dies.
class Ngircd
{
public:
    Ngircd(const std::string& binary, testsupport::TempDir& dir) : m_Port(FreePort())
    {
        const std::string config = dir.File("ngircd.conf");
        std::ofstream(config) << "[Global]\n"
                                 "Name = irc.pavo.test\n"
                                 "Info = Pavo test server\n"
                                 "AdminInfo1 = test\n"
                                 "AdminInfo2 = test\n"
                                 "AdminEMail = test@pavo.test\n"
                                 "Listen = 127.0.0.1\n"
                                 "Ports = "
                              << m_Port << "\nPassword = " << k_ServerPassword
                              << "\nMotdPhrase = hello\n"
                                 "[Limits]\n"
                                 "PingTimeout = 5\n"
                                 "MaxConnectionsIP = 0\n"
                                 "[Options]\n"
                                 "PAM = no\n"
                                 "Ident = no\n"
                                 "DNS = no\n";
        const std::string output = dir.File("ngircd.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> arguments = {binary, "-n", "-f", config};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_Pid > 0 && !Accepts(m_Port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_Ready = m_Pid > 0 && Accepts(m_Port);
    }
    ~Ngircd()
    {
        if (m_Pid > 0)
        {
            ::kill(m_Pid, SIGTERM);
            ::waitpid(m_Pid, nullptr, 0);
        }
    }
    Ngircd(const Ngircd&) = delete;
    Ngircd& operator=(const Ngircd&) = delete;

    bool IsReady() const { return m_Ready; }
    int GetPort() const { return m_Port; }

private:
    int m_Port;
    pid_t m_Pid = -1;
    bool m_Ready = false;
};

// Processes the client's queue as a frame loop would until `done` holds or the time is up.
bool Pump(ChatClient& client, const std::function<bool()>& done, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        client.Run();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ChatClientNgircdTest, SignsInJoinsChatsAndAnswersPing)
{
    const std::string binary = FindNgircd();
    if (binary.empty())
        GTEST_SKIP() << "ngircd is not installed";
    testsupport::TempDir dir;
    nettest::LogCapture log;
    Ngircd server(binary, dir);
    ASSERT_TRUE(server.IsReady());
    const std::string port = std::to_string(server.GetPort());

    ChatClient client(false);
    chattest::ClientLog events(client);
    client.SetLoginInfo(k_ServerPassword, "Bob", "bob", "Bob Builder");
    client.SetServerAddress(String("127.0.0.1:" + port));
    // Run makes the first attempt at once.
    ASSERT_TRUE(Pump(client, [&] { return !events.m_Events.empty() && events.m_Events[0].rfind("Welcome(", 0) == 0; }))
        << ::testing::PrintToString(events.m_Events) << testsupport::ReadWholeFile(dir.File("ngircd.out"));
    EXPECT_EQ(events.m_Events[0], "Welcome(Welcome to the Internet Relay Network Bob!~bob@127.0.0.1)");

    client.Join("#pavo", "");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("EndOfNames(#pavo)"); }));
    EXPECT_TRUE(events.Has("JoinedChannel(#pavo)"));
    EXPECT_TRUE(events.Has("Names(#pavo|@Bob)"));

    nettest::PythonPeer alice({PAVO_CHAT_TESTS_DIR "/ChatUser.py", port, "alice", k_ServerPassword, "#pavo"});
    ASSERT_TRUE(alice.WaitFor("joined"));
    alice.Command("say hello from alice");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("Message(127.0.0.1|alice|#pavo|hello from alice|0)"); }));

    client.SetTopic("#pavo", "a fresh topic");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("Topic(127.0.0.1|Bob|#pavo|a fresh topic)"); }));
    client.RequestTopic("#pavo");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("Topic(|irc.pavo.test|#pavo|a fresh topic)"); }));

    events.m_Events.clear();
    client.RequestNames("#pavo");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("EndOfNames(#pavo)"); }));
    EXPECT_TRUE(events.Has("Names(#pavo|@Bob,alice)") || events.Has("Names(#pavo|alice,@Bob)"))
        << ::testing::PrintToString(events.m_Events);

    // The server pings a quiet client after five seconds; the answer keeps the link up.
    ASSERT_TRUE(Pump(
        client, [&] { return log.CountContaining("out:PONG :irc.pavo.test") != 0; }, 30));
    EXPECT_EQ(log.CountContaining("in : PING :irc.pavo.test"), 1u);
    alice.Command("say still here");
    ASSERT_TRUE(Pump(client, [&] { return events.Has("Message(127.0.0.1|alice|#pavo|still here|0)"); }));
    EXPECT_TRUE(client.IsConnected());

    EXPECT_EQ(log.CountContaining(k_ServerPassword), 0u);
    EXPECT_EQ(log.CountContaining("out:PASS (hidden)"), 1u);
    alice.Command("quit");
}
} // namespace

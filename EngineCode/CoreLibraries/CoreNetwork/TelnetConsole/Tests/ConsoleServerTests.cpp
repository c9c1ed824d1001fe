#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleServer.h"

#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/Tests/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

using consoletest::ConsoleRecorder;
using consoletest::k_Prompt;
using consoletest::k_Welcome;

void SetDeveloperUniverse(bool on)
{
    UniversalConfig_t::ResetCachesForTesting();
    UniversalConfig_t::SetString("IsDeveloperUniverse", on ? "true" : "false");
}

// Runs `frame` until `done` holds (true) or ten seconds passed (false).
bool RunFramesUntil(const std::function<void()>& frame, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        frame();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A telnet-style user: a plain blocking socket on the loopback interface.
class LineClient
{
public:
    explicit LineClient(uint16_t port)
    {
        m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_Connected = ::connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~LineClient() { ::close(m_Socket); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool IsConnected() const { return m_Connected; }
    void Send(const std::string& text)
    {
        ASSERT_EQ(::send(m_Socket, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    // Reads whatever has arrived; false once the server closed the connection.
    bool Poll()
    {
        pollfd descriptor{m_Socket, POLLIN, 0};
        while (::poll(&descriptor, 1, 0) > 0)
        {
            char chunk[4096];
            const ssize_t got = ::recv(m_Socket, chunk, sizeof(chunk), 0);
            if (got <= 0)
            {
                m_Closed = true;
                return false;
            }
            m_Received.append(chunk, static_cast<size_t>(got));
        }
        return !m_Closed;
    }

    // Runs server frames until exactly `expected` has arrived (and takes it).
    std::string Expect(telnet::ConsoleServer& server, size_t bytes)
    {
        RunFramesUntil(
            [&]
            {
                server.Process();
                Poll();
            },
            [&] { return m_Received.size() >= bytes || m_Closed; });
        std::string taken = m_Received.substr(0, bytes);
        m_Received.erase(0, taken.size());
        return taken;
    }

    bool WaitClosed(telnet::ConsoleServer& server)
    {
        return RunFramesUntil(
            [&]
            {
                server.Process();
                Poll();
            },
            [&] { return m_Closed; });
    }

    std::string m_Received;

private:
    int m_Socket = -1;
    bool m_Connected = false;
    bool m_Closed = false;
};

class ConsoleServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        consoletest::RegisterEcho();
        SetDeveloperUniverse(true);
        ASSERT_TRUE(m_Server.Start(0));
        m_Port = m_Server.GetListenPort();
    }
    void TearDown() override { SetDeveloperUniverse(false); }

    std::string Ask(LineClient& client, const std::string& line, const std::string& answer)
    {
        client.Send(line);
        return client.Expect(m_Server, answer.size());
    }

    telnet::ConsoleServer m_Server;
    uint16_t m_Port = 0;
};

TEST(ConsoleServerUniverse, ListensOnlyInDeveloperUniverses)
{
    SetDeveloperUniverse(false);
    telnet::ConsoleServer server;
    EXPECT_FALSE(server.Start(0));
    EXPECT_FALSE(server.IsListening());
}

TEST_F(ConsoleServerTest, AnswersALoopbackUserWithTheConsoleTexts)
{
    LineClient client(m_Port);
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(client.Expect(m_Server, k_Welcome.size() + k_Prompt.size()), k_Welcome + k_Prompt);
    EXPECT_EQ(m_Server.GetConsoleCount(), 1u);

    const std::string unknown = "Unknown command 'nope'" + k_Prompt;
    EXPECT_EQ(Ask(client, "nope\r\n", unknown), unknown);
    EXPECT_EQ(Ask(client, "hello\r\n", k_Welcome + k_Prompt), k_Welcome + k_Prompt);
    const std::string help = "List of commands\r\n"
                             "bye                  Closes the connection\r\n"
                             "echo                 Writes its arguments back\r\n"
                             "                     one per line\r\n"
                             "hello                Prints the welcome message\r\n"
                             "help                 Displays the help list\r\n"
                             "settimeout           Sets the idle timeout in seconds\r\n" +
                             k_Prompt;
    EXPECT_EQ(Ask(client, "help\r\n", help), help);
    // A line split over two sends is one line.
    client.Send("ec");
    EXPECT_EQ(Ask(client, "ho a\r\n", "echo\r\na\r\n" + k_Prompt), "echo\r\na\r\n" + k_Prompt);

    client.Send("bye\r\n");
    EXPECT_TRUE(client.WaitClosed(m_Server));
    EXPECT_EQ(client.m_Received, "");
    EXPECT_EQ(m_Server.GetConsoleCount(), 0u);
}

TEST_F(ConsoleServerTest, EachConnectionHasItsOwnConsole)
{
    LineClient first(m_Port);
    LineClient second(m_Port);
    const size_t greeting = k_Welcome.size() + k_Prompt.size();
    ASSERT_EQ(first.Expect(m_Server, greeting), k_Welcome + k_Prompt);
    ASSERT_EQ(second.Expect(m_Server, greeting), k_Welcome + k_Prompt);
    ASSERT_TRUE(RunFramesUntil([&] { m_Server.Process(); }, [&] { return m_Server.GetConsoleCount() == 2; }));

    // End of transmission closes only the first user's console.
    first.Send(std::string(1, '\x04'));
    EXPECT_TRUE(first.WaitClosed(m_Server));
    EXPECT_EQ(m_Server.GetConsoleCount(), 1u);
    EXPECT_EQ(Ask(second, "hello\r\n", k_Welcome + k_Prompt), k_Welcome + k_Prompt);
}

TEST_F(ConsoleServerTest, ADisconnectedUserDropsItsConsole)
{
    {
        LineClient client(m_Port);
        ASSERT_EQ(client.Expect(m_Server, k_Welcome.size() + k_Prompt.size()), k_Welcome + k_Prompt);
    }
    EXPECT_TRUE(RunFramesUntil([&] { m_Server.Process(); }, [&] { return m_Server.GetConsoleCount() == 0; }));
}

// ---- relaying to another console server -------------------------------------------------------

class ConsoleForwardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::optional<std::string> line = m_Peer.ReadLine();
        ASSERT_TRUE(line && line->rfind("port ", 0) == 0);
        m_Target = "127.0.0.1:" + line->substr(5);
    }

    void StartForward()
    {
        m_Recorder.m_Console->StartForward(String(m_Target));
        ASSERT_TRUE(m_Recorder.m_Console->IsForwarding());
        ASSERT_TRUE(m_Peer.WaitFor("connected"));
    }

    // Runs frames of the relay until the recorded output ends with `text`.
    bool WaitForOutput(const std::string& text)
    {
        return RunFramesUntil([&] { m_Recorder.m_Console->ProcessForward(); },
                              [&]
                              {
                                  const std::string all = m_Recorder.Output();
                                  return all.size() >= text.size() &&
                                         all.compare(all.size() - text.size(), text.size(), text) == 0;
                              });
    }

    nettest::PythonPeer m_Peer{{PAVO_FORWARD_PEER_SCRIPT}};
    ConsoleRecorder m_Recorder;
    std::string m_Target;
};

TEST_F(ConsoleForwardTest, RelaysLinesUnchangedAndShowsTheAnswers)
{
    StartForward();
    EXPECT_FALSE(m_Recorder.m_Console->ProcessLine(String("hello there\r\n")));
    EXPECT_TRUE(m_Peer.WaitFor("line hello there"));
    EXPECT_TRUE(WaitForOutput("far:hello there\r\n"));
    EXPECT_EQ(m_Recorder.Output(), "far:hello there\r\n");

    // "killfwd" ends the relay at once; the console answers locally again.
    EXPECT_TRUE(m_Recorder.m_Console->ProcessLine(String("killfwd\r\n")));
    EXPECT_FALSE(m_Recorder.m_Console->IsForwarding());
    EXPECT_TRUE(m_Peer.WaitFor("closed"));
    m_Recorder.m_Output.clear();
    EXPECT_TRUE(m_Recorder.m_Console->ProcessLine(String("hello\r\n")));
    EXPECT_EQ(m_Recorder.Output(), k_Welcome + k_Prompt);
}

TEST_F(ConsoleForwardTest, EndFromTheFarSideEndsTheRelayWithAPrompt)
{
    StartForward();
    EXPECT_FALSE(m_Recorder.m_Console->ProcessLine(String("end\r\n")));
    EXPECT_TRUE(WaitForOutput(k_Prompt));
    EXPECT_EQ(m_Recorder.Output(), k_Prompt);
    EXPECT_FALSE(m_Recorder.m_Console->IsForwarding());
    EXPECT_TRUE(m_Recorder.m_Console->IsRunning());
}

TEST_F(ConsoleForwardTest, FarSideDisconnectionEndsTheRelayWithAPrompt)
{
    StartForward();
    EXPECT_FALSE(m_Recorder.m_Console->ProcessLine(String("close\r\n")));
    EXPECT_TRUE(WaitForOutput(k_Prompt));
    EXPECT_FALSE(m_Recorder.m_Console->IsForwarding());
    EXPECT_TRUE(m_Recorder.m_Console->IsRunning());
}

TEST_F(ConsoleForwardTest, EndOfTransmissionIsPassedOnBeforeClosing)
{
    StartForward();
    EXPECT_FALSE(m_Recorder.m_Console->ProcessLine(String(std::string(1, '\x04'))));
    EXPECT_EQ(m_Recorder.m_Closed, 1);
    EXPECT_TRUE(m_Peer.WaitFor("eot"));
}

TEST(ConsoleForward, FailedConnectLeavesTheConsoleAsItWas)
{
    ConsoleRecorder recorder;
    // A port nobody listens on: bind one, learn its number and close it again.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);

    recorder.m_Console->StartForward(String("127.0.0.1:" + std::to_string(ntohs(address.sin_port))));
    EXPECT_FALSE(recorder.m_Console->IsForwarding());
    EXPECT_EQ(recorder.Output(), "");
    EXPECT_TRUE(recorder.m_Console->ProcessLine(String("hello\r\n")));
    EXPECT_EQ(recorder.Output(), k_Welcome + k_Prompt);
}
} // namespace

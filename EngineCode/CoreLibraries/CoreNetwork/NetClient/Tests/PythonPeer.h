#pragma once
// Runs one Python peer script with pipes on its standard input and output, for tests that talk
// to an independent implementation over loopback. Lines are read with a time limit; the process
// is ended when the object dies. Needs python3 on the PATH.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nettest
{
class PythonPeer
{
public:
    explicit PythonPeer(const std::vector<std::string>& arguments)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {"python3", "-u"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_Pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_In = in[1];
        m_Out = out[0];
    }
    ~PythonPeer()
    {
        if (m_In >= 0)
            ::close(m_In);
        if (m_Pid > 0)
        {
            ::kill(m_Pid, SIGTERM);
            ::waitpid(m_Pid, nullptr, 0);
        }
        if (m_Out >= 0)
            ::close(m_Out);
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool IsRunning() const { return m_Pid > 0; }

    // The next line without its end, or nothing when none came within the time.
    std::optional<std::string> ReadLine(int timeoutMs = 10000)
    {
        for (;;)
        {
            const size_t end = m_Buffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = m_Buffer.substr(0, end);
                m_Buffer.erase(0, end + 1);
                return line;
            }
            pollfd descriptor{m_Out, POLLIN, 0};
            if (::poll(&descriptor, 1, timeoutMs) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(m_Out, chunk, sizeof(chunk));
            if (got <= 0)
                return std::nullopt;
            m_Buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    // Reads lines until one equals `expected`; false when the stream ends or times out first.
    bool WaitFor(const std::string& expected, int timeoutMs = 10000)
    {
        while (std::optional<std::string> line = ReadLine(timeoutMs))
            if (*line == expected)
                return true;
        return false;
    }

    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(m_In, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    std::string m_Buffer;
};
} // namespace nettest

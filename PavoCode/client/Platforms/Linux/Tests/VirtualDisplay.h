#pragma once
// Test helper: a display for tests that need real windows. When DISPLAY is not set it starts a
// private Xvfb (1280 x 1024, no TCP, no reset), lets Xvfb choose a free display number (-displayfd), sets
// DISPLAY, SDL_VIDEODRIVER=x11 and no session bus, and stops the server at the end. Register it
// once per test program with ::testing::AddGlobalTestEnvironment; IsAvailable says whether a
// display exists.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testsupport
{
class VirtualDisplay : public ::testing::Environment
{
public:
    static bool IsAvailable() { return std::getenv("DISPLAY") != nullptr; }

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // No session bus for tests: D-Bus would otherwise try to launch one for the display (and
        // keep what it allocated for that).
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        if (IsAvailable())
            return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The display number arrives on descriptor 3 of the server.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* const arguments[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                                   const_cast<char*>("-screen"), const_cast<char*>("0"),
                                   const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                                   const_cast<char*>("tcp"),
                                   // A server that resets when its last client leaves refuses
                                   // the next test's window system for a moment.
                                   const_cast<char*>("-noreset"), nullptr};
        const int spawned = posix_spawnp(&m_Server, "Xvfb", &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0)
        {
            m_Server = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override
    {
        if (m_Server <= 0)
            return;
        kill(m_Server, SIGTERM);
        int status = 0;
        waitpid(m_Server, &status, 0);
        m_Server = 0;
    }

private:
    pid_t m_Server = 0;
};
} // namespace testsupport

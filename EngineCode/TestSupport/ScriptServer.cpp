#include "EngineCode/TestSupport/ScriptServer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace testsupport
{
ScriptServer::ScriptServer(const std::string& script, const std::string& portFile, std::vector<std::string> arguments)
{
    std::vector<std::string> args = {"python3", script, portFile};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_Pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
    {
        m_Pid = -1;
        return;
    }
    for (int i = 0; i < 200 && m_Port == 0; ++i)
    {
        std::ifstream in(portFile);
        if (!(in >> m_Port))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ScriptServer::~ScriptServer()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
}
} // namespace testsupport

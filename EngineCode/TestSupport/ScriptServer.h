#pragma once
// Test helper: runs a Python server script as `python3 <script> <port file> <arguments...>`.
// The script writes the port it listens on to the port file once it accepts connections; the
// constructor waits up to ten seconds for that file. The process is killed when the object dies.
// Needs python3 on the PATH. Not thread-safe; one owner.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport
{
class ScriptServer
{
public:
    ScriptServer(const std::string& script, const std::string& portFile, std::vector<std::string> arguments);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // The port the script reported, 0 when it could not be started or did not report in time.
    int Port() const { return m_Port; }

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
};
} // namespace testsupport

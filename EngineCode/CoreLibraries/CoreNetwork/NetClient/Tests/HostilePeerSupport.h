#pragma once
// What the hostile-peer tests of the network bases share: the process's resident memory, whether
// a sanitizer build runs (its allocator makes the memory figure meaningless), and a frame loop
// that keeps draining a base while a peer process works.

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace nettest
{
// VmRSS of this process in bytes, from /proc/self/status (0 when unreadable).
inline uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

constexpr uint64_t k_AttackMemoryAllowance = 64ull * 1024 * 1024;

constexpr bool IsSanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// Drains `base` as a frame loop would until the peer prints `expected` (true) or a minute
// passed (false); the other lines are dropped.
template <typename Base> bool DrainUntilPeerSays(Base& base, PythonPeer& peer, const std::string& expected)
{
    for (int polls = 0; polls < 60000; ++polls)
    {
        base.ProcessMessageQueue(1000000, 0);
        if (std::optional<std::string> line = peer.ReadLine(1))
        {
            if (*line == expected)
                return true;
        }
    }
    return false;
}
} // namespace nettest

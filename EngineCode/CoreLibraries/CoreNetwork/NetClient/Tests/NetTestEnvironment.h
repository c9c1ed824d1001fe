#pragma once
// Test helpers of the network bases: the "Network" thread for a whole test program, and a frame
// loop that drains a base until a condition holds.

#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace nettest
{
// Runs the process-wide IO service on one "Network" thread for the whole test program.
class NetworkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { net::NetworkReactor::GetInstance().AddWorker(); }
    void TearDown() override { net::NetworkReactor::GetInstance().Stop(); }
};

// Calls ProcessMessageQueue of `base` as a frame loop would until `done` holds (true) or ten
// seconds passed (false).
template <typename Base, typename Done> bool DrainUntil(Base& base, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        base.ProcessMessageQueue(1000000, 0);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
} // namespace nettest

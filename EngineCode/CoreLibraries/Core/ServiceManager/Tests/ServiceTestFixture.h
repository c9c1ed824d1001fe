#pragma once
// The service manager tests' fixture: a log that keeps every line (without its time prefix) and
// a global context emptied before and after each test.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace servicetests
{
class ServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseAll();
        testservices::Events().clear();
        m_Log = std::make_unique<testsupport::CapturedLog>(dbCODEWARNING);
    }
    void TearDown() override
    {
        CloseAll();
        m_Log.reset();
        testservices::Events().clear();
    }
    static void CloseAll()
    {
        ServiceManager::GetGlobalServiceContext()->ClosedownFrom(&typeid(servicemanager::ClosedownAllDummyType));
    }
    // The captured lines without their time prefix and line break, then cleared; the assertion
    // handler's own lines are left out, and the stage timing lines unless asked for.
    std::vector<std::string> TakeLines(bool withTiming = false)
    {
        std::vector<std::string> kept;
        for (std::string line : m_Log->Take())
        {
            const size_t prefixEnd = line.find("] ", line.find("[SGID:"));
            if (prefixEnd != std::string::npos)
                line = line.substr(prefixEnd + 2);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            if (line.find("Asserts - ") != std::string::npos)
                continue;
            if (withTiming || line.find("IMPORTANT: Initialisation") != 0)
                kept.push_back(line);
        }
        return kept;
    }
    static ServiceManager::ServiceContext* Global() { return ServiceManager::GetGlobalServiceContext(); }
    template <typename T> static bool IsAlive() { return Global()->GetServiceInstance(&typeid(T)) != nullptr; }

    std::unique_ptr<testsupport::CapturedLog> m_Log;
};
} // namespace servicetests

#pragma once
// The service manager tests' fixture: a log that keeps every line (without its time prefix) and
// a global context emptied before and after each test.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace servicetests
{
class CapturingAppender final : public zrDebugInternals::LogAppender
{
public:
    explicit CapturingAppender(std::vector<std::string>* lines) : m_Lines(lines) {}
    void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
    {
        std::string line = text;
        const size_t prefixEnd = line.find("] ", line.find("[SGID:"));
        if (prefixEnd != std::string::npos)
            line = line.substr(prefixEnd + 2);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        m_Lines->push_back(line);
    }
    void Flush() override {}

private:
    std::vector<std::string>* m_Lines;
};

class ServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseAll();
        testservices::Events().clear();
        dbInit(0, false);
        dbSetEnabled(true);
        dbAddAppender(new CapturingAppender(&m_Lines));
    }
    void TearDown() override
    {
        CloseAll();
        dbShutdown();
        testservices::Events().clear();
    }
    static void CloseAll()
    {
        ServiceManager::GetGlobalServiceContext()->ClosedownFrom(&typeid(servicemanager::ClosedownAllDummyType));
    }
    // The captured lines, then cleared; the assertion handler's own lines are left out, and the
    // stage timing lines unless asked for.
    std::vector<std::string> TakeLines(bool withTiming = false)
    {
        std::vector<std::string> kept;
        for (const std::string& line : m_Lines)
        {
            if (line.find("Asserts - ") != std::string::npos)
                continue;
            if (withTiming || line.find("IMPORTANT: Initialisation") != 0)
                kept.push_back(line);
        }
        m_Lines.clear();
        return kept;
    }
    static ServiceManager::ServiceContext* Global() { return ServiceManager::GetGlobalServiceContext(); }
    template <typename T> static bool IsAlive() { return Global()->GetServiceInstance(&typeid(T)) != nullptr; }

    std::vector<std::string> m_Lines;
};
} // namespace servicetests

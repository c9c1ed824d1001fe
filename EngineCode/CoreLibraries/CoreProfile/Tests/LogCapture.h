#pragma once
// Collects every log line written while it lives, with all levels and categories let through.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace profiletest
{
class LogCapture
{
public:
    LogCapture() : m_Lines(std::make_shared<std::vector<std::string>>())
    {
        dbInit(0, false);
        dbSetEnabled(true);
        dbSetOutputModeExclusive();
        dbClearCategories();
        dbSetThresholdLevel(0);
        dbAddAppender(new Appender(m_Lines));
    }
    ~LogCapture() { dbShutdown(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return *m_Lines; }
    size_t CountContaining(const std::string& text) const
    {
        return static_cast<size_t>(std::count_if(m_Lines->begin(), m_Lines->end(), [&](const std::string& line)
                                                 { return line.find(text) != std::string::npos; }));
    }

private:
    class Appender final : public zrDebugInternals::LogAppender
    {
    public:
        explicit Appender(std::shared_ptr<std::vector<std::string>> lines) : m_Lines(std::move(lines)) {}
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override { m_Lines->push_back(text); }
        void Flush() override {}

    private:
        std::shared_ptr<std::vector<std::string>> m_Lines;
    };
    std::shared_ptr<std::vector<std::string>> m_Lines;
};
} // namespace profiletest

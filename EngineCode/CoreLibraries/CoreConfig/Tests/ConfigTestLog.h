#pragma once
// Test helper: brings the log up with every level passing and records each line, so that a test
// can check the exact messages the configuration code logs. One per test; shuts the log down.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace configtest
{
class CapturedLog
{
public:
    CapturedLog() : m_Lines(std::make_shared<Lines>())
    {
        dbInit(0, false);
        dbSetEnabled(true);
        dbSetThresholdLevel(dbINFO0);
        dbAddAppender(new Appender(m_Lines));
    }
    ~CapturedLog() { dbShutdown(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Lines containing `text`.
    size_t Count(const std::string& text)
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        size_t count = 0;
        for (const std::string& line : m_Lines->lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    struct Lines
    {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    class Appender final : public zrDebugInternals::LogAppender
    {
    public:
        explicit Appender(std::shared_ptr<Lines> lines) : m_Lines(std::move(lines)) {}
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
        {
            std::lock_guard<std::mutex> guard(m_Lines->lock);
            m_Lines->lines.emplace_back(text);
        }
        void Flush() override {}

    private:
        std::shared_ptr<Lines> m_Lines;
    };
    std::shared_ptr<Lines> m_Lines;
};
} // namespace configtest

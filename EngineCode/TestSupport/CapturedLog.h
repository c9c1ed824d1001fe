#pragma once
// Test helper: brings the log up with every category let through from `thresholdLevel` (every
// level unless told), records each line written while it lives, and shuts the log down at the
// end. One per test. The appender may be called from any thread; the queries may be made from any
// thread.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport
{
class CapturedLog
{
public:
    explicit CapturedLog(int32_t thresholdLevel = dbINFO0) : m_Lines(std::make_shared<Lines_>())
    {
        dbInit(0, false);
        dbSetEnabled(true);
        dbSetOutputModeExclusive();
        dbClearCategories();
        dbSetThresholdLevel(thresholdLevel);
        dbAddAppender(new Appender(m_Lines));
    }
    ~CapturedLog() { dbShutdown(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The lines not taken yet, in the order they were written.
    std::vector<std::string> Lines() const
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        return m_Lines->lines;
    }
    // The lines not taken yet; later queries see only what is written after.
    std::vector<std::string> Take()
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        std::vector<std::string> taken;
        taken.swap(m_Lines->lines);
        return taken;
    }
    // Lines (not taken yet) containing `text`.
    size_t Count(const std::string& text) const
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        size_t count = 0;
        for (const std::string& line : m_Lines->lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    size_t CountContaining(const std::string& text) const { return Count(text); }
    // Lines (not taken yet) containing `text`, in the order they were written.
    std::vector<std::string> Containing(const std::string& text) const
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        std::vector<std::string> found;
        for (const std::string& line : m_Lines->lines)
        {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    struct Lines_
    {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    class Appender final : public zrDebugInternals::LogAppender
    {
    public:
        explicit Appender(std::shared_ptr<Lines_> lines) : m_Lines(std::move(lines)) {}
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
        {
            std::lock_guard<std::mutex> guard(m_Lines->lock);
            m_Lines->lines.emplace_back(text);
        }
        void Flush() override {}

    private:
        std::shared_ptr<Lines_> m_Lines;
    };
    std::shared_ptr<Lines_> m_Lines;
};
} // namespace testsupport

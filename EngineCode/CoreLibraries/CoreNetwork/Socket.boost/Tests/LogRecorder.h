#pragma once
// Records the log lines written while an instance lives (innermost live recorder wins).

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace sockettests
{
class LogRecorder
{
public:
    LogRecorder()
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            dbInit(0, false);
            dbAddAppender(new Appender);
        }
        std::lock_guard<std::mutex> lock(Lock());
        m_Previous = Current();
        Current() = this;
    }
    ~LogRecorder()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Current() = m_Previous;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Lines that contain `text`.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Lock());
        int count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return m_Lines;
    }

private:
    class Appender : public zrDebugInternals::LogAppender
    {
    public:
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
        {
            std::lock_guard<std::mutex> lock(Lock());
            if (Current() != nullptr)
                Current()->m_Lines.emplace_back(text);
        }
        void Flush() override {}
    };

    static LogRecorder*& Current()
    {
        static LogRecorder* s_Current = nullptr;
        return s_Current;
    }
    static std::mutex& Lock()
    {
        static std::mutex s_Lock;
        return s_Lock;
    }

    LogRecorder* m_Previous = nullptr;
    std::vector<std::string> m_Lines;
};
} // namespace sockettests

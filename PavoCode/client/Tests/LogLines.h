#pragma once
// Records the log lines written while an instance lives. The appender is registered while the
// log has none of ours (the log owns it; a shutdown of the log deletes it) and forwards to the
// innermost live recorder.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <string>
#include <vector>

namespace clienttests
{
class LogLines
{
public:
    LogLines()
    {
        if (!Registered())
        {
            Registered() = true;
            dbAddAppender(new Appender);
        }
        m_Previous = Current();
        Current() = this;
    }
    ~LogLines() { Current() = m_Previous; }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    const std::vector<std::string>& Lines() const { return m_Lines; }

    // The number of lines holding `text`.
    size_t CountContaining(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // The word before `marker` in every line holding it, in order.
    std::vector<std::string> WordsBefore(const std::string& marker) const
    {
        std::vector<std::string> words;
        for (const std::string& line : m_Lines)
        {
            const size_t at = line.find(marker);
            if (at == std::string::npos)
                continue;
            const size_t space = line.rfind(' ', at == 0 ? 0 : at - 1);
            words.push_back(line.substr(space == std::string::npos ? 0 : space + 1,
                                        at - (space == std::string::npos ? 0 : space + 1)));
        }
        return words;
    }

private:
    class Appender : public zrDebugInternals::LogAppender
    {
    public:
        ~Appender() override { Registered() = false; }
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
        {
            if (LogLines* lines = Current())
                lines->m_Lines.emplace_back(text);
        }
        void Flush() override {}
    };

    static bool& Registered()
    {
        static bool s_Registered = false;
        return s_Registered;
    }
    static LogLines*& Current()
    {
        static LogLines* s_Current = nullptr;
        return s_Current;
    }

    std::vector<std::string> m_Lines;
    LogLines* m_Previous = nullptr;
};
} // namespace clienttests

#include "EngineCode/TestSupport/AssertSink.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <atomic>

namespace testsupport
{
namespace
{
std::atomic<AssertSink*> g_Active{nullptr};
// Every report continues: the sink answers for the user.
int32_t AnswerContinue() { return e_AssertAnswerContinue; }
} // namespace

AssertSink::AssertSink()
{
    g_Active.store(this);
    SetAssertObserver(&AssertSink::Observe);
    SetAssertAnswerCallback(&AnswerContinue);
}

AssertSink::~AssertSink()
{
    SetAssertObserver(nullptr);
    SetAssertAnswerCallback(nullptr);
    g_Active.store(nullptr);
}

void AssertSink::Observe(const char* expression, const char* file, int32_t line, uint32_t flags)
{
    AssertSink* sink = g_Active.load();
    if (sink == nullptr)
        return;
    AssertReport report{expression ? expression : "", file ? file : "", line, flags};
    std::lock_guard<std::mutex> lock(sink->m_Lock);
    sink->m_Reports.push_back(std::move(report));
}

std::vector<AssertReport> AssertSink::Reports() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Reports;
}

size_t AssertSink::Count() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Reports.size();
}

size_t AssertSink::CountContaining(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t n = 0;
    for (const AssertReport& r : m_Reports)
        if (r.expression.find(text) != std::string::npos)
            ++n;
    return n;
}

void AssertSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Reports.clear();
}
} // namespace testsupport

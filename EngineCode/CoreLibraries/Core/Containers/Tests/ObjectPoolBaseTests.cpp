#include "EngineCode/CoreLibraries/Core/Containers/ObjectPoolBase.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Records every log line while alive.
class LogLines
{
public:
    LogLines() : m_Lines(std::make_shared<Store>())
    {
        dbInit(0, false);
        dbSetEnabled(true);
        dbSetThresholdLevel(dbINFO0);
        dbAddAppender(new Appender(m_Lines));
    }
    ~LogLines() { dbShutdown(); }
    std::vector<std::string> Take()
    {
        dbFlushAppenders();
        std::lock_guard<std::mutex> guard(m_Lines->lock);
        std::vector<std::string> taken;
        taken.swap(m_Lines->lines);
        return taken;
    }

private:
    struct Store
    {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    class Appender : public zrDebugInternals::LogAppender
    {
    public:
        explicit Appender(std::shared_ptr<Store> store) : m_Store(std::move(store)) {}
        void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override
        {
            std::lock_guard<std::mutex> guard(m_Store->lock);
            m_Store->lines.emplace_back(text);
        }
        void Flush() override {}

    private:
        std::shared_ptr<Store> m_Store;
    };
    std::shared_ptr<Store> m_Lines;
};

// The smallest pool: one entry, its handle 1.
class TinyPool : public ObjectPoolBase
{
public:
    void* Get(Handle handle) override { return IsValid(handle) ? &m_Value : nullptr; }
    Handle Allocate() override
    {
        m_Live = true;
        return 1;
    }
    void Destroy(Handle handle) override { m_Live = m_Live && handle != 1; }
    bool IsValid(Handle handle) const override { return m_Live && handle == 1; }

private:
    int m_Value = 0;
    bool m_Live = false;
};

class OtherPool : public TinyPool
{
};

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}
} // namespace

TEST(ObjectPoolBase, RegistryFollowsThePoolsLifetimes)
{
    ASSERT_EQ(ObjectPoolBase::GetRegisteredCount(), 0u);
    LogLines log;
    {
        auto first = std::make_unique<TinyPool>();
        auto second = std::make_unique<OtherPool>();
        EXPECT_EQ(ObjectPoolBase::GetRegisteredCount(), 2u);
        EXPECT_EQ(first->GetPoolValue(), 0);
        second->Allocate();
        ObjectPoolBase::ReportLeaks();
        const auto lines = log.Take();
        EXPECT_EQ(CountContaining(lines, "ObjectPoolBase::ReportLeaks: Found pool '"), 2u);
        EXPECT_EQ(CountContaining(lines, "ObjectPoolBase::ReportLeaks: Found pool '(anonymous namespace)::TinyPool'"),
                  1u);
        EXPECT_EQ(CountContaining(lines, "ObjectPoolBase::ReportLeaks: Found pool '(anonymous namespace)::OtherPool'"),
                  1u);
        first.reset();
        // The log folds a line equal to the one before it; a different line in between keeps
        // the next report's lines apart from this one's.
        dbPrintf(dbIMPORTANT, CodeName::Main, "between reports\n");
        log.Take();
        ObjectPoolBase::ReportLeaks();
        const auto after = log.Take();
        EXPECT_EQ(CountContaining(after, "Found pool"), 1u);
        EXPECT_EQ(CountContaining(after, "OtherPool"), 1u);
    }
    // Both gone: no registry, nothing reported.
    EXPECT_EQ(ObjectPoolBase::GetRegisteredCount(), 0u);
    ObjectPoolBase::ReportLeaks();
    EXPECT_TRUE(log.Take().empty());
    // A new pool makes a new registry.
    TinyPool again;
    EXPECT_EQ(ObjectPoolBase::GetRegisteredCount(), 1u);
}

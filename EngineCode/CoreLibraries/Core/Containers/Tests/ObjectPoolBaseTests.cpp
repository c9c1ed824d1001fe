#include "EngineCode/CoreLibraries/Core/Containers/ObjectPoolBase.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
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
    testsupport::CapturedLog log;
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

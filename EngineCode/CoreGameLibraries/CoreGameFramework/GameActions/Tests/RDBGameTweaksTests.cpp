// The game-tweak table: typed conversions of stored values, absent names, the loaded instance
// and its changed signal.

#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
class RDBGameTweaksTest : public testing::Test
{
protected:
    void SetUp() override { RDBGameTweaks::SetInstance(nullptr); }
    void TearDown() override { RDBGameTweaks::SetInstance(nullptr); }
};

struct CountingListener
{
    static void OnChanged() { ++s_Calls; }
    static inline int s_Calls = 0;
};
} // namespace

TEST_F(RDBGameTweaksTest, TypedLookupsConvertEveryStoredValue)
{
    constexpr double k_Inf = std::numeric_limits<double>::infinity();
    constexpr double k_NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double stored;
        int32_t asInt;
        uint32_t asUInt;
        bool asBool;
    };
    const std::vector<Case> cases = {
        {3.9, 3, 3u, true},
        {2.9, 2, 2u, true},
        {-2.9, -2, 4294967294u, true},
        {-1.5, -1, 4294967295u, true},
        {-1.0, -1, 4294967295u, true},
        {0.0, 0, 0u, false},
        {-0.0, 0, 0u, false},
        {0.5, 0, 0u, true},
        // Beyond 32 bits: int saturates, unsigned keeps the low 32 bits of the 64-bit value.
        {3e9, 2147483647, 3000000000u, true},
        {4294967301.0, 2147483647, 5u, true},
        {-3e9, -2147483647 - 1, 1294967296u, true},
        // Beyond 64 bits and non-finite values never reach an undefined conversion.
        {1e300, 2147483647, 4294967295u, true},
        {-1e300, -2147483647 - 1, 0u, true},
        {k_Inf, 2147483647, 4294967295u, true},
        {k_NaN, 0, 0u, true},
    };
    for (const Case& c : cases)
    {
        const RDBGameTweaks table({{"Value", c.stored}});
        const uint32_t hash = ElfHash("Value");
        int32_t i = 99;
        uint32_t u = 99;
        bool b = !c.asBool;
        float f = 99.0f;
        table.GetIntByHash(hash, i);
        table.GetUIntByHash(hash, u);
        table.GetBoolByHash(hash, b);
        table.GetFloatByHash(hash, f);
        EXPECT_EQ(i, c.asInt) << c.stored;
        EXPECT_EQ(u, c.asUInt) << c.stored;
        EXPECT_EQ(b, c.asBool) << c.stored;
        if (std::isnan(c.stored))
        {
            EXPECT_TRUE(std::isnan(f));
        }
        else
        {
            EXPECT_EQ(f, static_cast<float>(c.stored)) << c.stored;
        }
    }
}

TEST_F(RDBGameTweaksTest, AbsentHashOverwritesTheOutputWithZero)
{
    const RDBGameTweaks table({{"Present", 5.0}});
    const uint32_t hash = ElfHash("Absent");
    int32_t i = 7;
    uint32_t u = 7;
    bool b = true;
    float f = 7.0f;
    table.GetIntByHash(hash, i);
    table.GetUIntByHash(hash, u);
    table.GetBoolByHash(hash, b);
    table.GetFloatByHash(hash, f);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(u, 0u);
    EXPECT_FALSE(b);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(table.GetValue("Absent"), 0.0);
    EXPECT_EQ(table.GetValue("Present"), 5.0);
}

TEST_F(RDBGameTweaksTest, LaterRecordOfTheSameNameWins)
{
    const RDBGameTweaks table({{"Twice", 1.0}, {"Other", 2.0}, {"Twice", 3.0}});
    EXPECT_EQ(table.GetValue("Twice"), 3.0);
    EXPECT_EQ(table.GetValue("Other"), 2.0);
}

TEST_F(RDBGameTweaksTest, InstanceIsReportedWhenMissingAndAnnouncedWhenLoaded)
{
    testsupport::AssertSink sink;
    EXPECT_FALSE(RDBGameTweaks::IsLoaded());
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_FALSE(RDBGameTweaks::GetInstancePtr());
    EXPECT_EQ(sink.CountContaining("s_Instance != 0"), 1u);

    CountingListener::s_Calls = 0;
    RDBGameTweaks::GetChangedSignal().Connect(&CountingListener::OnChanged);
    const Ptr<RDBGameTweaks> first = ptr_new<RDBGameTweaks>(std::vector<RDBGameTweaks::Record>{{"A", 1.0}});
    RDBGameTweaks::SetInstance(first);
    EXPECT_EQ(CountingListener::s_Calls, 1);
    EXPECT_EQ(RDBGameTweaks::GetInstancePtr().Get(), first.Get());

    // A reload replaces the table and is announced again; unloading is not.
    const Ptr<RDBGameTweaks> second = ptr_new<RDBGameTweaks>(std::vector<RDBGameTweaks::Record>{});
    RDBGameTweaks::SetInstance(second);
    EXPECT_EQ(CountingListener::s_Calls, 2);
    EXPECT_EQ(RDBGameTweaks::GetInstancePtr().Get(), second.Get());
    RDBGameTweaks::SetInstance(nullptr);
    EXPECT_EQ(CountingListener::s_Calls, 2);
    EXPECT_FALSE(RDBGameTweaks::IsLoaded());

    RDBGameTweaks::GetChangedSignal().Disconnect(&CountingListener::OnChanged);
    EXPECT_EQ(sink.CountContaining("s_Instance != 0"), 1u);
}

// Game tweaks: reading the table at construction and on every change, absent names, detaching on
// the resource manager's shutdown and tearing down in any order.

#include "PavoCode/client/GameTweak.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Records = std::vector<RDBGameTweaks::Record>;

void Load(const Records& records)
{
    RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(records));
}

// True when `signal` holds a slot bound to `target`.
bool HasSlotFor(const SignalBase& signal, const SignalTarget* target)
{
    for (const SlotBase* slot = signal.GetFirstSlot(); slot != nullptr; slot = slot->GetNextInSignal())
    {
        if (slot->GetTarget() == target)
            return true;
    }
    return false;
}

class GameTweakTest : public testing::Test
{
protected:
    void SetUp() override { RDBGameTweaks::SetInstance(nullptr); }
    void TearDown() override
    {
        RDBGameTweaks::SetInstance(nullptr);
        // Every tweak of a test is gone by now, and with it every slot it made.
        EXPECT_TRUE(RDBGameTweaks::GetChangedSignal().IsEmpty());
        EXPECT_TRUE(ResourceManager::GetShutdownSignal().IsEmpty());
    }
};
} // namespace

TEST_F(GameTweakTest, NameHashIsTheTableKey)
{
    const GameTweak<int> empty("");
    const GameTweak<int> level("TWK_MaxPlayerLevel");
    EXPECT_EQ(empty.GetNameHash(), 0u);
    EXPECT_EQ(level.GetNameHash(), ElfHash("TWK_MaxPlayerLevel"));
}

TEST_F(GameTweakTest, EachTypeReadsTheTableAtConstructionAndOnEveryChange)
{
    struct Case
    {
        const char* name;
        double first;
        double second;
    };
    const std::vector<Case> cases = {
        {"IntTweak", 3.9, -1.5},
        {"UIntTweak", 3.9, -1.0},
        {"BoolTweak", 0.0, -0.25},
        {"FloatTweak", 0.1, 1e300},
    };
    Records firstTable;
    Records secondTable;
    for (const Case& c : cases)
    {
        firstTable.push_back({c.name, c.first});
        secondTable.push_back({c.name, c.second});
    }
    Load(firstTable);
    const GameTweak<int> i("IntTweak");
    const GameTweak<unsigned int> u("UIntTweak");
    const GameTweak<bool> b("BoolTweak");
    const GameTweak<float> f("FloatTweak");
    EXPECT_EQ(i.GetValue(), 3);
    EXPECT_EQ(u.GetValue(), 3u);
    EXPECT_FALSE(b.GetValue());
    EXPECT_EQ(f.GetValue(), 0.1f);

    Load(secondTable);
    EXPECT_EQ(static_cast<int>(i), -1);
    EXPECT_EQ(static_cast<unsigned int>(u), 4294967295u);
    EXPECT_TRUE(static_cast<bool>(b));
    EXPECT_EQ(static_cast<float>(f), std::numeric_limits<float>::infinity());
}

// Every stored number converts without undefined behaviour: NaN reads 0 (true for bool), numbers
// beyond the int range saturate, and the unsigned tweak keeps the low 32 bits of the saturated
// 64-bit value.
TEST_F(GameTweakTest, OutOfRangeAndNaNValuesConvertSafely)
{
    struct Case
    {
        double stored;
        int asInt;
        unsigned int asUnsigned;
        bool asBool;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {2.9, 2, 2u, true},
        {-2.9, -2, 4294967294u, true},
        {-1.0, -1, 4294967295u, true},
        {0.5, 0, 0u, true},
        {0.0, 0, 0u, false},
        {nan, 0, 0u, true},
        {1e300, std::numeric_limits<int>::max(), 0xFFFFFFFFu, true},
        {-1e300, std::numeric_limits<int>::min(), 0u, true},
        {4294967296.0 + 5.0, std::numeric_limits<int>::max(), 5u, true},
    };
    const GameTweak<int> maxLevel("TWK_MaxPlayerLevel");
    const GameTweak<unsigned int> doubleTap("DoubleTapTime");
    const GameTweak<bool> snapshot("MemoryTracing_DumpMemorySnapshot");
    const GameTweak<unsigned int> snapshotSize("MemoryTracing_SnapshotMaxSizeInMB");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Load({{"TWK_MaxPlayerLevel", c.stored},
              {"DoubleTapTime", c.stored},
              {"MemoryTracing_DumpMemorySnapshot", c.stored}});
        EXPECT_EQ(maxLevel.GetValue(), c.asInt);
        EXPECT_EQ(doubleTap.GetValue(), c.asUnsigned);
        EXPECT_EQ(snapshot.GetValue(), c.asBool);
        EXPECT_EQ(snapshotSize.GetValue(), 0u) << "not in the table";
    }
}

TEST_F(GameTweakTest, TweakBuiltBeforeTheTableReadsZeroUntilTheFirstLoad)
{
    testsupport::AssertSink sink;
    const GameTweak<int> level("TWK_MaxPlayerLevel");
    const GameTweak<bool> flag("MemoryTracing_DumpMemorySnapshot");
    EXPECT_EQ(level.GetValue(), 0);
    EXPECT_FALSE(flag.GetValue());
    // Building without a table is normal and reports nothing.
    EXPECT_EQ(sink.Count(), 0u);

    Load({{"TWK_MaxPlayerLevel", 50.0}, {"MemoryTracing_DumpMemorySnapshot", 1.0}});
    EXPECT_EQ(level.GetValue(), 50);
    EXPECT_TRUE(flag.GetValue());
}

TEST_F(GameTweakTest, NameMissingFromTheTableReadsZeroAlsoAfterItWasRemoved)
{
    Load({{"DoubleTapTime", 250.0}});
    const GameTweak<unsigned int> doubleTap("DoubleTapTime");
    const GameTweak<unsigned int> never("NotInAnyTable");
    EXPECT_EQ(doubleTap.GetValue(), 250u);
    EXPECT_EQ(never.GetValue(), 0u);

    Load({{"SomethingElse", 1.0}});
    EXPECT_EQ(doubleTap.GetValue(), 0u);
    EXPECT_EQ(never.GetValue(), 0u);
}

TEST_F(GameTweakTest, RefreshWithoutATableIsReportedAndReadsZero)
{
    Load({{"Inventory_BankSize", 40.0}});
    const GameTweak<unsigned int> bank("Inventory_BankSize");
    ASSERT_EQ(bank.GetValue(), 40u);
    RDBGameTweaks::SetInstance(nullptr);

    testsupport::AssertSink sink;
    RDBGameTweaks::GetChangedSignal().Emit();
    EXPECT_EQ(sink.CountContaining("s_Instance != 0"), 1u);
    EXPECT_EQ(bank.GetValue(), 0u);
}

TEST_F(GameTweakTest, ShutdownDetachesEveryTweakWhichKeepsItsLastValue)
{
    Load({{"PlayerMaxActiveSpells", 6.0}, {"TWK_MaxPlayerLevel", 50.0}});
    const GameTweak<unsigned int> spells("PlayerMaxActiveSpells");
    const GameTweak<int> level("TWK_MaxPlayerLevel");
    const GameTweak<bool> snapshot("MemoryTracing_DumpMemorySnapshot");

    // Each tweak removes its own slots while the shutdown signal runs them.
    EXPECT_TRUE(ResourceManager::GetShutdownSignal().Emit());
    for (const SignalTarget* tweak :
         {static_cast<const SignalTarget*>(&spells), static_cast<const SignalTarget*>(&level),
          static_cast<const SignalTarget*>(&snapshot)})
    {
        EXPECT_FALSE(HasSlotFor(RDBGameTweaks::GetChangedSignal(), tweak));
        EXPECT_FALSE(HasSlotFor(ResourceManager::GetShutdownSignal(), tweak));
    }

    Load({{"PlayerMaxActiveSpells", 9.0}, {"MemoryTracing_DumpMemorySnapshot", 1.0}});
    EXPECT_EQ(spells.GetValue(), 6u);
    EXPECT_EQ(level.GetValue(), 50);
    EXPECT_FALSE(snapshot.GetValue());

    // A second shutdown finds nothing to do.
    EXPECT_TRUE(ResourceManager::GetShutdownSignal().Emit());
}

TEST_F(GameTweakTest, TweaksOfTheSameNameAreIndependent)
{
    Load({{"Inventory_BackpackSize", 20.0}});
    const GameTweak<unsigned int> kept("Inventory_BackpackSize");
    {
        const auto detached = std::make_unique<GameTweak<unsigned int>>("Inventory_BackpackSize");
        EXPECT_EQ(detached->GetValue(), 20u);
        detached->Detach();
        Load({{"Inventory_BackpackSize", 24.0}});
        EXPECT_EQ(detached->GetValue(), 20u);
        EXPECT_EQ(kept.GetValue(), 24u);
    }
    // The other one going away leaves this one following the table.
    Load({{"Inventory_BackpackSize", 28.0}});
    EXPECT_EQ(kept.GetValue(), 28u);
}

namespace
{
// A listener of the changed signal that destroys a tweak while the signal runs.
std::unique_ptr<GameTweak<unsigned int>> g_DoomedTweak;
void DestroyDoomedTweak()
{
    g_DoomedTweak.reset();
}
} // namespace

TEST_F(GameTweakTest, TeardownInAnyOrderLeavesTheSignalsUsable)
{
    Load({{"MaxGearBuildSlots", 3.0}});
    auto first = std::make_unique<GameTweak<unsigned int>>("MaxGearBuildSlots");
    auto second = std::make_unique<GameTweak<unsigned int>>("MaxGearBuildSlots");
    auto third = std::make_unique<GameTweak<unsigned int>>("MaxGearBuildSlots");
    g_DoomedTweak = std::make_unique<GameTweak<unsigned int>>("MaxGearBuildSlots");

    // Destroyed while attached and after a detach.
    second->Detach();
    first.reset();
    second.reset();
    EXPECT_TRUE(HasSlotFor(RDBGameTweaks::GetChangedSignal(), third.get()));

    // Destroyed while the table announces a change: the newest slot runs first and removes the
    // doomed tweak's slot before it is reached; the others still refresh.
    RDBGameTweaks::GetChangedSignal().Connect(&DestroyDoomedTweak);
    Load({{"MaxGearBuildSlots", 4.0}});
    RDBGameTweaks::GetChangedSignal().Disconnect(&DestroyDoomedTweak);
    EXPECT_EQ(g_DoomedTweak, nullptr);
    EXPECT_EQ(third->GetValue(), 4u);

    third.reset();
    Load({{"MaxGearBuildSlots", 5.0}});
    EXPECT_TRUE(ResourceManager::GetShutdownSignal().Emit());
}

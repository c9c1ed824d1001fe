#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Heard
{
    std::string who;
    std::string value;
    std::string name;
    int tag;
    bool operator==(const Heard&) const = default;
};

// Records what its value's changed signal delivers.
class Listener : public SignalTarget
{
public:
    Listener(const char* who, const String& name, std::vector<Heard>* log) : m_Value(name), m_Who(who), m_Log(log)
    {
        m_Value.GetChangedSignal().Connect(this, &Listener::OnChanged);
    }
    void OnChanged(const Variant& value, const String& name, int tag)
    {
        m_Log->push_back(Heard{m_Who, value.ToString().c_str(), name.c_str(), tag});
    }
    DistributedValue_c m_Value;

private:
    std::string m_Who;
    std::vector<Heard>* m_Log;
};

// Defines a value with int32 limits 0 and 10 (tag 2), or without limits when asked.
void DefineLimited(const String& name, const Variant& value, bool limits = true)
{
    DistributedValue_c::TargetRecord record;
    record.m_Name = name;
    record.m_Value = value;
    record.m_Tag = 2;
    record.m_HasMinimum = limits;
    record.m_HasMaximum = limits;
    record.m_Minimum = Variant(int32_t(0));
    record.m_Maximum = Variant(int32_t(10));
    DistributedValue_c::DefineRecord(record, true);
}
} // namespace

TEST(DistributedValue, UnknownNamesReadVoidAndIgnoreWrites)
{
    const String name("dv.unknown");
    EXPECT_TRUE(DistributedValue_c::GetDValue(name).IsVoid());
    DistributedValue_c::SetDValue(name, Variant(int32_t(3)));
    EXPECT_FALSE(DistributedValue_c::IsDefined(name));
    EXPECT_EQ(DistributedValue_c::GetTag(name), 4);
    EXPECT_TRUE(DistributedValue_c::GetDefault(name).IsVoid());
    EXPECT_EQ(DistributedValue_c::GetPresetCount(name), 0);
    Variant minimum(int32_t(-1));
    DistributedValue_c::GetLimits(name, &minimum, nullptr);
    EXPECT_EQ(minimum.GetInt32(), -1);
}

TEST(DistributedValue, BindingDefinesAndTheNameOutlivesTheObject)
{
    const String name("dv.bind");
    {
        DistributedValue_c value(name);
        EXPECT_TRUE(DistributedValue_c::IsDefined(name));
        EXPECT_TRUE(DistributedValue_c::GetDValue(name).IsVoid());
        EXPECT_EQ(DistributedValue_c::GetTag(name), 4);
    }
    EXPECT_TRUE(DistributedValue_c::IsDefined(name));
    std::vector<DistributedValue_c::TargetRecord> records;
    DistributedValue_c::ListValues(records, 6, true);
    for (const auto& record : records)
    {
        if (record.m_Name == name)
        {
            EXPECT_TRUE(record.m_cObserverList.empty());
        }
    }
}

TEST(DistributedValue, ChangesNotifyBoundObjectsThenGlobalListeners)
{
    const String name("dv.notify");
    std::vector<Heard> log;
    Listener first("first", name, &log);
    Listener global("global", String(), &log);
    global.m_Value.ListenToAll();
    global.m_Value.ListenToAll(); // at most once in the list
    Listener second("second", name, &log);

    DistributedValue_c::SetDValue(name, Variant(int32_t(5)));
    const std::vector<Heard> expected = {
        {"first", "5", "dv.notify", 4}, {"second", "5", "dv.notify", 4}, {"global", "5", "dv.notify", 4}};
    EXPECT_EQ(log, expected);

    log.clear();
    DistributedValue_c::SetDValue(name, Variant(int32_t(5)));
    EXPECT_TRUE(log.empty()); // same value: nobody hears

    global.m_Value.StopListeningToAll();
    DistributedValue_c::SetDValue(name, Variant(int32_t(6)));
    EXPECT_EQ(log.size(), 2u);
}

TEST(DistributedValue, LimitsClampOnlyThroughComparisons)
{
    const String name("dv.limits");
    struct Case
    {
        const char* what;
        Variant set;
        uint32_t storedType;
        double stored;
    };
    const std::vector<Case> cases = {
        {"below the minimum", Variant(int32_t(-5)), Variant::T_INT32, 0.0},
        {"above the maximum", Variant(int32_t(15)), Variant::T_INT32, 10.0},
        {"inside, other kind", Variant(3.7f), Variant::T_FLOAT, 3.7f},
        {"at the maximum", Variant(int32_t(10)), Variant::T_INT32, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DefineLimited(name, Variant(int32_t(1)));
        DistributedValue_c::SetDValue(name, c.set);
        const Variant& stored = DistributedValue_c::GetDValue(name);
        EXPECT_EQ(stored.GetType(), c.storedType);
        EXPECT_EQ(stored.GetDouble(), c.stored);
    }
    Variant minimum;
    Variant maximum;
    DistributedValue_c::GetLimits(name, &minimum, &maximum);
    EXPECT_EQ(minimum.GetInt32(), 0);
    EXPECT_EQ(maximum.GetInt32(), 10);

    // An unknown preset passes void, which orders above the maximum.
    DefineLimited(name, Variant(int32_t(1)));
    DistributedValue_c::SelectNamedPreset(name, String("no such preset"));
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 10);
}

TEST(DistributedValue, PresetsSelectByIndexAndName)
{
    const String name("dv.presets");
    DistributedValue_c::TargetRecord record;
    record.m_Name = name;
    record.m_Tag = 1;
    record.m_Presets = {Variant(int32_t(1)), Variant(int32_t(2))};
    record.m_NamedPresets[String("high")] = Variant(int32_t(9));
    DistributedValue_c::DefineRecord(record, true);

    EXPECT_EQ(DistributedValue_c::GetPresetCount(name), 2);
    DistributedValue_c::SelectPreset(name, 1);
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 2);
    DistributedValue_c::SelectNamedPreset(name, String("high"));
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 9);
    DistributedValue_c::SelectPreset(name, 2); // out of range: void, no limits
    EXPECT_TRUE(DistributedValue_c::GetDValue(name).IsVoid());
    EXPECT_TRUE(DistributedValue_c::GetPreset(name, -1).IsVoid());

    DistributedValue_c::SetDefault(name, Variant(int32_t(4)));
    EXPECT_EQ(DistributedValue_c::GetDefault(name).GetInt32(), 4);
}

TEST(DistributedValue, UnnamedObjectsKeepALocalValue)
{
    std::vector<Heard> log;
    Listener local("local", String(), &log);
    EXPECT_TRUE(local.m_Value.GetValue().Equals(Variant(false)));
    local.m_Value.SetValue(Variant(false));
    EXPECT_TRUE(log.empty());
    local.m_Value.SetValue(Variant(int32_t(8)));
    EXPECT_EQ(log, (std::vector<Heard>{{"local", "8", "", 4}}));
    EXPECT_EQ(local.m_Value.GetValue().GetInt32(), 8);
}

TEST(DistributedValue, RenamingMovesTheBinding)
{
    std::vector<Heard> log;
    Listener l("l", String("dv.rename.a"), &log);
    l.m_Value.SetName(String("dv.rename.b"));
    EXPECT_TRUE(DistributedValue_c::IsDefined(String("dv.rename.a")));
    DistributedValue_c::SetDValue(String("dv.rename.a"), Variant(int32_t(1)));
    EXPECT_TRUE(log.empty());
    DistributedValue_c::SetDValue(String("dv.rename.b"), Variant(int32_t(1)));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(l.m_Value.GetValue().GetInt32(), 1);
}

TEST(DistributedValue, CopiesFollowTheSourcesListening)
{
    DistributedValue_c listening(String("dv.copy"));
    listening.ListenToAll();
    DistributedValue_c quiet(String("dv.copy.other"));

    DistributedValue_c copy(listening);
    EXPECT_TRUE(copy.IsListeningToAll());
    EXPECT_TRUE(copy.GetName() == String("dv.copy"));

    DistributedValue_c target(String("dv.copy.target"));
    target = listening;
    EXPECT_TRUE(target.IsListeningToAll());
    target = quiet;
    EXPECT_FALSE(target.IsListeningToAll());
    EXPECT_TRUE(target.GetName() == String("dv.copy.other"));
    target = target; // self-assignment keeps the binding
    EXPECT_TRUE(target.GetName() == String("dv.copy.other"));

    std::vector<Heard> log;
    Listener watcher("w", String("dv.copy.other"), &log);
    DistributedValue_c::SetDValue(String("dv.copy.other"), Variant(int32_t(2)));
    ASSERT_EQ(log.size(), 1u); // the watcher hears it; the copies bound without slots don't log
}

TEST(DistributedValue, ListValuesByTagInNameOrder)
{
    DistributedValue_c::Define(String("dv.list.b"), Variant(int32_t(1)), true);
    DistributedValue_c::Define(String("dv.list.a"), Variant(int32_t(1)), true);
    DistributedValue_c::TargetRecord record;
    record.m_Name = String("dv.list.c");
    record.m_Tag = 1;
    DistributedValue_c::DefineRecord(record, true);

    std::vector<DistributedValue_c::TargetRecord> all;
    DistributedValue_c::ListValues(all, 6, true);
    std::vector<std::string> names;
    for (const auto& r : all)
        if (r.m_Name.StartsWith("dv.list."))
            names.push_back(r.m_Name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"dv.list.a", "dv.list.b", "dv.list.c"}));

    std::vector<DistributedValue_c::TargetRecord> one;
    DistributedValue_c::ListValues(one, 1, true);
    bool sawC = false;
    for (const auto& r : one)
    {
        EXPECT_EQ(r.m_Tag, 1);
        sawC = sawC || r.m_Name == String("dv.list.c");
    }
    EXPECT_TRUE(sawC);
    const size_t before = one.size();
    DistributedValue_c::ListValues(one, 1, false);
    EXPECT_EQ(one.size(), 2 * before);
}

TEST(DistributedValue, DefineOverwritesWithoutNotifying)
{
    const String name("dv.define");
    std::vector<Heard> log;
    Listener bound("bound", name, &log);
    DefineLimited(name, Variant(int32_t(3)));
    DistributedValue_c::SetDefault(name, Variant(int32_t(7)));

    DistributedValue_c::Define(name, Variant(int32_t(50)), false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 50);
    EXPECT_EQ(DistributedValue_c::GetTag(name), 0);
    EXPECT_EQ(DistributedValue_c::GetDefault(name).GetInt32(), 7); // kept
    Variant maximum(int32_t(-1));
    DistributedValue_c::GetLimits(name, nullptr, &maximum);
    EXPECT_EQ(maximum.GetInt32(), -1); // limits cleared

    // The binding survived the overwrite.
    DistributedValue_c::SetDValue(name, Variant(int32_t(51)));
    EXPECT_EQ(log.size(), 1u);

    DistributedValue_c::TargetRecord outOfRange;
    outOfRange.m_Name = name;
    outOfRange.m_Value = Variant(int32_t(99));
    outOfRange.m_Tag = 5;
    DistributedValue_c::DefineRecord(outOfRange, true);
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 51);

    DistributedValue_c::TargetRecord keep;
    keep.m_Name = name;
    keep.m_Value = Variant(int32_t(1));
    keep.m_Tag = 3;
    DistributedValue_c::DefineRecord(keep, false);
    EXPECT_EQ(DistributedValue_c::GetDValue(name).GetInt32(), 51);
}

TEST(DistributedValue, SlotsMayReleaseObjectsDuringNotification)
{
    const String name("dv.release");
    std::vector<Heard> log;
    auto* victim = new Listener("victim", name, &log);
    struct Killer : SignalTarget
    {
        Listener** target;
        void OnChanged()
        {
            delete *target;
            *target = nullptr;
        }
    } killer;
    killer.target = &victim;
    DistributedValue_c first(name);
    first.GetChangedSignal().Connect(&killer, &Killer::OnChanged);
    // Bound order: victim, first. "first" releases the victim, which was already notified.
    DistributedValue_c::SetDValue(name, Variant(int32_t(1)));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(victim, nullptr);
    DistributedValue_c::SetDValue(name, Variant(int32_t(2)));
    EXPECT_EQ(log.size(), 1u);
}

// An object that releases itself (or an earlier one) while notified must not make the walk skip
// the objects bound after it, and an object released before its turn is never called.
TEST(DistributedValue, ReleasingDuringNotificationSkipsNobodyElse)
{
    const String name("dv.self-release");
    std::vector<Heard> log;
    struct SelfReleaser : SignalTarget
    {
        DistributedValue_c* value = nullptr;
        int calls = 0;
        void OnChanged()
        {
            ++calls;
            delete value;
            value = nullptr;
        }
    } releaser;
    releaser.value = new DistributedValue_c(name);
    releaser.value->GetChangedSignal().Connect(&releaser, &SelfReleaser::OnChanged);
    Listener after("after", name, &log);

    struct EarlyReleaser : SignalTarget
    {
        Listener* victim = nullptr;
        void OnChanged()
        {
            delete victim;
            victim = nullptr;
        }
    } early;
    DistributedValue_c trigger(name);
    trigger.GetChangedSignal().Connect(&early, &EarlyReleaser::OnChanged);
    early.victim = new Listener("victim", name, &log);

    // Bound order: releaser's value, "after", trigger, victim.
    DistributedValue_c::SetDValue(name, Variant(int32_t(7)));
    EXPECT_EQ(releaser.calls, 1);
    EXPECT_EQ(releaser.value, nullptr);
    EXPECT_EQ(early.victim, nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "after");
}

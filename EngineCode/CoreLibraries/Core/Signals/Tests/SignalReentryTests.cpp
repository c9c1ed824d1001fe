#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What slots may do to the emitting signal, to other slots, to their targets and to the signal's
// owner while the signal emits, and what the emission then calls and answers.

namespace
{
struct World;

// Owns the signal, so that a slot can destroy the signal by destroying its owner.
struct Owner
{
    Signal<void, int> changed;
};

class Receiver : public SignalTarget
{
public:
    Receiver(World& world, std::string name) : m_World(world), m_Name(std::move(name)) {}
    void OnChanged(int value);

private:
    World& m_World;
    std::string m_Name;
    int m_Calls = 0;
};

// Runs `run` when receiver `receiver` is called for the `call`-th time (1-based).
struct Action
{
    std::string receiver;
    int call;
    std::function<void(World&)> run;
};

struct World
{
    World()
    {
        for (const char* name : {"A", "B", "C", "D", "E"})
            receivers[name] = std::make_unique<Receiver>(*this, name);
    }

    Receiver* R(const std::string& name) { return receivers.at(name).get(); }
    Signal<void, int>& Changed() { return owner->changed; }

    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    Signal<void, int> other; // a second signal for nested and assignment cases
    std::map<std::string, std::unique_ptr<Receiver>> receivers;
    std::vector<Action> actions;
    std::vector<std::string> calls;
    std::vector<bool> innerResults;
};

void Receiver::OnChanged(int)
{
    m_World.calls.push_back(m_Name);
    ++m_Calls;
    for (const Action& action : m_World.actions)
    {
        if (action.receiver == m_Name && action.call == m_Calls)
        {
            // Last statement: the action may destroy this receiver.
            action.run(m_World);
            return;
        }
    }
}

// Setup helpers: connect receivers to the owner's signal, oldest first.
std::function<void(World&)> ConnectInOrder(std::vector<std::string> names)
{
    return [names](World& world)
    {
        for (const std::string& name : names)
            world.Changed().Connect(world.R(name), &Receiver::OnChanged);
    };
}

// Actions.
std::function<void(World&)> DisconnectReceiver(std::string name)
{
    return [name](World& world) { world.Changed().Disconnect(world.R(name), &Receiver::OnChanged); };
}
std::function<void(World&)> DestroyReceiver(std::string name)
{
    return [name](World& world) { world.receivers.at(name).reset(); };
}
std::function<void(World&)> ConnectReceiver(std::string name)
{
    return [name](World& world) { world.Changed().Connect(world.R(name), &Receiver::OnChanged); };
}
void DestroyOwner(World& world)
{
    world.owner.reset();
}
void EmitAgain(World& world)
{
    world.innerResults.push_back(world.Changed().Emit(2));
}
void EmitOther(World& world)
{
    world.innerResults.push_back(world.other.Emit(3));
}
void DisconnectEverything(World& world)
{
    world.Changed().DisconnectAll();
}
void AssignOther(World& world)
{
    world.Changed() = world.other;
}

struct ReentryCase
{
    const char* name;
    std::function<void(World&)> setup;
    std::vector<Action> actions;
    std::vector<std::string> expectedCalls;
    bool expectedResult;
    std::vector<bool> expectedInnerResults;
    // Calls of a second emission after the first one, when the signal still exists.
    std::vector<std::string> expectedNextCalls;
};

TEST(SignalReentryTest, SlotsChangingTheSignalDuringEmission)
{
    const auto abc = ConnectInOrder({"A", "B", "C"});
    const std::vector<ReentryCase> cases = {
        {"nothing changes: newest first", abc, {}, {"C", "B", "A"}, true, {}, {"C", "B", "A"}},
        {"slot disconnects the slot due next",
         abc,
         {{"C", 1, DisconnectReceiver("B")}},
         {"C", "A"},
         true,
         {},
         {"C", "A"}},
        {"slot disconnects a slot that already ran",
         abc,
         {{"B", 1, DisconnectReceiver("C")}},
         {"C", "B", "A"},
         true,
         {},
         {"B", "A"}},
        {"slot disconnects itself", abc, {{"B", 1, DisconnectReceiver("B")}}, {"C", "B", "A"}, true, {}, {"C", "A"}},
        {"slot destroys its own target", abc, {{"B", 1, DestroyReceiver("B")}}, {"C", "B", "A"}, true, {}, {"C", "A"}},
        {"slot destroys the target due next", abc, {{"C", 1, DestroyReceiver("B")}}, {"C", "A"}, true, {}, {"C", "A"}},
        {"slot destroys the last target", abc, {{"C", 1, DestroyReceiver("A")}}, {"C", "B"}, true, {}, {"C", "B"}},
        {"target connected twice destroyed by its first slot",
         ConnectInOrder({"A", "B", "B", "C"}),
         {{"B", 1, DestroyReceiver("B")}},
         {"C", "B", "A"},
         true,
         {},
         {"C", "A"}},
        {"slot destroys the signal", abc, {{"B", 1, DestroyOwner}}, {"C", "B"}, false, {}, {}},
        {"last slot destroys the signal", abc, {{"A", 1, DestroyOwner}}, {"C", "B", "A"}, false, {}, {}},
        {"only slot destroys the signal", ConnectInOrder({"A"}), {{"A", 1, DestroyOwner}}, {"A"}, false, {}, {}},
        {"slot connects a new slot",
         abc,
         {{"B", 1, ConnectReceiver("D")}},
         {"C", "B", "A"},
         true,
         {},
         {"D", "C", "B", "A"}},
        {"slot connects its own target again",
         abc,
         {{"A", 1, ConnectReceiver("A")}},
         {"C", "B", "A"},
         true,
         {},
         {"A", "C", "B", "A"}},
        {"slot emits the same signal again",
         abc,
         {{"B", 1, EmitAgain}},
         {"C", "B", "C", "B", "A", "A"},
         true,
         {true},
         {"C", "B", "A"}},
        {"inner emission destroys the signal",
         abc,
         {{"B", 1, EmitAgain}, {"A", 1, DestroyOwner}},
         {"C", "B", "C", "B", "A"},
         false,
         {false},
         {}},
        {"removal in an inner emission fixes the outer cursor",
         abc,
         {{"B", 1, EmitAgain}, {"C", 2, DisconnectReceiver("A")}},
         {"C", "B", "C", "B"},
         true,
         {true},
         {"C", "B"}},
        {"target destroyed in an inner emission fixes the outer cursor",
         abc,
         {{"B", 1, EmitAgain}, {"C", 2, DestroyReceiver("A")}},
         {"C", "B", "C", "B"},
         true,
         {true},
         {"C", "B"}},
        {"slot of another signal destroys the emitting one",
         [abc](World& world)
         {
             abc(world);
             world.other.Connect(world.R("E"), &Receiver::OnChanged);
         },
         {{"B", 1, EmitOther}, {"E", 1, DestroyOwner}},
         {"C", "B", "E"},
         false,
         {true},
         {}},
        {"slot disconnects all slots", abc, {{"B", 1, DisconnectEverything}}, {"C", "B"}, false, {}, {}},
        {"slot assigns another signal to the emitting one",
         [abc](World& world)
         {
             abc(world);
             world.other.Connect(world.R("E"), &Receiver::OnChanged);
         },
         {{"B", 1, AssignOther}},
         {"C", "B"},
         true,
         {},
         {"E"}},
    };

    for (const ReentryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        World world;
        c.setup(world);
        world.actions = c.actions;

        const bool result = world.Changed().Emit(1);

        EXPECT_EQ(world.calls, c.expectedCalls);
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(world.innerResults, c.expectedInnerResults);
        EXPECT_EQ(SignalBase::GetEmitStack(), nullptr);
        if (world.owner)
        {
            world.calls.clear();
            EXPECT_TRUE(world.Changed().Emit(1));
            EXPECT_EQ(world.calls, c.expectedNextCalls);
        }
    }
}
} // namespace

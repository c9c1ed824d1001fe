#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
std::vector<std::string> g_Calls;

// Records which handler ran and what it received.
class Recorder : public SignalTarget
{
public:
    explicit Recorder(std::string name = "r") : m_Name(std::move(name)) {}

    void Zero() { g_Calls.push_back(m_Name + ".Zero()"); }
    void One(int a) { g_Calls.push_back(m_Name + ".One(" + std::to_string(a) + ")"); }
    void Two(int a, std::string b) { g_Calls.push_back(m_Name + ".Two(" + std::to_string(a) + "," + b + ")"); }
    void Three(int a, std::string b, double c)
    {
        g_Calls.push_back(m_Name + ".Three(" + std::to_string(a) + "," + b + "," + std::to_string(int(c * 10)) + ")");
    }
    void Other() { g_Calls.push_back(m_Name + ".Other()"); }
    void Peek() const { g_Calls.push_back(m_Name + ".Peek()"); }

    std::string m_Name;
};

void FreeZero()
{
    g_Calls.push_back("FreeZero()");
}
void FreeOther()
{
    g_Calls.push_back("FreeOther()");
}
void FreeTwo(int a, std::string b)
{
    g_Calls.push_back("FreeTwo(" + std::to_string(a) + "," + b + ")");
}

class SignalTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override { EXPECT_EQ(SignalBase::GetEmitStack(), nullptr); }

    // The calls of one emission.
    template <class S, class... Args> std::vector<std::string> Run(S& signal, Args&&... args)
    {
        g_Calls.clear();
        EXPECT_TRUE(signal.Emit(std::forward<Args>(args)...));
        return g_Calls;
    }
};

using Strings = std::vector<std::string>;

// The named classes: user code writes Signal<R, args...>, the weak-pointer signal derives from it.
static_assert(std::is_base_of_v<Signal0<void>, Signal<void>>);
static_assert(std::is_base_of_v<Signal1<void, int>, Signal<void, int>>);
static_assert(std::is_base_of_v<Signal8<void, int, int, int, int, int, int, int, int>,
                                Signal<void, int, int, int, int, int, int, int, int>>);
static_assert(std::is_base_of_v<SignalBase, Signal<bool, const std::string&>>);
static_assert(sizeof(Signal<void, int, float>) == sizeof(void*));

TEST_F(SignalTest, SlotsReceiveTheLeadingArguments)
{
    Signal<void, int, std::string, double> signal;
    Recorder r;
    signal.Connect(&r, &Recorder::Zero);
    signal.Connect(&r, &Recorder::One);
    signal.Connect(&r, &Recorder::Two);
    signal.Connect(&r, &Recorder::Three);
    signal.Connect(&FreeZero);
    signal.Connect(&FreeTwo);

    EXPECT_EQ(Run(signal, 7, std::string("x"), 2.5),
              (Strings{"FreeTwo(7,x)", "FreeZero()", "r.Three(7,x,25)", "r.Two(7,x)", "r.One(7)", "r.Zero()"}));
}

TEST_F(SignalTest, ConnectMakesTheSlotClassOfTheFunctionsArgumentCount)
{
    Signal<void, int, std::string> signal;
    Recorder r;
    signal.Connect(&r, &Recorder::One);
    signal.Connect(&r, &Recorder::Peek);
    signal.Connect(&FreeTwo);

    SlotBase* freeSlot = signal.GetFirstSlot();
    SlotBase* constSlot = freeSlot->GetNextInSignal();
    SlotBase* memberSlot = constSlot->GetNextInSignal();
    using FreeClass =
        SlotFull2<SignalTarget, SignalSignatureStat2<void, int, std::string, SignalTarget>, void, int, std::string>;
    using ConstClass = SlotFull0<Recorder, SignalSignatureConstObj0<void, Recorder>, void>;
    using MemberClass = SlotFull1<Recorder, SignalSignatureObj1<void, int, Recorder>, void, int>;
    EXPECT_NE(dynamic_cast<FreeClass*>(freeSlot), nullptr);
    EXPECT_NE(dynamic_cast<ConstClass*>(constSlot), nullptr);
    EXPECT_NE(dynamic_cast<MemberClass*>(memberSlot), nullptr);
    using AbstractClass = Slot1<void, int>;
    EXPECT_NE(dynamic_cast<AbstractClass*>(memberSlot), nullptr);

    EXPECT_EQ(freeSlot->GetTarget(), nullptr);
    EXPECT_EQ(freeSlot->GetArgCount(), 2u);
    EXPECT_EQ(constSlot->GetTarget(), static_cast<SignalTarget*>(&r));
    EXPECT_EQ(constSlot->GetArgCount(), 0u);
    EXPECT_EQ(memberSlot->GetArgCount(), 1u);
    for (SlotBase* slot : {freeSlot, constSlot, memberSlot})
        EXPECT_EQ(slot->GetSignal(), &signal);
}

TEST_F(SignalTest, EverySlotGetsItsOwnCopyOfByValueArgumentsAndReferencesPassThrough)
{
    // Each slot takes the text out of its argument; a second slot must still see the original.
    Signal<void, std::string, int&> signal;
    struct Taker : SignalTarget
    {
        void Take(std::string text, int& counter)
        {
            const std::string taken = std::move(text);
            seen.push_back(taken);
            ++counter;
        }
        std::vector<std::string> seen;
    } taker;
    signal.Connect(&taker, &Taker::Take);
    signal.Connect(&taker, &Taker::Take);

    const std::string payload = "a text long enough to live on the heap, not in the small buffer";
    int counter = 0;
    EXPECT_TRUE(signal.Emit(payload, counter));
    EXPECT_EQ(taker.seen, (Strings{payload, payload}));
    EXPECT_EQ(counter, 2);

    // A shared argument is referenced once more while a slot runs and released after it.
    Signal<void, std::shared_ptr<int>> shared;
    struct Counter : SignalTarget
    {
        void Look(std::shared_ptr<int> value) { uses.push_back(value.use_count()); }
        std::vector<long> uses;
    } counterTarget;
    shared.Connect(&counterTarget, &Counter::Look);
    shared.Connect(&counterTarget, &Counter::Look);
    auto value = std::make_shared<int>(3);
    EXPECT_TRUE(shared.Emit(value));
    ASSERT_EQ(counterTarget.uses.size(), 2u);
    EXPECT_EQ(counterTarget.uses[0], counterTarget.uses[1]);
    EXPECT_EQ(value.use_count(), 1);
}

TEST_F(SignalTest, EightArgumentsReachSlotsOfEveryWidth)
{
    using Eight = Signal<void, int, int, int, int, int, int, int, int>;
    struct Summer : SignalTarget
    {
        void All(int a, int b, int c, int d, int e, int f, int g, int h)
        {
            sums.push_back(a + b * 10 + c * 100 + d * 1000 + e * 10000 + f * 100000 + g * 1000000 + h * 10000000);
        }
        void First(int a) { sums.push_back(-a); }
        std::vector<int> sums;
    } summer;
    Eight signal;
    signal.Connect(&summer, &Summer::First);
    signal.Connect(&summer, &Summer::All);
    EXPECT_TRUE(signal.Emit(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(summer.sums, (std::vector<int>{87654321, -1}));
}

TEST_F(SignalTest, MemberSlotCallsThroughTheThisAdjustmentOfItsBases)
{
    // The target's SignalTarget part and the class that declares the handler both sit at an
    // offset inside the object: the slot must hand the handler the right address.
    struct Payload
    {
        virtual ~Payload() = default;
        int payload[5] = {1, 2, 3, 4, 5};
    };
    struct Handler
    {
        virtual ~Handler() = default;
        void Handle(int value) { received.push_back(value * 100 + tag); }
        int tag = 42;
        std::vector<int> received;
    };
    struct Widget : Payload, Handler, SignalTarget
    {
    } widget;
    ASSERT_NE(static_cast<void*>(static_cast<SignalTarget*>(&widget)), static_cast<void*>(&widget));
    ASSERT_NE(static_cast<void*>(static_cast<Handler*>(&widget)), static_cast<void*>(&widget));

    Signal<void, int> signal;
    signal.Connect(&widget, &Handler::Handle);
    EXPECT_TRUE(signal.Emit(1));
    Signal<void, int> copy(signal);
    EXPECT_TRUE(copy.Emit(2));
    EXPECT_EQ(widget.received, (std::vector<int>{142, 242}));

    signal.Disconnect(&widget, &Handler::Handle);
    EXPECT_TRUE(signal.IsEmpty());
    EXPECT_FALSE(copy.IsEmpty());
}

struct ConnectionCase
{
    const char* name;
    std::function<void(Signal<void, int, std::string>&, Recorder& x, Recorder& y)> operations;
    Strings expectedCalls;
};

TEST_F(SignalTest, ConnectAndDisconnectVariants)
{
    using S = Signal<void, int, std::string>;
    const std::vector<ConnectionCase> cases = {
        {"same pair connected twice runs twice",
         [](S& s, Recorder& x, Recorder&)
         {
             s.Connect(&x, &Recorder::Zero);
             s.Connect(&x, &Recorder::Zero);
         },
         {"x.Zero()", "x.Zero()"}},
        {"unique connection of a connected pair is dropped",
         [](S& s, Recorder& x, Recorder&)
         {
             s.ConnectUnique(&x, &Recorder::Zero);
             s.ConnectUnique(&x, &Recorder::Zero);
             s.ConnectUnique(&x, &Recorder::Peek);
             s.ConnectUnique(&x, &Recorder::Peek);
         },
         {"x.Peek()", "x.Zero()"}},
        {"unique connection tells targets and functions apart",
         [](S& s, Recorder& x, Recorder& y)
         {
             s.ConnectUnique(&x, &Recorder::Zero);
             s.ConnectUnique(&y, &Recorder::Zero);
             s.ConnectUnique(&x, &Recorder::Other);
         },
         {"x.Other()", "y.Zero()", "x.Zero()"}},
        {"free function connected twice runs twice",
         [](S& s, Recorder&, Recorder&)
         {
             s.Connect(&FreeZero);
             s.Connect(&FreeZero);
         },
         {"FreeZero()", "FreeZero()"}},
        {"static connection of a connected function is dropped",
         [](S& s, Recorder&, Recorder&)
         {
             s.ConnectStatic(&FreeZero);
             s.ConnectStatic(&FreeZero);
             s.ConnectStatic(&FreeOther);
         },
         {"FreeOther()", "FreeZero()"}},
        {"disconnect of a pair connected twice removes the newest",
         [](S& s, Recorder& x, Recorder& y)
         {
             s.Connect(&x, &Recorder::One);
             s.Connect(&y, &Recorder::One);
             s.Connect(&x, &Recorder::One);
             s.Disconnect(&x, &Recorder::One);
         },
         {"y.One(5)", "x.One(5)"}},
        {"disconnect needs the same target",
         [](S& s, Recorder& x, Recorder& y)
         {
             s.Connect(&x, &Recorder::Zero);
             s.Disconnect(&y, &Recorder::Zero);
         },
         {"x.Zero()"}},
        {"disconnect needs the same function",
         [](S& s, Recorder& x, Recorder&)
         {
             s.Connect(&x, &Recorder::Zero);
             s.Disconnect(&x, &Recorder::Other);
             s.Disconnect(&x, &Recorder::One);
         },
         {"x.Zero()"}},
        {"disconnect of a const member function",
         [](S& s, Recorder& x, Recorder&)
         {
             s.Connect(&x, &Recorder::Peek);
             s.Connect(&x, &Recorder::Zero);
             s.Disconnect(&x, &Recorder::Peek);
         },
         {"x.Zero()"}},
        {"disconnect of a free function leaves the others",
         [](S& s, Recorder& x, Recorder&)
         {
             s.Connect(&FreeZero);
             s.Connect(&FreeTwo);
             s.Connect(&x, &Recorder::Zero);
             s.Disconnect(&FreeZero);
             s.Disconnect(&FreeOther);
         },
         {"x.Zero()", "FreeTwo(5,five)"}},
        {"disconnect on an empty signal",
         [](S& s, Recorder& x, Recorder&)
         {
             s.Disconnect(&x, &Recorder::Zero);
             s.Disconnect(&FreeZero);
         },
         {}},
    };

    for (const ConnectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        S signal;
        Recorder x("x");
        Recorder y("y");
        c.operations(signal, x, y);
        EXPECT_EQ(Run(signal, 5, std::string("five")), c.expectedCalls);
    }
}

TEST_F(SignalTest, CopyRunsClonesInReverseOrderAndBindsThemToTheTargets)
{
    Signal<void, int> source;
    auto a = std::make_unique<Recorder>("a");
    Recorder b("b");
    Recorder c("c");
    source.Connect(a.get(), &Recorder::One);
    source.Connect(&b, &Recorder::One);
    source.Connect(&c, &Recorder::One);

    Signal<void, int> copy(source);
    EXPECT_EQ(Run(source, 1), (Strings{"c.One(1)", "b.One(1)", "a.One(1)"}));
    EXPECT_EQ(Run(copy, 2), (Strings{"a.One(2)", "b.One(2)", "c.One(2)"}));

    // The clones are bound to the targets: a dying target leaves both signals.
    a.reset();
    EXPECT_EQ(Run(source, 3), (Strings{"c.One(3)", "b.One(3)"}));
    EXPECT_EQ(Run(copy, 4), (Strings{"b.One(4)", "c.One(4)"}));

    // Assignment deletes the old slots first, then clones in reverse again.
    Signal<void, int> assigned;
    Recorder d("d");
    assigned.Connect(&d, &Recorder::One);
    assigned = copy;
    EXPECT_EQ(Run(assigned, 5), (Strings{"c.One(5)", "b.One(5)"}));
    EXPECT_EQ(d.GetFirstBoundSlot(), nullptr);
}

TEST_F(SignalTest, SelfAssignmentKeepsTheSlots)
{
    Signal<void, int> signal;
    Recorder r("r");
    signal.Connect(&r, &Recorder::One);
    signal.Connect(&FreeZero);
    Signal<void, int>& alias = signal;
    signal = alias;
    EXPECT_EQ(Run(signal, 1), (Strings{"FreeZero()", "r.One(1)"}));
}

TEST_F(SignalTest, MoveAndSwapHandTheSlotsOver)
{
    Signal<void, int> first;
    Recorder r("r");
    first.Connect(&r, &Recorder::One);
    first.Connect(&FreeZero);

    Signal<void, int> moved(std::move(first));
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(Run(moved, 1), (Strings{"FreeZero()", "r.One(1)"}));

    Signal<void, int> other;
    other.Connect(&r, &Recorder::Zero);
    moved.Swap(other);
    EXPECT_EQ(Run(moved, 2), (Strings{"r.Zero()"}));
    EXPECT_EQ(Run(other, 3), (Strings{"FreeZero()", "r.One(3)"}));

    // The slots now name their new owners: disconnecting through them works, and a dying target
    // leaves the right list.
    other.Disconnect(&FreeZero);
    EXPECT_EQ(Run(other, 4), (Strings{"r.One(4)"}));
    for (SlotBase* slot = other.GetFirstSlot(); slot != nullptr; slot = slot->GetNextInSignal())
        EXPECT_EQ(slot->GetSignal(), &other);
    for (SlotBase* slot = moved.GetFirstSlot(); slot != nullptr; slot = slot->GetNextInSignal())
        EXPECT_EQ(slot->GetSignal(), &moved);
}

TEST_F(SignalTest, DestroyingASignalRemovesItsSlotsFromTheTargets)
{
    Recorder r("r");
    Recorder s("s");
    Signal<void, int> survivor;
    survivor.Connect(&r, &Recorder::Zero);
    {
        Signal<void, int> dying;
        dying.Connect(&r, &Recorder::One);
        dying.Connect(&s, &Recorder::One);
        dying.Connect(&r, &Recorder::Other);
    }
    EXPECT_EQ(s.GetFirstBoundSlot(), nullptr);
    ASSERT_NE(r.GetFirstBoundSlot(), nullptr);
    EXPECT_EQ(r.GetFirstBoundSlot()->GetNextInTarget(), nullptr);
    EXPECT_EQ(r.GetFirstBoundSlot()->GetSignal(), &survivor);
}

TEST_F(SignalTest, TargetDeletesItsSlotsAfterTheDerivedDestructorsRan)
{
    Signal<void> signal;
    Signal<void> second;
    struct Announcer : SignalTarget
    {
        explicit Announcer(Signal<void>& s) : signal(s) {}
        ~Announcer() override
        {
            // Still connected: the base part has not been destroyed yet.
            signal.Emit();
        }
        void Heard() { g_Calls.push_back("Heard"); }
        Signal<void>& signal;
    };
    Recorder other("other");
    signal.Connect(&other, &Recorder::Zero);
    {
        Announcer announcer(signal);
        signal.Connect(&announcer, &Announcer::Heard);
        second.Connect(&announcer, &Announcer::Heard);
        g_Calls.clear();
    }
    EXPECT_EQ(g_Calls, (Strings{"Heard", "other.Zero()"}));
    EXPECT_EQ(Run(signal), (Strings{"other.Zero()"}));
    EXPECT_TRUE(second.IsEmpty());
}

TEST_F(SignalTest, CopiedTargetStartsWithoutSlots)
{
    Signal<void> signal;
    auto original = std::make_unique<Recorder>("o");
    signal.Connect(original.get(), &Recorder::Zero);
    {
        Recorder copy(*original);
        EXPECT_EQ(copy.GetFirstBoundSlot(), nullptr);
        Recorder assigned("assigned");
        signal.Connect(&assigned, &Recorder::Other);
        assigned = *original;
        EXPECT_EQ(Run(signal), (Strings{"o.Other()", "o.Zero()"})); // assignment copied the name only
    }
    EXPECT_EQ(Run(signal), (Strings{"o.Zero()"}));
    original.reset();
    EXPECT_TRUE(signal.IsEmpty());
}

TEST_F(SignalTest, SlotWithMoreParametersThanTheSignalIsSkipped)
{
    Signal<void, int> signal;
    Recorder r("r");
    signal.Connect(&r, &Recorder::One);
    // Only a slot built by hand can be wider than its signal.
    using Wide = SlotFull2<Recorder, SignalSignatureObj2<void, int, std::string, Recorder>, void, int, std::string>;
    signal.AddSlot(new Wide(&signal, &r, &Recorder::Two));
    signal.Connect(&r, &Recorder::Zero);
    EXPECT_EQ(Run(signal, 9), (Strings{"r.Zero()", "r.One(9)"}));
}

TEST_F(SignalTest, EmissionRecordsNestPerThreadAndSurviveExceptions)
{
    // An empty signal leaves the stack alone; a running slot sees its own record on top.
    SignalEmitScope outer(nullptr, nullptr);
    Signal<void> empty;
    EXPECT_TRUE(empty.Emit());
    EXPECT_EQ(SignalBase::GetEmitStack(), &outer);

    Signal<void> signal;
    struct Inspector : SignalTarget
    {
        void Look()
        {
            SignalEmitScope* top = SignalBase::GetEmitStack();
            seenSignal = top != nullptr ? top->m_Signal : nullptr;
            seenPrevious = top != nullptr ? top->m_Previous : nullptr;
            std::thread([this] { otherThread = SignalBase::GetEmitStack(); }).join();
        }
        void Throw() { throw std::runtime_error("slot failed"); }
        SignalBase* seenSignal = nullptr;
        SignalEmitScope* seenPrevious = nullptr;
        SignalEmitScope* otherThread = reinterpret_cast<SignalEmitScope*>(1);
    } inspector;
    Recorder r("r");
    signal.Connect(&r, &Recorder::Zero);
    signal.Connect(&inspector, &Inspector::Throw);
    signal.Connect(&inspector, &Inspector::Look);

    g_Calls.clear();
    EXPECT_THROW(signal.Emit(), std::runtime_error);
    EXPECT_EQ(inspector.seenSignal, &signal);
    EXPECT_EQ(inspector.seenPrevious, &outer);
    EXPECT_EQ(inspector.otherThread, nullptr);
    EXPECT_TRUE(g_Calls.empty()); // the slots after the throwing one did not run
    EXPECT_EQ(SignalBase::GetEmitStack(), &outer);

    signal.Disconnect(&inspector, &Inspector::Throw);
    EXPECT_TRUE(signal.Emit());
    EXPECT_EQ(g_Calls, (Strings{"r.Zero()"}));
    EXPECT_EQ(SignalBase::GetEmitStack(), &outer);
}

TEST_F(SignalTest, RemovingAForeignSlotIsReportedAndChangesNeitherList)
{
    testsupport::AssertSink sink;
    Signal<void> mine;
    Signal<void> theirs;
    Recorder r("r");
    mine.Connect(&r, &Recorder::Zero);
    theirs.Connect(&r, &Recorder::Other);
    theirs.Connect(&FreeZero);

    mine.RemoveSlot(nullptr, true);
    EXPECT_EQ(sink.Count(), 0u);

    // The foreign slot is the head of its own list: unlinking it through the wrong signal
    // would have cut that signal's head.
    mine.RemoveSlot(theirs.GetFirstSlot(), false);
    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, "( slot->m_Signal == this )");
    EXPECT_EQ(reports[0].file, "EngineCode/CoreLibraries/Core/Signals/SignalSystem");
    EXPECT_EQ(reports[0].line, 291);
    EXPECT_EQ(reports[0].flags, 1u);
    EXPECT_EQ(Run(mine), (Strings{"r.Zero()"}));
    EXPECT_EQ(Run(theirs), (Strings{"FreeZero()", "r.Other()"}));

    // Asked to delete it, the slot goes, and it leaves the list that did hold it.
    mine.RemoveSlot(theirs.GetFirstSlot(), true);
    EXPECT_EQ(sink.Count(), 2u);
    EXPECT_EQ(Run(mine), (Strings{"r.Zero()"}));
    EXPECT_EQ(Run(theirs), (Strings{"r.Other()"}));
}

class Answerer;

struct ConnectorCase
{
    const char* name;
    std::function<void(VFConnector<int, int, int>&, Answerer&)> setup;
    bool throws;
    int expectedResult;
};

class Answerer : public SignalTarget
{
public:
    int None() { return 100; }
    int First(int a) { return a; }
    int Both(int a, int b) { return a * 10 + b; }
    int Fixed() const { return 7; }
    int Leave()
    {
        connector->Disconnect(this, &Answerer::Leave);
        return 55;
    }
    VFConnector<int, int, int>* connector = nullptr;
};

TEST_F(SignalTest, ConnectorCallsOnlyTheNewestSlot)
{
    using C = VFConnector<int, int, int>;
    static_assert(std::is_base_of_v<Signal2<int, int, int>, C>);
    const std::vector<ConnectorCase> cases = {
        {"empty connector throws", [](C&, Answerer&) {}, true, 0},
        {"newest slot with both arguments", [](C& c, Answerer& answerer) { c.Connect(&answerer, &Answerer::Both); },
         false, 34},
        {"newest slot with the leading argument",
         [](C& c, Answerer& answerer) { c.Connect(&answerer, &Answerer::First); }, false, 3},
        {"only the newest of several runs",
         [](C& c, Answerer& answerer)
         {
             c.Connect(&answerer, &Answerer::Both);
             c.Connect(&answerer, &Answerer::None);
         },
         false, 100},
        {"const member slot", [](C& c, Answerer& answerer) { c.Connect(&answerer, &Answerer::Fixed); }, false, 7},
        {"newest slot wider than the connector throws",
         [](C& c, Answerer& answerer)
         {
             c.Connect(&answerer, &Answerer::None);
             using Wide = SlotFull3<Answerer, SignalSignatureObj3<int, int, int, int, Answerer>, int, int, int, int>;
             c.AddSlot(new Wide(&c, &answerer, nullptr));
         },
         true, 0},
        {"slot that disconnects itself still answers",
         [](C& c, Answerer& answerer)
         {
             answerer.connector = &c;
             c.Connect(&answerer, &Answerer::Both);
             c.Connect(&answerer, &Answerer::Leave);
         },
         false, 55},
    };

    for (const ConnectorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        C connector;
        Answerer answerer;
        c.setup(connector, answerer);
        if (c.throws)
        {
            try
            {
                connector.Call(3, 4);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "pure virtual call to VFConnector");
            }
        }
        else
        {
            EXPECT_EQ(connector.Call(3, 4), c.expectedResult);
        }
        EXPECT_EQ(SignalBase::GetEmitStack(), nullptr);
    }
}
} // namespace

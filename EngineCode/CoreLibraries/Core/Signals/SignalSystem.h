#pragma once
// The untyped core of signals and slots: the signal's list of connections, one connection, the
// base of every object that member slots call, and the per-thread record of running emissions.
//
// Ownership: a signal owns the slots in its list. A slot dies exactly once, by whichever comes
// first: its disconnection with deletion, the destruction, DisconnectAll or assignment of its
// signal, or the destruction of its target. A slot's destructor unlinks it from both lists, so
// no list ever holds a dead slot.
//
// Threads: nothing here locks. The emission records are thread-local and every removal fixes
// only the records of the calling thread, so a signal, its slots and their targets are used by
// one thread at a time.
//
// Re-entry: slots may connect, disconnect, destroy targets and destroy the emitting signal while
// it emits. A removal moves every cursor of the thread that points at the removed slot to its
// successor; destroying a signal clears the signal field of the records that name it, which ends
// those emissions with the answer false.

#include <cstdint>

class SignalBase;
class SignalTarget;
class SlotBase;

// Source path that the signal checks report through the assertion handler.
inline constexpr const char* k_SignalSystemFile = "EngineCode/CoreLibraries/Core/Signals/SignalSystem";
inline constexpr int32_t k_SignalSystemSlotCheckLine = 291;

// The record one running emission keeps on the emitting function's stack. Constructing it makes
// it the thread's innermost record; destroying it makes the previous record innermost again
// (also when a slot throws). Records nest strictly, so they must be destroyed in reverse order.
struct SignalEmitScope
{
    SignalEmitScope(SlotBase* cursor, SignalBase* signal);
    ~SignalEmitScope();
    SignalEmitScope(const SignalEmitScope&) = delete;
    SignalEmitScope& operator=(const SignalEmitScope&) = delete;

    SlotBase* m_Cursor;          // the next slot to call, null when none is left
    SignalBase* m_Signal;        // the emitting signal; cleared when it dies during the emission
    SignalEmitScope* m_Previous; // the record this one hides
};

// A list of slots, newest first. No virtual operations: the typed signals add no fields, and a
// signal may be destroyed through this base.
class SignalBase
{
public:
    SignalBase() = default;
    // Starts empty and adds a clone of each of the other's slots, newest first, at the head: the
    // copy runs the clones in the reverse order of the source.
    SignalBase(const SignalBase& other);
    // Takes over the other's slots; the other is left empty.
    SignalBase(SignalBase&& other) noexcept;
    // Deletes this signal's slots (running emissions of this signal end after their current slot
    // and answer true), then clones the other's slots as copy construction does. Assigning a
    // signal to itself keeps its slots.
    SignalBase& operator=(const SignalBase& other);
    ~SignalBase();

    // Ends every emission of this signal running on this thread (each answers false after its
    // current slot), then deletes all slots.
    void DisconnectAll();

    // Links a slot at the head of the list. The slot's signal must already name this signal and
    // the slot must be in no signal's list.
    void AddSlot(SlotBase* slot);

    // Unlinks a slot of this list and, when asked, deletes it. A null slot does nothing. A slot
    // that does not belong to this signal is reported and left in its own list (deleted when
    // asked, which removes it from the signal that does own it).
    void RemoveSlot(SlotBase* slot, bool deleteSlot);

    // Exchanges the two lists. Emission records are not touched.
    void Swap(SignalBase& other);

    SlotBase* GetFirstSlot() const { return m_FirstSlot; }
    bool IsEmpty() const { return m_FirstSlot == nullptr; }

    // The calling thread's innermost emission record (null when no emission runs).
    static SignalEmitScope* GetEmitStack();
    static void SetEmitStack(SignalEmitScope* scope);

private:
    void CloneSlotsFrom(const SignalBase& other);
    // Removes and deletes every slot, fixing cursors but not the records' signal fields.
    void DeleteAllSlots();
    void Unlink(SlotBase* slot);
    static void AdvanceCursorsPast(SlotBase* slot);

    SlotBase* m_FirstSlot = nullptr;
};

// One connection. Heap object owned by the list of the signal that holds it.
class SlotBase
{
public:
    // Stores the values and, for a slot with a target, links it at the head of the target's list.
    // It does not enter the signal's list: the connecting code calls SignalBase::AddSlot.
    SlotBase(SignalBase* signal, SignalTarget* target, uint32_t argCount);
    // Leaves the signal's list (advancing cursors) and the target's list.
    virtual ~SlotBase();
    SlotBase(const SlotBase&) = delete;
    SlotBase& operator=(const SlotBase&) = delete;

    // A new slot of the same class, target, argument count and callable, constructed for the
    // given signal and bound to the target, but not yet in any signal's list.
    virtual SlotBase* Clone(SignalBase* signal) const = 0;

    SignalBase* GetSignal() const { return m_Signal; }
    SignalTarget* GetTarget() const { return m_Target; }
    uint32_t GetArgCount() const { return m_ArgCount; }
    SlotBase* GetPrevInSignal() const { return m_SignalPrev; }
    SlotBase* GetNextInSignal() const { return m_SignalNext; }
    SlotBase* GetPrevInTarget() const { return m_TargetPrev; }
    SlotBase* GetNextInTarget() const { return m_TargetNext; }

private:
    friend class SignalBase;
    friend class SignalTarget;

    SignalBase* m_Signal;   // the signal whose list holds the slot, null once unlinked
    SignalTarget* m_Target; // the object the call goes to, null for a free function
    uint32_t m_ArgCount;    // how many of the signal's leading arguments the callable takes
    SlotBase* m_SignalPrev = nullptr;
    SlotBase* m_SignalNext = nullptr;
    SlotBase* m_TargetPrev = nullptr;
    SlotBase* m_TargetNext = nullptr;
};

// Base of every object that member slots call. Its destructor deletes the slots bound to the
// object; it runs after the destructors of the derived classes, so a class that must not be
// called during its own destruction disconnects earlier.
class SignalTarget
{
public:
    SignalTarget() = default;
    // Slots are bound to one object: a copy starts with none, and assignment keeps the slots
    // bound to this object.
    SignalTarget(const SignalTarget&) {}
    SignalTarget& operator=(const SignalTarget&) { return *this; }
    virtual ~SignalTarget();

    // Links the slot at the head of this object's list and makes this object its target; a slot
    // bound to another object leaves that object's list first.
    void LinkSlot(SlotBase* slot);
    // Removes the slot from this object's list and clears its target without deleting it. A slot
    // bound to another object is left alone.
    void UnlinkSlot(SlotBase* slot);

    SlotBase* GetFirstBoundSlot() const { return m_FirstSlot; }

private:
    SlotBase* m_FirstSlot = nullptr;
};

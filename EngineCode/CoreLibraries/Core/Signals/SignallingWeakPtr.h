#pragma once
// SigWeakPtr: a weak pointer that tells its listeners when its object is about to die. It is a
// monitor of the target (PtrTargetMonitor): when the target's last Ptr goes, the release calls
// it while the target holds one reference put back, and it emits its signal with a Ptr to the
// dying target. A listener that keeps that Ptr keeps the object alive.
//
// Copies share one signal object (WeakPtrSignal_c, counted by the SigWeakPtrs that share it);
// each SigWeakPtr emits the shared signal when its own target dies.
//
// Threads: not synchronized. A target, its monitors and their signals are used from one thread.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

namespace signalling_weakptr_detail
{
// Reports a signal deleted while SigWeakPtrs still share it.
void CheckSignalReleased(int32_t refCount);
// Prints the self-assignment line on standard output.
void ReportSelfAssignment();
} // namespace signalling_weakptr_detail

// The signal that SigWeakPtrs share: one argument, a Ptr to the dying object. Created with a
// count of 1 by the SigWeakPtr that needs it and deleted when the count drops to zero; deleting
// it disconnects its slots.
template <typename T> class WeakPtrSignal_c : public Signal<void, Ptr<T>>
{
public:
    WeakPtrSignal_c() : m_nRefCount(1) {}
    virtual ~WeakPtrSignal_c() { signalling_weakptr_detail::CheckSignalReleased(m_nRefCount); }
    WeakPtrSignal_c(const WeakPtrSignal_c&) = delete;
    WeakPtrSignal_c& operator=(const WeakPtrSignal_c&) = delete;

    int32_t m_nRefCount; // SigWeakPtrs sharing the signal; plain, like the rest of the monitor
};

template <typename T> class SigWeakPtr : public PtrTargetMonitor
{
public:
    // Links itself in front of the target's monitor list when there is a target.
    explicit SigWeakPtr(const Ptr<T>& target = Ptr<T>())
        : m_pSignal(new WeakPtrSignal_c<T>), m_pTarget(nullptr), m_pDestroyed(nullptr)
    {
        Set(target.Get());
    }
    // Shares the other's signal and monitors the same target.
    SigWeakPtr(const SigWeakPtr& other) : m_pSignal(other.m_pSignal), m_pTarget(nullptr), m_pDestroyed(nullptr)
    {
        ++m_pSignal->m_nRefCount;
        Set(other.m_pTarget);
    }
    ~SigWeakPtr() override
    {
        // A notification running further up this thread's stack must stop touching this object.
        if (m_pDestroyed != nullptr)
            *m_pDestroyed = true;
        if (m_pTarget != nullptr)
            Target()->RemoveMonitor(this);
        DropSignal();
    }

    // Monitors the other's target and shares its signal. Assigning to itself changes nothing.
    SigWeakPtr& operator=(const SigWeakPtr& other)
    {
        if (&other == this)
        {
            signalling_weakptr_detail::ReportSelfAssignment();
            return *this;
        }
        Set(other.m_pTarget);
        WeakPtrSignal_c<T>* shared = other.m_pSignal;
        ++shared->m_nRefCount; // before the drop: both may share it already
        DropSignal();
        m_pSignal = shared;
        return *this;
    }

    // Moves to a new target (null: none); the signal stays the same.
    void Set(T* target)
    {
        if (m_pTarget != nullptr)
            Target()->RemoveMonitor(this);
        m_pTarget = target;
        if (m_pTarget != nullptr)
            Target()->AddMonitor(this);
    }
    void Set(const Ptr<T>& target) { Set(target.Get()); }

    T* Get() const { return m_pTarget; }
    // Connect listeners here; they receive a Ptr to the dying target.
    WeakPtrSignal_c<T>& GetSignal() const { return *m_pSignal; }

    void OnTargetReleased() override
    {
        Target()->RemoveMonitor(this);
        bool destroyed = false;
        m_pDestroyed = &destroyed;
        T* const dyingTarget = m_pTarget;
        {
            // The reference for the emission is dropped after it, also when a slot destroyed
            // this SigWeakPtr (the Ptr lives on this stack, not in the object).
            Ptr<T> dying(dyingTarget);
            m_pSignal->Emit(dying);
        }
        if (destroyed)
            return;
        m_pDestroyed = nullptr;
        // A slot may have moved this SigWeakPtr to another target (or linked it again); only an
        // unlinked pointer to the dying object is forgotten, so no list keeps a monitor whose
        // target field no longer names it.
        if (m_pTarget == dyingTarget && !IsLinked())
            m_pTarget = nullptr;
    }

private:
    PtrTarget* Target() const { return ptr_detail::Target(m_pTarget); }
    bool IsLinked() const
    {
        return m_pPrev != nullptr || m_pNext != nullptr ||
               (m_pTarget != nullptr && Target()->GetFirstMonitor() == this);
    }
    void DropSignal()
    {
        if (--m_pSignal->m_nRefCount == 0)
            delete m_pSignal;
    }

    WeakPtrSignal_c<T>* m_pSignal;
    T* m_pTarget;
    bool* m_pDestroyed;
};

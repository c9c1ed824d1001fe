#pragma once
// WeakPtr: observes a PtrTarget without keeping it alive and turns into a Ptr for as long as the
// object lives. It holds a count on the object's notifier (PtrTargetNotifier), which the object
// creates on its first weak pointer and which outlives it until the last weak pointer lets go.
//
// Locking takes the notifier's spin lock for the check-and-reference step, so a lock on one
// thread and the last release on another are ordered: the lock either gets its reference before
// the count reached zero or returns empty. One WeakPtr variable is used by one thread at a time;
// copies and locks of weak pointers to one object may run on any threads.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"

#include <cstddef>
#include <type_traits>

template <typename T> class WeakPtr
{
public:
    WeakPtr() : m_pNotifier(nullptr), m_Pointer(nullptr) {}
    WeakPtr(std::nullptr_t) : WeakPtr() {}
    // The object must be alive (the caller holds a reference, or it is under construction).
    WeakPtr(T* p) : m_pNotifier(Acquire(p)), m_Pointer(p) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> WeakPtr(const Ptr<U>& p) : WeakPtr(static_cast<T*>(p.Get())) {}
    // Shares the source's notifier while its object lives; a copy made after the object died
    // holds nothing and compares equal to null.
    WeakPtr(const WeakPtr& other) : m_pNotifier(ShareAlive(other.m_pNotifier)), m_Pointer(other.m_Pointer) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> WeakPtr(const WeakPtr<U>& other)
        : m_pNotifier(ShareAlive(other.m_pNotifier)), m_Pointer(other.m_Pointer)
    {
    }
    WeakPtr(WeakPtr&& other) noexcept : m_pNotifier(other.m_pNotifier), m_Pointer(other.m_Pointer)
    {
        other.m_pNotifier = nullptr;
        other.m_Pointer = nullptr;
    }
    ~WeakPtr() { ReleaseNotifier(m_pNotifier); }

    // The new object's notifier is taken after the old one was released; assigning the object
    // already observed leaves the notifier's count as it was.
    WeakPtr& operator=(T* p)
    {
        ReleaseNotifier(m_pNotifier);
        m_pNotifier = Acquire(p);
        m_Pointer = p;
        return *this;
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> WeakPtr& operator=(const Ptr<U>& p)
    {
        return *this = static_cast<T*>(p.Get());
    }
    WeakPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (&other != this)
        {
            // Shared first: other may be the last holder of a record we release.
            PtrTargetNotifier* shared = ShareAlive(other.m_pNotifier);
            ReleaseNotifier(m_pNotifier);
            m_pNotifier = shared;
            m_Pointer = other.m_Pointer;
        }
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept
    {
        if (&other != this)
        {
            ReleaseNotifier(m_pNotifier);
            m_pNotifier = other.m_pNotifier;
            m_Pointer = other.m_Pointer;
            other.m_pNotifier = nullptr;
            other.m_Pointer = nullptr;
        }
        return *this;
    }

    // A Ptr to the object while it lives; empty once it died or while its last release runs.
    // Costs one spin-lock acquisition and one compare-and-exchange.
    Ptr<T> Lock() const
    {
        if (m_pNotifier == nullptr)
            return Ptr<T>();
        Ptr<T> result;
        m_pNotifier->Lock();
        if (m_pNotifier->GetTarget() != nullptr && ptr_detail::Target(m_Pointer)->TryAddPtrRef())
            result = Ptr<T>::Adopt(m_Pointer);
        m_pNotifier->Unlock();
        return result;
    }

    // The observed pointer without locking or referencing: the object while its notifier says
    // it lives, else null. For comparisons only; never dereference it.
    T* Get() const { return m_pNotifier != nullptr && m_pNotifier->GetTarget() != nullptr ? m_Pointer : nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }

    PtrTargetNotifier* GetNotifier() const { return m_pNotifier; }

private:
    template <typename U> friend class WeakPtr;

    static PtrTargetNotifier* Acquire(T* p)
    {
        return p != nullptr ? static_cast<WeakPtrTarget*>(ptr_detail::Target(p))->AcquireWeakBlock() : nullptr;
    }
    static PtrTargetNotifier* ShareAlive(PtrTargetNotifier* notifier)
    {
        if (notifier == nullptr || notifier->GetTarget() == nullptr)
            return nullptr;
        notifier->AddRef();
        return notifier;
    }
    static void ReleaseNotifier(PtrTargetNotifier* notifier)
    {
        if (notifier != nullptr)
            notifier->Release();
    }

    PtrTargetNotifier* m_pNotifier;
    T* m_Pointer; // kept after the object died; used only after a successful lock
};

template <typename T, typename U> bool operator==(const WeakPtr<T>& a, const WeakPtr<U>& b)
{
    return a.Get() == b.Get();
}
template <typename T, typename U> bool operator==(const WeakPtr<T>& a, const U* b)
{
    return a.Get() == b;
}
template <typename T> bool operator==(const WeakPtr<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}

template <typename T> template <typename U>
requires std::is_convertible_v<U*, T*> Ptr<T>::Ptr(const WeakPtr<U>& weak) : Ptr(weak.Lock()) {}

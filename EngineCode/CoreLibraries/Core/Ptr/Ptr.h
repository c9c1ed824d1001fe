#pragma once
// Ptr: the engine's intrusive strong pointer. One pointer wide, no control block: the count
// lives in the object's PtrTarget part (PtrTarget.h). Copies cost one relaxed read (the
// managed check) and one atomic increment inline; releasing is one out-of-line call.
//
// A single Ptr variable is used by one thread at a time; sharing an object between threads means
// giving each thread its own copy. Creating or copying a Ptr needs a reference that keeps the
// object alive during the operation; code that races a last release locks a WeakPtr instead.
//
// Objects that die by reference counting are handed to ptr_new_cast exactly once, straight after
// they were built (ptr_new in PtrNew.h does both). An object never passed to it keeps its
// construction marker and is never destroyed by a release.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <cstddef>
#include <type_traits>

template <typename T> class WeakPtr;

namespace ptr_detail
{
// The PtrTarget part of an object, which may lie behind other bases.
template <typename T> inline PtrTarget* Target(T* p)
{
    return const_cast<PtrTarget*>(static_cast<const PtrTarget*>(p));
}
} // namespace ptr_detail

template <typename T> class Ptr
{
public:
    using element_type = T;

    Ptr() : m_Pointer(nullptr) {}
    Ptr(std::nullptr_t) : m_Pointer(nullptr) {}
    // Adds a reference when `p` is not null.
    Ptr(T* p) : m_Pointer(p)
    {
        if (m_Pointer != nullptr)
            ptr_detail::Target(m_Pointer)->AddPtrRef();
    }
    Ptr(const Ptr& other) : Ptr(other.m_Pointer) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ptr(const Ptr<U>& other) : Ptr(static_cast<T*>(other.Get())) {}
    Ptr(Ptr&& other) noexcept : m_Pointer(other.m_Pointer) { other.m_Pointer = nullptr; }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ptr(Ptr<U>&& other)
    noexcept : m_Pointer(other.m_Pointer) { other.m_Pointer = nullptr; }
    // The weak pointer's lock: empty when the object is gone or dying (WeakPtr.h defines it).
    template <typename U>
    requires std::is_convertible_v<U*, T*>
    explicit Ptr(const WeakPtr<U>& weak);

    ~Ptr() { Reset(); }

    // Assigning the held pointer changes nothing; otherwise the old reference goes first.
    Ptr& operator=(T* p)
    {
        if (p == m_Pointer)
            return *this;
        Reset();
        // Referenced before it is stored: a managed add that throws leaves this Ptr empty
        // instead of holding a reference it never got.
        if (p != nullptr)
            ptr_detail::Target(p)->AddPtrRef();
        m_Pointer = p;
        return *this;
    }
    Ptr& operator=(const Ptr& other) { return *this = other.m_Pointer; }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ptr& operator=(const Ptr<U>& other)
    {
        return *this = static_cast<T*>(other.Get());
    }
    Ptr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }
    // Leaves the source empty; a move to itself changes nothing.
    Ptr& operator=(Ptr&& other) noexcept
    {
        if (&other != this)
        {
            Reset();
            m_Pointer = other.m_Pointer;
            other.m_Pointer = nullptr;
        }
        return *this;
    }

    // The field is cleared before the release runs, so destructors, monitors and signals that
    // the release triggers never see this Ptr pointing at a dying object.
    void Reset()
    {
        if (T* old = m_Pointer)
        {
            m_Pointer = nullptr;
            ptr_detail::Target(old)->RemovePtrRef();
        }
    }

    T* Get() const { return m_Pointer; }
    T* operator->() const { return m_Pointer; }
    T& operator*() const { return *m_Pointer; }
    explicit operator bool() const { return m_Pointer != nullptr; }
    bool IsEmpty() const { return m_Pointer == nullptr; }

private:
    template <typename U> friend class Ptr;
    template <typename U> friend class WeakPtr;

    // Takes over a reference the caller already added (a successful weak lock).
    static Ptr Adopt(T* p)
    {
        Ptr result;
        result.m_Pointer = p;
        return result;
    }

    T* m_Pointer;
};

template <typename T, typename U> bool operator==(const Ptr<T>& a, const Ptr<U>& b)
{
    return a.Get() == b.Get();
}
template <typename T, typename U> bool operator==(const Ptr<T>& a, const U* b)
{
    return a.Get() == b;
}
template <typename T> bool operator==(const Ptr<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}
template <typename T, typename U> bool operator<(const Ptr<T>& a, const Ptr<U>& b)
{
    return a.Get() < b.Get();
}

// Hands a newly constructed object to its first Ptr: adds the Ptr's reference, then removes the
// construction marker (a managed object is told through OnManagedConstructed instead). A null
// argument gives an empty Ptr. Runs under a profiler zone and the scope "ptr_new_cast"; each
// instance caches its zone id per thread.
template <typename T> Ptr<T> ptr_new_cast(T* p)
{
    thread_local uint32_t t_ZoneId = 0;
    if (t_ZoneId == 0)
        t_ZoneId = PerformanceAnalyzer::GetFunctionId("ptr_new_cast");
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
    analyzer->EnterZone(t_ZoneId, CodeName::Unknown);

    // Declared before the scope, so that when a managed operation throws the scope is popped
    // and the zone left first, and the result released after them.
    Ptr<T> result;
    struct ZoneScope
    {
        ScopeStackEntry m_Entry;
        PerformanceAnalyzer* m_Analyzer;
        uint32_t m_ZoneId;
        ~ZoneScope()
        {
            m_Entry.Pop();
            m_Analyzer->LeaveZone(m_ZoneId, CodeName::Unknown);
        }
    } scope{{}, analyzer, t_ZoneId};
    scope.m_Entry.Push(CodeName::Unknown, "ptr_new_cast", "EngineCode/CoreLibraries/Core/Ptr/Ptr", 150);

    if (p != nullptr)
    {
        result = p;
        PtrTarget* target = ptr_detail::Target(p);
        if (target->IsManaged())
            target->OnManagedConstructed();
        else
            target->RemoveConstructionMarker();
    }
    return result;
}

// A Ptr on an object the caller knows to be alive (most often `this`): an ordinary reference,
// no marker touched.
template <typename T> Ptr<T> ptr_tmp_cast(T* p)
{
    return Ptr<T>(p);
}

// The same object as a U, converted without a run-time check (U a base or derived class of T).
template <typename U, typename T> Ptr<U> ptr_static_cast(const Ptr<T>& source)
{
    return Ptr<U>(static_cast<U*>(source.Get()));
}

// The same object as a U when it is one; an empty Ptr when the cast fails or the source is empty.
template <typename U, typename T> Ptr<U> ptr_dynamic_cast(const Ptr<T>& source)
{
    return Ptr<U>(dynamic_cast<U*>(source.Get()));
}

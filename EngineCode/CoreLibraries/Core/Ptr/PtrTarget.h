#pragma once
// The object side of the engine's intrusive reference counting.
//
// PtrTarget keeps the strong count of an object inside the object; Ptr (Ptr.h) adds and drops
// references on it. The count word holds either a plain count or a marker:
//   - e_ConstructionRefCount (plus the references taken so far): set by the constructor and
//     removed once by ptr_new_cast, so references taken and dropped while the object is being
//     built can never destroy it;
//   - e_ManagedRefCount exactly: the object keeps its count itself; every count operation goes
//     to the virtual "managed" operations and the word never changes again;
//   - e_UnmanagedRefCount (plus references): a NoPtr object, which no release ever destroys.
//
// When the last reference goes, the attached monitors (PtrTargetMonitor) are told first while
// the object holds one reference put back for them; the object is deleted when the count drops
// to zero again, under the lock of its weak-reference notifier, so that a weak lock on another
// thread either gets its reference before that or finds the target gone.
//
// Threads: counts and notifiers may be touched from any thread. The monitor list is not
// synchronized: attaching, detaching and the release that notifies must come from one thread
// at a time. An object is destroyed on the thread whose release brings its count to zero.

#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

class MemPool;
class WeakPtrTarget;

// The weak-reference notifier of one object: created on the first weak reference, shared by all
// weak pointers to the object, and outliving the object until the last of them lets go. Records
// come from the pool "PtrTargetNotifier" through the class's own allocation functions.
class PtrTargetNotifier
{
public:
    explicit PtrTargetNotifier(WeakPtrTarget* target)
        : m_nCount(1), m_nLock(0), m_nRecursion(0), m_nOwnerThread(0), m_pTarget(target)
    {
    }
    PtrTargetNotifier(const PtrTargetNotifier&) = delete;
    PtrTargetNotifier& operator=(const PtrTargetNotifier&) = delete;

    // Recursive spin lock owned by a thread id. Unlock only by the owner. Inline: the lock is
    // held around a weak pointer's check-and-reference, and every instruction inside it is
    // paid by all the threads waiting for it.
    void Lock()
    {
        const uint32_t self = GetCurrentThreadId();
        // A free lock is taken at once; a held one may be our own (recursion) or another
        // thread's (wait): both are decided out of line.
        int32_t expected = 0;
        if (!m_nLock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        {
            LockContended(self);
            return;
        }
        m_nOwnerThread.store(self, std::memory_order_relaxed);
    }
    void Unlock()
    {
        const int32_t recursion = m_nRecursion.load(std::memory_order_relaxed);
        if (recursion != 0)
        {
            m_nRecursion.store(recursion - 1, std::memory_order_relaxed);
            return;
        }
        m_nOwnerThread.store(0, std::memory_order_relaxed);
        m_nLock.exchange(0, std::memory_order_release);
    }

    void AddRef() { m_nCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one count and returns the record to its pool when it was the last.
    void Release();

    // The object while it lives, null once its destructor ran. Read without the lock only for
    // comparisons; decisions to reference the object are taken under the lock.
    WeakPtrTarget* GetTarget() const { return m_pTarget.load(std::memory_order_acquire); }
    void ClearTarget() { m_pTarget.store(nullptr, std::memory_order_release); }
    int32_t GetCount() const { return m_nCount.load(std::memory_order_relaxed); }

    // Pool allocation. The nothrow form returns null when the pool has no block; the plain
    // form throws std::bad_alloc then.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // The pool behind the records (diagnostics and tests read its buckets under its lock).
    static MemPool& GetPool();

private:
    // The lock was held when Lock looked: a re-entry by the owner, or a wait for another thread.
    void LockContended(uint32_t self);

    // One count for the living target, one per weak pointer, one per release in progress.
    std::atomic<int32_t> m_nCount;
    std::atomic<int32_t> m_nLock; // 0 free, 1 held
    // Written only by the holder; relaxed is enough because a thread can only ever find its
    // own id in m_nOwnerThread.
    std::atomic<int32_t> m_nRecursion;
    std::atomic<uint32_t> m_nOwnerThread;
    std::atomic<WeakPtrTarget*> m_pTarget;
};

// The name the object model's documentation also uses for the notifier.
using WeakRefBlock = PtrTargetNotifier;

// Holds the notifier pointer of an object. The object keeps one count on its notifier for as
// long as it lives; the destructor clears the notifier's target and drops that count.
class WeakPtrTarget
{
public:
    WeakPtrTarget() : m_pNotifier(nullptr) {}
    // A copy is a new object: it starts without a notifier, and assignment keeps the target's own.
    WeakPtrTarget(const WeakPtrTarget&) : m_pNotifier(nullptr) {}
    WeakPtrTarget& operator=(const WeakPtrTarget&) { return *this; }
    virtual ~WeakPtrTarget();

    // The object's notifier with one more count for the caller, created and installed on first
    // use (exactly one is installed when threads race). Null when the pool has no block: the
    // caller then behaves as a weak pointer without target. The caller must hold the object
    // alive (a reference, or it is under construction).
    PtrTargetNotifier* AcquireWeakBlock();

    PtrTargetNotifier* GetNotifier() const { return m_pNotifier.load(std::memory_order_acquire); }

private:
    std::atomic<PtrTargetNotifier*> m_pNotifier;
};

class PtrTarget;

// An object that wants to hear when a PtrTarget is about to die. OnTargetReleased runs on the
// releasing thread while the target holds one reference; it must unlink the monitor from the
// target's list (RemoveMonitor). Not synchronized.
class PtrTargetMonitor
{
public:
    PtrTargetMonitor() : m_pPrev(nullptr), m_pNext(nullptr) {}
    virtual ~PtrTargetMonitor() = default;
    virtual void OnTargetReleased() = 0;

    PtrTargetMonitor* m_pPrev;
    PtrTargetMonitor* m_pNext;
};

class PtrTarget : public WeakPtrTarget
{
public:
    enum : int32_t
    {
        e_ConstructionRefCount = 1000000000,
        e_ManagedRefCount = 1001000000,
        e_UnmanagedRefCount = 1002000000,
    };

    // Stamps the creation path and frame, registers with the instance tracker and finally sets
    // the construction marker.
    PtrTarget();
    // A copy is a new object with its own stamps, count and (empty) monitor list; assignment
    // copies none of them.
    PtrTarget(const PtrTarget&) : PtrTarget() {}
    PtrTarget& operator=(const PtrTarget&) { return *this; }
    ~PtrTarget() override;

    // Inline in every Ptr copy: one relaxed read and one atomic increment. The caller must
    // already hold the object alive (TryAddPtrRef exists for racing a last release).
    void AddPtrRef()
    {
        if (m_ReferenceCount.load(std::memory_order_relaxed) == e_ManagedRefCount)
        {
            AddManagedPtrRef();
            return;
        }
        m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Drops one reference; the release that brings the count to zero ends the object's life.
    void RemovePtrRef();
    // Adds a reference only while the count is above zero (also under construction). Inline: a
    // weak lock runs it while it holds the notifier's lock.
    bool TryAddPtrRef()
    {
        // The first exchange guesses the count. Right or wrong, it brings the count's line here
        // for writing at once, where reading the count first would fetch it twice when other
        // threads write it.
        int32_t count = 1;
        while (!m_ReferenceCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                       std::memory_order_relaxed))
        {
            if (count == e_ManagedRefCount) // a managed word never changes again
                return TryAddManagedPtrRef();
            if (count <= 0)
                return false;
        }
        return true;
    }
    // The count word (with any marker), or GetManagedPtrCount for a managed object.
    int32_t GetPtrCount();
    // Switches an object under construction to the managed marker; returns the references it
    // had collected, which the managed class carries over into its own count.
    int32_t SetManaged();
    // Runs OnTargetReleased of the head monitor until the list is empty. Managed classes call it
    // when their own count reaches zero.
    void NotifyMonitors();

    // Monitor list (not synchronized): AddMonitor links in front; RemoveMonitor unlinks a
    // linked monitor and clears its links.
    void AddMonitor(PtrTargetMonitor* monitor);
    void RemoveMonitor(PtrTargetMonitor* monitor);
    PtrTargetMonitor* GetFirstMonitor() const { return m_pMonitors; }

    // The instance tracker's record of all PtrTargets (built on first use, never destroyed).
    static ObjectInstanceTracker::TypeInformationBase& GetTypeInformation();

    const char* GetCreationPath() const { return m_pCreationPath; }
    uint32_t GetCreationFrame() const { return m_nCreationTag; }

    // The end of life of a count that reached zero; true when the release is finished, false
    // when monitors were notified and the reference they were given must be dropped again.
    // Called only by RemovePtrRef.
    bool ReleasePtrRef();

    // Deletes the object; a class may keep it alive instead (it then stays with a count of 1).
    // The release does not use the result.
    virtual bool DeleteThis();
    // Count operations of managed objects. The defaults report misuse on a plain object.
    virtual void RemoveManagedPtrRef();
    virtual void AddManagedPtrRef();
    virtual bool TryAddManagedPtrRef();
    virtual int32_t GetManagedPtrCount();
    virtual void OnManagedConstructed();

    // ptr_new_cast's step: called once on a new object after its first reference was added.
    void RemoveConstructionMarker() { m_ReferenceCount.fetch_add(-e_ConstructionRefCount, std::memory_order_relaxed); }
    bool IsManaged() const { return m_ReferenceCount.load(std::memory_order_relaxed) == e_ManagedRefCount; }

protected:
    // NoPtr's step: makes the count unreachable for releases.
    void AddUnmanagedMarker()
    {
        m_ReferenceCount.fetch_add(e_UnmanagedRefCount - e_ConstructionRefCount, std::memory_order_relaxed);
    }

private:
    friend class PtrTargetTypeInformation;

    ObjectInstanceTracker::Node m_TrackerNode;
    const char* m_pCreationPath;
    uint32_t m_nCreationTag;
    std::atomic<int32_t> m_ReferenceCount;
    PtrTargetMonitor* m_pMonitors;
};

// An object that lives on the stack, as a member or in static storage and is still handed out
// as Ptr: its count can never be brought to zero, so no release destroys it. It dies with its
// scope or owner like any other object.
template <typename T> class NoPtr : public T
{
public:
    template <typename... Args> explicit NoPtr(Args&&... args) : T(static_cast<Args&&>(args)...)
    {
        this->AddUnmanagedMarker();
    }
};

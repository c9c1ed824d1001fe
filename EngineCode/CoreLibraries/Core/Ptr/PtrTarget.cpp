#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdio>

#include <sched.h>

namespace
{
constexpr const char* k_PtrTargetFile = "EngineCode/CoreLibraries/Core/Ptr/PtrTarget";
constexpr uint32_t k_NotifiersPerBucket = 10240;
// Longest wait between two tries of a contended notifier lock, in pause instructions.
constexpr uint32_t k_MaxLockPauses = 512;

inline void PauseHint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The pool lives for the whole process (objects dying during exit still return their
// notifiers); its buckets stay reachable from the holder.
StaticPtr<MemPool> g_NotifierPool;
} // namespace

// The instance tracker's record for PtrTarget: it knows where the tracker node lies inside the
// object, so that a report can walk from a node to its object and print its stamps.
class PtrTargetTypeInformation final : public ObjectInstanceTracker::TypeInformationBase
{
public:
    PtrTargetTypeInformation()
    {
        m_ObjectSize = static_cast<uint32_t>(sizeof(PtrTarget));
        m_NodeOffset = NodeOffset();
    }
    const char* GetTypeName() const override { return "PtrTarget"; }
    void Report() override { ReportInstances(&Describe); }

    // Built on first use and never destroyed, so objects that die during process exit still
    // find it.
    static PtrTargetTypeInformation& Get()
    {
        static PtrTargetTypeInformation* s_Record = s_Holder.Construct();
        return *s_Record;
    }

private:
    static uint32_t NodeOffset()
    {
        // PtrTarget has a virtual table, which makes offsetof conditionally supported; g++ lays
        // out single inheritance without virtual bases at fixed offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        return static_cast<uint32_t>(offsetof(PtrTarget, m_TrackerNode));
#pragma GCC diagnostic pop
    }

    static InstanceText Describe(const ObjectInstanceTracker::Node* node)
    {
        const PtrTarget* object =
            reinterpret_cast<const PtrTarget*>(reinterpret_cast<const unsigned char*>(node) - NodeOffset());
        return InstanceText{object, "", object->m_nCreationTag, object->m_pCreationPath};
    }

    static StaticPtr<PtrTargetTypeInformation> s_Holder;
};

StaticPtr<PtrTargetTypeInformation> PtrTargetTypeInformation::s_Holder;

// ---------------------------------------------------------------------------------------------
// PtrTargetNotifier

void PtrTargetNotifier::LockContended(uint32_t self)
{
    if (m_nOwnerThread.load(std::memory_order_relaxed) == self)
    {
        m_nRecursion.store(m_nRecursion.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    // Waiters read the lock word and only try the exchange once it reads free, with a pause
    // before each try that doubles while the lock stays contended: the fewer times they pull
    // the word's line away from the holder, the sooner the holder is done.
    uint32_t pauses = 1;
    uint32_t rounds = 0;
    for (;;)
    {
        for (uint32_t i = 0; i < pauses; ++i)
            PauseHint();
        if (m_nLock.load(std::memory_order_relaxed) == 0)
        {
            int32_t expected = 0;
            if (m_nLock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                break;
        }
        if (pauses < k_MaxLockPauses)
            pauses *= 2;
        // The holder may have been preempted (more threads than cores); let it run.
        if ((++rounds & 63) == 0)
            sched_yield();
    }
    m_nOwnerThread.store(self, std::memory_order_relaxed);
}

void PtrTargetNotifier::Release()
{
    if (m_nCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

MemPool& PtrTargetNotifier::GetPool()
{
    static MemPool* s_Pool = g_NotifierPool.Construct("PtrTargetNotifier");
    return *s_Pool;
}

void* PtrTargetNotifier::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return GetPool().Allocate(static_cast<uint32_t>(size), sizeof(PtrTargetNotifier), k_NotifiersPerBucket, 0);
}

void* PtrTargetNotifier::operator new(std::size_t size)
{
    void* p = operator new(size, std::nothrow);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void PtrTargetNotifier::operator delete(void* p) noexcept
{
    if (p != nullptr)
        GetPool().Free(p);
}

void PtrTargetNotifier::operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

namespace
{
// The pool is created with the program's globals; the accessor covers objects built by earlier
// static constructors.
[[maybe_unused]] const bool g_NotifierPoolCreated = (PtrTargetNotifier::GetPool(), true);
} // namespace

// ---------------------------------------------------------------------------------------------
// WeakPtrTarget

WeakPtrTarget::~WeakPtrTarget()
{
    // No lock here: when the destruction comes from a release, the releasing thread holds it.
    if (PtrTargetNotifier* notifier = m_pNotifier.load(std::memory_order_acquire))
    {
        notifier->ClearTarget();
        notifier->Release();
    }
}

PtrTargetNotifier* WeakPtrTarget::AcquireWeakBlock()
{
    PtrTargetNotifier* installed = m_pNotifier.load(std::memory_order_acquire);
    if (installed == nullptr)
    {
        PtrTargetNotifier* fresh = new (std::nothrow) PtrTargetNotifier(this);
        if (fresh != nullptr)
        {
            if (m_pNotifier.compare_exchange_strong(installed, fresh, std::memory_order_acq_rel,
                                                    std::memory_order_acquire))
                installed = fresh;
            else
                fresh->Release(); // another thread won; `installed` holds its record
        }
        else
        {
            // Out of blocks: another thread may still have installed one meanwhile.
            installed = m_pNotifier.load(std::memory_order_acquire);
            if (installed == nullptr)
                return nullptr;
        }
    }
    installed->AddRef();
    return installed;
}

// ---------------------------------------------------------------------------------------------
// PtrTarget

PtrTarget::PtrTarget()
    : m_TrackerNode(), m_pCreationPath(ScopeStackEntry::GetCurrentPath()), m_nCreationTag(GetCreationTag()),
      m_ReferenceCount(0), m_pMonitors(nullptr)
{
    PtrTargetTypeInformation::Get().AddInstance(&m_TrackerNode);
    m_ReferenceCount.exchange(e_ConstructionRefCount, std::memory_order_acq_rel);
}

PtrTarget::~PtrTarget()
{
    PtrTargetTypeInformation::Get().RemoveInstance(&m_TrackerNode);
}

ObjectInstanceTracker::TypeInformationBase& PtrTarget::GetTypeInformation()
{
    return PtrTargetTypeInformation::Get();
}

void PtrTarget::RemovePtrRef()
{
    if (IsManaged())
    {
        RemoveManagedPtrRef();
        return;
    }
    int32_t count = m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    while (count <= 0)
    {
        if (ReleasePtrRef())
            return;
        // Monitors were told with one reference put back; drop it again.
        count = m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
}

bool PtrTarget::ReleasePtrRef()
{
    const int32_t count = GetPtrCount();
    if (count < 0)
    {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "GetPtrCount() >= 0\nPtrTarget::ReleasePtrRef(): Invalid refcount %d, should be >=0\n",
                      GetPtrCount());
        HandleAssert(text, k_PtrTargetFile, 269, e_AssertSilent);
        // Released more often than referenced: the object is gone or being destroyed by the
        // release that reached zero first. Destroying it here could destroy it twice.
        return true;
    }

    if (m_pMonitors != nullptr)
    {
        m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
        NotifyMonitors();
        return false;
    }

    PtrTargetNotifier* notifier = GetNotifier();
    if (notifier != nullptr)
        notifier->Lock();
    // Claim the object for deletion: 0 -> 1, so that the destructor runs with one reference and
    // temporary Ptrs made inside it never start a second release.
    int32_t expected = 0;
    if (!m_ReferenceCount.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        HandleAssert("zrAtomicRead( &m_ReferenceCount ) == 0", k_PtrTargetFile, 274, e_AssertSilent);
        // Somebody referenced the object after its last reference went. It must not be deleted
        // while that reference is held; the holder's release ends its life instead.
        if (notifier != nullptr)
            notifier->Unlock();
        return true;
    }
    if (notifier != nullptr)
        notifier->AddRef(); // the record outlives the object until the unlock below
    DeleteThis();
    if (notifier != nullptr)
    {
        notifier->Unlock();
        notifier->Release();
    }
    return true;
}

int32_t PtrTarget::GetPtrCount()
{
    const int32_t count = m_ReferenceCount.load(std::memory_order_acquire);
    if (count == e_ManagedRefCount)
        return GetManagedPtrCount();
    return count;
}

int32_t PtrTarget::SetManaged()
{
    int32_t count = m_ReferenceCount.load(std::memory_order_acquire);
    if (count == e_ManagedRefCount || count >= e_UnmanagedRefCount)
        HandleAssert("nRefCount != e_ManagedRefCount && nRefCount < e_UnmanagedRefCount", k_PtrTargetFile, 216,
                     e_AssertSilent);
    if (count >= e_ConstructionRefCount)
        count -= e_ConstructionRefCount;
    m_ReferenceCount.exchange(e_ManagedRefCount, std::memory_order_acq_rel);
    return count;
}

void PtrTarget::NotifyMonitors()
{
    while (PtrTargetMonitor* monitor = m_pMonitors)
    {
        monitor->OnTargetReleased();
        // A monitor that left itself linked would be called for ever.
        if (m_pMonitors == monitor)
            RemoveMonitor(monitor);
    }
}

void PtrTarget::AddMonitor(PtrTargetMonitor* monitor)
{
    monitor->m_pPrev = nullptr;
    monitor->m_pNext = m_pMonitors;
    if (m_pMonitors != nullptr)
        m_pMonitors->m_pPrev = monitor;
    m_pMonitors = monitor;
}

void PtrTarget::RemoveMonitor(PtrTargetMonitor* monitor)
{
    if (monitor->m_pNext != nullptr)
        monitor->m_pNext->m_pPrev = monitor->m_pPrev;
    if (monitor->m_pPrev != nullptr)
        monitor->m_pPrev->m_pNext = monitor->m_pNext;
    else if (m_pMonitors == monitor)
        m_pMonitors = monitor->m_pNext;
    monitor->m_pPrev = nullptr;
    monitor->m_pNext = nullptr;
}

bool PtrTarget::DeleteThis()
{
    delete this;
    return true;
}

void PtrTarget::RemoveManagedPtrRef()
{
    HandleAssert("false", k_PtrTargetFile, 311, e_AssertSilent);
}

void PtrTarget::AddManagedPtrRef()
{
    HandleAssert("false", k_PtrTargetFile, 316, e_AssertSilent);
}

bool PtrTarget::TryAddManagedPtrRef()
{
    AddManagedPtrRef();
    return true;
}

int32_t PtrTarget::GetManagedPtrCount()
{
    HandleAssert("false", k_PtrTargetFile, 321, e_AssertSilent);
    return 0;
}

void PtrTarget::OnManagedConstructed() {}

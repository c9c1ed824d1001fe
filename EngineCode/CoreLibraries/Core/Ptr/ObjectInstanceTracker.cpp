#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <set>

#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"

namespace ObjectInstanceTracker
{
namespace
{
using Registry = std::set<TypeInformationBase*>;

// Every record ever constructed; records are never removed.
StaticPtr<Registry> g_Registry;
StaticPtr<Mutex> g_RegistryLock;
std::once_flag g_RegistryOnce;
// Doubles as the tracking switch: null while tracking is off.
Registry* g_ActiveRegistry = nullptr;

Registry* LoadActive()
{
    return __atomic_load_n(&g_ActiveRegistry, __ATOMIC_ACQUIRE);
}

void StoreActive(Registry* registry)
{
    __atomic_store_n(&g_ActiveRegistry, registry, __ATOMIC_RELEASE);
}

// Builds the registry on its first call and switches tracking on.
Registry& GetRegistry()
{
    std::call_once(g_RegistryOnce,
                   []
                   {
                       g_RegistryLock.Construct();
                       g_Registry.Construct();
                   });
    StoreActive(&g_Registry.Get());
    return g_Registry.Get();
}
} // namespace

TypeInformationBase::TypeInformationBase()
    : m_LiveCount(0), m_PeakCount(0), m_ObjectSize(0), m_NodeOffset(0), m_Anchor()
{
    Registry& registry = GetRegistry();
    ScopedLock lock(g_RegistryLock.Get());
    registry.insert(this);
}

TypeInformationBase::~TypeInformationBase() = default;

void TypeInformationBase::AddInstance(Node* node)
{
    if (LoadActive() == nullptr || node == nullptr)
        return;
    ScopedLock lock(m_Lock);
    // Counters are stored atomically because the getters read them without the lock.
    const int32_t live = m_LiveCount + 1;
    __atomic_store_n(&m_LiveCount, live, __ATOMIC_RELAXED);
    if (live > m_PeakCount)
        __atomic_store_n(&m_PeakCount, live, __ATOMIC_RELAXED);
    memoryleaktracker::SetDescription(reinterpret_cast<const unsigned char*>(node) - m_NodeOffset, GetTypeName());
    node->m_Previous = &m_Anchor;
    node->m_Next = m_Anchor.m_Next;
    if (m_Anchor.m_Next != nullptr)
        m_Anchor.m_Next->m_Previous = node;
    m_Anchor.m_Next = node;
}

void TypeInformationBase::RemoveInstance(Node* node)
{
    if (LoadActive() == nullptr || node == nullptr)
        return;
    ScopedLock lock(m_Lock);
    // A listed node always has a previous link (the anchor at least). A node that was never
    // listed (made while tracking was off) must not lower the count of listed instances.
    if (node->m_Previous == nullptr)
        return;
    __atomic_store_n(&m_LiveCount, m_LiveCount - 1, __ATOMIC_RELAXED);
    node->m_Previous->m_Next = node->m_Next;
    if (node->m_Next != nullptr)
        node->m_Next->m_Previous = node->m_Previous;
    node->m_Previous = nullptr;
    node->m_Next = nullptr;
}

int32_t TypeInformationBase::GetLiveCount() const
{
    return __atomic_load_n(&m_LiveCount, __ATOMIC_RELAXED);
}

int32_t TypeInformationBase::GetPeakCount() const
{
    return __atomic_load_n(&m_PeakCount, __ATOMIC_RELAXED);
}

void TypeInformationBase::ReportInto(ReportTotals& totals)
{
    (void)totals;
    Report();
}

void TypeInformationBase::ReportInstances(DescribeInstance describe, ReportTotals* totals, CountInstance count)
{
    const char* typeName = GetTypeName();
    ScopedLock lock(m_Lock);
    for (const Node* node = m_Anchor.m_Next; node != nullptr; node = node->m_Next)
    {
        const InstanceText text = describe(node);
        char line[1024];
        std::snprintf(line, sizeof(line), "- Object '%s' at %p%s created at frame %u from '%s'\n", typeName,
                      text.m_Object, text.m_Description.c_str(), text.m_Frame, text.m_Path ? text.m_Path : "");
        dbOutputDebugString("%s", line);
        if (totals != nullptr)
        {
            ++totals->m_Instances;
            if (count != nullptr)
                count(node, *totals);
        }
    }
}

void SuspendTracking(bool off)
{
    if (off)
        StoreActive(nullptr);
}

void SetEnabled(bool enabled)
{
    if (!enabled)
    {
        StoreActive(nullptr);
        return;
    }
    // Without any record there is nothing to track yet; the first record switches tracking on.
    if (g_Registry.m_Initialized)
        StoreActive(&g_Registry.Get());
}

bool IsEnabled()
{
    return LoadActive() != nullptr;
}
} // namespace ObjectInstanceTracker

#pragma once
// Registry of live objects per type, switched on for diagnostics. Each tracked type has one
// record (TypeInformation<T>) that counts its live instances, keeps the peak and lists every
// live instance through a node embedded in the object, so that Report can print where and in
// which frame each was made. Adding and removing cost one lock and a few stores; nothing
// allocates (the node lives inside the object). Records are lazily built statics that live
// until process exit.

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdint>
#include <string>
#include <typeinfo>

namespace ObjectInstanceTracker
{
// Link of one tracked object in its type's list; both pointers are null while the object is
// not listed. A tracked type derives from it (or embeds it) once.
struct Node
{
    Node* m_Previous = nullptr;
    Node* m_Next = nullptr;
};

// What a report adds up over the instances it lists: their number and, for types that hold
// memory (GetCapacity and GetUsedSize, in bytes), what they hold and what they use of it.
struct ReportTotals
{
    uint64_t m_Instances = 0;
    uint64_t m_Capacity = 0;
    uint64_t m_Size = 0;
};

class TypeInformationBase
{
public:
    TypeInformationBase();
    virtual ~TypeInformationBase();
    TypeInformationBase(const TypeInformationBase&) = delete;
    TypeInformationBase& operator=(const TypeInformationBase&) = delete;

    // Prints one line per live instance to the debugger output; nothing with none listed.
    virtual void Report() = 0;
    // The same report, adding every listed instance to `totals`. Records that keep no figures
    // print their report and add nothing.
    virtual void ReportInto(ReportTotals& totals);
    virtual const char* GetTypeName() const = 0;

    // Both do nothing while tracking is off. Any thread.
    void AddInstance(Node* node);
    void RemoveInstance(Node* node);

    int32_t GetLiveCount() const;
    int32_t GetPeakCount() const;
    uint32_t GetObjectSize() const { return m_ObjectSize; }
    uint32_t GetNodeOffset() const { return m_NodeOffset; }

protected:
    // What Report prints of one instance.
    struct InstanceText
    {
        const void* m_Object;
        std::string m_Description;
        uint32_t m_Frame;
        const char* m_Path;
    };
    using DescribeInstance = InstanceText (*)(const Node* node);
    // Adds one instance's memory figures to the totals.
    using CountInstance = void (*)(const Node* node, ReportTotals& totals);
    // Walks the list under the record lock, so that other threads' adds and removes cannot
    // unlink a node while it is printed. With `totals`, every printed instance is counted there
    // and `count` (when given) adds its figures.
    void ReportInstances(DescribeInstance describe, ReportTotals* totals = nullptr, CountInstance count = nullptr);

    int32_t m_LiveCount;
    int32_t m_PeakCount;
    uint32_t m_ObjectSize;
    uint32_t m_NodeOffset;
    Node m_Anchor; // m_Next is the head: the most recently added instance
    Mutex m_Lock;
};

// Tracking stops (true) until the next record is constructed; false changes nothing.
void SuspendTracking(bool off);
// The tracking switch as one flag: on needs the registry to exist (a record was built).
void SetEnabled(bool enabled);
bool IsEnabled();

// The record of type T. T derives from Node; it may offer `GetCreationFrame()`,
// `GetCreationPath()` and `GetInstanceDescription()` (text or std::string) for Report (otherwise
// 0 and ""), and `GetCapacity()` with `GetUsedSize()` for the report's totals.
template <typename T> class TypeInformation final : public TypeInformationBase
{
public:
    TypeInformation()
    {
        m_ObjectSize = static_cast<uint32_t>(sizeof(T));
        m_NodeOffset = NodeOffset();
    }

    // The one record of T, built on first use and destroyed at exit.
    static TypeInformation& Get()
    {
        static TypeInformation s_Record;
        return s_Record;
    }

    void Add(T* object) { AddInstance(static_cast<Node*>(object)); }
    void Remove(T* object) { RemoveInstance(static_cast<Node*>(object)); }

    const char* GetTypeName() const override { return typeid(T).name(); }
    void Report() override
    {
        ReportTotals totals;
        ReportInto(totals);
    }
    void ReportInto(ReportTotals& totals) override { ReportInstances(&Describe, &totals, &Count); }

private:
    // The node's place inside T, taken from the base-class layout the compiler chose.
    static uint32_t NodeOffset()
    {
        alignas(T) static unsigned char s_Probe[sizeof(T)];
        T* probe = reinterpret_cast<T*>(s_Probe);
        return static_cast<uint32_t>(reinterpret_cast<unsigned char*>(static_cast<Node*>(probe)) - s_Probe);
    }

    static InstanceText Describe(const Node* node)
    {
        const T* object = static_cast<const T*>(node);
        InstanceText text{object, "", 0, ""};
        if constexpr (requires { object->GetInstanceDescription(); })
            text.m_Description = object->GetInstanceDescription();
        if constexpr (requires { object->GetCreationFrame(); })
            text.m_Frame = object->GetCreationFrame();
        if constexpr (requires { object->GetCreationPath(); })
            text.m_Path = object->GetCreationPath();
        return text;
    }

    static void Count(const Node* node, ReportTotals& totals)
    {
        const T* object = static_cast<const T*>(node);
        if constexpr (requires {
                          object->GetCapacity();
                          object->GetUsedSize();
                      })
        {
            totals.m_Capacity += object->GetCapacity();
            totals.m_Size += object->GetUsedSize();
        }
        else
        {
            (void)object;
            (void)totals;
        }
    }
};
} // namespace ObjectInstanceTracker

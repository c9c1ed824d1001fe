#pragma once
// Base of the engine's object pools. Every pool enters a process-wide registry when it is
// constructed and leaves it when destroyed, so that the orderly shutdown can name the pools
// still alive (ReportLeaks). The registry exists only while at least one pool does.
//
// Thread: the registry is not locked; pools are made and destroyed on the thread that owns
// them, in practice during start-up and shutdown.

#include <cstdint>

class ObjectPoolBase
{
public:
    // A pool's handle of one entry: 16-bit index (low half) and 16-bit serial (high half).
    using Handle = uint32_t;

    ObjectPoolBase();
    virtual ~ObjectPoolBase();
    ObjectPoolBase(const ObjectPoolBase&) = delete;
    ObjectPoolBase& operator=(const ObjectPoolBase&) = delete;

    // The object of a valid handle, null otherwise.
    virtual void* Get(Handle handle) = 0;
    virtual Handle Allocate() = 0;
    virtual void Destroy(Handle handle) = 0;
    virtual bool IsValid(Handle handle) const = 0;
    // A pool-specific figure; 0 unless a pool answers it.
    virtual int32_t GetPoolValue() const { return 0; }

    // Logs "ObjectPoolBase::ReportLeaks: Found pool '%s'" (IMPORTANT, category Main) with the
    // class name of every pool not yet destroyed; the pools' contents are not examined.
    static void ReportLeaks();
    // Pools registered now (0 when there is no registry).
    static uint32_t GetRegisteredCount();
};

#pragma once
// The resource manager as the localisation database and other early users see it: a narrow
// interface over the resource database. Until the resource database exists, GetInstance answers a
// null manager that reports (once, in the log) that there is no usable resource database and
// never has sources, so that callers use their local files only.
//
// Thread: GetInstance and SetInstance are meant for start-up and tests (no lock); the calls of an
// instance run on the caller's thread.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"

#include <cstdint>
#include <new>

// A loaded resource.
class RDBObject : public PtrTarget
{
public:
    ~RDBObject() override = default;
};

// A loaded resource made of bytes.
class RDBDataObject : public RDBObject
{
public:
    // The resource's bytes (possibly preceded by a 12-byte resource header).
    IOBuffer& GetData() { return m_Data; }

protected:
    IOBuffer m_Data;
};

class ResourceLoader;

class ResourceManager
{
public:
    virtual ~ResourceManager() = default;

    // The installed manager, or the null manager when none is installed; never null here.
    static ResourceManager* GetInstance();
    // Installs `manager` (not owned; null restores the null manager).
    static void SetInstance(ResourceManager* manager);

    // True once the manager has set up its sources.
    virtual bool HasSources() = 0;
    // Loads one resource at once (the caller's flags ORed with 0x11); null when not delivered.
    virtual Ptr<RDBObject> LoadResourceSync(const ResourceId& id, ResourceLoader* loader, uint32_t requestFlags) = 0;
    // Asks every local store to delete its copy of the resource; true when one did.
    virtual bool DeleteLocalResource(const ResourceId& id) = 0;
    // One frame of the request queues (frame thread); a manager without queues does nothing.
    virtual void RunFrame() {}
    // True while any resource request is in progress (a manager without queues has none).
    virtual bool IsLoading() { return false; }
    // Patching finished: a manager with a cache flushes it and reloads every reloadable resource.
    virtual void SetPatched(bool patched) { (void)patched; }
    // True while requests wait in the queues that RunFrame works off (none without queues).
    virtual bool HasPendingRequests() { return false; }
    // Logs every download when on (a manager without downloads ignores it).
    virtual void SetDownloadLog(bool enabled) { (void)enabled; }
    // The number of loaded objects the cache keeps (a manager without a cache ignores it).
    virtual void SetObjectCacheSize(int32_t size) { (void)size; }

    // The engine and render threads the manager keeps a work queue for (0 until told).
    static void SetEngineThread(uint32_t threadId);
    static void SetRenderThread(uint32_t threadId);
    static uint32_t GetEngineThread();
    static uint32_t GetRenderThread();

    using ShutdownSignal = Signal<void>;
    // Emitted (no arguments) when the resource manager goes away; objects that read resource
    // data (the game tweaks) detach on it. Created on first use and never destroyed, so it
    // outlives every object connected to it, also those torn down after the static
    // destructors have run. Frame thread.
    static ShutdownSignal& GetShutdownSignal()
    {
        alignas(ShutdownSignal) static unsigned char s_Storage[sizeof(ShutdownSignal)];
        static ShutdownSignal* const s_Signal = ::new (static_cast<void*>(s_Storage)) ShutdownSignal();
        return *s_Signal;
    }

    using DownloadRequestSignal = Signal<void, ResourceId>;
    // Emitted with the identifier when a resource is requested for download (the platform's
    // download reports listen while "EnableDownloadReports" is on). Created on first use and
    // never destroyed, like the shutdown signal. The thread that requests the download.
    static DownloadRequestSignal& GetDownloadRequestSignal()
    {
        alignas(DownloadRequestSignal) static unsigned char s_Storage[sizeof(DownloadRequestSignal)];
        static DownloadRequestSignal* const s_Signal = ::new (static_cast<void*>(s_Storage)) DownloadRequestSignal();
        return *s_Signal;
    }
};

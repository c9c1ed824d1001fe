#pragma once
// The patcher: brings the installation up to date from the patch server on its own thread and
// reports through its signals.
//
// Narrow interface: the patcher is not there yet. A patcher made by Create has no thread: the
// thread start logs once per process that the patcher is not there yet and nothing runs, so a
// configured patch address patches nothing (and is never reported as done). Tests replace the
// factory with SetFactory.
//
// Threads: created on the frame thread; a real patcher emits its signals on its own thread
// (SignalPatchingDone on the frame thread).

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

namespace CorePatcher
{
class Patcher : public PtrTarget, public SignalTarget
{
public:
    enum PatcherErrors : int32_t
    {
        e_NoError = 0,
        e_ConnectFailed = 1,
        e_LocalConfigDownloadFailed = 2,
        e_PatcherDownloadFailed = 3,
        e_FileHashesDownloadFailed = 5,
        e_CommonResourceListFailed = 6,
        e_PlatformResourceListFailed = 7,
        e_NotEnoughDiskSpace = 8,
        e_OutOfDiskSpace = 9,
        e_RoothashMissing = 10,
        e_GameFileDownloadFailed = 11,
        e_UnknownError = 13,
    };

    using Factory = Ptr<Patcher> (*)();

    Patcher() = default;
    ~Patcher() override = default;

    // A new patcher from the installed factory (the null patcher by default).
    static Ptr<Patcher> Create();
    // Replaces the factory; null restores the default.
    static void SetFactory(Factory factory);

    virtual void StartThread();
    // Thread running and state below 16.
    virtual bool IsRunning();
    virtual void Stop();
    // Whether the client's own files are done (the flag the patcher sets before its done signal).
    virtual bool AreClientFilesDone() { return m_bClientFilesDone; }

    void SetClientFilesDone(bool done) { m_bClientFilesDone = done; }

    Signal<void, PatcherErrors> SignalError;
    Signal<void> SignalProgress;
    Signal<void> SignalStateChanged;
    Signal<void> SignalDone;
    Signal<void> SignalClientFilesDone;
    Signal<void> SignalSelfUpdate;

private:
    bool m_bClientFilesDone = false;
};
} // namespace CorePatcher

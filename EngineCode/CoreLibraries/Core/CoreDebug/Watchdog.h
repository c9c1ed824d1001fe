#pragma once
// The watchdog notices threads that stop making progress. A thread registers under a name and
// reports contact regularly (Pulse); a watcher thread checks every few seconds how long each
// registered thread has been silent, warns after one limit and raises an alarm after a second.
// The alarm captures the silent thread's call stack and sends an automatic "ClientDeadlock"
// report; when that report cannot be made the process ends with exit code 12. A thread about
// to block brackets the wait with SetWaiting(true)/SetWaiting(false) and is exempt meanwhile.
//
// Threads: Pulse and SetWaiting act on the caller's own slot with single atomic operations and
// take no lock; registration and the watcher's check share one lock. Every call is a no-op
// until Start has run. The slots live in static storage, so a late Pulse after Shutdown is
// harmless.
//
// The same unit owns the client status file "status.bin", which tells the launcher how the
// previous run ended.

#include <cstdint>

namespace watchdog
{
inline constexpr int32_t g_MaxThreadCount = 128;

// Builds the state (all slots free), stores the limits in milliseconds and starts the watcher
// thread. Reported and refused (false) when the watchdog runs already. True when the watcher
// thread started.
bool Start(int32_t checkIntervalMs, int32_t warningLimitMs, int32_t alarmLimitMs);
// Stops and joins the watcher, releases the calling thread's registration. Safe when not started.
void Shutdown();
// True between Start and Shutdown.
bool IsStarted();

// Registers the calling thread under `name` (text kept alive by the thread), replacing an
// earlier registration of the same thread. A full table is reported and leaves the thread
// unwatched. The slot is freed when the thread ends.
void RegisterCurrentThread(const char* name);
void UnregisterCurrentThread();
// Records contact now for the calling thread when it is registered.
void Pulse();
// true: the calling thread is about to block and is exempt until the matching false, which
// also records contact. Nests.
void SetWaiting(bool waiting);

// No-contact warnings come in rounds at least this far apart (30000 ms), counted from Start, so
// none comes in the first period: a client that is still starting up is often silent for a
// while. Only tests shorten it.
void SetWarningQuietPeriod(uint32_t milliseconds);

// The off switch for tests and debugger sessions: while off, the watcher neither warns nor
// raises alarms. Switching back on restarts every registered thread's silence at 0, so time
// spent switched off (for example halted in a debugger) blames nobody. On by default.
void SetEnabled(bool enabled);
bool IsEnabled();

// What an alarm hands to the report path. All texts are NUL-terminated and live for the call.
struct StuckReportContent
{
    const char* m_Time;         // local time, "%Y-%m-%d %H:%M:%S"
    const char* m_ThreadName;   // the silent thread's registered name
    uint32_t m_ThreadId;        // its kernel id
    const char* m_Callstack;    // symbolised call stack (attached as "Callstack.txt")
    const char* m_RawCallstack; // raw addresses (attached as "RawCallstack.txt")
    const uint8_t* m_Digest;    // 16-byte digest of the stack: the report's unique id
};

// Captures the call stack of thread `threadId` into `text` (symbolised) and `raw` (addresses)
// and its 16-byte digest; returns the number of frames (0: nothing captured, the report fails).
using ThreadCallstackCapture = uint32_t (*)(uint32_t threadId, char* text, uint32_t textSize, char* raw,
                                            uint32_t rawSize, uint8_t* digest);

// The bug-report side of the stuck report, called on the watcher thread.
class StuckReportSink
{
public:
    virtual ~StuckReportSink() = default;
    // Builds the "ClientDeadlock" report with its attachments and runs the report-files
    // callback; false when that callback cancelled the report (it then counts as made).
    virtual bool Prepare(const StuckReportContent& content) = 0;
    // Uploads the prepared report; true on success.
    virtual bool Send() = 0;
    // Writes a minidump of the process (called only when no debugger is attached).
    virtual void WriteMiniDump() {}
};

// Installs the call-stack capture and the report sink used by alarms. A null capture restores
// the built-in one (the thread is interrupted by a signal and its frames are symbolised); with
// no sink installed an alarm cannot report and ends the process with 12. Call before Start.
void SetThreadCallstackCapture(ThreadCallstackCapture capture);
void SetStuckReportSink(StuckReportSink* sink);
// The sink installed from the start: the "ClientDeadlock" bug report. It writes "MiniDump.dmp"
// with WriteMiniDumpHere; Prepare builds an asynchronous report with the digest as its unique id,
// no e-mail and an empty category, attaches "MiniDump.dmp" (921600 bytes at most,
// "application/octetstream"), "Callstack.txt" and "RawCallstack.txt" (10000 bytes each), and
// runs the bug-report-files callback with the report's cancel flag cleared; a cancelled report
// is dropped. Send starts the background upload, which owns the report from then on.
StuckReportSink& GetDefaultStuckReportSink();
} // namespace watchdog

// Client status codes of "status.bin".
enum ClientStatus : int32_t
{
    e_ClientStatusNone = 0,
    e_ClientStatusCrashed = 2,
    e_ClientStatusBroken = 3,
    e_ClientStatusUnpatched = 4,
};

// Writes "status.bin" in the working directory: the status text without terminator (codes 2, 3
// and 4), then one zero byte. Any thread; blocks on the file system.
void WriteClientStatus(int32_t code);
// The code of "status.bin": 2, 3 or 4 for "Crashed", "Broken", "Unpatched"; 0 for a missing file
// or any other content.
int32_t ReadClientStatus();
// Deletes "status.bin".
void DeleteClientStatus();
// The name the launcher uses, "Status.bin".
const char* GetClientStatusFileName();

#pragma once
// Crash handling: every way in which the process can die leaves a record.
//
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT run a handler on an alternate signal stack that
// does only async-signal-safe work: it writes "RawCallstack.txt", the compact dump "MiniDump.dmp"
// (see CrashDump.h) and the client status "Crashed" into "status.bin", removes a stale
// "CrashLog.txt", calls the crash callback and lets the signal end the process. The symbolised
// "CrashLog.txt" is written from the dump at the next start (ProcessPendingCrashDump), because
// symbol lookup is not safe inside a signal handler (abort() often comes from the allocator with
// its lock held). The crash's bug report is made at that next start too, from the files the
// crash left, when the crash reply callback answers 5 (see InstallErrorHandlers). A pure virtual
// call and std::terminate report through HandleAssert first and then abort. SIGINT and SIGTERM
// request an orderly shutdown.

#include <cstdint>

// Called last on the crash path, inside the signal handler: it must be async-signal-safe. When it
// returns, the signal ends the process.
using CrashCallback = void (*)(int signal);

// The program's start of error handling, on the main thread before other threads exist:
// 1. writes "CrashLog.txt" from a crash dump the previous run left (ProcessPendingCrashDump),
//    keeping the crash's call-stack digest;
// 2. installs the handlers (once; a second call only replaces the callback and returns whether
//    the watchdog runs), the alternate signal stack of the calling thread, the assertion answer
//    callback that breaks into an attached debugger and answers quit, and the same as the crash
//    reply callback unless one is set already; captures the module map for the dumps;
// 3. when step 1 found a crash, asks the crash reply callback; on 5 sends the crash report
//    interactively (type "ClientCrash", unique id the digest, "LargestAvailableMemoryBlock",
//    "UserComment", "CrashLog.txt", "RawCallstack.txt" and the dump as "Minidump.dmp"). The
//    files stay in any case, and the report blocks for up to the upload's deadline;
// 4. starts the watchdog (check every 5 s, warn after 10 s, alarm after 20 s) and returns whether
//    it started. The caller registers its thread with the watchdog itself.
bool InstallErrorHandlers(CrashCallback callback);
// Shuts the watchdog down (joining its thread), restores the handlers saved by
// InstallErrorHandlers and clears the pure-call handler. Call it before the process ends in order.
void UninstallErrorHandlers();
// Gives the calling thread an alternate signal stack, so that a stack overflow on it can still be
// recorded. InstallErrorHandlers does this for its own thread; other long-lived threads call it
// when they start. Allocates once per thread; the stack lives until the process ends.
void InstallCrashStackForCurrentThread();

// The name of an exception code, or null for a code outside the table.
const char* GetExceptionName(uint32_t code);
// The exception code of a crash signal from its si_code; `nearStack` marks a segmentation fault
// next to the stack pointer (a stack overflow). 0 for a signal without a code (SIGABRT).
uint32_t GetExceptionCodeForSignal(int signal, int signalCode, bool nearStack);

// Writes "MiniDump.dmp" in the working directory with the calling thread's registers, stack words
// and call stack at this point (signal 0, exception code 0), the way the assertion handler
// records its state. Not for signal handlers; serialised with other callers. False when the file
// cannot be written.
bool WriteMiniDumpHere();

// Writes 57005 (0xDEAD) to address 0: a developer command's way to test the crash path.
void ForceCrash();

// True once SIGINT or SIGTERM arrived. The first call that sees the request logs its text
// ("Interruption request (SIGINT)." or "Termination request (SIGTERM)."). The frame loop polls it
// and shuts the client down in order. A second signal of the same kind ends the process.
bool IsShutdownRequested();

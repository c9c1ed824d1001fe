#pragma once
// The watchdog as the threads it watches see it: a thread registers under a name, reports
// contact regularly, and brackets blocking waits so that it is not blamed for them.
//
// Every call is a no-op until the watchdog runs; in this build it never does. Each call acts
// only on the calling thread's own registration and is cheap enough for every job.

namespace watchdog
{
// Registers the calling thread under `name` (text kept alive by the thread), replacing an
// earlier registration of the same thread.
void RegisterCurrentThread(const char* name);
// Records contact now for the calling thread when it is registered.
void Pulse();
// true: the calling thread is about to block and is exempt until the matching false, which
// also records contact. Nests.
void SetWaiting(bool waiting);
} // namespace watchdog

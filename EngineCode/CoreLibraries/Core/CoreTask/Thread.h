#pragma once
// Thread names: a thread-local name and a process-wide registry by thread id.

#include <cstdint>

namespace Thread
{
// The calling thread's registered name, "<unnamed thread>" when it has none.
const char* GetCurrentThreadName();
void SetCurrentThreadName(const char* name);
// Name of any registered thread, "<unnamed thread>" when unknown.
const char* GetThreadName(uint32_t threadId);
} // namespace Thread

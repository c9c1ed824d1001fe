#pragma once
// Small process facts and raw writes that the crash path, the assertion handler and the client's
// dialogs all need. Both use only open/read/write/close on the way, so they may run inside a
// signal handler; neither allocates.

#include <cstddef>

// True when a tracer (a debugger) is attached: /proc/self/status names a non-zero TracerPid.
bool IsDebuggerAttached();

// Writes all `size` bytes to `fd`, retrying after interruptions and short writes; false when the
// descriptor refuses.
bool WriteAll(int fd, const void* data, size_t size);

#pragma once
// Call-stack capture and symbol lookup. Capture walks the frame-pointer chain; symbol text
// arrives with the diagnostics work (until then DescribeCodeAddress reports no symbol).

#include <cstdint>

namespace Callstack
{
void Initialize();
void Shutdown();
} // namespace Callstack

// Fills `frames` with up to `max` return addresses of the calling thread, innermost first.
uint32_t CaptureCallStack(void** frames, uint32_t max, bool fast);

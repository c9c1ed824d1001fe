#pragma once
// The creation tag: a process-wide frame counter, 0 at start, advanced once per frame by the
// client's frame loop. Objects and memory records are stamped with it.

#include <cstdint>

uint32_t GetCreationTag();
void AdvanceCreationTag();

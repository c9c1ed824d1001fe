#pragma once
// Zone names formatted at run time ("RunningEffectPackage::Run(%u:%u)"): each distinct text
// becomes a zone of its own for the rest of the process, so callers format only texts with a
// bounded set of values. Any thread.

#include <cstdint>

namespace StringManager
{
// Formats the name (at most 4095 characters; a longer text is reported through the assertion
// handler and cut) and returns its function id; the registry keeps its own copy of the text.
// A null format is reported and registers the empty name.
uint32_t Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace StringManager

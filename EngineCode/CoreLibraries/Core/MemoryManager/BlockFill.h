#pragma once
// Fill and compare of the data words of a small block: a freed block is filled with one
// repeated word and compared on its next allocation, so that any write into a freed block is
// found. Both run on every small free and allocation, so they use the widest vector unit the
// processor has (SSE2 on every x86-64, AVX2 where present), chosen once at load time.

#include <cstdint>

namespace CoreMemoryManager::detail
{
// Writes `value` into words[0 .. count).
void FillWords(uint32_t* words, uint32_t count, uint32_t value);
// Index of the first of words[0 .. count) that is not `value`; `count` when all are.
uint32_t FindWordNotEqual(const uint32_t* words, uint32_t count, uint32_t value);
} // namespace CoreMemoryManager::detail

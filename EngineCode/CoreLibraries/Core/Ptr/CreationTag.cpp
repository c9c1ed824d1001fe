#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"

namespace
{
// One writer (the frame thread), readers anywhere: relaxed atomic access keeps the reads
// tear-free and free of data races without a lock.
uint32_t g_CreationTag = 0;
} // namespace

uint32_t GetCreationTag()
{
    return __atomic_load_n(&g_CreationTag, __ATOMIC_RELAXED);
}

void AdvanceCreationTag()
{
    __atomic_store_n(&g_CreationTag, __atomic_load_n(&g_CreationTag, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

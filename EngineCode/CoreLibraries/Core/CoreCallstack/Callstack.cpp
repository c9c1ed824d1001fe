#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"

#include <pthread.h>

#include <cstdint>

namespace Callstack
{
// No symbol engine is loaded yet; capture needs no set-up.
void Initialize() {}
void Shutdown() {}
} // namespace Callstack

namespace
{
struct StackBounds
{
    uintptr_t m_Low = 0;
    uintptr_t m_High = 0;
};

// The calling thread's stack range, asked once per thread.
StackBounds GetStackBounds()
{
    thread_local StackBounds t_Bounds = []
    {
        StackBounds bounds;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &base, &size) == 0)
            {
                bounds.m_Low = reinterpret_cast<uintptr_t>(base);
                bounds.m_High = bounds.m_Low + size;
            }
            pthread_attr_destroy(&attributes);
        }
        return bounds;
    }();
    return t_Bounds;
}
} // namespace

// Walks the chain of saved frame pointers ([fp] = caller's fp, [fp + 1] = return address).
// Every frame pointer must lie inside the thread's stack, be aligned and grow strictly towards
// the stack base, so that a corrupt or missing link ends the walk instead of a wild read.
// `fast` makes no difference here: the walk is always the cheap one.
__attribute__((noinline)) uint32_t CaptureCallStack(void** frames, uint32_t max, bool /*fast*/)
{
    if (frames == nullptr || max == 0)
        return 0;
    const StackBounds bounds = GetStackBounds();
    if (bounds.m_High == 0)
        return 0;

    uint32_t count = 0;
    uintptr_t framePointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    while (count < max)
    {
        if (framePointer < bounds.m_Low || framePointer + 2 * sizeof(void*) > bounds.m_High ||
            (framePointer & (sizeof(void*) - 1)) != 0)
            break;
        const uintptr_t* slot = reinterpret_cast<const uintptr_t*>(framePointer);
        const uintptr_t returnAddress = slot[1];
        if (returnAddress == 0)
            break;
        frames[count++] = reinterpret_cast<void*>(returnAddress);
        const uintptr_t next = slot[0];
        if (next <= framePointer)
            break;
        framePointer = next;
    }
    return count;
}

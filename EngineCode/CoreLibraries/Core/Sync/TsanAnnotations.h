#pragma once
// Hand-off annotations for ThreadSanitizer around locks it cannot see into (TBB's mutexes live in
// an uninstrumented library). The thread that gives a lock up marks a release on the lock's
// address and the thread that gets it marks an acquire, so the race detector orders what the
// two threads did inside the lock. Both are empty unless PAVO_TSAN is defined.

#if defined(PAVO_TSAN)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define PAVO_TSAN_ACQUIRE(addr) __tsan_acquire(static_cast<void*>(addr))
#define PAVO_TSAN_RELEASE(addr) __tsan_release(static_cast<void*>(addr))
#else
#define PAVO_TSAN_ACQUIRE(addr) ((void)(addr))
#define PAVO_TSAN_RELEASE(addr) ((void)(addr))
#endif

#pragma once
// The leak tracker: while switched on, one record per block that the memory manager's public
// entry points handed out and have not taken back, so that a report can list what is still held,
// with size, thread, frame (creation tag), scope path and the phase of the game it was made in.
//
// Both switches start off and nothing in the program switches them on; while off, the front door
// pays one flag test per allocation and per free. The tracker serialises its bookkeeping with its
// own recursive lock (created once on first use, from any thread, and never destroyed).
// Its record map allocates through the front door; a busy flag keeps those allocations, and every
// other allocation the tracker makes on its own thread while working on the map, out of the map.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace memoryleaktracker
{
// One live block. Texts are not owned: the description is the caller's pointer (see
// SetDescription), the scope path is interned for the life of the process; the thread name is
// copied because a thread's name may die with the thread.
struct LeakRecord
{
    const void* m_Address = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_ThreadId = 0;
    char m_ThreadName[64] = {};
    const char* m_Description = "";
    uint32_t m_CreationTag = 0;
    uint32_t m_Serial = 0;
    const char* m_ScopePath = "";
};

// --- Hooks of the front door (CoreMemoryManager::Allocate / Free / Reallocate) ---------------
// One relaxed read each; callers test them before calling the hooks below.
namespace leaktracker_detail
{
extern std::atomic<bool> g_TrackAllocations;
extern std::atomic<bool> g_TrackFrees;
} // namespace leaktracker_detail
inline bool IsRecordingAllocations() { return leaktracker_detail::g_TrackAllocations.load(std::memory_order_relaxed); }
inline bool IsRecordingFrees() { return leaktracker_detail::g_TrackFrees.load(std::memory_order_relaxed); }
// Records the block (replacing any record at the same address). Call after the block was
// obtained and outside the memory manager's own locks. Null is ignored.
void OnAllocate(void* p, size_t size);
// Forgets the block's record, if any. Call after the block was released.
void OnFree(void* p);
// A reallocation that moved `oldPtr` to `newPtr`: forgets the old record and, while allocations
// are recorded, records the new block with `newSize`. A null result records nothing (there is no
// block to report).
void OnReallocate(void* oldPtr, void* newPtr, size_t newSize);

// --- Switches, labels, phases -----------------------------------------------------------------
// Sets the allocation switch to the argument and the free switch to true.
void Enable(bool trackAllocations);
// Switches both off.
void Disable();
// Labels the record of `address` when there is one (the pointer is stored, not copied: it must
// outlive the record). Works whether tracking is on or not. Null stores "".
void SetDescription(const void* address, const char* text);
// true: a loading screen opens; false: play begins. The current mark of that kind moves into
// the previous one and the current becomes the creation tag now. No lock: plain stores.
void MarkPhase(bool loadingScreen);

struct PhaseMarks
{
    uint32_t m_PreviousLoadingScreen = 0;
    uint32_t m_PreviousPlay = 0;
    uint32_t m_LoadingScreen = 0;
    uint32_t m_Play = 0;
};
PhaseMarks GetPhaseMarks();

// The phase text of a creation tag against the marks, newest mark first.
const char* GetPhaseText(uint32_t creationTag, const PhaseMarks& marks);

// --- Report -----------------------------------------------------------------------------------
// Logs "memoryleaktracker::ReportUnfreed: Found %u unfreed allocations" with the number of
// records held, then, oldest first, one line per record made during the previous level or its
// loading screen that is still alive (with `all`: every record). With `clear` the record map is
// emptied afterwards (all records, listed or not). Recording of allocations is off while the
// report runs; the flush hook is called first so that cached objects do not count.
void ReportUnfreed(bool clear, bool all);

// The resource cache flush the report asks for before counting (argument: resource type, 0 for
// every type). Null, the default, means there is nothing to flush.
using FlushCacheHook = void (*)(int32_t resourceType);
void SetFlushCacheHook(FlushCacheHook hook);

// --- Diagnostics ------------------------------------------------------------------------------
uint32_t GetRecordCount();
// Copies the record of `address` into `out`; false when there is none.
bool FindRecord(const void* address, LeakRecord& out);
} // namespace memoryleaktracker

#pragma once
// Call-stack capture and symbol lookup.
//
// Capture walks the frame-pointer chain (the build keeps frame pointers). Symbols come from the
// ELF symbol tables and DWARF line tables of the loaded modules (libdw), with the dynamic
// linker's view (dladdr) as a fallback, and C++ names are demangled. Symbol lookup allocates and
// takes a process-wide lock; capture does neither.

#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace Callstack
{
// Builds the symbol tables of the modules loaded now and installs the handler that serves
// captures of other threads. Later calls return at once. Thread-safe.
void Initialize();
// Drops the symbol tables; captures of other threads keep working.
void Shutdown();
} // namespace Callstack

// Fills `frames` with up to `max` return addresses of the calling thread, innermost first.
uint32_t CaptureCallStack(void** frames, uint32_t max, bool fast);

// Async-signal-safe: copies `size` bytes from `source` when all of them are readable in this
// process, else returns false and leaves `destination` unspecified. Never faults.
bool SafeReadMemory(void* destination, const void* source, size_t size);

// Async-signal-safe walk of a frame-pointer chain starting at a program counter and frame
// pointer (for example those of a signal context): the first entry is `programCounter`, then
// each frame's saved return address while the chain is readable and grows towards the stack
// base. Returns the number stored (at most `max`).
uint32_t WalkFramePointers(uintptr_t programCounter, uintptr_t framePointer, void** frames, uint32_t max);

// Captures the stack of thread `threadId` of this process (0 or the caller's id: the calling
// thread) by interrupting it with a real-time signal whose handler fills a preallocated slot.
// Captures are serialised; returns 0 when the thread does not answer within `timeoutMs`.
uint32_t CaptureThreadCallStack(pid_t threadId, void** frames, uint32_t max, uint32_t timeoutMs = 1000);

// Symbol text kinds of DescribeCodeAddress.
enum CodeAddressMode : int32_t
{
    e_CodeAddressFull = 0,        // "[0x...] name + 0x.. in file at line n."
    e_CodeAddressSourceFirst = 1, // "file(n) : name + 0x.."
    e_CodeAddressNoLine = 2,      // "[0x...] name + 0x.."
};

// Writes the symbol text of a code address (addresses with 16 upper-case hex digits) and its
// terminator. Returns the text's length, or -1 without writing when it does not fit in `size`.
// An unknown address reads "[0x...] Symbol not found. (n)" with libdw's error number; address 0
// reads "[0x...] Symbol not found.". Takes the symbol lock; may allocate.
int32_t DescribeCodeAddress(const void* address, char* buffer, int32_t size, int32_t mode);

// One line per frame, each ended by "\r\n": the full symbol text, or with `raw` the address as
// 16 upper-case hex digits. Stops at the first line that does not fit; returns the lines written.
// The buffer always ends with a terminator (when size > 0).
uint32_t FormatCallstack(char* buffer, size_t size, void* const* frames, uint32_t count, bool raw);

// The digest that names a failure: MD5 over the symbol texts (without addresses, files and lines)
// of up to four frames from the first frame outside the reporting machinery.
MD5Digest CallstackDigest(void* const* frames, uint32_t count);

class ModuleSymbols;
// The same digest with the symbols of a recorded module map (a crash dump of an ended process).
MD5Digest CallstackDigest(const uint64_t* frames, uint32_t count, ModuleSymbols& symbols);

// A loaded module: its address range, the bias added to its file's addresses, and its path.
// Fixed layout without pointers, so the crash dump stores it as it is.
struct CodeModule
{
    uint64_t m_Start = 0;
    uint64_t m_End = 0;
    uint64_t m_Bias = 0;
    char m_Path[256] = {};
};

// The modules of this process (the executable first). Not async-signal-safe: crash handling
// captures the map at start-up. Returns the number stored.
uint32_t CaptureModuleMap(CodeModule* modules, uint32_t max);

// Symbols of a fixed module map, also one of another (ended) process: the crash reporter
// describes the addresses of a crash dump with the module map the dump recorded.
class ModuleSymbols
{
public:
    ModuleSymbols(const CodeModule* modules, uint32_t count);
    ~ModuleSymbols();
    ModuleSymbols(const ModuleSymbols&) = delete;
    ModuleSymbols& operator=(const ModuleSymbols&) = delete;

    // As DescribeCodeAddress, against this map. Not thread-safe.
    int32_t Describe(uint64_t address, char* buffer, int32_t size, int32_t mode);
    // The path of the module holding `address`, or null.
    const char* FindModulePath(uint64_t address) const;

private:
    struct Session;
    Session* m_Session;
    const CodeModule* m_Modules;
    uint32_t m_Count;
};

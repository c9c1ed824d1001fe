#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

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

pid_t CurrentKernelThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// A frame further away than this from the previous one ends a walk: no thread stack is larger,
// so the link is corrupt.
constexpr uintptr_t k_MaxFrameStep = 256u * 1024u * 1024u;

// ---------------------------------------------------------------------------------------------
// Captures of other threads: one preallocated slot, filled by the interrupted thread itself.

constexpr uint32_t k_SlotFrames = 256;

enum SlotState : int
{
    e_SlotIdle = 0,
    e_SlotRequested = 1,
    e_SlotFilling = 2,
    e_SlotFilled = 3,
};

struct ThreadCaptureSlot
{
    std::atomic<int> m_State{e_SlotIdle};
    std::atomic<pid_t> m_Target{0};
    void* m_Frames[k_SlotFrames] = {};
    uint32_t m_Count = 0;
    sem_t m_Done;
};

ThreadCaptureSlot g_Slot;
std::mutex g_SlotMutex;
std::once_flag g_SlotOnce;

int CaptureSignal()
{
    return SIGRTMIN + 2;
}

void CaptureSignalHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    if (g_Slot.m_Target.load() == CurrentKernelThreadId())
    {
        int expected = e_SlotRequested;
        if (g_Slot.m_State.compare_exchange_strong(expected, e_SlotFilling))
        {
            const ucontext_t* uc = static_cast<const ucontext_t*>(context);
            g_Slot.m_Count = WalkFramePointers(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]),
                                               static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]), g_Slot.m_Frames,
                                               k_SlotFrames);
            g_Slot.m_State.store(e_SlotFilled);
            sem_post(&g_Slot.m_Done);
        }
    }
    errno = savedErrno;
}

void InstallCaptureSignal()
{
    std::call_once(g_SlotOnce,
                   []
                   {
                       sem_init(&g_Slot.m_Done, 0, 0);
                       struct sigaction action;
                       std::memset(&action, 0, sizeof(action));
                       action.sa_sigaction = &CaptureSignalHandler;
                       action.sa_flags = SA_SIGINFO | SA_RESTART;
                       sigemptyset(&action.sa_mask);
                       sigaction(CaptureSignal(), &action, nullptr);
                   });
}

// ---------------------------------------------------------------------------------------------
// Symbol text.

int32_t CopyOut(const char* text, int length, char* buffer, int32_t size)
{
    if (length < 0 || buffer == nullptr || size <= 0 || length >= size)
        return -1;
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return length;
}

const Dwfl_Callbacks k_OfflineCallbacks = {
    dwfl_build_id_find_elf,
    dwfl_standard_find_debuginfo,
    dwfl_offline_section_address,
    nullptr,
};

// The live process's symbols, built on the first lookup (never in Initialize: the memory manager
// calls that while it brings itself up). Recursive, because building the tables and looking an
// address up allocate, and an allocation may describe its own call stack (the memory event log,
// a failed check) on the same thread: such a nested lookup answers "Symbol not found." instead
// of re-entering libdw in the middle of an operation.
std::recursive_mutex g_SymbolMutex;
ModuleSymbols* g_LiveSymbols = nullptr;
bool g_SymbolsBusy = false;
CodeModule g_LiveModules[512];

// Builds the tables on first use. The caller holds g_SymbolMutex and has checked g_SymbolsBusy.
ModuleSymbols& LiveSymbols()
{
    if (g_LiveSymbols == nullptr)
    {
        const uint32_t count = CaptureModuleMap(g_LiveModules, sizeof(g_LiveModules) / sizeof(g_LiveModules[0]));
        g_LiveSymbols = new ModuleSymbols(g_LiveModules, count);
    }
    return *g_LiveSymbols;
}

struct ModuleMapWalk
{
    CodeModule* m_Modules;
    uint32_t m_Max;
    uint32_t m_Count;
    bool m_First;
};

int AddModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleMapWalk& walk = *static_cast<ModuleMapWalk*>(data);
    const bool first = walk.m_First;
    walk.m_First = false;
    if (walk.m_Count >= walk.m_Max)
        return 1;
    CodeModule module;
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uint64_t start = info->dlpi_addr + header.p_vaddr;
        if (start < low)
            low = start;
        if (start + header.p_memsz > high)
            high = start + header.p_memsz;
    }
    if (high == 0)
        return 0;
    module.m_Start = low;
    module.m_End = high;
    module.m_Bias = info->dlpi_addr;
    if (first)
    {
        // The executable is reported without a name.
        const ssize_t length = ::readlink("/proc/self/exe", module.m_Path, sizeof(module.m_Path) - 1);
        module.m_Path[length > 0 ? length : 0] = '\0';
    }
    else if (info->dlpi_name != nullptr)
    {
        std::snprintf(module.m_Path, sizeof(module.m_Path), "%s", info->dlpi_name);
    }
    walk.m_Modules[walk.m_Count++] = module;
    return 0;
}
} // namespace

struct ModuleSymbols::Session
{
    Dwfl* m_Dwfl = nullptr;
};

ModuleSymbols::ModuleSymbols(const CodeModule* modules, uint32_t count)
    : m_Session(new Session), m_Modules(modules), m_Count(count)
{
    m_Session->m_Dwfl = dwfl_begin(&k_OfflineCallbacks);
    if (m_Session->m_Dwfl == nullptr)
        return;
    dwfl_report_begin(m_Session->m_Dwfl);
    for (uint32_t i = 0; i < count; ++i)
    {
        const CodeModule& module = modules[i];
        // Modules without a file (the vDSO) have no symbols to read; a path of the map is not
        // trusted to be terminated.
        if (module.m_Path[0] != '/' || std::memchr(module.m_Path, '\0', sizeof(module.m_Path)) == nullptr)
            continue;
        dwfl_report_elf(m_Session->m_Dwfl, module.m_Path, module.m_Path, -1, module.m_Bias, false);
    }
    dwfl_report_end(m_Session->m_Dwfl, nullptr, nullptr);
}

ModuleSymbols::~ModuleSymbols()
{
    if (m_Session->m_Dwfl != nullptr)
        dwfl_end(m_Session->m_Dwfl);
    delete m_Session;
}

const char* ModuleSymbols::FindModulePath(uint64_t address) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (address >= m_Modules[i].m_Start && address < m_Modules[i].m_End &&
            std::memchr(m_Modules[i].m_Path, '\0', sizeof(m_Modules[i].m_Path)) != nullptr)
            return m_Modules[i].m_Path;
    }
    return nullptr;
}

int32_t ModuleSymbols::Describe(uint64_t address, char* buffer, int32_t size, int32_t mode)
{
    char text[1024];
    const unsigned long long shown = address;
    if (address == 0 || buffer == nullptr)
        return CopyOut(text, std::snprintf(text, sizeof(text), "[0x%016llX] Symbol not found.", shown), buffer, size);

    const char* name = nullptr;
    uint64_t displacement = 0;
    const char* file = nullptr;
    int line = 0;
    int error = 0;
    Dwfl_Module* module = m_Session->m_Dwfl ? dwfl_addrmodule(m_Session->m_Dwfl, address) : nullptr;
    if (module != nullptr)
    {
        GElf_Off offset = 0;
        GElf_Sym symbol;
        name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
        displacement = offset;
        if (name != nullptr && mode != e_CodeAddressNoLine)
        {
            if (Dwfl_Line* source = dwfl_module_getsrc(module, address))
                file = dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr);
        }
    }
    if (name == nullptr)
    {
        error = dwfl_errno();
        // Modules loaded after the map was taken still have their dynamic symbols.
        Dl_info info;
        if (dladdr(reinterpret_cast<const void*>(address), &info) != 0 && info.dli_sname != nullptr)
        {
            name = info.dli_sname;
            displacement = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
        }
    }
    if (name == nullptr)
        return CopyOut(text, std::snprintf(text, sizeof(text), "[0x%016llX] Symbol not found. (%d)", shown, error),
                       buffer, size);

    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const char* shownName = (status == 0 && demangled != nullptr) ? demangled : name;
    const unsigned long long offset = displacement;
    int length = 0;
    if (file == nullptr || mode == e_CodeAddressNoLine)
        length = std::snprintf(text, sizeof(text), "[0x%016llX] %s + 0x%llX", shown, shownName, offset);
    else if (mode == e_CodeAddressSourceFirst)
        length = std::snprintf(text, sizeof(text), "%s(%u) : %s + 0x%llX", file, static_cast<unsigned>(line), shownName,
                               offset);
    else
        length = std::snprintf(text, sizeof(text), "[0x%016llX] %s + 0x%llX in %s at line %d.", shown, shownName,
                               offset, file, line);
    std::free(demangled);
    // A cut text is never handed out as if it were whole.
    if (length >= static_cast<int>(sizeof(text)))
        return -1;
    return CopyOut(text, length, buffer, size);
}

namespace Callstack
{
void Initialize()
{
    InstallCaptureSignal();
}

void Shutdown()
{
    std::lock_guard<std::recursive_mutex> lock(g_SymbolMutex);
    if (g_SymbolsBusy)
        return;
    delete g_LiveSymbols;
    g_LiveSymbols = nullptr;
}
} // namespace Callstack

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

bool SafeReadMemory(void* destination, const void* source, size_t size)
{
    if (size == 0)
        return true;
    if (destination == nullptr || source == nullptr)
        return false;
    iovec local{destination, size};
    iovec remote{const_cast<void*>(source), size};
    const ssize_t copied = ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1UL, &remote, 1UL, 0UL);
    return copied == static_cast<ssize_t>(size);
}

uint32_t WalkFramePointers(uintptr_t programCounter, uintptr_t framePointer, void** frames, uint32_t max)
{
    if (frames == nullptr || max == 0 || programCounter == 0)
        return 0;
    uint32_t count = 0;
    frames[count++] = reinterpret_cast<void*>(programCounter);
    while (count < max && framePointer != 0 && (framePointer & (sizeof(void*) - 1)) == 0)
    {
        uintptr_t slot[2];
        if (!SafeReadMemory(slot, reinterpret_cast<const void*>(framePointer), sizeof(slot)) || slot[1] == 0)
            break;
        frames[count++] = reinterpret_cast<void*>(slot[1]);
        if (slot[0] <= framePointer || slot[0] - framePointer > k_MaxFrameStep)
            break;
        framePointer = slot[0];
    }
    return count;
}

uint32_t CaptureThreadCallStack(pid_t threadId, void** frames, uint32_t max, uint32_t timeoutMs)
{
    if (frames == nullptr || max == 0)
        return 0;
    if (threadId == 0 || threadId == CurrentKernelThreadId())
        return CaptureCallStack(frames, max, true);

    InstallCaptureSignal();
    std::lock_guard<std::mutex> lock(g_SlotMutex);
    while (sem_trywait(&g_Slot.m_Done) == 0)
    {
    }
    g_Slot.m_Count = 0;
    g_Slot.m_Target.store(threadId);
    g_Slot.m_State.store(e_SlotRequested);
    if (::syscall(SYS_tgkill, ::getpid(), threadId, CaptureSignal()) != 0)
    {
        g_Slot.m_State.store(e_SlotIdle);
        g_Slot.m_Target.store(0);
        return 0;
    }

    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    bool answered = false;
    while (true)
    {
        if (sem_timedwait(&g_Slot.m_Done, &deadline) == 0)
        {
            answered = true;
            break;
        }
        if (errno == EINTR)
            continue;
        // Timed out: withdraw the request unless the thread has started filling the slot, in
        // which case its answer is moments away.
        int expected = e_SlotRequested;
        if (g_Slot.m_State.compare_exchange_strong(expected, e_SlotIdle))
            break;
        while (sem_wait(&g_Slot.m_Done) != 0)
        {
        }
        answered = true;
        break;
    }
    uint32_t count = 0;
    if (answered)
    {
        count = g_Slot.m_Count < max ? g_Slot.m_Count : max;
        std::memcpy(frames, g_Slot.m_Frames, count * sizeof(void*));
    }
    g_Slot.m_Target.store(0);
    g_Slot.m_State.store(e_SlotIdle);
    return count;
}

int32_t DescribeCodeAddress(const void* address, char* buffer, int32_t size, int32_t mode)
{
    std::lock_guard<std::recursive_mutex> lock(g_SymbolMutex);
    if (g_SymbolsBusy)
    {
        char text[64];
        return CopyOut(text,
                       std::snprintf(text, sizeof(text), "[0x%016llX] Symbol not found.",
                                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address))),
                       buffer, size);
    }
    g_SymbolsBusy = true;
    const int32_t length = LiveSymbols().Describe(reinterpret_cast<uintptr_t>(address), buffer, size, mode);
    g_SymbolsBusy = false;
    return length;
}

uint32_t FormatCallstack(char* buffer, size_t size, void* const* frames, uint32_t count, bool raw)
{
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    size_t used = 0;
    uint32_t lines = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t room = size - used;
        if (room < 3)
            break;
        int32_t length = -1;
        if (raw)
        {
            char text[32];
            length = CopyOut(text,
                             std::snprintf(text, sizeof(text), "%016llX",
                                           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]))),
                             buffer + used, static_cast<int32_t>(room - 2));
        }
        else
        {
            length = DescribeCodeAddress(frames[i], buffer + used, static_cast<int32_t>(room - 2), e_CodeAddressFull);
        }
        if (length < 0)
        {
            buffer[used] = '\0';
            break;
        }
        used += static_cast<size_t>(length);
        std::memcpy(buffer + used, "\r\n", 3);
        used += 2;
        ++lines;
    }
    return lines;
}

namespace
{
// `describe` (frame index, buffer, size) gives the full symbol text of a frame.
template <typename Describe> MD5Digest DigestFrames(uint32_t count, Describe describe)
{
    // Frames whose text holds one of these belong to the reporting machinery and would make every
    // report of one kind look alike.
    static const char* const k_SkipTexts[] = {
        "ClientAssert_n", "HandleAssert",      "SignalHandler_t::handle_signal",
        "zrCallstack_n",  "HTTPSubmit_c",      "SignalReceive",
        "ACE_Sig_",       "ACE_Message_Queue", "DumpCallStack",
        "GetCallStack",   "Couldn't map",
    };
    MD5Hash hash;
    static thread_local char text[8192];
    uint32_t first = 0;
    for (; first < count; ++first)
    {
        if (describe(first, text, static_cast<int32_t>(sizeof(text))) < 0)
            text[0] = '\0';
        bool skipped = false;
        for (const char* skip : k_SkipTexts)
            skipped = skipped || std::strstr(text, skip) != nullptr;
        if (!skipped)
            break;
    }
    for (uint32_t i = first; i < count && i < first + 4; ++i)
    {
        if (describe(i, text, static_cast<int32_t>(sizeof(text))) <= 0)
            break;
        // File and line change with every edit; the leading address with every load address.
        if (char* in = std::strstr(text, " in "))
            *in = '\0';
        if (const char* blank = std::strchr(text, ' '))
            hash.Update(blank, std::strlen(blank));
    }
    return hash.GetDigest();
}
} // namespace

MD5Digest CallstackDigest(void* const* frames, uint32_t count)
{
    if (frames == nullptr)
        return MD5Hash().GetDigest();
    return DigestFrames(count, [frames](uint32_t i, char* text, int32_t size)
                        { return DescribeCodeAddress(frames[i], text, size, e_CodeAddressFull); });
}

MD5Digest CallstackDigest(const uint64_t* frames, uint32_t count, ModuleSymbols& symbols)
{
    if (frames == nullptr)
        return MD5Hash().GetDigest();
    return DigestFrames(count, [frames, &symbols](uint32_t i, char* text, int32_t size)
                        { return symbols.Describe(frames[i], text, size, e_CodeAddressFull); });
}

uint32_t CaptureModuleMap(CodeModule* modules, uint32_t max)
{
    if (modules == nullptr || max == 0)
        return 0;
    ModuleMapWalk walk{modules, max, 0, true};
    dl_iterate_phdr(&AddModule, &walk);
    return walk.m_Count;
}

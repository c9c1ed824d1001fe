#include "EngineCode/CoreLibraries/Core/MemoryManager/AllocationHooks.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace
{
std::string Hex16(const void* value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(value));
    return text;
}

TEST(HeapRegistry, NamesHeapsByTheirCreatorModule)
{
    const uintptr_t inLibc = reinterpret_cast<uintptr_t>(&getpid); // no sanitizer wraps it
    const uintptr_t inProgram = reinterpret_cast<uintptr_t>(&Hex16);
    EXPECT_EQ(GetHeapName(0x4EA9), nullptr) << "no record";
    UnregisterHeap(0x4EA9); // a heap without record is ignored
    EXPECT_EQ(GetHeapName(0x4EA9), nullptr);

    RegisterHeap(0x100, inLibc);
    RegisterHeap(0x200, inLibc);
    RegisterHeap(0x300, inProgram);
    RegisterHeap(0x400, 0);
    ASSERT_NE(GetHeapName(0x100), nullptr);
    EXPECT_EQ(std::string(GetHeapName(0x100)).rfind("libc.so", 0), 0u) << GetHeapName(0x100);
    EXPECT_STREQ(GetHeapName(0x200), GetHeapName(0x100)) << "two heaps from one place";
    EXPECT_STREQ(GetHeapName(0x300), "MemoryEventLogTests");
    EXPECT_STREQ(GetHeapName(0x400), "MemoryEventLogTests") << "no creator: the executable";

    const char* resolved = GetHeapName(0x100);
    RegisterHeap(0x100, inLibc); // same creator: the record and its name stay
    EXPECT_EQ(GetHeapName(0x100), resolved);
    RegisterHeap(0x100, inProgram); // a new creator is named afresh
    EXPECT_STREQ(GetHeapName(0x100), "MemoryEventLogTests");

    for (uintptr_t heap : {0x100u, 0x200u, 0x300u, 0x400u})
    {
        UnregisterHeap(heap);
        EXPECT_EQ(GetHeapName(heap), nullptr);
    }
}

TEST(AllocationHooks, DepthNestsPerThread)
{
    EXPECT_EQ(GetHookDepth(), 0);
    RaiseHookDepth();
    RaiseHookDepth();
    int32_t otherThread = -1;
    std::thread([&] { otherThread = GetHookDepth(); }).join();
    EXPECT_EQ(GetHookDepth(), 2);
    EXPECT_EQ(otherThread, 0);
    LowerHookDepth();
    LowerHookDepth();
    EXPECT_EQ(GetHookDepth(), 0);
}

// Which calls on virtual memory reach the memory event log while the hooks are on.
TEST(AllocationHooks, RecordsOwnAnonymousMappingsOnly)
{
    EnableAllocationHooks();
    EnableAllocationHooks(); // a second call changes nothing
    if (!AreAllocationHooksEnabled())
        GTEST_SKIP() << "this build does not interpose mmap (sanitizer or system allocator)";
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_TRUE(CoreMemoryManager::EnableMemoryLogging(true));

    const long page = sysconf(_SC_PAGESIZE);
    void* recorded = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(recorded, MAP_FAILED);
    EXPECT_EQ(mprotect(recorded, 1, PROT_READ), 0); // a protection change is no reservation
    RaiseHookDepth();
    void* nested = mmap(nullptr, 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(nested, MAP_FAILED);
    LowerHookDepth();
    const int fd = open(dir.File("mapped").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, page), 0);
    void* fileView = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(fileView, MAP_FAILED);
    EXPECT_EQ(munmap(recorded, 1), 0);
    EXPECT_EQ(munmap(nullptr, 0), -1) << "a failed release passes through";
    DisableAllocationHooks();
    DisableAllocationHooks();
    void* afterOff = mmap(nullptr, 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(afterOff, MAP_FAILED);
    munmap(nested, 1);
    munmap(fileView, static_cast<size_t>(page));
    munmap(afterOff, 1);
    close(fd);

    const std::string name = GetMemoryEventLogFileName();
    ASSERT_TRUE(CoreMemoryManager::ClosedownProfileSystem(false));
    const std::string log = testsupport::ReadWholeFile(dir.File(name));
    const std::string granularity = std::to_string(GetAllocationGranularity() ? GetAllocationGranularity() : page);
    // Exactly one reservation and one release of kind 2 were recorded: those of `recorded`.
    const auto count = [&](const std::string& pattern)
    {
        const std::regex expression(pattern);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), expression), std::sregex_iterator());
    };
    EXPECT_EQ(count("\\nA\\([0-9A-F]{16},0{16},[0-9]+,2,"), 1);
    EXPECT_EQ(count("\\nF\\([0-9A-F]{16},2,"), 1);
    EXPECT_NE(log.find("A(" + Hex16(recorded) + "," + Hex16(nullptr) + "," + granularity + ",2,"), std::string::npos);
    EXPECT_NE(log.find("F(" + Hex16(recorded) + ",2,"), std::string::npos);
}
} // namespace

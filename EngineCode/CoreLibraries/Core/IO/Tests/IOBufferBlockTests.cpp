#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/ResourceBuffer.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ContentOf(const IOBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + const_cast<IOBuffer&>(buffer).GetSize());
}

void Fill(IOBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Write(bytes.data(), bytes.size());
}

TEST(IOBufferBlockTest, AssignLendsOrTakesTheBlock)
{
    IOBuffer owner;
    Fill(owner, {1, 2, 3, 4, 5});
    const uint8_t* block = owner.GetData();

    IOBuffer view;
    ASSERT_TRUE(view.Assign(owner));
    EXPECT_EQ(view.GetData(), block);
    EXPECT_EQ(view.GetMemoryKind(), e_IOBufferNotOwned);
    EXPECT_EQ(view.GetSize(), 5u);
    EXPECT_EQ(view.GetCapacity(), owner.GetCapacity());
    view.Clear(true); // frees nothing of the owner's
    EXPECT_EQ(owner.GetData()[4], 5);

    IOBuffer empty;
    EXPECT_FALSE(view.Assign(empty));
    EXPECT_FALSE(view.Assign(empty, true));

    IOBuffer taker;
    Fill(taker, {9});
    ASSERT_TRUE(taker.Assign(owner, true));
    EXPECT_EQ(taker.GetData(), block);
    EXPECT_EQ(taker.GetMemoryKind(), e_IOBufferPooledBlock);
    EXPECT_EQ(ContentOf(taker), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(owner.GetData(), nullptr);
    EXPECT_EQ(owner.GetCapacity(), 0u);
}

TEST(IOBufferBlockTest, SetDataAndDetachDataHandBlocksOver)
{
    testsupport::AssertSink sink;
    uint8_t external[16] = {7, 7, 7};
    IOBuffer buffer;
    ASSERT_TRUE(buffer.SetData(external, sizeof(external), false, e_IOBufferNotOwned));
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    EXPECT_EQ(buffer.GetSize(), 16u);
    EXPECT_EQ(buffer.ReadUInt8(), 7);

    struct Case
    {
        const char* name;
        void* data;
        uint64_t size;
        bool own;
        uint32_t kind;
        const char* assertion;
    };
    const std::vector<Case> refused = {
        {"null", nullptr, 4, true, 0, nullptr},
        {"zero bytes", external, 0, false, e_IOBufferNotOwned, nullptr},
        {"pooled kind", external, 16, true, e_IOBufferPooledBlock, "allocFlags == (( uint32 )1 << ( 9 ))"},
        {"ownership contradicts kind", external, 16, true, e_IOBufferNotOwned, "assumeOwnership =="},
        {"unknown bits", external, 16, true, 0x80, "(allocFlags & ~uint32"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        sink.Clear();
        EXPECT_FALSE(buffer.SetData(c.data, c.size, c.own, c.kind));
        EXPECT_EQ(buffer.GetData(), nullptr);
        if (c.assertion != nullptr)
        {
            EXPECT_TRUE(sink.Contains(c.assertion));
        }
    }

    // An owned heap block is freed by the buffer.
    void* heap = CoreMemoryManager::Allocate(100, 128);
    ASSERT_TRUE(buffer.SetData(heap, 100, true, 0));
    buffer.Seek(40, 0);
    uint64_t size = 0, capacity = 0;
    uint32_t kind = 99;
    void* detached = buffer.DetachData(&size, &capacity, &kind);
    EXPECT_EQ(detached, heap);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(capacity, 100u);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetPosition(), 40u);
    CoreMemoryManager::Free(detached);
}

TEST(IOBufferBlockTest, RemoveFrontMovesViewsAndOwnedContent)
{
    struct Case
    {
        const char* name;
        bool borrowed;
        uint64_t position;
        uint64_t count;
        std::vector<uint8_t> content;
        uint64_t positionAfter;
    };
    const std::vector<Case> cases = {
        {"owned", false, 5, 3, {4, 5, 6, 7, 8}, 2},
        {"owned, position before the cut", false, 1, 3, {4, 5, 6, 7, 8}, 0},
        {"borrowed view", true, 8, 3, {4, 5, 6, 7, 8}, 5},
        {"owned, all of it", false, 8, 20, {}, 0},
        {"borrowed, all of it", true, 2, 8, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t external[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        IOBuffer buffer;
        if (c.borrowed)
            buffer.SetData(external, 8, false, e_IOBufferNotOwned);
        else
            Fill(buffer, {1, 2, 3, 4, 5, 6, 7, 8});
        buffer.Seek(int64_t(c.position), 0);
        buffer.RemoveFront(c.count);
        EXPECT_EQ(buffer.GetSize() == 0 ? std::vector<uint8_t>{} : ContentOf(buffer), c.content);
        EXPECT_EQ(buffer.GetPosition(), c.positionAfter);
        if (c.borrowed)
        {
            // The memory and its owner are untouched; only the view moved.
            EXPECT_EQ(external[0], 1);
            EXPECT_EQ(external[7], 8);
        }
        else if (buffer.GetData() != nullptr)
        {
            // The vacated tail is zeroed.
            for (uint64_t i = buffer.GetSize(); i < 8; ++i)
                EXPECT_EQ(buffer.GetData()[i], 0) << i;
        }
    }
}

TEST(IOBufferBlockTest, CheckResourceHeaderStripsOnlyAMatchingHeader)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t extraBytes;
        uint32_t type;
        uint32_t version;
        uint64_t sizeAfter;
    };
    const std::vector<Case> cases = {
        {"match", {1030002, 55, 7, 0xAABBCCDD}, 0, 1030002, 7, 4},
        {"instance is not compared", {1030002, 0, 3}, 0, 1030002, 3, 0},
        {"other type", {1030001, 55, 7, 1}, 0, 1030002, 0, 16},
        {"too short", {1030002, 55}, 2, 1030002, 0, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        for (uint32_t word : c.words)
            buffer.WriteUInt32(word);
        for (uint32_t i = 0; i < c.extraBytes; ++i)
            buffer.WriteUInt8(0xEE);
        const std::vector<uint8_t> before = ContentOf(buffer);
        EXPECT_EQ(buffer.CheckResourceHeader(c.type, 55), c.version);
        EXPECT_EQ(buffer.GetSize(), c.sizeAfter);
        if (c.version == 0)
        {
            EXPECT_EQ(ContentOf(buffer), before);
        }
    }
}

TEST(IOBufferBlockTest, SubBufferCopiesAClampedRange)
{
    IOBuffer buffer;
    Fill(buffer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case
    {
        uint32_t start;
        uint32_t count;
        std::vector<uint8_t> content;
    };
    for (const Case& c : std::vector<Case>{{2, 3, {2, 3, 4}}, {8, 100, {8, 9}}, {10, 5, {}}, {50, 1, {}}})
    {
        SCOPED_TRACE(c.start);
        ResourceBuffer* sub = buffer.SubBuffer(c.start, c.count);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetRefCount(), 0);
        EXPECT_EQ(sub->GetPosition(), 0u);
        EXPECT_EQ(sub->GetSize() == 0 ? std::vector<uint8_t>{} : ContentOf(*sub), c.content);
        delete sub;
    }
}

TEST(IOBufferBlockTest, LoadAndSaveFiles)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);

    IOBuffer out;
    Fill(out, bytes);
    ASSERT_TRUE(out.SaveFile("data.bin", e_IOLiteralPath));
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("data.bin")), std::string(bytes.begin(), bytes.end()));

    IOBuffer in;
    Fill(in, {1, 2, 3});
    ASSERT_TRUE(in.LoadFile("data.bin", e_IOLiteralPath));
    EXPECT_EQ(in.GetPosition(), 0u);
    EXPECT_EQ(ContentOf(in), bytes);

    struct Range
    {
        uint64_t offset;
        uint64_t maxSize;
        uint64_t size;
    };
    for (const Range& r : std::vector<Range>{{100, 50, 50}, {69990, 50, 10}, {70000, 8, 0}, {90000, 8, 0}})
    {
        SCOPED_TRACE(r.offset);
        ASSERT_TRUE(in.LoadFile("data.bin", e_IOLiteralPath, r.offset, r.maxSize));
        EXPECT_EQ(in.GetSize(), r.size);
        if (r.size != 0)
        {
            EXPECT_EQ(std::memcmp(in.GetData(), bytes.data() + r.offset, r.size), 0);
        }
    }

    EXPECT_FALSE(in.LoadFile("missing.bin", e_IOLiteralPath));
    EXPECT_FALSE(in.LoadFile("missing.bin", e_IOLiteralPath, 0, 10));
    EXPECT_FALSE(out.SaveFile("data.bin/inner.bin", e_IOLiteralPath)); // the parent is a file
}

sigjmp_buf g_FaultJump;
void OnFault(int)
{
    siglongjmp(g_FaultJump, 1);
}

TEST(IOBufferBlockTest, ProtectMakesVirtualMemoryReadOnly)
{
    IOBuffer heap;
    Fill(heap, {1});
    EXPECT_FALSE(heap.Protect());
    EXPECT_FALSE(heap.Unprotect());

    IOBuffer paged(0, e_IOBufferVirtualMemory);
    Fill(paged, {1, 2, 3});
    ASSERT_EQ(paged.GetMemoryKind(), e_IOBufferVirtualMemory);
    ASSERT_TRUE(paged.Protect());
    struct sigaction action = {}, previous = {};
    action.sa_handler = &OnFault;
    sigaction(SIGSEGV, &action, &previous);
    volatile bool faulted = false;
    if (sigsetjmp(g_FaultJump, 1) == 0)
        paged.GetData()[0] = 9;
    else
        faulted = true;
    sigaction(SIGSEGV, &previous, nullptr);
    EXPECT_TRUE(faulted);
    ASSERT_TRUE(paged.Unprotect());
    paged.GetData()[0] = 9;
    EXPECT_EQ(paged.GetData()[0], 9);
}

TEST(IOBufferBlockTest, LiveBuffersAreTracked)
{
    const bool wasEnabled = ObjectInstanceTracker::IsEnabled();
    auto& record = ObjectInstanceTracker::TypeInformation<IOBuffer>::Get();
    ObjectInstanceTracker::SetEnabled(true);
    const int32_t before = record.GetLiveCount();
    {
        IOBuffer a;
        IOBuffer b(a);
        IOBuffer c(std::move(b));
        ResourceBuffer d;
        EXPECT_EQ(record.GetLiveCount(), before + 4);
    }
    EXPECT_EQ(record.GetLiveCount(), before);
    ObjectInstanceTracker::SetEnabled(wasEnabled);
}

TEST(IOBufferBlockTest, ExtendOnAFullFixedBufferChangesNothing)
{
    IOBuffer buffer;
    Fill(buffer, {1, 2, 3});
    buffer.AddFlags(e_IOBufferFixed);
    ASSERT_TRUE(buffer.SetSize(buffer.GetCapacity()));
    buffer.Seek(0, 2);
    EXPECT_EQ(buffer.Extend(100), 100u);
    EXPECT_EQ(buffer.GetPosition(), buffer.GetCapacity());
    EXPECT_EQ(buffer.GetSize(), buffer.GetCapacity());
    EXPECT_FALSE(buffer.WriteUInt32(1));
    EXPECT_TRUE(buffer.HasError());
}
} // namespace

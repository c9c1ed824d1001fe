#include "EngineCode/CoreLibraries/Core/IO/ResourceBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Every test starts and ends with an empty cache, which is process-wide.
class ResourceBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ResourceBuffer::FlushCache(); }
    void TearDown() override { ResourceBuffer::FlushCache(); }

    // A held buffer whose block is `capacity` bytes.
    static ResourceBuffer* HeldWithCapacity(uint64_t capacity)
    {
        ResourceBuffer* buffer = ResourceBuffer::Acquire();
        EXPECT_TRUE(buffer->Reserve(capacity));
        return buffer;
    }
};

TEST_F(ResourceBufferTest, ReleasedBuffersComeBackLastInFirstOut)
{
    ResourceBuffer* buffer = ResourceBuffer::Acquire();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Write(std::string(100, 'r').data(), 100);
    const uint8_t* block = buffer->GetData();
    buffer->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 65536u);
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 1u);

    ResourceBuffer* again = ResourceBuffer::Acquire();
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(again->GetSize(), 0u);
    EXPECT_EQ(again->GetPosition(), 0u);
    EXPECT_EQ(again->GetData(), block);
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 0u);

    ResourceBuffer* other = HeldWithCapacity(131072);
    other->Release();
    again->Release();
    EXPECT_EQ(ResourceBuffer::Acquire(), again); // the most recently cached one
    again->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 65536u + 131072u);
}

TEST_F(ResourceBufferTest, LimitsDecideWhatIsKept)
{
    struct Case
    {
        const char* name;
        uint64_t capacity;
        uint32_t extraFlags;
        bool cached;
    };
    const std::vector<Case> cases = {
        {"64 KiB", 65536, 0, true},
        {"512 KiB exactly", 524288, 0, true},
        {"600,000 bytes", 600000, 0, false},
        {"fixed", 65536, e_IOBufferFixed, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResourceBuffer::FlushCache();
        ResourceBuffer* buffer = HeldWithCapacity(c.capacity);
        buffer->AddFlags(c.extraFlags);
        buffer->Release();
        EXPECT_EQ(ResourceBuffer::GetCachedCount(), c.cached ? 1u : 0u);
    }

    SCOPED_TRACE("borrowed memory");
    ResourceBuffer::FlushCache();
    uint8_t external[32];
    ResourceBuffer* borrowed = ResourceBuffer::Acquire();
    borrowed->SetData(external, sizeof(external), false, e_IOBufferNotOwned);
    borrowed->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 0u);
}

TEST_F(ResourceBufferTest, TheCachedTotalStaysUnder5MiB)
{
    // Ten 512 KiB buffers fill 5,242,880 bytes exactly; the eleventh, even a small one, is deleted.
    std::vector<ResourceBuffer*> held;
    for (int i = 0; i < 10; ++i)
        held.push_back(HeldWithCapacity(524288));
    ResourceBuffer* small = HeldWithCapacity(65536);
    for (ResourceBuffer* buffer : held)
        buffer->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 5242880u);
    small->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 10u);
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 5242880u);

    ResourceBuffer::FlushCache();
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), 0u);
    ResourceBuffer* after = HeldWithCapacity(524288);
    after->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 1u);
}

TEST_F(ResourceBufferTest, OnlyTheLastReleaseCachesAndOneTooManyAsserts)
{
    testsupport::AssertSink sink;
    ResourceBuffer* buffer = ResourceBuffer::Acquire();
    buffer->Reserve(1);
    buffer->AddRef();
    buffer->AddRef();
    buffer->Release();
    buffer->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 0u);
    buffer->Release();
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 1u);
    buffer->Release(); // already cached: reported, not cached twice
    EXPECT_TRUE(sink.Contains("zrAtomicRead( &m_nRefCount )"));
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 1u);
    EXPECT_EQ(buffer->GetRefCount(), 0);
}

TEST_F(ResourceBufferTest, RefHandleReleasesAndThreadsShareTheCache)
{
    {
        ResourceBufferRef ref;
        ref->WriteUInt32(5);
        EXPECT_EQ(ref->GetRefCount(), 1);
    }
    EXPECT_EQ(ResourceBuffer::GetCachedCount(), 1u);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 500; ++i)
                {
                    ResourceBuffer* buffer = ResourceBuffer::Acquire();
                    buffer->WriteUInt64(uint64_t(i));
                    buffer->AddRef();
                    buffer->Release();
                    buffer->Release();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(ResourceBuffer::GetCachedCount(), 8u);
    EXPECT_EQ(ResourceBuffer::GetCachedTotal(), ResourceBuffer::GetCachedCount() * 65536u);
}

TEST_F(ResourceBufferTest, CacheReportListsTheCachedBuffers)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ResourceBuffer* a = HeldWithCapacity(65536);
    ResourceBuffer* b = HeldWithCapacity(131072);
    a->Release();
    b->Release();
    const std::string name = MakeDatedFileName("ResourceBufferCache");
    ResourceBuffer::WriteCacheReport();
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File(name)), "BUFFERSIZE BUFFERSPACE\r\n0 65536\r\n0 131072\r\n");
}
} // namespace

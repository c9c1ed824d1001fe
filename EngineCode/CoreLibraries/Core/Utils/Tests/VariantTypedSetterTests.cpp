#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VariantTypedSetterTests, StoresBetweenInlineAndHeapPayloads)
{
    Variant v(ResourceId(1, 2));
    ASSERT_EQ(v.GetSize(), 24u);
    v.SetTyped(Variant::T_INT32, int32_t(77)); // frees the heap block (ASan catches a leak)
    EXPECT_EQ(v.GetSize(), 4u);
    EXPECT_EQ(v.GetInt32(), 77);

    v.SetTyped(Variant::T_RESOURCEID, ResourceId(3, 4));
    v.SetTyped(Variant::T_RESOURCEID, ResourceId(5, 6)); // the first block goes back first
    EXPECT_EQ(v.GetSize(), 24u);
    EXPECT_EQ(v.GetResourceID().GetInstance(), 6u);
    void* block = nullptr;
    std::memcpy(&block, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof(block));
    EXPECT_EQ(block, v.GetPayload()); // the payload area holds the block pointer
}

TEST(VariantTypedSetterTests, SmallStoresWriteOnlyTheirOwnBytes)
{
    Variant v(IRect(-1, -1, -1, -1));
    v.SetTyped(Variant::T_INT8, uint8_t(0x12));
    EXPECT_EQ(v.GetSize(), 1u);
    const unsigned char* bytes = static_cast<const unsigned char*>(v.GetPayload());
    EXPECT_EQ(bytes[0], 0x12);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
}

TEST(VariantTypedSetterTests, TypeCodesAboveSixteenBitsAreReportedAndTruncated)
{
    struct Case
    {
        int code;
        uint32_t stored;
        bool reported;
    };
    const Case cases[] = {
        {65535, 65535, false},
        {65536, 0, true},
        {65536 + Variant::T_INT32, Variant::T_INT32, true},
        {-1, 65535, false}, // signed comparison: negative codes pass unreported
    };
    for (const Case& c : cases)
    {
        testsupport::AssertSink sink;
        Variant v;
        v.SetTyped(c.code, int32_t(1));
        EXPECT_EQ(v.GetType(), c.stored) << c.code;
        EXPECT_EQ(sink.Contains("i_eType <= std::numeric_limits<uint16>::max()"), c.reported) << c.code;
    }
}

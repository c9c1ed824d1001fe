#include "EngineCode/CoreLibraries/Core/IO/IOBufferTracking.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(IOBufferTracking, DescriptionOfOneBuffer)
{
    struct Case
    {
        uint64_t capacity;
        uint64_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {65536, 100, " still owns 65536 bytes, only uses 100 bytes and wastes 65436 bytes"},
        {65536, 65536, " still owns 65536 bytes"},
        {5000000000ull, 0, " still owns 5000000000 bytes, only uses 0 bytes and wastes 5000000000 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeIOBufferUse(c.capacity, c.size), c.text) << c.capacity << " " << c.size;
}

// The tracker's report of live buffers prints each one's description and adds its capacity and
// size to the totals.
TEST(IOBufferTracking, ReportDescribesLiveBuffersAndAddsThemUp)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    dbInit(0x2, false);
    ASSERT_TRUE(dbSetLogFile("report.log"));
    const bool wasEnabled = ObjectInstanceTracker::IsEnabled();
    auto& record = ObjectInstanceTracker::TypeInformation<IOBuffer>::Get();
    ObjectInstanceTracker::SetEnabled(true);

    ObjectInstanceTracker::ReportTotals before;
    record.ReportInto(before);
    ObjectInstanceTracker::ReportTotals after;
    std::string partly;
    {
        IOBuffer partlyUsed;
        const std::string bytes(100, 'x');
        ASSERT_EQ(partlyUsed.Write(bytes.data(), bytes.size()), 100u);
        ASSERT_EQ(partlyUsed.GetCapacity(), IOBuffer::k_BlockSize);
        IOBuffer empty;
        EXPECT_EQ(empty.GetInstanceDescription(), "");
        EXPECT_EQ(partlyUsed.GetInstanceDescription(),
                  " still owns 65536 bytes, only uses 100 bytes and wastes 65436 bytes");
        char address[32];
        std::snprintf(address, sizeof(address), "%p", static_cast<void*>(&partlyUsed));
        partly =
            std::string(address) + " still owns 65536 bytes, only uses 100 bytes and wastes 65436 bytes created at";
        record.ReportInto(after);
    }
    ObjectInstanceTracker::SetEnabled(wasEnabled);
    dbShutdown();

    EXPECT_EQ(after.m_Instances - before.m_Instances, 2u);
    EXPECT_EQ(after.m_Capacity - before.m_Capacity, 65536u);
    EXPECT_EQ(after.m_Size - before.m_Size, 100u);
    const std::string log = testsupport::ReadWholeFile(dir.File("report.log"));
    EXPECT_NE(log.find(partly), std::string::npos) << log;
}

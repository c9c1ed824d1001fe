#include "EngineCode/CoreLibraries/CoreProfile/PerfCounters/PerfCounters.h"

#include "EngineCode/CoreLibraries/CoreProfile/Tests/FrameClock.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

namespace
{
using CoreProfile::IPerfCounterService;
using CoreProfile::PerfCounterServiceImpl;
using profiletest::SteppedFrameClock;

constexpr int64_t k_Start = 1000000; // µs

// The service through the service manager, closed down at the end of each test.
class PerfCountersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ServiceManager::Initialize<PerfCounterServiceImpl>(m_Context));
        m_Service = ServiceManager::GetInstance<IPerfCounterService>(m_Context);
        ASSERT_NE(m_Service, nullptr);
    }
    void TearDown() override { ServiceManager::Closedown<PerfCounterServiceImpl>(m_Context); }

    void ExpectCounters(const float (&expected)[7])
    {
        for (uint32_t k = 1; k <= 6; ++k)
            EXPECT_FLOAT_EQ(m_Service->GetCounterValue(k), expected[k]) << "counter " << k;
    }

    SteppedFrameClock m_Clock{k_Start};
    testsupport::AssertSink m_Asserts;
    ServiceManager::ServiceContext* m_Context = ServiceManager::GetGlobalServiceContext();
    IPerfCounterService* m_Service = nullptr;
};

TEST_F(PerfCountersTest, ServesTheInterfaceAndStartsAtZero)
{
    EXPECT_EQ(IPerfCounterService::GetCachedInterfacePointer(), m_Service);
    EXPECT_EQ(IPerfCounterService::Get(), m_Service);
    for (uint32_t k = 1; k < PerfCounterServiceImpl::k_CounterCount; ++k)
        EXPECT_EQ(m_Service->GetCounterValue(k), 0.0f) << k;
    m_Service->SetCounterValue(8, 2.5f);
    EXPECT_EQ(m_Service->GetCounterValue(8), 2.5f);
    EXPECT_EQ(m_Asserts.Count(), 0u);
}

// Counter 0 and numbers from 10 on are reported and fall back to record 0.
TEST_F(PerfCountersTest, InvalidCountersAreReportedAndUseRecordZero)
{
    m_Service->SetCounterValue(0, 7.0f);
    EXPECT_EQ(m_Service->GetCounterValue(12), 7.0f);
    EXPECT_EQ(m_Service->GetCounterValue(10), 7.0f);
    EXPECT_EQ(m_Asserts.CountContaining("counter.IsValid()"), 3u);
    EXPECT_EQ(m_Service->GetCounterValue(9), 0.0f);
}

// Under a stepped frame clock: nothing is published before 250 ms; a window in which no frame
// completed publishes the reset values; a window of 16 ms frames publishes 16 ms and 62 fps.
TEST_F(PerfCountersTest, CountersPublishEvery250Milliseconds)
{
    SteppedFrameClock::FrameAt(k_Start + 240000); // the tracker's first frame: time stamp only
    ExpectCounters({0, 0, 0, 0, 0, 0, 0});
    SteppedFrameClock::FrameAt(k_Start + 250000); // one frame of 10 ms, then the publish
    ExpectCounters({0, 10.0f, 10.0f, 10.0f, 100, 100, 100});

    // The next window: the reset dropped the time stamp, so the pass at 500 ms only takes one.
    SteppedFrameClock::FrameAt(k_Start + 500000);
    ExpectCounters({0, 0, 0, -0.001f, 0, 0, 0});

    int64_t now = k_Start + 500000;
    while (now + 16000 < k_Start + 750000)
    {
        SteppedFrameClock::FrameAt(now += 16000);
        ExpectCounters({0, 0, 0, -0.001f, 0, 0, 0});
    }
    SteppedFrameClock::FrameAt(now += 16000); // 756 ms: the frame is added, then the publish
    ExpectCounters({0, 16.0f, 16.0f, 16.0f, 62, 62, 62});
    EXPECT_EQ(m_Asserts.Count(), 0u);
}

TEST(PerfCountersServiceTest, NoCachedInterfaceWithoutTheService)
{
    testsupport::AssertSink asserts;
    EXPECT_EQ(IPerfCounterService::GetCachedInterfacePointer(), nullptr);
    EXPECT_EQ(IPerfCounterService::Get(), nullptr);
    EXPECT_TRUE(asserts.Contains("GetCachedInterfacePointer() != nullptr"));
}
} // namespace

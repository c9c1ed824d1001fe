#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Tests/PacketTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace packettest;

class PacketKeepAliveTest : public PacketFixture
{
protected:
    // Runs the five-second checks from the connect (at 100 s) until `until`, answering every ping
    // `answerAfterMs` later unless negative; returns the times (s) at which pings left.
    std::vector<int32_t> Run(int32_t until, int32_t answerAfterMs)
    {
        std::vector<int32_t> pings;
        for (int32_t t = 105; t <= until && m_Connection->IsConnected(); t += 5)
        {
            m_Now = TimeValue(t, 0);
            const size_t writes = m_Socket->m_Writes.size();
            m_Connection->CheckPingTimeout();
            if (m_Socket->m_Writes.size() == writes)
                continue;
            EXPECT_EQ(m_Socket->m_Writes.back(), Control(1));
            pings.push_back(t);
            m_Socket->CompleteWrite();
            if (answerAfterMs >= 0)
            {
                m_Now = TimeValue(t, answerAfterMs * 1000);
                EXPECT_TRUE(Read(Control(2)));
            }
        }
        return pings;
    }
};

TEST_F(PacketKeepAliveTest, IdleLinkPingsAfterMoreThanSixtySecondsAndMeasuresTheRoundTrip)
{
    EXPECT_EQ(Run(300, 250), (std::vector<int32_t>{165, 230, 295}));
    EXPECT_EQ(m_Connection->GetRoundTripTime(), 250);
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(PacketKeepAliveTest, UnansweredPingDropsTheLinkWithTheTimeoutLine)
{
    nettest::LogCapture log;
    EXPECT_EQ(Run(300, -1), (std::vector<int32_t>{165}));
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_EQ(m_Owner.m_Disconnected, 1);
    // Sent at 165, the check at 230 is the first that sees more than 60 s.
    EXPECT_EQ(log.CountContaining("Connection 1000001 timed out (65000ms).  disconnecting."), 1u);
}

TEST_F(PacketKeepAliveTest, PingSentByTheOwnerIsMeasuredOnItsReply)
{
    m_Now = TimeValue(120, 0);
    m_Connection->SendPing();
    EXPECT_EQ(m_Socket->m_Writes, (std::vector<std::string>{Control(1)}));
    m_Now = TimeValue(120, 42000);
    ASSERT_TRUE(Read(Control(2)));
    EXPECT_EQ(m_Connection->GetRoundTripTime(), 42);
    EXPECT_EQ(m_Connection->GetPingAnswered().GetMicroseconds(), 42000);
}
} // namespace

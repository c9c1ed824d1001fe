#include "EngineCode/CoreLibraries/CoreNetwork/IORouter/IORouter.h"

#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class RecordingRouter : public net::IORouter_i
{
public:
    void SendToInstance(uint32_t instance, const BinaryStreamData& message) override
    {
        m_Sent.push_back({instance, message.GetSize()});
    }
    std::vector<std::pair<uint32_t, uint32_t>> m_Sent;
};

class PlainRouter : public net::IORouter_i
{
};

TEST(IORouterTest, RouteMessageSendsOnlyToAGivenInstance)
{
    RecordingRouter router;
    const BinaryStreamData message("abc", 3);
    net::EndpointID_t target;
    target.m_Type = 12345; // never consulted

    target.m_Instance = 0;
    EXPECT_FALSE(router.RouteMessage(target, message, {}));
    EXPECT_TRUE(router.m_Sent.empty());

    target.m_Instance = 42;
    EXPECT_TRUE(router.RouteMessage(target, message, {}));
    ASSERT_EQ(router.m_Sent.size(), 1u);
    EXPECT_EQ(router.m_Sent[0], std::make_pair(42u, 3u));
}

TEST(IORouterTest, DefaultsOfABareRouter)
{
    testsupport::AssertSink sink;
    PlainRouter router;
    EXPECT_TRUE(router.IsConnected());
    EXPECT_EQ(router.GetEndpointID().m_Type, 0u);
    EXPECT_EQ(router.GetRemoteEndpointID().m_Type, 0u);
    router.Notify(1, 2);

    // A router that cannot send reports it instead of dropping silently.
    router.SendToInstance(3, BinaryStreamData("x", 1));
    EXPECT_EQ(sink.CountContaining("false"), 1u);
}

TEST(IORouterTest, ProxyLosesItsRouterWhenTheRouterDies)
{
    auto router = std::make_unique<RecordingRouter>();
    Ptr<net::IORouterProxy> strong = router->GetProxy();
    WeakPtr<net::IORouterProxy> weakOnly;
    {
        auto other = std::make_unique<RecordingRouter>();
        weakOnly = other->GetProxy();
        EXPECT_EQ(weakOnly.Lock()->GetRouter(), other.get());
    }
    // Held weakly only: the proxy went with its router.
    EXPECT_TRUE(weakOnly.Lock().IsEmpty());

    EXPECT_EQ(strong->GetRouter(), router.get());
    router.reset();
    // Held strongly: the proxy stays, but its router is gone.
    EXPECT_EQ(strong->GetRouter(), nullptr);
}
} // namespace

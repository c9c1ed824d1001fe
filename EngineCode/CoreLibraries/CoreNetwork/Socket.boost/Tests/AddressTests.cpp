#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t k_Loopback = 0x7F000001u;

TEST(AddressText, SplitsHostAndService)
{
    const struct
    {
        const char* text;
        const char* host;
        const char* service;
    } cases[] = {
        {"localhost:1234", "localhost", "1234"},
        {"localhost", "localhost", ""},
        {"host:http", "host", "http"},
        {":host:80", "host", "80"},
        {"a:b:c", "a", "b:c"},
    };
    for (const auto& c : cases)
    {
        std::string host;
        std::string service;
        net::BoostIOService::SplitAddressText(String(c.text), host, service);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(service, c.service) << c.text;
    }
}

TEST(AddressText, Resolves)
{
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    const struct
    {
        const char* text;
        net::Address expected;
    } cases[] = {
        {"localhost:1234", {k_Loopback, 1234}}, {"localhost", {k_Loopback, 0}},
        {"127.0.0.1:7000", {k_Loopback, 7000}}, {"10.1.2.3", {0x0A010203u, 0}},
        {"no-such-host.invalid:80", {0, 0}},    {"localhost:no-such-service-name", {0, 0}},
    };
    for (const auto& c : cases)
    {
        const net::Address address = service->Resolve(String(c.text));
        EXPECT_EQ(address.m_nIP, c.expected.m_nIP) << c.text;
        EXPECT_EQ(address.m_nPort, c.expected.m_nPort) << c.text;
    }
}

TEST(AddressText, PrintsDottedFormAndPort)
{
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    const struct
    {
        net::Address address;
        const char* text;
    } cases[] = {
        {{0x0A000001u, 0}, "10.0.0.1"},
        {{0x0A000001u, 7000}, "10.0.0.1:7000"},
        {{0xFFFFFFFFu, 65535}, "255.255.255.255:65535"},
        {{0, 0}, "0.0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(service->AddressToString(c.address).c_str(), c.text);
    EXPECT_STREQ(service->EndpointToString(k_Loopback, 80).c_str(), "127.0.0.1:80");
}

TEST(AddressText, LocalHostComparesOnlyTheAddress)
{
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    EXPECT_TRUE(service->IsLocalHost(net::Address{k_Loopback, 9}));
    EXPECT_TRUE(service->IsLocalHost(net::Address{k_Loopback, 0}));
    EXPECT_FALSE(service->IsLocalHost(net::Address{0x0A000001u, 1234}));
}

TEST(AddressText, ResolveToStringPicksAnIPv4Address)
{
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    EngineSRand(7);
    EXPECT_STREQ(service->ResolveToString(String("127.0.0.1:7000")).c_str(), "127.0.0.1:7000");
    EXPECT_STREQ(service->ResolveToString(String("localhost")).c_str(), "127.0.0.1");
    // Only IPv6 addresses: the text comes back unchanged.
    EXPECT_STREQ(service->ResolveToString(String("::1")).c_str(), "::1");

    testsupport::CapturedLog log(dbCODEWARNING);
    EXPECT_STREQ(service->ResolveToString(String("no-such-host.invalid:80")).c_str(), "");
    EXPECT_EQ(log.Count("Resolver query 'no-such-host.invalid:80' failed: "), 1u);
}

TEST(AddressText, LocalAddressComesFromTheProbeHostSetting)
{
    UniversalConfig_t::SetString("LocalAddressProbeHost", "127.0.0.1");
    Ptr<net::BoostIOService> service = ptr_new<net::BoostIOService>();
    const net::Address& first = service->GetLocalAddress();
    EXPECT_EQ(first.m_nIP, k_Loopback);
    EXPECT_EQ(first.m_nPort, 0);
    // Found once and kept.
    EXPECT_EQ(&service->GetLocalAddress(), &first);
}
} // namespace

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/EndpointID.h"

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/Tests/NetTestLog.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include "Util.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(EndpointIDTest, TypeHashFollowsTheWireRule)
{
    struct Case
    {
        std::string name;
        uint32_t hash;
    };
    const std::vector<Case> cases = {
        {"", 0u},
        {"a", 97u},
        {"ab", 3105u},
        // Bytes above 0x7F count as negative: 0xE9 adds -23.
        {"\xE9", static_cast<uint32_t>(-23)},
        {"a\xE9", 97u * 31u - 23u},
        // Arithmetic wraps modulo 2^32.
        {"UniverseAgent",
         []
         {
             uint32_t h = 0;
             for (char c : std::string("UniverseAgent"))
                 h = h * 31u + static_cast<uint32_t>(static_cast<unsigned char>(c));
             return h;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::HashTypeName(c.name), c.hash) << "name '" << c.name << "'";
}

TEST(EndpointIDTest, RegistersEachNameOnceWithOneLogLine)
{
    nettest::CapturedLog log;
    const net::EndpointID_t first(String("RegistryOnceAgent"), 4, 9, true);
    const net::EndpointID_t second(String("RegistryOnceAgent"));
    const uint32_t hash = net::HashTypeName("RegistryOnceAgent");

    EXPECT_EQ(first.m_Type, hash);
    EXPECT_EQ(first.m_Instance, 4u);
    EXPECT_EQ(first.m_Token, 9u);
    EXPECT_TRUE(first.m_Flag);
    EXPECT_EQ(second.m_Type, hash);
    EXPECT_EQ(log.Count("Endpoint RegistryOnceAgent, hashed to value " + std::to_string(hash) +
                        " which will be used for network traffic"),
              1u);
    EXPECT_EQ(net::GetTypeName(hash).GetStdString(), "RegistryOnceAgent");
}

TEST(EndpointIDTest, CollidingNamesAssertAndKeepTheFirst)
{
    // "Aa" and "BB" share the hash 2112.
    ASSERT_EQ(net::HashTypeName("Aa"), net::HashTypeName("BB"));
    testsupport::AssertSink sink;
    const net::EndpointID_t first(String("Aa"));
    const net::EndpointID_t again(String("Aa"));
    EXPECT_EQ(sink.Count(), 0u);
    const net::EndpointID_t other(String("BB"));
    EXPECT_EQ(sink.CountContaining("cTypename == iFind->second"), 1u);
    EXPECT_EQ(net::GetTypeName(2112).GetStdString(), "Aa");
}

TEST(EndpointIDTest, UnknownTypeIsRegisteredUnderItsDecimalText)
{
    nettest::CapturedLog log;
    EXPECT_EQ(net::GetTypeName(5).GetStdString(), "5");
    EXPECT_EQ(net::GetTypeName(5).GetStdString(), "5");
    EXPECT_EQ(log.Count("Endpoint 5, hashed to value 5 "), 1u);
    EXPECT_EQ(net::GetTypeNameRegistry().count(5), 1u);
}

TEST(EndpointIDTest, ProtoConversionSetsOnlyNonZeroInstanceAndToken)
{
    struct Case
    {
        uint32_t instance;
        uint32_t token;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {7, 0}, {0, 3}, {7, 3}})
    {
        net::EndpointID_t id;
        id.m_Type = 0xDEADBEEF;
        id.m_Instance = c.instance;
        id.m_Token = c.token;
        id.m_Flag = true;
        ProtoEndpoint proto;
        id.ToProto(proto);
        EXPECT_TRUE(proto.has_type());
        EXPECT_EQ(proto.has_instance(), c.instance != 0);
        EXPECT_EQ(proto.has_token(), c.token != 0);

        // Through the wire and back: the flag is not carried.
        ProtoEndpoint parsed;
        ASSERT_TRUE(parsed.ParseFromString(proto.SerializeAsString()));
        const net::EndpointID_t back(parsed);
        EXPECT_EQ(back.m_Type, 0xDEADBEEFu);
        EXPECT_EQ(back.m_Instance, c.instance);
        EXPECT_EQ(back.m_Token, c.token);
        EXPECT_FALSE(back.m_Flag);
    }
}

TEST(EndpointIDTest, TypeTravelsAsFixedFourBytes)
{
    net::EndpointID_t id;
    id.m_Type = 1;
    ProtoEndpoint proto;
    id.ToProto(proto);
    // Tag 0x0D (field 1, fixed32) and four little-endian bytes, whatever the value.
    EXPECT_EQ(proto.SerializeAsString(), std::string("\x0D\x01\x00\x00\x00", 5));
}
} // namespace

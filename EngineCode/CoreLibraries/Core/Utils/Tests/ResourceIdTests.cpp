#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ResourceIdLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_LookedUp;

uint32_t KnownNames(uint32_t type, const char* name)
{
    g_LookedUp.push_back(name);
    if (type == 1000001 && std::strcmp(name, "sword") == 0)
        return 77;
    if (type == ResourceId::k_ParticleEffectType && std::strcmp(name, "spark.particleeffect") == 0)
        return 88;
    return 0;
}

class ResourceIdTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_LookedUp.clear();
        SetResourceInstanceLookup(KnownNames);
    }
    void TearDown() override { SetResourceInstanceLookup(nullptr); }
};
} // namespace

TEST_F(ResourceIdTests, NullIsOneSharedZeroIdentifier)
{
    const ResourceId& a = ResourceId::GetNull();
    const ResourceId& b = ResourceId::GetNull();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.GetType(), 0u);
    EXPECT_EQ(a.GetInstance(), 0u);
    EXPECT_TRUE(a.GetSuffix().IsZero());

    ResourceId copy = ResourceId::GetNull();
    copy.SetInstance(5);
    copy.SetSuffix(ResourceIdSuffix{{1, 2, 3, 4}});
    EXPECT_EQ(ResourceId::GetNull().GetInstance(), 0u);
    EXPECT_TRUE(ResourceId::GetNull().GetSuffix().IsZero());
}

TEST_F(ResourceIdTests, PrintWithAndWithoutKey)
{
    struct Case
    {
        ResourceId id;
        const char* text;
    };
    const Case cases[] = {
        {ResourceId(1000001, 7), "[ResourceID 1000001:7]"},
        {ResourceId(1000001, 7, ResourceIdSuffix{{0xABCDEF01u, 0, 0x10, 0xFFFFFFFFu}}),
         "[ResourceID 1000001:7 [key abcdef01:0:10:ffffffff]]"},
        {ResourceId(4294967295u, 1, ResourceIdSuffix{{0, 0, 0, 1}}), "[ResourceID 4294967295:1 [key 0:0:0:1]]"},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        c.id.Print(out);
        out << 255; // the stream is decimal again afterwards
        EXPECT_EQ(out.str(), std::string(c.text) + "255");
    }

    std::ostringstream hexStream;
    hexStream << std::hex;
    ResourceId::PrintKey(hexStream, ResourceIdSuffix{{10, 11, 12, 13}});
    hexStream << 10;
    EXPECT_EQ(hexStream.str(), "[key a:b:c:d]10");
}

TEST_F(ResourceIdTests, SetFromText)
{
    struct Case
    {
        uint32_t type;
        const char* text;
        bool result;
        uint32_t instance; // starts as 5
    };
    const Case cases[] = {
        {1000001, "42", true, 42},
        {1000001, "sword", true, 77},
        {1000001, "0", false, 5},
        {1000001, "shield", false, 5},
        {1000001, "", false, 5},
        {1000001, nullptr, false, 5},
        {1000001, "-3", false, 5}, // not a whole decimal: looked up by name, not found
        {ResourceId::k_ParticleEffectType, "spark", true, 88},
        {ResourceId::k_ParticleEffectType, "smoke", false, 5},
    };
    for (const Case& c : cases)
    {
        ResourceId id(c.type, 5, ResourceIdSuffix{{1, 2, 3, 4}});
        EXPECT_EQ(id.SetFromText(c.text), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(id.GetInstance(), c.instance) << (c.text ? c.text : "null");
        EXPECT_EQ(id.GetType(), c.type);
        EXPECT_EQ(id.GetSuffix().m_Words[3], 4u);
    }

    g_LookedUp.clear();
    ResourceId particle(ResourceId::k_ParticleEffectType, 0);
    particle.SetFromText(String("smoke"));
    EXPECT_EQ(g_LookedUp, (std::vector<std::string>{"smoke", "smoke.particleeffect"}));
    g_LookedUp.clear();
    ResourceId other(1000001, 0);
    other.SetFromText(String("smoke"));
    EXPECT_EQ(g_LookedUp, (std::vector<std::string>{"smoke"}));
}

TEST_F(ResourceIdTests, CopiesTakeAllThreeParts)
{
    const ResourceId source(1, 2, ResourceIdSuffix{{3, 4, 5, 6}});
    const ResourceId built(9, 10, source);
    EXPECT_EQ(built.GetType(), 9u);
    EXPECT_EQ(built.GetInstance(), 10u);
    EXPECT_EQ(built.GetSuffix(), source.GetSuffix());
    ResourceId assigned;
    assigned = source;
    EXPECT_EQ(assigned.GetSuffix(), source.GetSuffix());
    EXPECT_TRUE(ResourceId(ResourceId::k_UpdaterType, 1).IsType1010065());
    EXPECT_FALSE(ResourceId(1010066, 1).IsType1010065());
}

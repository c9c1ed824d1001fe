// The schemas must match the wire forms peers expect byte for byte: field numbers, wire types
// (varint identities, fixed 32-bit floats) and presence.

#include "EngineCode/CoreLibraries/CoreProtobuf/ID32.pb.h"
#include "EngineCode/CoreLibraries/CoreProtobuf/Math.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const google::protobuf::MessageLite& message)
{
    const std::string s = message.SerializeAsString();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Raw(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(SchemaTests, ID32EncodesBothFieldsAsVarints)
{
    struct Case
    {
        bool setType;
        uint32_t type;
        bool setInstance;
        uint32_t instance;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {true, 50000, true, 1, {0x08, 0xD0, 0x86, 0x03, 0x10, 0x01}},
        {true, 0, true, 0, {0x08, 0x00, 0x10, 0x00}}, // explicitly set zeros are on the wire
        {false, 0, false, 0, {}},
        {true, 0xFFFFFFFFu, false, 0, {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases)
    {
        ProtoID32 id;
        if (c.setType)
            id.set_type(c.type);
        if (c.setInstance)
            id.set_instance(c.instance);
        EXPECT_EQ(Bytes(id), c.expected) << c.type << ":" << c.instance;

        ProtoID32 back;
        ASSERT_TRUE(back.ParseFromString(id.SerializeAsString()));
        EXPECT_EQ(back.has_type(), c.setType);
        EXPECT_EQ(back.has_instance(), c.setInstance);
        EXPECT_EQ(back.type(), c.type);
        EXPECT_EQ(back.instance(), c.instance);
    }
}

TEST(SchemaTests, MathComponentsAreFixed32FloatsWithPresence)
{
    ProtoVec3 empty;
    EXPECT_TRUE(Bytes(empty).empty());
    ASSERT_TRUE(empty.ParseFromString(std::string()));
    EXPECT_FALSE(empty.has_x());
    EXPECT_EQ(empty.z(), 0.0f);

    ProtoQuat quat;
    quat.set_x(1.0f);
    quat.set_y(0.0f); // set to zero: present and encoded
    quat.set_z(-2.5f);
    const std::vector<uint8_t> expected = {0x0D, 0x00, 0x00, 0x80, 0x3F, 0x15, 0x00, 0x00,
                                           0x00, 0x00, 0x1D, 0x00, 0x00, 0x20, 0xC0};
    EXPECT_EQ(Bytes(quat), expected);
    ProtoQuat back;
    ASSERT_TRUE(back.ParseFromString(quat.SerializeAsString()));
    EXPECT_TRUE(back.has_y());
    EXPECT_FALSE(back.has_w());
    EXPECT_EQ(back.w(), 0.0f); // no explicit default: not the identity rotation

    ProtoVec3 w;
    w.set_x(0.0f);
    EXPECT_EQ(Bytes(w).size(), 5u);
}

TEST(SchemaTests, SpecialFloatsPassBitForBit)
{
    const float values[] = {-0.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::bit_cast<float>(0x7FC01234u),
                            std::bit_cast<float>(0xFFA00001u),
                            std::numeric_limits<float>::denorm_min()};
    for (float value : values)
    {
        ProtoVec3 v;
        v.set_y(value);
        ProtoVec3 back;
        ASSERT_TRUE(back.ParseFromString(v.SerializeAsString()));
        EXPECT_EQ(std::bit_cast<uint32_t>(back.y()), std::bit_cast<uint32_t>(value));
    }
}

TEST(SchemaTests, UnknownFieldsSurviveAReencode)
{
    // x = 1.0f, then field 9 as a varint 5 and field 10 as a fixed32.
    const std::string input = Raw({0x0D, 0x00, 0x00, 0x80, 0x3F, 0x48, 0x05, 0x55, 0x01, 0x02, 0x03, 0x04});
    ProtoVec3 v;
    ASSERT_TRUE(v.ParseFromString(input));
    EXPECT_EQ(v.x(), 1.0f);
    EXPECT_EQ(v.SerializeAsString(), input);

    ProtoID32 id;
    ASSERT_TRUE(id.ParseFromString(Raw({0x18, 0x07, 0x08, 0x02})));
    EXPECT_EQ(id.type(), 2u);
    EXPECT_EQ(id.SerializeAsString(), Raw({0x08, 0x02, 0x18, 0x07}));
}

TEST(SchemaTests, DescriptorsAreRegisteredGlobally)
{
    // The schemas live in the global scope of the generated pool (no package), as the files that
    // import them expect.
    const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const char* name : {"ProtoID32", "ProtoVec3", "ProtoQuat"})
        EXPECT_NE(pool->FindMessageTypeByName(name), nullptr) << name;
    EXPECT_NE(pool->FindFileByName("ID32.proto"), nullptr);
    EXPECT_NE(pool->FindFileByName("Math.proto"), nullptr);
}

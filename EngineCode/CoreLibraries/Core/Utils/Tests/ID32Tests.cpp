#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include "EngineCode/CoreLibraries/CoreProtobuf/ID32.pb.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ID32Tests, OrdersByTypeThenInstanceAsSignedWords)
{
    struct Case
    {
        ID32 a;
        ID32 b;
        bool less;
    };
    const Case cases[] = {
        {ID32(5, 1), ID32(5, 2), true},           {ID32(5, 2), ID32(5, 1), false},
        {ID32(4, 0xFFFFFFFFu), ID32(5, 1), true}, {ID32(5, 0x80000000u), ID32(5, 1), true},
        {ID32(5, 0x80000000u), ID32(5, 0), true}, {ID32(0xFFFFFFFFu, 9), ID32(0, 0), true},
        {ID32(5, 5), ID32(5, 5), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.GetType() << ":" << c.a.GetInstance();
        EXPECT_EQ(c.b > c.a, c.less);
        EXPECT_EQ(c.a <= c.b, c.less || c.a == c.b);
    }
}

TEST(ID32Tests, PrintAndRead)
{
    struct Case
    {
        ID32 id;
        const char* text;
    };
    const Case cases[] = {{ID32(50000, 123), "[Identity 50000:123]"},
                          {ID32(4294967295u, 0), "[Identity 4294967295:0]"}};
    for (const Case& c : cases)
    {
        std::ostringstream out;
        c.id.Print(out);
        EXPECT_EQ(out.str(), c.text);
    }

    std::istringstream in("7 4294967295");
    ID32 id;
    in >> id;
    EXPECT_EQ(id, ID32(7, 4294967295u));
}

TEST(ID32Tests, ProtoConversion)
{
    ProtoID32 empty;
    ID32 id(9, 9);
    id.ReadFromProto(empty);
    EXPECT_EQ(id, ID32(0, 0));

    ProtoID32 onlyType;
    onlyType.set_type(50000);
    id.ReadFromProto(onlyType);
    EXPECT_EQ(id, ID32(50000, 0));

    ProtoID32 written;
    ID32(0, 0).WriteToProto(written);
    EXPECT_TRUE(written.has_type() && written.has_instance());
    EXPECT_EQ(written.SerializeAsString(), std::string("\x08\x00\x10\x00", 4));
    ID32(50000, 1).WriteToProto(written);
    EXPECT_EQ(written.SerializeAsString(), std::string("\x08\xD0\x86\x03\x10\x01", 6));
}

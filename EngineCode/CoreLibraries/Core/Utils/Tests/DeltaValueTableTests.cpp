#include "EngineCode/CoreLibraries/Core/Utils/DeltaValueTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DeltaValueTable, DeltaColumnsLogTheChange)
{
    struct Step
    {
        Variant value;
        bool delta;
        uint32_t type;
        double logged;
    };
    const std::vector<Step> steps = {
        {Variant(int32_t(10)), true, Variant::T_INT32, 10}, // first delta subtracts void
        {Variant(int32_t(25)), true, Variant::T_INT32, 15},
        {Variant(int32_t(30)), false, Variant::T_INT32, 30}, // raw: previous stays 25
        {Variant(int32_t(31)), true, Variant::T_INT32, 6},
        {Variant(2.5), true, Variant::T_DOUBLE, -28.5}, // the left operand's kind decides
    };
    DeltaValueTable table;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        table.SetColumn(String("c"), steps[i].value, steps[i].delta);
        const Variant& logged = table.GetValue(String("c"));
        EXPECT_EQ(logged.GetType(), steps[i].type);
        EXPECT_EQ(logged.GetDouble(), steps[i].logged);
    }
    EXPECT_TRUE(table.GetValue(String("never")).IsVoid());
}

TEST(DeltaValueTable, ColumnsKeepTheirFirstUseOrder)
{
    DeltaValueTable table;
    table.SetColumn(String("time"), Variant(int32_t(1)), false);
    table.SetColumns({{String("MsgSent"), 3u}, {String("BytesReceived"), 0xFFFFFFFFu}}, true);
    table.SetColumns({{String("Alpha"), 1u}, {String("MsgSent"), 5u}, {String("time"), 2u}}, true);
    std::vector<std::string> names;
    for (const String& n : table.GetColumnNames())
        names.push_back(n.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"time", "BytesReceived", "MsgSent", "Alpha"}));
    EXPECT_EQ(table.GetValue(String("MsgSent")).GetInt32(), 2);
    EXPECT_EQ(table.GetValue(String("BytesReceived")).GetType(), static_cast<uint32_t>(Variant::T_INT32));
    EXPECT_EQ(table.GetValue(String("BytesReceived")).GetInt32(), -1);
    // "time" was first set raw, so its first delta subtracts nothing.
    EXPECT_EQ(table.GetValue(String("time")).GetInt32(), 2);
}

#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CreationTagTest, StartsAtZeroAndCountsFrameSteps)
{
    EXPECT_EQ(GetCreationTag(), 0u);
    for (int frame = 0; frame < 5; ++frame)
        AdvanceCreationTag();
    EXPECT_EQ(GetCreationTag(), 5u);
    uint32_t seenElsewhere = 0;
    std::thread([&] { seenElsewhere = GetCreationTag(); }).join();
    EXPECT_EQ(seenElsewhere, 5u);
}

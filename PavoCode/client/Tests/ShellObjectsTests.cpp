// The frame-thread objects with their platform.

#include "PavoCode/client/ShellThreads.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ShellThreadsTest, ThreadsKeepTheirPlatformAndEndWithoutTheFrameLoop)
{
    // Only the address matters: the bodies do not reach the platform yet.
    auto* platform = reinterpret_cast<Platform_c*>(uintptr_t{0x1000});
    EngineThread engine(platform);
    RenderThread render(platform);
    EXPECT_EQ(engine.GetPlatform(), platform);
    EXPECT_EQ(render.GetPlatform(), platform);

    ASSERT_TRUE(engine.Start(false));
    ASSERT_TRUE(render.Start(false));
    EXPECT_EQ(engine.Stop(), 1);
    EXPECT_EQ(render.Stop(), 1);
}

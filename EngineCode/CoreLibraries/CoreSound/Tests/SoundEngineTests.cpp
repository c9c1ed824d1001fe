#include "EngineCode/CoreLibraries/CoreSound/SoundEngine.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

namespace
{
TEST(SoundEngine, NullEngineKeepsUserControlsAndRefusesIndicesOutsideItsTable)
{
    testsupport::AssertSink sink;
    SoundEngine engine;
    engine.SetUserTableSizes(5, 7);
    engine.BindUserVolumeControl(6, "AudioVolumeMusic", "AudioMusicOnOff");
    ASSERT_EQ(engine.GetUserVolumeControls().size(), 7u);
    EXPECT_EQ(engine.GetUserVolumeControls()[6].m_VolumeValue, "AudioVolumeMusic");
    EXPECT_EQ(engine.GetUserVolumeControls()[6].m_SwitchValue, "AudioMusicOnOff");
    EXPECT_EQ(sink.Count(), 0u);

    engine.BindUserVolumeControl(7, "x", "y");
    engine.BindUserVolumeControl(-1, "x", "y");
    EXPECT_EQ(sink.CountContaining("control >= 0 && control < (int)m_UserVolumeDefinitions.size()"), 2u);
}

} // namespace

#include "EngineCode/TestSupport/LinkProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(StaticLinking, RegistrationInAnUnreferencedObjectFileIsSeen)
{
    const auto& names = testsupport::LinkProbeNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "unreferenced object file"), names.end());
}

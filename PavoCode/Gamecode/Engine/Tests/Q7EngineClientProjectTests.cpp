#include "PavoCode/Gamecode/Engine/Q7EngineClientProject.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A requested close reaches the close handler through the game project's frame, once, and only
// on the frame after the request.
TEST(Q7EngineClientProjectTest, FrameHandsARequestedCloseToTheCloseHandlerOnce)
{
    std::vector<q7Engine::CloseReason_e> closes;
    EngineInterface::SetCloseHandler([&closes](q7Engine::CloseReason_e reason) { closes.push_back(reason); });

    Q7EngineClientProject::FrameProcessor(0.016f);
    EXPECT_TRUE(closes.empty()) << "no close was requested";

    EngineInterface::Get().RequestClose(q7Engine::e_CloseReasonServerLost);
    EXPECT_TRUE(closes.empty()) << "the close runs in the frame, not in the request";
    Q7EngineClientProject::FrameProcessor(0.016f);
    Q7EngineClientProject::FrameProcessor(0.016f);
    EXPECT_EQ(closes, std::vector<q7Engine::CloseReason_e>{q7Engine::e_CloseReasonServerLost});

    EngineInterface::SetCloseHandler(nullptr);
}
} // namespace

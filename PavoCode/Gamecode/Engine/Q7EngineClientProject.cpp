#include "PavoCode/Gamecode/Engine/Q7EngineClientProject.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GameCode, "%s",
                 "Q7EngineClientProject: not there yet; its frame only runs the engine's frame.\n");
}
} // namespace

void Q7EngineClientProject::FrameProcessor(float)
{
    ReportMissing();
    // The engine's frame hands a requested close on to flow control; without it a logout or a
    // lost connection would never leave its waiting state.
    EngineInterface::Get().FrameProcess();
}

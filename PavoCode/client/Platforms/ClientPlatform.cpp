#include "PavoCode/client/Platforms/ClientPlatform.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

ClientPlatform_c::ClientPlatform_c() : Platform_c(2) {}

bool ClientPlatform_c::Initialize()
{
    ScheduleCoreServices();
    ScheduleEngineServices();
    ScheduleRenderingServices();
    return true;
}

int32_t ClientPlatform_c::Run()
{
    while (ProcessFrame())
    {
        // The watchdog hears from the frame thread once per frame.
        watchdog::Pulse();
        DeltaTimer::GetInstance().Update();
        EventTimer::ProcessAll();
        AdvanceCreationTag();
        // The whole start-up has run and nothing asks for more frames yet.
        if (GetInitialisationState() == Running)
            StopProcessing();
    }
    // A start-up that failed part-way must not look like a clean run to whoever started us.
    return IsInitialisationOK() ? m_nExitCode : 1;
}

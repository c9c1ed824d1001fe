#include "PavoCode/client/Platforms/ClientPlatform.h"

#include "PavoCode/client/Platforms/StageServices.h"

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include <new>

namespace platform
{
// Registers the plain platform's per-frame step at the end of the post-rendering list.
PAVO_CLIENT_STAGE_SERVICE(PlainProcessFuncsSetup);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(PlainProcessFuncsSetup,
                                                                                platform::PlainProcessFuncsSetup);
} // namespace platform

namespace
{
// The frame of a platform without a window: the engine's frame and the hand-over to the
// rendering side.
void FrameProcessPlain()
{
    Platform_c* platform = Platform_c::GetInstance();
    if (platform == nullptr)
        return;
    platform->FrameProcessCore();
    platform->RenderingProcessCore();
}
} // namespace

ClientPlatform_c::ClientPlatform_c(int32_t threadingMode) : Platform_c(threadingMode) {}

bool ClientPlatform_c::Initialize()
{
    ScheduleCoreServices();
    ScheduleEngineServices();
    ScheduleRenderingServices();
    ServiceManager::Schedule<platform::PlainProcessFuncsSetup>(
        m_PostRenderingStage,
        [](void* buffer) -> platform::PlainProcessFuncsSetup*
        {
            Platform_c* platform = Platform_c::GetInstance();
            if (platform == nullptr)
                return nullptr;
            platform->AddProcessFunction(&FrameProcessPlain, "Running FrameProcessPlatform()");
            return ::new (buffer) platform::PlainProcessFuncsSetup(platform::StageStepDone{});
        });
    return true;
}

int32_t ClientPlatform_c::Run()
{
    Thread::SetCurrentThreadName("Main Thread");
    while (IsRunning())
        ProcessFrame();
    return m_nExitCode;
}

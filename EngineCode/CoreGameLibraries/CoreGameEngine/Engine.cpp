#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
// No playfield, no character: a close request has nothing to shut down and completes on the
// next frame of the game project.
class NullEngine final : public EngineInterface
{
};

EngineInterface* s_pInstance = nullptr;
q7Engine::CloseReason_e s_PendingClose = q7Engine::e_CloseReasonNone;

EngineInterface::CloseHandler& CloseHandlerStorage()
{
    static EngineInterface::CloseHandler* s_pHandler = new EngineInterface::CloseHandler();
    return *s_pHandler;
}
} // namespace

EngineInterface& EngineInterface::Get()
{
    static NullEngine* s_pNull = new NullEngine();
    return s_pInstance != nullptr ? *s_pInstance : *s_pNull;
}

void EngineInterface::SetInstance(EngineInterface* engine)
{
    s_pInstance = engine;
}

void EngineInterface::SetCloseHandler(CloseHandler handler)
{
    CloseHandlerStorage() = std::move(handler);
}

const EngineInterface::CloseHandler& EngineInterface::GetCloseHandler()
{
    return CloseHandlerStorage();
}

void EngineInterface::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GameEngine, "%s",
                 "q7Engine: the engine layer is not there yet; no playfield is loaded and no character exists.\n");
}

void EngineInterface::RequestClose(q7Engine::CloseReason_e reason)
{
    ReportMissing();
    s_PendingClose = reason;
}

int32_t EngineInterface::GetPlayfieldCount()
{
    return 0;
}

bool EngineInterface::HasCurrentPlayfield()
{
    return false;
}

bool EngineInterface::IsCurrentPlayfieldLoaded()
{
    return false;
}

void EngineInterface::PostPatchInitialize()
{
    ReportMissing();
}

float EngineInterface::GetLastFrameTime()
{
    return 0.0f;
}

bool EngineInterface::HasClientCharacter()
{
    return false;
}

bool EngineInterface::GetClientCharacterPlayfield(PlayfieldProxy&)
{
    return false;
}

bool EngineInterface::GetClientCharacterPlacement(Vector3&, Quaternion&)
{
    return false;
}

void EngineInterface::SetClientCharacterVehiclePlacement(const Vector3&, const Quaternion&) {}

std::string EngineInterface::GetClientCharacterName()
{
    return {};
}

void EngineInterface::SendCharInPlay()
{
    ReportMissing();
}

bool EngineInterface::SendLoggingOutNotice()
{
    return false;
}

void EngineInterface::SendLogoutCancelledNotice() {}

void EngineInterface::SetupClientCharacter(uint32_t)
{
    ReportMissing();
}

void EngineInterface::PreloadEffectPackages()
{
    ReportMissing();
}

void EngineInterface::FrameProcess()
{
    if (s_PendingClose == q7Engine::e_CloseReasonNone)
        return;
    const q7Engine::CloseReason_e reason = s_PendingClose;
    s_PendingClose = q7Engine::e_CloseReasonNone;
    if (const CloseHandler& handler = GetCloseHandler())
        handler(reason);
}

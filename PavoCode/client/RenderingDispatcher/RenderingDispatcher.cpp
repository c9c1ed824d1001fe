#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <cstdint>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(RenderingDispatcher);

namespace
{
DemoMode* s_pDemoMode = nullptr;

// A tuning value read from the game-tweak table at its first use and kept for the process. While
// no table is loaded it reads 0 and is read again next time, so that a vignette shown before the
// table arrives does not freeze zeros for ever.
struct CachedTweak
{
    const char* m_Name;
    float m_Value = 0.0f;
    bool m_Read = false;

    float Get()
    {
        if (!m_Read && RDBGameTweaks::IsLoaded())
        {
            Ptr<RDBGameTweaks> table = RDBGameTweaks::GetInstancePtr();
            if (table)
            {
                table->GetFloatByHash(ElfHash(m_Name), m_Value);
                m_Read = true;
            }
        }
        return m_Value;
    }
};

CachedTweak s_VignetteMinRange{"TWK_LowHealthVignetteMinRange"};
CachedTweak s_VignetteMaxRange{"TWK_LowHealthVignetteMaxRange"};
CachedTweak s_VignettePulseSpeed{"TWK_LowHealthVignettePulseSpeed"};
CachedTweak s_VignetteRed{"TWK_LowHealthVignetteColourR"};
CachedTweak s_VignetteGreen{"TWK_LowHealthVignetteColourG"};
CachedTweak s_VignetteBlue{"TWK_LowHealthVignetteColourB"};

void PostTextureRecord(int32_t command, const char* tweakName)
{
    int32_t value = 0;
    if (RDBGameTweaks::IsLoaded())
    {
        Ptr<RDBGameTweaks> table = RDBGameTweaks::GetInstancePtr();
        if (table)
            table->GetIntByHash(ElfHash(tweakName), value);
    }
    const int32_t record[6] = {RenderingDispatcher::k_TextureRecordTag, value, 0, 0, 0, 0};
    RenderCommandInterface::GetInstance().PostCommand(command, record, sizeof(record));
}
} // namespace

RenderingDispatcher::RenderingDispatcher()
{
    FlowControlModule_t::s_LoginStateChanged.Connect(this, &RenderingDispatcher::SlotLoginStateChanged);
    ConnectSlots();
}

RenderingDispatcher::~RenderingDispatcher() = default;

void RenderingDispatcher::SetDemoMode(DemoMode* demoMode)
{
    s_pDemoMode = demoMode;
}

void RenderingDispatcher::ConnectSlots()
{
    // The Flash clip manager, the loading-screen and options interfaces and the client character
    // do not exist in this build, so only the input manager's signals are connected.
    InputManager& input = InputManager::GetInstance();
    input.SignalFocusLost.Connect(this, &RenderingDispatcher::SlotFocusLost);
    input.SignalFocusGained.Connect(this, &RenderingDispatcher::SlotFocusGained);
}

void RenderingDispatcher::SlotLoginStateChanged(FlowControlModule_t::LoginState state)
{
    const bool demoPlaying = s_pDemoMode != nullptr && s_pDemoMode->GetMode() == DemoMode::e_ModePlaying;
    if (state != FlowControlModule_t::e_LoginStateWaitingToReceiveInPlay && !demoPlaying)
        return;
    // The model instance of the client character's playfield; 0 ("no playfield") without a
    // character or a playfield.
    PlayfieldProxy playfield;
    const int32_t playfieldInstance = EngineInterface::Get().GetClientCharacterPlayfield(playfield)
                                          ? static_cast<int32_t>(playfield.GetModelID().GetInstance())
                                          : 0;
    RenderCommandInterface::GetInstance().PostCommand(RenderCommandInterface::e_CmdPlayfield, &playfieldInstance,
                                                      sizeof(playfieldInstance));
}

void RenderingDispatcher::SlotLoadingScreen(bool shown)
{
    RenderCommandInterface::GetInstance().PostCommand(RenderCommandInterface::e_Cmd73, &shown, sizeof(shown));
    PostTextureRecord(RenderCommandInterface::e_CmdTexture, "TWK_NearPlaneClipFillTextureId");
    PostTextureRecord(RenderCommandInterface::e_CmdTexture2, "TWK_HealthBar_TexId");
}

void RenderingDispatcher::SlotEndStartupPhase()
{
    RenderCommandInterface::GetInstance().RCI_EndStartupPhase();
}

void RenderingDispatcher::SlotFocusLost()
{
    if (!RenderCommandInterface::IsInstalled())
        return;
    const bool lost = true;
    RenderCommandInterface::GetInstance().PostCommand(RenderCommandInterface::e_CmdFocusLost, &lost, sizeof(lost));
}

void RenderingDispatcher::SlotFocusGained()
{
    if (!RenderCommandInterface::IsInstalled())
        return;
    const bool lost = false;
    RenderCommandInterface::GetInstance().PostCommand(RenderCommandInterface::e_CmdFocusLost, &lost, sizeof(lost));
}

void RenderingDispatcher::SlotLowHealth(float value)
{
    RenderCommandInterface::GetInstance().RCI_SetLowHealthVignette(
        value, s_VignetteMinRange.Get(), s_VignetteMaxRange.Get(), s_VignettePulseSpeed.Get(), s_VignetteRed.Get(),
        s_VignetteGreen.Get(), s_VignetteBlue.Get(), 0.5f, 0.5f);
}

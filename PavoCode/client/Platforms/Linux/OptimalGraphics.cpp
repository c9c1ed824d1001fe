#include "PavoCode/client/Platforms/Linux/OptimalGraphics.h"

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/GameUIInterfaces.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GUI/GUIModules.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"

namespace linuxplatform
{
void DetectOptimalGraphicSettings()
{
    if (ASLoadingScreenInterface* loadingScreen = ASLoadingScreenInterface::GetInstance())
    {
        if (loadingScreen->IsShown())
            loadingScreen->SignalStatusText.Emit(String("Detecting optimal graphical settings"));
    }
    RenderCommandInterface::GetInstance().RCI_DetectOptimalSettings(
        [](const RenderCommandInterface::OptimalSettings* result) { FinalizeDetectOptimalGraphicSettings(result); });
}

bool FinalizeDetectOptimalGraphicSettings(const RenderCommandInterface::OptimalSettings* result)
{
    if (result != nullptr)
    {
        // "DisplayResolution" and "AdvancedShadows" reach the display's change handler: the size
        // is applied by the next rendering step, the shadows at once.
        DistributedValue_c::SetDValue(String("RenderSetting_FXAAQuality"), Variant(result->m_FXAAQuality));
        DistributedValue_c::SetDValue(String("QualityPreset"), Variant(result->m_QualityPreset));
        DistributedValue_c::SetDValue(String("DisplayResolution"), Variant(IPoint(result->m_Width, result->m_Height)));
        DistributedValue_c::SetDValue(String("DetectedResolution"), Variant(true));
        DistributedValue_c::SetDValue(String("AdvancedShadows"), Variant(result->m_AdvancedShadows));
        PrefsController::GetInstance().SaveConfig();
        dbPrintf(dbIMPORTANT, CodeName::Client, "%s",
                 "FinalizeDetectOptimalGraphicSettings: Display settings changes saved");
    }
    else
    {
        dbPrintf(dbIMPORTANT, CodeName::Client, "%s",
                 "FinalizeDetectOptimalGraphicSettings: the renderer measured nothing; display settings unchanged");
    }
    RenderCommandInterface::GetInstance().RCI_EndStartupPhase();
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
    {
        if (flow->GetLoginState() != FlowControlModule_t::e_LoginStateInPlay)
            flow->EnterPlayState();
    }
    OptionsInterface::SignalGraphicsSettingsChanged().Emit();
    return result != nullptr;
}
} // namespace linuxplatform

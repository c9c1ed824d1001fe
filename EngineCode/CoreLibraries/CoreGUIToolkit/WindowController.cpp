#include "EngineCode/CoreLibraries/CoreGUIToolkit/WindowController.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
std::atomic<WindowController_c*> g_Controller{nullptr};

void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GUI, "%s",
                 "WindowController_c: the GUI toolkit is not there yet; input passes "
                 "it by.\n");
}
} // namespace

WindowController_c* WindowController_c::GetInstance()
{
    WindowController_c* controller = g_Controller.load(std::memory_order_acquire);
    if (controller == nullptr)
        ReportMissing();
    return controller;
}

void WindowController_c::SetInstance(WindowController_c* controller)
{
    g_Controller.store(controller, std::memory_order_release);
}

namespace GUIKeyCodes
{
uint32_t FromInputKey(uint32_t keyCode)
{
    return keyCode;
}
} // namespace GUIKeyCodes

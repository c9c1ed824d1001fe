#pragma once
// The in-game GUI set-up, created by the post-rendering start-up; the launcher and the rendering dispatcher need it
// first.
//
// Narrow interface: the subsystem behind it is not there yet. The service exists so that the
// start-up schedule, its dependencies and its closedown run as they will with the real one; its
// construction logs once per process that it is only a stand-in.
//
// Thread: created and destroyed by the service manager on the start-up thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

namespace IngameGUI
{
class GUISetup
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(GUISetup)

public:
    GUISetup();
    ~GUISetup();
    GUISetup(const GUISetup&) = delete;
    GUISetup& operator=(const GUISetup&) = delete;
};
} // namespace IngameGUI

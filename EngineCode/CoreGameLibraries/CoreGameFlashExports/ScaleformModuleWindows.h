#pragma once
// The Flash UI kit module of the desktop client, created by the pre-rendering start-up.
//
// Narrow interface: the subsystem behind it is not there yet. The service exists so that the
// start-up schedule, its dependencies and its closedown run as they will with the real one; its
// construction logs once per process that it is only a stand-in.
//
// Thread: created and destroyed by the service manager on the start-up thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

class ScaleformModuleWindows
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(ScaleformModuleWindows)

public:
    ScaleformModuleWindows();
    ~ScaleformModuleWindows();
    ScaleformModuleWindows(const ScaleformModuleWindows&) = delete;
    ScaleformModuleWindows& operator=(const ScaleformModuleWindows&) = delete;

    // Advances the Flash movies by the frame time in seconds (frame thread); nothing to advance
    // until the Flash UI exists (logged once).
    static void AdvanceMovies(float frameTime);
};

#pragma once
// The procedural texture service, created by the post-rendering start-up.
//
// Narrow interface: the subsystem behind it is not there yet. The service exists so that the
// start-up schedule, its dependencies and its closedown run as they will with the real one; its
// construction logs once per process that it is only a stand-in.
//
// Thread: created and destroyed by the service manager on the start-up thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <cstdint>

class CoreSubstance
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(CoreSubstance)

public:
    CoreSubstance();
    ~CoreSubstance();
    CoreSubstance(const CoreSubstance&) = delete;
    CoreSubstance& operator=(const CoreSubstance&) = delete;

    // The procedural-texture resources still loading and those loaded; nothing loads before the
    // subsystem exists, so both are 0.
    static void GetLoadingCounts(uint32_t& loading, uint32_t& loaded);
};

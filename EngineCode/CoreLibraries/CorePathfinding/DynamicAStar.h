#pragma once
// The path-finding service: the scheduled start-up creates it just before the engine step that needs it.
//
// Narrow interface: the subsystem behind it is not there yet. The service exists so that the
// start-up schedule, its dependencies and its closedown run as they will with the real one; its
// construction logs once per process that it is only a stand-in.
//
// Thread: created and destroyed by the service manager on the start-up thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <cstdint>

namespace CorePathfinding
{
namespace DynamicAStar
{
class AStar
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(AStar)

public:
    AStar();
    ~AStar();
    AStar(const AStar&) = delete;
    AStar& operator=(const AStar&) = delete;

    // The size of the visited-node buffer of the service in the global context, read once a
    // frame; 0 while no search has run (always, until path-finding exists).
    static int32_t GetVisitedNodeBufferSize();
};
} // namespace DynamicAStar
} // namespace CorePathfinding

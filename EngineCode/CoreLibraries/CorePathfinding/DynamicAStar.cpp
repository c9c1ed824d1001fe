#include "EngineCode/CoreLibraries/CorePathfinding/DynamicAStar.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace CorePathfinding
{
namespace DynamicAStar
{
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(AStar, CorePathfinding::DynamicAStar::AStar);

AStar::AStar()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Pathfinding, "%s",
                 "CorePathfinding::DynamicAStar::AStar: path-finding is not there yet; no paths are searched.\n");
}

AStar::~AStar() = default;

int32_t AStar::GetVisitedNodeBufferSize()
{
    return 0;
}
} // namespace DynamicAStar
} // namespace CorePathfinding

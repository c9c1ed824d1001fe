#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
// Stands in until the resource database exists: no sources, nothing delivered, nothing deleted.
class NullResourceManager final : public ResourceManager
{
public:
    bool HasSources() override
    {
        ReportOnce();
        return false;
    }
    Ptr<RDBObject> LoadResourceSync(const ResourceId&, ResourceLoader*, uint32_t) override
    {
        ReportOnce();
        return nullptr;
    }
    bool DeleteLocalResource(const ResourceId&) override
    {
        ReportOnce();
        return false;
    }

private:
    static void ReportOnce()
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
        {
            dbPrintf(dbINFO2, CodeName::ResourceManager, "%s", "ResourceManager: no usable resource database, local files only.\n");
        }
    }
};

NullResourceManager s_NullManager;
ResourceManager* s_Installed = nullptr;
std::atomic<uint32_t> s_EngineThread{0};
std::atomic<uint32_t> s_RenderThread{0};
} // namespace

void ResourceManager::SetEngineThread(uint32_t threadId)
{
    s_EngineThread.store(threadId, std::memory_order_relaxed);
}

void ResourceManager::SetRenderThread(uint32_t threadId)
{
    s_RenderThread.store(threadId, std::memory_order_relaxed);
}

uint32_t ResourceManager::GetEngineThread()
{
    return s_EngineThread.load(std::memory_order_relaxed);
}

uint32_t ResourceManager::GetRenderThread()
{
    return s_RenderThread.load(std::memory_order_relaxed);
}

ResourceManager* ResourceManager::GetInstance()
{
    return s_Installed != nullptr ? s_Installed : &s_NullManager;
}

void ResourceManager::SetInstance(ResourceManager* manager)
{
    s_Installed = manager;
}

#include "EngineCode/CoreLibraries/CoreResourceManager/RDBServerSource.h"

#include <atomic>

namespace
{
std::atomic<RDBServerSource*> s_pInstalled{nullptr};
} // namespace

RDBServerSource* RDBServerSource::GetInstance()
{
    return s_pInstalled.load(std::memory_order_acquire);
}

void RDBServerSource::SetInstance(RDBServerSource* source)
{
    s_pInstalled.store(source, std::memory_order_release);
}

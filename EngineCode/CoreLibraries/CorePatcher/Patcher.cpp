#include "EngineCode/CoreLibraries/CorePatcher/Patcher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <atomic>

namespace CorePatcher
{
namespace
{
Ptr<Patcher> CreateNullPatcher()
{
    return ptr_new<Patcher>();
}

Patcher::Factory s_Factory = &CreateNullPatcher;
} // namespace

Ptr<Patcher> Patcher::Create()
{
    return s_Factory();
}

void Patcher::SetFactory(Factory factory)
{
    s_Factory = factory != nullptr ? factory : &CreateNullPatcher;
}

void Patcher::StartThread()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Patcher, "%s",
                 "CorePatcher::Patcher: the patcher is not there yet; the installation is not patched.\n");
}

bool Patcher::IsRunning()
{
    return false;
}

void Patcher::Stop() {}
} // namespace CorePatcher

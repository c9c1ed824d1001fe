#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/DynelEffects.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
DynelEffects* s_pInstance = nullptr;
} // namespace

DynelEffects& DynelEffects::Get()
{
    static DynelEffects* s_pNull = new DynelEffects();
    return s_pInstance != nullptr ? *s_pInstance : *s_pNull;
}

void DynelEffects::SetInstance(DynelEffects* implementation)
{
    s_pInstance = implementation;
}

void DynelEffects::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s",
                 "DynelEffects: the world objects are not there yet; no effect is played.\n");
}

bool DynelEffects::DynelExists(const ID32&)
{
    ReportMissing();
    return false;
}

void DynelEffects::PlayEffect(const ID32&, uint32_t)
{
    ReportMissing();
}

void DynelEffects::PlayEffectAt(const ID32&, uint32_t, const ID32&)
{
    ReportMissing();
}

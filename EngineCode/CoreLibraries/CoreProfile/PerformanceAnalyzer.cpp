#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/CoreProfile/StringManager.h"
#include "EngineCode/CoreLibraries/CoreProfile/ZoneNameRegistry.h"

#include <cstdarg>
#include <cstdio>

namespace
{
StaticPtr<ZoneNameRegistry> g_ZoneNames;

// Built by the first request (also from other static constructors) and destroyed at exit;
// null afterwards, when late callers get id 0 and empty names.
ZoneNameRegistry* GetZoneNames()
{
    static StaticPtrLifetime<ZoneNameRegistry> s_Lifetime(g_ZoneNames);
    return g_ZoneNames.m_Initialized ? &g_ZoneNames.Get() : nullptr;
}
} // namespace

PerformanceAnalyzer* PerformanceAnalyzer::GetThreadAnalyzer()
{
    thread_local PerformanceAnalyzer t_Analyzer;
    return &t_Analyzer;
}

uint32_t PerformanceAnalyzer::GetFunctionId(const char* name)
{
    return GetFunctionIdEx(name, false);
}

uint32_t PerformanceAnalyzer::GetFunctionIdEx(const char* name, bool copyName)
{
    ZoneNameRegistry* registry = GetZoneNames();
    return registry ? registry->GetFunctionId(name, copyName) : 0;
}

const char* PerformanceAnalyzer::GetFunctionName(uint32_t functionId)
{
    ZoneNameRegistry* registry = GetZoneNames();
    return registry ? registry->GetFunctionName(functionId) : "";
}

uint32_t StringManager::Printf(const char* format, ...)
{
    constexpr int k_MaxLength = 4095;
    char buffer[k_MaxLength + 1];
    buffer[0] = '\0';
    if (format == nullptr)
        HandleAssert("format != 0", "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/StringManager", 17,
                     e_AssertSilent);
    else
    {
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        va_end(arguments);
        // vsnprintf has cut and terminated the text already.
        if (length > k_MaxLength)
            HandleAssert("nLen <= nMaxLen\nString too long\n",
                         "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/StringManager", 24, e_AssertSilent);
        else if (length < 0)
            buffer[0] = '\0';
    }
    return PerformanceAnalyzer::GetFunctionIdEx(buffer, true);
}

void PerformanceAnalyzer::EnterZone(uint32_t, CodeName::CodeNameEnum) {}

void PerformanceAnalyzer::LeaveZone(uint32_t, CodeName::CodeNameEnum) {}

void PerformanceAnalyzer::InitializeThreadBuffers(uint32_t, uint32_t, uint32_t) {}

void PerformanceAnalyzer::RegisterThreadName(const char*) {}

void PerformanceAnalyzer::MarkFrame() {}

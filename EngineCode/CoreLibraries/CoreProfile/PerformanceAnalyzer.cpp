#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <cstring>
#include <mutex>

namespace
{
// Names by id - 1. The array and the lock need no construction order: the table is zeroed
// static storage and std::mutex has a constant initialiser, so ids may be asked for from other
// static constructors.
const char* g_FunctionNames[PerformanceAnalyzer::k_MaxFunctionIds];
uint32_t g_FunctionCount;
std::mutex g_FunctionLock;
} // namespace

PerformanceAnalyzer* PerformanceAnalyzer::GetThreadAnalyzer()
{
    thread_local PerformanceAnalyzer t_Analyzer;
    return &t_Analyzer;
}

uint32_t PerformanceAnalyzer::GetFunctionId(const char* name)
{
    if (name == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_FunctionLock);
    for (uint32_t i = 0; i < g_FunctionCount; ++i)
    {
        if (std::strcmp(g_FunctionNames[i], name) == 0)
            return i + 1;
    }
    if (g_FunctionCount == k_MaxFunctionIds)
        return 0;
    g_FunctionNames[g_FunctionCount] = name;
    return ++g_FunctionCount;
}

void PerformanceAnalyzer::EnterZone(uint32_t, CodeName::CodeNameEnum) {}

void PerformanceAnalyzer::LeaveZone(uint32_t, CodeName::CodeNameEnum) {}

void PerformanceAnalyzer::InitializeThreadBuffers(uint32_t, uint32_t, uint32_t) {}

void PerformanceAnalyzer::RegisterThreadName(const char*) {}

void PerformanceAnalyzer::MarkFrame() {}

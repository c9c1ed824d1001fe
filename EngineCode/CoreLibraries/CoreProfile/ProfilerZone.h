#pragma once
// A profiler zone over the whole of a scope: enters the zone on construction and leaves it on
// every way out of the scope, on the calling thread's analyzer, with the same id and category.
//
// The caller keeps the zone's id in a `thread_local uint32_t` that starts at 0; the first use on
// each thread registers the name (a literal that lives for the process) and caches the id, so
// later entries cost the analyzer's flag test while profiling is off.
//
//     static thread_local uint32_t s_ZoneId = 0;
//     ProfilerZone zone(s_ZoneId, "Class::Function", CodeName::Category);

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <cstdint>

class ProfilerZone
{
public:
    ProfilerZone(uint32_t& cachedId, const char* name, CodeName::CodeNameEnum category) : m_Category(category)
    {
        if (cachedId == 0)
            cachedId = PerformanceAnalyzer::GetFunctionId(name);
        m_Id = cachedId;
        m_Analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
        m_Analyzer->EnterZone(m_Id, m_Category);
    }
    ~ProfilerZone() { m_Analyzer->LeaveZone(m_Id, m_Category); }
    ProfilerZone(const ProfilerZone&) = delete;
    ProfilerZone& operator=(const ProfilerZone&) = delete;

private:
    PerformanceAnalyzer* m_Analyzer;
    uint32_t m_Id;
    CodeName::CodeNameEnum m_Category;
};

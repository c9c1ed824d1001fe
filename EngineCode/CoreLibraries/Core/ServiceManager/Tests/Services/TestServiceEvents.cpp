#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"

namespace testservices
{
std::vector<std::string>& Events()
{
    // Never destroyed: services still alive at exit close after static destructors have run.
    static auto* s_Events = new std::vector<std::string>();
    return *s_Events;
}

std::string TakeEvents()
{
    std::string joined;
    for (const std::string& event : Events())
        joined += (joined.empty() ? "" : " ") + event;
    Events().clear();
    return joined;
}
} // namespace testservices

TestServiceProbe::TestServiceProbe(const char* name) : m_Name(name)
{
    testservices::Events().push_back(std::string("+") + m_Name);
}

TestServiceProbe::~TestServiceProbe()
{
    testservices::Events().push_back(std::string("-") + m_Name);
}

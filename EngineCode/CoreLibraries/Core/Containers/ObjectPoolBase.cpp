#include "EngineCode/CoreLibraries/Core/Containers/ObjectPoolBase.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>

namespace
{
// Created with the first pool and deleted with the last: no static object whose destruction
// order could outlive or precede a pool's.
std::set<ObjectPoolBase*>* s_pPools = nullptr;

// The readable class name of the pool's dynamic type.
std::string ClassName(const ObjectPoolBase& pool)
{
    const char* mangled = typeid(pool).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}
} // namespace

ObjectPoolBase::ObjectPoolBase()
{
    if (s_pPools == nullptr)
        s_pPools = new std::set<ObjectPoolBase*>();
    s_pPools->insert(this);
}

ObjectPoolBase::~ObjectPoolBase()
{
    if (s_pPools == nullptr)
        return;
    s_pPools->erase(this);
    if (s_pPools->empty())
    {
        delete s_pPools;
        s_pPools = nullptr;
    }
}

void ObjectPoolBase::ReportLeaks()
{
    if (s_pPools == nullptr)
        return;
    for (ObjectPoolBase* pool : *s_pPools)
    {
        if (dbShouldOutput(dbIMPORTANT, CodeName::Main))
            dbPrintf(dbIMPORTANT, CodeName::Main, "ObjectPoolBase::ReportLeaks: Found pool '%s'",
                     ClassName(*pool).c_str());
    }
}

uint32_t ObjectPoolBase::GetRegisteredCount()
{
    return s_pPools != nullptr ? static_cast<uint32_t>(s_pPools->size()) : 0;
}

#include "EngineCode/CoreLibraries/Core/Utils/ResourceIdLookup.h"

#include <atomic>

namespace
{
// The resource manager's instance registry is not part of the program yet, so no name is known:
// every lookup reports "not found" and SetFromText accepts decimal instance numbers only.
uint32_t ResourceManagerLookup(uint32_t /*type*/, const char* /*name*/)
{
    return 0;
}

std::atomic<ResourceInstanceLookup> s_Lookup{nullptr};
} // namespace

void SetResourceInstanceLookup(ResourceInstanceLookup lookup)
{
    s_Lookup.store(lookup, std::memory_order_release);
}

uint32_t LookupResourceInstance(uint32_t type, const char* name)
{
    const ResourceInstanceLookup lookup = s_Lookup.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(type, name) : ResourceManagerLookup(type, name);
}

#pragma once
// How ResourceId::SetFromText turns a resource name into an instance number: the resource
// manager's instance lookup for the type, 0 when the name is not registered. The lookup can be
// replaced (tests install a table of known names); any thread may call it, replacing it is meant
// for single-threaded set-up only.

#include <cstdint>

using ResourceInstanceLookup = uint32_t (*)(uint32_t type, const char* name);

// Null restores the resource manager's lookup.
void SetResourceInstanceLookup(ResourceInstanceLookup lookup);

uint32_t LookupResourceInstance(uint32_t type, const char* name);

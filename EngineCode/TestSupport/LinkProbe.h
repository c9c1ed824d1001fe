#pragma once
// A registry filled by static constructors, used to prove that self-registering objects in
// otherwise unreferenced object files of static libraries reach the program.

#include <string>
#include <vector>

namespace testsupport
{
void RegisterLinkProbe(const char* name);
const std::vector<std::string>& LinkProbeNames();
} // namespace testsupport

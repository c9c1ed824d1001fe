#include "EngineCode/TestSupport/LinkProbe.h"

namespace testsupport
{
namespace
{
// Function-local so that registrations from any static constructor find it built.
std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    return names;
}
} // namespace

void RegisterLinkProbe(const char* name) { Names().emplace_back(name); }

const std::vector<std::string>& LinkProbeNames() { return Names(); }
} // namespace testsupport

// Nothing refers to this file: only its static constructor makes it visible.
#include "EngineCode/TestSupport/LinkProbe.h"

namespace
{
struct Registrar
{
    Registrar() { testsupport::RegisterLinkProbe("unreferenced object file"); }
} g_Registrar;
} // namespace

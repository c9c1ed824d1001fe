#include "EngineCode/CoreLibraries/Core/Signals/SignallingWeakPtr.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstdio>

namespace signalling_weakptr_detail
{
void CheckSignalReleased(int32_t refCount)
{
    if (refCount != 0)
        HandleAssert("( m_nRefCount == 0 )", "EngineCode/CoreLibraries/Core/Signals/SigWeakPtr", 23, e_AssertSilent);
}

void ReportSelfAssignment()
{
    std::fputs("SigWeakPtr assignment to self\n", stdout);
}
} // namespace signalling_weakptr_detail

#pragma once
// Fuzz driver helper: inputs that break a contract are reported through the assertion handler,
// and a fuzz run only needs to survive them. The first call makes every assertion silent and
// answered with "continue" for the rest of the process; later calls cost one static check.
// Header-only, so fuzz drivers need not link the test library.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstdint>

namespace testsupport
{
inline void SilenceAssertsForFuzzing()
{
    static const bool installed = []
    {
        SetAssertObserver([](const char*, const char*, int32_t, uint32_t) {});
        SetAssertAnswerCallback([]() -> int32_t { return e_AssertAnswerContinue; });
        return true;
    }();
    (void)installed;
}
} // namespace testsupport

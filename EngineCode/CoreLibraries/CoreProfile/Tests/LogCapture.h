#pragma once
// The profiler tests record the log through the shared test helper.

#include "EngineCode/TestSupport/CapturedLog.h"

namespace profiletest
{
using LogCapture = testsupport::CapturedLog;
} // namespace profiletest

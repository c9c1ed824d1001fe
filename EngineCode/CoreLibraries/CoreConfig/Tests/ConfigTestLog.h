#pragma once
// The configuration tests record the log through the shared test helper.

#include "EngineCode/TestSupport/CapturedLog.h"

namespace configtest
{
using CapturedLog = testsupport::CapturedLog;
} // namespace configtest

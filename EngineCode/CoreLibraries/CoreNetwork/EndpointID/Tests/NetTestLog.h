#pragma once
// The network tests record the log through the shared test helper.

#include "EngineCode/TestSupport/CapturedLog.h"

namespace nettest
{
using CapturedLog = testsupport::CapturedLog;
} // namespace nettest

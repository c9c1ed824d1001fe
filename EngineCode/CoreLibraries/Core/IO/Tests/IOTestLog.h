#pragma once
// The file tests record the log through the shared test helper.

#include "EngineCode/TestSupport/CapturedLog.h"

namespace iotest
{
using CapturedLog = testsupport::CapturedLog;
} // namespace iotest

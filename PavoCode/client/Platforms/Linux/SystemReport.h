#pragma once
// The system report: this platform's counterpart of the graphics diagnostics report that the
// first pre-rendering step leaves beside the client as "dxdiag.txt" for the one-time diagnostics
// upload. It is written in-process: the operating system, the processor (model and logical
// processors), the memory, the graphics devices the kernel lists and, when the window system
// runs, the video driver and the displays.
//
// Threads: any (it reads system files and SDL's display queries only when SDL's video runs on
// the calling thread's process; call it from the pump thread). Cost: a few small file reads.

#include <string>

namespace linuxplatform
{
inline constexpr const char* k_SystemReportFileName = "dxdiag.txt";

// The report's text.
std::string BuildSystemReport();
// Writes the report to `path` (replacing it); false when the file cannot be written.
bool WriteSystemReport(const std::string& path);
} // namespace linuxplatform

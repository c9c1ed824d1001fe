#pragma once
// The client shell's two uses of the bug-report service: sending a finished report with the
// player told of a failure (the Flash UI's bug-report window), and the one-time upload of the
// system report "dxdiag.txt" once the player is logged in.
//
// Thread: the frame thread. The failure box blocks it, with the watchdog told that it waits.

#include <cstdint>
#include <functional>
#include <string>

class HTTPSubmit_c;

namespace ClientBugReport
{
// Uploads the report. True when it was sent (result 0). Otherwise shows a warning box titled
// "Bug report" with "Failed sending bug report: %s" (the result's text) and answers false.
bool SendBugReportWithFeedback(HTTPSubmit_c& report);
// The failure handling of SendBugReportWithFeedback for a given upload result.
bool ReportSendResult(int32_t result);
// The box text for an upload result that is not 0.
std::string GetSendFailureText(int32_t result);

// Called by flow control each time the login state becomes 7. Does nothing once the
// distributed value "HaveSentDXDiag" is true; sends the "dxdiag" report (type "DXDiag", fields
// "Universe" and "LoginName", the file "dxdiag.txt") when a login name is known and the file
// exists, then sets "HaveSentDXDiag"; upload failures are silent. Otherwise the next call tries
// again.
void SendDXDiagOnce();

// The warning box (title, text). Default: SDL's simple message box, and the error output when
// there is no display. Tests replace it.
using MessageBoxFunction = std::function<void(const char* title, const char* text)>;
void SetMessageBoxFunction(MessageBoxFunction function);
// The upload of the DXDiag report, replaceable by tests (default: HTTPSubmit_c::Send).
using ReportSender = std::function<int32_t(HTTPSubmit_c& report)>;
void SetDXDiagSender(ReportSender sender);
// The setting "UniverseAddr" ("" when absent); default: the universe configuration.
void SetUniverseAddressSource(std::function<std::string()> source);
} // namespace ClientBugReport

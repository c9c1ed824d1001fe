#pragma once
// Upload of a finished bug report: one HTTP/1.1 POST of the document to the bug-report server.
//
// The server setting holds a host name (port 80), "host:port", or an "https://" URL. Plain
// servers are reached over a TCP socket on the caller's thread; https goes through libcurl with
// certificate checks and the same request headers. A synchronous send blocks for up to five
// connection attempts plus the reply deadline (60 seconds).
//
// Thread: the settings are set at start; sends may run on any thread, each with its own report.

#include <cstdint>

class HTTPSubmit_c;
using BugReportFilesCallback = void (*)(HTTPSubmit_c& report);

enum BugReportSendResult : int32_t
{
    e_BugReportSent = 0,          // answered 200 or 302, or the background upload was started
    e_BugReportTimedOut = 1,      // no complete answer before the deadline
    e_BugReportBadReply = 2,      // another status code, or no status line
    e_BugReportSendFailed = 3,    // sending failed part-way
    e_BugReportConnectFailed = 4, // no connection after five attempts
    e_BugReportLookupFailed = 5,  // the host name could not be resolved
    e_BugReportSocketFailed = 6,  // no socket could be opened
};

// The text the interactive error box shows for a result ("Unknown error." for others).
const char* GetBugReportSendResultText(int32_t result);

// Replace the server (host, host:port or https:// URL) and the request path.
void SetBugReportServer(const char* server);
void SetBugReportURL(const char* path);
const char* GetBugReportServer();
const char* GetBugReportURL();

// The certificate authorities trusted for https servers (a PEM file); empty: the system's.
void SetBugReportCertificateAuthorities(const char* path);

// The reply deadline in seconds (60 unless changed; tests shorten it).
void SetBugReportReplyTimeout(uint32_t seconds);

// Waits until every background upload started by Send has ended (true) or the time is up
// (false). A program that ends, and a test that starts the next case, call it so that no upload
// still logs or reads the settings while they are torn down.
bool WaitForPendingBugReports(uint32_t timeoutMs);

// The upload thread's procedure: sends the report synchronously, then deletes it.
void HTTPSubmit_AsyncSendThreadProc(HTTPSubmit_c* report);

// Runs the bug-report-files callback on the report and sends it; on a failure tells the user
// ("Failed sending bug report: <result text>", title "Bug Report") and returns false.
bool SubmitBugReportInteractive(HTTPSubmit_c* report);
// The same with `files` in place of the bug-report-files callback (null: none runs).
bool SubmitBugReportInteractive(HTTPSubmit_c* report, BugReportFilesCallback files);

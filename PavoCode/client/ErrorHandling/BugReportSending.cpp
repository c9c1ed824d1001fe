#include "PavoCode/client/ErrorHandling/BugReportSending.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

namespace ClientBugReport
{
namespace
{
struct SendingState
{
    std::mutex m_Lock;
    MessageBoxFunction m_MessageBox;
    ReportSender m_DXDiagSender;
    std::function<std::string()> m_UniverseAddress;
};

SendingState& GetSendingState()
{
    static SendingState s_State;
    return s_State;
}

void ShowWarningBox(const char* title, const char* text)
{
    MessageBoxFunction function;
    {
        SendingState& state = GetSendingState();
        std::lock_guard<std::mutex> lock(state.m_Lock);
        function = state.m_MessageBox;
    }
    if (function)
    {
        function(title, text);
        return;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr) != 0)
    {
        // No display: the player reads it on the error output, and the log keeps it.
        std::fprintf(stderr, "%s: %s\n", title, text);
        std::fflush(stderr);
    }
}
} // namespace

std::string GetSendFailureText(int32_t result)
{
    return std::string("Failed sending bug report: ") + GetBugReportSendResultText(result);
}

bool ReportSendResult(int32_t result)
{
    if (result == e_BugReportSent)
        return true;
    const std::string text = GetSendFailureText(result);
    if (dbShouldOutput(dbCODEWARNING, CodeName::BugReport))
        dbPrintf(dbCODEWARNING, CodeName::BugReport, "%s", text.c_str());
    watchdog::SetWaiting(true);
    ShowWarningBox("Bug report", text.c_str());
    watchdog::SetWaiting(false);
    return false;
}

bool SendBugReportWithFeedback(HTTPSubmit_c& report)
{
    return ReportSendResult(report.Send());
}

void SendDXDiagOnce()
{
    if (DistributedValue_c::IsDefined("HaveSentDXDiag") && DistributedValue_c::GetDValue("HaveSentDXDiag").GetBool())
        return;

    std::function<std::string()> universeSource;
    ReportSender sender;
    {
        SendingState& state = GetSendingState();
        std::lock_guard<std::mutex> lock(state.m_Lock);
        universeSource = state.m_UniverseAddress;
        sender = state.m_DXDiagSender;
    }
    // Nothing to send without a login name or without the file: no report is built then, so
    // nothing is left behind for the next try.
    if (!DistributedValue_c::IsDefined("Login_UserName"))
        return;
    const String loginName = DistributedValue_c::GetDValue("Login_UserName").GetString();
    if (loginName.c_str()[0] == '\0' || !IOFile::Exists("dxdiag.txt", e_IOLiteralPath))
        return;

    const std::string universe =
        universeSource ? universeSource() : UniversalConfig_t::GetString("UniverseAddr", std::string());
    HTTPSubmit_c* report = CreateAsyncBugReport("dxdiag", nullptr, "DXDiag", nullptr);
    report->AddValue("Universe", "%s", universe.c_str());
    report->AddValue("LoginName", "%s", loginName.c_str());
    if (!report->AttachFile("dxdiag.txt", 100000, nullptr, false, nullptr))
    {
        // The file went away meanwhile: the background upload is the only owner of such a report,
        // so it is dropped here.
        delete report;
        return;
    }
    if (!DistributedValue_c::IsDefined("HaveSentDXDiag"))
        DistributedValue_c::Define("HaveSentDXDiag", Variant(true), false);
    else
        DistributedValue_c::SetDValue("HaveSentDXDiag", Variant(true));
    // Failures of this upload are not the player's concern.
    if (sender)
        sender(*report);
    else
        report->Send();
}

void SetMessageBoxFunction(MessageBoxFunction function)
{
    SendingState& state = GetSendingState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_MessageBox = std::move(function);
}

void SetDXDiagSender(ReportSender sender)
{
    SendingState& state = GetSendingState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_DXDiagSender = std::move(sender);
}

void SetUniverseAddressSource(std::function<std::string()> source)
{
    SendingState& state = GetSendingState();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_UniverseAddress = std::move(source);
}
} // namespace ClientBugReport

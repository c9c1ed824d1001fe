#include "PavoCode/client/ErrorHandling/BugReportSending.h"

#include "PavoCode/client/ErrorHandling/Tests/ReportTestSupport.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct BoxRecorder
{
    std::vector<std::pair<std::string, std::string>> m_Boxes;
    BoxRecorder()
    {
        ClientBugReport::SetMessageBoxFunction([this](const char* title, const char* text)
                                               { m_Boxes.emplace_back(title, text); });
    }
    ~BoxRecorder() { ClientBugReport::SetMessageBoxFunction(nullptr); }
};

TEST(SendBugReportWithFeedbackTest, FailuresAreShownWithTheirText)
{
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {1, "Failed sending bug report: Timed out sending data."},
        {2, "Failed sending bug report: Invalid reply from server."},
        {3, "Failed sending bug report: Socket error while sending data."},
        {4, "Failed sending bug report: Error connecting to bug report server."},
        {5, "Failed sending bug report: Error looking up IP address of the bug report server."},
        {6, "Failed sending bug report: Error opening socket."},
        {7, "Failed sending bug report: Unknown error."},
        {-1, "Failed sending bug report: Unknown error."},
    };
    for (const auto& [result, text] : cases)
    {
        SCOPED_TRACE(result);
        BoxRecorder boxes;
        EXPECT_FALSE(ClientBugReport::ReportSendResult(result));
        ASSERT_EQ(boxes.m_Boxes.size(), 1u);
        EXPECT_EQ(boxes.m_Boxes[0].first, "Bug report");
        EXPECT_EQ(boxes.m_Boxes[0].second, text);
    }
    BoxRecorder boxes;
    EXPECT_TRUE(ClientBugReport::ReportSendResult(0));
    EXPECT_TRUE(boxes.m_Boxes.empty());
}

// A real upload to a closed loopback port: the failure reaches the player and the caller.
TEST(SendBugReportWithFeedbackTest, UnreachableServerIsReported)
{
    const std::string savedServer = GetBugReportServer();
    SetBugReportServer("127.0.0.1:9");
    BoxRecorder boxes;
    errorhandlingtest::ReportProbe probe;
    EXPECT_FALSE(ClientBugReport::SendBugReportWithFeedback(probe.Report()));
    SetBugReportServer(savedServer.c_str());
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].second, "Failed sending bug report: Error connecting to bug report server.");
}

class DXDiagTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClientBugReport::SetUniverseAddressSource([] { return std::string("universe.example:7500"); });
        ClientBugReport::SetDXDiagSender(
            [this](HTTPSubmit_c& report)
            {
                const HTTPSubmit_c::Part& header = report.GetHeader();
                const HTTPSubmit_c::Part& details = report.GetDetails();
                const HTTPSubmit_c::Part& attachments = report.GetAttachments();
                m_Sent.push_back(std::string(header.m_Data, header.m_Length) +
                                 std::string(details.m_Data, details.m_Length) +
                                 std::string(attachments.m_Data, attachments.m_Length));
                delete &report; // the sender owns the report, as the background upload does
                return 0;
            });
        if (DistributedValue_c::IsDefined("HaveSentDXDiag"))
            DistributedValue_c::SetDValue("HaveSentDXDiag", Variant(false));
    }
    void TearDown() override
    {
        ClientBugReport::SetDXDiagSender(nullptr);
        ClientBugReport::SetUniverseAddressSource(nullptr);
    }
    static void SetLoginName(const char* name)
    {
        if (DistributedValue_c::IsDefined("Login_UserName"))
            DistributedValue_c::SetDValue("Login_UserName", Variant(name));
        else
            DistributedValue_c::Define("Login_UserName", Variant(name), false);
    }
    static bool HaveSent()
    {
        return DistributedValue_c::IsDefined("HaveSentDXDiag") &&
               DistributedValue_c::GetDValue("HaveSentDXDiag").GetBool();
    }

    testsupport::TempDir m_Dir;
    std::vector<std::string> m_Sent;
};

TEST_F(DXDiagTest, SentOnceWhenTheLoginNameAndTheFileExist)
{
    testsupport::ScopedCurrentDirectory cd(m_Dir.Path());
    // Neither a login name nor the file, then only one of them: nothing, and the next call tries.
    SetLoginName("");
    ClientBugReport::SendDXDiagOnce();
    {
        std::FILE* file = std::fopen("dxdiag.txt", "w");
        ASSERT_NE(file, nullptr);
        std::fputs("System report\n", file);
        std::fclose(file);
    }
    ClientBugReport::SendDXDiagOnce();
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_FALSE(HaveSent());

    SetLoginName("player");
    ClientBugReport::SendDXDiagOnce();
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_TRUE(HaveSent());
    EXPECT_NE(m_Sent[0].find("<Universe>universe.example:7500</Universe>"), std::string::npos);
    EXPECT_NE(m_Sent[0].find("<LoginName>player</LoginName>"), std::string::npos);
    EXPECT_NE(m_Sent[0].find("<Type>DXDiag</Type>"), std::string::npos);
    EXPECT_NE(m_Sent[0].find("dxdiag.txt"), std::string::npos);

    // Entering the state again sends nothing more.
    ClientBugReport::SendDXDiagOnce();
    EXPECT_EQ(m_Sent.size(), 1u);
}

TEST_F(DXDiagTest, MissingFileLeavesTheFlagClear)
{
    testsupport::ScopedCurrentDirectory cd(m_Dir.Path());
    SetLoginName("player");
    ClientBugReport::SendDXDiagOnce();
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_FALSE(HaveSent());
}
} // namespace

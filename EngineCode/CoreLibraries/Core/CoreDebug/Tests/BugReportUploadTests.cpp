#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Tests/BugReportTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using bugreporttest::Document;
using bugreporttest::ElementText;
using bugreporttest::FindAttachment;
using bugreporttest::LoopbackServer;
using bugreporttest::RequestBody;
using bugreporttest::TestsFolder;

namespace
{
// A loopback port on which nobody listens.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string HeadOf(const std::string& request)
{
    return request.substr(0, request.find("\r\n\r\n") + 4);
}

class BugReportUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("upload.log"));
        SetBugReportURL("/bugs/bugsubmit.php");
        SetBugReportReplyTimeout(60);
        SetBugReportCertificateAuthorities(nullptr);
        m_Report.Start("0123456789abcdef0123456789abcdef", "tester@example.com", "ClientAssert", nullptr);
        m_Report.AddValue("UserComment", "%s", "<i>it broke</i>");
        m_Binary.clear();
        for (int i = 0; i < 5000; ++i)
            m_Binary += static_cast<char>((i * 131) & 0xFF);
        m_Report.AttachMemory(m_Binary.data(), static_cast<uint32_t>(m_Binary.size()), "data.bin", false, 1000000,
                              "application/octetstream");
        m_Report.AttachText("[File]\r\na.cpp (1)\r\n", "Assert.log", true, 200000, nullptr);
    }
    void TearDown() override
    {
        SetBugReportReplyTimeout(60);
        SetBugReportCertificateAuthorities(nullptr);
        dbShutdown();
    }
    std::string Logged() const { return testsupport::ReadWholeFile(m_Dir.File("upload.log")); }

    // The request as sent, checked for the fixed header lines and a body that is the report.
    void ExpectRequest(const std::string& request, const std::string& host, bool viaCurl)
    {
        const std::string head = HeadOf(request);
        const std::string body = RequestBody(request);
        EXPECT_EQ(head.rfind("POST /bugs/bugsubmit.php HTTP/1.1\r\n", 0), 0u) << head;
        std::vector<std::string> lines = {
            "Host: " + host + "\r\n", "Connection: close\r\n", "User-Agent: OSKUClient/1.0\r\n",
            "Content-Type: application/octet-stream\r\n", "Content-Length: " + std::to_string(body.size()) + "\r\n"};
        for (const std::string& line : lines)
            EXPECT_NE(head.find("\r\n" + line), std::string::npos) << line << head;
        EXPECT_NE(head.find("\r\nFrom: "), std::string::npos) << head;
        if (!viaCurl)
        {
            // The exact order of the plain request.
            const std::string expectedOrder =
                "POST /bugs/bugsubmit.php HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\nFrom: ";
            EXPECT_EQ(head.rfind(expectedOrder, 0), 0u) << head;
            EXPECT_NE(head.find("\r\nUser-Agent: OSKUClient/1.0\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: "),
                      std::string::npos)
                << head;
        }
        EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
        EXPECT_EQ(head.find("Accept:"), std::string::npos) << head;
        EXPECT_EQ(body, Document(m_Report));
        EXPECT_EQ(bugreporttest::XmlLintErrors(body, m_Dir.Path()), "");
        EXPECT_EQ(ElementText(body, "UserComment"), "&lt;i&gt;it broke&lt;/i&gt;");
        const bugreporttest::Attachment data = FindAttachment(body, "data.bin");
        EXPECT_TRUE(data.linesWellFormed);
        EXPECT_TRUE(data.bytes == m_Binary);
        EXPECT_EQ(FindAttachment(body, "Assert.log").bytes, "[File]\r\na.cpp (1)\r\n");
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
    HTTPSubmit_c m_Report{20000, 20000, 65536, 20000};
    std::string m_Binary;
};
} // namespace

TEST_F(BugReportUploadTest, ServerAnswersDecideTheResult)
{
    struct Case
    {
        const char* status;
        int32_t expected;
        const char* logged;
    };
    const Case cases[] = {
        {"200 OK", e_BugReportSent, nullptr},
        {"302 Found", e_BugReportSent, nullptr},
        {"500 Internal Server Error", e_BugReportBadReply, "Got the wrong response code from the server: 500."},
        {"404 Not Found", e_BugReportBadReply, "Got the wrong response code from the server: 404."},
    };
    for (const Case& c : cases)
    {
        const std::string out = m_Dir.File("request.bin");
        std::remove(out.c_str());
        LoopbackServer server(out, std::string("--status '") + c.status + "'");
        ASSERT_NE(server.Port(), 0);
        SetBugReportServer(server.Address().c_str());
        EXPECT_EQ(m_Report.Send(), c.expected) << c.status;
        server.Wait();
        ExpectRequest(testsupport::ReadWholeFile(out), "127.0.0.1", false);
        if (c.logged)
        {
            EXPECT_NE(Logged().find(c.logged), std::string::npos) << c.status;
        }
        // The report stays reusable after a synchronous send.
        EXPECT_FALSE(m_Report.IsAsync());
    }
}

TEST_F(BugReportUploadTest, FailuresAreReportedWithTheirResults)
{
    SetBugReportReplyTimeout(1);
    const std::string out = m_Dir.File("request.bin");
    LoopbackServer silent(out, "--silent --lifetime 20");
    ASSERT_NE(silent.Port(), 0);
    struct Case
    {
        const char* name;
        std::string server;
        int32_t expected;
        const char* logged;
    };
    const Case cases[] = {
        {"silent server", silent.Address(), e_BugReportTimedOut, nullptr},
        {"refused connection", "127.0.0.1:" + std::to_string(ClosedPort()), e_BugReportConnectFailed,
         "Couldn't connect to bug report server."},
        {"unresolvable name", "no-such-host.invalid", e_BugReportLookupFailed,
         "Error looking up host for sending bug report."},
    };
    for (const Case& c : cases)
    {
        SetBugReportServer(c.server.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_Report.Send(), c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        if (c.logged)
        {
            EXPECT_NE(Logged().find(c.logged), std::string::npos) << c.name << "\n" << Logged();
        }
    }
    silent.Wait();
    // The silent server did receive the whole request before it fell quiet.
    ExpectRequest(testsupport::ReadWholeFile(out), "127.0.0.1", false);
    // The lookup failure names the kind of error on a line of its own.
    EXPECT_NE(Logged().find("WSAHOST_NOT_FOUND."), std::string::npos) << Logged();
}

TEST_F(BugReportUploadTest, ResultTexts)
{
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Timed out sending data."},
        {2, "Invalid reply from server."},
        {3, "Socket error while sending data."},
        {4, "Error connecting to bug report server."},
        {5, "Error looking up IP address of the bug report server."},
        {6, "Error opening socket."},
        {7, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const auto& [result, text] : cases)
        EXPECT_STREQ(GetBugReportSendResultText(result), text) << result;
}

TEST_F(BugReportUploadTest, HttpsChecksTheCertificate)
{
    if (::access("/usr/bin/openssl", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/openssl to make a test certificate";
    const std::string cert = m_Dir.File("cert.pem");
    const std::string key = m_Dir.File("key.pem");
    const std::string make = "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                             key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    struct Case
    {
        const char* name;
        const char* status;
        bool trusted;
        int32_t expected;
    };
    const Case cases[] = {
        {"trusted, 200", "200 OK", true, e_BugReportSent},
        {"trusted, 302 is not followed", "302 Found", true, e_BugReportSent},
        {"trusted, 500", "500 Internal Server Error", true, e_BugReportBadReply},
        {"certificate not trusted", "200 OK", false, e_BugReportConnectFailed},
    };
    for (const Case& c : cases)
    {
        const std::string out = m_Dir.File("tls-request.bin");
        std::remove(out.c_str());
        LoopbackServer server(out, std::string("--status '") + c.status + "' --cert '" + cert + "' --key '" + key +
                                       "' --lifetime 20");
        ASSERT_NE(server.Port(), 0);
        SetBugReportServer(("https://127.0.0.1:" + std::to_string(server.Port()) + "/").c_str());
        SetBugReportCertificateAuthorities(c.trusted ? cert.c_str() : nullptr);
        EXPECT_EQ(m_Report.Send(), c.expected) << c.name;
        server.Wait();
        if (c.trusted)
            ExpectRequest(testsupport::ReadWholeFile(out), "127.0.0.1:" + std::to_string(server.Port()), true);
        else
            EXPECT_EQ(testsupport::ReadWholeFile(out), "") << "nothing is sent to an untrusted server";
    }
}

TEST_F(BugReportUploadTest, AsyncReportReturnsAtOnceAndStillArrives)
{
    const std::string out = m_Dir.File("async.bin");
    LoopbackServer server(out, "--status '200 OK' --lifetime 20");
    ASSERT_NE(server.Port(), 0);
    SetBugReportServer(server.Address().c_str());
    HTTPSubmit_c* report = CreateAsyncBugReport("feed", nullptr, "ClientDeadlock", nullptr);
    report->AttachText("stack", "Callstack.txt", false, 10000, nullptr);
    EXPECT_EQ(report->Send(), e_BugReportSent);
    server.Wait(); // the thread sends, then deletes the report
    const std::string body = RequestBody(testsupport::ReadWholeFile(out));
    EXPECT_EQ(ElementText(body, "UniqueID"), "feed");
    EXPECT_EQ(FindAttachment(body, "Callstack.txt").bytes, "stack");

    // A failing background upload still reports success to its caller.
    SetBugReportServer(("127.0.0.1:" + std::to_string(ClosedPort())).c_str());
    HTTPSubmit_c* failing = CreateAsyncBugReport("dead", nullptr, "t", nullptr);
    EXPECT_EQ(failing->Send(), e_BugReportSent);
    EXPECT_TRUE(WaitForPendingBugReports(30000)) << "the failing upload ends and is counted out";
}

namespace
{
int g_FilesCalls = 0;
void AddTestFiles(HTTPSubmit_c& report)
{
    ++g_FilesCalls;
    report.AddValue("Build", "%s", GetBuildDescription());
}
} // namespace

TEST_F(BugReportUploadTest, InteractiveSubmissionRunsTheFilesCallbackAndTellsTheUser)
{
    SetBugReportFilesCallback(&AddTestFiles);
    g_FilesCalls = 0;

    const std::string out = m_Dir.File("interactive.bin");
    {
        LoopbackServer server(out, "--status '200 OK'");
        SetBugReportServer(server.Address().c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(SubmitBugReportInteractive(&m_Report));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(g_FilesCalls, 1);
    EXPECT_EQ(ElementText(RequestBody(testsupport::ReadWholeFile(out)), "Build"), GetBuildDescription());

    SetBugReportServer(("127.0.0.1:" + std::to_string(ClosedPort())).c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SubmitBugReportInteractive(&m_Report));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Bug Report: Failed sending bug report: Error connecting to bug report server.\n");
    EXPECT_EQ(g_FilesCalls, 2);
    SetBugReportFilesCallback(nullptr);
}

// The assertion handler's reports, in child processes: bug reporting, once started, stays on
// for the process.
namespace
{
__attribute__((noinline)) int32_t FailSilently(const char* expression)
{
    volatile int32_t result = HandleAssert(expression, "Game/Silent.cpp", 42, e_AssertSilent);
    return result;
}

// Waits until the server has written its capture (the background upload has arrived).
void WaitForFile(const std::string& path)
{
    for (int i = 0; i < 200 && testsupport::ReadWholeFile(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int32_t AnswerQuit()
{
    return e_AssertAnswerQuit;
}
} // namespace

TEST(BugReportAssertTest, SilentAssertionSendsOneBackgroundReportPerSite)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    const std::string first = dir.File("first.bin");
    const std::string second = dir.File("second.bin");
    LoopbackServer firstServer(first, "--status '200 OK' --lifetime 20");
    LoopbackServer secondServer(second, "--status '200 OK' --lifetime 3");
    ASSERT_NE(firstServer.Port(), 0);
    ASSERT_NE(secondServer.Port(), 0);
    EXPECT_EXIT(
        {
            dbInit(0x2, false);
            dbSetEnabled(true);
            dbSetLogFile("child.log");
            InitBugReporting(GetCurrentThreadId());
            SetBugReportComment("it <froze>");
            SetBugReportServer(firstServer.Address().c_str());
            FailSilently("x != nullptr");
            WaitForFile(first);
            // The same site again: nothing is sent, not even to another server.
            SetBugReportServer(secondServer.Address().c_str());
            FailSilently("x != nullptr");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::_Exit(testsupport::ReadWholeFile(first).empty() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    firstServer.Wait();
    secondServer.Wait();
    EXPECT_EQ(testsupport::ReadWholeFile(second), "") << "the second failure of a site sends nothing";
    const std::string body = RequestBody(testsupport::ReadWholeFile(first));
    EXPECT_EQ(bugreporttest::XmlLintErrors(body, dir.Path()), "");
    EXPECT_EQ(ElementText(body, "IsSilentAssert"), "Yes");
    EXPECT_EQ(ElementText(body, "UserComment"), "it &lt;froze&gt;");
    const auto id = ElementText(body, "UniqueID");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
    EXPECT_EQ(FindAttachment(body, "Assert.log").bytes,
              "[File]\r\nGame/Silent.cpp (42)\r\n\r\n[Details]\r\nx != nullptr\r\n\r\n");
    const std::string logged = testsupport::ReadWholeFile(dir.File("child.log"));
    EXPECT_NE(
        logged.find("CODEERROR: BugReport - Generating bugreport " + *id + ". FILE: Game/Silent.cpp:42 x != nullptr\n"),
        std::string::npos)
        << logged;
    EXPECT_TRUE(FindAttachment(body, "Minidump.dmp").bytes == testsupport::ReadWholeFile(dir.File("MiniDump.dmp")));
    const std::string raw = FindAttachment(body, "RawCallstack.txt").bytes;
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.find('\n'), 16u) << "one address of 16 hex digits per line";
}

TEST(BugReportAssertTest, FatalAnswerWritesStatusSendsDeadbabeAndExitsWithOne)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    const std::string out = dir.File("fatal.bin");
    LoopbackServer server(out, "--status '302 Found' --lifetime 20");
    ASSERT_NE(server.Port(), 0);
    EXPECT_EXIT(
        {
            dbInit(0x2, false);
            dbSetEnabled(true);
            dbSetLogFile("child.log");
            InitBugReporting(GetCurrentThreadId());
            SetBugReportServer(server.Address().c_str());
            SetAssertAnswerCallback(&AnswerQuit);
            HandleAssert("fatal check", "Game/Fatal.cpp", 7, e_AssertFatal);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    server.Wait();
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), std::string(1, '\0'));
    const std::string body = RequestBody(testsupport::ReadWholeFile(out));
    EXPECT_EQ(ElementText(body, "UniqueID"), "deadbabe");
    EXPECT_NE(testsupport::ReadWholeFile(dir.File("child.log"))
                  .find("CODEERROR: BugReport - Generating bugreport deadbabe. FILE: Game/Fatal.cpp:7 fatal check\n"),
              std::string::npos);
    EXPECT_FALSE(ElementText(body, "IsSilentAssert"));
    // The dump written at the failure travels with the report.
    const bugreporttest::Attachment dump = FindAttachment(body, "Minidump.dmp");
    EXPECT_FALSE(dump.bytes.empty());
    EXPECT_TRUE(dump.bytes == testsupport::ReadWholeFile(dir.File("MiniDump.dmp")));
    EXPECT_EQ(dump.openTag, "<Minidump.dmp mimeType=\"application/octetstream\">");
}

#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Tests/BugReportTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using bugreporttest::Document;
using bugreporttest::ElementText;
using bugreporttest::FindAttachment;

namespace
{
class BugReportTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearBugReportCCs(); }
    void TearDown() override { ClearBugReportCCs(); }

    HTTPSubmit_c m_Report{256, 256, 256, 256}; // small, so that every test also grows the parts
    testsupport::TempDir m_Dir;
};
} // namespace

TEST_F(BugReportTest, SkeletonHoldsTheIdentityInOrder)
{
    struct Case
    {
        const char* name;
        const char* email;
        const char* category;
        const char* ccs;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"all given",
         "me@example.com",
         "Gameplay",
         nullptr,
         {"<Email>me@example.com</Email>", "<Category>Gameplay</Category>"},
         {"<ExtraCCs>"}},
        {"null category and empty e-mail", "", nullptr, nullptr, {}, {"<Email>", "<Category>"}},
        {"null e-mail, empty category", nullptr, "", nullptr, {"<Category></Category>"}, {"<Email>"}},
        {"CC list split at any separator",
         nullptr,
         nullptr,
         "a@x.org, b@x.org;;c@x.org",
         {"<ExtraCCs>\r\n\r\n<CC>a@x.org</CC>\r\n\r\n<CC>b@x.org</CC>\r\n\r\n<CC>c@x.org</CC>\r\n</ExtraCCs>\r\n"},
         {"<CC></CC>"}},
    };
    for (const Case& c : cases)
    {
        ClearBugReportCCs();
        if (c.ccs)
            AddBugReportCCs(c.ccs);
        m_Report.Start("0123abcd", c.email, "ClientAssert", c.category);
        const std::string document = Document(m_Report);
        EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<BugReport>\r\n", 0), 0u) << c.name;
        // The identity comes first, in this order, then the body, the attachments and the end.
        const char* ordered[] = {"<UniqueID>0123abcd</UniqueID>",
                                 "<UserName>",
                                 "<Type>ClientAssert</Type>",
                                 "<Project>",
                                 "<Platform>Linux-GL</Platform>",
                                 "<Body>\r\n",
                                 "<MemoryUsed>",
                                 "<MemoryAvailable>",
                                 "<RunningTime>",
                                 "</Body>\r\n<Attachments>\r\n",
                                 "</Attachments>\r\n</BugReport>\r\n"};
        size_t at = 0;
        for (const char* piece : ordered)
        {
            const size_t found = document.find(piece, at);
            ASSERT_NE(found, std::string::npos) << c.name << ": " << piece << "\n" << document;
            at = found;
        }
        for (const std::string& text : c.present)
            EXPECT_NE(document.find(text), std::string::npos) << c.name << ": " << text << "\n" << document;
        for (const std::string& text : c.absent)
            EXPECT_EQ(document.find(text), std::string::npos) << c.name << ": " << text << "\n" << document;
        EXPECT_EQ(bugreporttest::XmlLintErrors(document, m_Dir.Path()), "") << c.name;
    }
}

TEST_F(BugReportTest, MachineFactsAreNumbers)
{
    m_Report.Start("id", nullptr, "t", nullptr);
    const std::string document = Document(m_Report);
    const auto used = ElementText(document, "MemoryUsed");
    const auto available = ElementText(document, "MemoryAvailable");
    ASSERT_TRUE(used && available) << document;
    unsigned long long usedMb = 0, freeMb = 0, totalMb = 0;
    EXPECT_EQ(std::sscanf(used->c_str(), "%llu MB", &usedMb), 1) << *used;
    EXPECT_EQ(std::sscanf(available->c_str(), "%llu MB / %llu MB", &freeMb, &totalMb), 2) << *available;
    EXPECT_LE(freeMb, totalMb);
    EXPECT_GT(totalMb, 0u);
}

TEST_F(BugReportTest, RestartingEmptiesThePreviousReport)
{
    m_Report.Start("first", nullptr, "t", nullptr);
    m_Report.AddValue("Old", "%s", "value");
    m_Report.AttachText("old text", "old.txt", false, 100, nullptr);
    m_Report.Start("second", nullptr, "t", nullptr);
    const std::string document = Document(m_Report);
    EXPECT_EQ(document.find("first"), std::string::npos);
    EXPECT_EQ(document.find("<Old>"), std::string::npos);
    EXPECT_EQ(document.find("old.txt"), std::string::npos);
    EXPECT_NE(document.find("<UniqueID>second</UniqueID>"), std::string::npos);
}

TEST_F(BugReportTest, ValueTextsAreEscapedAndCleaned)
{
    struct Case
    {
        const char* name;
        std::string input;
        std::string stored;
    };
    const Case cases[] = {
        {"markup", "<b>bold</b> & co", "&lt;b&gt;bold&lt;/b&gt; &amp; co"},
        {"non-ASCII letter dropped", "caf\xc3\xa9!", "caf!"},
        {"DEL and high bytes dropped",
         std::string("a\x7f"
                     "b\xff"
                     "c"),
         "abc"},
        {"tab, line feed and carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"controls that break XML dropped",
         std::string("a\x01\x08\x0b\x0c\x0e\x1f"
                     "b",
                     8),
         "ab"},
        {"percent signs reach the text unchanged", "100% %s %n", "100% %s %n"},
    };
    for (const Case& c : cases)
    {
        m_Report.Start("id", nullptr, "t", nullptr);
        ASSERT_TRUE(m_Report.AddValue("UserComment", "%s", c.input.c_str())) << c.name;
        ASSERT_TRUE(m_Report.AddDetailsText(c.input.c_str())) << c.name;
        const std::string document = Document(m_Report);
        EXPECT_NE(document.find("\r\n<UserComment>" + c.stored + "</UserComment>\r\n" + c.stored + "</Body>"),
                  std::string::npos)
            << c.name << "\n"
            << document;
        EXPECT_EQ(bugreporttest::XmlLintErrors(document, m_Dir.Path()), "") << c.name;
    }
}

TEST_F(BugReportTest, LongValuesAreCutAndMarked)
{
    struct Case
    {
        size_t length;
        std::string expected;
    };
    const Case cases[] = {
        {16383, std::string(16383, 'v')},
        {16384, std::string(16383, 'v') + "(...)"},
        {40000, std::string(16383, 'v') + "(...)"},
    };
    for (const Case& c : cases)
    {
        m_Report.Start("id", nullptr, "t", nullptr);
        m_Report.AddValue("Long", "%s", std::string(c.length, 'v').c_str());
        EXPECT_EQ(ElementText(Document(m_Report), "Long"), c.expected) << c.length;
    }
}

TEST_F(BugReportTest, EmptyFormatsAndTextsAddNothing)
{
    m_Report.Start("id", nullptr, "t", nullptr);
    const std::string before = Document(m_Report);
    EXPECT_FALSE(m_Report.AddValue("Nothing", nullptr));
    EXPECT_FALSE(m_Report.AddDetailsText(""));
    EXPECT_FALSE(m_Report.AddDetailsText(nullptr));
    EXPECT_EQ(Document(m_Report), before);
}

TEST_F(BugReportTest, AttachmentsDecodeToTheirBytes)
{
    std::string binary;
    for (int i = 0; i < 1000; ++i)
        binary += static_cast<char>((i * 7) & 0xFF);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* elementName;
        bool keepTail;
        uint32_t max;
        const char* mime;
        std::string expectedElement;
        std::string expectedBytes;
    };
    const std::string log(300000, 'L');
    std::string taggedLog = log;
    taggedLog.replace(0, 5, "HEAD:");
    taggedLog.replace(taggedLog.size() - 5, 5, ":TAIL");
    const Case cases[] = {
        {"binary, all line lengths", binary, "data.bin", false, 200000, "application/octetstream", "data.bin", binary},
        {"one short line", "abc", "short.txt", false, 100, nullptr, "short.txt", "abc"},
        {"exactly one line", std::string(57, 'x'), "line.txt", false, 100, nullptr, "line.txt", std::string(57, 'x')},
        {"empty", "", "empty.txt", false, 100, nullptr, "empty.txt", ""},
        {"tail kept", taggedLog, "Assert.log", true, 200000, nullptr, "Assert-TRUNCATED-FROM-300000.log",
         taggedLog.substr(100000)},
        {"head kept", taggedLog, "Assert.log", false, 200000, nullptr, "Assert-TRUNCATED-FROM-300000.log",
         taggedLog.substr(0, 200000)},
        {"no extension", "0123456789", "README", true, 4, nullptr, "README-TRUNCATED-FROM-10", "6789"},
        {"name filtered", "n", "my file(1)@home.txt", false, 10, nullptr, "myfile1home.txt", "n"},
        {"name made to start with a letter", "n", "2024-01.log", false, 10, nullptr, "_2024-01.log", "n"},
        {"nothing left of the name", "n", "()", false, 10, nullptr, "Attachment", "n"},
    };
    for (const Case& c : cases)
    {
        m_Report.Start("id", nullptr, "t", nullptr);
        ASSERT_TRUE(m_Report.AttachMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.elementName,
                                          c.keepTail, c.max, c.mime))
            << c.name;
        const std::string document = Document(m_Report);
        const bugreporttest::Attachment attachment = FindAttachment(document, c.expectedElement);
        ASSERT_TRUE(attachment.found) << c.name << "\n" << document.substr(0, 2000);
        EXPECT_TRUE(attachment.linesWellFormed) << c.name;
        EXPECT_TRUE(attachment.bytes == c.expectedBytes) << c.name;
        if (c.mime)
        {
            EXPECT_EQ(attachment.openTag, "<" + c.expectedElement + " mimeType=\"" + c.mime + "\">") << c.name;
        }
        EXPECT_NE(document.find("]]>\r\n</" + c.expectedElement + ">\r\n</Attachments>"), std::string::npos) << c.name;
        EXPECT_EQ(bugreporttest::XmlLintErrors(document, m_Dir.Path()), "") << c.name;
    }
}

TEST_F(BugReportTest, AttachFileUsesTheBaseNameAndMayDelete)
{
    const std::string path = m_Dir.File("sub dir/crash.log");
    IOFile::CreateDirectory(m_Dir.File("sub dir").c_str());
    struct Case
    {
        const char* name;
        const char* storedName;
        bool deleteAfter;
        std::string element;
    };
    const Case cases[] = {
        {"path's base name", nullptr, false, "crash.log"},
        {"stored name without folders", "C:\\logs\\Renamed.txt", false, "Renamed.txt"},
        {"deleted afterwards", nullptr, true, "crash.log"},
    };
    for (const Case& c : cases)
    {
        {
            std::ofstream out(path, std::ios::binary);
            out << "line one\nline two\n";
        }
        m_Report.Start("id", nullptr, "t", nullptr);
        ASSERT_TRUE(m_Report.AttachFile(path.c_str(), 1000, nullptr, c.deleteAfter, c.storedName)) << c.name;
        EXPECT_EQ(FindAttachment(Document(m_Report), c.element).bytes, "line one\nline two\n") << c.name;
        EXPECT_EQ(IOFile::PathExists(path.c_str()), !c.deleteAfter) << c.name;
    }
    m_Report.Start("id", nullptr, "t", nullptr);
    const std::string before = Document(m_Report);
    EXPECT_FALSE(m_Report.AttachFile(m_Dir.File("missing.dmp").c_str(), 1000, nullptr, true, nullptr));
    EXPECT_FALSE(m_Report.AttachFile(nullptr, 1000, nullptr, false, nullptr));
    EXPECT_EQ(Document(m_Report), before);
}

namespace
{
struct CreatedRecord
{
    int calls = 0;
    std::string type;
    std::string category;
    bool hadIdentity = false;
};
CreatedRecord g_Created;

void OnReportCreated(HTTPSubmit_c& report, const char* type, const char* category)
{
    ++g_Created.calls;
    g_Created.type = type ? type : "<null>";
    g_Created.category = category ? category : "<null>";
    g_Created.hadIdentity = Document(report).find("<RunningTime>") != std::string::npos;
    report.AddValue("AddedByListener", "%s", "yes");
}
} // namespace

TEST(BugReportCreation, SignalReachesListenersOnTheMainThreadOnly)
{
    InitBugReporting(GetCurrentThreadId());
    EXPECT_TRUE(IsBugReportingInitialized());
    GetBugReportCreatedSignal().Connect(&OnReportCreated);
    g_Created = {};

    HTTPSubmit_c* shared = CreateBugReport("abc", nullptr, "UserReport", "Graphics");
    EXPECT_EQ(g_Created.calls, 1);
    EXPECT_EQ(g_Created.type, "UserReport");
    EXPECT_EQ(g_Created.category, "Graphics");
    EXPECT_TRUE(g_Created.hadIdentity);
    EXPECT_EQ(ElementText(Document(*shared), "AddedByListener"), "yes");
    EXPECT_EQ(CreateBugReport("def", nullptr, "t", nullptr), shared) << "one shared report";
    EXPECT_EQ(g_Created.category, "<null>");

    std::thread other([] { CreateBugReport("ghi", nullptr, "t", nullptr); });
    other.join();
    EXPECT_EQ(g_Created.calls, 2) << "not emitted on another thread";
    GetBugReportCreatedSignal().Disconnect(&OnReportCreated);
}

TEST(BugReportCreation, DigestFormsUseLowerCaseHex)
{
    const MD5Digest digest = MD5Digest::FromHexString("00112233445566778899AABBCCDDEEFF");
    HTTPSubmit_c* shared = CreateBugReportFromDigest(digest, nullptr, "t", nullptr);
    EXPECT_EQ(ElementText(Document(*shared), "UniqueID"), "00112233445566778899aabbccddeeff");
    HTTPSubmit_c* async = CreateAsyncBugReportFromDigest(digest, "a@b.c", "ClientDeadlock", nullptr);
    EXPECT_TRUE(async->IsAsync());
    EXPECT_NE(async, shared);
    EXPECT_EQ(ElementText(Document(*async), "UniqueID"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(ElementText(Document(*async), "Type"), "ClientDeadlock");
    delete async; // never sent
}

#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace
{
// Puts a fake "xdg-open" first on PATH; it writes one argument per line and exits with the
// status kept in a file beside it.
class FakeXdgOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        m_OldPath = path != nullptr ? path : "";
        m_Script = m_Dir.File("xdg-open");
        std::ofstream(m_Script) << "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                << m_Dir.File("argv") << "\"\n"
                                << "exit $(cat \"" << m_Dir.File("status") << "\")\n";
        ::chmod(m_Script.c_str(), 0755);
        SetStatus(0);
        setenv("PATH", (m_Dir.Path() + ":" + m_OldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_OldPath.c_str(), 1); }

    void SetStatus(int status) { std::ofstream(m_Dir.File("status")) << status << "\n"; }
    std::string Arguments()
    {
        const std::string text = testsupport::ReadWholeFile(m_Dir.File("argv"));
        std::remove(m_Dir.File("argv").c_str());
        return text;
    }

    testsupport::TempDir m_Dir;
    std::string m_OldPath;
    std::string m_Script;
};

TEST_F(FakeXdgOpen, PassesTheAddressAsTheOnlyArgument)
{
    const char* addresses[] = {"http://example.com/a b?c=1;rm -rf /", "HTTPS://example.com/$(id)"};
    for (const char* address : addresses)
    {
        EXPECT_TRUE(net::OpenURL(String(address))) << address;
        EXPECT_EQ(Arguments(), std::string(address) + "\n");
    }
    EXPECT_TRUE(net::OpenURL(net::Url(String("https://web:8443/x"), 0)));
    EXPECT_EQ(Arguments(), "https://web:8443/x\n");
}

TEST_F(FakeXdgOpen, RefusesWhatIsNotAWebAddress)
{
    const char* refused[] = {
        "",        "-http://x",  "--help", "file:///etc/passwd", "ftp://host/", "javascript:alert(1)",
        "http://", "example.com"};
    for (const char* address : refused)
    {
        EXPECT_FALSE(net::OpenURL(String(address))) << address;
        EXPECT_EQ(Arguments(), "") << address;
    }
}

TEST_F(FakeXdgOpen, ReportsAFailingOpener)
{
    SetStatus(3);
    EXPECT_FALSE(net::OpenURL(String("http://example.com/")));
    EXPECT_EQ(Arguments(), "http://example.com/\n");

    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(net::OpenURL(String("http://example.com/")));
}
} // namespace

#include "EngineCode/CoreLibraries/CoreNetwork/Proxy/Proxy.h"

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct ListCase
{
    std::string list;
    bool found;
    std::string host;
    uint16_t port;
};

TEST(ProxyList, PicksTheHttpEntry)
{
    const std::vector<ListCase> cases = {
        {"proxyhost", true, "proxyhost", 80},
        {"ftp=a:21;http=b:8080", true, "b", 8080},
        {"https=s:443", false, "", 0},
        {"socks=s:1080;ftp=f:21", false, "", 0},
        // An "http=" entry wins over a plain one whatever the order; the last "http=" counts.
        {"plain:3128;http=b:8080", true, "b", 8080},
        {"http=b:8080;plain:3128", true, "b", 8080},
        {"http=a:1;http=b:2", true, "b", 2},
        {"first:1;second:2", true, "first", 1},
        {"HTTP=upper:81", true, "upper", 81},
        {"  http= spaced:82 ; ", true, "spaced", 82},
        {"http=b:0", false, "", 0},
        {"http=b:99999", false, "", 0},
        {"http=b:12x", false, "", 0},
        {"bad:0;http=c:1", true, "c", 1},
        {"http=;plain:5", true, "plain", 5},
        {"", false, "", 0},
        {";", false, "", 0},
    };
    for (const ListCase& c : cases)
    {
        String host("untouched");
        uint16_t port = 7;
        EXPECT_EQ(FindHttpProxyInList(String(c.list.c_str()), host, port), c.found) << c.list;
        EXPECT_EQ(std::string(host.c_str()), c.found ? c.host : "untouched") << c.list;
        EXPECT_EQ(port, c.found ? c.port : 7) << c.list;
    }
}

TEST(ProxyEnvironmentValue, KeepsOnlyHostAndPortOfAnHttpProxy)
{
    struct Case
    {
        const char* value;
        bool usable;
        std::string list;
    };
    const std::vector<Case> cases = {
        {"http://proxy:3128/", true, "proxy:3128"},
        {"HTTP://proxy", true, "proxy"},
        {"proxy:3128", true, "proxy:3128"},
        {"http://user:secret@proxy:3128/", true, "proxy:3128"},
        {"us@er:se@cret@proxy", true, "proxy"},
        {"http://proxy:3128/path/", true, "proxy:3128/path"},
        {"socks5://h:1080", false, ""},
        {"https://h:443", false, ""},
        {"http://", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases)
    {
        String list("untouched");
        const std::string name = c.value ? c.value : "(null)";
        EXPECT_EQ(ProxyListFromEnvironmentValue(c.value, list), c.usable) << name;
        EXPECT_EQ(std::string(list.c_str()), c.usable ? c.list : "untouched") << name;
    }
}

// Sets the two proxy variables for one test and restores them afterwards.
class ProxyEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY"})
        {
            const char* value = std::getenv(name);
            m_Saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        const char* names[] = {"http_proxy", "HTTP_PROXY"};
        for (size_t i = 0; i < 2; ++i)
        {
            if (m_Saved[i])
                setenv(names[i], m_Saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    std::vector<std::optional<std::string>> m_Saved;
};

TEST_F(ProxyEnvironment, ReadsTheLowerCaseVariableFirstAndNeverLogsCredentials)
{
    nettest::LogCapture log;
    setenv("http_proxy", "http://alice:s3cr3t@lower:8080/", 1);
    setenv("HTTP_PROXY", "upper:9090", 1);
    for (int32_t mode : {0, 2})
    {
        String host;
        uint16_t port = 0;
        ASSERT_TRUE(GetSystemProxy(mode, host, port)) << mode;
        EXPECT_STREQ(host.c_str(), "lower");
        EXPECT_EQ(port, 8080);
    }
    EXPECT_EQ(log.CountContaining("Proxy string: \"lower:8080\""), 2u);
    EXPECT_EQ(log.CountContaining("Proxy: \"lower\":8080"), 2u);
    EXPECT_EQ(log.CountContaining("alice"), 0u);
    EXPECT_EQ(log.CountContaining("s3cr3t"), 0u);

    // An invalid port is reported without the credentials either.
    setenv("http_proxy", "http://alice:s3cr3t@lower:0/", 1);
    String host("untouched");
    uint16_t port = 1;
    EXPECT_FALSE(GetSystemProxy(0, host, port));
    EXPECT_EQ(log.CountContaining("has invalid port"), 1u);
    EXPECT_EQ(log.CountContaining("s3cr3t"), 0u);
}

TEST_F(ProxyEnvironment, FallsBackToTheUpperCaseVariableAndRefusesOtherModes)
{
    String host("untouched");
    uint16_t port = 1;
    EXPECT_FALSE(GetSystemProxy(0, host, port));

    setenv("HTTP_PROXY", "upper:9090", 1);
    EXPECT_FALSE(GetSystemProxy(1, host, port));
    EXPECT_FALSE(GetSystemProxy(-1, host, port));
    EXPECT_STREQ(host.c_str(), "untouched");
    EXPECT_EQ(port, 1);

    setenv("http_proxy", "", 1);
    ASSERT_TRUE(GetSystemProxy(0, host, port));
    EXPECT_STREQ(host.c_str(), "upper");
    EXPECT_EQ(port, 9090);

    setenv("HTTP_PROXY", "socks5://s:1080", 1);
    EXPECT_FALSE(GetSystemProxy(2, host, port));
}
} // namespace

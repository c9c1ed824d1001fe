#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct UrlCase
{
    const char* text;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* path;
    bool invalidPort;
};

TEST(Url, ParsesWithDefaultPort)
{
    const UrlCase cases[] = {
        {"proxy:8080", "http", "proxy", 8080, "", false},
        {"proxyhost/a/b", "http", "proxyhost", 80, "a/b", false},
        {"host:8080/x", "http", "host", 8080, "x", false},
        {"https://web.example:443/login?x=1", "https", "web.example", 443, "login?x=1", false},
        {"socks://10.0.0.1", "socks", "10.0.0.1", 80, "", false},
        {"h:1", "http", "h", 1, "", false},
        {"h:65535", "http", "h", 65535, "", false},
        {"proxy:0", "http", "proxy", 0, "", true},
        {"proxy:65536", "http", "proxy", 0, "", true},
        {"proxy:80x", "http", "proxy", 0, "", true},
        {"proxy:+80", "http", "proxy", 0, "", true},
        {"proxy:-1", "http", "proxy", 0, "", true},
        {"proxy: 80", "http", "proxy", 0, "", true},
        {"proxy:", "http", "proxy", 0, "", true},
        {"proxy:99999999999", "http", "proxy", 0, "", true},
    };
    for (const UrlCase& c : cases)
    {
        testsupport::CapturedLog log(dbCODEWARNING);
        const net::Url url(String(c.text), 80);
        EXPECT_STREQ(url.m_Scheme.c_str(), c.scheme) << c.text;
        EXPECT_STREQ(url.m_Host.c_str(), c.host) << c.text;
        EXPECT_EQ(url.m_nPort, c.port) << c.text;
        EXPECT_STREQ(url.m_Path.c_str(), c.path) << c.text;
        const std::string line = std::string("Proxy string \"") + c.text + "\" has invalid port";
        EXPECT_EQ(log.Count(line), c.invalidPort ? 1u : 0u) << c.text;
    }
}

TEST(Url, SetClearsEveryField)
{
    net::Url url(String("ftp://old:21/some/path"), 80);
    url.Set(String("proxyhost"));
    EXPECT_STREQ(url.m_Scheme.c_str(), "http");
    EXPECT_STREQ(url.m_Host.c_str(), "proxyhost");
    EXPECT_EQ(url.m_nPort, 0);
    EXPECT_STREQ(url.m_Path.c_str(), "");

    url.Set(String("proxyhost/a/b"));
    EXPECT_EQ(url.m_nPort, 0);
    EXPECT_STREQ(url.m_Path.c_str(), "a/b");
}

TEST(Url, ToStringWritesTheSlashAlways)
{
    const struct
    {
        const char* scheme;
        const char* host;
        uint16_t port;
        const char* path;
        const char* text;
    } cases[] = {
        {"http", "h", 0, "", "http://h/"},
        {"http", "h", 8080, "", "http://h:8080/"},
        {"https", "web", 443, "a/b", "https://web:443/a/b"},
    };
    for (const auto& c : cases)
    {
        net::Url url;
        url.m_Scheme = String(c.scheme);
        url.m_Host = String(c.host);
        url.m_nPort = c.port;
        url.m_Path = String(c.path);
        EXPECT_STREQ(url.ToString().c_str(), c.text);
        // And the text parses back to the same fields.
        const net::Url back(url.ToString(), 0);
        EXPECT_STREQ(back.ToString().c_str(), c.text);
    }
}
} // namespace

// A host name longer than any fixed text buffer keeps the port behind it.
TEST(Url, LongHostNamesKeepTheirPortInTheText)
{
    const std::string host(600, 'h');
    net::Url url(String(("http://" + host + ":8080/p").c_str()), 0);
    ASSERT_EQ(url.m_nPort, 8080);
    EXPECT_EQ(std::string(url.ToString().c_str()), "http://" + host + ":8080/p");
    const net::Url back(url.ToString(), 0);
    EXPECT_EQ(back.m_nPort, 8080);
    EXPECT_EQ(std::string(back.m_Host.c_str()), host);
}

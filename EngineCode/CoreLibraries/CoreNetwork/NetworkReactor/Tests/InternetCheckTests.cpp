#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netdb.h>

#include <cerrno>
#include <fstream>

namespace
{
class InternetCheck : public ::testing::Test
{
protected:
    void SetUp() override { net::internetcheck::Reset(); }
    void TearDown() override { net::internetcheck::Reset(); }
};

TEST_F(InternetCheck, UnknownBeforeTheFirstProbe)
{
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetUnknown);
}

TEST_F(InternetCheck, LoopbackHostConcludesConnected)
{
    EXPECT_EQ(net::internetcheck::ProbeHost("127.0.0.1"), net::InternetProbe::e_Concluded);
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetConnected);
    // A concluded check does not probe again.
    net::internetcheck::RunCheck("no-such-host.invalid", -1);
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetConnected);
}

TEST_F(InternetCheck, ResolverFailuresThatConclude)
{
    const struct
    {
        int eai;
        int error;
        bool concludes;
    } cases[] = {
        {EAI_NONAME, 0, true}, {EAI_SYSTEM, ENETDOWN, true}, {EAI_AGAIN, 0, false},
        {EAI_FAIL, 0, false},  {EAI_MEMORY, 0, false},       {EAI_SYSTEM, ECONNREFUSED, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::internetcheck::ResolverFailureConcludes(c.eai, c.error), c.concludes) << c.eai;
}

TEST_F(InternetCheck, StatusFollowsTheInterfaceFlags)
{
    const struct
    {
        bool found;
        uint32_t flags;
        net::InternetStatus_e status;
    } cases[] = {
        {true, IFF_UP | IFF_RUNNING, net::e_InternetConnected},
        {true, IFF_UP, net::e_InternetDown},
        {true, IFF_RUNNING, net::e_InternetDown},
        {true, 0, net::e_InternetDown},
        {false, IFF_UP | IFF_RUNNING, net::e_InternetDown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::internetcheck::StatusFromInterfaceFlags(c.found, c.flags), c.status) << c.flags;
}

TEST_F(InternetCheck, ChoosesTheHostFromTheSettings)
{
    UniversalConfig_t::SetString("ControlHttpPatchAddr", "");
    UniversalConfig_t::SetString("UniverseAddr", "");
    UniversalConfig_t::SetString("InternetCheckHost", "127.0.0.1");
    std::string setting;
    EXPECT_EQ(net::internetcheck::ChooseCheckHost(&setting), "127.0.0.1");
    EXPECT_EQ(setting, "InternetCheckHost");
    UniversalConfig_t::SetString("UniverseAddr", "universe.example:7000");
    EXPECT_EQ(net::internetcheck::ChooseCheckHost(&setting), "universe.example");
    EXPECT_EQ(setting, "UniverseAddr");
    UniversalConfig_t::SetString("ControlHttpPatchAddr", "http://patch.example:8080/control");
    EXPECT_EQ(net::internetcheck::ChooseCheckHost(&setting), "patch.example");
    EXPECT_EQ(setting, "ControlHttpPatchAddr");
    UniversalConfig_t::SetString("ControlHttpPatchAddr", "");
    UniversalConfig_t::SetString("UniverseAddr", "");
}

TEST_F(InternetCheck, AnUnreachedHostIsNamedOnceWithItsSetting)
{
    testsupport::CapturedLog log;
    // ".invalid" never resolves (RFC 6761): the host is not reached, and the line says so once.
    net::internetcheck::RunCheck("no-such-host.invalid", -1, "UniverseAddr");
    net::internetcheck::RunCheck("no-such-host.invalid", -1, "UniverseAddr");
    EXPECT_EQ(log.Count("Internet check: could not reach 'no-such-host.invalid' (named by the setting "
                        "'UniverseAddr')"),
              1u);
    net::internetcheck::Reset();
    net::internetcheck::RunCheck("127.0.0.1", -1, "InternetCheckHost");
    EXPECT_EQ(log.Count("Internet check: could not reach '127.0.0.1'"), 0u);
}

TEST_F(InternetCheck, UseFileFollowsInternetTxt)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory here(dir.Path());
    net::internetcheck::SetUseFile(true);
    net::internetcheck::RunCheck("127.0.0.1", -1);
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetUnknown);
    std::ofstream(dir.File("internet.txt")) << "yes\n";
    net::internetcheck::RunCheck("127.0.0.1", -1);
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetConnected);
    std::remove(dir.File("internet.txt").c_str());
    net::internetcheck::RunCheck("127.0.0.1", -1);
    EXPECT_EQ(net::GetInternetStatus(), net::e_InternetUnknown);
}
} // namespace

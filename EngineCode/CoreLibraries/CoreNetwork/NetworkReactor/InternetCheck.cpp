#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace net
{
namespace
{
constexpr const char* k_DefaultCheckHost = "example.com";

std::atomic<bool> s_bDone{false};
std::atomic<bool> s_bUseFile{false};
std::atomic<bool> s_bUnreachedReported{false};
// Written before s_bDone is set; 0 when no interface was found.
std::atomic<uint32_t> s_nBestInterface{0};

// The interface whose IPv4 address is `local`; 0 when none has it.
uint32_t InterfaceOfAddress(const in_addr& local)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    uint32_t index = 0;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (address->sin_addr.s_addr == local.s_addr)
        {
            index = if_nametoindex(entry->ifa_name);
            break;
        }
    }
    freeifaddrs(list);
    return index;
}

// The interface a UDP connect to `target` leaves through; 0 when the system finds no route.
uint32_t BestInterfaceTo(sockaddr_in target)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    uint32_t index = 0;
    // A UDP connect sends nothing; it only makes the system choose the outgoing interface.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0)
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            index = InterfaceOfAddress(local.sin_addr);
    }
    ::close(fd);
    return index;
}
} // namespace

namespace internetcheck
{
bool ResolverFailureConcludes(int eaiError, int systemErrno)
{
    if (eaiError == EAI_NONAME)
        return true;
#ifdef EAI_NODATA
    if (eaiError == EAI_NODATA)
        return true;
#endif
    return eaiError == EAI_SYSTEM && systemErrno == ENETDOWN;
}

InternetStatus_e StatusFromInterfaceFlags(bool found, uint32_t flags)
{
    if (!found || (flags & IFF_UP) == 0)
        return e_InternetDown;
    return (flags & IFF_RUNNING) != 0 ? e_InternetConnected : e_InternetDown;
}

InternetProbe ProbeHost(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    errno = 0;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0)
    {
        if (!ResolverFailureConcludes(error, errno))
            return InternetProbe::e_Unconcluded;
        s_nBestInterface.store(0, std::memory_order_relaxed);
        s_bDone.store(true, std::memory_order_release);
        return InternetProbe::e_Concluded;
    }
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof(target));
    freeaddrinfo(found);
    target.sin_port = htons(80);
    const uint32_t index = BestInterfaceTo(target);
    if (index == 0)
        return InternetProbe::e_Unconcluded;
    s_nBestInterface.store(index, std::memory_order_relaxed);
    s_bDone.store(true, std::memory_order_release);
    return InternetProbe::e_Concluded;
}

std::string ChooseCheckHost(std::string* setting)
{
    const char* name = "ControlHttpPatchAddr";
    std::string text = UniversalConfig_t::GetString(name, "");
    if (text.empty())
    {
        name = "UniverseAddr";
        text = UniversalConfig_t::GetString(name, "");
    }
    if (text.empty())
    {
        name = "InternetCheckHost";
        text = UniversalConfig_t::GetString(name, k_DefaultCheckHost);
    }
    if (setting != nullptr)
        *setting = name;
    const Url address(String(text.c_str()), 80);
    return address.m_Host.c_str();
}

void Reset()
{
    s_bDone.store(false, std::memory_order_release);
    s_bUseFile.store(false, std::memory_order_release);
    s_bUnreachedReported.store(false, std::memory_order_relaxed);
    s_nBestInterface.store(0, std::memory_order_relaxed);
}

void SetUseFile(bool useFile)
{
    s_bUseFile.store(useFile, std::memory_order_release);
}

void RunCheck(const std::string& host, int32_t jobId, const std::string& setting)
{
    if (s_bUseFile.load(std::memory_order_acquire))
    {
        s_bDone.store(IOFile::Exists("internet.txt"), std::memory_order_release);
        return;
    }
    if (s_bDone.load(std::memory_order_acquire))
        return;
    const InternetProbe probe = ProbeHost(host);
    if (probe == InternetProbe::e_Concluded && jobId > 0)
        JobManager::CancelDelayedJob(jobId);
    // Without an answer the login never opens: say once which host was not reached and where
    // it comes from, so a player without internet (or a developer universe) can point it.
    const bool reached = probe == InternetProbe::e_Concluded && s_nBestInterface.load(std::memory_order_relaxed) != 0;
    if (!reached && !s_bUnreachedReported.exchange(true))
        dbPrintf(dbIMPORTANT, CodeName::Network,
                 "Internet check: could not reach '%s' (named by the setting '%s'); the login waits until it "
                 "answers.\n",
                 host.c_str(), setting.c_str());
}
} // namespace internetcheck

InternetStatus_e GetInternetStatus()
{
    if (!s_bDone.load(std::memory_order_acquire))
        return e_InternetUnknown;
    if (s_bUseFile.load(std::memory_order_acquire))
        return e_InternetConnected;
    const uint32_t index = s_nBestInterface.load(std::memory_order_relaxed);
    char name[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, name) == nullptr)
        return e_InternetDown;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return e_InternetDown;
    bool found = false;
    uint32_t flags = 0;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (std::strcmp(entry->ifa_name, name) == 0)
        {
            found = true;
            flags = entry->ifa_flags;
            break;
        }
    }
    freeifaddrs(list);
    return internetcheck::StatusFromInterfaceFlags(found, flags);
}
} // namespace net

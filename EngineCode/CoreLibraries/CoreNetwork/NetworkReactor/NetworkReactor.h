#pragma once
// The process-wide IO service and the thread that runs it ("Network"), plus the background
// check of internet access.
//
// NetworkReactor::GetInstance is built on first use with its service; InitializeNetwork starts
// the one "Network" thread and the check, ShutdownNetwork stops both and releases the service
// (GetIOService is null afterwards). Objects created from the service keep it alive, so a
// socket that outlives ShutdownNetwork is safe to release, but its operations never complete.
//
// Settings: "InternetCheckHost" (default "example.com") is the host probed when neither
// "ControlHttpPatchAddr" nor "UniverseAddr" is set; "UseInternetTxtForInternetAccessCheck"
// makes the check look for a file "internet.txt" on the search paths instead.
//
// Threads: GetIOService and GetInternetStatus from any thread; AddWorker and Stop from one
// thread at a time and never from the "Network" thread (Stop waits for it).

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net
{
// A thread that names itself "Network" and runs its service until the service stops, inside the
// profiler zone "net::ThreadWorker::ThreadFn" and with a task-scheduler handle of 4 threads.
class ThreadWorker : public Thread
{
public:
    explicit ThreadWorker(Ptr<IOService> service) : m_pService(std::move(service)) {}
    ~ThreadWorker() override;

protected:
    uint32_t ThreadFn() override;

private:
    Ptr<IOService> m_pService;
};

class NetworkReactor
{
public:
    // Creates the service (asio implementation).
    NetworkReactor();
    // Stops what still runs.
    ~NetworkReactor();
    NetworkReactor(const NetworkReactor&) = delete;
    NetworkReactor& operator=(const NetworkReactor&) = delete;

    static NetworkReactor& GetInstance();

    // Null after Stop.
    Ptr<IOService> GetIOService() const;
    // Starts one more thread running the service.
    void AddWorker();
    // Stops the service, joins and deletes every worker, releases the service.
    void Stop();
    size_t GetWorkerCount() const;
    // True on a thread that runs the service: code there must never wait for a completion.
    static bool IsNetworkThread();

private:
    mutable std::mutex m_Lock;
    Ptr<IOService> m_pService;
    std::vector<std::unique_ptr<ThreadWorker>> m_Workers;
};

enum InternetStatus_e : int32_t
{
    e_InternetConnected = 0,
    e_InternetDown = 1,
    e_InternetUnknown = 2,
};

// What one probe of the check host found.
enum class InternetProbe : int32_t
{
    e_Concluded,   // an interface routes to the host, or the host cannot exist
    e_Unconcluded, // a temporary failure; probe again later
};

// The check's state, process-wide; the functions below drive it. Tests may call them directly.
namespace internetcheck
{
// One probe of `host`: resolves it (getaddrinfo), then finds the interface a UDP connect to
// its first address, port 80, would leave through. Concluded when that interface is found or
// the name does not exist / the network is down; the interface is remembered. Sets the done
// flag when concluded (the caller cancels the repeating job).
InternetProbe ProbeHost(const std::string& host);
// Whether a getaddrinfo failure concludes the check (no such name, network down).
bool ResolverFailureConcludes(int eaiError, int systemErrno);
// The status of an interface from its flags (IFF_UP, IFF_RUNNING); `found` false: down.
InternetStatus_e StatusFromInterfaceFlags(bool found, uint32_t flags);
// The host the check probes: "ControlHttpPatchAddr", else "UniverseAddr", else
// "InternetCheckHost"; only the host of the parsed address. `setting`, when given, receives the
// name of the setting the host came from.
std::string ChooseCheckHost(std::string* setting = nullptr);
// Back to "not concluded", no interface, no use-file flag.
void Reset();
void SetUseFile(bool useFile);
// The repeated job body: with the use-file flag the done flag is whether "internet.txt"
// exists; otherwise probes `host` until concluded and then cancels job `jobId`. The first probe
// that does not reach the host logs once, at the default level, the host and `setting` (the
// setting that names it), since the start-up waits for the check.
void RunCheck(const std::string& host, int32_t jobId, const std::string& setting = "InternetCheckHost");
} // namespace internetcheck

// Callable from any thread.
InternetStatus_e GetInternetStatus();
} // namespace net

// Start-up step: starts the "Network" thread and the repeating internet-access check.
void InitializeNetwork();
// Teardown: cancels the check, stops the reactor and empties the BinaryStreamData block cache.
void ShutdownNetwork();

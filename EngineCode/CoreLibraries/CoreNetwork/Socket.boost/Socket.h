#pragma once
// The network code's view of the operating system's sockets: one asynchronous IO service per
// process (net::IOService) that creates TCP streams (net::Socket), listeners (net::Acceptor)
// and one-shot timers (net::DeadlineTimer), and reports every outcome as a net::Result.
//
// Threads: completion handlers run only on a thread inside IOService::Run or Poll (in the
// program, the one "Network" thread), one at a time per object. Operations may be started from
// any thread; asynchronous initiations, Close and Cancel are handed to the IO thread, so no
// system object is touched by two threads. A caller keeps at most one AsyncRead and one
// AsyncWrite outstanding per socket and no second AsyncConnectByName before the first one's
// handler ran. Blocking operations (Connect, ConnectByName, the name look-ups) run on the
// calling thread; call them only while no asynchronous operation is pending on the object.
//
// Handlers: copied into the operation and called exactly once, also on failure and
// cancellation (kind e_Aborted); a handler is dropped without a call only when the service is
// destroyed with the operation still queued. The Result a handler gets is valid during the call.
//
// Failure: nothing here throws. A failed system close is logged in category "Net" and the
// object counts as closed.
//
// Ownership: objects are shared through Ptr; every object keeps its service alive. A pending
// operation keeps its object alive until its handler has run.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net
{
class Connection;

// An IPv4 end point in host byte order (the first octet of the dotted form is the most
// significant byte). {0, 0} means unknown or a failed look-up; port 0 means "no port".
struct Address
{
    uint32_t m_nIP = 0;
    uint16_t m_nPort = 0;

    bool IsZero() const { return m_nIP == 0 && m_nPort == 0; }
    bool operator==(const Address& other) const = default;
};

// The outcome of one operation. Kind 0 is the only success. Only kind e_Other carries a text
// of its own (a heap copy); every other kind has a fixed text.
class Result
{
public:
    enum Kind : int32_t
    {
        e_Success = 0,
        e_Aborted = 1,
        e_EndOfFile = 2,
        e_ConnectionReset = 3,
        e_ConnectionAborted = 4,
        e_NotSupported = 5,
        e_ConnectionRefused = 6,
        e_ConnectionTimeout = 7,
        e_Other = 8,
    };

    Result() = default;
    // Kind e_Other keeps a copy of `text`; other kinds ignore it.
    explicit Result(int32_t kind, const std::string& text = std::string());
    // Copies the kind and, for e_Other only, the other's GetMessage text.
    Result(const Result& other);
    Result& operator=(const Result& other);
    virtual ~Result();

    // The fixed text of the kind, the stored text for e_Other, empty for unknown kinds.
    virtual std::string GetMessage() const;

    int32_t GetKind() const { return m_eKind; }
    bool IsSuccess() const { return m_eKind == e_Success; }
    bool IsAborted() const { return m_eKind == e_Aborted; }
    // The stored text (e_Other only), else null.
    const char* GetText() const { return m_pText; }

protected:
    int32_t m_eKind = e_Success;
    char* m_pText = nullptr;
};

using ConnectHandler = std::function<void(Result&)>;
using WaitHandler = std::function<void(Result&)>;
using AcceptHandler = std::function<void(Result&, Ptr<Connection>)>;
using TransferHandler = std::function<void(Result&, uint32_t)>;

class Socket;
class Acceptor;
class DeadlineTimer;

class IOService : public PtrTarget
{
public:
    // Each returns a new closed object bound to this service; the caller holds the only Ptr.
    virtual Ptr<Socket> CreateSocket() = 0;
    virtual Ptr<Acceptor> CreateAcceptor() = 0;
    virtual Ptr<DeadlineTimer> CreateDeadlineTimer() = 0;
    // Runs the handlers that are ready now and returns.
    virtual Result Poll() = 0;
    // Runs handlers on the calling thread until Stop; returns only after Stop.
    virtual Result Run() = 0;
    // Makes every Run and Poll in progress return; any thread.
    virtual void Stop() = 0;

    // Blocking look-ups, on the calling thread (frame thread or start-up).
    // "host" or "host:port" (or "host:service"): the first IPv4 end point; zero on failure.
    virtual Address Resolve(const String& text) = 0;
    // Dotted decimal, then ":" and the port when the port is not 0.
    virtual String AddressToString(const Address& address) = 0;
    // Whether the IPv4 part equals that of "localhost" (looked up once per process).
    virtual bool IsLocalHost(const Address& address) = 0;
    // This machine's outward IPv4 address with port 0 (found once through a UDP connect towards
    // the setting "LocalAddressProbeHost"); a zero address when it cannot be found. The
    // reference stays valid for the life of the process.
    virtual const Address& GetLocalAddress() = 0;
    // Dotted form and port of a randomly chosen IPv4 address of the name; the text unchanged
    // when it has no IPv4 address; empty (with a log line) when the look-up fails.
    virtual String ResolveToString(const String& text) = 0;

    // "%s:%d" of a remote end point given as IPv4 address and port.
    String EndpointToString(uint32_t ip, uint16_t port) { return AddressToString(Address{ip, port}); }
};

class Socket : public PtrTarget
{
public:
    // Blocking: resolves and connects to the first end point that accepts; the result of the
    // last attempt when none does.
    virtual Result ConnectByName(const String& host, const String& service) = 0;
    virtual Result Connect(const Address& address) = 0;
    // In the background; the handler gets the outcome. A second call before the first one's
    // handler ran asserts "m_Resolver == 0" and its own handler completes with an error.
    virtual void AsyncConnectByName(const String& host, const String& service, ConnectHandler handler) = 0;
    virtual void AsyncConnect(const Address& address, ConnectHandler handler) = 0;
    virtual Result SetNoDelay(bool enable) = 0;
    virtual Result SetReuseAddress(bool enable) = 0;
    // The peer's IPv4 end point; zero when not connected or not IPv4.
    virtual Address GetRemoteAddress() = 0;
    virtual bool IsOpen() = 0;
    // Shuts both directions down and closes; pending operations complete with e_Aborted. The close
    // itself runs on the IO thread; IsOpen is false at once. A closed socket is not connected again:
    // create a new one.
    virtual void Close() = 0;
    // Cancels a running AsyncConnectByName look-up (its handler gets e_Aborted).
    virtual void CancelResolve() = 0;
    // Completes once at least 1 byte arrived (never more than `size`), or on error. The buffer
    // stays alive and untouched by the caller until the handler ran.
    virtual void AsyncRead(void* buffer, uint32_t size, TransferHandler handler) = 0;
    // Writes every byte of every chain in order as one gathered write; the handler gets the
    // total sent. The chains' blocks are shared (not copied) until the handler ran.
    virtual void AsyncWrite(std::vector<BinaryStreamData> chains, TransferHandler handler) = 0;
    // Cancels the outstanding operations; their handlers see e_Aborted.
    virtual void Cancel() = 0;

    // Names the network layer's callers use for the operations above.
    Result Connect(const String& host, const String& service) { return ConnectByName(host, service); }
    void ConnectAsync(const String& host, const String& service, ConnectHandler handler)
    {
        AsyncConnectByName(host, service, std::move(handler));
    }
    void ConnectAsync(const Address& address, ConnectHandler handler) { AsyncConnect(address, std::move(handler)); }
    Address GetRemoteEndpoint() { return GetRemoteAddress(); }
    void AsyncReadSome(void* buffer, uint32_t size, TransferHandler handler)
    {
        AsyncRead(buffer, size, std::move(handler));
    }
};

class Acceptor : public PtrTarget
{
public:
    virtual bool IsOpen() = 0;
    virtual Result SetNoDelay(bool enable) = 0;
    virtual Result SetReuseAddress(bool enable) = 0;
    // An IPv4 TCP socket.
    virtual Result Open() = 0;
    // Closes, then waits until the IO thread has run the handlers the close released (aborted
    // accepts included). Called on the IO thread itself it closes without waiting.
    virtual Result Close() = 0;
    virtual Result Bind(const Address& address) = 0;
    // The system's largest backlog.
    virtual Result Listen() = 0;
    // Accepts the next incoming connection into the connection's socket (Connection::GetSocket,
    // created by the same service); the handler gets the outcome and the same connection.
    virtual void AsyncAccept(Ptr<Connection> connection, AcceptHandler handler) = 0;
    // The same into a bare socket (the connection form is built on it).
    virtual void AsyncAcceptSocket(Ptr<Socket> socket, ConnectHandler handler) = 0;
    // The bound local end point (port chosen by the system when bound to port 0); zero when
    // not bound.
    virtual Address GetLocalAddress() = 0;
};

class DeadlineTimer : public PtrTarget
{
public:
    // Expiry = now + milliseconds; a wait in progress completes with e_Aborted.
    virtual Result ExpiresFromNow(uint32_t milliseconds) = 0;
    // e_Success at expiry, e_Aborted when cancelled or re-armed first.
    virtual void AsyncWait(WaitHandler handler) = 0;
    // Always succeeds.
    virtual Result Cancel() = 0;
};
} // namespace net

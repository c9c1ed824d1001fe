#pragma once
// The telnet-style listener of the developer console: a server over the stream protocol that
// gives every accepted connection a console of its own, feeds it the connection's lines and sends
// the console's output back. A console that closes ("bye", end of transmission, idle time-out)
// has its connection closed once everything written to it has gone out; a connection that goes
// down drops its console.
//
// It listens on 127.0.0.1 only, and only in developer universes: anything else is refused with
// a log line.
//
// Thread: Start, Process and destruction on the frame thread (the consoles' thread); the
// server base's own threading applies to the connections.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/StreamConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleBase.h"

#include <cstdint>
#include <functional>
#include <map>

namespace telnet
{
class ConsoleServer : public net::NetServer<net::protocol::StreamConnection>
{
public:
    // Builds the console of a new connection (its id is the connection's id).
    using ConsoleFactory = std::function<Ptr<ConsoleBase>(int32_t id)>;

    // Without a factory every connection gets a plain ConsoleBase.
    explicit ConsoleServer(ConsoleFactory factory = ConsoleFactory());
    ~ConsoleServer() override;

    // Listens on 127.0.0.1 (port 0: the system's choice, see GetListenPort). False outside a
    // developer universe or when the listener cannot be set up (both logged).
    bool Start(uint16_t port);
    // One frame: the received lines go to their consoles, and forwarding consoles drain their
    // relays.
    void Process();

    size_t GetConsoleCount() const { return m_Consoles.size(); }

private:
    void OnAccepted(Ptr<net::Connection> connection);
    void OnDisconnected(Ptr<net::Connection> connection);
    void OnLine(const Ptr<net::Connection>& connection, const BinaryStreamData& data);
    void OnConsoleOutput(Ptr<ConsoleBase> console, const String& text);
    void OnConsoleClosed(Ptr<ConsoleBase> console);

    ConsoleFactory m_Factory;
    std::map<uint32_t, Ptr<ConsoleBase>> m_Consoles;
};
} // namespace telnet

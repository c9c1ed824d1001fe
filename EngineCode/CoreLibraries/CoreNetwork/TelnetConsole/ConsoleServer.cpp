#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleServer.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include <string>
#include <vector>

namespace telnet
{
ConsoleServer::ConsoleServer(ConsoleFactory factory) : m_Factory(std::move(factory))
{
    GetStatistics().SetName(String("ConsoleServer"));
    m_SignalAccepted.Connect(this, &ConsoleServer::OnAccepted);
    m_SignalDisconnected.Connect(this, &ConsoleServer::OnDisconnected);
    m_SignalMessage.Connect(this, &ConsoleServer::OnLine);
}

ConsoleServer::~ConsoleServer()
{
    // Connections report to this object until the wait in Shutdown has ended.
    Shutdown();
    m_Consoles.clear();
}

bool ConsoleServer::Start(uint16_t port)
{
    if (!UniversalConfig_t::IsDeveloperUniverse())
    {
        dbPrintf(dbIMPORTANT, CodeName::Console, "The console listens only in developer universes.");
        return false;
    }
    return Listen(port, k_LoopbackAddress);
}

void ConsoleServer::Process()
{
    ProcessMessageQueue(1000000, 0);
    // A copy: a relay's events may close and drop its console.
    std::vector<Ptr<ConsoleBase>> forwarding;
    for (const auto& [id, console] : m_Consoles)
        if (console->IsForwarding())
            forwarding.push_back(console);
    for (const Ptr<ConsoleBase>& console : forwarding)
        console->ProcessForward();
}

void ConsoleServer::OnAccepted(Ptr<net::Connection> connection)
{
    const uint32_t id = connection->GetID();
    Ptr<ConsoleBase> console =
        m_Factory ? m_Factory(static_cast<int32_t>(id)) : ptr_new_cast(new ConsoleBase(static_cast<int32_t>(id)));
    if (!console)
    {
        DisconnectClient(id, false);
        return;
    }
    console->m_SignalOutput.Connect(this, &ConsoleServer::OnConsoleOutput);
    console->m_SignalClosed.Connect(this, &ConsoleServer::OnConsoleClosed);
    m_Consoles[id] = console;
    console->Write(console->GetWelcomeText());
    console->Write(console->GetPrompt());
}

void ConsoleServer::OnDisconnected(Ptr<net::Connection> connection)
{
    m_Consoles.erase(connection->GetID());
}

void ConsoleServer::OnLine(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
{
    const auto found = m_Consoles.find(connection->GetID());
    if (found == m_Consoles.end())
        return;
    std::string bytes(data.GetSize(), '\0');
    data.Peek(bytes.data(), data.GetSize());
    const Ptr<ConsoleBase> console = found->second;
    console->ProcessLine(String(bytes));
}

void ConsoleServer::OnConsoleOutput(Ptr<ConsoleBase> console, const String& text)
{
    SendToConnection(static_cast<uint32_t>(console->GetId()), BinaryStreamData(text.GetData(), text.GetLength()));
}

void ConsoleServer::OnConsoleClosed(Ptr<ConsoleBase> console)
{
    const uint32_t id = static_cast<uint32_t>(console->GetId());
    DisconnectConnection(id);
    m_Consoles.erase(id);
}
} // namespace telnet

#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/TelnetForward.h"

#include <string>

namespace telnet
{
TelnetForward::TelnetForward(const String& connectionText) : m_ConnectionText(connectionText)
{
    GetStatistics().SetName(String("TelnetForward"));
    m_SignalMessage.Connect(this, &TelnetForward::OnMessage);
}

TelnetForward::~TelnetForward()
{
    // The connection reports to this object until the wait in Shutdown has ended.
    Shutdown();
}

void TelnetForward::OnMessage(const Ptr<net::Connection>&, const BinaryStreamData& data)
{
    std::string bytes(data.GetSize(), '\0');
    data.Peek(bytes.data(), data.GetSize());
    m_SignalText.Emit(String(bytes));
}
} // namespace telnet

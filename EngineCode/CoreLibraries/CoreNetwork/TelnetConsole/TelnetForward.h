#pragma once
// The relay link of a forwarding console: a raw-protocol client to another console server.
// Every received message (the bytes of one socket read) is fired as one String on the text
// signal; lines are sent unchanged through SendToConnection.
//
// Thread: as the client base. The text signal fires on the thread that drains the queue (the
// frame thread, through ConsoleBase::ProcessForward). Never destroyed on the "Network" thread.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"

namespace telnet
{
class TelnetForward : public net::NetClient<net::protocol::RawProtocol>
{
public:
    // `connectionText` is the target, "host:port"; nothing connects until Connect is called.
    explicit TelnetForward(const String& connectionText);
    ~TelnetForward() override;

    const String& GetConnectionText() const { return m_ConnectionText; }

    Signal<void, String> m_SignalText;

private:
    void OnMessage(const Ptr<net::Connection>& connection, const BinaryStreamData& data);

    String m_ConnectionText;
};
} // namespace telnet

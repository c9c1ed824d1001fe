#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

namespace net
{
void BoostAcceptor::AsyncAccept(Ptr<Connection> connection, AcceptHandler handler)
{
    Ptr<Socket> socket = connection ? connection->GetSocket() : Ptr<Socket>();
    AsyncAcceptSocket(socket,
                      [connection, handler = std::move(handler)](Result& result) { handler(result, connection); });
}
} // namespace net

#pragma once
// A client connection of one of the network interfaces (dimension community, game server to
// client, player, universe), as demo recording and playback see it.
//
// The connection reports what happens on it through four signals: connected and disconnected
// (the connection), data received and data sent (the connection and the bytes). Each client
// interface registers its connection with the demo mode under its stream id when it is built
// (DemoMode::RegisterClientStream with the ids below). During playback the demo mode drives the
// connection through the two playback entries instead of the network.
//
// The transport behind it is not there yet: the base entries drop what they get and log once, in
// category "Network", that network connections are not available yet. Network interfaces derive
// from this class and override them.
//
// Thread: the signals are emitted on the network thread; the playback entries run on the frame
// thread. Lifetime by reference counting (Ptr).

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

namespace net
{
// The stream ids of the client interfaces in demo files.
enum DemoStreamId : int32_t
{
    e_DemoStreamCommunity = 2,
    e_DemoStreamGameServer = 3,
    e_DemoStreamPlayer = 5,
    e_DemoStreamUniverse = 8,
};

class Connection : public PtrTarget
{
public:
    using StateSignal = Signal<void, Ptr<Connection>>;
    using DataSignal = Signal<void, Ptr<Connection>, const BinaryStreamData&>;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override = default;

    // Playback of a recorded connect: the client creates its transport object when it has none
    // and treats the link as connected.
    virtual void PlaybackConnected();
    // Playback of recorded incoming bytes: handled as data that arrived on the link.
    virtual void PlaybackDataReceived(const BinaryStreamData& bytes);

    StateSignal m_SignalConnected;
    StateSignal m_SignalDisconnected;
    DataSignal m_SignalDataReceived;
    DataSignal m_SignalDataSent;
};
} // namespace net

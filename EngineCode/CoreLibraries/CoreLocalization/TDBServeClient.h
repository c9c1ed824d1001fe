#pragma once
// The localisation database's connection to the text server. Until the network client exists,
// this stand-in cannot connect: Connect fails (the "text server unreachable" path), nothing is
// sent, and ReadExactly returns 0, so every request fails as if the connection had dropped.
//
// Thread: the thread that runs the database's lookups.

#include <cstdint>

class TDBServeClient
{
public:
    TDBServeClient() = default;
    virtual ~TDBServeClient() = default;
    TDBServeClient(const TDBServeClient&) = delete;
    TDBServeClient& operator=(const TDBServeClient&) = delete;

    // Connects to host:port ("%u"); false when the server cannot be reached.
    virtual bool Connect(const char* host, const char* port);
    virtual void Disconnect(int32_t reason);
    virtual bool IsConnectedOrConnecting() const;
    // Sends raw request bytes; nothing without a connection.
    virtual void Send(const void* data, uint32_t size);
    // Fills `destination` with exactly `count` received bytes; 0 when the connection is gone.
    virtual uint32_t ReadExactly(void* destination, uint32_t count);
};

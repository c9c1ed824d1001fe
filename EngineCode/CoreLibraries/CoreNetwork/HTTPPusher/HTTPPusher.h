#pragma once
// The sender of fire-and-forget HTTP requests (usage reports and similar).
//
// The queueing sender with its worker threads is not there yet: until it is, the calls go to a
// stand-in that accepts nothing (Push returns false) and logs once, in category "HTTPPusher",
// that the pusher is not available yet. Tests replace the stand-in with SetBackend.
//
// Threads: any thread may call Initialize and Push; the backend switch is atomic, but a backend
// must outlive every call that may still reach it. Cost: one atomic load per call.

#include "EngineCode/CoreLibraries/Core/String/String.h"

// What the pusher does with the calls; the default does nothing and answers false.
class HTTPPusherBackend
{
public:
    virtual ~HTTPPusherBackend() = default;
    virtual void Initialize() = 0;
    // Queues a GET of `url`; false when nothing was queued. Must not block on the network.
    virtual bool Push(const char* url) = 0;
};

class HTTPPusher
{
public:
    // Readies the pusher; calling it again does nothing more.
    static void Initialize();
    // Queues a GET of the URL (at most 0xffff characters are kept); false when nothing was
    // queued, as always while the pusher is not initialised.
    static bool Push(const String& url);
    static bool Push(const char* url);

    // Test seam: routes the calls to `backend` (null restores the stand-in). Not owned.
    static void SetBackend(HTTPPusherBackend* backend);
};

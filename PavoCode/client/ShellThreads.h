#pragma once
// The platform's two frame threads: EngineThread runs the engine frame on its own thread while
// the main thread renders (threading mode 1); RenderThread renders on its own thread while the
// main thread runs the engine frame (mode 0). Each runs the thread functions of its platform.
//
// Ownership: the platform creates one of them when its threading mode needs it, starts it
// (Thread::Start without a wake event), stops it (Thread::Stop) and deletes it at shutdown. The
// platform is not owned and must outlive the thread.
// EngineThread runs the pre-rendering list, the post-rendering list and then one engine frame per
// pass (the process functions) until the platform stops, and at shutdown destroys the
// post-rendering and pre-rendering lists. RenderThread runs the rendering list and then renders
// one frame per pass until flag 0x2; at shutdown it destroys the rendering list. Both hand over
// to the main thread through the platform's three semaphores.

#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include <cstdint>

class Platform_c;

class EngineThread : public Thread
{
public:
    explicit EngineThread(Platform_c* platform) : m_Platform(platform) {}
    Platform_c* GetPlatform() const { return m_Platform; }

protected:
    uint32_t ThreadFn() override;

private:
    Platform_c* m_Platform;
};

class RenderThread : public Thread
{
public:
    explicit RenderThread(Platform_c* platform) : m_Platform(platform) {}
    Platform_c* GetPlatform() const { return m_Platform; }

protected:
    uint32_t ThreadFn() override;

private:
    Platform_c* m_Platform;
};

#include "PavoCode/client/Platforms/Linux/WindowSystem.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace
{
constexpr Uint32 k_Subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

std::mutex g_Lock;
std::atomic<bool> g_Started{false};
std::atomic<uint32_t> g_PumpThread{0};
} // namespace

namespace windowsystem
{
bool Start()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (g_Started.load(std::memory_order_relaxed))
        return true;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(k_Subsystems) != 0)
        return false;
    g_PumpThread.store(GetCurrentThreadId(), std::memory_order_release);
    g_Started.store(true, std::memory_order_release);
    return true;
}

void Stop()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (!g_Started.load(std::memory_order_relaxed))
        return;
    SDL_QuitSubSystem(k_Subsystems);
    g_Started.store(false, std::memory_order_release);
    g_PumpThread.store(0, std::memory_order_release);
}

bool IsStarted()
{
    return g_Started.load(std::memory_order_acquire);
}

uint32_t GetPumpThreadID()
{
    return g_PumpThread.load(std::memory_order_acquire);
}
} // namespace windowsystem

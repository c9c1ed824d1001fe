#pragma once
// The one owner of SDL's window subsystems (video, events, joystick, game controller). Whichever
// of the splash screen and the main window's creation comes first starts them on its thread,
// which becomes the pump thread: every window, event, cursor, clipboard and text-input call runs
// there. The other sees them started and starts nothing. Stop quits them once, on the pump
// thread, balancing the one start; the main thread's own SDL_Init (timer, audio) is untouched.
//
// Threads: Start and Stop are called by the pump thread (the engine thread in threading mode 1);
// IsStarted and GetPumpThreadID may be asked from any thread. Cost: Start and Stop talk to the
// display server; the queries are one atomic load.

#include <cstdint>

namespace windowsystem
{
// Starts the four subsystems unless they are started already; the first successful caller's
// thread becomes the pump thread. False (SDL_GetError holds why) when SDL refuses, for example
// without a display; a later call tries again.
bool Start();
// Quits what Start started and forgets the pump thread; nothing when nothing is started.
void Stop();
bool IsStarted();
// The pump thread's id, 0 while the window system is not started.
uint32_t GetPumpThreadID();
} // namespace windowsystem

#pragma once
// The shell's plain platform: fills the three start-up lists with the shell's own blocks and
// runs the main loop (ProcessFrame while the platform runs). It has no window of its own; the
// Linux platform adds the window, the event pump and its per-frame steps. Tests and tools use it
// in any threading mode; the program's default is mode 1.
//
// Thread: the main thread.

#include "PavoCode/client/Platforms/Platform.h"

class ClientPlatform_c : public Platform_c
{
public:
    explicit ClientPlatform_c(int32_t threadingMode = 1);

    bool Initialize() override;
    // Names the thread "Main Thread" and calls ProcessFrame until the platform stops; answers
    // the exit code.
    int32_t Run() override;
};

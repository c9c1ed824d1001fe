#pragma once
// The platform of the Linux client: fills the three start-up lists with the shell's blocks and
// runs a plain frame loop (one start-up step per frame, then the process functions) until the
// frame machine with its engine and render threads arrives. It runs in threading mode 2: one
// thread does everything.
//
// Thread: the main thread.

#include "PavoCode/client/Platforms/Platform.h"

class ClientPlatform_c : public Platform_c
{
public:
    ClientPlatform_c();

    bool Initialize() override;
    // Frames until the processing stops; 1 when the start-up failed, else the exit code.
    int32_t Run() override;
};

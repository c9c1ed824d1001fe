#pragma once
// The global game signals: the process-wide events of the game (the player character's full
// update, the server's InPlay answer, cinematics, teleports, logout) that the game systems emit
// and the client shell listens to.
//
// The signals are real objects; what emits them (the engine's update handling, cinematics,
// teleports) is not there yet, so until then nothing fires them.
//
// Threads: the frame thread.

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

class GlobalSignals
{
public:
    // Created on first use, never destroyed (listeners may outlive the static destructors).
    static GlobalSignals& GetInstance();

    Signal<void> SignalPlayerCharacterFullUpdate;
    // The client's own character (its main dynel) was set: on entering play and after every
    // playfield change. Listeners read the character through the engine interface.
    Signal<void> SignalNewMainDynel;
    Signal<void> SignalInPlayReceived;
    Signal<void> SignalCinematicEntered;
    // Destination, local-teleport flag, a second flag.
    Signal<void, const PlayfieldProxy&, bool, bool> SignalTeleportStarted;
    Signal<void, const String&> SignalTeleportFailed;
    Signal<void> SignalLogoutStarted;
    Signal<void> SignalLogoutCancelled;
    Signal<void, const String&> SignalText;
};

#pragma once
// The tweaks the client shell declares: the maximum player level (read by nothing in the shell),
// the double-tap time of the client's key handling in milliseconds, whether a bug report gets a
// memory snapshot, and that snapshot's size limit in megabytes (shifted left by 20 for bytes).
//
// Static globals, following the game-tweak table from static initialisation to process end.

#include "PavoCode/client/GameTweak.h"

extern GameTweak<int> g_TweakMaxPlayerLevel;
extern GameTweak<unsigned int> g_TweakDoubleTapTime;
extern GameTweak<bool> g_TweakDumpMemorySnapshot;
extern GameTweak<unsigned int> g_TweakSnapshotMaxSizeInMB;

#include "PavoCode/client/ShellTweaks.h"

GameTweak<int> g_TweakMaxPlayerLevel("TWK_MaxPlayerLevel");
GameTweak<unsigned int> g_TweakDoubleTapTime("DoubleTapTime");
GameTweak<bool> g_TweakDumpMemorySnapshot("MemoryTracing_DumpMemorySnapshot");
GameTweak<unsigned int> g_TweakSnapshotMaxSizeInMB("MemoryTracing_SnapshotMaxSizeInMB");

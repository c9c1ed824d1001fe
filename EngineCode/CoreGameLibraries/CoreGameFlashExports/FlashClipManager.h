#pragma once
// The Flash clip manager as the client shell sees it: the GUI layout mode (0, 1, 2) that the
// layout hotkey cycles. The mode is kept here; the Flash UI, when it exists, lays its movies out
// by it and listens to the change signal.
//
// Threads: the frame thread.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

namespace FlashClipManager
{
int32_t GetLayoutMode();
// Stores the mode and, when it changed, emits the layout-mode signal.
void SetLayoutMode(int32_t mode);
// Emitted with the new mode. Never destroyed.
Signal<void, int32_t>& GetLayoutModeChangedSignal();
} // namespace FlashClipManager

#pragma once
// The detection of optimal graphics settings: the first time a client on a machine reaches
// play, the renderer measures the machine and the display resolution, quality preset,
// anti-aliasing quality and advanced shadows are chosen from the result, stored in the display
// values, saved with the preferences, and play is entered. Flow control's login state
// DetectingOptimalGraphicalSettings starts it (through the platform's login-state slot) unless
// "DetectedResolution" says it ran before.
//
// Threads: the frame thread posts; the completion runs on the engine side (the frame thread)
// through the render command interface's callbacks.

#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

namespace linuxplatform
{
// Gives a shown loading screen the status text "Detecting optimal graphical settings" and posts
// the detection command with FinalizeDetectOptimalGraphicSettings as its completion.
void DetectOptimalGraphicSettings();

// The completion. With a result: stores "RenderSetting_FXAAQuality", "QualityPreset",
// "DisplayResolution" (a point), "DetectedResolution" (true) and "AdvancedShadows", saves the
// preferences and logs "FinalizeDetectOptimalGraphicSettings: Display settings changes saved".
// Without one (a renderer that measured nothing) the display values stay as they are and
// "DetectedResolution" stays unset, so the next start measures again. Either way it then ends
// the renderer's start-up phase, enters play unless the client is in play already, and tells the
// options window that the graphics settings changed. True when a result was stored.
bool FinalizeDetectOptimalGraphicSettings(const RenderCommandInterface::OptimalSettings* result);
} // namespace linuxplatform

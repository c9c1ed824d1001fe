#pragma once
// The screenshot writer: the completion of the renderer's screenshot command stores the encoded
// image as a numbered file in the player's screenshot folder, named after the client character:
// "<pictures folder>/screenshots/<name>_picture<NNN>.<ext>", NNN the lowest free number from 0
// to 9999 written with at least three digits.
//
// The character name comes from outside data and is made safe for a file name first: path
// separators, ".." and control characters are removed. Each file is created exclusively
// (O_CREAT | O_EXCL): a name that exists, or appears meanwhile, is never overwritten or
// followed through a link; the next number is taken instead.
//
// Every outcome is one log line at level IMPORTANT in category "Main". Thread: the engine side,
// where the render command interface runs completion callbacks; no state is kept.

#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Screenshot
{
// Empties a request, sets its extension ("jpg" or "png") and JPEG flag and posts the screenshot
// command with OnScreenshotTaken as its completion.
void Request(bool jpeg);

// The completion callback: writes the request's image for the current client character into
// the pictures folder's "screenshots" folder.
void OnScreenshotTaken(RenderCommandInterface::ScreenshotRequest& request);

// The character name with path separators, ".." and control characters removed.
std::string SanitizeName(const std::string& name);

// The steps after the client-character check, with the pictures folder given: creates
// "<picturesFolder>/screenshots" when missing and writes `data` to the first free number.
// Answers the written path, or "" after logging the failure.
std::string Write(const std::string& picturesFolder, const std::string& characterName, const std::string& extension,
                  const std::vector<uint8_t>& data);
} // namespace Screenshot

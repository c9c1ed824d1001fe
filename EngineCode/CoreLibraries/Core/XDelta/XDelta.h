#pragma once
// Rebuilds a file from its older version and a binary delta in the VCDIFF format as xdelta3
// writes it (see XDeltaDecoder.h for what is read and what is refused).
//
// Failures are reported by the result and, when the log accepts CODEERROR for the category
// XDelta, by one line naming the failed step with the decoder's code, followed by a line with
// the decoder's reason when it gave one. The output may already hold the windows decoded before
// a failure. Memory: one target window, its decoded sections and up to three liblzma decoders, all
// within the limits (DecodeLimits); the whole target is never held.

#include "EngineCode/CoreLibraries/Core/XDelta/XDeltaDecoder.h"

class IOBase;
class IOBuffer;

namespace XDelta
{
// Decodes `delta` against `source` (of both only the data pointer and used size are read) and
// writes the target to `output` one window at a time, in order. True when the whole delta was
// applied and the decoder closed cleanly; false as well when `output` takes fewer bytes than given.
bool Decode(const IOBuffer& source, const IOBuffer& delta, IOBase& output);
bool Decode(const IOBuffer& source, const IOBuffer& delta, IOBase& output, const DecodeLimits& limits);
} // namespace XDelta

#pragma once
// In-process stand-in for registered window messages: a name is registered once and keeps its
// identifier (from 0xC000 up, as registered messages are numbered) for the life of the process,
// and each identifier has one signal. Posting a message emits its signal synchronously on the
// calling thread with the message parameter and the second parameter, so interested code
// connects to the signal instead of watching a window's message queue.
//
// Threads: registration takes a lock; signals are connected and emitted on the main thread.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <string>

namespace projectconfig
{
// (message parameter, second parameter)
using MessageSignal = Signal<void, uint32_t, int32_t>;

// The identifier of the name: the same for equal names, 0 for an empty name.
uint32_t RegisterMessage(const std::string& name);
// The signal of a registered identifier; null for identifiers never handed out. The signal lives
// as long as the process.
MessageSignal* GetMessageSignal(uint32_t message);
// Emits the message's signal; false for identifiers never handed out.
bool BroadcastMessage(uint32_t message, uint32_t parameter, int32_t secondParameter);
} // namespace projectconfig

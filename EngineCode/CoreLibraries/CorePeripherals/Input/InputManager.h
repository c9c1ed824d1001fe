#pragma once
// The input manager's message surface.
//
// Every input message the manager handles is emitted on its message signal first (demo
// recording listens there); ProcessInputMessage handles a message as if it came from a device
// (demo playback feeds recorded messages through it). The devices and the dispatch behind it are
// not there yet: until they are, ProcessInputMessage hands the message to the installed handler,
// and without one it drops the message and logs once, in category "InputManager", that input
// handling is not available yet.
//
// Thread: the frame thread. The handler switch is for set-up and tests only.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>

class InputManager
{
public:
    // One input event: a 32-bit type code, then a payload whose fields depend on the type
    // (unused bytes zero). 44 bytes, copied byte for byte by the demo files.
    struct InputMessage
    {
        uint32_t m_Type = 0;
        uint8_t m_Payload[40] = {};
    };
    static_assert(sizeof(InputMessage) == 44, "the demo file format stores 44 bytes per message");

    using MessageSignal = Signal<void, const InputMessage&>;
    using MessageHandler = void (*)(const InputMessage& message);

    // The process-wide input manager, built on first use.
    static InputManager& GetInstance();

    MessageSignal& GetMessageSignal() { return m_MessageSignal; }
    // Emits the message on the message signal (what the manager does with each queued event
    // before it dispatches it).
    void EmitMessage(const InputMessage& message) { m_MessageSignal.Emit(message); }
    // Handles the message as if a device had sent it.
    void ProcessInputMessage(const InputMessage& message);

    // Test seam and wiring point: null restores the stand-in that drops messages.
    static void SetMessageHandler(MessageHandler handler);

private:
    MessageSignal m_MessageSignal;
};

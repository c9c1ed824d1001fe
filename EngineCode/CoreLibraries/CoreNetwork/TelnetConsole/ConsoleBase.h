#pragma once
// A line-oriented text console for developers.
//
// The owner feeds the console one received line at a time (ProcessLine, the line end included)
// and sends whatever the output signal carries back to the user; the console runs the command
// the line names from a process-wide command table, writes its answers and prompts, and closes
// itself after an idle time-out (15 minutes unless "settimeout" changes it). A derived console
// adds its own commands with RegisterCommand and may relay every input line to another console
// server (StartForward) until "killfwd", "endfwd" from the far side, end of transmission or the
// far side's disconnection ends the relay.
//
// Built-in commands, registered by every constructor: "bye", "help", "settimeout", "hello".
//
// Thread: the frame thread only. Input lines come from the owner, the idle timer fires from the
// frame loop's event timer, and the relay's events arrive when the owner calls ProcessForward
// (once per frame while forwarding). The command table has no lock: commands are registered while
// consoles are built on that thread.
//
// Lifetime: held in Ptrs; the owner drops the console on the closed signal. A console keeps
// itself alive for the duration of ProcessLine, so an owner may drop it from a signal.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace telnet
{
class TelnetForward;

class ConsoleBase : public SignalTarget, public PtrTarget
{
public:
    // A command: the console, the whole line as received and its tokens (the first one names the
    // command).
    using CommandFunction = void (*)(const Ptr<ConsoleBase>& console, const String& line,
                                     const std::vector<String>& tokens);
    // Relays one input line while forwarding.
    using ForwardFunction = void (*)(const Ptr<ConsoleBase>& console, const String& line);

    struct Command
    {
        String m_Description;
        CommandFunction m_Function = nullptr;
    };
    // Ordered by the name's bytes.
    using CommandTable = std::map<String, Command>;

    static constexpr int64_t k_DefaultIdleTimeout = 900000000; // microseconds (15 minutes)

    // Registers the built-in commands, starts the idle timer (repeating) and logs the creation.
    explicit ConsoleBase(int32_t id);
    ~ConsoleBase() override;
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    virtual String GetWelcomeText();
    virtual String GetPrompt();

    // Handles one input line; false when the console closed or the line was forwarded.
    bool ProcessLine(const String& line);
    // Fires the output signal with the text.
    void Write(const String& text);
    // Marks the console closed, stops the idle timer and fires the closed signal.
    void CloseConsole();
    // Enters a command in the process-wide table; the first registration of a name stays.
    static void RegisterCommand(const String& name, const String& description, CommandFunction function);
    static const CommandTable& GetCommands();

    // Connects to another console server ("host:port", synchronously) and relays every input
    // line to it; a failed connect leaves the console as it was (the client base logs it).
    void StartForward(const String& connectionText);
    // Drains the relay's received messages (1 s time limit); nothing while not forwarding.
    void ProcessForward();
    bool IsForwarding() const { return m_ForwardFunction != nullptr; }

    bool IsRunning() const { return m_Running; }
    int32_t GetId() const { return m_Id; }
    const String& GetLastLine() const { return m_LastLine; }
    // Microseconds; 0 means no time-out.
    int64_t GetIdleTimeout() const { return m_IdleTimeout; }
    // Stores the time-out and restarts the timer with it (0 stops it).
    void SetIdleTimeout(int64_t microseconds);

    Signal<void, Ptr<ConsoleBase>, const String&> m_SignalOutput;
    Signal<void, Ptr<ConsoleBase>> m_SignalClosed;

private:
    static void SendForwardLine(const Ptr<ConsoleBase>& console, const String& line);
    void EndForward();
    void OnForwardDisconnected();
    void OnForwardedText(String text);
    void OnIdleTimeout();

    int32_t m_Id;
    bool m_Running = true;
    String m_LastLine;
    ForwardFunction m_ForwardFunction = nullptr;
    std::shared_ptr<TelnetForward> m_Forwarder;
    EventTimer m_IdleTimer;
    int64_t m_IdleTimeout = k_DefaultIdleTimeout;
};
} // namespace telnet

#pragma once
// Test helpers of the console: the standard texts, an "echo" command (registered once, with a
// two-line description), and a recorder that owns a console and keeps what it writes.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleBase.h"

#include <string>
#include <vector>

namespace consoletest
{
inline const std::string k_Welcome = "Welcome to the Console that does nothing\n\r";
inline const std::string k_Prompt = "\r\nconsole> ";

// Writes every argument back on a line of its own.
inline void EchoCommand(const Ptr<telnet::ConsoleBase>& console, const String&, const std::vector<String>& tokens)
{
    std::string text;
    for (const String& token : tokens)
        text += token.GetStdString() + "\r\n";
    console->Write(String(text));
}

inline void RegisterEcho()
{
    telnet::ConsoleBase::RegisterCommand(String("echo"), String("Writes its arguments back\r\none per line"),
                                         &EchoCommand);
}

class ConsoleRecorder : public SignalTarget
{
public:
    explicit ConsoleRecorder(int32_t id = 7)
    {
        RegisterEcho();
        m_Console = ptr_new_cast(new telnet::ConsoleBase(id));
        m_Console->m_SignalOutput.Connect(this, &ConsoleRecorder::OnOutput);
        m_Console->m_SignalClosed.Connect(this, &ConsoleRecorder::OnClosed);
    }

    void OnOutput(Ptr<telnet::ConsoleBase>, const String& text) { m_Output.push_back(text.GetStdString()); }
    void OnClosed(Ptr<telnet::ConsoleBase>) { ++m_Closed; }

    std::string Output() const
    {
        std::string all;
        for (const std::string& text : m_Output)
            all += text;
        return all;
    }

    Ptr<telnet::ConsoleBase> m_Console;
    std::vector<std::string> m_Output;
    int m_Closed = 0;
};
} // namespace consoletest

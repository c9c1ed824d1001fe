#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/ConsoleBase.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreNetwork/TelnetConsole/TelnetForward.h"

#include <boost/format.hpp>

#include <charconv>
#include <string>

namespace telnet
{
namespace
{
ConsoleBase::CommandTable& Table()
{
    static ConsoleBase::CommandTable s_Table;
    return s_Table;
}

// A decimal number as the C run time's atoi reads it from a token (an optional sign, then
// digits); anything else, or a number beyond 32 bits, reads as 0.
int32_t ReadDecimal(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    int32_t value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value, 10);
    if (result.ec != std::errc())
        return 0;
    return value;
}

void CommandBye(const Ptr<ConsoleBase>& console, const String&, const std::vector<String>&)
{
    console->CloseConsole();
}

void CommandHelp(const Ptr<ConsoleBase>& console, const String&, const std::vector<String>&)
{
    std::string text = "List of commands\r\n";
    for (const auto& [name, command] : Table())
    {
        std::vector<String::Token> parts;
        command.m_Description.Split(parts, 0, String("\r\n"));
        if (parts.empty())
            parts.push_back(String::Token{std::string(), 0});
        text += (boost::format("%|-20s| %s\r\n") % name.GetStdString() % parts.front().m_Text).str();
        for (size_t i = 1; i < parts.size(); ++i)
            text += (boost::format("%|-20s| %s\r\n") % "" % parts[i].m_Text).str();
    }
    console->Write(String(text));
}

void CommandSetTimeout(const Ptr<ConsoleBase>& console, const String&, const std::vector<String>& tokens)
{
    if (tokens.size() != 2)
    {
        console->Write(String("Usage: settimeout <seconds>\r\n"));
        return;
    }
    const int32_t seconds = ReadDecimal(tokens[1].GetStdString());
    if (seconds < 0)
    {
        console->Write(String("Timout must be greater then 0 for a timeout or 0 for no timeout\r\n"));
        return;
    }
    console->SetIdleTimeout(int64_t{seconds} * 1000000);
}

void CommandHello(const Ptr<ConsoleBase>& console, const String&, const std::vector<String>&)
{
    console->Write(console->GetWelcomeText());
}
} // namespace

ConsoleBase::ConsoleBase(int32_t id) : m_Id(id)
{
    RegisterCommand(String("bye"), String("Closes the connection"), &CommandBye);
    RegisterCommand(String("help"), String("Displays the help list"), &CommandHelp);
    RegisterCommand(String("settimeout"), String("Sets the idle timeout in seconds"), &CommandSetTimeout);
    RegisterCommand(String("hello"), String("Prints the welcome message"), &CommandHello);
    m_IdleTimer.GetSignal().Connect(this, &ConsoleBase::OnIdleTimeout);
    m_IdleTimer.Start(m_IdleTimeout, false);
    dbPrintf(dbIMPORTANT, CodeName::Console, "New console created");
}

ConsoleBase::~ConsoleBase()
{
    dbPrintf(dbIMPORTANT, CodeName::Console, "console destroyed");
    m_ForwardFunction = nullptr;
    m_Forwarder.reset();
    m_IdleTimer.Stop();
}

String ConsoleBase::GetWelcomeText()
{
    return String("Welcome to the Console that does nothing\n\r");
}

String ConsoleBase::GetPrompt()
{
    return String("\r\nconsole> ");
}

void ConsoleBase::RegisterCommand(const String& name, const String& description, CommandFunction function)
{
    Table().emplace(name, Command{description, function});
}

const ConsoleBase::CommandTable& ConsoleBase::GetCommands()
{
    return Table();
}

void ConsoleBase::Write(const String& text)
{
    m_SignalOutput.Emit(Ptr<ConsoleBase>(this), text);
}

void ConsoleBase::CloseConsole()
{
    m_Running = false;
    // A closed console has nothing left to time out; a repeating timer would close it again
    // every period for as long as the owner keeps it.
    m_IdleTimer.Stop();
    m_SignalClosed.Emit(Ptr<ConsoleBase>(this));
}

void ConsoleBase::SetIdleTimeout(int64_t microseconds)
{
    m_IdleTimeout = microseconds;
    if (m_IdleTimeout > 0)
        m_IdleTimer.Start(m_IdleTimeout, false);
    else
        m_IdleTimer.Stop();
}

bool ConsoleBase::ProcessLine(const String& line)
{
    // The owner may drop the console from any signal fired below.
    const Ptr<ConsoleBase> self(this);
    const std::string& bytes = line.GetStdString();

    if (bytes.size() == 1 && bytes[0] == '\x04')
    {
        if (m_ForwardFunction != nullptr)
            m_ForwardFunction(self, line);
        CloseConsole();
        return false;
    }
    if (bytes == "killfwd\r\n")
    {
        EndForward();
        Write(GetPrompt());
        return true;
    }

    dbPrintf(dbIMPORTANT, CodeName::Console, "console %d processing: %s", m_Id, line.c_str());
    if (m_IdleTimeout != 0 && m_Running)
        m_IdleTimer.Start(m_IdleTimeout, false);

    if (m_ForwardFunction != nullptr)
    {
        m_ForwardFunction(self, line);
        return false;
    }

    std::vector<String::Token> parts;
    line.Split(parts);
    if (!parts.empty())
    {
        std::vector<String> tokens;
        tokens.reserve(parts.size());
        for (String::Token& part : parts)
            tokens.emplace_back(std::move(part.m_Text));
        const CommandTable& table = Table();
        const auto found = table.find(tokens.front());
        if (found != table.end())
        {
            found->second.m_Function(self, line, tokens);
            m_LastLine = line;
        }
        else
        {
            Write(String((boost::format("Unknown command '%1%'") % tokens.front().GetStdString()).str()));
        }
    }
    else if (!m_LastLine.IsEmpty() && bytes == "\r\n")
    {
        // An empty line repeats the previous command. The stored line always holds a token, so
        // this recurses once at most.
        const String previous = m_LastLine;
        return ProcessLine(previous);
    }
    else
    {
        m_LastLine = String();
    }

    if (m_Running && m_ForwardFunction == nullptr)
        Write(GetPrompt());
    // A command may have closed the console ("bye").
    return m_Running;
}

// ---- forwarding -------------------------------------------------------------------------------

void ConsoleBase::StartForward(const String& connectionText)
{
    EndForward();
    auto forwarder = std::make_shared<TelnetForward>(connectionText);
    // The client base reports a failed synchronous connect through its disconnected signal while
    // Connect runs; the relay's slots are attached only once the link is up, so that report can
    // neither drop the object under its own Connect nor write a second prompt.
    if (!forwarder->Connect(connectionText))
        return;
    forwarder->m_SignalDisconnected.Connect(this, &ConsoleBase::OnForwardDisconnected);
    forwarder->m_SignalText.Connect(this, &ConsoleBase::OnForwardedText);
    m_Forwarder = std::move(forwarder);
    m_ForwardFunction = &ConsoleBase::SendForwardLine;
}

void ConsoleBase::SendForwardLine(const Ptr<ConsoleBase>& console, const String& line)
{
    if (!console->m_Forwarder)
    {
        console->Write(String("No forwarding object, resetting the forwarding\r\n"));
        console->m_ForwardFunction = nullptr;
        return;
    }
    console->m_Forwarder->SendToConnection(0, BinaryStreamData(line.GetData(), line.GetLength()));
}

void ConsoleBase::ProcessForward()
{
    // The slots below may end the relay: the local reference keeps the client alive until its
    // queue processing has returned.
    const std::shared_ptr<TelnetForward> forwarder = m_Forwarder;
    const Ptr<ConsoleBase> self(this);
    if (forwarder)
        forwarder->ProcessMessageQueue(1000000, 0);
}

void ConsoleBase::EndForward()
{
    m_ForwardFunction = nullptr;
    m_Forwarder.reset();
}

void ConsoleBase::OnForwardDisconnected()
{
    EndForward();
    Write(GetPrompt());
}

void ConsoleBase::OnForwardedText(String text)
{
    if (text == "endfwd")
    {
        EndForward();
        Write(GetPrompt());
        return;
    }
    Write(text);
}

void ConsoleBase::OnIdleTimeout()
{
    CloseConsole();
}
} // namespace telnet

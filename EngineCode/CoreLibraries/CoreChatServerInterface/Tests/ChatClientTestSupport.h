#pragma once
// What the chat client's tests share: a recorder of the client's signals and hexadecimal text.

#include "EngineCode/CoreLibraries/CoreChatServerInterface/ChatClient.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace chattest
{
inline std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Every signal of the client as one text, "Name(argument|argument|...)", and the link's
// connected and disconnected notifications as counts.
class ClientLog : public SignalTarget
{
public:
    explicit ClientLog(ChatClient& client)
    {
        client.SignalJoinedChannel.Connect(this, &ClientLog::JoinedChannel);
        client.SignalLeftChannel.Connect(this, &ClientLog::LeftChannel);
        client.SignalInvited.Connect(this, &ClientLog::Invited);
        client.SignalMessage.Connect(this, &ClientLog::Message);
        client.SignalVicinityChat.Connect(this, &ClientLog::VicinityChat);
        client.SignalNoSuchNick.Connect(this, &ClientLog::NoSuchNick);
        client.SignalWelcome.Connect(this, &ClientLog::Welcome);
        client.SignalOperator.Connect(this, &ClientLog::Operator);
        client.SignalNames.Connect(this, &ClientLog::Names);
        client.SignalEndOfNames.Connect(this, &ClientLog::EndOfNames);
        client.SignalTopic.Connect(this, &ClientLog::Topic);
        client.m_SignalConnected.Connect(this, &ClientLog::Connected);
        client.m_SignalDisconnected.Connect(this, &ClientLog::Disconnected);
    }

    void JoinedChannel(const String& channel) { Add("JoinedChannel", {channel}); }
    void LeftChannel(const String& channel) { Add("LeftChannel", {channel}); }
    void Invited(const String& a, const String& b, const String& c, const String& d) { Add("Invited", {a, b, c, d}); }
    void Message(const String& a, const String& b, const String& c, const String& d, int32_t mood)
    {
        Add("Message", {a, b, c, d, String(std::to_string(mood))});
    }
    void VicinityChat(const String& a, const String& b, const String& c, int32_t mood)
    {
        Add("VicinityChat", {a, b, c, String(std::to_string(mood))});
    }
    void NoSuchNick(const String& nick) { Add("NoSuchNick", {nick}); }
    void Welcome(const String& text) { Add("Welcome", {text}); }
    void Operator() { Add("Operator", {}); }
    void Names(const String& channel, const std::vector<String>& names)
    {
        std::string list;
        for (const String& name : names)
            list += (list.empty() ? "" : ",") + name.GetStdString();
        Add("Names", {channel, String(list)});
    }
    void EndOfNames(const String& channel) { Add("EndOfNames", {channel}); }
    void Topic(const String& a, const String& b, const String& c, const String& d) { Add("Topic", {a, b, c, d}); }
    void Connected(Ptr<net::Connection>) { ++m_Connected; }
    void Disconnected(Ptr<net::Connection>) { ++m_Disconnected; }

    bool Has(const std::string& event) const
    {
        for (const std::string& seen : m_Events)
            if (seen == event)
                return true;
        return false;
    }

    std::vector<std::string> m_Events;
    int m_Connected = 0;
    int m_Disconnected = 0;

private:
    void Add(const char* name, std::initializer_list<String> arguments)
    {
        std::string text = std::string(name) + "(";
        bool first = true;
        for (const String& argument : arguments)
        {
            text += (first ? "" : "|") + argument.GetStdString();
            first = false;
        }
        m_Events.push_back(text + ")");
    }
};
} // namespace chattest

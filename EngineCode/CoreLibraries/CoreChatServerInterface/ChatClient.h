#pragma once
// The client of the chat server: a client link over the chat line protocol (an IRC dialect).
//
// It signs in with PASS, NICK and USER as soon as the TCP connection stands, answers the server's
// PING, turns selected incoming lines into its own signals for the chat subsystem and offers one
// operation per outgoing command. Connecting, the per-link queue, the line framing and the
// optional compression of both directions belong to the network layer below.
//
// Arguments never change the shape of a command line: an argument that becomes a middle parameter
// (any argument not behind the line's colon) is refused, and the whole command with it, when it
// is not one token (a blank, CR, LF or a zero byte, or a leading colon); text behind the colon
// loses its CR, LF and zero bytes. A refused command logs one line naming the command only.
//
// Threads: everything runs on the frame thread (the commands, Run, and the handlers, which fire
// while the link's queue is processed). The object must outlive nothing but itself: destroying
// it closes the link and waits for the network thread to let go.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/ChatProtocol/IRCConnection.h"

#include <cstdint>
#include <vector>

class ChatClient : public net::NetClient<net::protocol::IRCConnection>
{
public:
    // Longest message text sent as one line; longer texts go out in pieces of at most this many
    // bytes, each cut before a UTF-8 lead byte.
    static constexpr uint32_t k_MaximumMessageBytes = 2000;
    static constexpr int32_t k_ReconnectSpacingSeconds = 30;

    // `compression`: zlib in both directions from the first byte (the server must agree).
    explicit ChatClient(bool compression);
    ~ChatClient() override;

    // The setting "ChatCompression" of the universe configuration (default true): what the chat
    // subsystem passes to the constructor.
    static bool ReadCompressionSetting();

    // Stores the sign-in texts; sends nothing.
    void SetLoginInfo(const String& password, const String& nick, const String& user, const String& fullName);
    // "host:port" of the chat server.
    void SetServerAddress(const String& address) { m_ServerAddress = address; }
    const String& GetServerAddress() const { return m_ServerAddress; }
    const String& GetNick() const { return m_Nick; }

    // The link's connection, compressed when the client was built so.
    Ptr<net::Connection> CreateConnection() override;
    // Starts an asynchronous connect to the server address and attaches the handlers to the new
    // connection; true. False, with one log line and nothing started, when the address has no
    // host followed by a colon.
    virtual bool Connect();
    // Connects when the link is down and no attempt was made yet or the last one is 30 seconds
    // old, then processes the link's queue (at most one second's worth).
    void Run();

    // The path of every command: counts and sends the line on the current connection; dropped
    // when there is none.
    void SendLine(const String& line);

    // ---- commands ----
    void Join(const String& channel, const String& key);
    void Part(const String& channel);
    void Kick(const String& channel, const String& nick, const String& reason);
    void Invite(const String& nick, const String& channel);
    void RequestNames(const String& channel);
    void RequestTopic(const String& channel);
    void SetTopic(const String& channel, const String& topic);
    void SetMode(const String& target, const String& modes, const String& argument);
    void Op(const String& channel, const String& nick);
    void Deop(const String& channel, const String& nick);
    void Voice(const String& channel, const String& nick);
    void Devoice(const String& channel, const String& nick);
    void Ban(const String& channel, const String& nick);
    void Unban(const String& channel, const String& nick);
    void SetChannelKey(const String& channel, const String& key);
    void RemoveChannelKey(const String& channel, const String& key);
    void Pong(const String& server, const String& second);
    void SendMessage(const String& target, const String& text, const String& extra);
    void SendVicinityChat(const String& first, const String& second, int32_t mood, const String& text);
    void EnforceChannels(const String& first, const std::vector<String>& channels);
    void AddCookie(int32_t first, const String& cookie, int32_t third, const String& nick, int32_t fifth, int32_t sixth,
                   const String& fullName);
    void RemoveCookie(int32_t cookie);
    void SendLog(const String& text);

    // ---- signals (frame thread) ----
    Signal<void, const String&> SignalJoinedChannel;
    Signal<void, const String&> SignalLeftChannel;
    Signal<void, const String&, const String&, const String&, const String&> SignalInvited;
    Signal<void, const String&, const String&, const String&, const String&, int32_t> SignalMessage;
    Signal<void, const String&, const String&, const String&, int32_t> SignalVicinityChat;
    Signal<void, const String&> SignalNoSuchNick;
    Signal<void, const String&> SignalWelcome;
    Signal<void> SignalOperator;
    Signal<void, const String&, const std::vector<String>&> SignalNames;
    Signal<void, const String&> SignalEndOfNames;
    Signal<void, const String&, const String&, const String&, const String&> SignalTopic;

protected:
    String m_Password;
    String m_Nick;
    String m_User;
    String m_FullName;
    String m_ServerAddress;
    bool m_bCompression = false;
    TimeValue m_LastConnectAttempt;
    bool m_bConnectAttempted = false;

private:
    void OnConnected();
    void AttachHandlers();

    void OnPing(const String& token);
    void OnInvite(const String& host, const String& inviter, const String& invitee, const String& channel);
    void OnJoin(const String& host, const String& nick, const String& channel);
    void OnPart(const String& host, const String& nick, const String& channel);
    void OnKick(const String& host, const String& kicker, const String& kicked, const String& channel);
    void OnPrivateMessage(const String& host, const String& sender, const String& target, const String& text);
    void OnVicinityChat(const String& host, const String& sender, const String& text, int32_t mood);
    void OnMode(const String& host, const String& target, const String& modes, const String& argument);
    void OnTopic(const String& host, const String& setter, const String& channel, const String& topic);
    void OnWelcome(const String& text);
    void OnNoSuchNick(const String& nick);
    void OnNames(const String& channel, const std::vector<String>& names);
    void OnEndOfNames(const String& channel);

    // The connection the handlers are attached to (kept so that a Connect that made no new
    // connection does not attach them twice).
    Ptr<net::Connection> m_AttachedConnection;
};

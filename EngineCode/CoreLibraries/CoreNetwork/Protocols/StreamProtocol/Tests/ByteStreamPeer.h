#pragma once
// Test side of ByteStreamPeer.py: a Python peer on loopback that writes exactly the bytes it is
// told to (one write per Send) and reports what it receives. Needs python3 on the PATH and
// PAVO_PROTOCOL_PEER_SCRIPT naming the script.

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"

#include <optional>
#include <string>
#include <vector>

namespace nettest
{
class ByteStreamPeer
{
public:
    // "server" (then Port() tells where it listens) or "client" with the port to connect to.
    explicit ByteStreamPeer(const std::string& mode, const std::string& port = std::string())
        : m_Peer(port.empty() ? std::vector<std::string>{PAVO_PROTOCOL_PEER_SCRIPT, mode}
                              : std::vector<std::string>{PAVO_PROTOCOL_PEER_SCRIPT, mode, port})
    {
    }

    // The listening port of a server peer; empty when it did not start.
    std::string Port()
    {
        const std::optional<std::string> line = m_Peer.ReadLine();
        return line && line->rfind("port ", 0) == 0 ? line->substr(5) : std::string();
    }
    bool WaitConnected() { return m_Peer.WaitFor("connected"); }

    // One write of these bytes, then a pause so that the next write arrives in a read of its own.
    void Send(const std::string& bytes, int pauseMs = 100)
    {
        m_Peer.Command("send " + Hex(bytes));
        if (pauseMs > 0)
            m_Peer.Command("sleep " + std::to_string(pauseMs));
    }

    // Collects received bytes until at least `count` arrived; what arrived (maybe less on time-out).
    std::string Receive(size_t count)
    {
        while (m_Received.size() < count)
        {
            const std::optional<std::string> line = m_Peer.ReadLine();
            if (!line)
                break;
            if (*line == "closed")
                m_Closed = true;
            else if (line->rfind("data ", 0) == 0)
                m_Received += Unhex(line->substr(5));
        }
        std::string taken = m_Received.substr(0, count);
        m_Received.erase(0, taken.size());
        return taken;
    }

    // True once the other side closed the link (bytes that arrive meanwhile are kept).
    bool WaitClosed()
    {
        while (!m_Closed)
        {
            const std::optional<std::string> line = m_Peer.ReadLine();
            if (!line)
                return false;
            if (*line == "closed")
                m_Closed = true;
            else if (line->rfind("data ", 0) == 0)
                m_Received += Unhex(line->substr(5));
        }
        return true;
    }

    static std::string Hex(const std::string& bytes)
    {
        static const char k_Digits[] = "0123456789abcdef";
        std::string text;
        for (const unsigned char c : bytes)
        {
            text += k_Digits[c >> 4];
            text += k_Digits[c & 15];
        }
        return text;
    }
    static std::string Unhex(const std::string& text)
    {
        std::string bytes;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        return bytes;
    }

private:
    PythonPeer m_Peer;
    std::string m_Received;
    bool m_Closed = false;
};
} // namespace nettest

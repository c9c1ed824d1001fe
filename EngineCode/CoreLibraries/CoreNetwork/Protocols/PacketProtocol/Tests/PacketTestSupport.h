#pragma once
// Frames, compressed streams and a packet connection on a fake socket for the protocol's tests.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace packettest
{
inline std::string BigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

inline uint32_t Crc(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One frame as an independent peer writes it.
inline std::string Frame(const std::string& payload, bool control = false)
{
    uint32_t word = static_cast<uint32_t>(payload.size()) + 4;
    if (control)
        word |= 0x80000000u;
    return BigEndian(word) + BigEndian(Crc(payload)) + payload;
}

inline std::string Control(uint8_t code)
{
    return Frame(std::string(1, static_cast<char>(code)), true);
}

// A peer's deflate stream (level 1, a partial flush after each Write), as the other side runs it.
class PeerDeflater
{
public:
    PeerDeflater() { deflateInit(&m_Stream, 1); }
    ~PeerDeflater() { deflateEnd(&m_Stream); }
    PeerDeflater(const PeerDeflater&) = delete;
    PeerDeflater& operator=(const PeerDeflater&) = delete;

    std::string Write(const std::string& bytes)
    {
        std::string out;
        m_Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        m_Stream.avail_in = static_cast<uInt>(bytes.size());
        unsigned char chunk[16384];
        do
        {
            m_Stream.next_out = chunk;
            m_Stream.avail_out = sizeof(chunk);
            deflate(&m_Stream, Z_PARTIAL_FLUSH);
            out.append(reinterpret_cast<char*>(chunk), sizeof(chunk) - m_Stream.avail_out);
        } while (m_Stream.avail_out == 0);
        return out;
    }

private:
    z_stream m_Stream{};
};

// A peer's inflate stream for what the connection writes after its switch-over.
class PeerInflater
{
public:
    PeerInflater() { inflateInit(&m_Stream); }
    ~PeerInflater() { inflateEnd(&m_Stream); }
    PeerInflater(const PeerInflater&) = delete;
    PeerInflater& operator=(const PeerInflater&) = delete;

    // The inflated bytes; empty with `ok` false on a stream error.
    std::string Read(const std::string& bytes, bool& ok)
    {
        std::string out;
        m_Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        m_Stream.avail_in = static_cast<uInt>(bytes.size());
        unsigned char chunk[16384];
        ok = true;
        do
        {
            m_Stream.next_out = chunk;
            m_Stream.avail_out = sizeof(chunk);
            const int result = inflate(&m_Stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR)
            {
                ok = false;
                return {};
            }
            out.append(reinterpret_cast<char*>(chunk), sizeof(chunk) - m_Stream.avail_out);
        } while (m_Stream.avail_out == 0);
        return out;
    }

private:
    z_stream m_Stream{};
};

// A connected packet connection on a fake socket, with a settable clock.
class PacketFixture : public ::testing::Test
{
protected:
    void SetUp() override { Make(); }
    void TearDown() override { m_Socket->Forget(); }

    void Make(bool authenticated = false)
    {
        if (m_Socket != nullptr)
            m_Socket->Forget();
        m_Owner.Reset();
        m_Socket = ptr_new<nettest::FakeSocket>();
        m_Connection = ptr_new<net::protocol::PacketConnection>(uint32_t{1000001}, static_cast<net::NetBase*>(&m_Owner),
                                                                Ptr<net::Socket>(m_Socket));
        m_Connection->SetClock([this] { return m_Now; });
        m_Connection->SetAuthenticated(authenticated);
        m_Connection->OnConnected();
    }
    // Delivers the bytes through the socket (reads of at most 16384 bytes); false once the
    // reader refused them (the owner was asked to drop the link).
    bool Read(const std::string& bytes)
    {
        m_Socket->Deliver(bytes);
        return m_Owner.m_DropRequests.empty();
    }
    static BinaryStreamData Bytes(const std::string& text)
    {
        return BinaryStreamData(text.data(), static_cast<uint32_t>(text.size()));
    }

    TimeValue m_Now{100, 0};
    nettest::RecordingOwner m_Owner;
    Ptr<nettest::FakeSocket> m_Socket;
    Ptr<net::protocol::PacketConnection> m_Connection;
};
} // namespace packettest

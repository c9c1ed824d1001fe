#pragma once
// Endpoint identities of the remote-procedure-call layer.
//
// An endpoint is one instance of a remote interface. Its type is a hash of the interface's type
// name; client and server agree on the numbers only through that hash, so HashTypeName is part
// of the wire format and must never change: h = h * 31 + c over the name's bytes, each byte read
// as a signed 8-bit value, modulo 2^32.
//
// A process-wide registry maps every hash back to its name for logs and debug views, and
// reports two different names with one hash through the assertion handler (the first name stays).
// The registry only grows. Identities are built while the program registers its endpoint
// interfaces; the registry takes a lock so that late registrations from other threads are safe.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <map>
#include <string_view>

class ProtoEndpoint;

namespace net
{
// The type hash of a name, without registering it. The empty name gives 0.
uint32_t HashTypeName(std::string_view name);
// The registered name of a type; an unregistered type is registered under its decimal text,
// which is returned.
String GetTypeName(uint32_t type);
// A copy of the registry (debug views).
std::map<uint32_t, String> GetTypeNameRegistry();

struct EndpointID_t
{
    uint32_t m_Type = 0;
    uint32_t m_Instance = 0;
    uint32_t m_Token = 0;
    bool m_Flag = false;

    EndpointID_t() = default;
    // Hashes the type name, stores the rest and registers the name. The first registration of a
    // hash logs (INFO2, "Endpoint") the hash that will be used for network traffic.
    EndpointID_t(const String& typeName, uint32_t instance = 0, uint32_t token = 0, bool flag = false);
    // Type, instance and token copied (absent fields read 0); the flag is false.
    explicit EndpointID_t(const ProtoEndpoint& proto);

    // Type always set; instance and token only when not 0. The flag is not carried.
    void ToProto(ProtoEndpoint& proto) const;
    void FromProto(const ProtoEndpoint& proto);

    bool operator==(const EndpointID_t& other) const = default;
};
} // namespace net

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/EndpointID.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include "Util.pb.h"

#include <charconv>
#include <mutex>

namespace
{
struct Registry
{
    std::mutex lock;
    std::map<uint32_t, String> names;
};

Registry& GetRegistry()
{
    static Registry* s_Registry = new Registry(); // lives to the end of the process
    return *s_Registry;
}

void Register(uint32_t hash, const String& cTypename)
{
    Registry& registry = GetRegistry();
    std::unique_lock<std::mutex> guard(registry.lock);
    auto iFind = registry.names.find(hash);
    if (iFind == registry.names.end())
    {
        registry.names.emplace(hash, cTypename);
        guard.unlock();
        dbPrintf(dbINFO2, CodeName::Endpoint, "Endpoint %s, hashed to value %u which will be used for network traffic",
                 cTypename.c_str(), hash);
        return;
    }
    // Two interfaces whose names collide cannot be told apart on the wire.
    const bool same = cTypename.GetStdString() == iFind->second.GetStdString();
    guard.unlock();
    if (!same)
        HandleAssert("cTypename == iFind->second", __FILE__, __LINE__, e_AssertSilent);
}
} // namespace

namespace net
{
uint32_t HashTypeName(std::string_view name)
{
    uint32_t h = 0;
    for (char byte : name)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
    return h;
}

String GetTypeName(uint32_t type)
{
    Registry& registry = GetRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.names.find(type);
        if (found != registry.names.end())
            return found->second;
    }
    char text[16];
    const auto end = std::to_chars(text, text + sizeof(text), type).ptr;
    String name(text, static_cast<size_t>(end - text));
    Register(type, name);
    return name;
}

std::map<uint32_t, String> GetTypeNameRegistry()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.names;
}

EndpointID_t::EndpointID_t(const String& typeName, uint32_t instance, uint32_t token, bool flag)
    : m_Type(HashTypeName(typeName.View())), m_Instance(instance), m_Token(token), m_Flag(flag)
{
    Register(m_Type, typeName);
}

EndpointID_t::EndpointID_t(const ProtoEndpoint& proto)
{
    FromProto(proto);
}

void EndpointID_t::ToProto(ProtoEndpoint& proto) const
{
    proto.set_type(m_Type);
    if (m_Instance != 0)
        proto.set_instance(m_Instance);
    if (m_Token != 0)
        proto.set_token(m_Token);
}

void EndpointID_t::FromProto(const ProtoEndpoint& proto)
{
    m_Type = proto.type();
    m_Instance = proto.instance();
    m_Token = proto.token();
    m_Flag = false;
}
} // namespace net

#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"

#include "EngineCode/CoreLibraries/CoreProtobuf/ID32.pb.h"

#include <istream>
#include <ostream>

namespace
{
// Both words order as signed numbers: identities with the top bit set sort before 0.
int Compare(const ID32& a, const ID32& b)
{
    const int32_t aType = static_cast<int32_t>(a.GetType());
    const int32_t bType = static_cast<int32_t>(b.GetType());
    if (aType != bType)
        return aType < bType ? -1 : 1;
    const int32_t aInstance = static_cast<int32_t>(a.GetInstance());
    const int32_t bInstance = static_cast<int32_t>(b.GetInstance());
    if (aInstance != bInstance)
        return aInstance < bInstance ? -1 : 1;
    return 0;
}
} // namespace

bool ID32::operator<(const ID32& other) const
{
    return Compare(*this, other) < 0;
}

bool ID32::operator>(const ID32& other) const
{
    return Compare(*this, other) > 0;
}

bool ID32::operator<=(const ID32& other) const
{
    return Compare(*this, other) <= 0;
}

void ID32::Print(std::ostream& stream) const
{
    stream << "[Identity " << m_Type << ":" << m_Instance << "]";
}

void ID32::ReadFromProto(const ProtoID32& proto)
{
    m_Type = proto.type();
    m_Instance = proto.instance();
}

void ID32::WriteToProto(ProtoID32& proto) const
{
    proto.set_type(m_Type);
    proto.set_instance(m_Instance);
}

std::istream& operator>>(std::istream& stream, ID32& id)
{
    uint32_t type = 0;
    uint32_t instance = 0;
    stream >> type >> instance;
    id.SetType(type);
    id.SetInstance(instance);
    return stream;
}

// Conversions of the math values to and from their protocol messages. Kept apart so that code
// that only needs the values does not pull in the generated message classes.

#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include "Math.pb.h"

void Vector3::ReadFromProto(const ProtoVec3& proto)
{
    x = proto.x();
    y = proto.y();
    z = proto.z();
}

void Vector3::WriteToProto(ProtoVec3& proto) const
{
    proto.set_x(x);
    proto.set_y(y);
    proto.set_z(z);
}

void Quaternion::ReadFromProto(const ProtoQuat& proto)
{
    x = proto.x();
    y = proto.y();
    z = proto.z();
    w = proto.w();
}

void Quaternion::WriteToProto(ProtoQuat& proto) const
{
    proto.set_x(x);
    proto.set_y(y);
    proto.set_z(z);
    proto.set_w(w);
}

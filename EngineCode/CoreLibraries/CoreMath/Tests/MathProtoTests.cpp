#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include "Math.pb.h"

#include <gtest/gtest.h>

#include <string>

TEST(MathProto, VectorAndQuaternionTravelThroughTheirMessages)
{
    const Vector3 v(1.5f, -2.25f, 1e-30f);
    ProtoVec3 pv;
    v.WriteToProto(pv);
    EXPECT_TRUE(pv.has_x() && pv.has_y() && pv.has_z());
    Vector3 v2(9.0f, 9.0f, 9.0f);
    ProtoVec3 parsed;
    ASSERT_TRUE(parsed.ParseFromString(pv.SerializeAsString()));
    v2.ReadFromProto(parsed);
    EXPECT_EQ(v2.x, v.x);
    EXPECT_EQ(v2.y, v.y);
    EXPECT_EQ(v2.z, v.z);

    const Quaternion q(0.5f, -0.5f, 0.25f, 0.75f);
    ProtoQuat pq;
    q.WriteToProto(pq);
    Quaternion q2;
    q2.ReadFromProto(pq);
    EXPECT_EQ(q2.x, q.x);
    EXPECT_EQ(q2.y, q.y);
    EXPECT_EQ(q2.z, q.z);
    EXPECT_EQ(q2.w, q.w);
}

TEST(MathProto, UnsetFieldsReadAsZero)
{
    ProtoVec3 pv;
    pv.set_y(3.0f);
    Vector3 v(7.0f, 7.0f, 7.0f);
    v.ReadFromProto(pv);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 0.0f);

    // An empty rotation message is the zero quaternion, not the identity.
    Quaternion q;
    q.ReadFromProto(ProtoQuat());
    EXPECT_EQ(q.w, 0.0f);
}

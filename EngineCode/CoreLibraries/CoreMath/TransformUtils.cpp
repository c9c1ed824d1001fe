#include "EngineCode/CoreLibraries/CoreMath/TransformUtils.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <algorithm>
#include <cmath>

namespace TransformUtils
{
namespace
{
constexpr float k_QuatLengthTolerance = 1e-6f;
constexpr float k_VerticalThreshold = 1e-4f;
constexpr float k_HalfPi = c_Pi * 0.5f;

float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

Vector3 NormaliseVector(const Vector3& v)
{
    return Normalise(Vector4(v, 0.0f)).ToVector3();
}
} // namespace

Matrix Orthographic(float width, float height, float nearZ, float farZ)
{
    Matrix m;
    m.At(0, 0) = 2.0f / width;
    m.At(1, 1) = 2.0f / height;
    m.At(2, 2) = 1.0f / (farZ - nearZ);
    m.At(3, 2) = -nearZ / (farZ - nearZ);
    m.At(3, 3) = 1.0f;
    return m;
}

Matrix OrthographicOffCentre(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    Matrix m;
    m.At(0, 0) = 2.0f / (right - left);
    m.At(1, 1) = 2.0f / (top - bottom);
    m.At(2, 2) = 1.0f / (farZ - nearZ);
    m.At(3, 0) = (left + right) / (left - right);
    m.At(3, 1) = (bottom + top) / (bottom - top);
    m.At(3, 2) = -nearZ / (farZ - nearZ);
    m.At(3, 3) = 1.0f;
    return m;
}

Matrix Perspective(float width, float height, float nearZ, float farZ)
{
    Matrix m;
    m.At(0, 0) = 2.0f * nearZ / width;
    m.At(1, 1) = 2.0f * nearZ / height;
    m.At(2, 2) = farZ / (farZ - nearZ);
    m.At(2, 3) = 1.0f;
    m.At(3, 2) = -nearZ * farZ / (farZ - nearZ);
    return m;
}

Matrix ViewportMatrix(const RectArea& viewport)
{
    Matrix m;
    m.At(0, 0) = viewport.width / 2.0f;
    m.At(1, 1) = -viewport.height / 2.0f;
    m.At(2, 2) = 1.0f;
    m.At(3, 0) = viewport.x + viewport.width / 2.0f;
    m.At(3, 1) = viewport.y + viewport.height / 2.0f;
    m.At(3, 3) = 1.0f;
    return m;
}

Matrix& SetObliqueNearPlane(Matrix& out, const Matrix& projection, const Vector4& plane)
{
    // q is the clip-space corner opposite the plane, brought back to view space; scaling the
    // plane so that it maps q to w puts clip depth 0 on the plane.
    const Vector4 q(Sign(plane.x) / projection.At(0, 0), Sign(plane.y) / projection.At(1, 1), 1.0f,
                    (1.0f - projection.At(2, 2)) / projection.At(3, 2));
    const float s = 1.0f / (plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w * q.w);
    const Vector4 column = plane * s;
    out = projection;
    for (int r = 0; r < 4; ++r)
        out.At(r, 2) = column[r];
    return out;
}

void GetOrthographicParameters(const Matrix& m, float& outWidth, float& outHeight, float& outNear, float& outFar)
{
    outNear = -m.At(3, 2) / m.At(2, 2);
    outWidth = 2.0f / m.At(0, 0);
    outHeight = 2.0f / m.At(1, 1);
    outFar = 1.0f / m.At(2, 2) + outNear;
}

void GetPerspectiveParameters(const Matrix& m, float& outWidth, float& outHeight, float& outNear, float& outFar)
{
    outNear = -m.At(3, 2) / m.At(2, 2);
    outWidth = 2.0f * outNear / m.At(0, 0);
    outHeight = 2.0f * outNear / m.At(1, 1);
    outFar = outNear * m.At(2, 2) / (m.At(2, 2) - 1.0f);
}

Matrix LookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    const Vector3 f = NormaliseVector(target - eye);
    const Vector3 r = NormaliseVector(Cross(up, f));
    const Vector3 u = NormaliseVector(Cross(f, r));
    return Matrix(Vector4(r.x, u.x, f.x, 0.0f), Vector4(r.y, u.y, f.y, 0.0f), Vector4(r.z, u.z, f.z, 0.0f),
                  Vector4(-Dot(r, eye), -Dot(u, eye), -Dot(f, eye), 1.0f));
}

Matrix OrientationFromDirection(const Vector3& forward, const Vector3& up)
{
    const Vector3 h = NormaliseVector(forward);
    const Vector3 e = NormaliseVector(up);
    const Vector3 r = NormaliseVector(Cross(e, h));
    const Vector3 u = NormaliseVector(Cross(h, r));
    return Matrix(Vector4(r, 0.0f), Vector4(u, 0.0f), Vector4(h, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

Quaternion QuaternionFromEuler(const Vector3& angles)
{
    Quaternion qx, qy, qz;
    Quaternion::FromAxisAngle(qx, Vector3(1.0f, 0.0f, 0.0f), angles.x);
    Quaternion::FromAxisAngle(qy, Vector3(0.0f, 1.0f, 0.0f), angles.y);
    Quaternion::FromAxisAngle(qz, Vector3(0.0f, 0.0f, 1.0f), angles.z);
    return qz * (qx * qy);
}

Vector3 QuaternionToEuler(const Quaternion& input, bool wrap)
{
    const float length = std::max(Length(input), 1e-6f);
    const Quaternion cRot(input.x / length, input.y / length, input.z / length, input.w / length);
    if (!(std::fabs(Length(cRot) - 1.0f) < k_QuatLengthTolerance))
        HandleAssert("fabs( QuatLength( cRot ) - 1) < 1e-6", __FILE__, __LINE__, e_AssertSilent);

    Vector3 angles;

    // Roll: the angle of the rotated up axis in the XY plane.
    const Vector3 cRotVector = Rotate(cRot, Vector3(0.0f, 1.0f, 0.0f));
    const float planar = std::sqrt(cRotVector.x * cRotVector.x + cRotVector.y * cRotVector.y);
    float roll = 0.0f;
    if (planar > k_VerticalThreshold)
    {
        const Point cNorm(cRotVector.y / planar, -cRotVector.x / planar);
        if (!(std::fabs(cRotVector.x * cNorm.x + cRotVector.y * cNorm.y) < 0.0001f))
            HandleAssert("fabs(cRotVector.x*cNorm.x+cRotVector.y*cNorm.y) < 0.0001", __FILE__, __LINE__,
                         e_AssertSilent);
        roll = std::fabs(cNorm.y) > 1.0f ? 0.0f : std::asin(cNorm.y);
        if (cNorm.x < 0.0f)
            roll = c_Pi - roll;
        else if (roll < 0.0f)
            roll = roll + c_TwoPi;
    }
    angles.z = roll;

    Quaternion unroll;
    Quaternion::FromAxisAngle(unroll, Vector3(0.0f, 0.0f, 1.0f), -roll);
    const Quaternion q1 = unroll * cRot;

    // Pitch: the height of the rotated up axis (roll does not change it).
    float pitch;
    if (std::fabs(cRotVector.z) <= 1.0f)
        pitch = std::asin(cRotVector.z);
    else
        pitch = cRotVector.z > 0.0f ? k_HalfPi : -k_HalfPi;
    angles.x = pitch;

    Quaternion unpitch;
    Quaternion::FromAxisAngle(unpitch, Vector3(1.0f, 0.0f, 0.0f), -pitch);
    const Quaternion q2 = unpitch * q1;
    if (!(std::fabs(q2.x) < 0.001f && std::fabs(q2.z) < 0.001f))
        HandleAssert("fabs(cRot.x) < 0.001f && fabs(cRot.z) < 0.001f", __FILE__, __LINE__, e_AssertSilent);

    // Yaw: what is left is a rotation about Y; read it off the rotated forward axis.
    const Vector3 fwd = Rotate(q2, Vector3(0.0f, 0.0f, 1.0f));
    float yaw;
    if (std::fabs(fwd.x) < 1.0f)
        yaw = std::asin(fwd.x);
    else
        yaw = fwd.x > 0.0f ? k_HalfPi : -k_HalfPi;
    if (fwd.z < 0.0f)
        yaw = c_Pi - yaw;
    else if (yaw < 0.0f)
        yaw = yaw + c_TwoPi;
    angles.y = yaw;

    if (wrap)
    {
        for (float* angle : {&angles.x, &angles.y, &angles.z})
        {
            while (*angle < 0.0f)
                *angle += c_TwoPi;
            *angle = static_cast<float>(std::fmod(static_cast<double>(*angle), static_cast<double>(c_TwoPi)));
        }
    }
    return angles;
}

Quaternion LookRotation(const Vector3& from, const Vector3& to)
{
    const Vector3 d = NormaliseVector(to - from);
    const Vector3 hz = NormaliseVector(Vector3(d.x, 0.0f, d.z));
    if (hz.x == 0.0f && hz.y == 0.0f && hz.z == 0.0f)
        return Quaternion::Identity();
    Quaternion tilt, heading;
    Quaternion::FromTwoVectors(tilt, hz, d);
    Quaternion::FromTwoVectors(heading, Vector3(0.0f, 0.0f, 1.0f), hz);
    return tilt * heading;
}

void Decompose(const Matrix& m, Quaternion& outRotation, Vector3& outTranslation, Vector3& outScale)
{
    outTranslation = m.rows[3].ToVector3();
    outScale = Vector3(Length3(m.rows[0]), Length3(m.rows[1]), Length3(m.rows[2]));
    const auto reciprocal = [](float scale) { return scale == 0.0f ? 0.0f : 1.0f / scale; };
    Matrix unscale;
    unscale.At(0, 0) = reciprocal(outScale.x);
    unscale.At(1, 1) = reciprocal(outScale.y);
    unscale.At(2, 2) = reciprocal(outScale.z);
    unscale.At(3, 3) = 1.0f;
    Matrix rotation;
    Matrix44::Multiply(rotation, unscale, m);
    Quaternion::FromMatrix(outRotation, rotation);
}

Matrix AboutPivot(const Matrix& m, const Vector3& pivot)
{
    Matrix result = m;
    const Vector4 rotated = Vector4(pivot, 0.0f) * m;
    result.rows[3] = Vector4(pivot.x - rotated.x, pivot.y - rotated.y, pivot.z - rotated.z, m.rows[3].w);
    return result;
}
} // namespace TransformUtils

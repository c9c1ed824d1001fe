#pragma once
// Constructors and decompositions of transforms shared by cameras, the renderer and game objects:
// projection matrices and the recovery of their parameters, view and orientation matrices,
// rotations from Euler angles and from a viewing direction, matrix decomposition and pivoting.
//
// Conventions: row vectors (p' = p × M), translation in row 3, clip depth 0 to 1, +Z forward,
// +Y up; angles in radians. Every routine is a pure function of its arguments (any thread, no
// allocation). The projection constructors do not check their arguments: equal near and far or a
// zero size give non-finite elements.

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

namespace TransformUtils
{
// π and 2π as the angle code uses them (the floats nearest to them).
inline constexpr float c_Pi = 3.1415927f;
inline constexpr float c_TwoPi = 6.2831855f;

// Orthographic projection of a centred box of the given width and height.
Matrix Orthographic(float width, float height, float nearZ, float farZ);
// Orthographic projection of the box [left, right] × [bottom, top] × [near, far].
Matrix OrthographicOffCentre(float left, float right, float bottom, float top, float nearZ, float farZ);
// Perspective projection; width and height are the size of the view volume at the near plane.
Matrix Perspective(float width, float height, float nearZ, float farZ);
// Clip space to the pixel rectangle (y flipped, depth kept).
Matrix ViewportMatrix(const RectArea& viewport);

// `projection` with its column 2 replaced so that clip depth 0 lies on `plane` (a view-space
// plane (a, b, c, d)); columns 0, 1 and 3 stay. Returns out (which may alias projection).
Matrix& SetObliqueNearPlane(Matrix& out, const Matrix& projection, const Vector4& plane);

// The parameters the matching constructor was given (within rounding).
void GetOrthographicParameters(const Matrix& m, float& outWidth, float& outHeight, float& outNear, float& outFar);
void GetPerspectiveParameters(const Matrix& m, float& outWidth, float& outHeight, float& outNear, float& outFar);

// The view matrix of an eye at `eye` looking at `target`. A zero or up-parallel direction gives
// zero axes (normalisation with the 1e-5 rule), not an error.
Matrix LookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
// The rotation whose rows are (right, up, forward) for the given forward and up directions.
Matrix OrientationFromDirection(const Vector3& forward, const Vector3& up);

// qz ⊗ (qx ⊗ qy) with qx, qy, qz the rotations by angles.x about X, angles.y about Y and angles.z
// about Z: yaw first, then pitch, then roll.
Quaternion QuaternionFromEuler(const Vector3& angles);
// The inverse of QuaternionFromEuler: (pitch, yaw, roll) with yaw and roll in [0, 2π) and pitch
// in [-π/2, π/2]. The input is normalised first; inconsistent input is reported through the
// assertion handler and the routine continues. With `wrap` every angle is brought into [0, 2π).
Vector3 QuaternionToEuler(const Quaternion& q, bool wrap);

// The rotation turning +Z to the horizontal heading of (to - from) and then tilting it to the full
// direction. A vertical or zero direction gives the identity.
Quaternion LookRotation(const Vector3& from, const Vector3& to);

// Splits M into rotation, translation (row 3) and per-row scale. A zero row gives scale 0 on its
// axis and is not divided.
void Decompose(const Matrix& m, Quaternion& outRotation, Vector3& outTranslation, Vector3& outScale);

// M with its translation replaced so that the upper 3x3 part rotates and scales about `pivot`:
// translation = pivot - pivot × R. The w of row 3 stays; the input translation is dropped.
Matrix AboutPivot(const Matrix& m, const Vector3& pivot);
} // namespace TransformUtils

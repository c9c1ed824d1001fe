#pragma once
// The 4x4 float matrix of the row-vector convention: p' = p.x·row0 + p.y·row1 + p.z·row2 +
// p.w·row3, so rows 0 to 2 are the images of the x, y and z axes and row 3 is the translation
// (a point has w = 1, a direction w = 0). A × B applies A first, then B. Sixteen floats, row
// after row, each row a 16-byte aligned Vector4. Plain value; no operation reports errors.

#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

struct alignas(16) Matrix
{
    // All zero by default; Identity() gives the identity.
    Vector4 rows[4];

    constexpr Matrix() = default;
    constexpr Matrix(const Vector4& row0, const Vector4& row1, const Vector4& row2, const Vector4& row3)
        : rows{row0, row1, row2, row3}
    {
    }

    static constexpr Matrix Identity()
    {
        return Matrix(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                      Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    }

    // Element at row r, column c (both 0 to 3).
    float& At(int r, int c) { return rows[r][c]; }
    float At(int r, int c) const { return rows[r][c]; }

    // Scalar inverse in place through the adjugate (the transposed cofactor matrix). The
    // determinant is the input's first column against the adjugate's first row; when
    // |det| >= 1e-5 every element is multiplied by 1/det, otherwise the matrix keeps the unscaled
    // adjugate (a defined result for singular and nearly singular matrices, not an error).
    void Invert();
    void Transpose();
    // This = this × other.
    void Multiply(const Matrix& other);
};

static_assert(sizeof(Matrix) == 64 && alignof(Matrix) == 16);

// The SSE routines on whole matrices. `out` may be the same object as any input.
namespace Matrix44
{
// 4x4 inverse by Cramer's rule on four-wide registers. The reciprocal of the determinant comes
// from the hardware approximation refined by one Newton step, so results may differ from the
// scalar Invert in the last bits and between processor makes. No singularity test: a singular
// matrix gives non-finite elements. Returns out.
Matrix& Inverse(Matrix& out, const Matrix& in);
// out = a × b: row i of out is row i of a multiplied by b, that is
// a[i][0]·b.row0 + a[i][1]·b.row1 + a[i][2]·b.row2 + a[i][3]·b.row3 summed in that order. Returns out.
Matrix& Multiply(Matrix& out, const Matrix& a, const Matrix& b);
} // namespace Matrix44

// v.x·row0 + v.y·row1 + v.z·row2 + v.w·row3, all four lanes, summed in that order.
Vector4 operator*(const Vector4& v, const Matrix& m);

// The transpose of the SIMD inverse.
Matrix InverseTranspose(const Matrix& m);

// (p.x, p.y, p.z, 1) × m, then x, y and z multiplied by 1/w. No test for w = 0 (the result is
// then non-finite).
Vector3 TransformPointProjected(const Vector3& p, const Matrix& m);

// The plane multiplied as a row vector by the inverse transpose of m (computed here unless
// isInverseTransposed says m already is one), then all four components divided by the length of
// the result's (a, b, c). No threshold: a degenerate result gives non-finite components.
Vector4 TransformPlane(const Vector4& plane, const Matrix& m, bool isInverseTransposed);

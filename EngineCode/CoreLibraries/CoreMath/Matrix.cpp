#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"

#include <xmmintrin.h>

#include <cmath>

namespace
{
constexpr float k_SingularDeterminant = 1e-5f;

inline __m128 Broadcast(__m128 v, int lane)
{
    switch (lane)
    {
    case 0:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default:
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// v.x·row0 + v.y·row1 + v.z·row2 + v.w·row3, added left to right.
inline __m128 RowTimesMatrix(__m128 v, __m128 row0, __m128 row1, __m128 row2, __m128 row3)
{
    __m128 sum = _mm_mul_ps(Broadcast(v, 0), row0);
    sum = _mm_add_ps(sum, _mm_mul_ps(Broadcast(v, 1), row1));
    sum = _mm_add_ps(sum, _mm_mul_ps(Broadcast(v, 2), row2));
    return _mm_add_ps(sum, _mm_mul_ps(Broadcast(v, 3), row3));
}
} // namespace

void Matrix::Invert()
{
    // Work on the transpose so that the cofactors of each output row come from pairs of
    // neighbouring source rows: first the 2x2 products of the lower two rows (for the first eight
    // adjugate entries), then those of the upper two rows (for the last eight).
    float src[16];
    for (int i = 0; i < 4; ++i)
    {
        src[i] = At(i, 0);
        src[i + 4] = At(i, 1);
        src[i + 8] = At(i, 2);
        src[i + 12] = At(i, 3);
    }

    float tmp[12];
    float dst[16];

    tmp[0] = src[10] * src[15];
    tmp[1] = src[11] * src[14];
    tmp[2] = src[9] * src[15];
    tmp[3] = src[11] * src[13];
    tmp[4] = src[9] * src[14];
    tmp[5] = src[10] * src[13];
    tmp[6] = src[8] * src[15];
    tmp[7] = src[11] * src[12];
    tmp[8] = src[8] * src[14];
    tmp[9] = src[10] * src[12];
    tmp[10] = src[8] * src[13];
    tmp[11] = src[9] * src[12];

    dst[0] =
        (tmp[0] * src[5] + tmp[3] * src[6] + tmp[4] * src[7]) - (tmp[1] * src[5] + tmp[2] * src[6] + tmp[5] * src[7]);
    dst[1] =
        (tmp[1] * src[4] + tmp[6] * src[6] + tmp[9] * src[7]) - (tmp[0] * src[4] + tmp[7] * src[6] + tmp[8] * src[7]);
    dst[2] =
        (tmp[2] * src[4] + tmp[7] * src[5] + tmp[10] * src[7]) - (tmp[3] * src[4] + tmp[6] * src[5] + tmp[11] * src[7]);
    dst[3] =
        (tmp[5] * src[4] + tmp[8] * src[5] + tmp[11] * src[6]) - (tmp[4] * src[4] + tmp[9] * src[5] + tmp[10] * src[6]);
    dst[4] =
        (tmp[1] * src[1] + tmp[2] * src[2] + tmp[5] * src[3]) - (tmp[0] * src[1] + tmp[3] * src[2] + tmp[4] * src[3]);
    dst[5] =
        (tmp[0] * src[0] + tmp[7] * src[2] + tmp[8] * src[3]) - (tmp[1] * src[0] + tmp[6] * src[2] + tmp[9] * src[3]);
    dst[6] =
        (tmp[3] * src[0] + tmp[6] * src[1] + tmp[11] * src[3]) - (tmp[2] * src[0] + tmp[7] * src[1] + tmp[10] * src[3]);
    dst[7] =
        (tmp[4] * src[0] + tmp[9] * src[1] + tmp[10] * src[2]) - (tmp[5] * src[0] + tmp[8] * src[1] + tmp[11] * src[2]);

    tmp[0] = src[2] * src[7];
    tmp[1] = src[3] * src[6];
    tmp[2] = src[1] * src[7];
    tmp[3] = src[3] * src[5];
    tmp[4] = src[1] * src[6];
    tmp[5] = src[2] * src[5];
    tmp[6] = src[0] * src[7];
    tmp[7] = src[3] * src[4];
    tmp[8] = src[0] * src[6];
    tmp[9] = src[2] * src[4];
    tmp[10] = src[0] * src[5];
    tmp[11] = src[1] * src[4];

    dst[8] = (tmp[0] * src[13] + tmp[3] * src[14] + tmp[4] * src[15]) -
             (tmp[1] * src[13] + tmp[2] * src[14] + tmp[5] * src[15]);
    dst[9] = (tmp[1] * src[12] + tmp[6] * src[14] + tmp[9] * src[15]) -
             (tmp[0] * src[12] + tmp[7] * src[14] + tmp[8] * src[15]);
    dst[10] = (tmp[2] * src[12] + tmp[7] * src[13] + tmp[10] * src[15]) -
              (tmp[3] * src[12] + tmp[6] * src[13] + tmp[11] * src[15]);
    dst[11] = (tmp[5] * src[12] + tmp[8] * src[13] + tmp[11] * src[14]) -
              (tmp[4] * src[12] + tmp[9] * src[13] + tmp[10] * src[14]);
    dst[12] = (tmp[2] * src[10] + tmp[5] * src[11] + tmp[1] * src[9]) -
              (tmp[4] * src[11] + tmp[0] * src[9] + tmp[3] * src[10]);
    dst[13] = (tmp[8] * src[11] + tmp[0] * src[8] + tmp[7] * src[10]) -
              (tmp[6] * src[10] + tmp[9] * src[11] + tmp[1] * src[8]);
    dst[14] = (tmp[6] * src[9] + tmp[11] * src[11] + tmp[3] * src[8]) -
              (tmp[10] * src[11] + tmp[2] * src[8] + tmp[7] * src[9]);
    dst[15] = (tmp[10] * src[10] + tmp[4] * src[8] + tmp[9] * src[9]) -
              (tmp[8] * src[9] + tmp[11] * src[10] + tmp[5] * src[8]);

    // The input's first column (src[0..3]) against the adjugate's first row.
    const float det = src[0] * dst[0] + src[1] * dst[1] + src[2] * dst[2] + src[3] * dst[3];
    if (std::fabs(det) >= k_SingularDeterminant)
    {
        const float reciprocal = 1.0f / det;
        for (float& element : dst)
            element *= reciprocal;
    }
    for (int i = 0; i < 16; ++i)
        At(i / 4, i % 4) = dst[i];
}

void Matrix::Transpose()
{
    __m128 r0 = rows[0].Load();
    __m128 r1 = rows[1].Load();
    __m128 r2 = rows[2].Load();
    __m128 r3 = rows[3].Load();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    rows[0] = Vector4::From(r0);
    rows[1] = Vector4::From(r1);
    rows[2] = Vector4::From(r2);
    rows[3] = Vector4::From(r3);
}

void Matrix::Multiply(const Matrix& other)
{
    Matrix44::Multiply(*this, *this, other);
}

namespace Matrix44
{
Matrix& Inverse(Matrix& out, const Matrix& in)
{
    const __m128 in0 = in.rows[0].Load();
    const __m128 in1 = in.rows[1].Load();
    const __m128 in2 = in.rows[2].Load();
    const __m128 in3 = in.rows[3].Load();

    // The transpose with its second and fourth rows rotated by two lanes, which lets every
    // cofactor be formed from one product of two rows, one swap of neighbouring lanes (0xB1) and
    // one swap of halves (0x4E).
    __m128 tmp = _mm_movelh_ps(in0, in1);
    __m128 row1 = _mm_movelh_ps(in2, in3);
    const __m128 row0 = _mm_shuffle_ps(tmp, row1, 0x88);
    row1 = _mm_shuffle_ps(row1, tmp, 0xDD);
    tmp = _mm_movehl_ps(in1, in0);
    __m128 row3 = _mm_movehl_ps(in3, in2);
    __m128 row2 = _mm_shuffle_ps(tmp, row3, 0x88);
    row3 = _mm_shuffle_ps(row3, tmp, 0xDD);

    __m128 minor0, minor1, minor2, minor3;

    tmp = _mm_mul_ps(row2, row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor0 = _mm_mul_ps(row1, tmp);
    minor1 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(_mm_mul_ps(row1, tmp), minor0);
    minor1 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor1);
    minor1 = _mm_shuffle_ps(minor1, minor1, 0x4E);

    tmp = _mm_mul_ps(row1, row2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor0 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor0);
    minor3 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row3, tmp));
    minor3 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor3);
    minor3 = _mm_shuffle_ps(minor3, minor3, 0x4E);

    tmp = _mm_mul_ps(_mm_shuffle_ps(row1, row1, 0x4E), row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    row2 = _mm_shuffle_ps(row2, row2, 0x4E);
    minor0 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor0);
    minor2 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row2, tmp));
    minor2 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor2);
    minor2 = _mm_shuffle_ps(minor2, minor2, 0x4E);

    tmp = _mm_mul_ps(row0, row1);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor2 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor2);
    minor3 = _mm_sub_ps(_mm_mul_ps(row2, tmp), minor3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor2 = _mm_sub_ps(_mm_mul_ps(row3, tmp), minor2);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row2, tmp));

    tmp = _mm_mul_ps(row0, row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row2, tmp));
    minor2 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor1 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor1);
    minor2 = _mm_sub_ps(minor2, _mm_mul_ps(row1, tmp));

    tmp = _mm_mul_ps(row0, row2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor1 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor1);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row1, tmp));
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row3, tmp));
    minor3 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor3);

    // Determinant: the first row of the adjugate against the input's first column.
    __m128 det = _mm_mul_ps(row0, minor0);
    det = _mm_add_ps(_mm_shuffle_ps(det, det, 0x4E), det);
    det = _mm_add_ss(_mm_shuffle_ps(det, det, 0xB1), det);
    // Approximate reciprocal, then one Newton step: 2r - d·r².
    tmp = _mm_rcp_ss(det);
    det = _mm_sub_ss(_mm_add_ss(tmp, tmp), _mm_mul_ss(det, _mm_mul_ss(tmp, tmp)));
    det = _mm_shuffle_ps(det, det, 0x00);

    out.rows[0] = Vector4::From(_mm_mul_ps(det, minor0));
    out.rows[1] = Vector4::From(_mm_mul_ps(det, minor1));
    out.rows[2] = Vector4::From(_mm_mul_ps(det, minor2));
    out.rows[3] = Vector4::From(_mm_mul_ps(det, minor3));
    return out;
}

Matrix& Multiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Everything is read before anything is written, so out may alias a or b.
    const __m128 b0 = b.rows[0].Load();
    const __m128 b1 = b.rows[1].Load();
    const __m128 b2 = b.rows[2].Load();
    const __m128 b3 = b.rows[3].Load();
    const __m128 r0 = RowTimesMatrix(a.rows[0].Load(), b0, b1, b2, b3);
    const __m128 r1 = RowTimesMatrix(a.rows[1].Load(), b0, b1, b2, b3);
    const __m128 r2 = RowTimesMatrix(a.rows[2].Load(), b0, b1, b2, b3);
    const __m128 r3 = RowTimesMatrix(a.rows[3].Load(), b0, b1, b2, b3);
    out.rows[0] = Vector4::From(r0);
    out.rows[1] = Vector4::From(r1);
    out.rows[2] = Vector4::From(r2);
    out.rows[3] = Vector4::From(r3);
    return out;
}
} // namespace Matrix44

Vector4 operator*(const Vector4& v, const Matrix& m)
{
    return Vector4::From(
        RowTimesMatrix(v.Load(), m.rows[0].Load(), m.rows[1].Load(), m.rows[2].Load(), m.rows[3].Load()));
}

Matrix InverseTranspose(const Matrix& m)
{
    Matrix result;
    Matrix44::Inverse(result, m);
    result.Transpose();
    return result;
}

Vector3 TransformPointProjected(const Vector3& p, const Matrix& m)
{
    const Vector4 transformed = Vector4(p, 1.0f) * m;
    const float reciprocal = 1.0f / transformed.w;
    return Vector3(transformed.x * reciprocal, transformed.y * reciprocal, transformed.z * reciprocal);
}

Vector4 TransformPlane(const Vector4& plane, const Matrix& m, bool isInverseTransposed)
{
    const Vector4 transformed = isInverseTransposed ? plane * m : plane * InverseTranspose(m);
    const float length = Length3(transformed);
    return Vector4::From(_mm_div_ps(transformed.Load(), _mm_set1_ps(length)));
}

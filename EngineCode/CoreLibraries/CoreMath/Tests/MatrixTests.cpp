#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float k_NaN = std::numeric_limits<float>::quiet_NaN();

Matrix Rows(std::initializer_list<float> values)
{
    Matrix m;
    int i = 0;
    for (float v : values)
    {
        m.At(i / 4, i % 4) = v;
        ++i;
    }
    return m;
}

Matrix Diagonal(float a, float b, float c, float d)
{
    return Rows({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

Matrix Translation(float x, float y, float z)
{
    return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

std::string Describe(const Matrix& m)
{
    std::string s;
    for (int r = 0; r < 4; ++r)
    {
        s += "\n  ";
        for (int c = 0; c < 4; ++c)
            s += std::to_string(m.At(r, c)) + " ";
    }
    return s;
}

// Bitwise equality of all 16 elements.
::testing::AssertionResult SameBits(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::bit_cast<uint32_t>(actual.At(i / 4, i % 4)) != std::bit_cast<uint32_t>(expected.At(i / 4, i % 4)))
            return ::testing::AssertionFailure()
                   << "element " << i << Describe(actual) << "\nexpected" << Describe(expected);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        const float a = actual.At(i / 4, i % 4);
        const float e = expected.At(i / 4, i % 4);
        if (!(std::fabs(a - e) <= tolerance * std::fmax(1.0f, std::fabs(e))))
            return ::testing::AssertionFailure()
                   << "element " << i << Describe(actual) << "\nexpected" << Describe(expected);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameBits(const Vector4& actual, const Vector4& expected)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        if (std::bit_cast<uint32_t>(actual[lane]) != std::bit_cast<uint32_t>(expected[lane]))
            return ::testing::AssertionFailure() << "lane " << lane << ": " << actual << " expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix out;
    return Matrix44::Multiply(out, a, b);
}

// Rotation of 90 degrees about y, then a translation: an inverse with exact integer elements.
const Matrix k_RigidMotion = Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -6, 7, 1});
// Scale, shear and translation: determinant 2, every cofactor an integer.
const Matrix k_General = Rows({2, 1, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 4, 5, 6, 1});
// A perspective projection of the row-vector convention (w = z).
const Matrix k_Projection = Rows({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.0101f, 1, 0, 0, -1.0101f, 0});
// A dense matrix without any structure.
const Matrix k_Dense = Rows({4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, 1, -3, 2, 7});

TEST(MatrixTest, DefaultIsZeroAndIdentityIsIdentity)
{
    EXPECT_TRUE(SameBits(Matrix(), Diagonal(0, 0, 0, 0)));
    EXPECT_TRUE(SameBits(Matrix::Identity(), Diagonal(1, 1, 1, 1)));
}

TEST(MatrixTest, VectorTimesMatrixUsesRowsAndW)
{
    const Matrix m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    struct Case
    {
        const char* name;
        Vector4 v;
        Vector4 expected;
    };
    const std::vector<Case> cases = {
        {"x picks row 0", Vector4(1, 0, 0, 0), Vector4(1, 2, 3, 4)},
        {"w picks row 3", Vector4(0, 0, 0, 1), Vector4(13, 14, 15, 16)},
        {"mixed", Vector4(1, -1, 2, 0.5f),
         Vector4(1 - 5 + 18 + 6.5f, 2 - 6 + 20 + 7, 3 - 7 + 22 + 7.5f, 4 - 8 + 24 + 8)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameBits(c.v * m, c.expected)) << c.name;

    // A point (w = 1) is translated, a direction (w = 0) is not.
    EXPECT_TRUE(SameBits(Vector4(1, 2, 3, 1) * Translation(10, 20, 30), Vector4(11, 22, 33, 1)));
    EXPECT_TRUE(SameBits(Vector4(1, 2, 3, 0) * Translation(10, 20, 30), Vector4(1, 2, 3, 0)));
}

// Column 0 holds 1e8, 1, -1e8, 1: strictly left to right the sum is ((1e8 + 1) - 1e8) + 1 = 1,
// while a pairwise or reversed sum gives 0.
const Matrix k_CancellingRows = Rows({1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 1, 0, 0, 0});

TEST(MatrixTest, RowSumsFollowTheWrittenOrder)
{
    EXPECT_EQ((Vector4(1, 1, 1, 1) * k_CancellingRows).x, 1.0f);
    const Matrix ones = Rows({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Product(ones, k_CancellingRows).At(0, 0), 1.0f);
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst)
{
    const Matrix scale = Diagonal(2, 2, 2, 1);
    const Matrix move = Translation(1, 0, 0);
    // p × (move × scale): moved to 2, then scaled to 4.
    EXPECT_EQ((Vector4(1, 0, 0, 1) * Product(move, scale)).x, 4.0f);
    EXPECT_EQ((Vector4(1, 0, 0, 1) * Product(scale, move)).x, 3.0f);

    const Matrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix b = Rows({2, 0, 1, 0, 0, 1, 0, -1, 3, 0, 0, 1, 0, 2, 1, 0});
    const Matrix expected = Rows({11, 10, 5, 1, 31, 22, 13, 1, 51, 34, 21, 1, 71, 46, 29, 1});
    EXPECT_TRUE(SameBits(Product(a, b), expected));

    // The output may be either input.
    Matrix aliasLeft = a;
    Matrix44::Multiply(aliasLeft, aliasLeft, b);
    EXPECT_TRUE(SameBits(aliasLeft, expected));
    Matrix aliasRight = b;
    Matrix44::Multiply(aliasRight, a, aliasRight);
    EXPECT_TRUE(SameBits(aliasRight, expected));
    Matrix square = a;
    Matrix44::Multiply(square, square, square);
    EXPECT_TRUE(SameBits(square, Product(a, a)));

    // In place: this = this × other.
    Matrix inPlace = a;
    inPlace.Multiply(b);
    EXPECT_TRUE(SameBits(inPlace, expected));
}

TEST(MatrixTest, TransposeSwapsRowsAndColumns)
{
    Matrix m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    m.Transpose();
    EXPECT_TRUE(SameBits(m, Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16})));
}

struct InvertCase
{
    const char* name;
    Matrix input;
    Matrix expected;
};

// The scalar inverse scales the adjugate by 1/det only when |det| >= 1e-5; below that the
// unscaled adjugate is the result. Powers of two keep every element exact (compared by value:
// the sign of a zero element is not part of the result).
TEST(MatrixTest, ScalarInverseAndItsSingularFallback)
{
    const float h = 0.0625f; // 2^-4
    const std::vector<InvertCase> cases = {
        {"identity", Matrix::Identity(), Matrix::Identity()},
        {"zero matrix stays zero", Matrix(), Matrix()},
        {"rigid motion", k_RigidMotion, Rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 7, 6, -5, 1})},
        {"general", k_General, Rows({0.5f, -0.5f, 0, 0, 0, 1, 0, 0, 0, -3, 1, 0, -2, 15, -6, 1})},
        {"det 2^-16 (above 1e-5) is inverted", Diagonal(h, h, h, h), Diagonal(16, 16, 16, 16)},
        {"negative det -2^-16 is inverted", Diagonal(-h, h, h, h), Diagonal(-16, 16, 16, 16)},
        {"det 2^-20 (below 1e-5) leaves the adjugate", Diagonal(h, h, h, h / 16),
         Diagonal(0x1p-16f, 0x1p-16f, 0x1p-16f, 0x1p-12f)},
        {"zero row leaves the adjugate", Diagonal(2, 3, 4, 0), Diagonal(0, 0, 0, 24)},
        {"zero row in a dense matrix", Rows({1, 2, 3, 4, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1, 0, 1}),
         Rows({0, 2, 0, 0, 0, -5, 0, 0, 0, -4, 0, 0, 0, 5, 0, 0})},
    };
    for (const auto& c : cases)
    {
        Matrix m = c.input;
        m.Invert();
        EXPECT_TRUE(Near(m, c.expected, 0.0f)) << c.name;
    }
}

TEST(MatrixTest, ScalarInverseOfDenseMatrices)
{
    for (const Matrix& m : {k_Projection, k_Dense})
    {
        Matrix inverse = m;
        inverse.Invert();
        EXPECT_TRUE(Near(Product(m, inverse), Matrix::Identity(), 1e-5f));
        EXPECT_TRUE(Near(Product(inverse, m), Matrix::Identity(), 1e-5f));
    }
}

// The SSE inverse uses the refined hardware reciprocal, so it agrees with the exact result to a
// few units in the last place rather than bit for bit.
TEST(MatrixTest, SimdInverse)
{
    const std::vector<InvertCase> cases = {
        {"identity", Matrix::Identity(), Matrix::Identity()},
        {"rigid motion", k_RigidMotion, Rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 7, 6, -5, 1})},
        {"general", k_General, Rows({0.5f, -0.5f, 0, 0, 0, 1, 0, 0, 0, -3, 1, 0, -2, 15, -6, 1})},
        {"tiny determinant is still inverted", Diagonal(0.0625f, 0.0625f, 0.0625f, 0.00390625f),
         Diagonal(16, 16, 16, 256)},
        {"diagonal", Diagonal(2, -4, 0.5f, 8), Diagonal(0.5f, -0.25f, 2, 0.125f)},
    };
    for (const auto& c : cases)
    {
        Matrix out;
        EXPECT_EQ(&Matrix44::Inverse(out, c.input), &out) << c.name;
        EXPECT_TRUE(Near(out, c.expected, 1e-6f)) << c.name;
    }
    for (const Matrix& m : {k_Projection, k_Dense})
    {
        Matrix simd;
        Matrix44::Inverse(simd, m);
        Matrix scalar = m;
        scalar.Invert();
        EXPECT_TRUE(Near(simd, scalar, 1e-5f));
        EXPECT_TRUE(Near(Product(m, simd), Matrix::Identity(), 1e-5f));
    }

    // In place.
    Matrix m = k_General;
    Matrix44::Inverse(m, m);
    EXPECT_TRUE(Near(m, Rows({0.5f, -0.5f, 0, 0, 0, 1, 0, 0, 0, -3, 1, 0, -2, 15, -6, 1}), 1e-6f));
}

TEST(MatrixTest, SimdInverseOfSingularMatrixIsNotFinite)
{
    for (const Matrix& m : {Matrix(), Diagonal(1, 1, 1, 0)})
    {
        Matrix out;
        Matrix44::Inverse(out, m);
        bool anyNonFinite = false;
        for (int i = 0; i < 16; ++i)
            anyNonFinite = anyNonFinite || !std::isfinite(out.At(i / 4, i % 4));
        EXPECT_TRUE(anyNonFinite) << Describe(out);
    }
}

TEST(MatrixTest, InverseTransposeIsTheTransposeOfTheInverse)
{
    Matrix expected = Rows({0.5f, -0.5f, 0, 0, 0, 1, 0, 0, 0, -3, 1, 0, -2, 15, -6, 1});
    expected.Transpose();
    EXPECT_TRUE(Near(InverseTranspose(k_General), expected, 1e-6f));
}

TEST(MatrixTest, TransformPointWithPerspectiveDivision)
{
    // w' = 0.5·z; the point's w of 1 picks up the translation row.
    const Matrix m = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 2, 0, 0, 0});
    struct Case
    {
        Vector3 p;
        Vector3 expected;
    };
    const std::vector<Case> cases = {
        {Vector3(2, 4, 8), Vector3(1.0f, 1.0f, 2.0f)},
        {Vector3(-2, 6, 2), Vector3(0.0f, 6.0f, 2.0f)},
        {Vector3(1, 1, 6), Vector3(1.0f, 1.0f / 3.0f, 2.0f)},
    };
    for (const auto& c : cases)
    {
        const Vector3 r = TransformPointProjected(c.p, m);
        EXPECT_EQ(r.x, c.expected.x) << c.p;
        EXPECT_EQ(r.y, c.expected.y) << c.p;
        EXPECT_EQ(r.z, c.expected.z) << c.p;
    }
    // An affine matrix keeps w = 1: a plain translation.
    const Vector3 moved = TransformPointProjected(Vector3(1, 2, 3), Translation(-1, 0.5f, 2));
    EXPECT_TRUE(moved.x == 0.0f && moved.y == 2.5f && moved.z == 5.0f);
    // w = 0 is not tested for.
    const Vector3 atEye = TransformPointProjected(Vector3(1, 1, 0), m);
    EXPECT_FALSE(std::isfinite(atEye.x));
}

TEST(MatrixTest, TransformPlaneKeepsPointsOnTheirSide)
{
    struct Case
    {
        const char* name;
        Vector4 plane;
        Matrix m;
        Vector4 expected;
    };
    const std::vector<Case> cases = {
        {"translated along its normal", Vector4(0, 1, 0, 0), Translation(0, 3, 0), Vector4(0, 1, 0, -3)},
        {"translated along the plane", Vector4(0, 1, 0, -2), Translation(5, 0, -5), Vector4(0, 1, 0, -2)},
        // Scaling moves the plane y = 1 to y = 2; the result is renormalised.
        {"scaled", Vector4(0, 1, 0, -1), Diagonal(2, 2, 2, 1), Vector4(0, 1, 0, -2)},
        {"rotated and moved", Vector4(1, 0, 0, -1), k_RigidMotion, Vector4(0, 0, -1, 6)},
        {"unnormalised input", Vector4(0, 0, 4, -8), Matrix::Identity(), Vector4(0, 0, 1, -2)},
    };
    for (const auto& c : cases)
    {
        const Vector4 viaMatrix = TransformPlane(c.plane, c.m, false);
        const Vector4 viaInverseTranspose = TransformPlane(c.plane, InverseTranspose(c.m), true);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR(viaMatrix[lane], c.expected[lane], 1e-5f) << c.name << " lane " << lane;
            EXPECT_NEAR(viaInverseTranspose[lane], c.expected[lane], 1e-5f) << c.name << " lane " << lane;
        }
    }
    // The flag is honoured: with true the matrix is used as given.
    const Vector4 asGiven = TransformPlane(Vector4(0, 1, 0, 0), Translation(0, 3, 0), true);
    EXPECT_TRUE(SameBits(asGiven, Vector4(0, 1, 0, 0)));
    // Divided by the length of (a, b, c) without a threshold.
    const Vector4 degenerate = TransformPlane(Vector4(0, 0, 0, 1), Matrix::Identity(), true);
    EXPECT_FALSE(std::isfinite(degenerate.w));
    EXPECT_TRUE(std::isnan(TransformPlane(Vector4(k_NaN, 0, 0, 1), Matrix::Identity(), true).x));
}
} // namespace

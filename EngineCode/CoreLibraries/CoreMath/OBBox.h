#pragma once
// A box given as the image of the cube [-1, 1]³ under a 4x4 matrix: an oriented box when the
// matrix is affine, a view volume when it is an inverse view-projection. Only the matrix is
// stored; corners and planes are derived on demand. Plain value, pure operations; a test without
// a given inverse computes one for that call.

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>

struct alignas(16) OBBox
{
    static constexpr uint32_t c_NumCorners = 8;
    static constexpr uint32_t c_NumEdges = 12;

    Matrix m_Matrix;

    OBBox() = default;
    explicit OBBox(const Matrix& m) : m_Matrix(m) {}

    // Cube corner idx (order: (-1,-1,-1), (1,-1,-1), (1,-1,1), (-1,-1,1), then the same with y = 1)
    // mapped by the matrix and divided by w. An index beyond 7 is reported through the assertion
    // handler and leaves `out` unchanged.
    void GetCorner(uint32_t idx, Vector3& out) const;
    // All eight corners with w = 1.
    void GetCorners(Vector4 (&out)[8]) const;
    // The two corners of edge idx: the bottom ring, the top ring, then the four verticals. An
    // index beyond 11 is reported and leaves the outputs unchanged.
    void GetEdge(uint32_t idx, Vector3& outA, Vector3& outB) const;
    // The six inward-facing planes of an affine box: -X, +X, -Y, +Y, -Z, +Z of the cube.
    void GetPlanes(Vector4 (&out)[6]) const;
    // Whether p maps into the closed cube. `inverse` is the matrix's inverse, or null.
    bool Contains(const Vector3& p, const Matrix* inverse = nullptr) const;
    // Whether the segment crosses one of the faces inside the box; a segment wholly inside gives
    // false.
    bool SegmentCrossesFaces(const Vector3& a, const Vector3& b) const;
};

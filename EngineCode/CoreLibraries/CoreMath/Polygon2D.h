#pragma once
// A small 2D geometry kit over polygons stored as an ordered vector of Point (the closing edge
// runs from the last vertex to the first): incremental convex hulls, convex intersection,
// containment with a tolerance band, rectangle overlap, simplification, area, centroid, bounds,
// transformation, a file form, and ear-clipping triangulation of XZ-plane outlines.
//
// Orientation: the convex routines expect counter-clockwise order with y up, in which every turn
// of a convex polygon is negative and a positive Side value puts a point outside an edge.
// Polygon2D is a plain value owning its vector; one thread uses an object at a time.

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class Polygon2D
{
public:
    Polygon2D() = default;
    explicit Polygon2D(std::vector<Point> points) : m_Points(std::move(points)) {}

    const std::vector<Point>& GetPoints() const { return m_Points; }
    int32_t GetCount() const { return static_cast<int32_t>(m_Points.size()); }
    // Element i modulo the count (negative indices wrap backwards). The polygon must not be empty.
    const Point& GetVertex(int32_t i) const { return m_Points[Wrap(i)]; }
    void Clear() { m_Points.clear(); }

    void Add(const Point& point) { m_Points.push_back(point); }
    // Inserts before element index modulo the count; into an empty polygon it appends.
    void Insert(int32_t index, const Point& point);
    // Erases element index modulo the count; nothing happens on an empty polygon.
    void Remove(int32_t index);
    // Erases up to `count` elements from index modulo the count (not wrapping past the end); a
    // count covering the whole polygon clears it.
    void RemoveRange(int32_t index, int32_t count);
    void Translate(float dx, float dy);
    // Each vertex as (x, y, 0, 1) × m, divided by w.
    void Transform(const Matrix& m);

    // Signed shoelace area, positive for counter-clockwise order.
    float GetArea() const;
    // The mean of the vertices (not the area centroid); (0, 0) for an empty polygon.
    Point GetCentroid() const;
    // (min x, min y, width, height); (0, 0, 0, 0) for an empty polygon.
    RectArea GetBounds() const;
    // Minimum and maximum of vertex·axis; nothing is written for an empty polygon.
    void ProjectOntoAxis(const Point& axis, float& outMin, float& outMax) const;
    // False as soon as a vertex turns the wrong way (positive turn); true below three vertices.
    bool IsConvex() const;
    // Every vertex in the rectangle (bounds included); true for an empty polygon.
    bool IsInsideRect(const RectArea& rect) const;
    // Whether the point lies beyond some edge by more than `distance`.
    bool IsOutsideBy(const Point& point, float distance) const;
    // Winding-number containment; a point within `tolerance` of an edge counts as inside.
    bool Contains(const Point& point, float tolerance) const;
    bool Overlaps(const RectArea& rect) const;
    // The first and last vertices of the run of edges visible from `point` (convex polygons).
    bool GetTangentPoints(const Point& point, Point& outFirst, Point& outSecond) const;

    // Adds `point` to the convex hull held in this polygon; false when it is already inside (within
    // `tolerance`) or no place for it is found.
    bool AddToConvexHull(const Point& point, float tolerance);
    // This polygon becomes the intersection of the convex polygons a and b (either may be this).
    void SetToIntersection(const Polygon2D& a, const Polygon2D& b);
    // Removes vertices with zero or positive turn until none is left.
    void MakeConvex();
    // Removes vertices closer than `distance` to their predecessor or to the line through their
    // neighbours; returns how many were removed.
    int32_t SimplifyByDistance(float distance);
    // Removes vertices where the direction turns by less than `angle` radians; returns the count.
    int32_t SimplifyByAngle(float angle);

    // File form: a 32-bit unsigned count and count × (x, y) 32-bit floats, little-endian. Load
    // fails (and leaves the polygon unchanged) when the file cannot be opened, is shorter than its
    // count says, or a read fails.
    bool Save(const std::string& path) const;
    bool Load(const std::string& path);

private:
    size_t Wrap(int32_t i) const;
    // The turn at vertex i: negative for a convex corner in counter-clockwise order.
    float Turn(int32_t i) const;
    // The first (f) and last (l) index of the run of edges that `point` lies outside of.
    void VisibilityWalk(const Point& point, int32_t& outFirst, int32_t& outLast) const;

    std::vector<Point> m_Points;
};

// side(p; a, b) / |b - a|.
float SignedDistanceToLine(const Point& p, const Point& a, const Point& b);
// (p.y - b.y)·(a.x - b.x) - (p.x - b.x)·(a.y - b.y): positive when p lies outside (right of) the
// counter-clockwise edge a -> b.
float Side(const Point& p, const Point& a, const Point& b);
// Counter-clockwise triangle a, b, c; the boundary counts as inside.
bool PointInTriangle2D(const Point& a, const Point& b, const Point& c, const Point& p);
// Whether the segment a-b touches the rectangle (an endpoint inside or a crossed edge).
bool RectSegmentOverlap(const RectArea& rect, const Point& a, const Point& b);
// Ear clipping of the outline `points` over their x and z coordinates. Appends three points per
// triangle to outTriangles in the winding of the input. False (nothing appended) for fewer than
// three points or when no ear is found (self-intersecting or degenerate outlines).
bool Triangulate(const std::vector<Vector3>& points, std::vector<Vector3>& outTriangles);

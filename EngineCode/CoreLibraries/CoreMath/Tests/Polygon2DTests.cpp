#include "EngineCode/CoreLibraries/CoreMath/Polygon2D.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace
{
// Counter-clockwise unit square.
Polygon2D Square()
{
    return Polygon2D({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

bool HasVertex(const Polygon2D& polygon, const Point& p)
{
    return std::any_of(polygon.GetPoints().begin(), polygon.GetPoints().end(),
                       [&](const Point& v) { return std::fabs(v.x - p.x) < 1e-5f && std::fabs(v.y - p.y) < 1e-5f; });
}
} // namespace

TEST(Polygon2DTest, EditingWrapsIndices)
{
    Polygon2D p = Square();
    EXPECT_EQ(p.GetVertex(-1).y, 1.0f);
    EXPECT_EQ(p.GetVertex(5).x, 1.0f);
    p.Insert(5, Point(0.5f, -1)); // before element 1
    EXPECT_EQ(p.GetPoints()[1].y, -1.0f);
    p.Remove(-4); // element 1 again
    EXPECT_EQ(p.GetCount(), 4);
    EXPECT_EQ(p.GetPoints()[1].x, 1.0f);
    p.RemoveRange(2, 2);
    EXPECT_EQ(p.GetCount(), 2);
    p.RemoveRange(0, 2);
    EXPECT_EQ(p.GetCount(), 0);

    // Editing an empty polygon by index neither divides by zero nor writes out of range.
    Polygon2D empty;
    empty.Remove(3);
    empty.RemoveRange(0, 5);
    empty.Insert(7, Point(2, 3));
    ASSERT_EQ(empty.GetCount(), 1);
    EXPECT_EQ(empty.GetVertex(0).x, 2.0f);
}

TEST(Polygon2DTest, Measures)
{
    struct Case
    {
        const char* name;
        Polygon2D polygon;
        float area;
        RectArea bounds;
        bool convex;
    };
    const Case cases[] = {
        {"ccw square", Square(), 1, {0, 0, 1, 1}, true},
        {"cw square", Polygon2D({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), -1, {0, 0, 1, 1}, false},
        {"L shape", Polygon2D({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 3, {0, 0, 2, 2}, false},
        {"triangle", Polygon2D({{-1, -1}, {3, -1}, {-1, 2}}), 6, {-1, -1, 4, 3}, true},
        {"empty", Polygon2D(), 0, {0, 0, 0, 0}, true},
        {"two points", Polygon2D({{1, 1}, {2, 3}}), 0, {1, 1, 1, 2}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.polygon.GetArea(), c.area);
        const RectArea b = c.polygon.GetBounds();
        EXPECT_EQ(b.x, c.bounds.x);
        EXPECT_EQ(b.y, c.bounds.y);
        EXPECT_EQ(b.width, c.bounds.width);
        EXPECT_EQ(b.height, c.bounds.height);
        EXPECT_EQ(c.polygon.IsConvex(), c.convex);
    }
    // The centroid is the vertex mean, not the area centroid.
    const Polygon2D lopsided({{0, 0}, {1, 0}, {1, 1}, {0.9f, 1}, {0.8f, 1}, {0, 1}});
    EXPECT_NEAR(lopsided.GetCentroid().x, 3.7f / 6, 1e-6f);

    float lo = 99, hi = 99;
    Polygon2D().ProjectOntoAxis(Point(1, 0), lo, hi);
    EXPECT_EQ(lo, 99.0f);
    Square().ProjectOntoAxis(Point(2, 1), lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 3.0f);
}

TEST(Polygon2DTest, ContainmentAndDistanceOutside)
{
    const Polygon2D square = Square();
    struct Case
    {
        const char* name;
        Point p;
        bool contains;
        bool outsideByHalf;
    };
    const Case cases[] = {
        {"centre", {0.5f, 0.5f}, true, false},
        {"within tolerance outside an edge", {1.05f, 0.5f}, true, false},
        {"beyond the tolerance", {1.2f, 0.5f}, false, false},
        {"far outside", {2, 0.5f}, false, true},
        {"beside the corner band", {1.05f, 1.2f}, false, false},
        {"below", {0.5f, -0.7f}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(square.Contains(c.p, 0.1f), c.contains);
        EXPECT_EQ(square.IsOutsideBy(c.p, 0.5f), c.outsideByHalf);
    }
    EXPECT_FALSE(Polygon2D().Contains(Point(0, 0), 1.0f));
    EXPECT_FALSE(Polygon2D().IsOutsideBy(Point(5, 5), 0.0f));

    // The winding number handles concave outlines: the notch of the L is outside.
    const Polygon2D ell({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    EXPECT_TRUE(ell.Contains(Point(0.5f, 1.5f), 0.0f));
    EXPECT_FALSE(ell.Contains(Point(1.5f, 1.5f), 0.0f));
}

TEST(Polygon2DTest, RectangleTests)
{
    const Polygon2D square = Square();
    struct Case
    {
        const char* name;
        RectArea rect;
        bool overlaps;
        bool squareInside;
    };
    const Case cases[] = {
        {"around", {-1, -1, 3, 3}, true, true},
        {"inside the square", {0.25f, 0.25f, 0.5f, 0.5f}, true, false},
        {"crossing an edge", {0.5f, -1, 0.1f, 3}, true, false},
        {"apart", {2, 2, 1, 1}, false, false},
        {"touching at a corner", {1, 1, 1, 1}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(square.Overlaps(c.rect), c.overlaps);
        EXPECT_EQ(square.IsInsideRect(c.rect), c.squareInside);
    }
    EXPECT_FALSE(Polygon2D().Overlaps(RectArea(0, 0, 1, 1)));
    EXPECT_TRUE(Polygon2D().IsInsideRect(RectArea(0, 0, 1, 1)));
    EXPECT_FALSE(Polygon2D({{5, 5}}).Overlaps(RectArea(0, 0, 1, 1)));

    EXPECT_TRUE(RectSegmentOverlap(RectArea(0, 0, 1, 1), Point(-1, 0.5f), Point(2, 0.5f)));
    EXPECT_FALSE(RectSegmentOverlap(RectArea(0, 0, 1, 1), Point(-1, 2), Point(2, 2)));
}

TEST(Polygon2DTest, ConvexHullGrowsInAnyOrder)
{
    const Point corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 2, 1, 3}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    for (const auto& order : orders)
    {
        Polygon2D hull;
        for (int i : order)
            EXPECT_TRUE(hull.AddToConvexHull(corners[i], 1e-5f));
        EXPECT_FALSE(hull.AddToConvexHull(Point(0.5f, 0.5f), 1e-5f));
        ASSERT_EQ(hull.GetCount(), 4);
        for (const Point& corner : corners)
            EXPECT_TRUE(HasVertex(hull, corner));
        EXPECT_FLOAT_EQ(std::fabs(hull.GetArea()), 1.0f);
    }

    Polygon2D single;
    single.AddToConvexHull(Point(1, 1), 1e-5f);
    EXPECT_FALSE(single.AddToConvexHull(Point(1.001f, 1), 1e-5f)); // within 1e-5 squared
    EXPECT_EQ(single.GetCount(), 1);

    // A point beyond one edge replaces nothing; beyond a corner it swallows that corner.
    Polygon2D square = Square();
    EXPECT_TRUE(square.AddToConvexHull(Point(2, 0.5f), 1e-5f));
    EXPECT_EQ(square.GetCount(), 5);
    EXPECT_TRUE(square.IsConvex());
    Polygon2D corner = Square();
    EXPECT_TRUE(corner.AddToConvexHull(Point(2, 2), 1e-5f));
    EXPECT_EQ(corner.GetCount(), 4);
    EXPECT_FALSE(HasVertex(corner, Point(1, 1)));
    EXPECT_TRUE(HasVertex(corner, Point(2, 2)));
    // The visible run wraps past the first vertex.
    Polygon2D wrap = Square();
    EXPECT_TRUE(wrap.AddToConvexHull(Point(-1, -1), 1e-5f));
    EXPECT_EQ(wrap.GetCount(), 4);
    EXPECT_FALSE(HasVertex(wrap, Point(0, 0)));
    EXPECT_TRUE(wrap.IsConvex());

    Point first, second;
    EXPECT_TRUE(Square().GetTangentPoints(Point(2, 0.5f), first, second));
    EXPECT_EQ(first.x, 1.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(second.y, 1.0f);
    EXPECT_FALSE(Polygon2D().GetTangentPoints(Point(0, 0), first, second));
    EXPECT_TRUE(Polygon2D({{3, 4}}).GetTangentPoints(Point(0, 0), first, second));
    EXPECT_EQ(second.y, 4.0f);
}

TEST(Polygon2DTest, IntersectionOfConvexPolygons)
{
    Polygon2D shifted = Square();
    shifted.Translate(0.5f, 0.5f);
    Polygon2D result;
    result.SetToIntersection(Square(), shifted);
    EXPECT_EQ(result.GetCount(), 4);
    EXPECT_NEAR(std::fabs(result.GetArea()), 0.25f, 1e-5f);
    EXPECT_TRUE(HasVertex(result, Point(0.5f, 0.5f)));
    EXPECT_TRUE(HasVertex(result, Point(1, 1)));

    // Into one of its own inputs.
    Polygon2D self = Square();
    self.SetToIntersection(self, shifted);
    EXPECT_NEAR(std::fabs(self.GetArea()), 0.25f, 1e-5f);

    Polygon2D far = Square();
    far.Translate(5, 5);
    result.SetToIntersection(Square(), far);
    EXPECT_EQ(result.GetCount(), 0);
}

TEST(Polygon2DTest, MakeConvexAndSimplify)
{
    Polygon2D ell({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    ell.MakeConvex();
    EXPECT_TRUE(ell.IsConvex());
    EXPECT_FALSE(HasVertex(ell, Point(1, 1)));
    Polygon2D collinear({{0, 0}, {1, 0}, {2, 0}, {2, 2}});
    collinear.MakeConvex();
    EXPECT_FALSE(HasVertex(collinear, Point(1, 0)));

    Polygon2D midEdge({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(midEdge.SimplifyByDistance(0.01f), 1);
    EXPECT_EQ(midEdge.GetCount(), 4);
    EXPECT_FALSE(HasVertex(midEdge, Point(1, 0)));

    const auto kinked = [](float degrees)
    {
        const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
        // A square whose bottom edge bends by `degrees` at (1, 0).
        return Polygon2D({{0, 0}, {1, 0}, {1 + std::cos(radians), std::sin(radians)}, {2, 3}, {0, 3}});
    };
    struct Case
    {
        float turn;
        int32_t removed;
    };
    const Case cases[] = {{5, 1}, {45, 0}};
    for (const Case& c : cases)
    {
        Polygon2D p = kinked(c.turn);
        EXPECT_EQ(p.SimplifyByAngle(10.0f * std::numbers::pi_v<float> / 180.0f), c.removed) << c.turn;
    }
}

TEST(Polygon2DTest, TransformAndFreeFunctions)
{
    Polygon2D p = Square();
    const Matrix m(Vector4(0, 1, 0, 0), Vector4(-1, 0, 0, 0), Vector4(0, 0, 1, 0), Vector4(5, 0, 0, 1));
    p.Transform(m);
    EXPECT_FLOAT_EQ(p.GetVertex(1).x, 5.0f);
    EXPECT_FLOAT_EQ(p.GetVertex(1).y, 1.0f);

    EXPECT_FLOAT_EQ(Side(Point(0.5f, -2), Point(0, 0), Point(1, 0)), 2.0f);
    EXPECT_FLOAT_EQ(SignedDistanceToLine(Point(0.5f, -2), Point(0, 0), Point(4, 0)), 2.0f);
    EXPECT_TRUE(PointInTriangle2D(Point(0, 0), Point(1, 0), Point(0, 1), Point(0.5f, 0)));
    EXPECT_FALSE(PointInTriangle2D(Point(0, 0), Point(1, 0), Point(0, 1), Point(0.6f, 0.6f)));
}

TEST(Polygon2DTest, TriangulateInTheXZPlane)
{
    const std::vector<Vector3> ccw = {{0, 5, 0}, {1, 5, 0}, {1, 5, 1}, {0, 5, 1}};
    std::vector<Vector3> cw(ccw.rbegin(), ccw.rend());

    std::vector<Vector3> fromCcw = {Vector3(9, 9, 9)}; // output is appended
    ASSERT_TRUE(Triangulate(ccw, fromCcw));
    ASSERT_EQ(fromCcw.size(), 7u);
    EXPECT_EQ(fromCcw[0].x, 9.0f);
    std::vector<Vector3> fromCw;
    ASSERT_TRUE(Triangulate(cw, fromCw));
    ASSERT_EQ(fromCw.size(), 6u);
    // The clockwise outline gives the same triangles in reverse order and winding.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(fromCw[i], fromCcw[6 - i]) << i;

    const std::vector<Vector3> ell = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}};
    std::vector<Vector3> triangles;
    ASSERT_TRUE(Triangulate(ell, triangles));
    ASSERT_EQ(triangles.size(), 12u);
    float area = 0;
    for (size_t i = 0; i < triangles.size(); i += 3)
    {
        const Vector3 e1 = triangles[i + 1] - triangles[i];
        const Vector3 e2 = triangles[i + 2] - triangles[i];
        area += 0.5f * (e1.z * e2.x - e1.x * e2.z);
    }
    EXPECT_FLOAT_EQ(std::fabs(area), 3.0f);

    std::vector<Vector3> none;
    EXPECT_FALSE(Triangulate({{0, 0, 0}, {1, 0, 0}}, none));
    // All points on one line: no ear is ever found.
    EXPECT_FALSE(Triangulate({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, none));
    EXPECT_TRUE(none.empty());
}

TEST(Polygon2DTest, FileRoundTripAndDamagedFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/poly.bin";
    const Polygon2D original({{0.1f, -2.5f}, {3.25f, 1e-8f}, {-7, 1e30f}});
    ASSERT_TRUE(original.Save(path));
    Polygon2D loaded;
    ASSERT_TRUE(loaded.Load(path));
    ASSERT_EQ(loaded.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.GetVertex(i).x, original.GetVertex(i).x);
        EXPECT_EQ(loaded.GetVertex(i).y, original.GetVertex(i).y);
    }
    const std::string bytes = testsupport::ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 4u + 3 * 8);
    EXPECT_EQ(bytes[0], 3); // little-endian count

    struct Case
    {
        const char* name;
        std::string content;
    };
    const Case damaged[] = {
        {"empty file", std::string()},
        {"short count", std::string("\x02\x00", 2)},
        {"count beyond the data", bytes.substr(0, bytes.size() - 1)},
        {"huge count", std::string("\xff\xff\xff\xff", 4) + bytes.substr(4)},
    };
    for (const Case& c : damaged)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        Polygon2D target = Square();
        EXPECT_FALSE(target.Load(path));
        EXPECT_EQ(target.GetCount(), 4); // left as it was
    }
    EXPECT_FALSE(loaded.Load(dir.Path() + "/missing.bin"));
    EXPECT_FALSE(original.Save(dir.Path() + "/no/such/dir/poly.bin"));

    // An empty polygon round-trips too.
    ASSERT_TRUE(Polygon2D().Save(path));
    Polygon2D emptyLoaded = Square();
    EXPECT_TRUE(emptyLoaded.Load(path));
    EXPECT_EQ(emptyLoaded.GetCount(), 0);
}

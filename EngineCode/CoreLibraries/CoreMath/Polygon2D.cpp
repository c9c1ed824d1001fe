#include "EngineCode/CoreLibraries/CoreMath/Polygon2D.h"

#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr float k_HullDuplicateDistanceSquared = 1e-5f;
constexpr float k_IntersectionContainsTolerance = 1e-7f;
constexpr float k_IntersectionHullTolerance = 1e-5f;
constexpr float k_CrossingDenominator = 1e-5f;
constexpr float k_OverlapContainsTolerance = 1e-7f;
constexpr float k_EarThreshold = 1e-10f;

Point Sub(const Point& a, const Point& b)
{
    return Point(a.x - b.x, a.y - b.y);
}

float Cross2(const Point& u, const Point& v)
{
    return u.x * v.y - u.y * v.x;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

size_t Polygon2D::Wrap(int32_t i) const
{
    const int32_t n = GetCount();
    return static_cast<size_t>(((i % n) + n) % n);
}

float Polygon2D::Turn(int32_t i) const
{
    const Point& u = GetVertex(i - 1);
    const Point& v = GetVertex(i);
    const Point& w = GetVertex(i + 1);
    return (w.y - v.y) * (u.x - v.x) - (w.x - v.x) * (u.y - v.y);
}

void Polygon2D::Insert(int32_t index, const Point& point)
{
    // An empty polygon has no position to take the index modulo; the point simply starts it.
    if (m_Points.empty())
    {
        m_Points.push_back(point);
        return;
    }
    m_Points.insert(m_Points.begin() + static_cast<std::ptrdiff_t>(Wrap(index)), point);
}

void Polygon2D::Remove(int32_t index)
{
    if (m_Points.empty())
        return;
    m_Points.erase(m_Points.begin() + static_cast<std::ptrdiff_t>(Wrap(index)));
}

void Polygon2D::RemoveRange(int32_t index, int32_t count)
{
    if (m_Points.empty() || count <= 0)
        return;
    if (count >= GetCount())
    {
        m_Points.clear();
        return;
    }
    const size_t start = Wrap(index);
    const size_t end = std::min(m_Points.size(), start + static_cast<size_t>(count));
    m_Points.erase(m_Points.begin() + static_cast<std::ptrdiff_t>(start),
                   m_Points.begin() + static_cast<std::ptrdiff_t>(end));
}

void Polygon2D::Translate(float dx, float dy)
{
    for (Point& p : m_Points)
        p += Point(dx, dy);
}

void Polygon2D::Transform(const Matrix& m)
{
    for (Point& p : m_Points)
    {
        const Vector4 t = Vector4(p.x, p.y, 0.0f, 1.0f) * m;
        const float reciprocal = 1.0f / t.w;
        p = Point(t.x * reciprocal, t.y * reciprocal);
    }
}

float Polygon2D::GetArea() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < GetCount(); ++i)
        sum += GetVertex(i + 1).x * (GetVertex(i + 2).y - GetVertex(i).y);
    return 0.5f * sum;
}

Point Polygon2D::GetCentroid() const
{
    Point sum;
    for (const Point& p : m_Points)
        sum += p;
    if (!m_Points.empty())
        sum *= 1.0f / static_cast<float>(m_Points.size());
    return sum;
}

RectArea Polygon2D::GetBounds() const
{
    if (m_Points.empty())
        return RectArea(0.0f, 0.0f, 0.0f, 0.0f);
    Point lo = m_Points.front();
    Point hi = lo;
    for (const Point& p : m_Points)
    {
        lo = Point(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = Point(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    return RectArea(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

void Polygon2D::ProjectOntoAxis(const Point& axis, float& outMin, float& outMax) const
{
    if (m_Points.empty())
        return;
    outMin = outMax = Dot(m_Points.front(), axis);
    for (const Point& p : m_Points)
    {
        const float d = Dot(p, axis);
        outMin = std::min(outMin, d);
        outMax = std::max(outMax, d);
    }
}

bool Polygon2D::IsConvex() const
{
    if (m_Points.size() < 3)
        return true;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        if (Turn(i) > 0.0f)
            return false;
    }
    return true;
}

bool Polygon2D::IsInsideRect(const RectArea& rect) const
{
    return std::all_of(m_Points.begin(), m_Points.end(), [&](const Point& p) { return rect.Contains(p); });
}

bool Polygon2D::IsOutsideBy(const Point& point, float distance) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        const Point& a = GetVertex(i);
        const Point& b = GetVertex(i + 1);
        const float side = Side(point, a, b);
        if (side > 0.0f && distance * distance < side * side / LengthSquared(Sub(b, a)))
            return true;
    }
    return false;
}

bool Polygon2D::Contains(const Point& p, float tolerance) const
{
    int32_t winding = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        const Point& a = GetVertex(i);
        const Point& b = GetVertex(i + 1);
        const Point e = Sub(b, a);
        const float h = (a.x - b.x) * (p.y - b.y) - (a.y - b.y) * (p.x - b.x);
        if (tolerance * tolerance * LengthSquared(e) > h * h && -tolerance <= Dot(Sub(p, a), e) &&
            tolerance >= Dot(Sub(p, b), e))
            return true;
        if (a.y <= p.y)
        {
            if (p.y < b.y && h > 0.0f)
                ++winding;
        }
        else if (b.y <= p.y && h < 0.0f)
        {
            --winding;
        }
    }
    return winding != 0;
}

bool Polygon2D::Overlaps(const RectArea& rect) const
{
    if (m_Points.empty())
        return false;
    for (const Point& p : m_Points)
    {
        if (rect.Contains(p))
            return true;
    }
    const Point corners[4] = {Point(rect.x, rect.y), Point(rect.x, rect.y + rect.height),
                              Point(rect.x + rect.width, rect.y), Point(rect.x + rect.width, rect.y + rect.height)};
    for (const Point& corner : corners)
    {
        if (Contains(corner, k_OverlapContainsTolerance))
            return true;
    }
    if (m_Points.size() == 1)
        return false;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        if (RectSegmentOverlap(rect, GetVertex(i), GetVertex(i + 1)))
            return true;
    }
    return false;
}

void Polygon2D::VisibilityWalk(const Point& point, int32_t& outFirst, int32_t& outLast) const
{
    int32_t first = -1;
    int32_t last = -1;
    bool inVisibleRun = false;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        if (Side(point, GetVertex(i), GetVertex(i + 1)) > 0.0f)
        {
            if (!inVisibleRun || first == -1)
            {
                if (last < i)
                    first = i;
                inVisibleRun = true;
            }
        }
        else if (inVisibleRun)
        {
            last = i;
            inVisibleRun = false;
        }
    }
    if (last == -1)
        last = 0;
    outFirst = first;
    outLast = last;
}

bool Polygon2D::GetTangentPoints(const Point& point, Point& outFirst, Point& outSecond) const
{
    if (m_Points.empty())
        return false;
    if (m_Points.size() == 1)
    {
        outFirst = outSecond = m_Points.front();
        return true;
    }
    int32_t first, last;
    VisibilityWalk(point, first, last);
    if (first != -1)
        outFirst = GetVertex(first);
    if (last != -1)
        outSecond = GetVertex(last);
    return first != -1;
}

bool Polygon2D::AddToConvexHull(const Point& point, float tolerance)
{
    if (m_Points.empty())
    {
        m_Points.push_back(point);
        return true;
    }
    if (m_Points.size() == 1)
    {
        if (LengthSquared(Sub(point, m_Points.front())) > k_HullDuplicateDistanceSquared)
        {
            m_Points.push_back(point);
            return true;
        }
        return false;
    }
    if (Contains(point, tolerance))
        return false;
    if (m_Points.size() == 2)
    {
        if (Side(point, m_Points[0], m_Points[1]) > 0.0f)
            m_Points.insert(m_Points.begin() + 1, point);
        else
            m_Points.push_back(point);
        return true;
    }

    int32_t first, last;
    VisibilityWalk(point, first, last);
    if (first == -1 || last == -1)
        return false;
    int32_t insertAt = first + 1;
    if (first < last)
    {
        m_Points.erase(m_Points.begin() + first + 1, m_Points.begin() + last);
    }
    else
    {
        m_Points.erase(m_Points.begin() + first + 1, m_Points.end());
        m_Points.erase(m_Points.begin(), m_Points.begin() + last);
        insertAt = 0;
    }
    m_Points.insert(m_Points.begin() + insertAt, point);
    return true;
}

void Polygon2D::SetToIntersection(const Polygon2D& inA, const Polygon2D& inB)
{
    // Copies, because either input may be this polygon.
    const Polygon2D a = inA;
    const Polygon2D b = inB;
    m_Points.clear();
    for (const Point& p : a.m_Points)
    {
        if (b.Contains(p, k_IntersectionContainsTolerance))
            AddToConvexHull(p, k_IntersectionHullTolerance);
    }
    for (const Point& p : b.m_Points)
    {
        if (a.Contains(p, k_IntersectionContainsTolerance))
            AddToConvexHull(p, k_IntersectionHullTolerance);
    }
    for (int32_t i = 0; i < a.GetCount(); ++i)
    {
        const Point& a0 = a.GetVertex(i);
        const Point c = Sub(a.GetVertex(i + 1), a0);
        for (int32_t j = 0; j < b.GetCount(); ++j)
        {
            const Point& b0 = b.GetVertex(j);
            const Point e = Sub(b.GetVertex(j + 1), b0);
            const float g = c.y * e.x - c.x * e.y;
            if (!(std::fabs(g) > k_CrossingDenominator))
                continue;
            const Point w = Sub(a0, b0);
            const float s = (w.x * e.y - w.y * e.x) / g;
            const float t = (w.x * c.y - w.y * c.x) / g;
            if (0.0f <= s && s <= 1.0f && 0.0f <= t && t <= 1.0f)
                AddToConvexHull(Point(a0.x + c.x * s, a0.y + c.y * s), k_IntersectionHullTolerance);
        }
    }
}

void Polygon2D::MakeConvex()
{
    bool removed = true;
    while (removed && !m_Points.empty())
    {
        removed = false;
        for (int32_t j = 0; j < GetCount(); ++j)
        {
            if (Turn(j) >= 0.0f)
            {
                Remove(j);
                removed = true;
            }
        }
    }
}

int32_t Polygon2D::SimplifyByDistance(float distance)
{
    int32_t removed = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        const Point q = GetVertex(i);
        const Point r = GetVertex(i + 1);
        const Point s = GetVertex(i + 2);
        const float lineDistance =
            std::fabs(((r.y - s.y) * (q.x - s.x) - (r.x - s.x) * (q.y - s.y)) / Length(Sub(s, q)));
        if (Length(Sub(q, r)) < distance || lineDistance < distance)
        {
            Remove(i + 1);
            ++removed;
        }
    }
    return removed;
}

int32_t Polygon2D::SimplifyByAngle(float angle)
{
    const float c = std::cos(angle);
    int32_t removed = 0;
    int32_t i = 0;
    while (i < GetCount())
    {
        const Point q = GetVertex(i);
        const Point r = GetVertex(i + 1);
        const Point s = GetVertex(i + 2);
        const Vector4 in = Normalise(Vector4(r.x - q.x, r.y - q.y, 0.0f, 0.0f));
        const Vector4 out = Normalise(Vector4(s.x - r.x, s.y - r.y, 0.0f, 0.0f));
        if (Dot3(in, out) > c)
        {
            Remove(i + 1);
            ++removed;
        }
        else
        {
            ++i;
        }
    }
    return removed;
}

bool Polygon2D::Save(const std::string& path) const
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    const uint32_t count = static_cast<uint32_t>(m_Points.size());
    bool ok = std::fwrite(&count, sizeof(count), 1, file.get()) == 1;
    for (const Point& p : m_Points)
    {
        const float xy[2] = {p.x, p.y};
        ok = ok && std::fwrite(xy, sizeof(float), 2, file.get()) == 2;
    }
    return std::fclose(file.release()) == 0 && ok;
}

bool Polygon2D::Load(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    uint32_t count = 0;
    if (std::fread(&count, sizeof(count), 1, file.get()) != 1)
        return false;
    // The count comes from outside: it must fit in the bytes the file still holds before
    // anything is allocated for it.
    const long dataStart = std::ftell(file.get());
    if (dataStart < 0 || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long fileEnd = std::ftell(file.get());
    if (fileEnd < dataStart || std::fseek(file.get(), dataStart, SEEK_SET) != 0)
        return false;
    const uint64_t bytesLeft = static_cast<uint64_t>(fileEnd - dataStart);
    if (static_cast<uint64_t>(count) * 2 * sizeof(float) > bytesLeft)
        return false;

    std::vector<float> values(static_cast<size_t>(count) * 2);
    if (count != 0 && std::fread(values.data(), sizeof(float), values.size(), file.get()) != values.size())
        return false;
    std::vector<Point> points(count);
    for (uint32_t i = 0; i < count; ++i)
        points[i] = Point(values[i * 2], values[i * 2 + 1]);
    m_Points = std::move(points);
    return true;
}

float Side(const Point& p, const Point& a, const Point& b)
{
    return (p.y - b.y) * (a.x - b.x) - (p.x - b.x) * (a.y - b.y);
}

float SignedDistanceToLine(const Point& p, const Point& a, const Point& b)
{
    return Side(p, a, b) / Length(Sub(b, a));
}

bool PointInTriangle2D(const Point& a, const Point& b, const Point& c, const Point& p)
{
    return Cross2(Sub(b, a), Sub(p, a)) >= 0.0f && Cross2(Sub(c, b), Sub(p, b)) >= 0.0f &&
           Cross2(Sub(a, c), Sub(p, c)) >= 0.0f;
}

bool RectSegmentOverlap(const RectArea& rect, const Point& a, const Point& b)
{
    if (rect.Contains(a) || rect.Contains(b))
        return true;
    const Point c00(rect.x, rect.y);
    const Point c01(rect.x, rect.y + rect.height);
    const Point c10(rect.x + rect.width, rect.y);
    const Point c11(rect.x + rect.width, rect.y + rect.height);
    return SegmentsIntersect2D(a, b, c00, c10, nullptr, nullptr) ||
           SegmentsIntersect2D(a, b, c10, c11, nullptr, nullptr) ||
           SegmentsIntersect2D(a, b, c11, c01, nullptr, nullptr) ||
           SegmentsIntersect2D(a, b, c01, c00, nullptr, nullptr);
}

namespace
{
// cross(u, v) over x and z: u.x·v.z - u.z·v.x.
float CrossXZ(const Vector3& u, const Vector3& v)
{
    return u.x * v.z - u.z * v.x;
}

bool InsideTriangleXZ(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p)
{
    return CrossXZ(b - a, p - a) >= 0.0f && CrossXZ(c - b, p - b) >= 0.0f && CrossXZ(a - c, p - c) >= 0.0f;
}
} // namespace

bool Triangulate(const std::vector<Vector3>& points, std::vector<Vector3>& outTriangles)
{
    const int32_t n = static_cast<int32_t>(points.size());
    if (n < 3)
        return false;

    float area = 0.0f;
    for (int32_t p = n - 1, q = 0; q < n; p = q++)
        area += points[p].x * points[q].z - points[q].x * points[p].z;
    area *= 0.5f;

    std::vector<int32_t> V(n);
    for (int32_t i = 0; i < n; ++i)
        V[i] = area > 0.0f ? i : n - 1 - i;

    std::vector<Vector3> produced;
    int32_t m = n;
    int32_t counter = 2 * m;
    int32_t v = m - 1;
    while (m > 2)
    {
        if (counter < 1)
            return false;
        int32_t u = v;
        if (u >= m)
            u = 0;
        v = u + 1;
        if (v >= m)
            v = 0;
        int32_t w = v + 1;
        if (w >= m)
            w = 0;

        const Vector3& A = points[V[u]];
        const Vector3& B = points[V[v]];
        const Vector3& C = points[V[w]];
        bool isEar = (C.z - A.z) * (B.x - A.x) - (C.x - A.x) * (B.z - A.z) >= k_EarThreshold;
        for (int32_t k = 0; isEar && k < m; ++k)
        {
            if (k == u || k == v || k == w)
                continue;
            if (InsideTriangleXZ(A, B, C, points[V[k]]))
                isEar = false;
        }
        if (isEar)
        {
            produced.push_back(A);
            produced.push_back(B);
            produced.push_back(C);
            V.erase(V.begin() + v);
            --m;
            counter = 2 * m;
        }
        else
        {
            --counter;
        }
    }
    if (!(area > 0.0f))
        std::reverse(produced.begin(), produced.end());
    outTriangles.insert(outTriangles.end(), produced.begin(), produced.end());
    return true;
}

#pragma once
// Keyed interpolation over control points: the abstract interpolator and the natural cubic spline
// (second derivative 0 at both ends). A value type T is interpolated channel by channel, where T
// must be made of floats only (float, Vector3Member, a plain struct of floats); each channel has
// its own second-derivative table.
//
// Ownership: a spline owns its control points and its table. Thread: not synchronised; Evaluate
// and Sample only read, so several threads may evaluate a prepared spline that nobody edits.
// Cost: Prepare is linear in the number of points and allocates the table (through the global
// allocator, the engine's memory manager); Evaluate is a bisection search plus one cubic per
// channel; Sample walks the segments once without searching.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

template <typename T> class Interpolator_c
{
public:
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0,
                  "interpolated values must be made of floats only");
    // Number of float channels of one value.
    static constexpr int32_t k_Channels = static_cast<int32_t>(sizeof(T) / sizeof(float));

    // A value followed by its key. Keys are expected in increasing order.
    struct ControlPoint
    {
        T value;
        float t;
    };

    virtual ~Interpolator_c() = default;

    // Brings derived tables up to date with the control points.
    virtual void Prepare() { m_Dirty = false; }
    // The value at key t.
    virtual void Evaluate(float t, T& out) const = 0;
    // `count` values at evenly spaced keys from the first key (included) to the last (excluded).
    virtual void Sample(int32_t count, T* out) const = 0;

    // The control points for editing; marks the interpolator dirty (it needs a new Prepare, which
    // nothing enforces).
    std::vector<ControlPoint>& GetControlPoints()
    {
        m_Dirty = true;
        return m_ControlPoints;
    }
    // Read-only view; does not mark anything.
    const std::vector<ControlPoint>& ControlPoints() const { return m_ControlPoints; }
    bool IsDirty() const { return m_Dirty; }

protected:
    static float Channel(const T& value, int32_t channel)
    {
        float lanes[k_Channels];
        std::memcpy(lanes, &value, sizeof(T));
        return lanes[channel];
    }

    std::vector<ControlPoint> m_ControlPoints;
    bool m_Dirty = false;
};

template <typename T> class BSpline_c : public Interpolator_c<T>
{
    using Base = Interpolator_c<T>;

public:
    using Base::k_Channels;
    using typename Base::ControlPoint;

    // Computes the natural-spline second derivatives of every channel (a new table each time).
    // Where keys do not increase the recurrence restarts at that point (its entries are zeroed).
    void Prepare() override;

    // The value at key t: the cubic of the segment found by bisection; keys outside the first and
    // last are extrapolated with the end segment's cubic. Equal neighbouring keys give non-finite
    // values. With no control point nothing is written; a single point is a constant. Points
    // added since the last Prepare count as having second derivative 0.
    void Evaluate(float t, T& out) const override;

    // Values at t0 + i·(tLast − t0)/count for i = 0 .. count − 1 (keys by repeated addition),
    // advancing at most one segment per sample. Nothing for count <= 0 or no control point.
    void Sample(int32_t count, T* out) const override;

    // The segment formula between control points lo and hi, without searching. Indices outside
    // the control points leave out unchanged.
    void EvaluateSegment(float t, int32_t lo, int32_t hi, T& out) const;

    // Second derivative of `channel` at control point `index` (0 when not prepared for it).
    float GetSecondDerivative(int32_t index, int32_t channel) const
    {
        const size_t slot = static_cast<size_t>(index) * k_Channels + static_cast<size_t>(channel);
        return slot < m_SecondDerivatives.size() ? m_SecondDerivatives[slot] : 0.0f;
    }

private:
    // One float per channel per control point, point after point.
    std::vector<float> m_SecondDerivatives;
};

template <typename T> void BSpline_c<T>::Prepare()
{
    Base::Prepare();
    const std::vector<ControlPoint>& points = this->m_ControlPoints;
    const int32_t n = static_cast<int32_t>(points.size());
    std::vector<float> y2(static_cast<size_t>(n) * k_Channels, 0.0f);
    std::vector<float> u(y2.size(), 0.0f);
    for (int32_t ch = 0; ch < k_Channels && n > 0; ++ch)
    {
        auto Y2 = [&](int32_t i) -> float& { return y2[static_cast<size_t>(i) * k_Channels + ch]; };
        auto U = [&](int32_t i) -> float& { return u[static_cast<size_t>(i) * k_Channels + ch]; };
        for (int32_t j = 1; j <= n - 2; ++j)
        {
            const float xPrev = points[j - 1].t;
            const float x = points[j].t;
            const float xNext = points[j + 1].t;
            if (xNext <= x || xPrev >= x)
            {
                Y2(j) = 0.0f;
                U(j) = 0.0f;
                continue;
            }
            const float yPrev = Base::Channel(points[j - 1].value, ch);
            const float y = Base::Channel(points[j].value, ch);
            const float yNext = Base::Channel(points[j + 1].value, ch);
            const float sig = (x - xPrev) / (xNext - xPrev);
            const float p = sig * Y2(j - 1) + 2.0f;
            Y2(j) = (sig - 1.0f) / p;
            const float slopes = (yNext - y) / (xNext - x) - (y - yPrev) / (x - xPrev);
            U(j) = (6.0f * slopes / (xNext - xPrev) - sig * U(j - 1)) / p;
        }
        Y2(0) = 0.0f;
        U(0) = 0.0f;
        Y2(n - 1) = 0.0f;
        for (int32_t k = n - 2; k >= 0; --k)
            Y2(k) = Y2(k) * Y2(k + 1) + U(k);
    }
    m_SecondDerivatives = std::move(y2);
}

template <typename T> void BSpline_c<T>::EvaluateSegment(float t, int32_t lo, int32_t hi, T& out) const
{
    const std::vector<ControlPoint>& points = this->m_ControlPoints;
    const int32_t n = static_cast<int32_t>(points.size());
    if (lo < 0 || hi < 0 || lo >= n || hi >= n)
        return;
    // 1/6 as the float the cubic term uses (bits 0x3E2AAAAB).
    constexpr float c6 = 0.16666667f;
    const float h = points[hi].t - points[lo].t;
    const float invH = 1.0f / h;
    const float a = (points[hi].t - t) * invH;
    const float b = (t - points[lo].t) * invH;
    const float cubicA = a * a * a - a;
    const float cubicB = b * b * b - b;
    const float hSquared = h * h;
    float lanes[k_Channels];
    for (int32_t ch = 0; ch < k_Channels; ++ch)
    {
        const float yLo = Base::Channel(points[lo].value, ch);
        const float yHi = Base::Channel(points[hi].value, ch);
        const float curvature = cubicA * GetSecondDerivative(lo, ch) + cubicB * GetSecondDerivative(hi, ch);
        lanes[ch] = a * yLo + b * yHi + curvature * hSquared * c6;
    }
    std::memcpy(&out, lanes, sizeof(T));
}

template <typename T> void BSpline_c<T>::Evaluate(float t, T& out) const
{
    const std::vector<ControlPoint>& points = this->m_ControlPoints;
    const int32_t n = static_cast<int32_t>(points.size());
    if (n == 0)
        return;
    if (n == 1)
    {
        out = points[0].value;
        return;
    }
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (hi - lo > 1)
    {
        const int32_t mid = (hi + lo) / 2;
        if (t < points[mid].t)
            hi = mid;
        else
            lo = mid;
    }
    EvaluateSegment(t, lo, hi, out);
}

template <typename T> void BSpline_c<T>::Sample(int32_t count, T* out) const
{
    const std::vector<ControlPoint>& points = this->m_ControlPoints;
    const int32_t n = static_cast<int32_t>(points.size());
    if (count <= 0 || n == 0)
        return;
    if (n == 1)
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = points[0].value;
        return;
    }
    const float step = (points[n - 1].t - points[0].t) / static_cast<float>(count);
    float t = points[0].t;
    int32_t lo = 0;
    int32_t hi = 1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (t >= points[hi].t && hi < n - 1)
        {
            ++lo;
            ++hi;
        }
        EvaluateSegment(t, lo, hi, out[i]);
        t += step;
    }
}

#pragma once
// The camera curve of the cinematic cameras: a position path and an aim path, each a natural cubic
// spline keyed by normalised path length and driven by a timing spline that maps time to that
// normalised length. Evaluating at a time gives the camera position, its orientation (looking at
// the aim target, rolled about the viewing direction) and a free fifth aim channel.
//
// Lifecycle: Reset, add points, Finish once, then Evaluate any number of times. Evaluate before
// Finish uses unprepared tables (piecewise-linear values at best). Owns its four splines; not
// synchronised. Cost: Finish is linear in the number of points; Evaluate is two spline lookups per
// path and a few quaternion products.

#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Spline.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cstdint>
#include <vector>

class CurveInterpolator
{
public:
    // One aim control value: the target, the roll about the viewing direction (radians) and a
    // free channel interpolated like the others and handed back to the caller.
    struct AimCV_s
    {
        Vector3 target;
        float roll = 0.0f;
        float fifth = 0.0f;
    };

    // Clears all four splines, reserves room for the expected points and zeroes the lengths and
    // times. Must come before any other call; until then every call does nothing.
    void Reset(int32_t positionCount, int32_t aimCount);

    // Appends a camera position reached at `time`. A position closer than 1e-4 to the last one is
    // ignored; otherwise the running path length grows by the distance and keys the point.
    void AddPositionPoint(const Vector3& position, float time);
    // The same over the aim targets.
    void AddAimPoint(const Vector3& target, float roll, float fifth, float time);

    // Normalises the path keys to [0, 1], hands them to the timing splines and prepares all four
    // splines. Does nothing unless both paths have at least two points.
    void Finish();

    // Position, orientation and fifth channel at `time`. After the last key of a path its last
    // point is used exactly. With fewer than two points on either path the first points are used;
    // with none on either path nothing is written. outRotation is left unchanged when the
    // computed rotation is exactly zero; outFifth may be null.
    void Evaluate(float time, Vector3& outPosition, Quaternion& outRotation, float* outFifth) const;

    // Largest time added (after Finish: the larger of the two paths' last times).
    float GetDuration() const { return m_Duration; }
    float GetPositionLength() const { return m_PositionLength; }
    float GetAimLength() const { return m_AimLength; }
    const BSpline_c<Vector3Member>& GetPositionSpline() const { return m_PositionSpline; }
    const BSpline_c<float>& GetPositionTiming() const { return m_PositionTiming; }
    const BSpline_c<AimCV_s>& GetAimSpline() const { return m_AimSpline; }
    const BSpline_c<float>& GetAimTiming() const { return m_AimTiming; }

private:
    BSpline_c<Vector3Member> m_PositionSpline;
    BSpline_c<float> m_PositionTiming;
    BSpline_c<AimCV_s> m_AimSpline;
    BSpline_c<float> m_AimTiming;
    std::vector<BSpline_c<float>::ControlPoint>* m_PositionTimingPoints = nullptr;
    std::vector<BSpline_c<Vector3Member>::ControlPoint>* m_PositionPoints = nullptr;
    std::vector<BSpline_c<float>::ControlPoint>* m_AimTimingPoints = nullptr;
    std::vector<BSpline_c<AimCV_s>::ControlPoint>* m_AimPoints = nullptr;
    float m_PositionLength = 0.0f;
    float m_AimLength = 0.0f;
    float m_Duration = 0.0f;
    float m_AimEnd = 0.0f;
    float m_PositionEnd = 0.0f;
    AimCV_s m_LastAim;
    Vector3 m_LastPosition;
};

static_assert(sizeof(BSpline_c<float>::ControlPoint) == 8);
static_assert(sizeof(BSpline_c<Vector3Member>::ControlPoint) == 16);
static_assert(sizeof(BSpline_c<CurveInterpolator::AimCV_s>::ControlPoint) == 24);

#include "EngineCode/CoreLibraries/CoreMath/CurveInterpolator.h"

#include "EngineCode/CoreLibraries/CoreMath/TransformUtils.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <algorithm>

namespace
{
// Points closer than this to the previous one add nothing to a path.
constexpr float k_MinPointDistance = 1e-4f;
} // namespace

void CurveInterpolator::Reset(int32_t positionCount, int32_t aimCount)
{
    m_PositionTimingPoints = &m_PositionTiming.GetControlPoints();
    m_PositionPoints = &m_PositionSpline.GetControlPoints();
    m_AimTimingPoints = &m_AimTiming.GetControlPoints();
    m_AimPoints = &m_AimSpline.GetControlPoints();
    m_PositionTimingPoints->clear();
    m_PositionPoints->clear();
    m_AimTimingPoints->clear();
    m_AimPoints->clear();
    const size_t positionReserve = positionCount > 0 ? static_cast<size_t>(positionCount) : 0;
    const size_t aimReserve = aimCount > 0 ? static_cast<size_t>(aimCount) : 0;
    m_PositionPoints->reserve(positionReserve);
    m_PositionTimingPoints->reserve(positionReserve);
    m_AimPoints->reserve(aimReserve);
    m_AimTimingPoints->reserve(aimReserve);
    m_PositionLength = 0.0f;
    m_AimLength = 0.0f;
    m_Duration = 0.0f;
    m_AimEnd = 0.0f;
    m_PositionEnd = 0.0f;
}

void CurveInterpolator::AddPositionPoint(const Vector3& position, float time)
{
    if (m_PositionPoints == nullptr)
        return;
    float key = 0.0f;
    if (!m_PositionPoints->empty())
    {
        const float distance = Length(position - m_PositionPoints->back().value);
        if (distance < k_MinPointDistance)
            return;
        m_PositionLength += distance;
        key = m_PositionLength;
    }
    m_PositionPoints->push_back({position, key});
    m_PositionTimingPoints->push_back({0.0f, time});
    m_Duration = std::max(m_Duration, time);
}

void CurveInterpolator::AddAimPoint(const Vector3& target, float roll, float fifth, float time)
{
    if (m_AimPoints == nullptr)
        return;
    float key = 0.0f;
    if (!m_AimPoints->empty())
    {
        const float distance = Length(target - m_AimPoints->back().value.target);
        if (distance < k_MinPointDistance)
            return;
        m_AimLength += distance;
        key = m_AimLength;
    }
    m_AimPoints->push_back({AimCV_s{target, roll, fifth}, key});
    m_AimTimingPoints->push_back({0.0f, time});
    m_Duration = std::max(m_Duration, time);
}

void CurveInterpolator::Finish()
{
    if (m_PositionPoints == nullptr || m_PositionPoints->size() < 2 || m_AimPoints->size() < 2)
        return;

    m_LastPosition = m_PositionPoints->back().value;
    for (size_t i = 0; i < m_PositionPoints->size(); ++i)
    {
        (*m_PositionPoints)[i].t = (*m_PositionPoints)[i].t / m_PositionLength;
        (*m_PositionTimingPoints)[i].value = (*m_PositionPoints)[i].t;
    }
    m_PositionEnd = m_PositionTimingPoints->back().t;

    m_LastAim = m_AimPoints->back().value;
    for (size_t i = 0; i < m_AimPoints->size(); ++i)
    {
        (*m_AimPoints)[i].t = (*m_AimPoints)[i].t / m_AimLength;
        (*m_AimTimingPoints)[i].value = (*m_AimPoints)[i].t;
    }
    m_AimEnd = m_AimTimingPoints->back().t;

    m_Duration = std::max(m_AimEnd, m_PositionEnd);

    m_PositionTiming.Prepare();
    m_PositionSpline.Prepare();
    m_AimTiming.Prepare();
    m_AimSpline.Prepare();
}

void CurveInterpolator::Evaluate(float time, Vector3& outPosition, Quaternion& outRotation, float* outFifth) const
{
    if (m_PositionPoints == nullptr || m_PositionPoints->empty() || m_AimPoints->empty())
        return;

    Vector3 position;
    AimCV_s aim;
    if (m_PositionPoints->size() < 2 || m_AimPoints->size() < 2)
    {
        position = m_PositionPoints->front().value;
        aim = m_AimPoints->front().value;
    }
    else
    {
        if (time < m_PositionEnd)
        {
            float pathKey = 0.0f;
            m_PositionTiming.Evaluate(time, pathKey);
            m_PositionSpline.Evaluate(pathKey, position);
        }
        else
        {
            position = m_LastPosition;
        }
        if (time < m_AimEnd)
        {
            float aimKey = 0.0f;
            m_AimTiming.Evaluate(time, aimKey);
            m_AimSpline.Evaluate(aimKey, aim);
        }
        else
        {
            aim = m_LastAim;
        }
    }

    outPosition = position;
    const Vector3 direction = Normalise(Vector4(aim.target - position, 0.0f)).ToVector3();
    Quaternion roll;
    Quaternion::FromAxisAngle(roll, direction, aim.roll);
    const Quaternion rotation = roll * TransformUtils::LookRotation(position, aim.target);
    if (!(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 0.0f))
        outRotation = rotation;
    if (outFifth != nullptr)
        *outFifth = aim.fifth;
}

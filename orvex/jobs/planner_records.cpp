/*
 * Keeps per-segment speed records and frees the segments and lists they own. The setters store
 * unconditionally, while the limit functions can lower a stored value but not raise it, so
 * repeated limiting from several constraints ends at the lowest.
 */
#include "orvex/jobs/planner_records.h"

#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"

#include <cmath>

CKArmPowerPoint::CKArmPowerPoint(CKSegment* segment, BYTE value) : m_pSegment(segment) { m_bytes[2] = value; }

CKArmPowerPoint::~CKArmPowerPoint() { delete m_pSegment; }

CKPoint CKArmPowerPoint::getEndPoint() const
{
    return m_pSegment != nullptr ? m_pSegment->getEndPt() : CKPoint(0.0, 0.0);
}

namespace {

// The speed v split along a chord; a chord of length 0 gives no parts.
void splitSpeed(double v, double length, double dx, double dy, double& vx, double& vy)
{
    // For v = 100 on a chord (3, -4) of length 5 the parts are 60 and 80; signs are dropped.
    if (length == 0.0) {
        vx = 0.0;
        vy = 0.0;
        return;
    }
    vx = std::fabs(v * dx / length);
    vy = std::fabs(v * dy / length);
}

} // namespace

// The chord fields must be filled in before this call: the parts are computed here and do not
// follow later changes to the chord.
void CKArmPowerPoint::setStartSpeed(double v)
{
    m_dStartSpeed = v;
    splitSpeed(v, m_dStartLength, m_dStartDx, m_dStartDy, m_dStartSpeedX, m_dStartSpeedY);
}

void CKArmPowerPoint::setEndSpeed(double v)
{
    m_dEndSpeed = v;
    splitSpeed(v, m_dEndLength, m_dEndDx, m_dEndDy, m_dEndSpeedX, m_dEndSpeedY);
}

bool CKArmPowerPoint::limitStartSpeed(double v)
{
    if (std::fabs(m_dStartLength) <= 1e-8 || v > m_dStartSpeed || std::fabs(v - m_dStartSpeed) <= 1e-6)
        return false;
    m_flags[1] = 0;
    setStartSpeed(v);
    return true;
}

bool CKArmPowerPoint::limitEndSpeed(double v)
{
    if (std::fabs(m_dEndLength) <= 1e-8 || v > m_dEndSpeed || std::fabs(v - m_dEndSpeed) <= 1e-6)
        return false;
    m_flags[0] = 0;
    setEndSpeed(v);
    return true;
}

CKPulsePoint::CKPulsePoint(CKSegment* segment, BYTE value) : m_pSegment(segment) { m_bytes[0] = value; }

CKPulsePoint::~CKPulsePoint() { delete m_pSegment; }

void CKPulsePoint::setStartSpeed(double speed, UINT rate)
{
    m_dStartSpeed = speed;
    m_uStartRate = rate;
}

void CKPulsePoint::setEndSpeed(double speed, UINT rate)
{
    m_dEndSpeed = speed;
    m_uEndRate = rate;
}

// The rate alone decides; speed is stored along with it, unchecked.
bool CKPulsePoint::limitStartSpeed(double speed, UINT rate)
{
    if (rate >= m_uStartRate)
        return false;
    setStartSpeed(speed, rate);
    return true;
}

bool CKPulsePoint::limitEndSpeed(double speed, UINT rate)
{
    if (rate >= m_uEndRate)
        return false;
    setEndSpeed(speed, rate);
    return true;
}

void CKPulsePoint::setStartDelta(int dx, int dy)
{
    m_iStartDx = dx;
    m_iStartDy = dy;
    // Widened first, because the absolute value of the lowest int does not fit an int.
    m_bStartMajorX = std::abs(static_cast<long long>(dx)) >= std::abs(static_cast<long long>(dy));
}

void CKPulsePoint::setEndDelta(int dx, int dy)
{
    m_iEndDx = dx;
    m_iEndDy = dy;
    m_bEndMajorX = std::abs(static_cast<long long>(dx)) >= std::abs(static_cast<long long>(dy));
}

CKArmEngraveLine::~CKArmEngraveLine() { delete m_pList; }

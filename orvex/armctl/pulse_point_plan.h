// Where a CKPulsePoint keeps the planning values of its two segments, and
// the copies between pulse points and the plan points of the speed planner.
//
// Bytes: 0 the laser flag, 1 forward done (arrival fixed), 2 backward done
// (departure fixed), 3 first point, 4 last point. Integers: the arriving
// segment's acceleration and deceleration values, then the departing
// segment's. Doubles: the arriving segment's major share and length, then
// the departing segment's.
#pragma once

#include "orvex/armctl/speed_plan.h"
#include "orvex/jobs/planner_records.h"

#include <cstdint>
#include <cstdlib>

enum : int {
    kPulseLaser = 0,
    kPulseForwardDone = 1,
    kPulseBackwardDone = 2,
    kPulseFirst = 3,
    kPulseLast = 4,
};

inline uint32_t pulsePointAccel(const CKPulsePoint* p, bool start)
{
    return static_cast<uint32_t>(p->m_iPlanner[start ? 0 : 2]);
}
inline uint32_t pulsePointDecel(const CKPulsePoint* p, bool start)
{
    return static_cast<uint32_t>(p->m_iPlanner[start ? 1 : 3]);
}
inline double pulsePointShare(const CKPulsePoint* p, bool start) { return p->m_dPlanner[start ? 0 : 2]; }
inline double pulsePointLength(const CKPulsePoint* p, bool start) { return p->m_dPlanner[start ? 1 : 3]; }

// The segment values of one end: pulses, acceleration and deceleration
// values, major share and length.
inline void setPulseSegment(CKPulsePoint* p, bool start, int x, int y, uint32_t acc, uint32_t dec, double share,
                            double length)
{
    if (start)
        p->setStartDelta(x, y);
    else
        p->setEndDelta(x, y);
    p->m_iPlanner[start ? 0 : 2] = static_cast<int>(acc);
    p->m_iPlanner[start ? 1 : 3] = static_cast<int>(dec);
    p->m_dPlanner[start ? 0 : 2] = share;
    p->m_dPlanner[start ? 1 : 3] = length;
}

// |major pulses| of one end.
inline int pulseMajor(const CKPulsePoint* p, bool start)
{
    const int x = start ? p->m_iStartDx : p->m_iEndDx;
    const int y = start ? p->m_iStartDy : p->m_iEndDy;
    const bool xMajor = start ? p->m_bStartMajorX : p->m_bEndMajorX;
    return std::abs(xMajor ? x : y);
}

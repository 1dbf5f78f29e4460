// The small records the job compilers keep per segment and per engraving
// line: the speed record of a segment in mm/s (CKArmPowerPoint) and in pulses
// (CKPulsePoint), and one pending engraving line (CKArmEngraveLine). Each
// owns what it points to and is deleted through its virtual destructor by
// the list that holds it.
#pragma once

#include "platform/object.h"
#include "platform/types.h"
#include "shapecore/model/point.h"

class CKObList;
class CKSegment;

// One segment in the speed planning: the chords along which it is entered
// and left, and its start and end speeds with their X and Y parts.
class CKArmPowerPoint : public CObject {
public:
    // Takes the segment (may be null); flags and bytes 0, the third byte
    // `value`.
    CKArmPowerPoint(CKSegment* segment, BYTE value);
    CKArmPowerPoint(const CKArmPowerPoint&) = delete;
    CKArmPowerPoint& operator=(const CKArmPowerPoint&) = delete;
    ~CKArmPowerPoint() override;

    // The segment's end, (0, 0) without a segment.
    CKPoint getEndPoint() const;
    // The speed and its parts |v dx / length|, |v dy / length| of the
    // start (end) chord.
    void setStartSpeed(double v);
    void setEndSpeed(double v);
    // Lowers the start (end) speed to v: false, nothing changed, for a chord
    // of length 0 (within 1e-8), a v above the speed or equal to it within
    // 1e-6; otherwise clears the second (first) flag and sets the speed.
    bool limitStartSpeed(double v);
    bool limitEndSpeed(double v);

    CKSegment* m_pSegment; // owned
    BYTE m_flags[4] = {};
    double m_dStartLength = 0.0;
    double m_dStartDx = 0.0;
    double m_dStartDy = 0.0;
    double m_dEndLength = 0.0;
    double m_dEndDx = 0.0;
    double m_dEndDy = 0.0;
    double m_dStartSpeed = 0.0;
    double m_dStartSpeedX = 0.0;
    double m_dStartSpeedY = 0.0;
    double m_dEndSpeed = 0.0;
    double m_dEndSpeedX = 0.0;
    double m_dEndSpeedY = 0.0;
    BYTE m_bytes[3] = {};
    CKVector m_startDirection;
    CKVector m_endDirection;
};

// One segment in the pulse planner: speeds with their controller rates and
// the pulse steps at both ends.
class CKPulsePoint : public CObject {
public:
    // Takes the segment; everything 0, the first byte `value`.
    CKPulsePoint(CKSegment* segment, BYTE value);
    CKPulsePoint(const CKPulsePoint&) = delete;
    CKPulsePoint& operator=(const CKPulsePoint&) = delete;
    ~CKPulsePoint() override;

    void setStartSpeed(double speed, UINT rate);
    void setEndSpeed(double speed, UINT rate);
    // Stores both only when the rate is below the stored one; else false.
    bool limitStartSpeed(double speed, UINT rate);
    bool limitEndSpeed(double speed, UINT rate);
    // Stores the step; X is the major axis when |dx| >= |dy|.
    void setStartDelta(int dx, int dy);
    void setEndDelta(int dx, int dy);

    CKSegment* m_pSegment; // owned
    double m_dStartSpeed = 0.0;
    double m_dEndSpeed = 0.0;
    UINT m_uStartRate = 0;
    UINT m_uEndRate = 0;
    int m_iStartDx = 0;
    int m_iStartDy = 0;
    int m_iEndDx = 0;
    int m_iEndDy = 0;
    int m_iPlanner[4] = {};
    bool m_bStartMajorX = false;
    bool m_bEndMajorX = false;
    double m_dPlanner[4] = {};
    BYTE m_bytes[5] = {};
    CKVector m_startDirection;
    CKVector m_endDirection;
};

// One engraving line: its length in pulses, laser flag, power value (-1
// for none) and an owned list that a compiler may hang on it.
class CKArmEngraveLine : public CObject {
public:
    CKArmEngraveLine(int pulses, int laser, int power, CKObList* list = nullptr)
        : m_iPulses(pulses), m_iLaser(laser), m_iPower(power), m_pList(list)
    {
    }
    CKArmEngraveLine(const CKArmEngraveLine&) = delete;
    CKArmEngraveLine& operator=(const CKArmEngraveLine&) = delete;
    // Deletes the list (which deletes what it holds).
    ~CKArmEngraveLine() override;

    int m_iPulses;
    int m_iLaser;
    int m_iPower;
    CKObList* m_pList; // owned, may be null
};

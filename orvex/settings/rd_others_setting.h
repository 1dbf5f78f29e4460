// The other settings of an RD device (feeding, two heads, smoothing, return
// point, start position): section "Others" of the device's
// "RDOtherSetting.ini", no "Version" key. It is the model record of every RD
// device.
#pragma once

#include "orvex/settings/advanced_setting.h"
#include "shapecore/model/point.h"

class CKRDOthersSetting : public CKAdvancedSetting {
public:
    // Reads every key with its default (so a missing file gives the read
    // defaults).
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;

    CKPoint getBackPoint() const { return CKPoint(m_dBackPtX, m_dBackPtY); }

    int m_bBackToCertainPos = 0;      // return to a fixed point after a job
    int m_iStopDelayTime = 750;       // "StopDelayTime", ms
    int m_iAccelMode = 0;             // "AccelMode"
    int m_iEnableSend = 0;            // "EnableSend": feed on
    double m_dBerforDelayTime = 0.0;  // "BerforDelayTime", ms before feed
    double m_dAfterDelayTime = 0.0;   // "AfterDelayTime"
    int m_iSendCount = 1;             // "SendCount"
    double m_dSendLength = 0.0;       // "SendLength", mm
    double m_dSendAdjust = 0.0;       // "SendAdjust", mm
    int m_iEnableBothHead = 0;        // "EnableBothHead"
    int m_iBothHeadHalf = 1;          // "BothHeadHalf": 0 auto layout, 1 auto clip
    double m_dBothHeadHalfRatio = 50.0;  // "BothHeadHalfRatio", %
    double m_dHeadSpace = 83.5;       // "HeadSpace", mm
    double m_dDegree = 0.1;           // "m_dDegree", mm: match precision
    int m_iBackPosition = 1;          // 0 origin, 1 absolute origin, 2 no return
    int m_bUseSmooth = 0;
    double m_dBreakPri = 0.4;
    double m_dSmoothPri = 0.9;
    int m_iSameAreas = 0;             // "SameAreas": waives the Y half of the work-area test
    double m_dReverseX = 0.0;         // mm
    double m_dReverseY = 0.0;         // mm
    double m_dBackPtX = 0.0;          // "m_BackPtX": the fixed return point
    double m_dBackPtY = 0.0;          // "m_BackPtY"
    int m_iLaserStartPosType = 0;     // "Laserstartpostype", 0 to 4
    int m_iLaserStartPosCor = 1;      // "LaserStartPosCor"
    int m_iLaserStartPosOffset = 0;   // "LaserStartPosOffset"
    double m_dLaserStartPosOffsetX = 0.0;
    double m_dLaserStartPosOffsetY = 0.0;
    int m_iAbsProcess = 0;            // "AbsProcess": absolute coordinates

    static constexpr const wchar_t* FILE_NAME = L"\\RDOtherSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"Others";
};

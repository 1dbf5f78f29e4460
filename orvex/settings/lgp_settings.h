// The light-guide-plate records of the settings store: the dot-grid preset
// (CKLGPGridDotSetting), the line-grid preset (CKLGPGridSetting) and the
// display and dialog options (CKLGPDisplaySetting), each with its ini form.
// Values are private-profile strings read by the number rule; a section
// whose "Version" is not 1 is not read (the record keeps its values).
#pragma once

#include "orvex/settings/engrave_setting.h"
#include "platform/afx.h"
#include "shapecore/model/point.h"

class CKDevice;

class CKLGPDisplaySetting {
public:
    // Reads "Version" (kept to 9 characters) and, when it is 1, every key;
    // answers version - 1.
    int loadFile(const wchar_t* file, const wchar_t* section);
    void save(const wchar_t* file, const wchar_t* section) const;
    void readKeys(const wchar_t* file, const wchar_t* section);
    CKPoint getLGPGridDlgPos() const { return CKPoint(m_iLGPGridDlgMovePosX, m_iLGPGridDlgMovePosY); }
    // The machine step of the device along X or Y in µm: travel per
    // revolution x 1000 / pulses per revolution, to 0.01 µm (truncated);
    // 0 without a device or a motor.
    static double getStepX(const CKDevice* device);
    static double getStepY(const CKDevice* device);
    // The step of the settings store's current device (0 without a store).
    static double getStepX();
    static double getStepY();

    int m_iVersion = 1;
    int m_iDotStyle = 0;
    double m_dDotStyleCustom = 100.0;
    double m_dMinRatio = 1.0;
    int m_bDrawBitmap = 1;
    int m_bStandardByStep = 0;
    int m_iMinMarkPtSize = 100;
    int m_iMaxMarkPtSize = 800;
    double m_dZoomMarkPtSize = 1.0;
    int m_bEnableColorTable = 1;
    int m_iAreaDirecton = 0;
    int m_iDensityXCount = 5;
    int m_iDensityYCount = 5;
    int m_bDensityDisGrid = 1;
    int m_bDensityDisAll = 1;
    int m_bExtend = 1;
    int m_bLgpGridExtend = 1;
    int m_bMarkPtExtend = 1;
    int m_iDlgMovePosX = 0;
    int m_iDlgMovePosY = 0;
    int m_iLGPGridDlgMovePosX = 0;
    int m_iLGPGridDlgMovePosY = 0;
    int m_iMarkPtDlgMovePosX = 0;
    int m_iMarkPtDlgMovePosY = 0;
    int m_bDisplayMarkTime = 0;
};

// The display options in force: the settings store's record, or a
// process-wide default record when no store is set up.
const CKLGPDisplaySetting& currentLGPDisplaySetting();

class CKLGPGridDotSetting : public CObject {
public:
    CKLGPGridDotSetting() { init(); }
    explicit CKLGPGridDotSetting(const CString& name) : m_sName(name) { init(); }
    void init();
    // The engrave setting's keys first, then the record's (its Version and
    // Name are the ones that remain).
    void save(const wchar_t* file, const wchar_t* section) const;
    int loadFile(const wchar_t* file, const wchar_t* section);
    void readKeys(const wchar_t* file, const wchar_t* section);
    const CString& getName() const { return m_sName; }
    // Whether the record's last load read it (its file held version 1, or
    // it was never loaded): a record of another version holds defaults.
    bool isRead() const { return m_iVersion == 1; }
    // Makes the record one of the version it reads, for a deliberate save
    // over a file of another version.
    void takeAsOwnVersion()
    {
        m_iVersion = 1;
        engraveSetting.takeAsOwnVersion();
    }

    CKEngraveSetting engraveSetting;
    CString m_sName;
    int m_iVersion = 1;
    double m_dShiftX, m_dShiftY, m_dRotate;
    int m_iLGPMode, m_bEvenGrads;
    double m_dGridWidth, m_dGridHeight, m_dGridSize, m_dGridGrads, m_dGridGradsInLine;
    double m_dColDistance, m_dColGrads, m_dGridDistanceRowGrads;
    int m_bDotDistanceStyle;
    double m_dRowDistance, m_dRowGrads;
    int m_bCrossPosition, m_bCrossCol, m_bCrossMark, m_bTransformCurveDist, m_bTransformCurveSize;
    double m_dColCrossDistance;
    int m_iColNum;
    double m_dGapX;
    int m_bColCutLine, m_iRowNum;
    double m_dGapY;
    int m_bRowCutLine, m_bGridVert, m_bIlluminateVer, m_iDotDirection, m_bEnergyGrads, m_bEnergyReverse;
    int m_iMarkTime;
    double m_dMkTimeGrads, m_dMkTimeGradsInLine;
    int m_iMkTimeLimited, m_bLimitMkTime, m_bDisplayMkTime, m_bRandMark, m_iRandMarkMode, m_bEnableSline;
    double m_dSlineAmplitude;
    int m_iSlope;
};

class CKLGPGridSetting : public CObject {
public:
    CKLGPGridSetting() { init(); }
    explicit CKLGPGridSetting(const CString& name) : m_sName(name) { init(); }
    void init();
    // The record's keys, then the two engrave settings into the sections
    // "VerEngraveSetting" and "HorEngraveSetting" of the same file.
    void save(const wchar_t* file, const wchar_t* section) const;
    int loadFile(const wchar_t* file, const wchar_t* section);
    void readKeys(const wchar_t* file, const wchar_t* section);
    const CString& getName() const { return m_sName; }
    // As CKLGPGridDotSetting's: read, and taken as of the version read.
    bool isRead() const
    {
        return m_iVersion == 1 && !verEngraveSetting.isSectionKept() && !horEngraveSetting.isSectionKept();
    }
    void takeAsOwnVersion()
    {
        m_iVersion = 1;
        verEngraveSetting.takeAsOwnVersion();
        horEngraveSetting.takeAsOwnVersion();
    }

    CKEngraveSetting verEngraveSetting;
    CKEngraveSetting horEngraveSetting;
    CString m_sName;
    int m_iVersion = 1;
    double m_dWidth, m_dHeight, m_dShiftX, m_dShiftY;
    int m_bGridVertical;
    double m_dVerDistance, m_dVerGrads;
    int m_iVerDir, m_iVerEnergyMode, m_bGridHorizon;
    double m_dHorDistance, m_dHorGrads, m_dHorDotDist;
    int m_bHorAutoCross;
    double m_dHorCurstomCrossDist;
    int m_iHorDir, m_iHorEnergyMode;
};

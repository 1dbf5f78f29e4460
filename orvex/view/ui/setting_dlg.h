// The hidden tuning dialog: the motion tuning values of the ARM job
// compilers. Leaving one of the edits copies all eight values into the
// settings at once ("Low Accel Length" alone only with the others); Close
// copies them when they are valid; Escape copies nothing more.
#pragma once

#include "platform/ui/afxwin.h"

class CKSetting;

class CKSettingDlg : public CDialog {
public:
    explicit CKSettingDlg(CKSetting* setting, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    double m_dLowAcceleration = 0;
    double m_dLowAccelLength = 0;
    int m_iAccelTimerRange = 0;
    int m_iAccelTimerRepeatTime = 0;
    int m_iSpeedCounterRange = 0;
    int m_iSystemClock = 0;
    int m_iAAccelX = 0;
    int m_iAAccelY = 0;

private:
    void copyToSetting();
    // Reads the controls and, when they are valid, copies into the settings.
    void onEditLeft();

    CKSetting* m_pSetting;
};

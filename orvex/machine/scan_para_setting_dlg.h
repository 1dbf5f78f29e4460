// CKScanParaSettingDlg: the scan and focus-test page of a machine with a
// focusing head, without its window. It shows the device's
// CKScanParaSetting (the scan speed in mm/min on the page, mm/s in the
// record), takes it back with validation, and runs the focus test: each
// "Test" measures the focus sensor once through the device's controller
// (a socket link, a cached job file in the dump folder and the focusing
// head's job compiler) and keeps the value as the next of four points;
// "Reset" clears them. The hidden "Test" sends the head-lift test job.
#pragma once

#include "orvex/machine/settings_page.h"

class CKScanParaSetting;
class CKSetting;

class CKScanParaSettingDlg : public CKSpecialDialog {
public:
    static constexpr UINT IDD = 263;
    enum : int {
        ID_SCAN = 1461, ID_X_PRECISION = 1444, ID_Y_PRECISION = 1445, ID_SCAN_SPEED = 1446, ID_X_FOCUS = 1462,
        ID_Y_FOCUS = 1513, ID_HEAD_UP = 1509, ID_INTERVAL = 1450, ID_FOCUS_1 = 1298, ID_REAL_1 = 1302,
        ID_POINTS = 1455, ID_TEST = 1422, ID_RESET = 1449, ID_SEND_TEST = 1512,
    };
    static constexpr int POINTS = 4;

    CKScanParaSettingDlg(CKSetting* setting, CKDevice* device);

    // Read from the setting: the record's values into the page (nothing
    // without a device or record); a finished test counts 4 points.
    void loadRecord() override;
    // Write to the setting: the controls' values (validated) into the
    // record; with fewer than 4 points measured the user is asked whether
    // the real test data is to be used (63623).
    void saveRecord() override;
    // Everything but the scan fields follows whether the page has a device.
    void enableControls() override;
    void readParameters(CKSocketIOJobExporter*, CKArmCmdIO&) override {}
    int writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override { return 0; }
    void doDataExchange(platform::CModelExchange& dx) override;

    CKDevice* getDevice() const { return m_pDevice; }
    // The device's record; null without a device or without such a record.
    CKScanParaSetting* record() const;

    // The cached job file of the focus test, in the program's dump folder.
    static CString jobCachePath();

    int m_iScan = 1;
    double m_dXPrecision = 2.0;
    double m_dYPrecision = 2.0;
    int m_iScanSpeed = 1000;  // mm/min
    double m_dXFocus = 50.0;
    double m_dYFocus = 10.0;
    int m_iHeadUp = 10;
    int m_iInterval = 10;
    int m_iFocus[POINTS] = {0, 0, 0, 0};
    double m_dReal[POINTS] = {0.0, 0.0, 0.0, 0.0};
    int m_iPoints = 4;  // focus points measured so far

protected:
    void onInitDialog() override;
    void onOK() override;
    void onCancel() override {}
    bool onClick(int id) override;
    void onLeave(int id) override;

private:
    void enableScanFields();
    void onTest();
    void onSendTest();
    void onReset();

    CKSetting* m_pSetting;
    CKDevice* m_pDevice;
};

// Small dialogs of the machine settings, without windows:
// CKDefaultParameterDlg ("Machine type", 353): the worktable size of an RD
// machine family, giving the X and Y ranges and travel per revolution; it is
// the device's machine-type chooser.
// CKBothHeadHalfSettingDlg ("Auto Clip Setting", 386): the RD other
// settings' clip ratio.
// CKFanCtrlSettingDlg ("Fan Setting", 330): a device's fan mode and delay.
// CKSmoothingDlg ("Smoothing Setting", 162): the settings' smoothing
// parameters, stored as soon as a control is left.
#pragma once

#include "orvex/settings/device.h"
#include "platform/dialog_model.h"

#include <functional>

class CKRDOthersSetting;
class CKSmoothingPara;

inline constexpr UINT IDD_DEFAULT_PARAMETER = 353;
inline constexpr UINT IDD_BOTH_HEAD_HALF = 386;
inline constexpr UINT IDD_FAN_SETTING = 330;
inline constexpr UINT IDD_SMOOTHING = 162;

class CKDefaultParameterDlg : public platform::CDialogModel {
public:
    enum : int { ID_SIZES = 2147 };
    explicit CKDefaultParameterDlg(const CKDevice* device);

    double m_dXRl = 36.0;
    double m_dYRl = 36.0;
    int m_iXRange = 900;
    int m_iYRange = 600;
    int m_iSize = 0;

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    const CKDevice* m_pDevice;
};

// The device's machine-type choice through CKDefaultParameterDlg, run
// modally by the given page (the dialog hook answers it).
class CKMachineTypeDialogChooser : public IKMachineTypeChooser {
public:
    void chooseMachineType(const CKDevice& device, CKMachineTypeValues& values) override;
};

class CKBothHeadHalfSettingDlg : public platform::CDialogModel {
public:
    enum : int { ID_RATIO = 1303 };
    explicit CKBothHeadHalfSettingDlg(CKRDOthersSetting* record);
    double m_dRatio = 50.0;
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKRDOthersSetting* m_pRecord;
};

class CKFanCtrlSettingDlg : public platform::CDialogModel {
public:
    enum : int { ID_ALWAYS_OPEN = 1770, ID_RUNNING_OPEN = 1771, ID_DELAY = 1326 };
    explicit CKFanCtrlSettingDlg(CKDevice* device);
    int m_iMode = 0;
    UINT m_uDelay = 0;
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKDevice* m_pDevice;
};

class CKSmoothingDlg : public platform::CDialogModel {
public:
    enum : int { ID_TOLERANCE = 1117, ID_APPROX = 1116, ID_SHARP = 1118, ID_ROUND = 1119 };
    // `hidden` tells the view that the window was hidden (may be empty).
    CKSmoothingDlg(CKSmoothingPara* para, std::function<void()> hidden = {});
    void showSettings();
    void doDataExchange(platform::CModelExchange& dx) override;

    double m_dTolerance = 0.0;
    int m_iApprox = 0;
    int m_iSharp = 0;
    int m_iRound = 0;

protected:
    void onInitDialog() override;
    void onLeave(int id) override;
    bool onClick(int id) override;
    void onOK() override {}
    void onCancel() override;

private:
    void store();

    CKSmoothingPara* m_pPara;
    std::function<void()> m_hidden;
};

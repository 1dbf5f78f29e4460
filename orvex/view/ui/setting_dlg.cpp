// The hidden tuning dialog.
#include "orvex/view/ui/setting_dlg.h"

#include "orvex/settings/device_ranges.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/window_resources.h"

// Edits eight motion tuning values through member copies, so the settings change only in
// copyToSetting. OnInitDialog loads the members, DoDataExchange moves them between members and
// edits, and both leaving an edit and OnOK call UpdateData(TRUE) before copying, so a failed read
// or range check leaves the settings as they were. The settings object is not owned and must
// outlive the dialog.
CKSettingDlg::CKSettingDlg(CKSetting* setting, CWnd* parent) : CDialog(IDD_SETTING, parent), m_pSetting(setting)
{
    for (int id : {1199, 1254, 1255, 1252, 1253, 1296, 1298})
        OnNotifyCode(static_cast<UINT>(id), EN_KILLFOCUS, [this] { onEditLeft(); });
}

BOOL CKSettingDlg::OnInitDialog()
{
    // Loaded before the base call, which fills the edits from the members; in the other order the
    // edits would show the members' initial zeros.
    m_dLowAcceleration = m_pSetting->m_dLowAcceleration;
    m_dLowAccelLength = m_pSetting->m_dLowAccelLength;
    m_iAccelTimerRange = m_pSetting->m_iArmAccelTimerRange;
    m_iAccelTimerRepeatTime = m_pSetting->m_iArmAccelTimerRepeatTime;
    m_iSpeedCounterRange = m_pSetting->m_iArmSpeedCounterRange;
    m_iSystemClock = m_pSetting->m_iArmSystemClock;
    m_iAAccelX = m_pSetting->m_iArmAAccelX;
    m_iAAccelY = m_pSetting->m_iArmAAccelY;
    return CDialog::OnInitDialog();
}

void CKSettingDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, 1199, m_dLowAcceleration);
    DDX_Text(pDX, 1218, m_dLowAccelLength);
    // The ARM jobs' time base: 0 would make every acceleration 0.
    const CKRange& timeBase = deviceRange::ARM_TIME_BASE;
    DDX_Text(pDX, 1254, m_iAccelTimerRange);
    // A range check must directly follow the DDX_Text of its own field, because a failure is
    // reported against the control exchanged last.
    DDV_MinMaxInt(pDX, m_iAccelTimerRange, static_cast<int>(timeBase.low), static_cast<int>(timeBase.high));
    DDX_Text(pDX, 1255, m_iAccelTimerRepeatTime);
    DDV_MinMaxInt(pDX, m_iAccelTimerRepeatTime, static_cast<int>(timeBase.low), static_cast<int>(timeBase.high));
    DDX_Text(pDX, 1252, m_iSpeedCounterRange);
    DDX_Text(pDX, 1253, m_iSystemClock);
    DDX_Text(pDX, 1296, m_iAAccelX);
    DDX_Text(pDX, 1298, m_iAAccelY);
}

void CKSettingDlg::copyToSetting()
{
    m_pSetting->m_dLowAcceleration = m_dLowAcceleration;
    m_pSetting->m_dLowAccelLength = m_dLowAccelLength;
    m_pSetting->m_iArmAccelTimerRange = m_iAccelTimerRange;
    m_pSetting->m_iArmAccelTimerRepeatTime = m_iAccelTimerRepeatTime;
    m_pSetting->m_iArmSpeedCounterRange = m_iSpeedCounterRange;
    m_pSetting->m_iArmSystemClock = m_iSystemClock;
    m_pSetting->m_iArmAAccelX = m_iAAccelX;
    m_pSetting->m_iArmAAccelY = m_iAAccelY;
}

void CKSettingDlg::onEditLeft()
{
    // Values half read from a field the operator is still typing are not
    // copied: only a complete, valid read reaches the settings.
    if (UpdateData(TRUE))
        copyToSetting();
}

void CKSettingDlg::OnOK()
{
    // A failed read keeps the dialog open with nothing copied.
    if (!UpdateData(TRUE))
        return;
    copyToSetting();
    EndDialog(IDOK);
}

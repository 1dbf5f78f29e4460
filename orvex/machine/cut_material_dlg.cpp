// The "Cut Material" dialog's model: see cut_material_dlg.h.
#include "orvex/machine/cut_material_dlg.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/gtorq_runner.h"
#include "orvex/machine/controller_log.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "shapecore/model/exception.h"

#include <cerrno>

// Edits one device's cut-material values: onInitDialog copies them from the current device's
// record into plain members, doDataExchange moves those to and from the controls, and onOK
// collects them again. The record and the ini file change only in onOK, so leaving the dialog any
// other way keeps the old values. The light head is not part of the data exchange; onClick sets it
// and showHead displays it. On a G-TORQ device onOK also runs a job once the values are stored.
CKCutMaterialDlg::CKCutMaterialDlg(CKSetting* setting, CKDoc* doc, CWnd* view)
    : platform::CDialogModel(IDD_CUT_MATERIAL), m_pSetting(setting), m_pDoc(doc), m_pView(view)
{
}

void CKCutMaterialDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(ID_USE_X, m_iUseX);
    dx.check(ID_USE_Z, m_iUseZ);
    dx.check(ID_USE_Y, m_iUseY);
    dx.check(ID_USE_U, m_iUseU);
    // The speed is the one number exchanged here together with a permitted range.
    exchangeInRange(dx, ID_SPEED, m_dRunSpeed, deviceRange::CUT_MATERIAL_SPEED);
    dx.text(ID_LOW_SPEED, m_dLowSpeed);
    dx.text(ID_ACCEL, m_dAccel);
    dx.text(ID_ENERGY, m_dEnergy);
    dx.text(ID_DELAY, m_iPumpDelayTime);
    dx.text(ID_LENGTH, m_dCutDist);
    dx.text(ID_HEADS, m_dHeadDist);
    dx.check(ID_LIGHT_OUT, m_iLightOut);
}

void CKCutMaterialDlg::onInitDialog()
{
    CKDevice* d = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    // Without a setting, a device or a record, the members keep their defaults and the dialog
    // opens with those.
    if (const CKCutMaterialPara* p = d != nullptr ? d->getCutMaterialPara() : nullptr) {
        m_iUseX = p->m_bUseX ? 1 : 0;
        m_iUseZ = p->m_bUseZ ? 1 : 0;
        m_iUseY = p->m_bUseY ? 1 : 0;
        m_iUseU = p->m_bUseU ? 1 : 0;
        m_dRunSpeed = p->m_dRunSpeed;
        m_dLowSpeed = p->m_dLowSpeed;
        m_dAccel = p->m_dAccel;
        m_dEnergy = p->m_dEnergy;
        m_iPumpDelayTime = p->m_iPumpDelayTime;
        m_dCutDist = p->m_dCutDist;
        m_dHeadDist = p->m_dHeadDist;
        m_iLightOut = p->m_bLightOut ? 1 : 0;
        m_iLightHead = p->m_iLightHead;
    }
    updateData(false);
    showHead();
}

// Codes are 4 for both, 1 for left and 2 for right; they are not bits to combine. A stored value
// outside these three leaves all three boxes clear.
void CKCutMaterialDlg::showHead()
{
    setCheck(ID_BOTH, m_iLightHead == 4 ? 1 : 0);
    setCheck(ID_LEFT, m_iLightHead == 1 ? 1 : 0);
    setCheck(ID_RIGHT, m_iLightHead == 2 ? 1 : 0);
}

// X and Z form one pair, Y and U the other, and a click sets the partner to the opposite. Ticking
// X while Z is on reads 1 and 1, then turns Z to 0; clearing X again turns Z back to 1.
bool CKCutMaterialDlg::onClick(int id)
{
    switch (id) {
    case ID_USE_X:
    case ID_USE_Z:
    case ID_USE_Y:
    case ID_USE_U:
        // The controls must be read first, because the partner is derived from the new state of
        // the clicked box.
        if (!updateData(true))
            return true;
        if (id == ID_USE_X)
            m_iUseZ = m_iUseX != 0 ? 0 : 1;
        else if (id == ID_USE_Z)
            m_iUseX = m_iUseZ != 0 ? 0 : 1;
        else if (id == ID_USE_Y)
            m_iUseU = m_iUseY != 0 ? 0 : 1;
        else
            m_iUseY = m_iUseU != 0 ? 0 : 1;
        updateData(false);
        return true;
    case ID_BOTH:
    case ID_LEFT:
    case ID_RIGHT: {
        const int head = id == ID_BOTH ? 4 : id == ID_LEFT ? 1 : 2;
        if (head != m_iLightHead)
            m_iLightHead = head;
        showHead();
        return true;
    }
    default:
        return false;
    }
}

void CKCutMaterialDlg::onOK()
{
    if (!updateData(true))
        return;
    CKDevice* d = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    // With no device there is nowhere to store the values, so the dialog just closes.
    if (d == nullptr) {
        endDialog(IDOK);
        return;
    }
    CKCutMaterialPara values;
    values.m_bUseX = m_iUseX != 0;
    values.m_bUseY = m_iUseY != 0;
    values.m_bUseZ = m_iUseZ != 0;
    values.m_bUseU = m_iUseU != 0;
    values.m_bLightOut = m_iLightOut != 0;
    values.m_iLightHead = m_iLightHead;
    values.m_dRunSpeed = m_dRunSpeed;
    values.m_dLowSpeed = m_dLowSpeed;
    values.m_dAccel = m_dAccel;
    values.m_dEnergy = m_dEnergy;
    values.m_iPumpDelayTime = m_iPumpDelayTime;
    values.m_dCutDist = m_dCutDist;
    values.m_dHeadDist = m_dHeadDist;

    const CString folder = CKDevice::folderOf(d->getFolder());
    // The result is not looked at: an existing folder is also reported as an error code, and a
    // folder that is really absent shows up in the write below.
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    const CString file = folder + CKCutMaterialPara::FILE_NAME;
    // The first key tells whether the file can be written at all.
    CString first;
    first.Format(L"%d", values.m_bUseX ? 1 : 0);
    // Cleared first so that the message cannot report an error left by an earlier call.
    errno = 0;
    // On failure the dialog stays open and the device's record is still unchanged.
    if (!WritePrivateProfileStringW(CKCutMaterialPara::SECTION, L"UseX", first.GetString(), file.GetString())) {
        messageBox(createFailedText(platform::mapPath(file.GetString()), errno).GetString());
        return;
    }
    values.save(file.GetString());
    // Every device keeps the edit in its record, so a reopened dialog shows it.
    *d->ensureCutMaterialPara() = values;

    if (d->isGTorqOx()) {
        CKArmGTORQJobRunner runner(m_pDoc, CString(L"MovePlat"), nullptr, m_pSetting, nullptr);
        runner.setDevice(d);
        if (m_prepare)
            m_prepare(runner);
        // Kept in a named variable because run receives a pointer into it, which must stay valid
        // for the whole call.
        const std::wstring dump = platform::fromUtf8(CKArmCmdIO::debugCommandFilePath());
        try {
            runner.run(0.0, 100.0, isOutputToFile() ? dump.c_str() : nullptr);
        } catch (CKException& e) {
            // A cancelled run and an exception without text end quietly.
            if (e.getType() != CKException::TYPE_CANCELLED && !e.getMessage().IsEmpty())
                messageBox(e.getMessage());
        }
        // Also reached after a caught CKException, so it tells that the job was started, not that
        // it succeeded.
        m_bRan = true;
    }
    endDialog(IDOK);
}

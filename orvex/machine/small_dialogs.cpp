// The small machine-settings dialogs (see small_dialogs.h).
#include "orvex/machine/small_dialogs.h"

#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/rd_others_setting.h"
#include "shapecore/kernel/smoothing_para.h"

#include <vector>

namespace {

// One worktable size: its entry and the values it sets (negative: kept).
struct Size {
    const wchar_t* entry;
    int xRange, yRange;
    double xRl, yRl;
};

// The sizes of a family with the values every selection of it sets.
struct Family {
    bool (*matches)(int family, int edition);
    double xRl, yRl;  // negative: kept
    int yRange;       // negative: kept
    std::vector<Size> sizes;
};

const std::vector<Family>& families()
{
    // No pair of family and edition passes two of these tests, so the order of the families is
    // free. The order of the sizes is not: the list shows them as they stand, and the chosen index
    // picks from the same vector.
    static const std::vector<Family> table = {
        {[](int f, int e) { return (f == 52 || f == 62) && e == 23; }, 36.0, 30.0, 1000,
         {{L" 0604", 600, 400, -1, 36.0}, {L" 0906", 900, 600, -1, 30.0}, {L" 1008", 1000, 800, -1, 24.0},
          {L" 1410", 1400, -1, -1, -1}, {L" 1610", 1600, -1, -1, -1}, {L" 1810", 1800, -1, -1, -1}}},
        {[](int f, int e) { return f == 51 && e == 23; }, 90.0, 30.0, -1,
         {{L" 0906", 900, 600, -1, -1}, {L" 1309", 1300, 900, -1, -1}}},
        {[](int f, int e) { return f == 51 && (e == 14 || e == 22); }, 72.0, 24.0, -1,
         {{L" 0906", 900, 600, -1, -1}, {L" 1206", 1200, 600, -1, -1}, {L" 1209", 1200, 900, -1, -1},
          {L" 1410", 1400, 1000, -1, -1}}},
        {[](int f, int e) { return f == 52 && e == 22; }, 24.0, 24.0, -1, {{L" 0906", 900, 600, -1, -1}}},
        {[](int f, int e) { return f == 53 && e == 22; }, 24.0, 24.0, -1,
         {{L" 1206", 1200, 600, -1, -1}, {L" 1209", 1200, 900, -1, -1}, {L" 1410", 1400, 1000, -1, -1},
          {L" 1610", 1600, 1000, -1, -1}, {L" 1810", 1800, 1000, -1, -1}}},
        {[](int f, int e) { return f == 54 && e == 22; }, 36.0, 30.0, -1,
         {{L" 0604", 600, 400, -1, 24.0}, {L" 0906", 900, 600, -1, 24.0}, {L" 1008", 1000, 800, -1, -1},
          {L" 1309", 1300, 900, -1, -1}, {L" 1610", 1600, 1000, -1, -1}}},
        {[](int f, int e) { return f == 69 && (e == 22 || e == 23); }, -1, -1, -1,
         {{L" 1410", 1400, 1000, 24.0, 24.0}, {L" 2515", 1500, 2500, 25.0, 40.0}}},
    };
    return table;
}

const Family* familyOf(const CKDevice* device)
{
    if (device == nullptr)
        return nullptr;
    for (const Family& f : families())
        if (f.matches(device->getFamily(), device->getEdition()))
            return &f;
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ machine type

CKDefaultParameterDlg::CKDefaultParameterDlg(const CKDevice* device)
    : platform::CDialogModel(IDD_DEFAULT_PARAMETER), m_pDevice(device)
{
}

void CKDefaultParameterDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.index(ID_SIZES, m_iSize);
}

void CKDefaultParameterDlg::onInitDialog()
{
    resetItems(ID_SIZES);
    if (const Family* f = familyOf(m_pDevice))
        for (const Size& s : f->sizes)
            addItem(ID_SIZES, CString(s.entry));
    m_iSize = 0;
    setSel(ID_SIZES, getItemCount(ID_SIZES) > 0 ? 0 : -1);
}

void CKDefaultParameterDlg::onOK()
{
    if (!updateData(true))
        return;
    if (const Family* f = familyOf(m_pDevice)) {
        // The family's values go in first and the chosen size then overrides them; a negative
        // value leaves the field alone. For family 52, edition 23, the family sets 36.0, 30.0 and
        // a y range of 1000. The entry " 0604" then sets ranges 600 and 400 and m_dYRl 36.0, while
        // " 1410" sets only the x range 1400 and keeps the 1000.
        if (f->xRl >= 0)
            m_dXRl = f->xRl;
        if (f->yRl >= 0)
            m_dYRl = f->yRl;
        if (f->yRange >= 0)
            m_iYRange = f->yRange;
        if (m_iSize >= 0 && m_iSize < static_cast<int>(f->sizes.size())) {
            const Size& s = f->sizes[static_cast<size_t>(m_iSize)];
            if (s.xRange >= 0)
                m_iXRange = s.xRange;
            if (s.yRange >= 0)
                m_iYRange = s.yRange;
            if (s.xRl >= 0)
                m_dXRl = s.xRl;
            if (s.yRl >= 0)
                m_dYRl = s.yRl;
        }
    }
    // Added after the overrides, and also when the device matches no family: a size of 600 by 400
    // ends as 610 by 410.
    m_iXRange += 10;
    m_iYRange += 10;
    endDialog(IDOK);
}

void CKMachineTypeDialogChooser::chooseMachineType(const CKDevice& device, CKMachineTypeValues& values)
{
    CKDefaultParameterDlg dialog(&device);
    platform::CDialogModel owner(0);
    // The result of the modal run is not used, and the values are copied back either way. Without
    // an accepted OK they are what the dialog's fields started with, without the added 10.
    owner.runModal(dialog);
    values.xRl = dialog.m_dXRl;
    values.yRl = dialog.m_dYRl;
    values.xRange = dialog.m_iXRange;
    values.yRange = dialog.m_iYRange;
}

// ------------------------------------------------------------- auto clip

CKBothHeadHalfSettingDlg::CKBothHeadHalfSettingDlg(CKRDOthersSetting* record)
    : platform::CDialogModel(IDD_BOTH_HEAD_HALF), m_pRecord(record)
{
}

void CKBothHeadHalfSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    // A ratio outside 1.0 to 99.0 makes updateData(true) fail, so onOK returns early and the
    // dialog stays open with the record unchanged.
    dx.text(ID_RATIO, m_dRatio, 1.0, 99.0);
}

void CKBothHeadHalfSettingDlg::onInitDialog()
{
    if (m_pRecord != nullptr)
        m_dRatio = m_pRecord->m_dBothHeadHalfRatio;
    updateData(false);
}

void CKBothHeadHalfSettingDlg::onOK()
{
    if (!updateData(true))
        return;
    if (m_pRecord != nullptr)
        m_pRecord->m_dBothHeadHalfRatio = m_dRatio;
    endDialog(IDOK);
}

// ------------------------------------------------------------------- fan

CKFanCtrlSettingDlg::CKFanCtrlSettingDlg(CKDevice* device) : platform::CDialogModel(IDD_FAN_SETTING), m_pDevice(device) {}

void CKFanCtrlSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.radio(ID_ALWAYS_OPEN, m_iMode);
    dx.text(ID_DELAY, m_uDelay);
}

void CKFanCtrlSettingDlg::onInitDialog()
{
    // The fan values are read only when the device has control parameters; onOK applies the same
    // test before writing.
    if (m_pDevice != nullptr && m_pDevice->getControlPara() != nullptr) {
        m_iMode = m_pDevice->getFanMode();
        // A negative delay is shown as 0, since -1 cast to UINT would be 4294967295.
        m_uDelay = static_cast<UINT>(std::max(m_pDevice->getFanDelay(), 0));
    }
    updateData(false);
}

void CKFanCtrlSettingDlg::onOK()
{
    if (!updateData(true))
        return;
    if (m_pDevice != nullptr && m_pDevice->getControlPara() != nullptr) {
        m_pDevice->setFanMode(m_iMode);
        // Capped before the cast to int: an entry of 3000000000 is stored as 2147483647 and not as
        // a negative number.
        m_pDevice->setFanDelay(static_cast<int>(std::min<UINT>(m_uDelay, INT32_MAX)));
    }
    endDialog(IDOK);
}

// ------------------------------------------------------------- smoothing

CKSmoothingDlg::CKSmoothingDlg(CKSmoothingPara* para, std::function<void()> hidden)
    : platform::CDialogModel(IDD_SMOOTHING), m_pPara(para), m_hidden(std::move(hidden))
{
}

void CKSmoothingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_TOLERANCE, m_dTolerance, 0.01, 1.0);
    dx.index(ID_APPROX, m_iApprox);
    dx.index(ID_SHARP, m_iSharp);
    dx.check(ID_ROUND, m_iRound);
}

void CKSmoothingDlg::onInitDialog()
{
    resetItems(ID_APPROX);
    // The loop relies on consecutive string ids in the order of the type values: the list index
    // goes to and from the parameters unchanged, so the entry at position n stands for type n.
    for (UINT id = IDS_APPROX_VERY_GOOD; id <= IDS_APPROX_NORMAL; ++id)
        addItem(ID_APPROX, LoadString(id));
    resetItems(ID_SHARP);
    for (UINT id = IDS_SHARP_NONE; id <= IDS_SHARP_MOST; ++id)
        addItem(ID_SHARP, LoadString(id));
    // Comes after both lists are filled, as it selects entries in them by index.
    showSettings();
}

void CKSmoothingDlg::showSettings()
{
    if (m_pPara == nullptr)
        return;
    m_dTolerance = m_pPara->getTolerance();
    m_iApprox = m_pPara->getApproxType();
    m_iSharp = m_pPara->getSharpCorner();
    m_iRound = m_pPara->getRoundCorner() ? 1 : 0;
    updateData(false);
}

void CKSmoothingDlg::store()
{
    if (m_pPara == nullptr)
        return;
    // A refused value is dropped: the controls go back to what the parameters hold, and none of
    // the four values is stored.
    if (!updateData(true)) {
        showSettings();
        return;
    }
    // All four values are written whichever control caused the call, and at once, so a later
    // Cancel does not undo them.
    m_pPara->setApproxType(m_iApprox);
    m_pPara->setRoundCorner(m_iRound != 0);
    m_pPara->setSharpCorner(m_iSharp);
    m_pPara->setTolerance(m_dTolerance);
}

void CKSmoothingDlg::onLeave(int id)
{
    // The tolerance and the two lists are stored when they are left; the round check box is stored
    // on its click instead.
    if (id == ID_TOLERANCE || id == ID_APPROX || id == ID_SHARP)
        store();
}

bool CKSmoothingDlg::onClick(int id)
{
    if (id != ID_ROUND)
        return false;
    store();
    return true;
}

void CKSmoothingDlg::onCancel()
{
    // The callback runs before the base class handles the cancel. It may be empty, and calling an
    // empty std::function would throw std::bad_function_call.
    if (m_hidden)
        m_hidden();
    platform::CDialogModel::onCancel();
}

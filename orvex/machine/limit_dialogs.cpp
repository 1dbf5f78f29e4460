// The speed-limit and correction dialogs (see limit_dialogs.h).
#include "orvex/machine/limit_dialogs.h"

#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/setting.h"
#include "platform/file_dialog.h"
#include "platform/registry.h"
#include "shapecore/model/lists.h"

#include <cmath>
#include <cstring>

namespace {

// Label and pattern alternate, separated by bars, and a double bar ends the list, as CFileDialog
// expects.
constexpr const wchar_t* TEXT_FILTER = L".txt(*.txt)|*.txt|All File(*.*)|*.*;||";

// Builds one two-column row; the cells must be pushed in the column order given to setColumns. The
// data value stays 0 for tables that are addressed by row index alone.
platform::ModelRow rowOf(const CString& a, const CString& b, DWORD_PTR data = 0)
{
    platform::ModelRow row;
    row.cells.push_back({a});
    row.cells.push_back({b});
    row.data = data;
    return row;
}

CString format(const wchar_t* f, double v)
{
    CString s;
    s.Format(f, v);
    return s;
}

} // namespace

// -------------------------------------------------------- value calculator

CKToolCalculateDlg::CKToolCalculateDlg(int mode, double first, double second, double third)
    : platform::CDialogModel(IDD_TOOL_CALCULATE), m_dFirst(first), m_dSecond(second), m_iMode(mode), m_dThird(third)
{
}

// Reads a remembered entry from the settings key in the registry. The fallback is returned when
// the key does not open, the value is absent, its type is not REG_BINARY, its size is not exactly
// 8 bytes, or the bytes hold an infinity or NaN.
double CKToolCalculateDlg::lastValue(const wchar_t* name, double fallback)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return fallback;
    // A REG_BINARY double of 8 bytes, as the settings keep theirs.
    BYTE data[sizeof(double)] = {};
    // On entry this is the room in the buffer, on return the bytes stored. A longer value makes
    // the query fail, and a shorter one is caught by the size comparison.
    DWORD size = sizeof(data);
    DWORD type = 0;
    double value = fallback;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS && type == REG_BINARY &&
        size == sizeof(data)) {
        std::memcpy(&value, data, sizeof value);
        if (!std::isfinite(value))
            value = fallback;
    }
    RegCloseKey(key);
    return value;
}

// Counterpart of lastValue: the type and the 8 raw bytes must stay as that method checks them, or
// the entry falls back to its default next time. The key is created when missing; a failure is
// silent and merely leaves nothing new remembered.
void CKToolCalculateDlg::keepLastValue(const wchar_t* name, double value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    BYTE data[sizeof(double)];
    std::memcpy(data, &value, sizeof data);
    RegSetValueExW(key, name, 0, REG_BINARY, data, sizeof data);
    RegCloseKey(key);
}

void CKToolCalculateDlg::doDataExchange(platform::CModelExchange& dx)
{
    // The lower limit of 0.001 keeps an entered first value above zero, and compute divides by it
    // in LENGTH mode.
    dx.text(ID_FIRST, m_dFirst, 0.001, 120000.0);
    dx.text(ID_SECOND, m_dSecond, 0.0, 10000.0);
}

// Works out the result from the current members, cut rather than rounded to three decimals. It
// does not fetch the fields itself, so updateData(true) has to run first for typed values to
// count.
double CKToolCalculateDlg::compute() const
{
    double r = 0.0;
    if (m_iMode == LENGTH) {
        // The last 1e-8 lifts a quotient that floating point left a hair under a thousandth, so
        // the truncation below does not drop it by one step. With 100 and 99.5 the sum is about
        // 0.99500001, which is cut to 0.995.
        r = (m_dSecond + 1e-8) / (m_dFirst + 1e-8) + 1e-8;
    } else {
        // The distance is speed squared over twice the third value, plus the second value.
        // Dividing by 3600, which is 60 squared, takes a squared mm/min speed to seconds. Speed
        // 6000, third value 5000 and second value 0 give 36000000 / 36000000 = 1.0. A third value
        // of zero would divide by zero, so it yields the upper bound 1000 directly.
        r = m_dThird != 0.0 ? m_dFirst * m_dFirst / (2.0 * 3600.0 * m_dThird) + m_dSecond : 1000.0;
        // Written as a negated comparison so that NaN, for which every ordering test is false,
        // also ends up as 0.
        if (!(r > 0.0))
            r = 0.0;
        else if (r >= 1000.0)
            r = 1000.0;
    }
    return std::trunc(r * 1000.0) / 1000.0;
}

void CKToolCalculateDlg::onInitDialog()
{
    static const wchar_t* const labels[3][4] = {{L"Graph length", L"Measuring length", L"mm", L"mm"},
                                                {L"Speed", L"Compensate", L"mm/min", L"mm"},
                                                {L"Diameter", L"Speed", L"mm", L"mm/min"}};
    // A mode outside the three label rows borrows the first row's labels, which keeps the array
    // index in range. The tests further down still look at m_iMode itself.
    const int m = m_iMode >= 0 && m_iMode <= 2 ? m_iMode : 0;
    setText(ID_LABEL1, CString(labels[m][0]));
    setText(ID_LABEL2, CString(labels[m][1]));
    setText(ID_UNIT1, CString(labels[m][2]));
    setText(ID_UNIT2, CString(labels[m][3]));
    // LENGTH and EXTENSION replace the values passed to the constructor; in the remaining mode
    // those stand, which is how the circle table hands in a row to edit.
    if (m_iMode == LENGTH) {
        m_dFirst = 100.0;
        m_dSecond = 100.0;
    } else if (m_iMode == EXTENSION) {
        m_dFirst = lastValue(LAST_SPEED, 6000.0);
        m_dSecond = lastValue(LAST_COMPENSATE, 0.0);
    }
    // Has to come after the members are chosen, as it copies them into the fields.
    updateData(false);
}

void CKToolCalculateDlg::onOK()
{
    // When the exchange fails the dialog stays open and nothing is remembered.
    if (!updateData(true))
        return;
    if (m_iMode == EXTENSION) {
        keepLastValue(LAST_SPEED, m_dFirst);
        keepLastValue(LAST_COMPENSATE, m_dSecond);
    }
    endDialog(IDOK);
}

// ------------------------------------------------------------ circle table

CKCirclelimitDlg::CKCirclelimitDlg(CKObList* table) : platform::CDialogModel(IDD_CIRCLE_LIMIT), m_pTable(table) {}

void CKCirclelimitDlg::onInitDialog()
{
    setColumns(ID_LIST, {CString(L"Diameter(mm)"), CString(L"Speed(mm/min)")});
    fillList();
}

// Rows are pushed in table order, so a list index is also a position for FindIndex; delete and
// double-click depend on that. Each row also carries its object's address, so the list must be
// refilled after an object is deleted.
void CKCirclelimitDlg::fillList()
{
    auto& list = rows(ID_LIST);
    list.clear();
    if (m_pTable == nullptr)
        return;
    for (POSITION pos = m_pTable->GetHeadPosition(); pos != nullptr;) {
        auto* row = static_cast<CKLimitDiameter*>(m_pTable->GetNext(pos));
        list.push_back(rowOf(format(L"%.2f", row->m_dDiameter), format(L"%.2f", row->m_dSpeed),
                             reinterpret_cast<DWORD_PTR>(row)));
    }
}

bool CKCirclelimitDlg::onClick(int id)
{
    // Without a table the dialog's own buttons still count as handled but do nothing; other ids
    // are reported as not handled.
    if (m_pTable == nullptr)
        return id == ID_ADD || id == ID_DELETE || id == ID_RESET;
    switch (id) {
    case ID_ADD: {
        CKToolCalculateDlg dialog(CKToolCalculateDlg::DIAMETER_SPEED, 1.1, 900.0, 0.0);
        if (runModal(dialog) == IDOK) {
            CKDevice::insertCircleLimit(new CKLimitDiameter(dialog.m_dFirst, dialog.m_dSecond), m_pTable);
            fillList();
        }
        return true;
    }
    case ID_DELETE: {
        const int sel = getSel(ID_LIST);
        if (sel < 0 || sel >= static_cast<int>(m_pTable->GetCount()))
            return true;
        POSITION pos = m_pTable->FindIndex(sel);
        // The object is fetched before its node goes, because RemoveAt only unlinks the pointer
        // from a CObList and does not free what it points to.
        CObject* row = m_pTable->GetAt(pos);
        m_pTable->RemoveAt(pos);
        delete row;
        // Clears the selection, so that a second click on Delete does not take the row that moved
        // up into this place.
        setSel(ID_LIST, -1);
        fillList();
        return true;
    }
    case ID_RESET:
        CKLimitDiameter::resetTable(m_pTable);
        fillList();
        return true;
    default:
        return false;
    }
}

void CKCirclelimitDlg::onDoubleClick(int id, int index)
{
    if (id != ID_LIST || m_pTable == nullptr || index < 0 || index >= static_cast<int>(m_pTable->GetCount()))
        return;
    POSITION pos = m_pTable->FindIndex(index);
    auto* row = static_cast<CKLimitDiameter*>(m_pTable->GetAt(pos));
    // The calculator works on copies of the two values, so cancelling leaves the row and its place
    // in the table untouched.
    CKToolCalculateDlg dialog(CKToolCalculateDlg::DIAMETER_SPEED, row->m_dDiameter, row->m_dSpeed, 0.0);
    if (runModal(dialog) != IDOK)
        return;
    // The edited row is taken out and inserted again, so the table stays in
    // ascending diameter (an equal diameter takes the new speed).
    m_pTable->RemoveAt(pos);
    row->m_dDiameter = dialog.m_dFirst;
    row->m_dSpeed = dialog.m_dSecond;
    CKDevice::insertCircleLimit(row, m_pTable);
    fillList();
}

// ------------------------------------------------------------- angle table

CKLimitSpDlg::CKLimitSpDlg(CKDevice* device) : platform::CDialogModel(IDD_LIMIT_SPEED), m_pDevice(device) {}

void CKLimitSpDlg::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_ANGLE, m_dAngle, deviceRange::CORNER_ANGLE);
    dx.text(ID_SPEED, m_dSpeed);
}

void CKLimitSpDlg::onInitDialog()
{
    setColumns(ID_LIST, {CString(L"Supp-Angle"), CString(L"LimitedSpeed")});
    fillList();
    updateData(false);
}

void CKLimitSpDlg::fillList()
{
    auto& list = rows(ID_LIST);
    list.clear();
    if (m_pDevice == nullptr)
        return;
    for (const CKAngleLimit& a : m_pDevice->getAngleLimits())
        list.push_back(rowOf(format(L"%.3f", a.angle), format(L"%.3f", a.speed)));
}

void CKLimitSpDlg::onSelect(int id, int index)
{
    if (id != ID_LIST || m_pDevice == nullptr || index < 0 ||
        index >= static_cast<int>(m_pDevice->getAngleLimits().size()))
        return;
    // The list was filled in the order of the device's pairs, so the row index picks the matching
    // pair. Its values go through the members into the fields, ready to be changed and added.
    const CKAngleLimit& a = m_pDevice->getAngleLimits()[static_cast<size_t>(index)];
    m_dAngle = a.angle;
    m_dSpeed = a.speed;
    updateData(false);
}

bool CKLimitSpDlg::onClick(int id)
{
    if (id != ID_ADD && id != ID_DELETE && id != ID_SAVE_AS && id != ID_READIN)
        return false;
    if (m_pDevice == nullptr)
        return true;
    if (id == ID_ADD) {
        if (updateData(true)) {
            m_pDevice->insertAngleLimit(m_dAngle, m_dSpeed);
            fillList();
        }
    } else if (id == ID_DELETE) {
        const int sel = getSel(ID_LIST);
        if (sel >= 0 && !m_pDevice->getAngleLimits().empty()) {
            // The table keeps every other pair, in order.
            std::vector<CKAngleLimit> kept = m_pDevice->getAngleLimits();
            if (static_cast<size_t>(sel) < kept.size())
                kept.erase(kept.begin() + sel);
            m_pDevice->clearAngleLimits();
            for (const CKAngleLimit& a : kept)
                m_pDevice->insertAngleLimit(a.angle, a.speed);
            setSel(ID_LIST, -1);
            fillList();
        }
    } else {
        // One dialog serves both buttons: reading demands an existing file, saving asks before
        // overwriting one.
        CFileDialog dialog(id == ID_READIN ? TRUE : FALSE, L".txt", nullptr,
                           id == ID_READIN ? OFN_HIDEREADONLY | OFN_FILEMUSTEXIST : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           TEXT_FILTER);
        if (dialog.DoModal() != IDOK)
            return true;
        const CString path = dialog.GetPathName();
        if (id == ID_SAVE_AS) {
            m_pDevice->saveLimitAngles(path.GetString());
        } else {
            // A row that does not read, or that this dialog would refuse, is
            // left out and told.
            const CString outside = m_pDevice->readAngleLimitsFrom(path);
            // The list is refilled even when rows were refused, so it shows what the device now
            // holds before the message appears.
            fillList();
            if (!outside.IsEmpty())
                messageBox(L"The corner speed limits in " + path + L" hold rows this table does not take: " + outside +
                               L".",
                           MB_OK);
        }
    }
    return true;
}

// -------------------------------------------------------- correction table

CKTwoAdjustDlg::CKTwoAdjustDlg(CKDevice* device, bool horizontal, bool rd)
    : platform::CDialogModel(IDD_TWO_ADJUST), m_pDevice(device), m_bHorizontal(horizontal), m_bRd(rd)
{
    if (device == nullptr)
        return;
    // The folder ends in a separator after the device's id, so id 3 gives a path ending in "3\".
    // Other methods cut exactly one character off again.
    m_sFolder.Format(L"%s%d\\", getDeviceIniFolder().GetString(), device->getId());
    // The table pointer leads into the device's own parameters, not to a copy. Edits therefore
    // take effect there at once, and the device must outlive the dialog.
    if (rd && device->getRDMotionPara() != nullptr)
        m_pTable = horizontal ? &device->getRDMotionPara()->m_HorAdjust : &device->getRDMotionPara()->m_VerAdjust;
    else if (!rd && device->getMotionPara() != nullptr)
        m_pTable = horizontal ? &device->getMotionPara()->m_HorAdjust : &device->getMotionPara()->m_VerAdjust;
}

void CKTwoAdjustDlg::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_SPEED, m_dSpeed, deviceRange::CORRECTION_SPEED);
    exchangeInRange(dx, ID_LENGTH, m_dLength, deviceRange::CORRECTION_LENGTH);
}

void CKTwoAdjustDlg::onInitDialog()
{
    if (m_pTable != nullptr) {
        // The device folder without its closing separator, as the tables'
        // file names begin with one.
        // The table is read again from its file, judged as the device reads
        // it: a damaged file or a row this dialog refuses is told and costs
        // only its rows.
        const CString folder = m_sFolder.Left(m_sFolder.GetLength() - 1);
        const CString file = m_bRd ? CKRDMotionPara::adjustFileName(folder.GetString(), m_bHorizontal)
                                   : CKMotionPara::adjustFileName(folder.GetString(), m_bHorizontal);
        // The first argument is the bare file name: the folder and one separator are skipped. For
        // folder "D\3", of length 3, and file "D\3\x.txt", Mid(4) leaves "x.txt". The load must
        // precede fillList, which shows the table as it then stands.
        m_pDevice->loadRecordFileAt(file.Mid(folder.GetLength() + 1), file);
    }
    setColumns(ID_LIST, {CString(L"Speed"), CString(L"Lenth")});
    fillList();
    updateData(false);
}

void CKTwoAdjustDlg::fillList()
{
    auto& list = rows(ID_LIST);
    list.clear();
    if (m_pTable == nullptr)
        return;
    for (const CKAdjustPair& p : *m_pTable)
        list.push_back(rowOf(format(L"%.2f", p.speed), format(L"%.3f", p.offset)));
}

void CKTwoAdjustDlg::onSelect(int id, int index)
{
    if (id != ID_LIST || m_pTable == nullptr || index < 0 || index >= static_cast<int>(m_pTable->size()))
        return;
    m_dSpeed = (*m_pTable)[static_cast<size_t>(index)].speed;
    m_dLength = (*m_pTable)[static_cast<size_t>(index)].offset;
    updateData(false);
}

bool CKTwoAdjustDlg::onClick(int id)
{
    if (id != ID_ADD && id != ID_DELETE)
        return false;
    if (m_pTable == nullptr)
        return true;
    if (id == ID_ADD) {
        if (updateData(true)) {
            // The same insert serves the RD tables too, since it works on whichever list it is
            // given.
            CKMotionPara::insertAdjust(*m_pTable, {m_dSpeed, m_dLength});
            fillList();
        }
        return true;
    }
    // The selected pair itself leaves the table (not the first pair whose
    // speed equals the row's whole number of mm/min).
    const int sel = getSel(ID_LIST);
    if (sel >= 0 && sel < static_cast<int>(m_pTable->size())) {
        m_pTable->erase(m_pTable->begin() + sel);
        setSel(ID_LIST, -1);
        fillList();
    }
    return true;
}

// Writes the one table this dialog edits. The choice by m_bRd and m_bHorizontal must match the
// constructor's, or another list than the edited one would be saved.
void CKTwoAdjustDlg::save() const
{
    if (m_pTable == nullptr)
        return;
    const CString folder = m_sFolder.Left(m_sFolder.GetLength() - 1);
    if (m_bRd)
        m_pDevice->getRDMotionPara()->saveAdjustList(folder.GetString(), m_bHorizontal);
    else
        m_pDevice->getMotionPara()->saveAdjustList(folder.GetString(), m_bHorizontal);
}

// Add and Delete change only the table in memory; the file is written here, on OK.
void CKTwoAdjustDlg::onOK()
{
    save();
    endDialog(IDOK);
}

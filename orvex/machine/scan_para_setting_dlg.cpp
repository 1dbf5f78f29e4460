// The scan and focus-test page (see scan_para_setting_dlg.h).
#include "orvex/machine/scan_para_setting_dlg.h"

#include "orvex/armctl/bamboo_runner.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/document/document.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "platform/path_map.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The page shows the scan speed in mm/min, rounded to the nearest integer.
int pageSpeed(double mmPerSecond)
{
    // Adding a half before cutting off the fraction also absorbs the loss of the division in
    // saveRecord: 100 mm/min is stored as 1.6666... mm/s and comes back as 100.
    const double v = std::trunc(mmPerSecond * 60.0 + 0.5);
    // Written as a negated comparison so that NaN ends here too; converting NaN or an out-of-range
    // double to int is undefined.
    if (!(v > INT32_MIN))
        return INT32_MIN;
    return v >= INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

} // namespace

CKScanParaSettingDlg::CKScanParaSettingDlg(CKSetting* setting, CKDevice* device)
    : CKSpecialDialog(IDD), m_pSetting(setting), m_pDevice(device)
{
}

// Null without a device, or when its advanced setting is of another kind; loading and saving then
// do nothing.
CKScanParaSetting* CKScanParaSettingDlg::record() const
{
    return m_pDevice != nullptr ? dynamic_cast<CKScanParaSetting*>(m_pDevice->getAdvancedSetting()) : nullptr;
}

CString CKScanParaSettingDlg::jobCachePath()
{
    // A drive path is kept in the program folder's dump folder of this user.
    return CString(platform::mapPath(L"C:\\job.tmp").c_str());
}

// One routine serves both directions: updateData(true) reads the controls into the members,
// updateData(false) writes them back. The interval has no range here, which is why onTest raises a
// negative one to 0.
void CKScanParaSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(ID_SCAN, m_iScan);
    dx.text(ID_X_PRECISION, m_dXPrecision);
    dx.text(ID_Y_PRECISION, m_dYPrecision);
    exchangeInRange(dx, ID_SCAN_SPEED, m_iScanSpeed, deviceRange::SCAN_SPEED);
    exchangeInRange(dx, ID_X_FOCUS, m_dXFocus, deviceRange::SCAN_FOCUS);
    exchangeInRange(dx, ID_Y_FOCUS, m_dYFocus, deviceRange::SCAN_FOCUS);
    exchangeInRange(dx, ID_HEAD_UP, m_iHeadUp, deviceRange::SCAN_HEAD_UP);
    dx.text(ID_INTERVAL, m_iInterval);
    for (int i = 0; i < POINTS; ++i)
        dx.text(ID_FOCUS_1 + i, m_iFocus[i]);
    for (int i = 0; i < POINTS; ++i)
        dx.text(ID_REAL_1 + i, m_dReal[i]);
    // The count indexes the four points, so it stays within them.
    dx.text(ID_POINTS, m_iPoints, 0, POINTS);
}

void CKScanParaSettingDlg::onInitDialog()
{
    show(ID_SEND_TEST, false);
    loadRecord();
    updateData(false);
    enableControls();
    enableScanFields();
}

void CKScanParaSettingDlg::loadRecord()
{
    const CKScanParaSetting* r = record();
    if (r == nullptr)
        return;
    m_iScan = r->m_bScan ? 1 : 0;
    m_dXPrecision = r->m_dXPrecision;
    m_dYPrecision = r->m_dYPrecision;
    m_iScanSpeed = pageSpeed(r->m_dScanSpeed);
    m_dXFocus = r->m_dHeadFocusDis;
    m_dYFocus = r->m_dYHeadFocusDis;
    m_iHeadUp = r->m_iHeadUpDis;
    m_iInterval = r->m_iTestDis;
    r->getTestFocus(m_iFocus[0], m_iFocus[1], m_iFocus[2], m_iFocus[3]);
    r->getRealTest(m_dReal[0], m_dReal[1], m_dReal[2], m_dReal[3]);
    // The count itself is not stored. A record with this flag set comes back with 4 points,
    // whatever the count was when it was saved.
    if (r->m_bDoRealTest)
        m_iPoints = POINTS;
    updateData(false);
}

void CKScanParaSettingDlg::saveRecord()
{
    // Values that fail validation leave the record as it was.
    if (!updateData(true))
        return;
    CKScanParaSetting* r = record();
    if (r == nullptr)
        return;
    r->m_bScan = m_iScan != 0;
    r->m_dXPrecision = m_dXPrecision;
    r->m_dYPrecision = m_dYPrecision;
    r->m_dScanSpeed = m_iScanSpeed / 60.0;
    r->m_dHeadFocusDis = m_dXFocus;
    r->m_dYHeadFocusDis = m_dYFocus;
    r->m_iHeadUpDis = m_iHeadUp;
    r->m_iTestDis = m_iInterval;
    r->setTestFocus(m_iFocus[0], m_iFocus[1], m_iFocus[2], m_iFocus[3]);
    r->setRealTest(m_dReal[0], m_dReal[1], m_dReal[2], m_dReal[3]);
    // With fewer than four measured points the user decides whether the test data is used; a full
    // set is taken without asking.
    if (m_iPoints < POINTS)
        r->m_bDoRealTest = messageBox(IDS_USE_TEST_DATA, MB_OKCANCEL) == IDOK;
    else
        r->m_bDoRealTest = true;
}

void CKScanParaSettingDlg::enableControls()
{
    const bool device = m_pDevice != nullptr;
    for (int id : {static_cast<int>(ID_SCAN), static_cast<int>(ID_X_FOCUS), static_cast<int>(ID_Y_FOCUS),
                   static_cast<int>(ID_INTERVAL), static_cast<int>(ID_TEST), static_cast<int>(ID_SEND_TEST),
                   static_cast<int>(ID_RESET), static_cast<int>(ID_POINTS)})
        enable(id, device);
    for (int i = 0; i < POINTS; ++i) {
        enable(ID_FOCUS_1 + i, device);
        enable(ID_REAL_1 + i, device);
    }
}

// Reads the check box and not m_iScan, so it must run after the box has been set, as it does in
// onInitDialog and onClick.
void CKScanParaSettingDlg::enableScanFields()
{
    for (int id : {static_cast<int>(ID_X_PRECISION), static_cast<int>(ID_Y_PRECISION), static_cast<int>(ID_SCAN_SPEED)})
        enable(id, getCheck(ID_SCAN) == 1);
}

void CKScanParaSettingDlg::onOK()
{
    if (updateData(true))
        saveRecord();
}

bool CKScanParaSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_SCAN:
        updateData(true);
        setCheck(ID_SCAN, m_iScan != 0 ? 1 : 0);
        enableScanFields();
        return true;
    case ID_RESET:
        onReset();
        return true;
    case ID_TEST:
        onTest();
        return true;
    case ID_SEND_TEST:
        onSendTest();
        return true;
    default:
        return false;
    }
}

void CKScanParaSettingDlg::onLeave(int id)
{
    if (id == ID_INTERVAL)
        updateData(true);
}

void CKScanParaSettingDlg::onReset()
{
    std::fill(std::begin(m_iFocus), std::end(m_iFocus), 0);
    std::fill(std::begin(m_dReal), std::end(m_dReal), 0.0);
    m_iPoints = 0;
    updateData(false);
}

namespace {

// The focus test's link, cached job file and job compiler: the link is
// closed when it is still open at the end.
struct FocusTestLink {
    FocusTestLink(CKSetting* setting, CKDevice& device)
        : socket(device.getIpAddressText(), device.getPort(), device.getNetSetting()->m_iTimeout),
          runner(&doc, CString(L"RealTest"),
                 new CKFileCachedJobExporter(CKScanParaSettingDlg::jobCachePath(), false), &socket, setting, nullptr)
    {
        runner.useDevice(&device);
    }
    // Covers the paths left by an exception. The result of closing is ignored here because a
    // destructor must not throw; close() is the call that reports a failure.
    ~FocusTestLink()
    {
        if (socket.isConnected())
            socket.closeConnection();
    }
    void connect()
    {
        if (!socket.connectWithWait())
            throw CKException(connectionFailedText());
    }
    void close()
    {
        if (!socket.closeConnection())
            throw CKException("Fail to close connection");
    }

    // The order of the members matters: the runner is given pointers to the socket and the
    // document, so it is declared last, built last and destroyed first.
    CKSocketIOJobExporter socket;
    CKDoc doc;
    CKArmBambRunner runner;
};

} // namespace

// Takes one measurement for each click until four points are filled. The button is disabled
// meanwhile, and each way out after that has to enable it again.
void CKScanParaSettingDlg::onTest()
{
    // Values that fail validation are shown and nothing is measured.
    if (!updateData(true))
        return;
    enable(ID_TEST, false);
    if (m_iPoints >= POINTS) {
        messageBox(IDS_TESTED_OVER);
        enable(ID_TEST, true);
        return;
    }
    if (m_pDevice != nullptr) {
        try {
            FocusTestLink link(m_pSetting, *m_pDevice);
            link.connect();
            // The first point is measured without an offset, the later ones with the interval. At
            // an interval of 5 the four calls get 0, 5, 5 and 5, not growing distances.
            const unsigned offset = m_iPoints == 0 ? 0u : static_cast<unsigned>(std::max(0, m_iInterval));
            uint16_t value = 0;
            if (!link.runner.runFocusMeasurement(&link.socket, offset, value))
                throw CKException("fail to test");
            // Only the points already filled are searched, so the first reading is always
            // accepted. A repeated value is neither stored nor counted, and the next click tries
            // for the same point again.
            if (std::find(m_iFocus, m_iFocus + m_iPoints, static_cast<int>(value)) != m_iFocus + m_iPoints) {
                messageBox(IDS_EQUAL_VALUES);
            } else {
                // The index is below POINTS because a full set has returned above.
                m_iFocus[m_iPoints] = value;
                ++m_iPoints;
            }
            updateData(false);
            // Closed by hand so that a failure is shown to the user. The new point is already
            // stored and stays even then.
            link.close();
        } catch (const CKException& e) {
            messageBox(e.getMessage());
        }
    }
    enable(ID_TEST, true);
}

void CKScanParaSettingDlg::onSendTest()
{
    if (m_pDevice == nullptr)
        return;
    try {
        FocusTestLink link(m_pSetting, *m_pDevice);
        link.connect();
        // A failed job is reported without throwing, so the link is still closed in the normal way
        // below.
        if (!link.runner.runFocusTestJob(&link.socket))
            messageBox(CString(L"faile"));
        link.close();
    } catch (const CKException& e) {
        messageBox(e.getMessage());
    }
}

namespace {

// The page is registered under its class name as text, so code that looks it up by that name does
// not need the class; the string must match the name used there.
[[maybe_unused]] const bool registered = [] {
    registerSpecificPageMaker("CKScanParaSettingDlg", [](CKSetting* setting, CKDevice* device) -> CKSpecialDialog* {
        return new CKScanParaSettingDlg(setting, device);
    });
    return true;
}();

} // namespace

// The RD link and motion pages (see rd_settings_pages.h).
#include "orvex/document/path_geometry.h"
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/rd_settings_exchange.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "rdcam/rdcam.h"

#include <algorithm>

// ------------------------------------------------------------------ link

CKRDNetSettingDlg::CKRDNetSettingDlg(CKDevice* device) : CKRdConsolePage(IDD_RD_NET_SETTING, device) {}

void CKRDNetSettingDlg::onInitDialog()
{
    // Stays in place when there is no device, because loadFromDevice then returns without touching
    // it.
    m_uAddress = DEFAULT_ADDRESS;
    resetItems(ID_COM);
    // "Auto", then COM3 to COM255.
    for (int index = 0; index <= 253; ++index)
        addItem(ID_COM, CKNetSetting::rdComPortName(index));
    setSel(ID_COM, 0);
    show(ID_LOCAL_NET, false);
    loadFromDevice();
    // Needed for the case without a device, where loadFromDevice returns before it sets the link
    // controls.
    updateLinkControls();
}

void CKRDNetSettingDlg::setDevice(CKDevice* device)
{
    // A null or unchanged device keeps the page as it is, with whatever the operator has typed so
    // far.
    if (device == nullptr || device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    updateLinkControls();
}

void CKRDNetSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    CString text = formatIpAddress(m_uAddress);
    dx.text(ID_ADDRESS, text);
    if (dx.isSaving()) {
        uint32_t parsed = 0;
        if (!parseDottedQuad(text, parsed))
            dx.fail(ID_ADDRESS, CString(L"Please enter an IP address as four numbers from 0 to 255."),
                    MB_OK | MB_ICONEXCLAMATION);
        m_uAddress = parsed;
    }
}

void CKRDNetSettingDlg::loadFromDevice()
{
    if (m_pDevice == nullptr)
        return;
    const CKNetSetting& net = *m_pDevice->getNetSetting();
    m_uAddress = static_cast<uint32_t>(net.m_iIpAddress);
    m_iLinkType = net.m_iConnectType;
    updateLinkControls();
    const int port = net.m_iPort;
    // The kept port is an index into the list, not a COM number: 0 is "Auto", 1 is COM3 and 253 is
    // COM255. An index outside the list clears the selection.
    setSel(ID_COM, port >= 0 && port < getItemCount(ID_COM) ? port : -1);
    updateData(false);
}

int CKRDNetSettingDlg::saveToDevice()
{
    if (m_pDevice == nullptr)
        return 0;
    // Nothing reaches the record unless the controls were taken successfully; the answer 0 tells
    // the caller so.
    if (!updateDataFromControls(*this))
        return 0;
    CKNetSetting& net = *m_pDevice->getNetSetting();
    net.m_iIpAddress = static_cast<int>(m_uAddress);
    net.m_iPort = getSel(ID_COM);
    net.m_iConnectType = m_iLinkType;
    return 1;
}

void CKRDNetSettingDlg::updateLinkControls()
{
    // Link type 0 is USB and 1 is the network. Any other stored value leaves both choices unmarked
    // and the port, address and local network controls disabled.
    setCheck(ID_USB, m_iLinkType == 0 ? 1 : 0);
    setCheck(ID_IP, m_iLinkType == 1 ? 1 : 0);
    enable(ID_COM, m_iLinkType == 0);
    enable(ID_ADDRESS, m_iLinkType == 1);
    enable(ID_LOCAL_NET, m_iLinkType == 1);
    updateData(false);
}

CString CKRDNetSettingDlg::formatIpAddress(uint32_t a)
{
    CString text;
    text.Format(L"%d.%d.%d.%d", static_cast<int>(a >> 24 & 255), static_cast<int>(a >> 16 & 255),
                static_cast<int>(a >> 8 & 255), static_cast<int>(a & 255));
    return text;
}

void CKRDNetSettingDlg::testConnection()
{
    if (!updateDataFromControls(*this))
        return;
    const std::string address = formatIpAddress(m_uAddress).ToNarrow();
    // The test passes what the device's own connection passes: the link
    // type, the list index kept as the port, the address.
    const RD_STATUS status = RD_Open(m_iLinkType, getSel(ID_COM), address.c_str());
    // The settings are stored whether or not the controller answered, so a failed test still keeps
    // what was typed.
    saveToDevice();
    if (status != RD_OK) {
        messageBox(CString(L"Connections is failed,please check the communication setting is all right."), MB_OK);
        return;
    }
    // Closed only after a successful open, and before the message, so that the link is not held
    // while the box waits for the operator.
    RD_Close();
    messageBox(CString(L"Connected successfully to execute interfix operation"), MB_OK | MB_ICONINFORMATION);
}

bool CKRDNetSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_USB:
        // Changes the page only; the record gets the link type in saveToDevice.
        m_iLinkType = 0;
        updateLinkControls();
        return true;
    case ID_IP:
        m_iLinkType = 1;
        updateLinkControls();
        return true;
    case ID_TEST:
        testConnection();
        return true;
    case ID_LOCAL_NET: {
        CKSETIPDLG dialog;
        runModal(dialog);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- motion

namespace {

// One set of values for the key setting list, in the units the page shows. The fields left out,
// such as the engraving speeds, keep their values when a set is applied.
struct MotionPreset {
    int idleSpeed;
    double idleAcc;
    UINT idleAccFactor;
    double cutAcc;
    int idleDelay;
    UINT cutAccFactor;
    double cutStart;
    UINT speedFactor;
    double minAcc;
    bool circleOn;
};

// The list index picks the row, so the order must match the strings added in onInitDialog: index 1
// shows string 227 and sets an idle speed of 12000. A row added here also needs a string there and
// a wider check in applyKeySetting.
constexpr MotionPreset PRESETS[4] = {
    {6000, 800, 60, 800, 150, 50, 420, 40, 200, true},
    {12000, 1500, 80, 1500, 0, 60, 480, 40, 300, true},
    {20000, 2000, 120, 2000, 0, 80, 600, 80, 400, false},
    {25000, 2500, 120, 2500, 0, 100, 600, 100, 500, false},
};

} // namespace

CKRDMotionParaDlg::CKRDMotionParaDlg(CKDevice* device) : CKRdConsolePage(IDD_RD_MOTION, device) {}

void CKRDMotionParaDlg::onInitDialog()
{
    resetItems(ID_ACC_MODE);
    addItem(ID_ACC_MODE, L"S");
    addItem(ID_ACC_MODE, L"T");
    setSel(ID_ACC_MODE, 0);
    // The list is hidden, but its value is still loaded, exchanged and sent with the others.
    show(ID_ACC_MODE, false);
    resetItems(ID_KEY_SETTING);
    for (UINT s : {208u, 227u, 209u, 210u})
        addItem(ID_KEY_SETTING, LoadString(s));
    // Starts with no choice, because the page shows the device's own values and not one of the
    // presets.
    setSel(ID_KEY_SETTING, -1);
    loadFromDevice();
    enableControls();
    updateData(false);
}

void CKRDMotionParaDlg::setDevice(CKDevice* device)
{
    // Unlike the link page, this one accepts null: the values stay as they were and most controls
    // are disabled.
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    enableControls();
    updateData(false);
}

void CKRDMotionParaDlg::doDataExchange(platform::CModelExchange& dx)
{
    using namespace deviceRange;
    exchangeInRange(dx, ID_HOME_SPEED, m_uHomeSpeed, RD_HOME_SPEED);
    exchangeInRange(dx, ID_IDLE_ACC_FACTOR, m_uIdleAccFactor, RD_FACTOR);
    exchangeInRange(dx, ID_CUT_ACC_FACTOR, m_uCutAccFactor, RD_FACTOR);
    exchangeInRange(dx, ID_SPEED_FACTOR, m_uSpeedFactor, RD_FACTOR);
    dx.check(ID_SMALL_CIRCLE, m_iSmallCircle);
    // Without a device only the home speed, the three factors and the small circle box are
    // exchanged.
    if (m_pDevice == nullptr)
        return;
    exchangeInRange(dx, ID_IDLE_SPEED, m_iIdleSpeed, RD_IDLE_SPEED);
    exchangeInRange(dx, ID_IDLE_ACC, m_dIdleAcc, RD_ACCEL);
    exchangeInRange(dx, ID_IDLE_DELAY, m_iIdleDelay, RD_IDLE_DELAY);
    exchangeInRange(dx, ID_CUT_ACC, m_dCutAcc, RD_ACCEL);
    exchangeInRange(dx, ID_CUT_START, m_dCutStartSpeed, RD_CUT_START);
    exchangeInRange(dx, ID_MIN_ACC, m_dMinAcc, RD_MIN_ACCEL);
    dx.index(ID_ACC_MODE, m_iAccMode);
    exchangeInRange(dx, ID_LINE_SHIFT, m_dLineShiftSpeed, RD_LINE_SHIFT);
    exchangeInRange(dx, ID_HOR_START, m_iHorStartSpeed, RD_ENGRAVE_START);
    exchangeInRange(dx, ID_HOR_ACC, m_dHorAcc, RD_ENGRAVE_ACCEL);
    exchangeInRange(dx, ID_VER_START, m_iVerStartSpeed, RD_ENGRAVE_START);
    exchangeInRange(dx, ID_VER_ACC, m_dVerAcc, RD_ENGRAVE_ACCEL);
}

void CKRDMotionParaDlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getRDMotionPara() == nullptr)
        return;
    const CKRDMotionPara& m = *m_pDevice->getRDMotionPara();
    // The accelerations pass through a rounding to three decimals, so that the edits don't show
    // the tail of an inexact stored value.
    m_dIdleAcc = roundToThousandth(m.m_dNoLoadAccel);
    m_iIdleDelay = m.m_iNoLoadDelayTime;
    m_dCutStartSpeed = m.m_dRoundSpeed;
    m_dMinAcc = m.m_dRoundAccel;
    // The record keeps the two engraving start speeds and the idle speed at a sixtieth of the
    // page's number: a stored 100 is shown as 6000. Rounding to a whole number takes away the
    // error that the division in saveToDevice leaves, so 1000 comes back as 1000.
    m_iHorStartSpeed = roundToInt(m.m_dEngravePresetFls * 60.0);
    m_iVerStartSpeed = roundToInt(m.m_dEngravePresetFlsY * 60.0);
    m_iIdleSpeed = roundToInt(m.m_dNoloadSpeeds * 60.0);
    m_dLineShiftSpeed = m.m_dJumpNoloadSpeedY;
    m_dHorAcc = roundToThousandth(m.m_dEngraveAcceleration);
    m_dVerAcc = roundToThousandth(m.m_dEngraveAccelerationY);
    m_dCutAcc = roundToThousandth(m.m_dXAccel);
    m_uSpeedFactor = static_cast<UINT>(m.m_iRoundAccelRatio);
    m_uIdleAccFactor = static_cast<UINT>(m.m_iNoloadAccelRatio);
    m_uCutAccFactor = static_cast<UINT>(m.m_iCutAccelRatio);
    m_uHomeSpeed = static_cast<UINT>(m.m_iBackOrgSpeed);
    m_iSmallCircle = m.m_iEnableLimitCircleSpeed;
    // The acceleration mode lives in a different record; when the device has none, the page keeps
    // the mode it had.
    if (const CKRDOthersSetting* o = m_pDevice->getRDOthersSetting())
        m_iAccMode = o->m_iAccelMode;
}

// Copies the members as they stand and does not read the controls, so the caller has to take them
// first. The Output steps do this in takeControls. Returns 0 without a device or motion record.
int CKRDMotionParaDlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getRDMotionPara() == nullptr)
        return 0;
    CKRDMotionPara& m = *m_pDevice->getRDMotionPara();
    m.m_dNoLoadAccel = m_dIdleAcc;
    m.m_iNoLoadDelayTime = m_iIdleDelay;
    m.m_dRoundSpeed = m_dCutStartSpeed;
    m.m_dRoundAccel = m_dMinAcc;
    m.m_dJumpNoloadSpeedY = m_dLineShiftSpeed;
    m.m_dEngraveAcceleration = m_dHorAcc;
    m.m_dEngraveAccelerationY = m_dVerAcc;
    m.m_dXAccel = m_dCutAcc;
    m.m_iRoundAccelRatio = static_cast<int>(m_uSpeedFactor);
    m.m_iNoloadAccelRatio = static_cast<int>(m_uIdleAccFactor);
    m.m_iCutAccelRatio = static_cast<int>(m_uCutAccFactor);
    m.m_iBackOrgSpeed = static_cast<int>(m_uHomeSpeed);
    m.m_iEnableLimitCircleSpeed = m_iSmallCircle;
    // Dividing by 60.0 keeps the fraction. With a whole-number division 1000 would be stored as 16
    // and shown as 960 after the next load.
    m.m_dEngravePresetFls = m_iHorStartSpeed / 60.0;
    m.m_dEngravePresetFlsY = m_iVerStartSpeed / 60.0;
    m.m_dNoloadSpeeds = m_iIdleSpeed / 60.0;
    if (CKRDOthersSetting* o = m_pDevice->getRDOthersSetting())
        o->m_iAccelMode = m_iAccMode;
    return 1;
}

void CKRDMotionParaDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_IDLE_ACC, ID_IDLE_DELAY, ID_CUT_START, ID_MIN_ACC, ID_ACC_MODE, ID_IDLE_SPEED, ID_CUT_ACC,
                   ID_HOR_START, ID_HOR_ACC, ID_VER_START, ID_VER_ACC, ID_IDLE_ACC_FACTOR, ID_CUT_ACC_FACTOR,
                   ID_SMALL_CIRCLE})
        enable(id, on);
    enable(ID_SPEED_FACTOR, true);
    // Asks the check box itself and not m_iSmallCircle, so the box must be up to date before this
    // method runs.
    enable(ID_CIRCLE_TABLE, on && getCheck(ID_SMALL_CIRCLE) == 1);
}

void CKRDMotionParaDlg::applyKeySetting(int preset)
{
    // Also covers the index -1 of a list without a choice.
    if (preset < 0 || preset > 3)
        return;
    const MotionPreset& p = PRESETS[preset];
    m_iIdleSpeed = p.idleSpeed;
    m_dIdleAcc = p.idleAcc;
    m_uIdleAccFactor = p.idleAccFactor;
    m_dCutAcc = p.cutAcc;
    m_iIdleDelay = p.idleDelay;
    m_uCutAccFactor = p.cutAccFactor;
    m_dCutStartSpeed = p.cutStart;
    m_uSpeedFactor = p.speedFactor;
    m_dMinAcc = p.minAcc;
    // The first two presets switch the small circle limit on; the other two leave the operator's
    // setting alone and do not switch it off.
    if (p.circleOn)
        m_iSmallCircle = 1;
    // The box has to show the new state first, because enableControls reads it to decide on the
    // circle table button.
    updateData(false);
    enableControls();
}

// Brings three of the values read from the controller into fixed limits before they are shown: an
// idle speed of 60 becomes 100, and one of 60000 becomes 50000. The other values are kept as they
// were read.
void CKRDMotionParaDlg::clampReadValues()
{
    m_iIdleSpeed = std::clamp(m_iIdleSpeed, 100, 50000);
    m_dHorAcc = std::clamp(m_dHorAcc, 10.0, 100000.0);
    m_dVerAcc = std::clamp(m_dVerAcc, 10.0, 100000.0);
}

void CKRDMotionParaDlg::readFromController()
{
    // The block is uploaded before its parameters are asked for by number. Each number must belong
    // to the same member as in writeToController, or a value read in would go back out under
    // another parameter. The small circle setting is not among them; this page keeps it in the
    // device record only.
    rdUpload(RdBlock::User);
    rdGetParamAs(4096, m_iIdleSpeed);
    rdGetParam(4097, m_dIdleAcc);
    rdGetParamAs(4098, m_iIdleDelay);
    rdGetParam(4099, m_dCutStartSpeed);
    rdGetParam(4100, m_dMinAcc);
    rdGetParam(4101, m_dCutAcc);
    rdGetParamAs(4103, m_iAccMode);
    rdGetParamAs(4104, m_uCutAccFactor);
    rdGetParamAs(4105, m_uIdleAccFactor);
    rdGetParamAs(4106, m_uSpeedFactor);
    rdGetParamAs(4352, m_iHorStartSpeed);
    rdGetParamAs(4353, m_iVerStartSpeed);
    rdGetParam(4354, m_dHorAcc);
    rdGetParam(4355, m_dVerAcc);
    rdGetParam(4356, m_dLineShiftSpeed);
    rdGetParamAs(4864, m_uHomeSpeed);
    // Must come before updateData, so that the edits show the limited values.
    clampReadValues();
    enableControls();
    updateData(false);
}

void CKRDMotionParaDlg::writeToController()
{
    // The order comes from the shared list, and the switch only finds the value for each number. A
    // number without a case would be sent as 0, so one added to the list needs a case here too.
    for (int n : rdMotionWriteOrder()) {
        double v = 0.0;
        switch (n) {
        case 4096: v = m_iIdleSpeed; break;
        case 4097: v = m_dIdleAcc; break;
        case 4098: v = m_iIdleDelay; break;
        case 4099: v = m_dCutStartSpeed; break;
        case 4100: v = m_dMinAcc; break;
        case 4101: v = m_dCutAcc; break;
        case 4103: v = m_iAccMode; break;
        case 4104: v = m_uCutAccFactor; break;
        case 4105: v = m_uIdleAccFactor; break;
        case 4106: v = m_uSpeedFactor; break;
        case 4352: v = m_iHorStartSpeed; break;
        case 4353: v = m_iVerStartSpeed; break;
        case 4354: v = m_dHorAcc; break;
        case 4355: v = m_dVerAcc; break;
        case 4356: v = m_dLineShiftSpeed; break;
        case 4864: v = m_uHomeSpeed; break;
        default: break;
        }
        rdSetParam(n, v);
    }
    // Sent once, after the whole list has been set.
    rdDownload(RdBlock::User);
}

bool CKRDMotionParaDlg::checkStartSpeeds()
{
    auto maxStart = [this](CKDevice::Axis axis) -> long long {
        // The cast gives null for a motor record of another kind, and -1 then stands for "no limit
        // known", which skips the check for that axis. The wide signed type holds both this mark
        // and a large unsigned speed.
        const auto* m = m_pDevice != nullptr ? dynamic_cast<const CKRdMotorSetting*>(m_pDevice->getMotor(axis))
                                             : nullptr;
        return m != nullptr ? static_cast<long long>(m->m_uiRunJumpSpeed) : -1;
    };
    const long long x = maxStart(CKDevice::AXIS_X);
    // A start speed equal to the motor's limit passes. With a limit of 3000, 3000 is accepted and
    // 3001 is refused. The X axis is checked first, so when both are too high only X is told.
    if (x >= 0 && m_iHorStartSpeed > x) {
        m_iFocus = ID_HOR_START;
        messageBox(163, MB_OK);
        return false;
    }
    const long long y = maxStart(CKDevice::AXIS_Y);
    if (y >= 0 && m_iVerStartSpeed > y) {
        m_iFocus = ID_VER_START;
        messageBox(164, MB_OK);
        return false;
    }
    return true;
}

bool CKRDMotionParaDlg::onClick(int id)
{
    switch (id) {
    case ID_SMALL_CIRCLE:
        updateDataFromControls(*this);
        enableControls();
        return true;
    case ID_CIRCLE_TABLE:
        if (m_pDevice != nullptr) {
            // The table is created before the dialog is given it. It is saved however the dialog
            // was left, as the dialog's answer is not looked at.
            m_pDevice->createCircleLimits();
            CKCirclelimitDlg dialog(m_pDevice->getCircleLimits());
            runModal(dialog);
            m_pDevice->saveCircleLimits();
        }
        return true;
    case ID_HOR_CORRECT:
    case ID_VER_CORRECT:
        if (m_pDevice != nullptr) {
            // One dialog serves both directions; the comparison tells it which button was pressed.
            CKTwoAdjustDlg dialog(m_pDevice, id == ID_HOR_CORRECT, true);
            runModal(dialog);
        }
        return true;
    case ID_READIN:
        rdReadinProcedure(*this, ID_READIN, m_pDevice, [this] { readFromController(); }, IDS_READ_SUCCESSFULLY);
        return true;
    case ID_OUTPUT: {
        CKRdOutputSteps steps;
        // The controls are taken first, so that the start speeds checked are the ones now typed.
        // If either step fails the answer is false.
        steps.takeControls = [this] { return updateDataFromControls(*this) && checkStartSpeeds(); };
        steps.uploads = {RdBlock::User, RdBlock::Vendor};
        steps.write = [this] { writeToController(); };
        // The members already hold the taken controls, so the record gets the same values that
        // writeToController sends.
        steps.afterWrite = [this] { saveToDevice(); };
        rdOutputProcedure(*this, ID_OUTPUT, m_pDevice, steps);
        return true;
    }
    default:
        return false;
    }
}

void CKRDMotionParaDlg::onSelect(int id, int index)
{
    // Choosing a preset changes the page only; the device record and the controller get the values
    // with Output.
    if (id == ID_KEY_SETTING)
        applyKeySetting(index);
}

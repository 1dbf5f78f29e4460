// The RD motor and laser pages (see rd_settings_pages.h).
#include "orvex/document/path_geometry.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/rd_settings_exchange.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/laser_para.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>

// ----------------------------------------------------------------- motor

namespace {

// Maps the page's axis index to the device's motor: 0 is X, 1 is Y, 2 is Z and 3 is U. The same
// index picks the page's own copy of the axis through pageAxis and the parameter block in readAxis
// and writeAxis, so the order here must match both.
constexpr CKDevice::Axis DEVICE_AXIS[CKRDMotorSettingDlg::AXES] = {CKDevice::AXIS_X, CKDevice::AXIS_Y,
                                                                   CKDevice::AXIS_Z, CKDevice::AXIS_U};

} // namespace

CKRDMotorSettingDlg::CKRDMotorSettingDlg(CKDevice* device) : CKRdConsolePage(IDD_RD_MOTOR, device) {}

// Gives null for a missing device, an index outside 0 to AXES - 1, or a motor that is not a
// CKRdMotorSetting. Load and save skip such an axis, so its page copy is neither filled from the
// device nor copied back to it.
CKRdMotorSetting* CKRDMotorSettingDlg::deviceAxis(int axis) const
{
    if (m_pDevice == nullptr || axis < 0 || axis >= AXES)
        return nullptr;
    return dynamic_cast<CKRdMotorSetting*>(m_pDevice->getMotor(DEVICE_AXIS[axis]));
}

void CKRDMotorSettingDlg::onInitDialog()
{
    // The list position is the stored value for both polarities, 0 negative and 1 positive, so the
    // two items must be added in this order.
    for (int id : {ID_LIMIT_POLAR, ID_DIR_POLAR}) {
        resetItems(id);
        addItem(id, LoadString(IDS_DIRECTION_NEGATIVE));
        addItem(id, LoadString(IDS_DIRECTION_POSITIVE));
        setSel(id, 0);
    }
    // Both check boxes are hidden but still take part in doDataExchange, and their values travel
    // with the axis record like the visible ones.
    show(ID_ENABLE_RESET, false);
    show(ID_PWM_EDGE, false);
    loadFromDevice();
    updateData(false);
}

void CKRDMotorSettingDlg::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    updateData(false);
}

void CKRDMotorSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    // This exchange overwrites m_iAxis with the radio that is checked. A caller that needs the
    // axis shown so far has to keep it beforehand, as switchAxis does.
    dx.radio(ID_AXIS_X, m_iAxis);
    // An axis is driven only with a travel, pulses and a range: with a
    // device the page takes none without.
    if (m_pDevice != nullptr) {
        exchangeInRange(dx, ID_CYCLE_LENGTH, m_dCycleLength, deviceRange::RD_MOTOR_RL);
        exchangeInRange(dx, ID_CYCLE_PULSE, m_uCyclePulse, deviceRange::RD_MOTOR_RP);
        exchangeInRange(dx, ID_RANGE, m_dRange, deviceRange::RD_MOTOR_RANGE);
    } else {
        dx.text(ID_CYCLE_LENGTH, m_dCycleLength);
        dx.text(ID_CYCLE_PULSE, m_uCyclePulse);
        dx.text(ID_RANGE, m_dRange);
    }
    dx.text(ID_ORIGIN, m_dOrigin);
    dx.index(ID_LIMIT_POLAR, m_iLimitPolar);
    dx.index(ID_DIR_POLAR, m_iDirPolar);
    dx.text(ID_KEY_START, m_uKeyStart);
    dx.text(ID_KEY_ACCEL, m_uKeyAccel);
    dx.text(ID_ESTOP_ACCEL, m_uEStopAccel);
    dx.text(ID_MAX_START, m_uMaxStart);
    dx.text(ID_MAX_SPEED, m_uMaxSpeed);
    dx.text(ID_MAX_ACCEL, m_uMaxAccel);
    dx.check(ID_S_PULSE, m_iSPulse);
    dx.check(ID_KEY_REVERSE, m_iKeyReverse);
    dx.check(ID_OPEN_RESET, m_iOpenReset);
    dx.check(ID_LIMIT_TRIGGER, m_iLimitTrigger);
    dx.check(ID_ENABLE_RESET, m_iEnableReset);
    dx.check(ID_PWM_EDGE, m_iPWMEdge);
}

// Every axis the device has is copied into the page, but only the selected one is put into the
// controls. From then on edits touch the page copies alone, until saveToDevice hands them back.
// Without a device the page keeps what it holds.
void CKRDMotorSettingDlg::loadFromDevice()
{
    if (m_pDevice == nullptr)
        return;
    CString code;
    code.Format(L"%d", m_pDevice->getTypeCode());
    setText(ID_DEVICE_NO, code);
    setText(ID_DEVICE_TYPE, m_pDevice->getModelName());
    for (int a = 0; a < AXES; ++a)
        if (const CKRdMotorSetting* d = deviceAxis(a))
            pageAxis(a).copyAllFrom(d);
    showAxis(pageAxis(m_iAxis));
}

void CKRDMotorSettingDlg::saveToDevice()
{
    if (m_pDevice == nullptr)
        return;
    // The selected axis has its latest values in the page fields and not yet in its copy; the
    // other axes were stored when the operator left them. Without this step the edits of the
    // visible axis would be lost. It works from the fields, so the controls must have been taken
    // over before.
    storeAxis(pageAxis(m_iAxis));
    for (int a = 0; a < AXES; ++a)
        if (CKRdMotorSetting* d = deviceAxis(a))
            pageAxis(a).copyAllTo(d);
}

// Copies one axis record into the single set of fields that all axes share, then refreshes the
// controls. Whatever the fields held is overwritten, so an edited axis must go through storeAxis
// first.
void CKRDMotorSettingDlg::showAxis(const CKRdMotorSetting& r)
{
    m_dCycleLength = r.m_dRl;
    m_uCyclePulse = r.m_uiRp;
    m_dRange = r.m_uiWorkArea;
    m_dOrigin = r.m_dOrig;
    m_iLimitPolar = r.m_iLimitPolar;
    m_iDirPolar = r.m_iAxiDirect;
    m_uKeyStart = r.m_uiKeyJumpSpeed;
    m_uKeyAccel = static_cast<UINT>(r.m_iShiftAccel);
    m_uEStopAccel = r.m_uiStopAccel;
    m_uMaxStart = r.m_uiRunJumpSpeed;
    m_uMaxSpeed = r.m_uiMaxSpeed;
    m_uMaxAccel = r.m_uiMaxAccel;
    // Only motor type 1 checks the box. Any other type shows as unchecked and is stored as 0 by
    // storeAxis.
    m_iSPulse = r.m_iMotorType == 1 ? 1 : 0;
    m_iKeyReverse = r.m_bKeyReverse;
    m_iOpenReset = r.m_bOpenReset;
    m_iLimitTrigger = r.m_bHardwarelimit;
    m_iEnableReset = r.m_bEnableReset;
    m_iPWMEdge = r.m_bPWMEdge;
    updateData(false);
}

// The reverse of showAxis: it reads the fields, not the controls, so it needs a successful
// updateDataFromControls first. The range loses its fraction, 1300.7 becoming 1300, and a value of
// zero or below is stored as 0 so that no negative number is converted to unsigned.
void CKRDMotorSettingDlg::storeAxis(CKRdMotorSetting& r) const
{
    r.m_dRl = m_dCycleLength;
    r.m_uiRp = m_uCyclePulse;
    // "Max. Range" is kept in whole millimetres.
    r.m_uiWorkArea = m_dRange > 0.0 ? static_cast<UINT>(std::trunc(m_dRange)) : 0u;
    r.m_dOrig = m_dOrigin;
    r.m_iLimitPolar = m_iLimitPolar;
    r.m_iAxiDirect = m_iDirPolar;
    r.m_uiKeyJumpSpeed = m_uKeyStart;
    r.m_iShiftAccel = static_cast<int>(m_uKeyAccel);
    r.m_uiStopAccel = m_uEStopAccel;
    r.m_uiRunJumpSpeed = m_uMaxStart;
    r.m_uiMaxSpeed = m_uMaxSpeed;
    r.m_uiMaxAccel = m_uMaxAccel;
    r.m_iMotorType = m_iSPulse != 0 ? 1 : 0;
    r.m_bKeyReverse = m_iKeyReverse;
    r.m_bOpenReset = m_iOpenReset;
    r.m_bHardwarelimit = m_iLimitTrigger;
    r.m_bEnableReset = m_iEnableReset;
    r.m_bPWMEdge = m_iPWMEdge;
}

void CKRDMotorSettingDlg::switchAxis()
{
    // The old index must be kept before the exchange, because taking the controls already moves
    // m_iAxis to the clicked radio.
    const int previous = m_iAxis;
    if (!updateDataFromControls(*this)) {
        m_iAxis = previous;
    } else if (m_uMaxStart < m_uKeyStart) {
        // The key start speed may equal the maximum start speed but not exceed it: 10 against 10
        // passes, 11 against 10 keeps the operator on the previous axis. The output button applies
        // the same test.
        messageBox(IDS_KEY_START_SPEED, MB_OK);
        m_iAxis = previous;
    } else if (m_iAxis != previous) {
        const int next = m_iAxis;
        // At this point the fields still belong to the axis being left, although m_iAxis already
        // names the new one. They have to be stored before showAxis replaces them.
        storeAxis(pageAxis(previous));
        showAxis(pageAxis(next));
    }
    // The radios follow the index; the previous axis keeps the operator's
    // edits in the controls when the change was refused.
    checkRadio(ID_AXIS_X + m_iAxis);
}

// Fills the page copy of one axis from the controller's parameters, walking the numbers given by
// rdMotorAxisOrder. The block holding them must have been uploaded first, as readFromController
// does. The controls do not change here.
void CKRDMotorSettingDlg::readAxis(int axis)
{
    CKRdMotorSetting& r = pageAxis(axis);
    // Each axis has its numbers 256 apart, so the offset within the block names the field: for
    // axis 2 the base is 512, and number 517 gives offset 5, the maximum speed.
    const int b = 256 * axis;
    for (int n : rdMotorAxisOrder(axis)) {
        // Numbers from 4865 up lie outside the per-axis blocks and all map to -1, the open reset
        // flag. Without this test, 4865 on axis 1 would give offset 4609 and fall through to the
        // default.
        const int o = n >= 4865 ? -1 : n - b;
        switch (o) {
        // One parameter number carries two values, the cycle length and the cycle pulses, so it
        // needs the call that takes both.
        case 3: rdGetParam(n, r.m_dRl, r.m_uiRp); break;
        case 4: rdGetParamAs(n, r.m_uiWorkArea); break;
        case 11: rdGetParam(n, r.m_dOrig); break;
        case 14: rdGetParamAs(n, r.m_iShiftAccel); break;
        case 5: rdGetParamAs(n, r.m_uiMaxSpeed); break;
        case 2: rdGetParamAs(n, r.m_iMotorType); break;
        case 10: rdGetParamAs(n, r.m_bEnableReset); break;
        case 7: rdGetParamAs(n, r.m_uiMaxAccel); break;
        case 8: rdGetParamAs(n, r.m_uiStopAccel); break;
        case 0: rdGetParamAs(n, r.m_iAxiDirect); break;
        case 1: rdGetParamAs(n, r.m_iLimitPolar); break;
        case 12: rdGetParamAs(n, r.m_bKeyReverse); break;
        case 9: rdGetParamAs(n, r.m_bHardwarelimit); break;
        case 15: rdGetParamAs(n, r.m_bPWMEdge); break;
        case -1: rdGetParamAs(n, r.m_bOpenReset); break;
        case 13: rdGetParamAs(n, r.m_uiKeyJumpSpeed); break;
        case 6: rdGetParamAs(n, r.m_uiRunJumpSpeed); break;
        default: break;
        }
    }
}

// Sets the parameters of one axis from its page copy, using the same numbers and offsets as
// readAxis. Nothing is downloaded here; writeToController does that once all axes are set. A field
// added to one of the two switches needs its counterpart in the other.
void CKRDMotorSettingDlg::writeAxis(int axis)
{
    const CKRdMotorSetting& r = pageAxis(axis);
    const int b = 256 * axis;
    for (int n : rdMotorAxisOrder(axis)) {
        const int o = n >= 4865 ? -1 : n - b;
        double v = 0.0;
        switch (o) {
        // The pair is written by its own call, and the continue skips the common rdSetParam below,
        // which would otherwise set the same number again with v still 0.
        case 3: rdSetParam(n, r.m_dRl, r.m_uiRp); continue;
        case 4: v = r.m_uiWorkArea; break;
        case 11: v = r.m_dOrig; break;
        case 14: v = r.m_iShiftAccel; break;
        case 5: v = r.m_uiMaxSpeed; break;
        case 2: v = r.m_iMotorType == 1 ? 1 : 0; break;
        case 7: v = r.m_uiMaxAccel; break;
        case 8: v = r.m_uiStopAccel; break;
        case 0: v = r.m_iAxiDirect; break;
        case 1: v = r.m_iLimitPolar; break;
        case 12: v = r.m_bKeyReverse; break;
        case 9: v = r.m_bHardwarelimit; break;
        case 15: v = r.m_bPWMEdge; break;
        case -1: v = r.m_bOpenReset; break;
        case 13: v = r.m_uiKeyJumpSpeed; break;
        case 6: v = r.m_uiRunJumpSpeed; break;
        // Offset 10 is sent as 0 whatever m_bEnableReset holds, although readAxis reads that flag.
        // Any other offset without a case would go out as 0 too.
        default: break;  // 10: the constant
        }
        rdSetParam(n, v);
    }
}

// Both blocks are uploaded before any axis is read, since the parameter calls work on uploaded
// blocks. All axis copies are replaced, including edits not yet saved, and then the selected axis
// is shown. The device settings stay as they are until saveToDevice.
void CKRDMotorSettingDlg::readFromController()
{
    rdUpload(RdBlock::Vendor);
    rdUpload(RdBlock::User);
    for (int a = 0; a < AXES; ++a)
        readAxis(a);
    showAxis(pageAxis(m_iAxis));
}

// All axes are set first and each block is then downloaded once, so a single output sends the
// settings of every axis, not just the visible one.
void CKRDMotorSettingDlg::writeToController()
{
    for (int a = 0; a < AXES; ++a)
        writeAxis(a);
    rdDownload(RdBlock::Vendor);
    rdDownload(RdBlock::User);
}

void CKRDMotorSettingDlg::openCalculator()
{
    // The typed cycle length has to be in the field before it is scaled; otherwise the refresh at
    // the end would replace it with the older value.
    if (!updateDataFromControls(*this))
        return;
    CKToolCalculateDlg calculator(0, 100.0, 100.0, 0.0);
    if (runModal(calculator) != IDOK)
        return;
    // The calculator yields a factor, not a length: 80 with a factor of 1.25 becomes 100.
    // Accepting the calculator again scales the new value once more.
    m_dCycleLength *= static_cast<float>(calculator.compute());
    updateData(false);
}

bool CKRDMotorSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_AXIS_X:
    case ID_AXIS_Y:
    case ID_AXIS_Z:
    case ID_AXIS_U:
        switchAxis();
        return true;
    case ID_CALCULATOR:
        openCalculator();
        return true;
    case ID_READIN:
        rdReadinProcedure(*this, ID_READIN, m_pDevice, [this] { readFromController(); }, IDS_READ_SUCCESSFULLY);
        return true;
    case ID_OUTPUT: {
        CKRdOutputSteps steps;
        // Returning false from this step reports that the controls were refused, either by the
        // exchange or by the start speed check.
        steps.takeControls = [this] {
            if (!updateDataFromControls(*this))
                return false;
            if (m_uMaxStart < m_uKeyStart) {
                messageBox(IDS_KEY_START_SPEED, MB_OK);
                return false;
            }
            return true;
        };
        steps.uploads = {RdBlock::Vendor, RdBlock::User};
        steps.uploadFailureText = IDS_LOAD_PARAMETER_FAILED;
        steps.write = [this] {
            // writeToController sends the per-axis copies, so the fields of the visible axis must
            // be stored in its copy first.
            storeAxis(pageAxis(m_iAxis));
            writeToController();
        };
        // Copies the values just sent into the device settings, so that the two agree.
        steps.afterWrite = [this] { saveToDevice(); };
        rdOutputProcedure(*this, ID_OUTPUT, m_pDevice, steps);
        return true;
    }
    default:
        return false;
    }
}

// ----------------------------------------------------------------- laser

// The power-table buttons are handled by editPowerTables, which knows them by
// the ARM page's ids.
static_assert(int{CKRDLaserSettingDlg::ID_POWER_TABLE} == int{CKLaserParaDlg::ID_POWER_TABLE} &&
              int{CKRDLaserSettingDlg::ID_ADD} == int{CKLaserParaDlg::ID_ADD} &&
              int{CKRDLaserSettingDlg::ID_MODIFY} == int{CKLaserParaDlg::ID_MODIFY} &&
              int{CKRDLaserSettingDlg::ID_DELETE} == int{CKLaserParaDlg::ID_DELETE});

// The device list may be null: the maker that builds this page passes null when it is given no
// settings.
CKRDLaserSettingDlg::CKRDLaserSettingDlg(CKDevice* device, CKObList* devices)
    : CKRdConsolePage(IDD_RD_LASER, device), m_pDevices(devices)
{
}

void CKRDLaserSettingDlg::onInitDialog()
{
    // The item positions are the stored laser types 0, 1 and 2, the values that loadFromDevice
    // accepts and enableByLaserType switches on.
    resetItems(ID_LASER_TYPE);
    for (UINT s : {IDS_GLASS_TUBE, 171u, 172u})
        addItem(ID_LASER_TYPE, LoadString(s));
    setSel(ID_LASER_TYPE, 0);
    resetItems(ID_SIGNAL_LEVEL);
    addItem(ID_SIGNAL_LEVEL, LoadString(173));
    addItem(ID_SIGNAL_LEVEL, LoadString(174));
    setSel(ID_SIGNAL_LEVEL, 0);
    // Output stays disabled until a read from the controller has succeeded; onClick enables it
    // then.
    enable(ID_OUTPUT, false);
    fillPowerTables();
    loadFromDevice();
    // loadFromDevice returns early without a device or laser settings, so the fields are set for
    // the current type here as well.
    enableByLaserType(m_iLaserType);
    updateData(false);
}

// loadFromDevice fills the members without refreshing the controls, hence the updateData after it.
// With a null device the earlier values remain on the page.
void CKRDLaserSettingDlg::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    updateData(false);
}

void CKRDLaserSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.index(ID_LASER_TYPE, m_iLaserType);
    dx.index(ID_SIGNAL_LEVEL, m_iSignalLevel);
    using namespace deviceRange;
    exchangeInRange(dx, ID_LIMIT_POWER, m_fLimitPower, RD_LIMIT_POWER);
    exchangeInRange(dx, ID_FREQUENCY, m_dFrequency, RD_LASER_FREQUENCY);
    exchangeInRange(dx, ID_PRE_FREQUENCY, m_uPreFrequency, RD_PRE_FREQUENCY);
    exchangeInRange(dx, ID_PRE_PULSE, m_fPrePulse, RD_PRE_PULSE);
    exchangeInRange(dx, ID_ON_DELAY, m_iOnDelay, RD_LASER_DELAY);
    exchangeInRange(dx, ID_OFF_DELAY, m_iOffDelay, RD_LASER_DELAY);
    dx.check(ID_WATER1, m_iWater1);
    dx.check(ID_WATER2, m_iWater2);
    dx.check(ID_ENABLE_OUTPUT, m_iEnableOutput);
    dx.check(ID_DOOR_ALARM, m_iDoorAlarm);
    dx.check(ID_ENABLE_LASER, m_iEnableLaser);
    dx.check(ID_SUPPLY_INFO, m_iSupplyInfo);
    exchangeInRange(dx, ID_SLOPE_STEPS, m_iSlopeSteps, RD_SLOPE_STEPS);
    exchangeInRange(dx, ID_MIN_POWER, m_fMinPower, RD_POWER);
    exchangeInRange(dx, ID_MAX_POWER, m_fMaxPower, RD_POWER);
    // m_fSlopes is used from index 1, so slope 1 belongs to ID_SLOPE_FIRST and slope i to the id i
    // - 1 further on. These edits are exchanged without a range; checkSlopeValues tests them
    // later.
    for (int i = 1; i <= SLOPES; ++i)
        dx.text(ID_SLOPE_FIRST + i - 1, m_fSlopes[i]);
}

void CKRDLaserSettingDlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    const CKLaserPara& p = *m_pDevice->getLaserPara();
    // The device keeps hertz and the page shows kilohertz: 5001 is shown as 5.001.
    m_dFrequency = p.m_iLaserFrequency / 1000.0;
    // Rounded to the nearest whole number and held at 0 or above before the conversion to
    // unsigned: 4.6 gives 5, and -3.2 gives 0.
    m_uPreFrequency = static_cast<UINT>(std::max(0, static_cast<int>(p.m_fPreEnergy + 0.5f)));
    // A stored type outside 0 to 2 is shown as 0, and saveToDevice then stores that 0.
    m_iLaserType = p.m_iLaserControl >= 0 && p.m_iLaserControl <= 2 ? p.m_iLaserControl : 0;
    // The delays are shown in thousandths of the stored unit with the fraction dropped, so 1500
    // shows as 1. The snapshot taken below keeps that loss from reaching the device.
    m_iOnDelay = static_cast<int>(p.m_iLaserOnDelay * 0.001);
    m_iOffDelay = static_cast<int>(p.m_iLaserOffDelay * 0.001);
    m_iSignalLevel = p.m_bSwitchHigh != 0 ? 1 : 0;
    m_fPrePulse = p.m_fLaserPulse;
    m_fLimitPower = p.m_fMaxEnergyRatio;
    m_iWater1 = p.m_iWaterProtect1;
    m_iWater2 = p.m_iWaterProtect2;
    m_iEnableOutput = p.m_iEnableBlow;
    m_iDoorAlarm = p.m_iGateProtect;
    m_iEnableLaser = p.m_iLaserEnable;
    m_iSupplyInfo = p.m_iEnableLaserInfo;
    m_fMinPower = m_pDevice->getEnergyLevelLow();
    m_fMaxPower = m_pDevice->getEnergyLevelHigh();
    m_iSlopeSteps = m_pDevice->getSlopeSteps();
    for (int i = 1; i <= SLOPES; ++i)
        m_fSlopes[i] = m_pDevice->getSlopeEnergy(i, 100.0f);
    // Must follow the assignments above, as it records the values exactly as the page first shows
    // them.
    m_Shown = shownValues();
    enableSlopeEdits(m_iSlopeSteps);
    // The fields follow the stored laser type as they follow a choice.
    enableByLaserType(m_iLaserType);
    fillPowerTables();
}

// The snapshot covers the values whose shown form is converted from the stored one. saveToDevice
// writes them back only if they differ from it: a stored delay of 1500 shown as 1 stays 1500 when
// untouched, where writing it back would make it 1000.
CKRDLaserSettingDlg::Shown CKRDLaserSettingDlg::shownValues() const
{
    return {m_dFrequency, m_uPreFrequency, m_iOnDelay, m_iOffDelay};
}

void CKRDLaserSettingDlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    CKLaserPara& p = *m_pDevice->getLaserPara();
    // Whole hertz, truncated; the small allowance keeps a typed 5.001 kHz
    // 5001 Hz where its binary value lies a hair below.
    if (m_dFrequency != m_Shown.frequency)
        p.m_iLaserFrequency = static_cast<int>(std::trunc(m_dFrequency * 1000.0 + 1e-6));
    if (m_uPreFrequency != m_Shown.preFrequency)
        p.m_fPreEnergy = static_cast<float>(m_uPreFrequency);
    p.m_iLaserControl = m_iLaserType;
    if (m_iOnDelay != m_Shown.onDelay)
        p.m_iLaserOnDelay = m_iOnDelay * 1000;
    if (m_iOffDelay != m_Shown.offDelay)
        p.m_iLaserOffDelay = m_iOffDelay * 1000;
    // Later saves must compare with what was just stored. With the old snapshot, a delay changed
    // from 1 to 2, saved, and then set back to 1 would look untouched and stay at 2000.
    m_Shown = shownValues();
    p.m_iWaterProtect1 = m_iWater1;
    p.m_iWaterProtect2 = m_iWater2;
    p.m_iEnableBlow = m_iEnableOutput;
    p.m_iGateProtect = m_iDoorAlarm;
    p.m_iLaserEnable = m_iEnableLaser;
    p.m_iEnableLaserInfo = m_iSupplyInfo;
    p.m_bSwitchHigh = m_iSignalLevel != 0 ? 1 : 0;
    p.m_fLaserPulse = m_fPrePulse;
    p.m_fMaxEnergyRatio = m_fLimitPower;
    m_pDevice->setEnergyLevelLow(m_fMinPower);
    m_pDevice->setSlopeSteps(m_iSlopeSteps);
    m_pDevice->setEnergyLevelHigh(m_fMaxPower);
    for (int i = 1; i <= SLOPES; ++i)
        m_pDevice->setSlope(m_fSlopes[i], i);
}

// Type 0 uses the signal level, type 1 none of these three fields, and type 2 the pre-frequency
// and pre-pulse. Any other value leaves the fields as they are.
void CKRDLaserSettingDlg::enableByLaserType(int type)
{
    switch (type) {
    case 0:
        enable(ID_SIGNAL_LEVEL, true);
        enable(ID_PRE_FREQUENCY, false);
        enable(ID_PRE_PULSE, false);
        break;
    case 1:
        enable(ID_SIGNAL_LEVEL, false);
        enable(ID_PRE_FREQUENCY, false);
        enable(ID_PRE_PULSE, false);
        break;
    case 2:
        enable(ID_SIGNAL_LEVEL, false);
        enable(ID_PRE_FREQUENCY, true);
        enable(ID_PRE_PULSE, true);
        break;
    default:
        break;
    }
}

// A table of n steps has n - 1 slope entries: 5 steps enable the first four edits, and 0 or 1 step
// enables none. autoCalculate fills the same entries.
void CKRDLaserSettingDlg::enableSlopeEdits(int steps)
{
    for (int i = 1; i <= SLOPES; ++i)
        enable(ID_SLOPE_FIRST + i - 1, i <= steps - 1);
}

// Spreads the power evenly from minimum to maximum over the n - 1 entries. With 6 steps, minimum
// 10 and maximum 50, entries 1 to 5 become 10, 20, 30, 40 and 50. Entries beyond n - 1 keep their
// values.
void CKRDLaserSettingDlg::autoCalculate()
{
    if (!updateDataFromControls(*this))
        return;
    if (m_fMinPower > m_fMaxPower) {
        messageBox(IDS_MAX_POWER_BELOW_ORIGINAL, MB_OK);
        return;
    }
    const int n = m_iSlopeSteps;
    // 0 or 1 step: the table has no entry to set.
    if (n < 2)
        return;
    m_fSlopes[1] = m_fMinPower;
    // The loop first runs at 4 steps, so the divisor n - 2 is never 0 here.
    for (int i = 2; i <= n - 2; ++i)
        m_fSlopes[i] = m_fMinPower + (m_fMaxPower - m_fMinPower) * static_cast<float>(i - 1) / static_cast<float>(n - 2);
    // Set last and directly, so the final entry is exactly the maximum. With 2 steps it is also
    // entry 1, and the maximum replaces the minimum set above.
    m_fSlopes[n - 1] = m_fMaxPower;
    updateData(false);
}

// Tests all the slopes, including those whose edits are disabled by the step count. The first one
// out of range sets m_iFocus to its edit and ends the check; both limits themselves are allowed.
bool CKRDLaserSettingDlg::checkSlopeValues()
{
    for (int i = 1; i <= SLOPES; ++i) {
        if (m_fSlopes[i] < deviceRange::SLOPE_VALUE.low || m_fSlopes[i] > deviceRange::SLOPE_VALUE.high) {
            CString text;
            text.Format(LoadString(IDS_VALUE_BETWEEN).GetString(), static_cast<int>(deviceRange::SLOPE_VALUE.low),
                        static_cast<int>(deviceRange::SLOPE_VALUE.high));
            m_iFocus = ID_SLOPE_FIRST + i - 1;
            messageBox(text, MB_OK);
            return false;
        }
    }
    return true;
}

// Takes the controls into the fields and checks them, but writes nothing to the device; that is
// left to saveToDevice. Equal minimum and maximum power are accepted.
bool CKRDLaserSettingDlg::validateAndApply()
{
    if (!updateDataFromControls(*this))
        return false;
    if (m_fMinPower > m_fMaxPower) {
        messageBox(IDS_MAX_POWER_BELOW_ORIGINAL, MB_OK);
        return false;
    }
    return checkSlopeValues();
}

void CKRDLaserSettingDlg::fillPowerTables()
{
    resetItems(ID_POWER_TABLE);
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    const auto& tables = m_pDevice->getEnergyTables();
    for (const CKEnergyTable& t : tables)
        addItem(ID_POWER_TABLE, t.name);
    // The pointer leads to the device's own index, so a correction here changes the device and not
    // just the list: with 3 tables, a stored 7 becomes 2.
    int* index = m_pDevice->getCurrentEnergyTableIndex();
    *index = std::clamp(*index, 0, static_cast<int>(tables.size()) - 1);
    if (tables.empty())
        *index = -1;
    setSel(ID_POWER_TABLE, *index);
}

// Takes the laser values from the vendor block, which must be uploaded before the first parameter
// is read. The maximum power, the two delays and the slopes are not read here and keep their page
// values.
void CKRDLaserSettingDlg::readFromController()
{
    rdUpload(RdBlock::Vendor);
    rdGetParamAs(1025, m_iLaserType);
    rdGetParamAs(1029, m_fMinPower);
    rdGetParamAs(1031, m_fLimitPower);
    rdGetParamAs(1033, m_dFrequency);
    rdGetParamAs(1035, m_uPreFrequency);
    rdGetParamAs(1037, m_fPrePulse);
    rdGetParamAs(1039, m_iSignalLevel);
    // The list has to show the type just read before getSel can return it for enabling the fields.
    updateData(false);
    enableByLaserType(getSel(ID_LASER_TYPE));
    rdGetParamAs(1285, m_iEnableOutput);
    rdGetParamAs(1284, m_iDoorAlarm);
    // The laser counts as enabled if parameter 1027 reads as 1. Otherwise, whether it failed or
    // gave another value, 1028 decides: 1027 at 0 with 1028 at 1 still gives enabled.
    int first = m_iEnableLaser;
    if (rdGetParamAs(1027, first) && first == 1)
        m_iEnableLaser = 1;
    else
        rdGetParamAs(1028, m_iEnableLaser);
    rdGetParamAs(1041, m_iWater1);
    rdGetParamAs(1042, m_iWater2);
    rdGetParamAs(1043, m_iSupplyInfo);
    updateData(false);
}

// Several values go out under two neighbouring numbers, such as the limit power under 1031 and
// 1032, while readFromController takes the first of those pairs. The laser enable flag also goes
// to both of its numbers.
void CKRDLaserSettingDlg::writeToController()
{
    for (int n : rdLaserWriteOrder()) {
        double v = 0.0;
        switch (n) {
        case 1025: v = m_iLaserType; break;
        case 1027:
        case 1028: v = m_iEnableLaser; break;
        case 1031:
        case 1032: v = m_fLimitPower; break;
        case 1033:
        case 1034: v = m_dFrequency; break;
        case 1035:
        case 1036: v = m_uPreFrequency; break;
        case 1037:
        case 1038: v = m_fPrePulse; break;
        case 1039:
        case 1040: v = m_iSignalLevel; break;
        case 1041: v = m_iWater1; break;
        case 1042: v = m_iWater2; break;
        case 1043: v = m_iSupplyInfo; break;
        case 1284: v = m_iDoorAlarm; break;
        case 1285: v = m_iEnableOutput; break;
        // A number in rdLaserWriteOrder without a case is sent as 0, so adding a value to that
        // order needs a case here as well.
        default: break;  // the constants
        }
        rdSetParam(n, v);
    }
    rdDownload(RdBlock::Vendor);
}

bool CKRDLaserSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_AUTO_CALC:
        autoCalculate();
        return true;
    case ID_ADD:
    case ID_MODIFY:
    case ID_DELETE:
        // A true result means that the tables changed, so the list and its selection are rebuilt.
        if (editPowerTables(*this, m_pDevice, id,
                            [this](const CString& name) { deleteEnergyTableFileOf(*m_pDevice, name); }))
            fillPowerTables();
        return true;
    case ID_READIN:
        if (rdReadinProcedure(*this, ID_READIN, m_pDevice, [this] { readFromController(); }, 0))
            enable(ID_OUTPUT, true);
        return true;
    case ID_OUTPUT: {
        // Unlike the motor page, no afterWrite step is given, so this output does not ask for the
        // page to be saved into the device settings.
        CKRdOutputSteps steps;
        steps.takeControls = [this] { return updateDataFromControls(*this); };
        steps.uploads = {RdBlock::Vendor};
        steps.write = [this] { writeToController(); };
        rdOutputProcedure(*this, ID_OUTPUT, m_pDevice, steps);
        return true;
    }
    default:
        return false;
    }
}

// Choosing a power table changes the device's current index at once, without waiting for
// saveToDevice. The laser type only changes the page field.
void CKRDLaserSettingDlg::onSelect(int id, int index)
{
    if (id == ID_LASER_TYPE) {
        m_iLaserType = index;
        enableByLaserType(index);
    } else if (id == ID_POWER_TABLE && m_pDevice != nullptr) {
        *m_pDevice->getCurrentEnergyTableIndex() = index;
    }
}

// The slope edits follow the step count once the operator leaves its field, and only if the
// controls are accepted.
void CKRDLaserSettingDlg::onLeave(int id)
{
    if (id == ID_SLOPE_STEPS && updateDataFromControls(*this))
        enableSlopeEdits(m_iSlopeSteps);
}

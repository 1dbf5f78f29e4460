// The mode page (see mode_page.h).
#include "orvex/machine/mode_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/output_switch.h"
#include "platform/wait_box.h"
#include "shapecore/model/exception.h"


namespace {

// The index is the value of m_iDirection, and onClick hands the same index to onDirection: 1 is
// ID_DIR_BOTTOM_LEFT, 2 is ID_DIR_TOP_RIGHT. The control ids do not rise in this order (1724,
// 1726, 1725, 1727), so the index cannot be computed from the id.
constexpr int DIRECTION_RADIOS[4] = {CKModeSettingDlg::ID_DIR_TOP_LEFT, CKModeSettingDlg::ID_DIR_BOTTOM_LEFT,
                                     CKModeSettingDlg::ID_DIR_TOP_RIGHT, CKModeSettingDlg::ID_DIR_BOTTOM_RIGHT};
// ID_POS_OTHER sits at index 4, the value of m_iStartPosType that opens the X and Y fields.
constexpr int POSITION_RADIOS[5] = {CKModeSettingDlg::ID_POS_TOP_LEFT, CKModeSettingDlg::ID_POS_TOP_RIGHT,
                                    CKModeSettingDlg::ID_POS_BOTTOM_LEFT, CKModeSettingDlg::ID_POS_BOTTOM_RIGHT,
                                    CKModeSettingDlg::ID_POS_OTHER};
// The order of the switches in a parameter file.
constexpr uint16_t FILE_WRITE_ORDER[8] = {ARM_MODE_SELF_CHECK_AT_BOOT, ARM_MODE_ORIGIN, ARM_MODE_ALARM,
                                          ARM_MODE_SOFT_LIMIT, ARM_MODE_DIRECTION, ARM_MODE_BUZZER,
                                          ARM_MODE_CURRENT_SHOW, ARM_MODE_COOLING};
// readFromFile stops at the first record it cannot find, so this order decides which page values
// are still replaced when a file lacks one.
constexpr uint16_t FILE_READ_ORDER[8] = {ARM_MODE_ORIGIN, ARM_MODE_SELF_CHECK_AT_BOOT, ARM_MODE_DIRECTION,
                                         ARM_MODE_ALARM, ARM_MODE_SOFT_LIMIT, ARM_MODE_BUZZER,
                                         ARM_MODE_CURRENT_SHOW, ARM_MODE_COOLING};
// A setting is read back with the sub-command after its own.
constexpr uint16_t readOf(uint16_t setting) { return static_cast<uint16_t>(setting + 1); }
// The same sequence as FILE_READ_ORDER, but with the read sub-commands, which are the ones
// takeValue switches on.
constexpr uint16_t CONTROLLER_READ_ORDER[8] = {
    readOf(ARM_MODE_ORIGIN),   readOf(ARM_MODE_SELF_CHECK_AT_BOOT), readOf(ARM_MODE_DIRECTION),
    readOf(ARM_MODE_ALARM),    readOf(ARM_MODE_SOFT_LIMIT),         readOf(ARM_MODE_BUZZER),
    readOf(ARM_MODE_CURRENT_SHOW), readOf(ARM_MODE_COOLING)};

// Serves both as the text of the wait box and as the string onSelfCheck compares the reply
// handler's message with. Changing the wording here alone would make that comparison fail, and the
// wait would never start.
constexpr const wchar_t* SELF_CHECKING = L"System is self-checking";

uint16_t switchValue(int on)
{
    // The controller's values run opposite to the page flags: a set flag gives 0, a cleared one
    // 255. takeValue turns this round again by reading 0 as on.
    return on != 0 ? CKModeSettingDlg::SWITCH_ON : CKModeSettingDlg::SWITCH_OFF;
}

} // namespace

// Just remembers the device, which the page does not own. Its settings are loaded in onInitDialog
// or when setDevice brings in another device.
CKModeSettingDlg::CKModeSettingDlg(CKDevice* device) : platform::CDialogModel(IDD_MODE_SETTING), m_pDevice(device) {}

CKModeSettingDlg::~CKModeSettingDlg() = default;

void CKModeSettingDlg::onInitDialog()
{
    // The members have to be filled first, because the three calls below all work from them.
    loadFromDevice();
    updateData(false);
    // doDataExchange leaves m_iDirection out, so updateData does not touch the direction radios
    // and they need this separate call.
    showDirection();
    enableControls();
    m_bInitialized = 1;
    // setToFile may have been called before the controls existed and then just stored the flag;
    // the button catches up with it here.
    enable(ID_OUTPUT, m_iToFile != 0);
}

void CKModeSettingDlg::setDevice(CKDevice* device)
{
    // Choosing the same device again keeps the page as it is, including values not stored yet.
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    // With a null device this returns at once and the old values stay in the members;
    // enableControls then greys the controls.
    loadFromDevice();
    showDirection();
    enableControls();
    updateData(false);
}

void CKModeSettingDlg::setToFile(int flag)
{
    m_iToFile = flag;
    // Before onInitDialog has run there is no control to enable, so the flag is kept for it to
    // apply.
    if (m_bInitialized != 0)
        enable(ID_OUTPUT, flag != 0);
}

void CKModeSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    // The X, Y and control time fields take part only when the device has control parameters;
    // otherwise their three members keep what they hold.
    const bool control = m_pDevice != nullptr && m_pDevice->getControlPara() != nullptr;
    dx.radio(ID_POS_TOP_LEFT, m_iStartPosType);
    dx.check(ID_BACK_AT_BOOT, m_iBackAtBoot);
    dx.check(ID_BACK_EVERY_TIME, m_iBackEveryTime);
    dx.check(ID_SELFCHECK_AT_BOOT, m_iSelfCheckAtBoot);
    if (control) {
        exchangeInRange(dx, ID_START_X, m_iStartX, deviceRange::START_POSITION);
        exchangeInRange(dx, ID_START_Y, m_iStartY, deviceRange::START_POSITION);
    }
    dx.check(ID_ALARM, m_iAlarm);
    dx.check(ID_SOFT_LIMIT, m_iSoftLimit);
    dx.check(ID_CONTROL, m_iControl);
    if (control)
        exchangeInRange(dx, ID_CONTROL_TIME, m_fControlTime, deviceRange::CONTROL_TIME);
    dx.check(ID_CURRENT_SHOW, m_iCurrentShow);
    dx.check(ID_BUZZER, m_iBuzzer);
    dx.check(ID_COOLING, m_iCooling);
    dx.radio(ID_PLATFORM_CONTROL, m_iControlType);
    dx.check(ID_FINISH_NO_BACK, m_iFinishNoBack);
}

// Fills the members alone. The caller has to follow with updateData(false) and showDirection
// before the page shows the new values. Without a device or its control parameters nothing
// changes.
void CKModeSettingDlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getControlPara() == nullptr)
        return;
    const CKControlPara& c = *m_pDevice->getControlPara();
    m_iStartPosType = c.m_iLaserstartpostype;
    m_iBackAtBoot = c.m_iBacktoorigin;
    m_iBackEveryTime = c.m_iBacktooriginrunning;
    m_iSelfCheckAtBoot = c.m_iSelfcheck;
    m_iStartX = c.m_iLaserstartposx;
    m_iStartY = c.m_iLaserstartposy;
    m_iAlarm = c.m_iAlarmlamp;
    m_iSoftLimit = c.m_iSoftlimit;
    m_iControl = c.m_iControl;
    m_fControlTime = c.m_fControlTime;
    m_iDirection = c.m_iOriginpostype;
    m_iCurrentShow = c.m_iAmpopen;
    m_iBuzzer = c.m_iBuzzeropen;
    m_iCooling = c.m_iWatercheck;
    m_iControlType = c.m_iControlType;
    m_iFinishNoBack = c.m_iFinishNOBackOrg;
}

// Stores the members as they are and does not fetch the controls first, so pending input must
// already have come in through updateData(true), as validate does. After a controller read the
// members are the newer side, and fetching here would overwrite them with the old display.
void CKModeSettingDlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getControlPara() == nullptr)
        return;
    CKControlPara& c = *m_pDevice->getControlPara();
    c.m_iLaserstartpostype = m_iStartPosType;
    c.m_iBacktoorigin = m_iBackAtBoot;
    c.m_iBacktooriginrunning = m_iBackEveryTime;
    c.m_iSelfcheck = m_iSelfCheckAtBoot;
    c.m_iLaserstartposx = m_iStartX;
    c.m_iLaserstartposy = m_iStartY;
    c.m_iAlarmlamp = m_iAlarm;
    c.m_iSoftlimit = m_iSoftLimit;
    c.m_iControl = m_iControl;
    c.m_fControlTime = m_fControlTime;
    c.m_iOriginpostype = m_iDirection;
    c.m_iAmpopen = m_iCurrentShow;
    c.m_iBuzzeropen = m_iBuzzer;
    c.m_iWatercheck = m_iCooling;
    c.m_iControlType = m_iControlType;
    c.m_iFinishNOBackOrg = m_iFinishNoBack;
    enable(ID_START_X, m_iStartPosType == 4);
    enable(ID_START_Y, m_iStartPosType == 4);
}

// Decides from m_iControl and m_iStartPosType, so it must run after loadFromDevice. ID_OUTPUT is
// not handled here because it depends on file mode, not on the device.
void CKModeSettingDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_SELFCHECK_AT_BOOT, ID_BACK_AT_BOOT, ID_BACK_EVERY_TIME, ID_SELF_CHECK, ID_READIN, ID_ALARM,
                   ID_SOFT_LIMIT, ID_CURRENT_SHOW, ID_BUZZER, ID_COOLING, ID_CONTROL, ID_PLATFORM_CONTROL,
                   ID_COORDINATED_CONTROL})
        enable(id, on);
    for (int id : POSITION_RADIOS)
        enable(id, on);
    for (int id : DIRECTION_RADIOS)
        enable(id, on);
    enable(ID_CONTROL_TIME, on && m_iControl != 0);
    enable(ID_START_X, on && m_iStartPosType == 4);
    enable(ID_START_Y, on && m_iStartPosType == 4);
}

void CKModeSettingDlg::showDirection()
{
    // A value outside 0 to 3, which a controller or file may deliver since takeValue does not
    // limit it, leaves all four radios unchecked.
    for (int i = 0; i < 4; ++i)
        setCheck(DIRECTION_RADIOS[i], i == m_iDirection ? 1 : 0);
}

// ------------------------------------------------------------------ packets

std::array<BYTE, ARM_MODE_WRITE_LENGTH> CKModeSettingDlg::buildWritePacket(uint16_t sub) const
{
    // Starts zeroed, so a sub-command without a case below yields a packet whose value is 0.
    std::array<BYTE, ARM_MODE_WRITE_LENGTH> p{};
    initArmPacket(p, ARM_MODE_GROUP, ARM_MODE_WRITE_LENGTH, sub);
    switch (sub) {
    // The origin value is the one that takes 32 bits; the others take 16 bits at the same offset
    // 8. With both back flags set it is 1 | 2 = 3.
    case ARM_MODE_ORIGIN: armPutU32(p, 8, originBits()); break;
    // This switch is sent as a plain 1 or 0, not through switchValue, and takeValue accordingly
    // expects 1 for on.
    case ARM_MODE_SELF_CHECK_AT_BOOT: armPutU16(p, 8, m_iSelfCheckAtBoot != 0 ? 1 : 0); break;
    case ARM_MODE_DIRECTION: armPutU16(p, 8, static_cast<uint16_t>(m_iDirection)); break;
    case ARM_MODE_ALARM: armPutU16(p, 8, switchValue(m_iAlarm)); break;
    case ARM_MODE_SOFT_LIMIT: armPutU16(p, 8, switchValue(m_iSoftLimit)); break;
    case ARM_MODE_BUZZER: armPutU16(p, 8, switchValue(m_iBuzzer)); break;
    case ARM_MODE_COOLING: armPutU16(p, 8, switchValue(m_iCooling)); break;
    case ARM_MODE_CURRENT_SHOW: armPutU16(p, 8, switchValue(m_iCurrentShow)); break;
    default: break;
    }
    return p;
}

// Does not touch the page values. Callers set them after it returns, so a throw leaves the old
// value in place.
void CKModeSettingDlg::exchange(CKSocketIOJobExporter* link, CKArmCmdIO& io, uint16_t sub, uint32_t value,
                                ArmReplyHandler handler, std::span<BYTE> reply)
{
    BYTE request[ARM_MODE_WRITE_LENGTH] = {};
    initArmPacket(request, ARM_MODE_GROUP, ARM_MODE_WRITE_LENGTH, sub);
    // The width must follow the sub-command as in buildWritePacket. Values other than the origin
    // bits are cut to 16 bits.
    if (sub == ARM_MODE_ORIGIN)
        armPutU32(request, 8, value);
    else
        armPutU16(request, 8, static_cast<uint16_t>(value));
    // The reply buffer gets a header too, carrying its own size and the sub-command, before it is
    // handed to the exchange.
    initArmPacket(reply, ARM_MODE_GROUP, static_cast<uint16_t>(reply.size()), sub);
    // One io object serves several exchanges in a row, each with its own handler, so it has to be
    // set anew before each of them.
    io.setReplyHandler(handler);
    if (!io.exchangeRetry(link, request, reply, 1))
        throw CKException(io.getMessage());
}

// Like exchange but without a value. The sub-command goes out unchanged, so for a switch the
// caller must pass the readOf form; onSelfCheck also uses it for its link commands.
void CKModeSettingDlg::read(CKSocketIOJobExporter* link, CKArmCmdIO& io, uint16_t sub, ArmReplyHandler handler,
                            std::span<BYTE> reply)
{
    BYTE request[ARM_MODE_READ_LENGTH] = {};
    initArmPacket(request, ARM_MODE_GROUP, ARM_MODE_READ_LENGTH, sub);
    initArmPacket(reply, ARM_MODE_GROUP, static_cast<uint16_t>(reply.size()), sub);
    io.setReplyHandler(handler);
    if (!io.exchangeRetry(link, request, reply, 1))
        throw CKException(io.getMessage());
}

// The one place where wire values become page values, for controller replies as well as file
// records. It expects the readOf form of the sub-command and ignores others. The check boxes are
// not refreshed here; callers end with updateData(false).
void CKModeSettingDlg::takeValue(uint16_t sub, uint32_t value)
{
    switch (sub) {
    case readOf(ARM_MODE_ORIGIN):
        // The two bits are independent: a value of 2 clears back at power-on and sets back every
        // time.
        m_iBackAtBoot = (value & 1) != 0 ? 1 : 0;
        m_iBackEveryTime = (value & 2) != 0 ? 1 : 0;
        break;
    case readOf(ARM_MODE_SELF_CHECK_AT_BOOT): m_iSelfCheckAtBoot = value == 1 ? 1 : 0; break;
    case readOf(ARM_MODE_DIRECTION):
        m_iDirection = static_cast<int>(value);
        // The radios are outside updateData, so they are refreshed right where the value changes.
        showDirection();
        break;
    // For the alarm and the four switches below, 0 means on and whatever else arrives, such as
    // 255, means off.
    case readOf(ARM_MODE_ALARM): m_iAlarm = value == 0 ? 1 : 0; break;
    case readOf(ARM_MODE_SOFT_LIMIT): m_iSoftLimit = value == 0 ? 1 : 0; break;
    case readOf(ARM_MODE_BUZZER): m_iBuzzer = value == 0 ? 1 : 0; break;
    case readOf(ARM_MODE_COOLING): m_iCooling = value == 0 ? 1 : 0; break;
    case readOf(ARM_MODE_CURRENT_SHOW): m_iCurrentShow = value == 0 ? 1 : 0; break;
    default: break;
    }
}

// ---------------------------------------------------------------- transfers

void CKModeSettingDlg::readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    requireConnected(link);
    for (uint16_t sub : CONTROLLER_READ_ORDER) {
        if (sub == readOf(ARM_MODE_ORIGIN)) {
            // The origin reply is longer and holds 32 bits at offset 12, while the other replies
            // hold 16 bits at offset 10. Both differ from the write packets, where the value is at
            // offset 8.
            BYTE reply[ARM_MODE_ORIGIN_REPLY_LENGTH];
            read(link, io, sub, replyGeneral, reply);
            takeValue(sub, armU32(reply, 12));
        } else {
            BYTE reply[ARM_MODE_REPLY_LENGTH];
            // The self-check switch needs its own reply handler, the same one onSwitch uses when
            // it sets that switch.
            read(link, io, sub, sub == readOf(ARM_MODE_SELF_CHECK_AT_BOOT) ? replyGeneralFailed : replyGeneral, reply);
            takeValue(sub, armU16(reply, 10));
        }
    }
    // Reached only after all eight reads, since read throws on failure. A broken transfer
    // therefore stores nothing into the device, though the members read up to then have already
    // changed.
    saveToDevice();
    updateData(false);
}

void CKModeSettingDlg::readFromFile(CKOpUsp& file)
{
    for (uint16_t sub : FILE_READ_ORDER) {
        std::array<BYTE, ARM_MODE_WRITE_LENGTH> record{};
        // A missing record ends the loop; the values from there on stay as they were on the page.
        if (!file.findRecord(record, ARM_MODE_GROUP, sub))
            break;
        // The file holds write packets, so the value sits at offset 8 and the sub-command is the
        // setting's own. readOf turns it into the form takeValue knows.
        takeValue(readOf(sub), sub == ARM_MODE_ORIGIN ? armU32(record, 8) : armU16(record, 8));
    }
    // Unlike readFromController, this refreshes the page without storing into the device; that
    // waits for saveToDevice.
    updateData(false);
}

void CKModeSettingDlg::writeParameters(CKSocketIOJobExporter*, CKOpUsp* file, CKArmCmdIO& io)
{
    // Parameters go to a file alone here; the link is not used, and without a file there is
    // nothing to do.
    if (file == nullptr)
        return;
    for (uint16_t sub : FILE_WRITE_ORDER) {
        // Takes the value from the members, so the controls must have been fetched beforehand, as
        // onOutput does.
        auto packet = buildWritePacket(sub);
        io.writeCommand(static_cast<IKPacketFile*>(file), packet);
    }
}

// ------------------------------------------------------------------ commands

bool CKModeSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_BACK_AT_BOOT:
    case ID_BACK_EVERY_TIME:
    case ID_SELFCHECK_AT_BOOT:
    case ID_ALARM:
    case ID_SOFT_LIMIT:
    case ID_BUZZER:
    case ID_COOLING:
    case ID_CURRENT_SHOW:
        onSwitch(id);
        return true;
    case ID_DIR_TOP_LEFT: onDirection(0); return true;
    case ID_DIR_BOTTOM_LEFT: onDirection(1); return true;
    case ID_DIR_TOP_RIGHT: onDirection(2); return true;
    case ID_DIR_BOTTOM_RIGHT: onDirection(3); return true;
    case ID_POS_TOP_LEFT:
    case ID_POS_TOP_RIGHT:
    case ID_POS_BOTTOM_LEFT:
    case ID_POS_BOTTOM_RIGHT:
    case ID_POS_OTHER:
        // Opens or closes the coordinate fields at once from the clicked id. m_iStartPosType
        // itself follows with the next updateData(true).
        enable(ID_START_X, id == ID_POS_OTHER);
        enable(ID_START_Y, id == ID_POS_OTHER);
        return true;
    case ID_CONTROL:
        // Fetches the new state of the box first; the line below would otherwise judge by the
        // value before the click.
        updateData(true);
        enable(ID_CONTROL_TIME, m_iControl != 0);
        return true;
    case ID_READIN: onReadin(); return true;
    case ID_OUTPUT: onOutput(); return true;
    case ID_SELF_CHECK: onSelfCheck(); return true;
    default: return false;
    }
}

void CKModeSettingDlg::onSwitch(int id)
{
    // The box shows the clicked state; the page value follows only what the
    // controller accepted (file mode: the click alone).
    const int clicked = getCheck(id) == 1 ? 1 : 0;
    // Used in file mode alone. The last branch stands for ID_CURRENT_SHOW, the one id onClick
    // passes that is not named here.
    int* value = id == ID_BACK_AT_BOOT       ? &m_iBackAtBoot
                 : id == ID_BACK_EVERY_TIME  ? &m_iBackEveryTime
                 : id == ID_SELFCHECK_AT_BOOT ? &m_iSelfCheckAtBoot
                 : id == ID_ALARM            ? &m_iAlarm
                 : id == ID_SOFT_LIMIT       ? &m_iSoftLimit
                 : id == ID_BUZZER           ? &m_iBuzzer
                 : id == ID_COOLING          ? &m_iCooling
                                             : &m_iCurrentShow;
    if (m_iToFile != 0) {
        *value = clicked;
        return;
    }
    // Both back flags travel in one packet, so the clicked bit is changed and the other is sent
    // along unchanged. With back at power-on already set (1), switching on back every time sends 1
    // | 2 = 3; clearing back at power-on then sends 3 & ~1 = 2.
    if (id == ID_BACK_AT_BOOT || id == ID_BACK_EVERY_TIME) {
        const uint32_t bit = id == ID_BACK_AT_BOOT ? 1u : 2u;
        sendOriginBits(clicked != 0 ? (originBits() | bit) : (originBits() & ~bit));
    } else if (m_pDevice != nullptr) {
        // The switch goes to the controller of the device the page shows.
        runDeviceProcedure(*this, 0, *m_pDevice, [&](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
            BYTE reply[ARM_MODE_REPLY_LENGTH];
            switch (id) {
            case ID_SELFCHECK_AT_BOOT:
                exchange(link, io, ARM_MODE_SELF_CHECK_AT_BOOT, clicked != 0 ? 1 : 0, replyGeneralFailed, reply);
                // Assigned after the exchange, because exchange throws on failure and the
                // assignment is then skipped. The other cases rely on the same order.
                m_iSelfCheckAtBoot = clicked;
                break;
            case ID_ALARM:
                exchange(link, io, ARM_MODE_ALARM, switchValue(clicked), replyGeneral, reply);
                m_iAlarm = clicked;
                break;
            case ID_SOFT_LIMIT: {
                exchange(link, io, ARM_MODE_SOFT_LIMIT, switchValue(clicked), replyGeneral, reply);
                m_iSoftLimit = clicked;
                if (clicked != 0) {
                    // A soft limit needs the origin: back to it at power-on.
                    BYTE origin[ARM_MODE_ORIGIN_REPLY_LENGTH];
                    // Bit 0 is forced on, while bit 1 keeps the page's present choice. The page
                    // then takes the bits the controller answered with, not the ones sent.
                    exchange(link, io, ARM_MODE_ORIGIN, 1u | (m_iBackEveryTime != 0 ? 2u : 0u), replyOriginMode, origin);
                    takeValue(readOf(ARM_MODE_ORIGIN), armU32(origin, 12));
                }
                break;
            }
            case ID_BUZZER:
                exchange(link, io, ARM_MODE_BUZZER, switchValue(clicked), replyGeneral, reply);
                // Buzzer, cooling and current display take the state reported in the reply, so the
                // box can end up different from the click; alarm and soft limit take the click
                // once the exchange has succeeded.
                m_iBuzzer = armU16(reply, 10) == 0 ? 1 : 0;
                break;
            case ID_COOLING:
                exchange(link, io, ARM_MODE_COOLING, switchValue(clicked), replyGeneral, reply);
                m_iCooling = armU16(reply, 10) == 0 ? 1 : 0;
                break;
            default:
                exchange(link, io, ARM_MODE_CURRENT_SHOW, switchValue(clicked), replyGeneral, reply);
                m_iCurrentShow = armU16(reply, 10) == 0 ? 1 : 0;
                break;
            }
        });
    }
    // Writes the members back into the boxes, so a switch whose member did not change returns to
    // its former state.
    updateData(false);
}

bool CKModeSettingDlg::sendOriginBits(uint32_t bits)
{
    if (isOutputToFile()) {
        // Debug output: the packet goes into the debug command file.
        CKFileJobExporter file(CString::FromUtf8(CKArmCmdIO::debugCommandFilePath()));
        CKArmCmdIO io(0);
        BYTE packet[ARM_MODE_WRITE_LENGTH] = {};
        initArmPacket(packet, ARM_MODE_GROUP, ARM_MODE_WRITE_LENGTH, ARM_MODE_ORIGIN);
        armPutU32(packet, 8, bits);
        if (!io.writeCommand(static_cast<CKJobExporter*>(&file), packet)) {
            messageBox(io.getMessage(), MB_OK);
            return false;
        }
        // A file gives no reply, so the bits just written count as accepted and go the same way as
        // a controller's answer.
        takeValue(readOf(ARM_MODE_ORIGIN), bits);
        return true;
    }
    if (m_pDevice == nullptr)
        return false;
    return runDeviceProcedure(*this, 0, *m_pDevice, [&](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
        BYTE reply[ARM_MODE_ORIGIN_REPLY_LENGTH];
        exchange(link, io, ARM_MODE_ORIGIN, bits, replyOriginMode, reply);
        // The page follows the bits in the reply, which also keeps the two flags in step with each
        // other.
        takeValue(readOf(ARM_MODE_ORIGIN), armU32(reply, 12));
    });
}

bool CKModeSettingDlg::sendDirection(int direction)
{
    if (isOutputToFile()) {
        CKFileJobExporter file(CString::FromUtf8(CKArmCmdIO::debugCommandFilePath()));
        CKArmCmdIO io(0);
        BYTE packet[ARM_MODE_WRITE_LENGTH] = {};
        initArmPacket(packet, ARM_MODE_GROUP, ARM_MODE_WRITE_LENGTH, ARM_MODE_DIRECTION);
        armPutU16(packet, 8, static_cast<uint16_t>(direction));
        if (!io.writeCommand(static_cast<CKJobExporter*>(&file), packet)) {
            messageBox(io.getMessage(), MB_OK);
            return false;
        }
        // No reply comes from a file, so the requested direction is taken over directly.
        m_iDirection = direction;
        return true;
    }
    if (m_pDevice == nullptr)
        return false;
    return runDeviceProcedure(*this, 0, *m_pDevice, [&](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
        BYTE reply[ARM_MODE_REPLY_LENGTH];
        exchange(link, io, ARM_MODE_DIRECTION, static_cast<uint32_t>(direction), replyOriginModeGeneral, reply);
        // Takes the direction the controller reports, which onDirection then shows.
        m_iDirection = armU16(reply, 10);
    });
}

void CKModeSettingDlg::onDirection(int direction)
{
    if (m_iToFile != 0) {
        m_iDirection = direction;
        showDirection();
        return;
    }
    // Kept so that a failed send can put the page back to the direction that was in force.
    const int before = m_iDirection;
    m_iDirection = direction;
    showDirection();
    if (!sendDirection(direction))
        m_iDirection = before;
    // Needed on both outcomes: after a failure the old radio must come back, and after success the
    // reply may have given another direction than the one clicked.
    showDirection();
}

void CKModeSettingDlg::onReadin()
{
    if (!confirmReadin(*this))
        return;
    // The button stays disabled while the transfer runs, so that a second read cannot be started
    // from it.
    enable(ID_READIN, false);
    // File mode wins over the device: with the flag set, the values come from a parameter file
    // even if a device is selected.
    if (m_iToFile != 0)
        runFileProcedure(*this, 0, false, [this](CKOpUsp& file, CKArmCmdIO&) { readFromFile(file); });
    else if (m_pDevice != nullptr)
        runDeviceProcedure(*this, 0, *m_pDevice,
                           [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readFromController(link, io); });
    enable(ID_READIN, true);
}

void CKModeSettingDlg::onOutput()
{
    // Brings the controls into the members that writeParameters packs, and stops before a file is
    // touched if the input is not accepted.
    if (!updateData(true))
        return;
    enable(ID_OUTPUT, false);
    if (m_iToFile != 0)
        runFileProcedure(*this, 0, true,
                         [this](CKOpUsp& file, CKArmCmdIO& io) { writeParameters(nullptr, &file, io); });
    // Goes back to the state that file mode calls for instead of simply switching the button on.
    enable(ID_OUTPUT, m_iToFile != 0);
}

// --------------------------------------------------------------- self-check

void CKModeSettingDlg::onSelfCheck()
{
    if (m_pDevice == nullptr)
        return;
    // Held in a member rather than a local because selfCheckWorker picks up the same connection
    // from there.
    m_pSelfCheckLink = std::make_unique<CKSocketIOJobExporter>(
        m_pDevice->getIpAddressText(), m_pDevice->getPort(), m_pDevice->getNetSetting()->m_iTimeout);
    CKSocketIOJobExporter* link = m_pSelfCheckLink.get();
    try {
        link->connectWithWait();
        requireConnected(link);
        // A negative timeout would turn into a huge number when cast to UINT; max makes it 0
        // first.
        CKArmCmdIO io(static_cast<UINT>(std::max(link->getTimeout(), 0)));
        BYTE state[ARM_LINK_STATE_TEXT.replyLength];
        // The run state is read first so that its text can open the question; the user sees what
        // the machine is doing before agreeing.
        read(link, io, ARM_LINK_STATE_TEXT.sub, replyRunState, state);
        CString question;
        question.Format(L"%s, %s?", io.getMessage().GetString(), L"Be sure to self-check?");
        if (messageBox(question, MB_OKCANCEL) == IDOK) {
            BYTE reply[ARM_LINK_SELF_CHECK.replyLength];
            read(link, io, ARM_LINK_SELF_CHECK.sub, replyAlarmStatus, reply);
            // The handler's text tells whether the check has started. Another message, such as a
            // refusal, is shown at once without waiting.
            if (io.getMessage() == CString(SELF_CHECKING))
                waitSelfCheck();
            else
                messageBox(io.getMessage(), MB_OK);
        }
    } catch (const CKException& e) {
        messageBox(e.getMessage(), MB_OK);
    }
    // The worker, when there was one, has ended: the link is the page's.
    link->closeConnection();
    m_pSelfCheckLink.reset();
}

void CKModeSettingDlg::waitSelfCheck()
{
    CString text;
    text.Format(L"%s", SELF_CHECKING);
    // The worker's verdict box shows once the wait box has closed, and the
    // worker has let go of the link by then.
    platform::runBehindWaitBox(text, SELF_CHECK_POLL_MS, [this] { selfCheckWorker(); });
}

void CKModeSettingDlg::selfCheckWorker()
{
    CKSocketIOJobExporter* link = m_pSelfCheckLink.get();
    // Runs behind the wait box on the page's link, so it makes sure the link is there and still
    // open before waiting on it.
    if (link == nullptr || !link->isConnected()) {
        messageBox(L"Open Error", MB_OK);
        return;
    }
    CKArmCmdIO io(static_cast<UINT>(std::max(link->getTimeout(), 0)));
    io.setReplyHandler(replyAlarmStatus);
    CKArmLinkPackets selfCheck(ARM_LINK_SELF_CHECK);
    // Nothing is sent here, because onSelfCheck has already made the request. The packet object
    // merely supplies the reply buffer for the later verdict.
    io.waitReply(link, selfCheck.reply(), SELF_CHECK_WAIT_S);
    // Shows whatever message the wait left behind, whether it is the verdict or the reason none
    // came.
    messageBox(io.getMessage(), MB_OK);
}

// The motion page (see motion_page.h).
#include "orvex/machine/motion_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/document/path_geometry.h"
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/motion_para.h"
#include "shapecore/model/exception.h"

#include <cmath>

namespace {

// The edits whose typed text is remembered. onInitDialog starts a history for each id here and
// saveToDevice adds to it, so an edit added to this list gets both steps.
constexpr int ACCEL_EDITS[] = {CKMotionParaDlg::ID_X_ACCEL, CKMotionParaDlg::ID_X_DECEL, CKMotionParaDlg::ID_Y_ACCEL,
                               CKMotionParaDlg::ID_Y_DECEL};

// A value as the block carries it: truncated toward zero, held to 32 bits.
int32_t blockWord(double v)
{
    // NaN is the one value unequal to itself. It has to leave here, because both bound tests below
    // are false for it and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // Truncation comes before the bound tests and the cast last, since casting a double outside
    // the 32-bit range is undefined. So -3.7 gives -3 and 3e9 gives INT32_MAX.
    const double t = std::trunc(v);
    if (t >= 2147483647.0)
        return INT32_MAX;
    if (t <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(t);
}

// Turns the record's mm/s into the page's whole mm/min: 12.345 becomes 740.7 and shows as 741.
// saveToDevice divides by 60 again and stores 12.35, so a load followed by a save can shift a
// speed slightly.
int speedToPage(double mmPerSecond)
{
    return roundToInt(mmPerSecond * 60.0);
}

} // namespace

// Keeps a plain pointer to the device, which may be null and is not deleted here. Until
// onInitDialog loads the record, the page holds the initial values given in the class.
CKMotionParaDlg::CKMotionParaDlg(CKDevice* device) : platform::CDialogModel(IDD_MOTION_PARA), m_pDevice(device) {}

CKMotionParaDlg::~CKMotionParaDlg() = default;

void CKMotionParaDlg::onInitDialog()
{
    // The members are filled first because the enabling steps look at m_iCompensate, m_iAutoX and
    // m_iAutoY. updateData(false) then shows them.
    loadFromDevice();
    enableControls();
    setAreaReadOnly();
    updateData(false);
    for (int id : ACCEL_EDITS)
        m_Histories.init(id);
}

// Choosing the same device again returns at once, so edits not yet stored stay on the page.
// Another device replaces them without saving them to the old one. With a null device
// loadFromDevice changes nothing, and the former values stay in the members.
void CKMotionParaDlg::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    enableControls();
    updateData(false);
}

void CKMotionParaDlg::doDataExchange(platform::CModelExchange& dx)
{
    using namespace deviceRange;
    // Without a device or its motion record the ranged fields are left out of the exchange in both
    // directions: their edits are neither filled nor checked, and the members keep their values.
    const bool ranged = m_pDevice != nullptr && m_pDevice->getMotionPara() != nullptr;
    if (ranged) {
        exchangeInRange(dx, ID_ENGRAVE_MIN_X, m_iEngraveMinSpeedX, ENGRAVE_START_SPEED);
        exchangeInRange(dx, ID_IDLE_SPEED, m_iIdleSpeed, IDLE_SPEED);
        exchangeInRange(dx, ID_JUMP_X, m_dJumpSpeedX, JUMP_SPEED);
        exchangeInRange(dx, ID_JUMP_Y, m_dJumpSpeedY, JUMP_SPEED);
        exchangeInRange(dx, ID_ENGRAVE_ACCEL_X, m_dEngraveAccelX, ENGRAVE_ACCEL);
        exchangeInRange(dx, ID_AREA_X, m_dAreaX, ENGRAVE_OVERSHOOT);
        exchangeInRange(dx, ID_AREA_Y, m_dAreaY, ENGRAVE_OVERSHOOT);
        exchangeInRange(dx, ID_ENGRAVE_ACCEL_Y, m_dEngraveAccelY, ENGRAVE_ACCEL);
        exchangeInRange(dx, ID_ENGRAVE_MIN_Y, m_iEngraveMinSpeedY, ENGRAVE_START_SPEED);
        exchangeInRange(dx, ID_X_ACCEL, m_dXAccel, CUT_ACCEL);
        exchangeInRange(dx, ID_Y_ACCEL, m_dYAccel, CUT_ACCEL);
        exchangeInRange(dx, ID_CUT_MIN, m_dCutMinSpeed, CUT_LOWEST_SPEED);
    }
    // The check boxes and the plain numbers have no range from the device, so they are exchanged
    // in either case.
    dx.check(ID_AUTO_X, m_iAutoX);
    dx.check(ID_AUTO_Y, m_iAutoY);
    dx.check(ID_COMPENSATE, m_iCompensate);
    dx.text(ID_XCOM, m_dXCom);
    dx.text(ID_YCOM, m_dYCom);
    if (ranged) {
        exchangeInRange(dx, ID_X_LIMIT, m_dXLimit, LIMIT_LENGTH);
        exchangeInRange(dx, ID_Y_LIMIT, m_dYLimit, LIMIT_LENGTH);
    }
    dx.text(ID_X_HEADLINE, m_dXHeadLine);
    dx.text(ID_Y_HEADLINE, m_dYHeadLine);
    if (ranged) {
        exchangeInRange(dx, ID_X_DECEL, m_dXDecel, CUT_ACCEL);
        exchangeInRange(dx, ID_Y_DECEL, m_dYDecel, CUT_ACCEL);
    }
}

// Copies the motion record into the members without touching the controls; a caller that wants the
// values seen follows with updateData(false). saveToDevice is the mirror image, so a field added
// to one belongs in the other too.
void CKMotionParaDlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getMotionPara() == nullptr)
        return;
    const CKMotionPara& m = *m_pDevice->getMotionPara();
    // These three speeds are kept in mm/s in the record and need converting. The jump speeds and
    // the lowest cutting speed below are taken over in the record's own unit.
    m_iIdleSpeed = speedToPage(m.m_dNoloadSpeed);
    m_iEngraveMinSpeedX = speedToPage(m.m_dEngraveStartSpeedX);
    m_iEngraveMinSpeedY = speedToPage(m.m_dEngraveStartSpeedY);
    m_dJumpSpeedX = m.m_dJumpNoloadSpeedX;
    m_dJumpSpeedY = m.m_dJumpNoloadSpeedY;
    m_iAutoX = m.m_iAutoOvershootX;
    m_iAutoY = m.m_iAutoOvershootY;
    m_iCompensate = m.m_iCompensate;
    m_dXHeadLine = m.m_dXHeadLine;
    m_dYHeadLine = m.m_dYHeadLine;
    m_dCutMinSpeed = roundToThousandth(m.m_dLowSpeed);
    m_dXAccel = roundToThousandth(m.m_dXAccel);
    m_dYAccel = roundToThousandth(m.m_dYAccel);
    m_dXDecel = roundToThousandth(m.m_dXDecel);
    m_dYDecel = roundToThousandth(m.m_dYDecel);
    m_dEngraveAccelX = roundToThousandth(m.m_dEngraveAccelX);
    m_dEngraveAccelY = roundToThousandth(m.m_dEngraveAccelY);
    m_dAreaX = roundToThousandth(m.m_dEngraveOvershootX);
    m_dAreaY = roundToThousandth(m.m_dEngraveOvershootY);
    m_dXCom = roundToThousandth(m.m_dXCompensation);
    m_dYCom = roundToThousandth(m.m_dYCompensation);
    m_dXLimit = roundToThousandth(m.m_dXLimitLength);
    m_dYLimit = roundToThousandth(m.m_dYLimitLength);
}

// Stores the members, not the controls, so takeValues has to run first if typed text is to count.
// Without a device or motion record nothing is stored and no history entry is added.
void CKMotionParaDlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getMotionPara() == nullptr)
        return;
    CKMotionPara& m = *m_pDevice->getMotionPara();
    // Dividing by 60.0 rather than 60 keeps the fraction: 741 mm/min is stored as 12.35 mm/s,
    // where integer division would give 12.
    m.m_dNoloadSpeed = m_iIdleSpeed / 60.0;
    m.m_dEngraveStartSpeedX = m_iEngraveMinSpeedX / 60.0;
    m.m_dEngraveStartSpeedY = m_iEngraveMinSpeedY / 60.0;
    m.m_dJumpNoloadSpeedX = m_dJumpSpeedX;
    m.m_dJumpNoloadSpeedY = m_dJumpSpeedY;
    m.m_iAutoOvershootX = m_iAutoX;
    m.m_iAutoOvershootY = m_iAutoY;
    m.m_iCompensate = m_iCompensate;
    m.m_dXHeadLine = m_dXHeadLine;
    m.m_dYHeadLine = m_dYHeadLine;
    m.m_dLowSpeed = roundToThousandth(m_dCutMinSpeed);
    m.m_dXAccel = roundToThousandth(m_dXAccel);
    m.m_dYAccel = roundToThousandth(m_dYAccel);
    m.m_dXDecel = roundToThousandth(m_dXDecel);
    m.m_dYDecel = roundToThousandth(m_dYDecel);
    m.m_dEngraveAccelX = roundToThousandth(m_dEngraveAccelX);
    m.m_dEngraveAccelY = roundToThousandth(m_dEngraveAccelY);
    m.m_dEngraveOvershootX = roundToThousandth(m_dAreaX);
    m.m_dEngraveOvershootY = roundToThousandth(m_dAreaY);
    m.m_dXCompensation = roundToThousandth(m_dXCom);
    m.m_dYCompensation = roundToThousandth(m_dYCom);
    m.m_dXLimitLength = roundToThousandth(m_dXLimit);
    m.m_dYLimitLength = roundToThousandth(m_dYLimit);
    // The histories take the text as it stands in the edits, so an entry looks the way the user
    // typed it and not like the rounded number stored above.
    for (int id : ACCEL_EDITS)
        m_Histories.add(id, getText(id));
}

void CKMotionParaDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    // This list switches with the presence of a device alone. The fields that depend on
    // "Compensate" are absent from it and get their state from enableCompensation.
    for (int id : {ID_IDLE_SPEED, ID_CUT_MIN, ID_X_ACCEL, ID_Y_ACCEL, ID_ENGRAVE_MIN_X, ID_ENGRAVE_ACCEL_X, ID_AREA_X,
                   ID_ENGRAVE_MIN_Y, ID_ENGRAVE_ACCEL_Y, ID_AREA_Y, ID_AUTO_X, ID_AUTO_Y, ID_COMPENSATE, ID_X_DECEL,
                   ID_Y_DECEL, ID_SPEED_LIMIT})
        enable(id, on);
    // Both calls must follow the loop: it has just enabled ID_AREA_X and ID_AREA_Y, and
    // setAreaReadOnly disables them again where the automatic calculation is ticked.
    enableCompensation();
    setAreaReadOnly();
}

// Works from the member and not from the check box, so a click has to be exchanged with
// updateData(true) before this runs.
void CKMotionParaDlg::enableCompensation()
{
    for (int id : {ID_XCOM, ID_YCOM, ID_X_LIMIT, ID_Y_LIMIT, ID_X_HEADLINE, ID_Y_HEADLINE})
        enable(id, m_iCompensate != 0);
}

void CKMotionParaDlg::setAreaReadOnly()
{
    // A read-only edit shows as disabled in the listing: its text cannot be
    // typed while its "Auto-Calculation" box is ticked.
    if (m_pDevice == nullptr)
        return;
    // Each axis follows its own tick. Without a device the function has already returned, and the
    // two edits stay disabled as enableControls left them.
    enable(ID_AREA_X, m_iAutoX == 0);
    enable(ID_AREA_Y, m_iAutoY == 0);
}

// Lays the page out as sixteen 32-bit words, 64 bytes in all. Fractions are cut off, so an
// acceleration of 1500.75 travels as 1500. The jump speeds, compensation values, limit lengths and
// headline values have no word here and are kept in the device's record only.
std::array<BYTE, CKMotionParaDlg::BLOCK_SIZE> CKMotionParaDlg::buildBlock() const
{
    std::array<BYTE, BLOCK_SIZE> b{};
    // The position in this list is the word's index in the block, and parseBlock reads by the same
    // indexes. Words 8 and 13 are the reserved zeros; leaving one out would shift all that
    // follows.
    const int32_t words[16] = {
        blockWord(m_iIdleSpeed),      blockWord(m_dCutMinSpeed),  blockWord(m_dXAccel),
        blockWord(m_dXDecel),         blockWord(m_dYAccel),       blockWord(m_dYDecel),
        blockWord(m_iEngraveMinSpeedX), blockWord(m_dEngraveAccelX), 0,
        blockWord(m_dAreaX),          m_iAutoX != 0 ? 1 : 0,      blockWord(m_iEngraveMinSpeedY),
        blockWord(m_dEngraveAccelY),  0,                          blockWord(m_dAreaY),
        m_iAutoY != 0 ? 1 : 0,
    };
    // Word i starts at byte 4 * i, so the X area, word 9, lies at byte 36. The cast to unsigned
    // keeps the bit pattern of a negative value.
    for (int i = 0; i < 16; ++i)
        armPutU32(b, 4 * static_cast<size_t>(i), static_cast<uint32_t>(words[i]));
    return b;
}

// parseBlock serves both the controller's reply and the record in a file, which holds what
// buildBlock made. The build stops if the two sizes ever differ.
static_assert(CKMotionParaDlg::BLOCK_SIZE == armParameterBlockSize(ARM_LINK_READ_MOTION));

// Puts the request header in first and the block from byte 8 on. The block ends at byte 71, which
// leaves the last of the 73 bytes for the sum. readFromFile skips the same 8 bytes.
std::array<BYTE, ARM_LINK_WRITE_MOTION.length> CKMotionParaDlg::buildWritePacket() const
{
    std::array<BYTE, ARM_LINK_WRITE_MOTION.length> p{};
    initArmLinkRequest(p, ARM_LINK_WRITE_MOTION);
    const auto block = buildBlock();
    std::copy(block.begin(), block.end(), p.begin() + 8);
    return p;
}

// Takes the block apart into the members by the word indexes of buildBlock. Values without a word
// in the block keep what the page had. The numbers are taken as they come, so clampValues has to
// follow before they are shown or stored.
void CKMotionParaDlg::parseBlock(std::span<const BYTE> block)
{
    // The same bits read differently through the two helpers: 0xFFFFFFFF is -1 through s32 and
    // 4294967295 through u32. Changing the helper for a word changes which end of the range a bad
    // value exceeds.
    auto s32 = [&](int i) { return static_cast<int32_t>(armU32(block, 4 * static_cast<size_t>(i))); };
    auto u32 = [&](int i) { return armU32(block, 4 * static_cast<size_t>(i)); };
    m_iIdleSpeed = s32(0);
    m_dCutMinSpeed = u32(1);
    m_dXAccel = roundToThousandth(u32(2));
    m_dXDecel = roundToThousandth(u32(3));
    m_dYAccel = roundToThousandth(u32(4));
    m_dYDecel = roundToThousandth(u32(5));
    m_iEngraveMinSpeedX = s32(6);
    m_dEngraveAccelX = u32(7);
    m_dAreaX = s32(9);
    m_iAutoX = s32(10) != 0 ? 1 : 0;
    m_iEngraveMinSpeedY = s32(11);
    m_dEngraveAccelY = roundToThousandth(u32(12));
    m_dAreaY = s32(14);
    m_iAutoY = s32(15) == 1 ? 1 : 0;
}

// Applies the entry ranges to values that did not come through the edits. It works on the members
// alone. The jump speeds, compensation values and headline values are not covered, and the block
// does not carry them either.
void CKMotionParaDlg::clampValues()
{
    using namespace deviceRange;
    holdInRange(m_iEngraveMinSpeedX, ENGRAVE_START_SPEED);
    holdInRange(m_iEngraveMinSpeedY, ENGRAVE_START_SPEED);
    holdInRange(m_iIdleSpeed, IDLE_SPEED);
    holdInRange(m_dEngraveAccelX, ENGRAVE_ACCEL);
    holdInRange(m_dEngraveAccelY, ENGRAVE_ACCEL);
    holdInRange(m_dAreaX, ENGRAVE_OVERSHOOT);
    holdInRange(m_dAreaY, ENGRAVE_OVERSHOOT);
    holdInRange(m_dXAccel, CUT_ACCEL);
    holdInRange(m_dYAccel, CUT_ACCEL);
    holdInRange(m_dXDecel, CUT_ACCEL);
    holdInRange(m_dYDecel, CUT_ACCEL);
    holdInRange(m_dCutMinSpeed, CUT_LOWEST_SPEED);
    holdInRange(m_dXLimit, LIMIT_LENGTH);
    holdInRange(m_dYLimit, LIMIT_LENGTH);
}

// Brings the controller's values onto the page but not into the device's record; that happens when
// saveToDevice is called later.
void CKMotionParaDlg::readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    std::array<BYTE, BLOCK_SIZE> block{};
    readControllerBlock(link, io, ARM_LINK_READ_MOTION, replyGeneralFailedBusy, block);
    parseBlock(block);
    clampValues();
    // The block may have changed the two automatic ticks, so the enabled state is worked out again
    // before the values are shown.
    enableControls();
    updateData(false);
}

// Fills the page from the motion record of a parameter file. If the file has none, the page stays
// as it was and no message is given here. As with the controller, the device's record is not
// touched.
void CKMotionParaDlg::readFromFile(CKOpUsp& file)
{
    std::array<BYTE, ARM_LINK_WRITE_MOTION.length> record{};
    if (!file.findRecord(record, ARM_LINK_WRITE_MOTION.group, ARM_LINK_WRITE_MOTION.sub))
        return;
    // The file keeps the whole write packet, so the block is found behind its 8 header bytes.
    parseBlock(std::span<const BYTE>(record.data() + 8, BLOCK_SIZE));
    clampValues();
    enableControls();
    updateData(false);
}

// onOutput passes either a link or a file and null for the other. The record is saved after the
// write, so an exception from the write leaves the device's stored values as they were.
void CKMotionParaDlg::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    auto packet = buildWritePacket();
    writeParameterPacket(link, file, io, m_iToFile != 0, ARM_LINK_WRITE_MOTION, replyGeneralFailedBusy, packet);
    saveToDevice();
}

bool CKMotionParaDlg::onClick(int id)
{
    switch (id) {
    case ID_COMPENSATE:
        // The click has changed only the box so far; this call brings the tick into m_iCompensate,
        // which enableCompensation reads.
        updateData(true);
        enableCompensation();
        return true;
    // Both boxes share one path because setAreaReadOnly looks at both axes anyway. The members are
    // then written back to the controls.
    case ID_AUTO_X:
    case ID_AUTO_Y:
        updateData(true);
        setAreaReadOnly();
        updateData(false);
        return true;
    case ID_READIN:
        onReadin();
        return true;
    case ID_SPEED_LIMIT:
        onSpeedLimit();
        return true;
    case ID_BIDIR_X:
    case ID_BIDIR_Y:
        onBidirectional(id == ID_BIDIR_X);
        return true;
    case ID_CALC_X:
    case ID_CALC_Y:
        onAreaCalculator(id == ID_CALC_X);
        return true;
    case ID_OUTPUT:
        onOutput();
        return true;
    default:
        return false;
    }
}

void CKMotionParaDlg::onReadin()
{
    // The order matters: the user is asked to confirm only after the present entries were
    // accepted, and either refusal ends the read with nothing changed by it.
    if (!takeValues() || !confirmReadin(*this))
        return;
    // File mode is tested first and works without a device; reading from the controller needs one.
    if (m_iToFile != 0) {
        runFileProcedure(*this, ID_READIN, false, [this](CKOpUsp& file, CKArmCmdIO&) { readFromFile(file); });
    } else if (m_pDevice != nullptr) {
        runDeviceProcedure(*this, ID_READIN, *m_pDevice,
                           [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readFromController(link, io); });
    }
}

void CKMotionParaDlg::onOutput()
{
    if (!takeValues())
        return;
    // Writing to a file needs neither a device nor the settings password; both are asked for
    // below, before anything goes to a controller.
    if (m_iToFile != 0) {
        runFileProcedure(*this, ID_OUTPUT, true,
                         [this](CKOpUsp& file, CKArmCmdIO& io) { writeParameters(nullptr, &file, io); });
        return;
    }
    if (m_pDevice == nullptr)
        return;
    // The button is off while the password is asked for and the transfer runs. It is enabled again
    // below in either case, also when the password is refused.
    enable(ID_OUTPUT, false);
    if (askSettingsPassword(*this))
        runDeviceProcedure(*this, 0, *m_pDevice,
                           [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { writeParameters(link, nullptr, io); });
    enable(ID_OUTPUT, true);
}

void CKMotionParaDlg::onSpeedLimit()
{
    CKLimitSpDlg dialog(m_pDevice);
    // The result of the dialog is not looked at, so the limit angles are saved however it was
    // closed.
    runModal(dialog);
    if (m_pDevice == nullptr)
        return;
    CString path;
    // The folder is joined directly to the device's number, so its string has to end with a
    // separator. For device 3 the path ends in 3\LimitAngle.txt below that folder.
    path.Format(L"%s%d\\LimitAngle.txt", getDeviceIniFolder().GetString(), m_pDevice->getId());
    m_pDevice->saveLimitAngles(path.GetString());
}

void CKMotionParaDlg::onBidirectional(bool horizontal)
{
    if (m_pDevice == nullptr)
        return;
    CKTwoAdjustDlg dialog(m_pDevice, horizontal, false);
    runModal(dialog);
}

void CKMotionParaDlg::onAreaCalculator(bool horizontal)
{
    // The typed values are taken first so that the calculator starts from the acceleration now in
    // the edit, not from the one last exchanged.
    if (!takeValues())
        return;
    // The direction decides two things together: the calculator's mode, EXTENSION for X and LENGTH
    // for Y, and which axis's acceleration it is given.
    CKToolCalculateDlg dialog(horizontal ? CKToolCalculateDlg::EXTENSION : CKToolCalculateDlg::LENGTH, 1.0,
                              0.0, horizontal ? m_dEngraveAccelX : m_dEngraveAccelY);
    if (runModal(dialog) != IDOK)
        return;
    (horizontal ? m_dAreaX : m_dAreaY) = dialog.compute();
    // The result goes to the page alone; the device's record gets it with the next saveToDevice.
    updateData(false);
}

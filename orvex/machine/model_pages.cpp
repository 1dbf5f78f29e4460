// The controller-specific model pages (see model_pages.h).
#include "orvex/machine/model_pages.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/document/path_geometry.h"
#include "orvex/machine/op_usp.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/exception.h"

#include <cmath>
#include <initializer_list>

namespace {

// x + 0.5 truncated, held to the unsigned 32-bit range.
uint32_t roundedU32(double x)
{
    // Halves go up: 2.5 becomes 3.0 before the cast, and 2.4 becomes 2.0.
    const double t = std::trunc(x + 0.5);
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as 0 instead of reaching the cast.
    if (!(t > 0.0))
        return 0;
    // Converting a double outside the target range to an integer is undefined in C++, so the upper
    // limit is tested before the cast.
    return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

// Same limits as roundedU32 but without the added half: 2.9 gives 2 here and 3 there. NaN and
// negative values give 0.
uint32_t truncatedU32(double x)
{
    const double t = std::trunc(x);
    if (!(t > 0.0))
        return 0;
    return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

// lround takes halves away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
// The load methods use it where a distance is a double in the record but a whole number on the
// page.
int roundedInt(double x)
{
    return static_cast<int>(std::lround(x));
}

// A plain cast would wrap a negative record value, turning -1 into 4294967295 in an unsigned edit
// field or packet value.
UINT nonNegative(int v)
{
    return v < 0 ? 0u : static_cast<UINT>(v);
}

// Pulses per mm of a motor: Rp / Rl; 0 without the motor or travel.
double pulsesPerMm(const CKDevice* device, CKDevice::Axis axis)
{
    const CKMotorSetting* m = device != nullptr ? device->getMotor(axis) : nullptr;
    // With 10000 pulses and a travel of 40 mm this gives 250 pulses per mm. The test on m_dRl
    // keeps a zero travel out of the division; the resulting 0 makes the pulse value in the head
    // packets 0 as well.
    return m != nullptr && m->m_dRl > 0.0 ? m->m_uiRp / m->m_dRl : 0.0;
}

} // namespace

// ------------------------------------------------------------------ base

template <class R>
R* CKModelPage::record() const
{
    // The cast also gives null when the device holds the record of another model, so callers test
    // the result before using it. The template body lives in this source file, which is enough
    // because the pages that use it are implemented here too.
    return m_pDevice != nullptr ? dynamic_cast<R*>(m_pDevice->getAdvancedSetting()) : nullptr;
}

// The order matters: the record fills the members, the members fill the controls, and
// enableControls then decides from the loaded values. Derived pages call this first and hide or
// relabel controls afterwards.
void CKModelPage::onInitDialog()
{
    loadRecord();
    updateData(false);
    enableControls();
}

// True means the click has been dealt with. Pages that override this either pass unknown ids on to
// it or answer Output and Readin themselves.
bool CKModelPage::onClick(int id)
{
    if (id == ID_OUTPUT) {
        onOutput();
        return true;
    }
    if (id == ID_READIN) {
        onReadin();
        return true;
    }
    return false;
}

void CKModelPage::onOutput()
{
    // The edits must be in the members before a packet is built from them. If the page does not
    // accept them, nothing is sent and the record stays as it was.
    if (m_pDevice == nullptr || !updateData(true))
        return;
    // The button stays disabled while the transfer runs, so that it cannot be started a second
    // time from here.
    enable(ID_OUTPUT, false);
    if (outputsToFile()) {
        // The file branch passes a null link and leaves the record alone; the device branch below
        // passes a null file instead. writeParameters tells the two targets apart by these
        // arguments.
        runFileProcedure(*this, 0, true,
                         [this](CKOpUsp& file, CKArmCmdIO& io) { writeParameters(nullptr, &file, io); });
    } else {
        runDeviceProcedure(*this, 0, *m_pDevice, [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
            writeParameters(link, nullptr, io);
            // Comes after the write, so the record takes the new values only once writeParameters
            // has returned normally.
            saveRecord();
        });
    }
    enable(ID_OUTPUT, true);
}

// Unlike onOutput this does not take the controls first, because the values are about to come from
// the controller. What is read, stored and shown is up to the page's readParameters.
void CKModelPage::onReadin()
{
    if (m_pDevice == nullptr)
        return;
    enable(ID_READIN, false);
    runDeviceProcedure(*this, 0, *m_pDevice,
                       [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readParameters(link, io); });
    enable(ID_READIN, true);
}

// ------------------------------------------------------------- head block

std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> CKHeadBlockPage::headPacket(uint16_t code, uint32_t at12, uint32_t at20,
                                                                         uint32_t at24)
{
    return armRightHeadPacket(code, at12, at20, at24);
}

// Read, parse, save, show. parseHeadBlock puts the reply into the members, saveRecord copies the
// members to the record, and updateData(false) brings the controls into line. Members that the
// block does not carry are saved with the values they already had.
void CKHeadBlockPage::readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    std::array<BYTE, armParameterBlockSize(ARM_LINK_READ_RIGHT_HEAD)> block{};
    readControllerBlock(link, io, ARM_LINK_READ_RIGHT_HEAD, replyGetHead, block);
    parseHeadBlock(block);
    saveRecord();
    updateData(false);
}

int CKHeadBlockPage::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    auto packet = buildHeadPacket();
    // The packet goes into the file only when the to-file flag is set and a file was handed in;
    // otherwise the link is used. The derived page supplies just the packet contents, so the three
    // head pages share this path.
    writeParameterPacket(link, file, io, m_iToFile != 0 && file != nullptr, ARM_LINK_RIGHT_HEAD, replySetHead, packet);
    return 0;
}

// ------------------------------------------------------------ feed values

void CKFeedValues::exchange(platform::CModelExchange& dx)
{
    // The same list serves both directions, with dx deciding whether members or controls are the
    // source, so a value needs a single entry here to be shown and taken.
    dx.text(ID_SEND_DIST, sendDist);
    dx.text(ID_REPAIR_H, rePairH);
    dx.text(ID_PUMP_DELAY, pumpDelay);
    dx.check(ID_LIGHT_OUT, lightOut);
    dx.check(ID_BACK_DOWN, backDown);
    // The radio group is named by its first button and the member holds the index of the choice: 0
    // for ID_NORMAL, 1 for ID_SPLIT and, on the TWY page, 2 for ID_PATCHWORK.
    dx.radio(ID_NORMAL, divide);
    dx.check(ID_MULTI_FILE, multiFile);
}

void CKFeedValues::load(const CKTWYAdvancedSetting& r)
{
    sendDist = r.m_dSendDist;
    rePairH = r.m_dRePairH;
    // The record field is signed and the page field unsigned, so a negative delay is shown as 0
    // and is stored as 0 at the next save.
    pumpDelay = nonNegative(r.m_iPumpDelayTime);
    lightOut = r.m_iLightOutSend;
    backDown = r.m_iBackDownHigh;
    divide = r.m_iDivideFileType;
    multiFile = r.m_iMultiFileMode;
}

void CKFeedValues::save(CKTWYAdvancedSetting& r) const
{
    r.m_dSendDist = sendDist;
    r.m_dRePairH = rePairH;
    // Capped before the cast because a larger unsigned value does not fit the record's int:
    // 3000000000 is stored as 2147483647 instead of turning negative. The other unsigned fields
    // saved with this pattern follow the same rule.
    r.m_iPumpDelayTime = static_cast<int>(std::min<UINT>(pumpDelay, INT32_MAX));
    r.m_iLightOutSend = lightOut;
    r.m_iBackDownHigh = backDown;
    r.m_iDivideFileType = divide;
    r.m_iMultiFileMode = multiFile;
}

// ---------------------------------------------------------------- G-TORQ

CKGTORQAdvancedeSettingdlg::CKGTORQAdvancedeSettingdlg(CKSetting* setting, CKDevice* device)
    : CKModelPage(344, setting, device)
{
}

// Head type and send type are not exchanged here. Their buttons are set by showChoices and their
// members by onClick, so a new choice of that kind needs both of those places.
void CKGTORQAdvancedeSettingdlg::doDataExchange(platform::CModelExchange& dx)
{
    m_Feed.exchange(dx);
    dx.check(ID_CUT_MODEL, m_iCutModel);
    dx.check(ID_LARGER, m_iLarger);
    exchangeInRange(dx, ID_HEAD_DISTANCE, m_dHeadDistance, deviceRange::HEAD_DISTANCE);
    exchangeInRange(dx, ID_MIN_DISTANCE, m_dMinDistance, deviceRange::HEAD_DISTANCE);
    dx.check(ID_AUTO_SEND_Z, m_iAutoSendZ);
    dx.check(ID_DOWN_Y, m_iDownY);
}

// Without a matching record the members keep their defaults from the class, and the page still
// opens.
void CKGTORQAdvancedeSettingdlg::loadRecord()
{
    const CKTWYAdvancedSetting* r = record<CKTWYAdvancedSetting>();
    if (r == nullptr)
        return;
    m_Feed.load(*r);
    m_iCutModel = r->m_iCutModel;
    m_iLarger = r->m_iLargerPIC;
    // The rounded value is what the member holds from here on, so saveRecord writes it back in
    // place of the finer one.
    m_dHeadDistance = roundToThousandth(r->m_dHeadDistance);
    m_dMinDistance = roundToThousandth(r->m_dMinDistance);
    m_iHeadType = r->m_iHeadType;
    m_iAutoSendZ = r->m_iAutoSendZ;
    m_iDownY = r->m_iDownY;
    m_iSendType = r->m_iSendType;
}

// Mirrors loadRecord field by field. A field added to one has to be added to the other, or a save
// would replace the stored value with the class default.
void CKGTORQAdvancedeSettingdlg::saveRecord()
{
    CKTWYAdvancedSetting* r = record<CKTWYAdvancedSetting>();
    if (r == nullptr)
        return;
    m_Feed.save(*r);
    r->m_iCutModel = m_iCutModel;
    r->m_iLargerPIC = m_iLarger;
    r->m_dHeadDistance = m_dHeadDistance;
    r->m_dMinDistance = m_dMinDistance;
    r->m_iHeadType = m_iHeadType;
    r->m_iAutoSendZ = m_iAutoSendZ;
    r->m_iDownY = m_iDownY;
    r->m_iSendType = m_iSendType;
}

void CKGTORQAdvancedeSettingdlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_SEND_DIST, ID_PUMP_DELAY, ID_NORMAL, ID_SPLIT})
        enable(id, on);
}

// The base call comes first because it loads the head and send types that showChoices displays.
// Hiding a control does not take it out of doDataExchange: the two distances and the two check
// boxes hidden here are still exchanged and saved.
void CKGTORQAdvancedeSettingdlg::onInitDialog()
{
    CKModelPage::onInitDialog();
    for (int id : std::initializer_list<int>{ID_OUTPUT, ID_READIN, ID_HEAD_DISTANCE, ID_MIN_DISTANCE, ID_BOTH_HEAD, ID_SINGLE_HEAD,
                   ID_AUTO_SEND_Z, ID_DOWN_Y, ID_FEED_PLATFORM, ID_FEED_ROLLER})
        show(id, false);
    showChoices();
}

// Brings the paired buttons and the dependent controls into line with the members. Each pair is
// set together so that exactly one is checked: head type 4 checks ID_BOTH_HEAD and every other
// value, such as the default 3, checks ID_SINGLE_HEAD.
void CKGTORQAdvancedeSettingdlg::showChoices()
{
    setCheck(ID_BOTH_HEAD, m_iHeadType == 4 ? 1 : 0);
    setCheck(ID_SINGLE_HEAD, m_iHeadType == 4 ? 0 : 1);
    setCheck(ID_FEED_PLATFORM, m_iSendType == 1 ? 1 : 0);
    setCheck(ID_FEED_ROLLER, m_iSendType == 1 ? 0 : 1);
    // Send type 1 enables ID_AUTO_SEND_Z and any other value enables ID_DOWN_Y, so the two are
    // never enabled together.
    enable(ID_AUTO_SEND_Z, m_iSendType == 1);
    enable(ID_DOWN_Y, m_iSendType != 1);
    enable(ID_REPAIR_H, m_iLarger != 0);
}

// The choices change members only; the record follows at the next saveRecord. Handled choices
// leave the switch with break so that showChoices runs, while unknown ids return before it.
bool CKGTORQAdvancedeSettingdlg::onClick(int id)
{
    switch (id) {
    case ID_OUTPUT:
    case ID_READIN:
        return true;  // hidden: the page has no controller block
    case ID_BOTH_HEAD: m_iHeadType = 4; break;
    case ID_SINGLE_HEAD: m_iHeadType = 2; break;
    case ID_FEED_PLATFORM: m_iSendType = 1; break;
    case ID_FEED_ROLLER: m_iSendType = 0; break;
    // The check box state has to reach m_iLarger first, since showChoices enables ID_REPAIR_H from
    // that member.
    case ID_LARGER: updateData(true); break;
    default: return false;
    }
    showChoices();
    return true;
}

// ------------------------------------------------------------------- TWY

CKTWYAdvancedSettingDlg::CKTWYAdvancedSettingDlg(CKSetting* setting, CKDevice* device)
    : CKHeadBlockPage(336, setting, device)
{
}

void CKTWYAdvancedSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    m_Feed.exchange(dx);
    dx.text(ID_COUNT, m_iCount);
    dx.text(ID_FILE_DELAY, m_iFileDelay);
    // The limits are those of the head distance; the TWY page has no separate range for the
    // minimum.
    exchangeInRange(dx, ID_MIN_DISTANCE, m_dMinDistance, deviceRange::HEAD_DISTANCE);
    dx.check(ID_AUTO_CAL, m_iAutoCal);
    dx.check(ID_RIGHT_BACK, m_iRightBack);
    dx.text(ID_DEGREE, m_dDegree);
}

void CKTWYAdvancedSettingDlg::loadRecord()
{
    const CKTWYAdvancedSetting* r = record<CKTWYAdvancedSetting>();
    if (r == nullptr)
        return;
    m_Feed.load(*r);
    m_iCount = r->m_iContinuCount;
    m_iFileDelay = r->m_iFileDelay;
    m_dMinDistance = roundToThousandth(r->m_dMinDistance);
    m_iAutoCal = r->m_iAutoCal;
    m_iRightBack = r->m_iRihgtBack;
    m_dDegree = r->m_dDegree;
    // This and the next three fields have no control on the page. They are loaded so that
    // saveRecord can write them back; without that, a save would overwrite them with the class
    // defaults.
    m_iHeadType = r->m_iHeadType;
    m_dRatio = roundToThousandth(r->m_dRatio);
    m_dDistance = r->m_dDistance;
    m_iLargerPIC = r->m_iLargerPIC;
}

void CKTWYAdvancedSettingDlg::saveRecord()
{
    CKTWYAdvancedSetting* r = record<CKTWYAdvancedSetting>();
    if (r == nullptr)
        return;
    m_Feed.save(*r);
    r->m_iContinuCount = m_iCount;
    r->m_iFileDelay = m_iFileDelay;
    r->m_dMinDistance = m_dMinDistance;
    r->m_iAutoCal = m_iAutoCal;
    r->m_iRihgtBack = m_iRightBack;
    r->m_dDegree = m_dDegree;
    r->m_iHeadType = m_iHeadType;
    r->m_dRatio = m_dRatio;
    r->m_dDistance = m_dDistance;
    r->m_iLargerPIC = m_iLargerPIC;
}

// The fixed set follows the device, and the controls that depend on the current choices are left
// to enableChoices, which onClick also calls on its own.
void CKTWYAdvancedSettingDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : std::initializer_list<int>{ID_SEND_DIST, ID_NORMAL, ID_SPLIT, ID_PUMP_DELAY, ID_LIGHT_OUT, ID_MIN_DISTANCE, ID_READIN,
                   ID_OUTPUT, ID_AUTO_CAL, ID_BACK_DOWN})
        enable(id, on);
    enableChoices();
}

// Follows the file process: 2 opens the count and the file delay, 1 opens the multi-file box, and
// 0 leaves all three disabled. The degree field follows the ID_AUTO_CAL box instead. It reads
// members, so these must be current before the call.
void CKTWYAdvancedSettingDlg::enableChoices()
{
    enable(ID_COUNT, m_Feed.divide == 2);
    enable(ID_FILE_DELAY, m_Feed.divide == 2);
    enable(ID_MULTI_FILE, m_Feed.divide == 1);
    enable(ID_DEGREE, m_iAutoCal != 0);
}

// Runs the base first, since that enables Output and Readin. The degree field is hidden but still
// loaded, exchanged and saved.
void CKTWYAdvancedSettingDlg::onInitDialog()
{
    CKModelPage::onInitDialog();
    setIcon(ID_WARNING_ICON, IDI_WARNING);
    setText(ID_WARNING_TEXT, LoadString(155));
    show(ID_OUTPUT, false);
    show(ID_READIN, false);
    show(ID_DEGREE, false);
}

bool CKTWYAdvancedSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_OUTPUT:
    case ID_READIN:
        return true;  // hidden: the block goes with the console's Read All and Output All
    case ID_NORMAL:
    case ID_SPLIT:
    case ID_PATCHWORK:
        // The clicked radio shows the choice; what the operator typed in
        // the edits stays until the page takes it.
        m_Feed.divide = id == ID_NORMAL ? 0 : id == ID_SPLIT ? 1 : 2;
        enableChoices();
        return true;
    case ID_AUTO_CAL:
        // Takes the check box into m_iAutoCal, which enableChoices tests on the next line.
        updateData(true);
        enableChoices();
        return true;
    default:
        return false;
    }
}

// The distance travels as whole micrometres with the rest cut off: 12.5 mm gives 12500, and so
// does 12.5009 mm. The same number fills both distance places, and the pulse value that the other
// head pages compute is sent as 0.
std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> CKTWYAdvancedSettingDlg::buildHeadPacket() const
{
    const uint32_t micrometres = truncatedU32(m_dMinDistance * 1000.0);
    return headPacket(headCode(), 0, micrometres, micrometres);
}

// Reverses the scaling of buildHeadPacket, so 12500 becomes 12.5 mm. A value above 10000 mm is
// replaced by 100: a block holding 20000000 would give 20000 and therefore becomes 100.
void CKTWYAdvancedSettingDlg::parseHeadBlock(std::span<const BYTE> block)
{
    m_dMinDistance = armU32(block, 4) / 1000.0;
    if (m_dMinDistance < 0.0 || m_dMinDistance > 10000.0)
        m_dMinDistance = 100.0;
    // Set without looking at the code in the block, so after a read headCode gives 17, the code
    // for both heads.
    m_iHeadType = 4;
}

// ---------------------------------------------------------------- U-TORQ

CKUTORQSettingDlg::CKUTORQSettingDlg(CKSetting* setting, CKDevice* device) : CKHeadBlockPage(303, setting, device) {}

// The head type is absent here because its two buttons are handled by showHeadType and onClick.
void CKUTORQSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_HEAD_DISTANCE, m_iHeadDistance);
    dx.text(ID_MIN_DISTANCE, m_dMinDistance);
    dx.check(ID_AUTO_CAL, m_iAutoCal);
    dx.text(ID_DEGREE, m_dDegree);
    dx.check(ID_RIGHT_BACK, m_iRightBack);
}

void CKUTORQSettingDlg::loadRecord()
{
    const CKUTORQSetting* r = record<CKUTORQSetting>();
    if (r == nullptr)
        return;
    m_iHeadDistance = roundedInt(r->m_dTwoHeadDistance);
    m_dMinDistance = r->m_dTwoHeadMinDistance;
    // The page knows two states, so every stored type other than 4 becomes 2, and the next save
    // writes that 2 to the record.
    m_iHeadType = r->m_iHeadType == 4 ? 4 : 2;
    m_iAutoCal = r->m_iAutoCal;
    m_dDegree = r->m_dDegreen;
    m_iRightBack = r->m_iRightBack;
    // The buttons are not part of doDataExchange, so updateData(false) would not bring them up to
    // date after a load.
    showHeadType();
}

void CKUTORQSettingDlg::saveRecord()
{
    CKUTORQSetting* r = record<CKUTORQSetting>();
    if (r == nullptr)
        return;
    r->m_dTwoHeadDistance = m_iHeadDistance;
    r->m_dTwoHeadMinDistance = m_dMinDistance;
    r->m_iHeadType = m_iHeadType;
    r->m_iAutoCal = m_iAutoCal;
    r->m_dDegreen = m_dDegree;
    r->m_iRightBack = m_iRightBack;
}

void CKUTORQSettingDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_HEAD_DISTANCE, ID_MIN_DISTANCE, ID_BOTH_HEAD, ID_RIGHT_HEAD})
        enable(id, on);
}

void CKUTORQSettingDlg::onInitDialog()
{
    CKModelPage::onInitDialog();
    setIcon(ID_WARNING_ICON, IDI_WARNING);
    setText(ID_WARNING_TEXT, LoadString(155));
    show(ID_BOTH_HEAD, false);
    show(ID_RIGHT_HEAD, false);
    showHeadType();
}

// Has to follow each change of m_iHeadType, whether from the record, a click or a controller
// reply, as nothing else sets these two buttons.
void CKUTORQSettingDlg::showHeadType()
{
    setCheck(ID_BOTH_HEAD, m_iHeadType == 4 ? 1 : 0);
    setCheck(ID_RIGHT_HEAD, m_iHeadType == 4 ? 0 : 1);
}

bool CKUTORQSettingDlg::onClick(int id)
{
    if (id == ID_BOTH_HEAD || id == ID_RIGHT_HEAD) {
        const int type = id == ID_BOTH_HEAD ? 4 : 2;
        if (type != m_iHeadType)
            m_iHeadType = type;
        showHeadType();
        return true;
    }
    // Output and Readin go to the base here, unlike on the TWY page, so this page can exchange its
    // block by itself.
    return CKModelPage::onClick(id);
}

// The first value is the gap between the two distances in pulses of the U axis: distances of 300
// and 100 at 250 pulses per mm give 200 * 250 = 50000. A minimum larger than the distance gives 0
// through roundedU32. The distances themselves follow as whole numbers, the minimum first, so
// 100.5 is sent as 101.
std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> CKUTORQSettingDlg::buildHeadPacket() const
{
    const double p = pulsesPerMm(m_pDevice, CKDevice::AXIS_U);
    return headPacket(m_iHeadType == 4 ? 17 : 1, roundedU32((m_iHeadDistance - m_dMinDistance) * p),
                      roundedU32(m_dMinDistance), nonNegative(m_iHeadDistance));
}

// The code 17 stands for type 4 and any other code is taken as 2, the reverse of the choice in
// buildHeadPacket. The minimum is at offset 4 and the distance at 8; the latter is capped because
// the member is a signed int.
void CKUTORQSettingDlg::parseHeadBlock(std::span<const BYTE> block)
{
    m_iHeadType = armU16(block, 0) == 17 ? 4 : 2;
    m_dMinDistance = armU32(block, 4);
    m_iHeadDistance = static_cast<int>(std::min<uint32_t>(armU32(block, 8), INT32_MAX));
    showHeadType();
}

// ------------------------------------------------------------------- RGX

CKRGXAdvancedSettingDlg::CKRGXAdvancedSettingDlg(CKSetting* setting, CKDevice* device)
    : CKHeadBlockPage(298, setting, device)
{
}

// Shift and return distance are held to device ranges, while the remaining fields go through
// without one. The head type is left to showHeadType and onClick.
void CKRGXAdvancedSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_SHIFT, m_dShift, deviceRange::Z_SHIFT);
    exchangeInRange(dx, ID_RETURN, m_uReturn, deviceRange::RETURN_DISTANCE);
    dx.text(ID_HEAD_DISTANCE, m_iHeadDistance);
    dx.text(ID_MIN_DISTANCE, m_iMinDistance);
    dx.text(ID_RUN_SPEED, m_uRunSpeed);
    dx.text(ID_ACCEL, m_uAccel);
}

void CKRGXAdvancedSettingDlg::loadRecord()
{
    const CKRGXAdvancedSetting* r = record<CKRGXAdvancedSetting>();
    if (r == nullptr)
        return;
    m_dShift = r->m_dZShiftDistance;
    m_uReturn = nonNegative(r->m_iReturnDistance);
    m_iHeadDistance = roundedInt(r->m_dTwoHeadDistance);
    m_iMinDistance = roundedInt(r->m_dTwoHeadMinDistance);
    m_uRunSpeed = nonNegative(r->m_iRunSpeedM);
    m_uAccel = nonNegative(r->m_iRunAccel);
    m_iHeadType = r->m_iHeadType;
    showHeadType();
}

void CKRGXAdvancedSettingDlg::saveRecord()
{
    CKRGXAdvancedSetting* r = record<CKRGXAdvancedSetting>();
    if (r == nullptr)
        return;
    r->m_dZShiftDistance = m_dShift;
    r->m_iReturnDistance = static_cast<int>(m_uReturn);
    r->m_dTwoHeadDistance = m_iHeadDistance;
    r->m_dTwoHeadMinDistance = m_iMinDistance;
    r->m_iRunSpeedM = static_cast<int>(std::min<UINT>(m_uRunSpeed, INT32_MAX));
    r->m_iRunAccel = static_cast<int>(std::min<UINT>(m_uAccel, INT32_MAX));
    r->m_iHeadType = m_iHeadType;
}

void CKRGXAdvancedSettingDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_HEAD_DISTANCE, ID_MIN_DISTANCE, ID_BOTH_HEAD, ID_LEFT_HEAD, ID_RIGHT_HEAD, ID_RETURN, ID_SHIFT,
                   ID_RUN_SPEED, ID_ACCEL})
        enable(id, on);
}

// The second showHeadType matters when there is no record: loadRecord then returns before its own
// call, and the buttons are set here from the default type 0, which checks none of them.
void CKRGXAdvancedSettingDlg::onInitDialog()
{
    CKModelPage::onInitDialog();
    showHeadType();
}

// Each button is compared with its own value, so a type other than 1, 2 or 4 leaves all three
// clear instead of falling back to one of them.
void CKRGXAdvancedSettingDlg::showHeadType()
{
    setCheck(ID_BOTH_HEAD, m_iHeadType == 4 ? 1 : 0);
    setCheck(ID_LEFT_HEAD, m_iHeadType == 1 ? 1 : 0);
    setCheck(ID_RIGHT_HEAD, m_iHeadType == 2 ? 1 : 0);
}

bool CKRGXAdvancedSettingDlg::onClick(int id)
{
    if (id == ID_BOTH_HEAD || id == ID_LEFT_HEAD || id == ID_RIGHT_HEAD) {
        m_iHeadType = id == ID_BOTH_HEAD ? 4 : id == ID_LEFT_HEAD ? 1 : 2;
        showHeadType();
        return true;
    }
    return CKModelPage::onClick(id);
}

// Stores the page in the record without contacting the controller. If the edits are not accepted,
// the record keeps its values.
void CKRGXAdvancedSettingDlg::onOK()
{
    if (updateData(true))
        saveRecord();
}

// Built like the U-TORQ packet but with the X axis's pulses per mm, and with whole-number
// distances that need no rounding. At 250 pulses per mm, 300 and 100 give 50000. headCode also
// tells the left head from the right.
std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> CKRGXAdvancedSettingDlg::buildHeadPacket() const
{
    const double p = pulsesPerMm(m_pDevice, CKDevice::AXIS_X);
    return headPacket(headCode(), roundedU32((m_iHeadDistance - m_iMinDistance) * p), nonNegative(m_iMinDistance),
                      nonNegative(m_iHeadDistance));
}

// Takes the two distances only. The code at offset 0 is not evaluated, so m_iHeadType keeps the
// value it had before the read.
void CKRGXAdvancedSettingDlg::parseHeadBlock(std::span<const BYTE> block)
{
    m_iMinDistance = static_cast<int>(std::min<uint32_t>(armU32(block, 4), INT32_MAX));
    m_iHeadDistance = static_cast<int>(std::min<uint32_t>(armU32(block, 8), INT32_MAX));
}

// ------------------------------------------------------------------- JOV

CKJOVAdvancedSettingdlg::CKJOVAdvancedSettingdlg(CKSetting* setting, CKDevice* device)
    : CKModelPage(297, setting, device)
{
}

void CKJOVAdvancedSettingdlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_RATIO1, m_uRatio1);
    dx.text(ID_RATIO2, m_uRatio2);
    dx.text(ID_ANGLE, m_iAngle);
    dx.text(ID_X_INTERVAL, m_iXInterval);
    dx.text(ID_Y_INTERVAL, m_iYInterval);
}

void CKJOVAdvancedSettingdlg::loadRecord()
{
    const CKJOVAdvancedSetting* r = record<CKJOVAdvancedSetting>();
    if (r == nullptr)
        return;
    m_uRatio1 = nonNegative(r->m_iRatio1);
    m_uRatio2 = nonNegative(r->m_iRatio2);
    m_iAngle = r->m_iAdjustAngle;
    m_iXInterval = roundedInt(r->m_dTwoHeadDistance);
    m_iYInterval = roundedInt(r->m_dTwoHeadDistY);
    // The page offers left and right only, so type 4 is taken as left, and a later save stores 1.
    m_iHeadType = r->m_iHeadType == 4 ? 1 : r->m_iHeadType;
    setCheck(ID_LEFT_HEAD, m_iHeadType == 1 ? 1 : 0);
    setCheck(ID_RIGHT_HEAD, m_iHeadType == 2 ? 1 : 0);
}

void CKJOVAdvancedSettingdlg::saveRecord()
{
    CKJOVAdvancedSetting* r = record<CKJOVAdvancedSetting>();
    if (r == nullptr)
        return;
    r->m_iRatio1 = static_cast<int>(std::min<UINT>(m_uRatio1, INT32_MAX));
    r->m_iRatio2 = static_cast<int>(std::min<UINT>(m_uRatio2, INT32_MAX));
    r->m_iAdjustAngle = m_iAngle;
    r->m_dTwoHeadDistance = m_iXInterval;
    r->m_dTwoHeadDistY = m_iYInterval;
    r->m_iHeadType = m_iHeadType;
}

void CKJOVAdvancedSettingdlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : std::initializer_list<int>{ID_X_INTERVAL, ID_Y_INTERVAL, ID_LEFT_HEAD, ID_RIGHT_HEAD, ID_ANGLE, ID_RATIO1, ID_RATIO2,
                   ID_OUTPUT})
        enable(id, on);
}

// Output keeps its id and its handling in the base class and gets another label. Readin is hidden,
// and onClick answers its id without doing anything.
void CKJOVAdvancedSettingdlg::onInitDialog()
{
    CKModelPage::onInitDialog();
    setText(ID_OUTPUT, CString(L"Emendation"));
    show(ID_READIN, false);
}

bool CKJOVAdvancedSettingdlg::onClick(int id)
{
    if (id == ID_LEFT_HEAD || id == ID_RIGHT_HEAD) {
        m_iHeadType = id == ID_LEFT_HEAD ? 1 : 2;
        return true;
    }
    if (id == ID_READIN)
        return true;
    return CKModelPage::onClick(id);
}

void CKJOVAdvancedSettingdlg::onOK()
{
    if (updateData(true))
        saveRecord();
}

// Serves both directions of the angle conversion. The 0 for a missing device or Z motor makes the
// outgoing pulse count 0 and makes parseZOriginBlock leave the angle alone.
double CKJOVAdvancedSettingdlg::zPulsesPerRevolution() const
{
    const CKMotorSetting* z = m_pDevice != nullptr ? m_pDevice->getMotor(CKDevice::AXIS_Z) : nullptr;
    return z != nullptr ? z->m_uiRp : 0.0;
}

std::array<BYTE, ARM_LINK_WRITE_Z_ORIGIN.length> CKJOVAdvancedSettingdlg::buildZOriginPacket() const
{
    std::array<BYTE, ARM_LINK_WRITE_Z_ORIGIN.length> p{};
    initArmLinkRequest(p, ARM_LINK_WRITE_Z_ORIGIN);
    // Turns the angle into motor pulses through the gear ratio. With ratios 1 and 2, an angle of
    // 90 and 10000 pulses per revolution: 2 / 1 * 90 / 360 * 10000 = 5000. A zero first ratio
    // would divide by zero, so it sends 0 pulses.
    const double pulses =
        m_uRatio1 != 0 ? static_cast<double>(m_uRatio2) / m_uRatio1 * m_iAngle / 360.0 * zPulsesPerRevolution() : 0.0;
    const long long whole = std::isfinite(pulses) ? static_cast<long long>(std::trunc(pulses)) : 0;
    // The low 16 bits carry the sign in two's complement: -5000 is sent as 60536, which
    // parseZOriginBlock turns back into -5000 through int16_t.
    armPutU16(p, 8, static_cast<uint16_t>(whole & 0xFFFF));
    // The ratios are held at 65535 where a bare cast would wrap: 65537 would otherwise be sent as
    // 1.
    armPutU16(p, 12, static_cast<uint16_t>(std::min<UINT>(m_uRatio1, 0xFFFF)));
    armPutU16(p, 14, static_cast<uint16_t>(std::min<UINT>(m_uRatio2, 0xFFFF)));
    return p;
}

// Inverts the formula of buildZOriginPacket with the ratios from the same block, which is why they
// are stored first. With 5000 pulses, ratios 1 and 2 and 10000 pulses per revolution: 5000 * 1 / 2
// / 10000 * 360 = 90. When the second ratio or the pulses per revolution are 0, the angle keeps
// its earlier value.
void CKJOVAdvancedSettingdlg::parseZOriginBlock(std::span<const BYTE> block)
{
    const int pulses = static_cast<int16_t>(armU16(block, 0));
    m_uRatio1 = armU16(block, 4);
    m_uRatio2 = armU16(block, 6);
    const double rp = zPulsesPerRevolution();
    if (m_uRatio2 != 0 && rp > 0.0)
        m_iAngle = static_cast<int>(std::trunc(pulses * static_cast<double>(m_uRatio1) / m_uRatio2 / rp * 360.0 + 0.5));
}

// The parse has to precede saveRecord, which copies the members. The intervals and the head type
// are not in the block and are saved as they stand.
void CKJOVAdvancedSettingdlg::readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    std::array<BYTE, armParameterBlockSize(ARM_LINK_READ_Z_ORIGIN)> block{};
    readControllerBlock(link, io, ARM_LINK_READ_Z_ORIGIN, replyGetZOrigin, block);
    parseZOriginBlock(block);
    saveRecord();
    updateData(false);
}

int CKJOVAdvancedSettingdlg::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    // Handed an open parameter file (Output All to a file), the block is
    // appended to it like the head blocks; otherwise it goes to the
    // controller.
    auto packet = buildZOriginPacket();
    // Decided by the file itself, not by the to-file flag that the head pages test.
    const bool toFile = file != nullptr && file->isFileOpen();
    writeParameterPacket(link, file, io, toFile, ARM_LINK_WRITE_Z_ORIGIN, replySetZOrigin, packet);
    return 0;
}

// ------------------------------------------------------------------- FYN

CKFYNSettingDlg::CKFYNSettingDlg(CKSetting* setting, CKDevice* device) : CKModelPage(338, setting, device) {}

// The four delays share one range, so a change to FYN_DELAY affects them all.
void CKFYNSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    exchangeInRange(dx, ID_LIGHT_DELAY, m_iLightDelay, deviceRange::FYN_DELAY);
    exchangeInRange(dx, ID_HEAD_DELAY, m_iHeadDelay, deviceRange::FYN_DELAY);
    exchangeInRange(dx, ID_OPEN_DELAY, m_iOpenDelay, deviceRange::FYN_DELAY);
    exchangeInRange(dx, ID_CLOSE_DELAY, m_iCloseDelay, deviceRange::FYN_DELAY);
    dx.check(ID_IDLE_HEAD_UP, m_iIdleHeadUp);
}

void CKFYNSettingDlg::loadRecord()
{
    const CKFYNSetting* r = record<CKFYNSetting>();
    if (r == nullptr)
        return;
    m_iLightDelay = r->m_iLightDelayTime;
    m_iHeadDelay = r->m_iHeadDelayTime;
    m_iOpenDelay = r->m_iLightOpenDelay;
    m_iCloseDelay = r->m_iLightCloseDelay;
    m_iIdleHeadUp = r->m_iNoloadHeadUp;
}

void CKFYNSettingDlg::saveRecord()
{
    CKFYNSetting* r = record<CKFYNSetting>();
    // This page takes its controls inside saveRecord, since its onOK does nothing. The record is
    // tested first, and edits that are not accepted leave it unchanged.
    if (r == nullptr || !updateData(true))
        return;
    r->m_iLightDelayTime = m_iLightDelay;
    r->m_iHeadDelayTime = m_iHeadDelay;
    r->m_iLightOpenDelay = m_iOpenDelay;
    r->m_iLightCloseDelay = m_iCloseDelay;
    r->m_iNoloadHeadUp = m_iIdleHeadUp;
}

// Only these two delays follow the device; the other three controls are not touched here.
void CKFYNSettingDlg::enableControls()
{
    enable(ID_LIGHT_DELAY, m_pDevice != nullptr);
    enable(ID_HEAD_DELAY, m_pDevice != nullptr);
}

// ------------------------------------------------------------------- XAB

CKXABAdvancedSettingDlg::CKXABAdvancedSettingDlg(CKSetting* setting, CKDevice* device)
    : CKModelPage(270, setting, device)
{
}

void CKXABAdvancedSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_SWITCH, m_uDelay);
}

void CKXABAdvancedSettingDlg::loadRecord()
{
    if (const CKXABAdvancedSetting* r = record<CKXABAdvancedSetting>())
        m_uDelay = nonNegative(r->m_iDelayTime);
}

void CKXABAdvancedSettingDlg::saveRecord()
{
    if (CKXABAdvancedSetting* r = record<CKXABAdvancedSetting>())
        r->m_iDelayTime = static_cast<int>(std::min<UINT>(m_uDelay, INT32_MAX));
}

void CKXABAdvancedSettingDlg::enableControls()
{
    // Asks the settings for their current device, where the other pages test the m_pDevice they
    // were created with.
    enable(ID_SWITCH, m_pSetting != nullptr && m_pSetting->getCurrentDevice() != nullptr);
}

// The edit has to be in m_uDelay before saveRecord, which reads just the member.
void CKXABAdvancedSettingDlg::onOK()
{
    if (updateData(true))
        saveRecord();
}

// ------------------------------------------------------------- focus head

CKFocusHeadDlg::CKFocusHeadDlg(CKSetting* setting, CKDevice* device) : CKModelPage(255, setting, device) {}

void CKFocusHeadDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(ID_ADJUST, m_iAdjust);
    exchangeInRange(dx, ID_MOTOR_SPEED, m_uMotorSpeed, deviceRange::FOCUS_MOTOR_SPEED);
    exchangeInRange(dx, ID_CYCLE_LENGTH, m_dCycleLength, deviceRange::FOCUS_CYCLE_LENGTH);
    dx.text(ID_LIFT, m_iLift);
}

void CKFocusHeadDlg::loadRecord()
{
    const CKQIZSetting* r = record<CKQIZSetting>();
    if (r == nullptr)
        return;
    // Any non-zero flag is reduced to 1, the checked state of the box, and saveRecord writes 0 or
    // 1 back.
    m_iAdjust = r->m_bAdjustHead != 0 ? 1 : 0;
    m_uMotorSpeed = nonNegative(r->m_iMotionRpm);
    m_dCycleLength = r->m_dRl;
    m_iLift = r->m_iUpDist;
}

void CKFocusHeadDlg::saveRecord()
{
    CKQIZSetting* r = record<CKQIZSetting>();
    if (r == nullptr)
        return;
    r->m_bAdjustHead = m_iAdjust != 0 ? 1 : 0;
    r->m_iMotionRpm = static_cast<int>(std::min<UINT>(m_uMotorSpeed, INT32_MAX));
    r->m_dRl = m_dCycleLength;
    r->m_iUpDist = m_iLift;
}

// The three values depend on the ID_ADJUST box and not on a device, so m_iAdjust must be current
// when this runs.
void CKFocusHeadDlg::enableControls()
{
    for (int id : {ID_MOTOR_SPEED, ID_CYCLE_LENGTH, ID_LIFT})
        enable(id, m_iAdjust != 0);
}

// Does not pass other ids to the base, so Output and Readin are not handled on this page.
bool CKFocusHeadDlg::onClick(int id)
{
    if (id != ID_ADJUST)
        return false;
    // Brings the new state of the box into m_iAdjust before enableControls reads it.
    updateData(true);
    enableControls();
    return true;
}

// ------------------------------------------------------------- the factory

namespace {

// Gives a function for the page factory that creates a Page on the heap and returns it as a raw
// pointer, so releasing it is up to whoever receives it. Page needs a constructor taking the
// setting and the device.
template <class Page>
SpecificPageMaker makerOf()
{
    return [](CKSetting* setting, CKDevice* device) -> CKSpecialDialog* { return new Page(setting, device); };
}

// Runs during static initialisation, so the registration function has to work before main starts.
// The variable exists just to trigger the calls. Each string is the key for its page, so it has to
// match what the factory looks up; a new page needs its own line here.
[[maybe_unused]] const bool registered = [] {
    registerSpecificPageMaker("CKXABAdvancedSettingDlg", makerOf<CKXABAdvancedSettingDlg>());
    registerSpecificPageMaker("CKFYNSettingDlg", makerOf<CKFYNSettingDlg>());
    registerSpecificPageMaker("CKJOVAdvancedSettingdlg", makerOf<CKJOVAdvancedSettingdlg>());
    registerSpecificPageMaker("CKRGXAdvancedSettingDlg", makerOf<CKRGXAdvancedSettingDlg>());
    registerSpecificPageMaker("CKFocusHeadDlg", makerOf<CKFocusHeadDlg>());
    registerSpecificPageMaker("CKUTORQSettingDlg", makerOf<CKUTORQSettingDlg>());
    registerSpecificPageMaker("CKGTORQAdvancedeSettingdlg", makerOf<CKGTORQAdvancedeSettingdlg>());
    registerSpecificPageMaker("CKTWYAdvancedSettingDlg", makerOf<CKTWYAdvancedSettingDlg>());
    return true;
}();

} // namespace

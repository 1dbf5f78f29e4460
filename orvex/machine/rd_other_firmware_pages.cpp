// The RD other settings page and the firmware and work counters page (see
// rd_settings_pages.h).
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/rd_settings_exchange.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/narrow_path.h"
#include "rdcam/rdcam.h"

#include <cstring>

// ----------------------------------------------------------------- other

namespace {

// A radio group in the page's own order (the ids do not ascend with it).
void exchangeRadios(platform::CDialogModel& page, platform::CModelExchange& dx, std::initializer_list<int> ids,
                    int& value)
{
    // When saving, the value becomes the position of the checked id in the list, or -1 if none is
    // checked. For the ids A, B, C with B checked it is 1. The -1 is set first so that an earlier
    // choice does not survive an empty group.
    int i = 0;
    if (dx.isSaving()) {
        value = -1;
        for (int id : ids) {
            if (page.getCheck(id) == 1)
                value = i;
            ++i;
        }
        return;
    }
    // A value that matches no position, such as -1, leaves every radio of the group unchecked.
    for (int id : ids)
        page.setCheck(id, i++ == value ? 1 : 0);
}

} // namespace

// The settings argument is not used; the page works on the device alone.
CKRDOtherdlg::CKRDOtherdlg(CKSetting*, CKDevice* device) : CKSpecialDialog(IDD_RD_OTHER), m_pDevice(device) {}

void CKRDOtherdlg::onInitDialog()
{
    resetItems(ID_RETURN_POSITION);
    for (UINT s : {190u, 191u, 192u})
        addItem(ID_RETURN_POSITION, LoadString(s));
    // Output is enabled only after a successful read from the controller, see onClick.
    enable(ID_OUTPUT, false);
    // loadFromDevice returns without touching the controls when there is no device or no RD
    // settings, so the defaults are shown first.
    updateData(false);
    loadFromDevice();
}

void CKRDOtherdlg::doDataExchange(platform::CModelExchange& dx)
{
    // The list order defines the stored value: top left 0, top right 1, bottom left 2, bottom
    // right 3, centre 4. Reordering it would change the meaning of saved settings.
    exchangeRadios(*this, dx, {ID_START_TL, ID_START_TR, ID_START_BL, ID_START_BR, ID_START_CENTRE}, m_iStartPosition);
    dx.check(ID_AUTO_FRESH, m_iAutoFresh);
    dx.check(ID_PROCESS_OFFSET, m_iProcessOffset);
    using namespace deviceRange;
    exchangeInRange(dx, ID_OFFSET_X, m_dOffsetX, RD_OFFSET);
    exchangeInRange(dx, ID_OFFSET_Y, m_dOffsetY, RD_OFFSET);
    dx.check(ID_ENABLE_FEED, m_iEnableFeed);
    exchangeInRange(dx, ID_FEED_LENGTH, m_dFeedLength, RD_FEED_LENGTH);
    exchangeInRange(dx, ID_FEED_ADJUST, m_dFeedAdjust, RD_OFFSET);
    exchangeInRange(dx, ID_TIMES, m_iTimes, RD_FEED_TIMES);
    exchangeInRange(dx, ID_DELAY_BEFORE, m_dDelayBefore, RD_DELAY_BEFORE);
    exchangeInRange(dx, ID_DELAY_AFTER, m_dDelayAfter, RD_DELAY_AFTER);
    dx.check(ID_BI_HEAD, m_iBiHead);
    exchangeInRange(dx, ID_HEAD_DISTANCE, m_dHeadDistance, RD_HEAD_SPACE);
    exchangeInRange(dx, ID_MATCH_PRECISION, m_dMatchPrecision, RD_MATCH_PRECISION);
    // Automatic layout is 0 and automatic clipping is 1; enableControls relies on that 1.
    exchangeRadios(*this, dx, {ID_AUTO_LAYOUT, ID_AUTO_CLIP}, m_iClipMode);
    dx.check(ID_MULTI_BLOCK, m_iMultiBlock);
    dx.index(ID_RETURN_POSITION, m_iReturnPosition);
    dx.check(ID_ABSOLUTE, m_iAbsolute);
    exchangeInRange(dx, ID_BROKEN_DELAY, m_iBrokenDelay, RD_BROKEN_DELAY);
    exchangeInRange(dx, ID_REVERSE_X, m_dReverseX, RD_REVERSE);
    exchangeInRange(dx, ID_REVERSE_Y, m_dReverseY, RD_REVERSE);
}

void CKRDOtherdlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getRDOthersSetting() == nullptr)
        return;
    const CKRDOthersSetting& r = *m_pDevice->getRDOthersSetting();
    m_iStartPosition = r.m_iLaserStartPosType;
    m_iAutoFresh = r.m_iLaserStartPosCor;
    m_iProcessOffset = r.m_iLaserStartPosOffset;
    m_dOffsetX = r.m_dLaserStartPosOffsetX;
    m_dOffsetY = r.m_dLaserStartPosOffsetY;
    m_iEnableFeed = r.m_iEnableSend;
    m_dFeedLength = r.m_dSendLength;
    m_dFeedAdjust = r.m_dSendAdjust;
    m_iTimes = r.m_iSendCount;
    m_dDelayBefore = r.m_dBerforDelayTime;
    m_dDelayAfter = r.m_dAfterDelayTime;
    m_iBiHead = r.m_iEnableBothHead;
    m_dHeadDistance = r.m_dHeadSpace;
    m_dMatchPrecision = r.m_dDegree;
    m_iClipMode = r.m_iBothHeadHalf;
    m_iMultiBlock = r.m_iSameAreas;
    m_iReturnPosition = r.m_iBackPosition;
    m_iAbsolute = r.m_iAbsProcess;
    m_iBrokenDelay = r.m_iStopDelayTime;
    m_dReverseX = r.m_dReverseX;
    m_dReverseY = r.m_dReverseY;
    // The back point has no control in doDataExchange. It is only carried from load to save, so
    // both copies must stay in step.
    m_dBackPtX = r.m_dBackPtX;
    m_dBackPtY = r.m_dBackPtY;
    updateData(false);
    // Runs after the values are loaded, because what is enabled depends on the feed, head, clip
    // and offset fields.
    enableControls();
}

void CKRDOtherdlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getRDOthersSetting() == nullptr)
        return;
    // Takes the controls itself, unlike the motor and laser pages, and leaves the device settings
    // entirely unchanged if any control is refused.
    if (!updateDataFromControls(*this))
        return;
    CKRDOthersSetting& r = *m_pDevice->getRDOthersSetting();
    r.m_iLaserStartPosType = m_iStartPosition;
    r.m_iLaserStartPosCor = m_iAutoFresh;
    r.m_iLaserStartPosOffset = m_iProcessOffset;
    r.m_dLaserStartPosOffsetX = m_dOffsetX;
    r.m_dLaserStartPosOffsetY = m_dOffsetY;
    r.m_iEnableSend = m_iEnableFeed;
    r.m_dSendLength = m_dFeedLength;
    r.m_dSendAdjust = m_dFeedAdjust;
    r.m_iSendCount = m_iTimes;
    r.m_dBerforDelayTime = m_dDelayBefore;
    r.m_dAfterDelayTime = m_dDelayAfter;
    r.m_iEnableBothHead = m_iBiHead;
    r.m_dHeadSpace = m_dHeadDistance;
    r.m_dDegree = m_dMatchPrecision;
    r.m_iBothHeadHalf = m_iClipMode;
    r.m_iSameAreas = m_iMultiBlock;
    r.m_iBackPosition = m_iReturnPosition;
    r.m_iAbsProcess = m_iAbsolute;
    r.m_iStopDelayTime = m_iBrokenDelay;
    r.m_dReverseX = m_dReverseX;
    r.m_dReverseY = m_dReverseY;
    r.m_dBackPtX = m_dBackPtX;
    r.m_dBackPtY = m_dBackPtY;
}

// Works from the page fields, not the controls, so the fields must be current when it is called.
// The feed fields follow the feed switch, the head fields the bi-head switch, and the offsets the
// process offset switch.
void CKRDOtherdlg::enableControls()
{
    const bool feed = m_iEnableFeed != 0;
    for (int id : {ID_DELAY_BEFORE, ID_DELAY_AFTER, ID_TIMES, ID_FEED_LENGTH, ID_FEED_ADJUST})
        enable(id, feed);
    const bool biHead = m_iBiHead != 0;
    for (int id : {ID_HEAD_DISTANCE, ID_MATCH_PRECISION, ID_AUTO_LAYOUT, ID_AUTO_CLIP})
        enable(id, biHead);
    // The clip settings need both conditions: with clip mode 1 but the bi-head switch off, the
    // button stays disabled.
    enable(ID_CLIP_SETTING, biHead && m_iClipMode == 1);
    enable(ID_OFFSET_X, m_iProcessOffset != 0);
    enable(ID_OFFSET_Y, m_iProcessOffset != 0);
}

// Only the broken delay, the two reverse distances, the return position and the feed delays come
// from the controller. The remaining fields of the page keep their values, and nothing is stored
// in the device here.
void CKRDOtherdlg::readFromController()
{
    // Each block is read once it is uploaded: the reverse distances (5379,
    // 5380) are numbers of the user block, so they come after its upload
    // (before it the controller has no value to give for them).
    auto read = [this](int n) {
        switch (n) {
        case 1283: rdGetParamAs(n, m_iBrokenDelay); break;
        case 5379: rdGetParam(n, m_dReverseX); break;
        case 5380: rdGetParam(n, m_dReverseY); break;
        case 5377: rdGetParamAs(n, m_iReturnPosition); break;
        case 4609: rdGetParam(n, m_dDelayAfter); break;
        case 4608: rdGetParam(n, m_dDelayBefore); break;
        default: break;
        }
    };
    rdUpload(RdBlock::Vendor);
    // A number in the order that has no case in the lambda above is passed over and changes no
    // field.
    for (int n : rdOtherVendorReadOrder())
        read(n);
    rdUpload(RdBlock::User);
    for (int n : rdOtherUserReadOrder())
        read(n);
    enableControls();
    updateData(false);
}

// Sends the vendor block and then the user block. The vendor part is just the broken delay and a
// fixed 0 for 1286; the remaining page values go out with the user block.
void CKRDOtherdlg::writeToController()
{
    rdSetParam(1283, m_iBrokenDelay);
    rdSetParam(1286, 0);
    rdDownload(RdBlock::Vendor);
    // Numbers in this order without a case are still written, as 0. This differs from reading,
    // where such numbers are ignored, so a new number here needs its own case.
    for (int n : rdOtherUserWriteOrder()) {
        double v = 0.0;
        switch (n) {
        case 5379: v = m_dReverseX; break;
        case 5380: v = m_dReverseY; break;
        case 4608: v = m_dDelayBefore; break;
        case 4609: v = m_dDelayAfter; break;
        case 5377: v = m_iReturnPosition; break;
        default: break;
        }
        rdSetParam(n, v);
    }
    // Has to come after the loop, so that the block is sent with all its values set.
    rdDownload(RdBlock::User);
}

bool CKRDOtherdlg::onClick(int id)
{
    switch (id) {
    case ID_ENABLE_FEED:
    case ID_BI_HEAD:
    case ID_AUTO_LAYOUT:
    case ID_AUTO_CLIP:
    case ID_PROCESS_OFFSET:
    case ID_START_TL:
    case ID_START_TR:
    case ID_START_BL:
    case ID_START_BR:
    case ID_START_CENTRE:
        // A click changes the control, not the field, so the fields are refreshed before
        // enableControls looks at them.
        updateDataFromControls(*this);
        enableControls();
        return true;
    case ID_MULTI_BLOCK:
        updateDataFromControls(*this);
        // Feed length is open only with the feed on and multi-block off: feed 1 and multi-block 1
        // disable it, feed 1 and multi-block 0 enable it.
        enable(ID_FEED_LENGTH, m_iEnableFeed != 0 && m_iMultiBlock == 0);
        return true;
    case ID_CLIP_SETTING:
        if (m_pDevice != nullptr && m_pDevice->getRDOthersSetting() != nullptr) {
            // The dialog is given the device's own settings object rather than the fields of this
            // page, and the page does not reload after it closes.
            CKBothHeadHalfSettingDlg dialog(m_pDevice->getRDOthersSetting());
            runModal(dialog);
        }
        return true;
    case ID_READIN:
        // A failed read leaves the output button as it was, so after an earlier success it remains
        // enabled.
        if (rdReadinProcedure(*this, ID_READIN, m_pDevice, [this] { readFromController(); }, IDS_READ_SUCCESSFULLY))
            enable(ID_OUTPUT, true);
        return true;
    case ID_OUTPUT: {
        CKRdOutputSteps steps;
        steps.takeControls = [this] { return updateDataFromControls(*this); };
        steps.uploads = {RdBlock::Vendor, RdBlock::User};
        steps.write = [this] { writeToController(); };
        // saveToDevice takes the controls once more and then copies every field of the page into
        // the device, including the many that were not sent to the controller.
        steps.afterWrite = [this] { saveToDevice(); };
        rdOutputProcedure(*this, ID_OUTPUT, m_pDevice, steps);
        return true;
    }
    default:
        return false;
    }
}

// -------------------------------------------------------------- firmware

CKRDFirmwaredlg::CKRDFirmwaredlg(CKDevice* device) : CKRdConsolePage(IDD_RD_FIRMWARE, device) {}

// A null device is ignored and the previous one kept. The texts are not cleared on a change, so
// they show the earlier controller's counters until the next read.
void CKRDFirmwaredlg::setDevice(CKDevice* device)
{
    if (device != nullptr && device != m_pDevice)
        m_pDevice = device;
}

void CKRDFirmwaredlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_TOTAL_ON, m_sTotalOn);
    dx.text(ID_TOTAL_WORK, m_sTotalWork);
    dx.text(ID_PREVIOUS_WORK, m_sPreviousWork);
    dx.text(ID_LASER_ON, m_sLaserOn);
    dx.text(ID_WORK_TIMES, m_iWorkTimes);
    dx.text(ID_X_TRAVEL, m_sXTravel);
    dx.text(ID_Y_TRAVEL, m_sYTravel);
    dx.text(ID_VERSION, m_sVersion);
}

// Takes milliseconds. Hours, minutes and seconds appear only when above zero, while the
// millisecond part is present for every non-negative value: 3725004 splits into 1 hour, 2 minutes,
// 5 seconds and 4 milliseconds, and 0 gives just a zero millisecond part. A negative value gives
// an empty text.
CString CKRDFirmwaredlg::formatDuration(long long t)
{
    CString text;
    if (t < 0)
        return text;
    const long long hours = t / 3600000;
    const long long minutes = t % 3600000 / 60000;
    const long long seconds = t % 60000 / 1000;
    const long long ms = t % 1000;
    auto part = [&text](long long value, UINT unit) {
        CString one;
        one.Format(L"%lld %s", value, LoadString(unit).GetString());
        text += one;
    };
    if (hours > 0)
        part(hours, 178);
    if (minutes > 0) {
        if (hours > 0)
            text += L":";
        part(minutes, 177);
    }
    if (seconds > 0) {
        if (minutes > 0)
            text += L":";
        part(seconds, 180);
    }
    if (seconds > 0)
        text += L":";
    part(ms, 179);
    return text;
}

// Needs an open connection, which both callers provide, and fills only the members; the caller
// refreshes the controls. The version is optional because clearing the counters has no effect on
// the text already shown.
void CKRDFirmwaredlg::readValues(bool version)
{
    // A counter the controller does not answer keeps its text.
    int v = 0;
    // This counter is in seconds and formatDuration wants milliseconds. It is widened before the
    // multiplication, since 3000000 seconds times 1000 is already too large for a 32-bit int.
    if (RD_GetTotalOpenTime(&v) == RD_OK)
        m_sTotalOn = formatDuration(static_cast<long long>(v) * 1000);
    if (RD_GetTotalWorkTime(&v) == RD_OK)
        m_sTotalWork = formatDuration(static_cast<long long>(v) * 1000);
    // The previous work time is passed on as it comes, already in milliseconds, unlike the totals
    // around it.
    if (RD_GetPreWorkTime(&v) == RD_OK)
        m_sPreviousWork = formatDuration(v);
    if (RD_GetTotalLaserWorkTime(&v) == RD_OK)
        m_sLaserOn = formatDuration(static_cast<long long>(v) * 1000);
    if (RD_GetTotalWorkNum(&v) == RD_OK)
        m_iWorkTimes = v;
    if (version) {
        char buffer[RD_TEXT_BUFFER] = {};
        if (RD_GetManiboardVer(buffer) == RD_OK) {
            // Forces an end to the text even if the library filled the whole buffer, because
            // fromNarrow is given only a pointer and no length.
            buffer[RD_TEXT_BUFFER - 1] = 0;
            m_sVersion.Format(L"%s", CString(platform::fromNarrow(buffer).c_str()).GetString());
        }
    }
    // The travels are shown as whole metres; a reply that is not a number
    // or beyond what the text holds is refused as one not given.
    const CString metre = LoadString(181);
    double length = 0.0;
    // Axis 1 is X and 2 is Y. The fit test must come before the cast, as converting a double
    // outside the range of int is undefined. The cast drops the fraction, so 12.9 is shown as 12.
    if (RD_GetTotalWorkLength(1, &length) == RD_OK && rdFitsIn<int>(length))
        m_sXTravel.Format(L"%d %s", static_cast<int>(length), metre.GetString());
    if (RD_GetTotalWorkLength(2, &length) == RD_OK && rdFitsIn<int>(length))
        m_sYTravel.Format(L"%d %s", static_cast<int>(length), metre.GetString());
}

// The button is disabled for the length of the read and has to be enabled again on every way out,
// including the failed connection.
void CKRDFirmwaredlg::readCounters()
{
    enable(ID_READIN, false);
    {
        // The inner scope ends the connection object's life before the controls are refreshed.
        CKRdConnection link(m_pDevice);
        if (!link.isOpen()) {
            messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
            enable(ID_READIN, true);
            return;
        }
        readValues(true);
    }
    updateData(false);
    enable(ID_READIN, true);
}

// Asks for the password before connecting, so a refusal never reaches the controller. Each early
// return must enable the button again.
void CKRDFirmwaredlg::clearCounters()
{
    enable(ID_CLEAN, false);
    if (!askSettingsPassword(*this)) {
        enable(ID_CLEAN, true);
        return;
    }
    CKRdConnection link(m_pDevice);
    if (!link.isOpen()) {
        messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
        enable(ID_CLEAN, true);
        return;
    }
    // The results of these calls are not tested; what the controller really holds afterwards is
    // seen from the reading below.
    RD_SetTotalOpenTime(0);
    RD_SetTotalWorkTime(0);
    RD_ZeroTotalWorkLength();
    RD_SetTotalWorkNum(0);
    RD_SetTotalLaserWorkTime(0);
    RD_SetPreWorkTime(0);
    // Comes after all the counters have been set to zero and before they are read back.
    RD_UpdateParam();
    // Reads the counters back over the same connection instead of assuming zeros, so a counter
    // that was not reset shows its real value.
    readValues(false);
    updateData(false);
    enable(ID_CLEAN, true);
}

// Checks are made from the cheapest to the most final: password, file choice, file validity,
// connection, machine state. Only when all of them pass is the upgrade started.
void CKRDFirmwaredlg::upgradeFirmware()
{
    // Asked before the button is disabled, so this return has nothing to restore.
    if (!askSettingsPassword(*this))
        return;
    enable(ID_UPDATE, false);
    CFileDialog dialog(TRUE, L"upd", nullptr, OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
                       L"*.upd|*.upd||");
    dialog.m_strTitle = L"Please choose a file";
    if (dialog.DoModal() != IDOK) {
        enable(ID_UPDATE, true);
        return;
    }
    // The path as the library takes it, in the narrow code page (a name it
    // cannot carry is passed by another name of the same file).
    const platform::NarrowFilePath path(dialog.GetPathName().GetString());
    // The path test comes first, so the library is not handed a path that could not be converted.
    if (!path.ok() || RD_IsValidUPDFile(path.c_str()) != RD_OK) {
        messageBox(CString(L"Fail to open file"), MB_OK);
    } else {
        CKRdConnection link(m_pDevice);
        if (!link.isOpen()) {
            messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
        } else {
            unsigned char status[RD_STATUS_BLOCK_SIZE] = {};
            uint32_t words[5] = {};
            const RD_STATUS s = RD_GetMachineStauts(status);
            // Builds five 32-bit words from the status bytes, lowest byte first. The inner loop
            // starts at the highest byte and shifts it up: bytes 01 02 00 00 give 513. Going
            // through bytes makes the result independent of the host's byte order.
            for (int w = 0; w < 5; ++w)
                for (int b = 3; b >= 0; --b)
                    words[w] = words[w] << 8 | status[4 * w + b];
            // The call's result must be tested before the words. The buffer starts as zeros, so
            // after a failed call it could look like an idle machine and let the upgrade begin. A
            // non-zero value in either of the first two words stops it.
            if (s != RD_OK)
                messageBox(CString(L"Oh, no, get it failure! Try again"), MB_OK);
            else if (words[0] != 0 || words[1] != 0)
                messageBox(CString(L"Systems is running"), MB_OK);
            else if (RD_Upgrade(path.c_str()) != RD_OK)
                messageBox(CString(L"Fail to output file"), MB_OK);
            else
                messageBox(CString(L"System update successfully"), MB_OK | MB_ICONINFORMATION);
        }
    }
    enable(ID_UPDATE, true);
}

bool CKRDFirmwaredlg::onClick(int id)
{
    switch (id) {
    case ID_READIN:
        readCounters();
        return true;
    case ID_CLEAN:
        clearCounters();
        return true;
    case ID_UPDATE:
        upgradeFirmware();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ the console

namespace {

// The lambda runs while the program's static objects are initialised, so the makers are in place
// before any console is opened. The variable exists only to trigger it. Its object file must be
// linked in, and the registration functions must already work at that early stage.
[[maybe_unused]] const bool registered = [] {
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::RD_NETWORK, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKRDNetSettingDlg(device));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::RD_MOTION, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKRDMotionParaDlg(device));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::RD_MOTOR, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKRDMotorSettingDlg(device));
    });
    // The one maker here that uses the settings itself. They may be null, and the page then gets a
    // null device list.
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::RD_LASER, [](CKSetting* setting, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(
            new CKRDLaserSettingDlg(device, setting != nullptr ? &setting->getDevices() : nullptr));
    });
    CKConsoleDlg::registerPageMaker(CKConsoleDlg::RD_FIRMWARE, [](CKSetting*, CKDevice* device) {
        return std::unique_ptr<IKConsolePage>(new CKRDFirmwaredlg(device));
    });
    // This page is registered under a text key instead of a console page number, and its maker
    // returns a raw pointer where the others return a unique_ptr.
    registerSpecificPageMaker("CKRDOtherdlg", [](CKSetting* setting, CKDevice* device) -> CKSpecialDialog* {
        return new CKRDOtherdlg(setting, device);
    });
    return true;
}();

} // namespace

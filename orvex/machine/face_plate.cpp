/*
 * Drives a laser controller's operating panel: it picks the current device, sends run, jog, file
 * and option commands, and mirrors the answers in the controls. RD devices go through the RD_
 * library between rdConnect and rdClose; the others exchange request and reply packets over
 * m_pLink, opened and closed around each command. A status timer polls the running job, updates
 * m_iState and the buttons, and skips its turn while a command holds the link. With output to file
 * on, several of the ARM commands are written to a debug file instead of being sent.
 */
#include "orvex/machine/face_plate.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/password.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/wait_box.h"

#include "rdcam/rdcam.h"
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const wchar_t* const kConnectFailed = L"Connections is failed,please check the communication setting is all right.";
const wchar_t* const kChooseFile = L"Please choose a file";
const wchar_t* const kStatusFailed = L"Oh, no, get it failure! Try again";

} // namespace

// ------------------------------------------------------------ virtual clock

void CKVirtualPanelClock::setTimer(UINT id, UINT periodMs)
{
    // Setting an id again replaces its record, so its period restarts from now. The period is
    // raised to at least 1 because advance() moves a timer on by its period; a period of 0 would
    // stay due and the loop there would not end.
    m_timers[id] = {std::max<UINT>(periodMs, 1), m_now + std::max<UINT>(periodMs, 1)};
}

// An id that was not set is simply not found, so a timer may be killed twice.
void CKVirtualPanelClock::killTimer(UINT id) { m_timers.erase(id); }

UINT CKVirtualPanelClock::period(UINT id) const
{
    // 0 can stand for "not running" because setTimer stores no period below 1.
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second.period;
}

void CKVirtualPanelClock::advance(int64_t ms)
{
    // Time does not run backwards: a negative step counts as 0, which still fires a timer already
    // due at the present moment.
    const int64_t target = m_now + std::max<int64_t>(ms, 0);
    for (;;) {
        // The earliest timer falling due by the target; a tick may start,
        // restart or kill timers, so the search is made again each time.
        auto next = m_timers.end();
        // Ticks come in order of due time, not timer by timer. From time 0, timers with periods
        // 100 and 250 advanced by 300 fire at 100, 200, 250 and 300; one due exactly at the target
        // still fires.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        // The clock stands at the due time during the tick, so a timer started by the callback
        // counts from there and not from the target. The next due time is stored and the id copied
        // first, because the callback may erase this entry and leave the iterator invalid.
        m_now = next->second.due;
        next->second.due += next->second.period;
        const UINT id = next->first;
        if (m_onTick)
            m_onTick(id);
    }
    m_now = target;
}

// ------------------------------------------------------------------ model

const std::vector<int>& CKTabFacePlateModel::commandControls()
{
    // The controls that enableForDevice switches together. The arrows and the head position are
    // not among them and are switched beside this list, so a new command button belongs here to be
    // disabled when there is no device.
    static const std::vector<int> ids = {
        ID_DEVICE,  ID_IP,      ID_TEST,   ID_RUN,     ID_STOP,     ID_REFRESH,  ID_BORDER,   ID_DELETE,  ID_FILE_INFO,
        ID_FORMAT,  ID_ORIGIN,  ID_SET_ORIGIN, ID_REBOOT, ID_RECOVER, ID_FIRMWARE, ID_LASER, ID_DOOR,   ID_FAN,
        ID_KEYBOARD, ID_RELATIVE, ID_X_DIST, ID_Y_DIST, ID_SPEED,  ID_OUTPUT,   ID_ADDITIONAL, ID_SETTING};
    return ids;
}

CKTabFacePlateModel::CKTabFacePlateModel(CKSetting* setting, IKPanelTimer* timer)
    : CDialogModel(IDD_FACE_PLATE), m_pSetting(setting), m_pTimer(timer)
{
}

CKTabFacePlateModel::~CKTabFacePlateModel()
{
    // The timer goes first so that no status tick is asked for once the model and its link are
    // being taken down.
    if (m_pTimer != nullptr)
        m_pTimer->killTimer(TIMER_STATUS);
    closeLink();
}

CKDevice* CKTabFacePlateModel::currentDevice() const
{
    // May be null, with no settings or no current device, so callers test it before using the
    // device.
    return m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
}

bool CKTabFacePlateModel::isRd() const
{
    CKDevice* d = currentDevice();
    return d != nullptr && d->isRdController();
}

void CKTabFacePlateModel::doDataExchange(platform::CModelExchange& dx)
{
    // One table serves both directions: updateData(true) fills these fields from the controls,
    // updateData(false) shows the fields. Code that changes a field must call showValues() to make
    // it visible, and code that reads one after user input must call updateData(true) first.
    dx.check(ID_KEYBOARD, m_iKeyboard);
    dx.check(ID_LASER, m_iLaser);
    dx.check(ID_DOOR, m_iDoor);
    dx.check(ID_FAN, m_iFan);
    dx.check(ID_RELATIVE, m_iRelative);
    dx.check(ID_ADDITIONAL, m_iAdditional);
    dx.text(ID_X_DIST, m_dXDist);
    dx.text(ID_Y_DIST, m_dYDist);
    dx.text(ID_HEAD_POS, m_dHeadPos);
    dx.text(ID_SPEED, m_iSpeed);
}

void CKTabFacePlateModel::onInitDialog()
{
    // The fields are loaded before showValues(), which writes them to the controls. reloadDevice()
    // comes last, since it ends in enableForDevice(), which needs m_iRelative and m_iAdditional to
    // decide what is enabled.
    if (m_pSetting != nullptr) {
        m_iKeyboard = m_pSetting->m_iKeyboardControl;
        m_iRelative = m_pSetting->m_bRelativeMove ? 1 : 0;
        m_dXDist = m_pSetting->m_dXMoveDis;
        m_dYDist = m_pSetting->m_dYMoveDis;
        m_iSpeed = m_pSetting->m_iMoveSpeed;
        m_iAdditional = m_pSetting->m_iAdditionalControl;
    }
    enable(ID_X_DIST, m_iRelative != 0);
    enable(ID_Y_DIST, m_iRelative != 0);
    enable(ID_STOP, false);
    // The fan's check box is not shown on this panel.
    show(ID_FAN, false);
    showValues();
    reloadDevice();
}

void CKTabFacePlateModel::showValues() { updateData(false); }

void CKTabFacePlateModel::refreshControls() { showValues(); }

void CKTabFacePlateModel::reloadDevice()
{
    // Rebuilds the device box together with m_DeviceRows, which maps a box row to the device's
    // index in the settings. With devices 0 to 3 and device 1 unusable the map is {0, 2, 3}, and
    // current device 2 is shown as row 1.
    resetItems(ID_DEVICE);
    m_DeviceRows.clear();
    // A device that is not used (its record damaged) is not offered.
    int current = -1;
    if (m_pSetting != nullptr) {
        for (int i = 0; i < m_pSetting->getDeviceCount(); ++i) {
            if (m_pSetting->getUsableDevice(i) == nullptr)
                continue;
            if (i == m_pSetting->getCurrentDeviceIndex())
                current = static_cast<int>(m_DeviceRows.size());
            m_DeviceRows.push_back(i);
            addItem(ID_DEVICE, m_pSetting->getDevice(i)->getName());
        }
    }
    const int count = getItemCount(ID_DEVICE);
    // If the current device is not offered, the first row is shown; an empty box gets -1, no
    // selection.
    if (current < 0 || current >= count)
        current = 0;
    setSel(ID_DEVICE, count > 0 ? current : -1);
    CKDevice* d = currentDevice();
    setText(ID_IP, d != nullptr ? d->getIpAddressText() : CString());
    enableForDevice();
}

void CKTabFacePlateModel::enableForDevice()
{
    CKDevice* d = currentDevice();
    if (d == nullptr) {
        // Without a device there is nothing to command.
        for (int id : commandControls())
            enable(id, false);
        for (int id : {ID_ARROW_UP, ID_ARROW_DOWN, ID_ARROW_LEFT, ID_ARROW_RIGHT, ID_HEAD_POS})
            enable(id, false);
        show(ID_HEAD_GROUP, false);
        show(ID_HEAD_POS, false);
        show(ID_OUTPUT, false);
        return;
    }
    const bool rd = d->isRdController();
    // Stop follows the run state, not the device.
    const bool stop = m_bPolling && isEnabled(ID_STOP);
    for (int id : commandControls())
        enable(id, true);
    for (int id : {ID_ARROW_UP, ID_ARROW_DOWN, ID_ARROW_LEFT, ID_ARROW_RIGHT, ID_HEAD_POS})
        enable(id, true);
    enable(ID_STOP, stop);
    // The general enabling above has to come first: these lines then take away what does not fit
    // the device. An RD controller loses frame, origin, reboot, recovery, firmware and the option
    // boxes, and gains the additional control and the speed field.
    for (int id : {ID_BORDER, ID_SET_ORIGIN, ID_REBOOT, ID_RECOVER, ID_FIRMWARE, ID_LASER, ID_DOOR, ID_FAN})
        enable(id, !rd);
    enable(ID_ADDITIONAL, rd);
    enable(ID_SETTING, rd && m_iAdditional != 0);
    for (int id : {ID_SPEED_LABEL, ID_SPEED, ID_SPEED_UNIT})
        show(id, rd);
    enable(ID_X_DIST, m_iRelative != 0);
    enable(ID_Y_DIST, m_iRelative != 0);
    const bool head = d->isGuTorqOx();
    show(ID_HEAD_GROUP, head);
    show(ID_HEAD_POS, head);
    show(ID_OUTPUT, head);
}

// ------------------------------------------------------------------ events

bool CKTabFacePlateModel::onClick(int id)
{
    switch (id) {
    case ID_TEST: connectionTest(); return true;
    case ID_RUN: runPauseResume(); return true;
    case ID_STOP: stopJob(); return true;
    case ID_REFRESH: refreshFiles(); return true;
    case ID_BORDER: frameSelectedFile(); return true;
    case ID_DELETE: deleteSelectedFiles(); return true;
    case ID_FORMAT: formatFiles(); return true;
    case ID_FILE_INFO: showFileInformation(); return true;
    case ID_ORIGIN: backToOrigin(); return true;
    case ID_SET_ORIGIN: setOrigin(); return true;
    case ID_REBOOT: rebootController(); return true;
    case ID_RECOVER: recoverDefaults(); return true;
    case ID_FIRMWARE: openFirmwareInformation(); return true;
    case ID_LASER: toggleLaserEnable(); return true;
    case ID_DOOR: toggleDoorAlarm(); return true;
    case ID_FAN: toggleFan(); return true;
    case ID_OUTPUT: outputRightHead(); return true;
    case ID_SETTING: openAdditionalSettings(); return true;
    case ID_KEYBOARD:
        // The setting changes only if the controls could be read; after a failed exchange it keeps
        // its old value. The click counts as handled either way.
        if (updateData(true) && m_pSetting != nullptr)
            m_pSetting->m_iKeyboardControl = m_iKeyboard;
        return true;
    case ID_RELATIVE:
        if (updateData(true)) {
            if (m_pSetting != nullptr)
                m_pSetting->m_bRelativeMove = m_iRelative != 0;
            enable(ID_X_DIST, m_iRelative != 0);
            enable(ID_Y_DIST, m_iRelative != 0);
        }
        return true;
    case ID_ADDITIONAL:
        if (updateData(true)) {
            if (m_pSetting != nullptr)
                m_pSetting->m_iAdditionalControl = m_iAdditional;
            // The settings button needs both an RD device and the ticked box, the same condition
            // that openAdditionalSettings() checks again.
            enable(ID_SETTING, isRd() && m_iAdditional != 0);
        }
        return true;
    default:
        return false;
    }
}

void CKTabFacePlateModel::onSelect(int id, int index)
{
    // A negative index means nothing is selected and empties the set. Selecting through this path
    // leaves at most one file row chosen.
    if (id == ID_DEVICE)
        selectDevice(index);
    else if (id == ID_FILES)
        m_selected = index >= 0 ? std::set<int>{index} : std::set<int>{};
}

void CKTabFacePlateModel::onSelectItems(int id, const std::vector<int>& rows)
{
    // The file list selects several rows (Delete acts on all of them).
    if (id == ID_FILES)
        m_selected = std::set<int>(rows.begin(), rows.end());
    else
        onSelect(id, rows.empty() ? -1 : rows.front());
}

void CKTabFacePlateModel::onChange(int id)
{
    if (id == ID_IP)
        storeAddress();
}

void CKTabFacePlateModel::onLeave(int id)
{
    if (id == ID_IP) {
        storeAddress();
        return;
    }
    if (id != ID_X_DIST && id != ID_Y_DIST && id != ID_SPEED)
        return;
    // The edits reach the settings when the field is left, and only if the whole exchange
    // succeeds; one unreadable number therefore keeps all three settings as they were.
    if (!updateData(true) || m_pSetting == nullptr)
        return;
    if (id == ID_X_DIST)
        m_pSetting->m_dXMoveDis = m_dXDist;
    else if (id == ID_Y_DIST)
        m_pSetting->m_dYMoveDis = m_dYDist;
    else
        m_pSetting->m_iMoveSpeed = m_iSpeed;
}

void CKTabFacePlateModel::setSelectedRows(const std::set<int>& rows)
{
    // Rows outside the present list are dropped before the control is told, so the set and the
    // control's selection agree. Rows {1, 7} on a list of five leave only row 1.
    m_selected.clear();
    const int count = getItemCount(ID_FILES);
    for (int r : rows)
        if (r >= 0 && r < count)
            m_selected.insert(r);
    setSelItems(ID_FILES, std::vector<int>(m_selected.begin(), m_selected.end()));
}

// ---------------------------------------------------- device and connection

void CKTabFacePlateModel::storeAddress()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    // The IP control always holds four octets; a partly typed text keeps
    // the device's address.
    unsigned a = 0, b = 0, c = 0, e = 0;
    char tail = 0;
    const std::string text = getText(ID_IP).ToUtf8();
    // The trailing %c detects leftovers: four octets and nothing more give exactly 4, three octets
    // give 3, and an extra character after the fourth gives 5. The first octet goes into the
    // highest byte of the stored address.
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &e, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        e > 255)
        return;
    d->setIpAddress(a << 24 | b << 16 | c << 8 | e);
}

void CKTabFacePlateModel::selectDevice(int index)
{
    // The typed address belongs to the device still selected, so it is stored before the current
    // device changes. Polling is stopped for the same reason: its ticks would otherwise ask the
    // new device about the old one's job.
    storeAddress();
    stopPolling();
    // The box's rows name the devices used by their list index.
    const int device =
        index >= 0 && index < static_cast<int>(m_DeviceRows.size()) ? m_DeviceRows[static_cast<size_t>(index)] : index;
    if (m_pSetting == nullptr || !m_pSetting->setCurrentDevice(device))
        return;
    // With a publisher set, the panel does not reload itself here but leaves that to whoever
    // handles message 1130.
    if (m_publish)
        m_publish(1130);
    else
        reloadDevice();
}

void CKTabFacePlateModel::connectionTest()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    bool ok = false;
    // An RD device is tested by a real connect that is closed at once. Other devices are only
    // pinged, through a separate probe object, so m_pLink is not touched.
    if (d->isRdController()) {
        ok = d->connectRd();
        if (ok)
            d->closeRd();
    } else {
        CKSocketIOJobExporter probe(d->getIpAddressText(), d->getPort(), d->getNetSetting()->m_iTimeout);
        ok = probe.ping(CKSocketIOJobExporter::PING_COUNT, CKSocketIOJobExporter::PING_TIMEOUT_MS);
    }
    if (ok)
        messageBox(L"Connected successfully to execute interfix operation", MB_OK | MB_ICONINFORMATION);
    else
        messageBox(connectFailureText(d, kConnectFailed));
}

// ------------------------------------------------------------ ARM link

bool CKTabFacePlateModel::openLink(bool operatorCommand)
{
    // An earlier link is dropped first, so there is at most one. On failure m_pLink is null again;
    // the status tick relies on this, because it takes a non-null link as a sign that a command is
    // in progress.
    closeLink();
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return false;
    m_pLink = std::make_unique<CKSocketIOJobExporter>(d->getIpAddressText(), d->getPort(),
                                                      d->getNetSetting()->m_iTimeout);
    // An operator's command connects behind the wait box; the status tick
    // connects silently.
    const bool ok = operatorCommand ? m_pLink->connectWithWait() : m_pLink->connect(false);
    if (!ok) {
        closeLink();
        return false;
    }
    return true;
}

void CKTabFacePlateModel::closeLink()
{
    if (m_pLink == nullptr)
        return;
    if (m_pLink->isConnected())
        m_pLink->closeConnection();
    m_pLink.reset();
}

bool CKTabFacePlateModel::exchange(CKArmLinkPackets& packets, ArmReplyHandler handler, CString& message)
{
    // Needs a link from a successful openLink(), since m_pLink is used without a test. The message
    // is filled on success too: deleting and formatting compare it to learn whether a second,
    // final reply is still to come.
    CKArmCmdIO io(handler, static_cast<UINT>(m_pLink->getTimeout()));
    const bool ok = io.exchangeRetry(m_pLink.get(), packets.request(), packets.reply(), 1);
    message = io.getMessage();
    return ok;
}

bool CKTabFacePlateModel::exchange(const CKArmLinkCommand& command, ArmReplyHandler handler, CString& message)
{
    // The packets live only for this call, so the reply's data is lost. A caller that needs values
    // from the reply passes its own packets to the overload above.
    CKArmLinkPackets packets(command);
    return exchange(packets, handler, message);
}

bool CKTabFacePlateModel::exchangeOnce(CKArmLinkPackets& packets, ArmReplyHandler handler)
{
    // The whole round for a single request: connect, exchange, show a failure, close. The reply
    // stays in the caller's packets, so it can still be read after the link is gone.
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return false;
    }
    CString message;
    const bool ok = exchange(packets, handler, message);
    if (!ok)
        messageBox(message);
    closeLink();
    return ok;
}

bool CKTabFacePlateModel::writeDebugRequest(CKArmLinkPackets packets)
{
    // Only the request is written and no reply is read, so the result tells whether the file was
    // written and nothing about a controller.
    CKFileJobExporter file(platform::fromUtf8(CKArmCmdIO::debugCommandFilePath()).c_str());
    CKArmCmdIO io(static_cast<UINT>(CKSocketIOJobExporter::DEFAULT_TIMEOUT_MS));
    return io.writeCommand(&file, packets.request());
}

bool CKTabFacePlateModel::readState(CString& message)
{
    CKArmLinkPackets packets(ARM_LINK_READ_STATE);
    // A failed exchange leaves m_iState and m_iAlarm at their previous values.
    if (!exchange(packets, replyGeneralFailed, message))
        return false;
    m_iState = static_cast<int>(armU32(packets.reply(), 12));
    // The detail matters only in state 12, where it selects the alarm that showAlarm() reports:
    // state 12 with detail 16 gives alarm 2, the cooling message. States without an alarm reset it
    // to 0, so an old alarm does not linger.
    const uint16_t detail = armU16(packets.reply(), 10);
    if (m_iState == 12)
        m_iAlarm = detail == 1 ? 1 : detail == 16 ? 2 : 0;
    else if (m_iState == 15)
        m_iAlarm = 5;
    else if (m_iState == 41)
        m_iAlarm = 6;
    else
        m_iAlarm = 0;
    return true;
}

void CKTabFacePlateModel::startPolling(UINT periodMs)
{
    // The same timer id is used each time, so polling that is already on goes over to the new
    // period instead of running twice.
    m_uPollPeriod = periodMs;
    m_bPolling = true;
    m_bTickAllowed = true;
    if (m_pTimer != nullptr)
        m_pTimer->setTimer(TIMER_STATUS, periodMs);
}

void CKTabFacePlateModel::stopPolling()
{
    if (m_pTimer != nullptr)
        m_pTimer->killTimer(TIMER_STATUS);
    // Clearing m_bPolling also holds when this is called from within a tick: the tick ends by
    // copying m_bPolling into m_bTickAllowed, so it cannot switch itself on again. A pending list
    // refresh is dropped here as well, so code that needs m_bRefreshIdle must read it before this
    // call.
    m_bPolling = false;
    m_bTickAllowed = false;
    m_bRefreshIdle = false;
    m_bPauseIcon = false;
    enable(ID_STOP, false);
    CKDevice* d = currentDevice();
    if (d != nullptr && !d->isRdController())
        enable(ID_BORDER, true);
}

void CKTabFacePlateModel::setStatusPolling(bool on)
{
    if (isOutputToFile())
        return;
    if (!on) {
        stopPolling();
        return;
    }
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (!d->isRdController()) {
        // A device that does not answer the ping is not polled at all, and the connect attempts of
        // the ticks are spared.
        CKSocketIOJobExporter probe(d->getIpAddressText(), d->getPort(), d->getNetSetting()->m_iTimeout);
        if (!probe.ping(CKSocketIOJobExporter::PING_COUNT, CKSocketIOJobExporter::PING_TIMEOUT_MS))
            return;
    }
    // Asks the ticks to read the file list once when the controller is found idle. Polling begun
    // by a Run command does not set this.
    m_bRefreshIdle = true;
    startPolling(POLL_MS);
}

// ------------------------------------------------------------ run control

void CKTabFacePlateModel::runPauseResume()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (d->isRdController()) {
        if (!rdConnect(true))
            return;
        // Here the last known state decides, as left by a tick or by a refresh; it is not read
        // anew. State 3 is resumed, state 2 is paused, and in another state the selected document
        // is started.
        if (m_iState == 3) {
            RD_RestoreProcess();
        } else if (m_iState == 2) {
            RD_PauseProcess();
        } else if (getItemCount(ID_FILES) > 0) {
            // A document runs only when exactly one row names it.
            if (m_selected.size() != 1) {
                // The connection is closed before the message box, so it is not held while the
                // operator reads.
                rdClose();
                messageBox(kChooseFile);
                return;
            }
            RD_StrtSelDocument(rdDocumentOfRow(*m_selected.begin()));
        }
        rdClose();
        startPolling(RD_RUN_POLL_MS);
        return;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return;
    }
    CString message;
    bool commanded = false;
    // Unlike the RD branch, the state is read fresh from the controller, and it decides whether
    // this one button runs, pauses or resumes.
    bool ok = readState(message);
    if (ok) {
        switch (m_iState) {
        case 55:
            ok = runSelectedFile(message);
            commanded = ok;
            break;
        case 2: case 8: case 41: case 49: case 50:
            if (isOutputToFile())
                ok = writeDebugRequest(CKArmLinkPackets(ARM_LINK_PAUSE_JOB));
            else
                ok = exchange(ARM_LINK_PAUSE_JOB, replyGeneralFailed, message);
            commanded = ok;
            break;
        case 3: case 43:
            if (isOutputToFile())
                ok = writeDebugRequest(CKArmLinkPackets(ARM_LINK_RESUME_JOB));
            else
                ok = exchange(ARM_LINK_RESUME_JOB, replyGeneralFailed, message);
            commanded = ok;
            break;
        case 12:
            ok = false;
            message = L"Something wrong in protection of system";
            break;
        default:
            break;
        }
    }
    // Polling begins only after a command was accepted; a state with nothing to do leaves both the
    // message and the timer alone. Ticks that fall due before closeLink() below see the link and
    // skip.
    if (commanded)
        startPolling(POLL_MS);
    if (!ok)
        messageBox(message);
    closeLink();
}

bool CKTabFacePlateModel::runSelectedFile(CString& message)
{
    // The caller must have the link open, unless output goes to the file. The row is also checked
    // against m_records, as the file is named to the controller by its record's index and not by
    // its row.
    if (m_selected.size() != 1 || static_cast<size_t>(*m_selected.begin()) >= m_records.size()) {
        message = kChooseFile;
        return false;
    }
    const uint32_t index = m_records[static_cast<size_t>(*m_selected.begin())].getIndex();
    CKArmLinkPackets packets = armLinkRequest(ARM_LINK_RUN_FILE, index);
    // In this mode the request is only written to the file, and message stays as the caller passed
    // it.
    if (isOutputToFile())
        return writeDebugRequest(packets);
    return exchange(packets, replyRunFile, message);
}

void CKTabFacePlateModel::stopJob()
{
    if (isOutputToFile()) {
        writeDebugRequest(CKArmLinkPackets(ARM_LINK_STOP_JOB));
        return;
    }
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (d->isRdController()) {
        if (!rdConnect(true))
            return;
        // Stop is sent only if the controller reports a job running or paused. Polling is not
        // ended here; if it is on, the next tick that finds the controller idle ends it.
        bool running = false, paused = false;
        if (!rdReadStatus(running, paused))
            messageBox(kStatusFailed);
        else if (running || paused)
            RD_StopProcess();
        rdClose();
        return;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return;
    }
    CString message;
    // The polling ends only when the controller confirms the stop. After a refusal the ticks go on
    // and keep the buttons in step with the job.
    if (exchange(ARM_LINK_STOP_JOB, replyStopTask, message))
        stopPolling();
    else
        messageBox(message);
    closeLink();
}

void CKTabFacePlateModel::showAlarm()
{
    // Alarms without a text here, such as 6 for state 41, show nothing.
    switch (m_iAlarm) {
    case 1: messageBox(L"Door is opened, please check it"); break;
    case 2: messageBox(L"Cooling system makes wrong, please check it and the laser power supply"); break;
    case 5: messageBox(L"Wrong choice of laser"); break;
    default: break;
    }
}

void CKTabFacePlateModel::onTimer(UINT id)
{
    if (id != TIMER_STATUS || !m_bTickAllowed)
        return;
    CKDevice* d = currentDevice();
    if (d == nullptr) {
        stopPolling();
        return;
    }
    if (d->isRdController()) {
        // Another operation trying to connect (its pauses run the timers):
        // the tick waits for the next one.
        if (CKDevice::isRdConnecting())
            return;
        // Blocks nested ticks: connecting and message boxes can let the timer run while this one
        // is still at work. It must come after the isRdConnecting() test, because that return does
        // not set the flag back and polling would stay silent.
        m_bTickAllowed = false;
        bool idle = false;
        // A controller that cannot be reached ends the polling, as on the
        // ARM side: the ticks would otherwise each wait through every try
        // of the connect, second after second.
        if (!rdConnect(false)) {
            stopPolling();
            refreshControls();
            return;
        }
        bool running = false, paused = false;
        if (rdReadStatus(running, paused)) {
            // Paused is tested first, so a controller reporting both flags counts as paused and
            // Stop becomes available.
            if (paused) {
                m_iState = 3;
                m_bPauseIcon = false;
                enable(ID_STOP, true);
            } else if (running) {
                m_iState = 2;
                m_bPauseIcon = true;
                enable(ID_STOP, false);
            } else {
                m_iState = 5;
                m_bPauseIcon = false;
                enable(ID_STOP, false);
                idle = true;
            }
            // The list is read while the connection is still open and only once; the flag is
            // cleared so that later ticks do not fetch it again.
            if (idle && m_bRefreshIdle) {
                rdListDocuments();
                m_bRefreshIdle = false;
            }
        }
        rdClose();
        // A failed status read leaves the state as it was, and polling goes on. Otherwise the tick
        // is released only if polling is still wanted, so a stop made during the tick stays in
        // force.
        if (m_iState == 5 || m_iState == 16)
            stopPolling();
        else
            m_bTickAllowed = m_bPolling;
        refreshControls();
        return;
    }
    // ARM: a command holding its link makes the tick skip.
    if (m_pLink != nullptr)
        return;
    m_bTickAllowed = false;
    if (!openLink(false)) {
        stopPolling();
        return;
    }
    CString message;
    if (!readState(message)) {
        stopPolling();
    } else {
        switch (m_iState) {
        case 1: case 21: case 19: case 56:
            break;
        case 2: case 8: case 41: case 49: case 50:
            m_bPauseIcon = true;
            enable(ID_STOP, true);
            enable(ID_BORDER, false);
            break;
        case 3: case 43:
            m_bPauseIcon = false;
            enable(ID_STOP, true);
            break;
        case 4:
            messageBox(L"Files run over");
            stopPolling();
            break;
        case 12: case 15:
            showAlarm();
            enable(ID_STOP, false);
            break;
        case 42: {
            // The link stays open during the question, because the answer goes back over it. The
            // controller is told of a refusal too; polling continues only if the operator agreed
            // and the answer was accepted.
            const bool goOn = messageBox(IDS_CONTINUE_RUNNING, MB_OKCANCEL) == IDOK;
            CKArmLinkPackets answer = armLinkRequest(ARM_LINK_CONTINUE, goOn ? ARM_CONTINUE_RUN : ARM_CONTINUE_ABORT);
            if (!exchange(answer, replyGeneralFailed, message) || !goOn)
                stopPolling();
            break;
        }
        case 55:
            // Must come before stopPolling(), which clears m_bRefreshIdle. The flag is set only by
            // setStatusPolling(), so a job that ends does not reread the list by itself.
            if (m_bRefreshIdle && !readFileList(message))
                messageBox(message);
            stopPolling();
            break;
        default:
            stopPolling();
            break;
        }
    }
    closeLink();
    m_bTickAllowed = m_bPolling;
    refreshControls();
}

// ------------------------------------------------------------ stored files

bool CKTabFacePlateModel::readFileList(CString& message)
{
    // Needs an open link. The records arrive in a local vector, so a failed read leaves m_records
    // and the shown rows as they were.
    CKArmCmdIO io(static_cast<UINT>(m_pLink->getTimeout()));
    std::vector<CKArmFileRecord> received;
    if (!readArmFileList(io, m_pLink.get(), received)) {
        message = io.getMessage();
        return false;
    }
    // Each record goes to the head of the list: the last one received is
    // the first row.
    m_records.assign(received.rbegin(), received.rend());
    fillFileList();
    return true;
}

void CKTabFacePlateModel::fillFileList()
{
    // Row i shows m_records[i], and the other file commands use the row as an index into
    // m_records, so the list must be refilled whenever the records change. Only the shown name is
    // cut to 20 characters. The selection is dropped because old row numbers may now mean other
    // files.
    resetItems(ID_FILES);
    for (size_t i = 0; i < m_records.size(); ++i)
        addItem(ID_FILES, m_records[i].getName().Left(20), static_cast<DWORD_PTR>(i));
    m_selected.clear();
    setSel(ID_FILES, -1);
    refreshControls();
}

bool CKTabFacePlateModel::readOptions(CString& message)
{
    CKArmLinkPackets packets(ARM_LINK_READ_OPTIONS);
    if (!exchange(packets, replyGeneral, message))
        return false;
    // The two options are read differently: the laser counts as on only for the value 1, the door
    // alarm for any value but 0. The fields are not shown until the caller calls showValues().
    m_iLaser = armU16(packets.reply(), 10) == 1 ? 1 : 0;
    m_iDoor = armU32(packets.reply(), 12) != 0 ? 1 : 0;
    return true;
}

void CKTabFacePlateModel::refreshFiles()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    // Keeps a second refresh from starting while this one waits; each return below has to enable
    // the button again.
    enable(ID_REFRESH, false);
    if (d->isRdController()) {
        if (rdConnect(true)) {
            rdListDocuments();
            bool running = false, paused = false;
            // The state is brought up to date along with the list because the Run button of an RD
            // device decides by it.
            if (rdReadStatus(running, paused))
                m_iState = paused ? 3 : running ? 2 : 5;
            rdClose();
        }
        refreshControls();
        enable(ID_REFRESH, true);
        return;
    }
    closeLink();
    if (isOutputToFile()) {
        writeDebugRequest(CKArmLinkPackets(ARM_LINK_LIST_FILES));
        enable(ID_REFRESH, true);
        return;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
    } else {
        CString message;
        // The options are asked for only after the list succeeded, so message holds the text of
        // the first failure.
        if (!readFileList(message) || !readOptions(message))
            messageBox(message);
    }
    closeLink();
    showValues();
    enable(ID_REFRESH, true);
}

void CKTabFacePlateModel::frameSelectedFile()
{
    if (m_selected.size() != 1 || static_cast<size_t>(*m_selected.begin()) >= m_records.size()) {
        messageBox(kChooseFile);
        return;
    }
    // Disabled during the exchange so the frame cannot be requested twice. exchangeOnce() reports
    // its own failure, so here only success needs handling.
    enable(ID_BORDER, false);
    CKArmLinkPackets packets =
        armLinkRequest(ARM_LINK_FRAME_FILE, m_records[static_cast<size_t>(*m_selected.begin())].getIndex());
    if (exchangeOnce(packets, replyGeneralFailedBusy))
        startPolling(POLL_MS);
    enable(ID_BORDER, true);
}

bool CKTabFacePlateModel::waitFinal(const CString& text, ArmReplyHandler handler, bool format)
{
    // Must run on the very link over which the request was accepted, since the final packet comes
    // back there. The packets built below only provide a reply buffer; nothing is sent again. A
    // failure text goes to m_sMessage, where the callers pick it up.
    CKSocketIOJobExporter* link = m_pLink.get();
    bool ok = false;
    CString message;
    // The worker has finished with the link when this returns, before the
    // link is closed.
    platform::runBehindWaitBox(text, FINAL_POLL_MS, [&] {
        CKArmCmdIO io(handler, static_cast<UINT>(link->getTimeout()));
        // The final packet answers the request itself.
        CKArmLinkPackets packets(format ? ARM_LINK_FORMAT_FILES : ARM_LINK_DELETE_FILES);
        ok = io.waitReply(link, packets.reply(), FINAL_WAIT_SECONDS);
        if (!ok)
            message = io.getMessage();
    });
    if (!ok)
        m_sMessage = message;
    return ok;
}

void CKTabFacePlateModel::deleteSelectedFiles()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (m_selected.empty()) {
        messageBox(kChooseFile);
        return;
    }
    closeLink();
    if (d->isRdController()) {
        int k = 0;
        // A copy is needed because rdListDocuments() clears m_selected inside the loop.
        const std::set<int> rows = m_selected;
        for (int row : rows) {
            // Earlier deletions moved this row up by one each.
            const int document = m_iRdDocuments - (row - k);
            ++k;
            if (!rdConnect(true))
                return;
            RD_DeleteDocument(document);
            rdListDocuments();
            rdClose();
        }
        refreshControls();
        return;
    }
    // The pointers refer into m_records and are good only until readFileList() below replaces it;
    // the request is built before that.
    std::vector<const CKArmFileRecord*> chosen;
    for (int row : m_selected)
        if (static_cast<size_t>(row) < m_records.size())
            chosen.push_back(&m_records[static_cast<size_t>(row)]);
    CKArmLinkPackets packets(ARM_LINK_DELETE_FILES);
    if (!buildArmDeleteFilesRequest(chosen, packets.request().data())) {
        // A file the request cannot name is not deleted, and nothing is sent.
        messageBox(L"Fail to delete file");
        return;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return;
    }
    CString message;
    bool ok = exchange(packets, replyDeleteFile, message);
    // The reply handler's text is the signal: with exactly this wording the controller has only
    // begun, and a final packet follows. Changing the text on one side alone would skip the wait
    // and the new file list.
    if (ok && message == L"Deleting files") {
        ok = waitFinal(L"Deleting files", replyDeleteFile, false);
        if (!ok)
            message = m_sMessage;
        else if (!readFileList(message))
            ok = false;
    }
    if (!ok)
        messageBox(message);
    closeLink();
}

void CKTabFacePlateModel::formatFiles()
{
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (messageBox(L"All the files stored in the device will lose after formatting,so make sure whether to format?",
                   MB_OKCANCEL) != IDOK)
        return;
    if (d->isRdController()) {
        if (!rdConnect(true))
            return;
        // The listed documents are numbered from 1, so 0 names none of them; here it asks for all
        // to be deleted. The list is then read back to show what is left.
        RD_DeleteDocument(0);
        rdListDocuments();
        rdClose();
        refreshControls();
        return;
    }
    if (isOutputToFile()) {
        writeDebugRequest(CKArmLinkPackets(ARM_LINK_FORMAT_FILES));
        return;
    }
    closeLink();
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return;
    }
    CString message;
    bool ok = exchange(ARM_LINK_FORMAT_FILES, replyFormat, message);
    // As with deleting, this wording means the work has only started and the final reply must be
    // awaited. Any other success counts as finished at once.
    if (ok && message == L"Formatting disk") {
        ok = waitFinal(L"Formatting disk", replyFormat, true);
        if (ok)
            onFinalFormat();
        else
            message = m_sMessage;
    } else if (ok) {
        onFinalFormat();
    }
    if (!ok)
        messageBox(message);
    refreshControls();
    closeLink();
}

void CKTabFacePlateModel::onFinalFormat()
{
    // The list is emptied locally without asking the controller again; fillFileList() also clears
    // the selection.
    m_records.clear();
    fillFileList();
}

CString CKTabFacePlateModel::rdTimeText(int milliseconds)
{
    // Hours, minutes and seconds are left out when 0, while milliseconds are always shown, so the
    // text is not empty. 3725042 gives 1, 2, 5 and 42: 3725042 / 3600000 = 1, 62 % 60 = 2, 3725 %
    // 60 = 5, and the rest is 42. Negative times count as 0.
    const int ms = std::max(milliseconds, 0);
    const int hours = ms / 3600000;
    const int minutes = ms / 60000 % 60;
    const int seconds = ms / 1000 % 60;
    CString text;
    auto part = [&](int value, UINT unit) {
        CString n;
        n.Format(L" %d ", value);
        text += n;
        text += LoadString(unit);
    };
    if (hours != 0)
        part(hours, 178);
    if (minutes != 0)
        part(minutes, 177);
    if (seconds != 0)
        part(seconds, 180);
    part(ms % 1000, 179);
    return text;
}

void CKTabFacePlateModel::showFileInformation()
{
    if (m_selected.size() != 1) {
        messageBox(kChooseFile);
        return;
    }
    const int row = *m_selected.begin();
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (d->isRdController()) {
        if (!rdConnect(true))
            return;
        const int document = rdDocumentOfRow(row);
        char name[RD_TEXT_BUFFER] = {};
        int ms = 0;
        // Name and time must both be read, or only the failure is shown. The time is asked for
        // only if the name succeeded.
        if (RD_GetDocumentName(document, name) != RD_OK || RD_GetDocumentTime(document, &ms) != RD_OK) {
            messageBox(L"Some wrong in accepting information");
            rdClose();
            return;
        }
        CString text;
        text.Format(LoadString(IDS_FILE_TIME), CString(name).Left(20).GetString(), rdTimeText(ms).GetString());
        messageBox(text, MB_OK | MB_ICONINFORMATION);
        rdClose();
        return;
    }
    if (static_cast<size_t>(row) < m_records.size() && m_openFileInform)
        m_openFileInform(m_records[static_cast<size_t>(row)]);
}

// ------------------------------------------------------------------ RD

bool CKTabFacePlateModel::rdConnect(bool showFailure)
{
    // Each successful call must be paired with rdClose(), also on early returns. After a failure
    // there is nothing to close.
    CKDevice* d = currentDevice();
    if (d != nullptr && d->connectRd())
        return true;
    if (showFailure)
        messageBox(connectFailureText(d, kConnectFailed));
    return false;
}

void CKTabFacePlateModel::rdClose()
{
    if (CKDevice* d = currentDevice())
        d->closeRd();
}

bool CKTabFacePlateModel::rdReadStatus(bool& running, bool& paused)
{
    unsigned char status[RD_STATUS_BLOCK_SIZE] = {};
    if (RD_GetMachineStauts(status) != RD_OK)
        return false;
    // Puts a 32-bit word together from four bytes, lowest first: 1, 0, 0, 0 gives 1. The bytes are
    // widened to unsigned before the shift, because 128 or more shifted by 24 would not fit a
    // signed int. On a failed read above, running and paused keep the caller's values.
    auto word = [&](int w) {
        return static_cast<uint32_t>(status[w * 4]) | static_cast<uint32_t>(status[w * 4 + 1]) << 8 |
               static_cast<uint32_t>(status[w * 4 + 2]) << 16 | static_cast<uint32_t>(status[w * 4 + 3]) << 24;
    };
    running = word(0) != 0;
    paused = word(1) != 0;
    return true;
}

void CKTabFacePlateModel::rdListDocuments()
{
    int n = 0;
    // Needs an open connection. List, selection and count are emptied before the controller is
    // asked, so a failure leaves an empty list and not rows that no longer match.
    resetItems(ID_FILES);
    m_selected.clear();
    m_iRdDocuments = 0;
    if (RD_GetTotalDocNum(&n) != RD_OK)
        return;
    m_iRdDocuments = n;
    // Row 0 is the last document.
    for (int i = 0; i < n; ++i) {
        char name[RD_TEXT_BUFFER] = {};
        // A name that cannot be read ends the list instead of being skipped; a gap would shift the
        // later rows, and rdDocumentOfRow() would name the wrong documents.
        if (RD_GetDocumentName(n - i, name) != RD_OK)
            break;
        addItem(ID_FILES, CString(name).Left(20), static_cast<DWORD_PTR>(n - i));
    }
    setSel(ID_FILES, -1);
}

// With 5 documents row 0 is document 5 and row 4 is document 1. This holds only while the list
// comes from the same rdListDocuments() call that set the count.
int CKTabFacePlateModel::rdDocumentOfRow(int row) const { return m_iRdDocuments - row; }

bool CKTabFacePlateModel::rdJogKey(uint16_t code, int& key, int& parameter)
{
    // Turns a jog code of onJog() into the RD key and the machine parameter that tells whether the
    // axis is reversed. Codes 0 and 1 are the Y axis and share one parameter, 16 and 17 are the X
    // axis and share the other.
    switch (code) {
    case 0: key = 18; parameter = 268; return true;
    case 1: key = 19; parameter = 268; return true;
    case 16: key = 17; parameter = 12; return true;
    case 17: key = 16; parameter = 12; return true;
    default: return false;
    }
}

bool CKTabFacePlateModel::rdReleaseKey(uint16_t code, int& key)
{
    // RD_KeyUp takes other numbers than RD_KeyDown: each is 16 less than the key that rdJogKey()
    // gives for the same code, so 18 is released as 2.
    switch (code) {
    case 0: key = 2; return true;
    case 1: key = 3; return true;
    case 16: key = 1; return true;
    case 17: key = 0; return true;
    default: return false;
    }
}

void CKTabFacePlateModel::rdJogPress(uint16_t code, bool relative, double speed, double distance)
{
    if (!rdConnect(false))
        return;
    int key = 0, parameter = 0;
    if (RD_UploadVendorPara() != RD_OK || !rdJogKey(code, key, parameter)) {
        rdClose();
        return;
    }
    // Kept for rdJogRelease(), which is not told which arrow was released.
    m_uRdCode = code;
    m_bRdReversed = false;
    double value = 0.0;
    // A parameter of 1 swaps the key for its opposite on the same axis, 16 with 17 and 18 with 19.
    // If it cannot be read, the direction stays as it is. The value is a double, so it is compared
    // with a tolerance.
    if (RD_GetMachinePara(parameter, &value) == RD_OK && std::fabs(value - 1.0) < 1e-8) {
        m_bRdReversed = true;
        key = key == 16 ? 17 : key == 17 ? 16 : key == 18 ? 19 : 18;
    }
    if (RD_SetEngVel(speed) != RD_OK) {
        rdClose();
        return;
    }
    // The sign follows the key after the swap. Code 0 with distance 5 is key 18, so axis 2 moves
    // by -5; with that axis reversed the key becomes 19 and the move +5. Without the relative
    // option the key is held down until rdJogRelease().
    if (relative) {
        const short axis = key == 16 || key == 17 ? 1 : 2;
        const double d = key == 16 || key == 18 ? -distance : distance;
        RD_AxisMove(axis, d, 0, 2);
    } else {
        RD_KeyDown(key);
    }
    rdClose();
}

void CKTabFacePlateModel::rdJogRelease(bool relative)
{
    if (!rdConnect(false))
        return;
    int key = 0;
    if (!rdReleaseKey(m_uRdCode, key)) {
        rdClose();
        return;
    }
    // A relative jog sent one complete move and no key down, so there is no key to let go.
    if (!relative)
        RD_KeyUp(key);
    rdClose();
}

// ------------------------------------------------------------------ jog

void CKTabFacePlateModel::onJog(WPARAM wparam, LPARAM lparam)
{
    // The distances, the speed and the relative box are taken from the controls as they stand now,
    // even if a field has not been left yet.
    if (!updateData(true))
        return;
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    const bool relative = m_iRelative != 0;
    // wparam 1 is the press, and lparam 0 to 3 picks the arrow's code; another wparam is the
    // release and ignores lparam.
    if (wparam == 1) {
        if (lparam < 0 || lparam > 3)
            return;
        static const uint16_t codes[4] = {0, 1, 16, 17};
        const uint16_t code = codes[lparam];
        const bool yAxis = code == 0 || code == 1;
        const double distance = yAxis ? m_dYDist : m_dXDist;
        if (d->isRdController()) {
            // Dividing by 60.0 and not 60 keeps fractions: a speed of 90 is passed on as 1.5, not
            // 1.
            rdJogPress(code, relative, m_iSpeed / 60.0, distance);
            return;
        }
        // Stays 0 for a continuous move, and also for a relative one when the device has no
        // settings for that motor.
        uint32_t pulses = 0;
        if (relative) {
            const CKMotorSetting* motor = d->getMotor(yAxis ? CKDevice::AXIS_Y : CKDevice::AXIS_X);
            if (motor != nullptr)
                pulses = CKArmMoveCoor::pulsesFor(distance, *motor);
        }
        m_moveCoor.startMove(d->getIpAddressText(), d->getPort(), d->getNetSetting()->m_iTimeout, code, relative,
                             pulses);
        return;
    }
    if (d->isRdController())
        rdJogRelease(relative);
    else
        m_moveCoor.stopMove(relative);
}

// ------------------------------------------------------- origin and options

void CKTabFacePlateModel::backToOrigin()
{
    if (messageBox(IDS_RETURN_ORIGIN, MB_OKCANCEL) != IDOK)
        return;
    CKDevice* d = currentDevice();
    if (d == nullptr)
        return;
    if (d->isRdController()) {
        if (!rdConnect(true))
            return;
        bool running = false, paused = false;
        if (!rdReadStatus(running, paused))
            messageBox(kStatusFailed);
        else
            RD_HomeXY();
        rdClose();
        return;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return;
    }
    CKArmLinkPackets packets = armLinkSwitchRequest(ARM_LINK_BACK_TO_ORIGIN, 1);
    CString message;
    exchange(packets, replyGeneralFailedBusy, message);
    // The message is shown whatever the result, so the operator also sees the handler's text after
    // a success.
    messageBox(message);
    closeLink();
}

void CKTabFacePlateModel::setOrigin()
{
    if (messageBox(IDS_ORIGIN_LOST, MB_OKCANCEL) != IDOK)
        return;
    if (currentDevice() == nullptr)
        return;
    CKArmLinkPackets packets = armLinkSwitchRequest(ARM_LINK_SET_ORIGIN, 1);
    exchangeOnce(packets, replyGeneralFailedBusy);
}

void CKTabFacePlateModel::toggleLaserEnable()
{
    // The click toggled the box; the controller's answer decides it.
    m_iLaser = getCheck(ID_LASER) == 0 ? 1 : 0;
    if (currentDevice() == nullptr || isRd())
        return;
    CKArmLinkPackets packets(ARM_LINK_LASER_ENABLE);
    if (exchangeOnce(packets, replyGeneralFailed))
        m_iLaser = armU16(packets.reply(), 10) == 1 ? 1 : 0;
    showValues();
}

void CKTabFacePlateModel::toggleDoorAlarm()
{
    // The box has already changed, so the old value is the opposite of what it shows. If it was
    // off, getCheck gives 1, old is 0 and the alarm is requested on; if the exchange fails,
    // m_iDoor is still 0 and showValues() takes the tick away again.
    const int old = getCheck(ID_DOOR) == 0 ? 1 : 0;
    m_iDoor = old;
    if (currentDevice() == nullptr || isRd())
        return;
    CKArmLinkPackets packets = armLinkRequest(ARM_LINK_DOOR_ALARM, old == 0 ? ARM_DOOR_ALARM_ON : ARM_DOOR_ALARM_OFF);
    if (isOutputToFile()) {
        writeDebugRequest(packets);
        // No controller answers in this mode, so the requested value is taken over as the new one.
        m_iDoor = old == 0 ? 1 : 0;
        showValues();
        return;
    }
    if (exchangeOnce(packets, replyDoorControl))
        m_iDoor = armU32(packets.reply(), 12) == ARM_DOOR_ALARM_ON ? 1 : 0;
    showValues();
}

void CKTabFacePlateModel::toggleFan()
{
    const int old = getCheck(ID_FAN) == 0 ? 1 : 0;
    m_iFan = old;
    if (currentDevice() == nullptr || isRd())
        return;
    CKArmLinkPackets packets = armLinkSwitchRequest(ARM_LINK_FAN, old == 0 ? ARM_FAN_ON : ARM_FAN_OFF);
    if (exchangeOnce(packets, replyGeneral))
        m_iFan = armU16(packets.reply(), 10) == 0 ? 1 : 0;
    showValues();
}

void CKTabFacePlateModel::outputRightHead()
{
    CKDevice* d = currentDevice();
    if (d == nullptr || !d->isGuTorqOx() || !updateData(true))
        return;
    auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(d->getAdvancedSetting());
    // Without this kind of advanced settings the lower bound is 0 and the head type 0. Both bounds
    // are allowed: with a minimum of 50 and a width of 1000, 50 and 1000 pass and 49.9 is refused
    // before anything is sent.
    const double minDistance = twy != nullptr ? twy->m_dMinDistance : 0.0;
    const int headType = twy != nullptr ? twy->m_iHeadType : 0;
    const double xSize = d->getWorkAreaSize().x;
    if (m_dHeadPos < minDistance || m_dHeadPos > xSize) {
        CString text;
        text.Format(L"Please enter a number between %g and %g.", minDistance, xSize);
        messageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const CKMotorSetting* u = d->getMotor(CKDevice::AXIS_U);
    enable(ID_OUTPUT, false);
    CKArmLinkPackets packets(ARM_LINK_RIGHT_HEAD);
    buildArmRightHeadRequest(packets.request().data(), headType, minDistance, u != nullptr ? u->m_uiRp : 0.0,
                             u != nullptr ? u->m_dRl : 0.0, m_dHeadPos);
    exchangeOnce(packets, replySetHead);
    enable(ID_OUTPUT, true);
}

// The controller's state text; empty with the failure text.
CString CKTabFacePlateModel::statusText(CString& message)
{
    // The handler returns the state's text through message, so on success that is the result.
    // Callers tell failure by the empty string and then find the reason in message.
    if (!exchange(ARM_LINK_STATE_TEXT, replyRunState, message))
        return CString();
    return message;
}

bool CKTabFacePlateModel::askWithState(const CKArmLinkCommand& command, const wchar_t* question)
{
    // Returns true only with the link open and the operator's consent; the caller then sends the
    // command and must call closeLink(). On false the link is already closed and nothing more is
    // to be done.
    closeLink();
    if (currentDevice() == nullptr)
        return false;
    if (isOutputToFile()) {
        // The command is written here, and false keeps the caller from going on to send it.
        writeDebugRequest(CKArmLinkPackets(command));
        return false;
    }
    if (!openLink(true)) {
        messageBox(kConnectFailed);
        return false;
    }
    CString message;
    const CString state = statusText(message);
    if (state.IsEmpty()) {
        messageBox(message);
        closeLink();
        return false;
    }
    CString text;
    text.Format(L"%s, %s?", state.GetString(), question);
    if (messageBox(text, MB_OKCANCEL) != IDOK) {
        closeLink();
        return false;
    }
    return true;
}

void CKTabFacePlateModel::rebootController()
{
    if (!askWithState(ARM_LINK_REBOOT, L"Need restart?"))
        return;
    CString message;
    if (!exchange(ARM_LINK_REBOOT, replyReboot, message))
        messageBox(message);
    closeLink();
}

void CKTabFacePlateModel::recoverDefaults()
{
    if (!askWithState(ARM_LINK_RECOVER_DEFAULTS, L"Be sure to recover default setting?"))
        return;
    // Not null at this point, because askWithState() returns false without a device.
    CKDevice* d = currentDevice();
    CString message;
    const bool ok = exchange(ARM_LINK_RECOVER_DEFAULTS, replyRecoverDefaults, message);
    messageBox(message);
    if (ok) {
        // The controller now answers at its factory address.
        d->setIpAddress(d->isRdController() ? (192u << 24 | 168u << 16 | 1u << 8 | 100u)
                                            : (192u << 24 | 168u << 16 | 10u << 8 | 199u));
        // The stored address and port follow the controller's reset; with the old ones the next
        // command could not reach it. This is done only after a confirmed recovery.
        d->getNetSetting()->m_iPort = 5000;
        setText(ID_IP, d->getIpAddressText());
    }
    closeLink();
}

namespace {

CKTabFacePlateModel::AdditionalControlOpener& additionalControlOpener()
{
    // One opener shared by all panels, created on first use, so it can be set before any panel
    // exists.
    static CKTabFacePlateModel::AdditionalControlOpener open;
    return open;
}

} // namespace

CKTabFacePlateModel::AdditionalControlOpener
CKTabFacePlateModel::setAdditionalControlOpener(AdditionalControlOpener open)
{
    // Returns the former opener so a caller can install its own for a while and put the old one
    // back. An empty one brings back the built-in dialog.
    AdditionalControlOpener previous = std::move(additionalControlOpener());
    additionalControlOpener() = std::move(open);
    return previous;
}

void CKTabFacePlateModel::openFirmwareInformation()
{
    if (m_openFirmware) {
        m_openFirmware();
        return;
    }
    // The "FirmwareInfo" dialog on the current device, modal.
    CKFirmwareInfoDlg info(currentDevice());
    runModal(info);
}

void CKTabFacePlateModel::openAdditionalSettings()
{
    if (!isRd() || m_iAdditional == 0)
        return;
    if (!m_bSkipPassword) {
        // Without its password file the settings stay closed.
        CKPassWord password;
        if (!password.preparePasswordFile())
            return;
        // Two things must hold: the dialog was closed with OK and the password passed. Either one
        // missing leaves the settings closed without a message from here.
        runModal(password);
        if (password.getResult() != IDOK || !password.isPassed())
            return;
    }
    // This panel's own hook comes first, then the shared opener, and the built-in dialog only when
    // neither is set. The password check above applies to all three.
    if (m_openAdditional) {
        m_openAdditional();
    } else if (additionalControlOpener()) {
        additionalControlOpener()(m_pSetting);
    } else {
        // The "Additional Control" dialog on the settings, modal.
        CKExtendSettingDlg additional(m_pSetting);
        runModal(additional);
    }
}

// The "Run" dialog's model: see run_dialog.h.
#include "orvex/machine/run_dialog.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/runner_factory.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/arm_device_values.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/setting.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/narrow_path.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

#include <vector>

namespace {

constexpr UINT IDS_INVALID_FILE = 160;
constexpr UINT IDS_CONNECT_FAILED = 159;
constexpr UINT IDS_NAME_PROMPT = 194;
using namespace element_types;
const wchar_t* const kConnectionsFailed =
    L"Connections is failed,please check the communication setting is all right.";

// One set of hooks is shared by every run dialog in the process. The function-local static is
// built on the first call, so it is ready even for a caller that runs during static
// initialisation.
CKRunHooks& hooks()
{
    static CKRunHooks h;
    return h;
}

// A text stored as the bytes of the double-byte code page, one byte widened
// to each 16-bit character, as the text those bytes encode.
CString fromWidenedBytes(const wchar_t* widened)
{
    // The cast keeps the low eight bits, so each input character must be at most 0xFF: U+00CA
    // becomes the byte 0xCA, and a plain "!" passes through as one byte. The conversion has to see
    // the whole byte string at once, because two neighbouring bytes can form one character.
    std::string bytes;
    for (const wchar_t* p = widened; *p != 0; ++p)
        bytes += static_cast<char>(static_cast<unsigned char>(*p));
    return CString::FromNarrow(bytes);
}

} // namespace

// Replaces the whole set at once. A hook left empty is allowed, since the callers here test each
// one before calling it.
void setRunHooks(CKRunHooks h)
{
    hooks() = std::move(h);
}

const CKRunHooks& runHooks()
{
    return hooks();
}

// Called from `setPercent`, so that clicks are handled while a job holds the interface thread.
// Does nothing when no pump hook is set.
void pumpRunMessages()
{
    if (hooks().pump)
        hooks().pump();
}

// ---------------------------------------------------------------- run dialog

CKRunDlg::CKRunDlg(CKDoc* doc, CWnd* view, CKSetting* setting)
    : platform::CDialogModel(IDD_RUN), m_pDoc(doc), m_pView(view), m_pSetting(setting)
{
    // Start values for the border and centre fields. The light and centre choices go back to the
    // setting as soon as they are clicked, speed and power only when a job really starts.
    if (m_pSetting != nullptr) {
        m_iLightOn = m_pSetting->m_iBorderLightOut;
        m_fBorderPower = m_pSetting->m_fBorderEnergy;
        m_iBorderSpeed = m_pSetting->m_iBorderSpeed;
        m_iCenter = m_pSetting->m_iCenterPtPosition;
    }
}

CKRunDlg::~CKRunDlg()
{
    // The worker captures `this`, and destroying a joinable std::thread ends the program, so the
    // query must be over before any member goes away.
    joinQuery();
}

std::unique_ptr<CKJobRunner> CKRunDlg::createRunner(CKDevice* device, CKDoc* doc, const CString& jobName,
                                                    CKSetting* setting, CKProgress* progress)
{
    // `start` tests the result for null before it uses the runner.
    return createJobRunner(device, doc, jobName, nullptr, setting, progress);
}

void CKRunDlg::doDataExchange(platform::CModelExchange& dx)
{
    // The same list serves both directions: `updateData(true)` reads the controls into the members
    // and `updateData(false)` writes them back. After changing a member listed here, call
    // `updateData(false)`, or the next read overwrites it with what the control still shows.
    dx.radio(ID_ALL, m_iRange);
    dx.check(ID_LIGHT_ON, m_iLightOn);
    dx.text(ID_POWER, m_fBorderPower, 0.0f, 100.0f);
    dx.text(ID_SPEED, m_iBorderSpeed, 25, 75000);
    dx.check(ID_SAVE_OFFLINE, m_iSaveOffline);
    exchangeInRange(dx, ID_REPEAT, m_uRepeat, deviceRange::REPEAT_COUNT_EDIT);
    dx.check(ID_OUTPUT_OFFLINE, m_iSendOffline);
    dx.text(ID_OFFLINE_PATH, m_sOfflinePath);
    dx.check(ID_CENTER, m_iCenter);
    exchangeInRange(dx, ID_INTERVAL, m_uInterval, deviceRange::REPEAT_INTERVAL);
    dx.check(ID_FAN_CONTROL, m_iFanControl);
}

CKDevice* CKRunDlg::chosenDevice() const
{
    // The dialog keeps the device's name and looks the device up on each call, so no pointer is
    // held while the console dialog is open. Callers must expect null.
    return m_pSetting != nullptr ? m_pSetting->findDevice(m_sDeviceName) : nullptr;
}

bool CKRunDlg::deviceIsCurrent(const CKDevice* device) const
{
    // Compares the pointers, not the names. It decides whether status polling is switched on again
    // after a job.
    return device != nullptr && m_pSetting != nullptr && m_pSetting->getCurrentDevice() == device;
}

void CKRunDlg::onInitDialog()
{
    setText(CString());
    m_iPercent = 0;
    enable(ID_SELECTED, m_pDoc != nullptr && m_pDoc->getSelectCount() > 0);
    resetItems(ID_DEVICE);
    CKDevice* current = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    CKDevice* shown = nullptr;
    if (m_pSetting != nullptr) {
        for (int i = 0; i < m_pSetting->getDeviceCount(); ++i) {
            CKDevice* d = m_pSetting->getDevice(i);
            if (d == nullptr)
                continue;
            // Null entries are skipped, so the list index can differ from `i`; the selection must
            // use the index `addItem` returns. Only the first device with the current name is
            // selected.
            const int index = addItem(ID_DEVICE, d->getName());
            if (current != nullptr && shown == nullptr && d->getName() == current->getName()) {
                setSel(ID_DEVICE, index);
                shown = d;
            }
        }
    }
    if (shown != nullptr) {
        m_sDeviceName = shown->getName();
        showDevice(shown);
    } else {
        // No current device: nothing can run.
        enable(ID_START, false);
    }
    enable(ID_OUTPUT_OFFLINE, m_iSaveOffline == 0);
    // Has to follow `showDevice`, which sets both `m_iFanControl` and the enabled state of the fan
    // check box read here.
    enable(ID_FAN_SETTING, m_iFanControl != 0 && isEnabled(ID_FAN_CONTROL));
    // `showDevice` puts the repeat count, interval and fan choice only into members; this brings
    // them to the controls.
    updateData(false);
}

// Fills the dialog for one device. An RD device can start at once and has no state query; any
// other gets a query in the background, and Start waits for its answer unless the job is saved to
// a file. The caller must follow with `updateData(false)`.
void CKRunDlg::showDevice(CKDevice* device)
{
    if (device == nullptr)
        return;
    const bool rd = device->isRdController();
    if (rd) {
        setText(ID_STATE, CString());
    } else {
        setText(ID_STATE, LoadString(IDS_READING));
        startStateQuery(device);
    }
    CString text;
    text.Format(L"%s", device->getModelName().GetString());
    setText(ID_TYPES, text);
    text.Format(L"%s", device->getIpAddressText().GetString());
    setText(ID_IP, text);
    if (rd)
        text.Empty();
    else
        text.Format(L"%d", device->getPort());
    setText(ID_PORT, text);

    enable(ID_SPEED, !rd);
    enable(ID_LIGHT_ON, !rd);
    // The border power means something only while the border light is on, so the edit follows that
    // check box.
    enable(ID_POWER, !rd && m_iLightOn != 0);
    if (rd) {
        for (int id : {ID_PLANE, ID_ROTATE, ID_CAMERA, ID_FAN_SETTING, ID_FAN_CONTROL})
            enable(id, false);
        enable(ID_START, true);
    } else {
        const int mode = device->m_iMachineMode;
        // Mode 1 is rotate and 2 is camera; 0 and any other value show as plane.
        checkRadio(mode == 1 ? ID_ROTATE : mode == 2 ? ID_CAMERA : ID_PLANE);
        m_iFanControl = device->getFanControl() != 0 ? 1 : 0;
        for (int id : {ID_PLANE, ID_ROTATE, ID_CAMERA, ID_FAN_CONTROL})
            enable(id, true);
        enable(ID_FAN_SETTING, m_iFanControl != 0);
    }
    enable(ID_REPEAT, true);
    for (int id : {ID_AUTO, ID_MANUAL, ID_SERIES})
        enable(id, true);
    m_uRepeat = static_cast<UINT>(device->m_iRepeatTime);
    m_uInterval = static_cast<UINT>(device->m_iRepeatDelayTime);
    // Must come after the repeat edit was enabled above, because it switches that edit off again
    // unless the mode is 2.
    setStartupMode(device->m_iStartup);
}

// Mode 0 is manual, 1 auto and 2 series. Repeat count and interval can be edited only in series
// mode. Any other value leaves all three boxes unchecked and both edits off.
void CKRunDlg::setStartupMode(int mode)
{
    setCheck(ID_AUTO, mode == 1 ? 1 : 0);
    setCheck(ID_MANUAL, mode == 0 ? 1 : 0);
    setCheck(ID_SERIES, mode == 2 ? 1 : 0);
    if (mode == 2) {
        enable(ID_REPEAT, true);
        CKDevice* current = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
        // `current` is non-null only if `m_pSetting` is, so the test order also guards the last
        // access.
        const bool extendOps = current != nullptr && current->isRdController() && m_pSetting->m_iEnableExtendOp != 0;
        enable(ID_INTERVAL, !extendOps);
    } else {
        enable(ID_REPEAT, false);
        enable(ID_INTERVAL, false);
    }
}

// ---------------------------------------------------------------- state query

bool CKRunDlg::stateLabel(uint32_t state, uint16_t detail, CString& label, bool& ready)
{
    // Cleared first, so only the cases that set it let a job start: state 12 with detail 0, state
    // 55 and the codes under default. State 12 with detail 1 gives the door text and stays not
    // ready. State 12 with an unknown detail, say 5, returns false with `label` untouched, and the
    // caller then keeps the text on screen.
    ready = false;
    switch (state) {
    case 12:
        if (detail == 0) {
            label = L"System is normal";
            ready = true;
        } else if (detail == 1) {
            label = L"Door is opened, please check it";
        } else if (detail == 16) {
            label = L"Cooling system makes wrong, please check it and the laser power supply";
        } else {
            return false;
        }
        return true;
    case 15:
        label = L"Wrong choice of laser";
        return true;
    case 55:
        label = L"System is on wait status";
        ready = true;
        return true;
    // A running or paused controller takes no new job: the link's text.
    case 2:
    case 8:
        label = runStateText(state);
        return true;
    case 41:
    case 49:
    case 50:
        label = runStateText(2);
        return true;
    case 3:
    case 43:
        label = runStateText(3);
        return true;
    default:
        label = L"System is normal";
        ready = true;
        return true;
    }
}

void CKRunDlg::startStateQuery(CKDevice* device)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // waited for first.
    joinQuery();
    // Saving to a file needs no controller, so in that case Start stays as it is.
    if (m_iSaveOffline == 0)
        enable(ID_START, false);
    // The device cannot be changed while the query runs; `finishStateQuery` gives the list back.
    enable(ID_DEVICE, false);
    // Flags and result are reset before the thread exists, so the worker cannot have its answer
    // overwritten.
    m_bQuerying = true;
    m_bQueryDone = false;
    m_queryResult = StateQuery{};
    // The worker gets copies: it reads nothing the dialog may change.
    const CString ip = device->getIpAddressText();
    const int port = device->getPort();
    const int timeout = device->getNetSetting()->m_iTimeout;
    m_query = std::thread([this, ip, port, timeout] {
        StateQuery result;
        // A box the link asks for here (a send that failed) is held and
        // shown on the interface thread when the query is taken in.
        m_queryBoxes.collect([&] {
            CKSocketIOJobExporter link(ip, port, timeout);
            if (link.connect(false)) {
                result.connected = true;
                CKArmLinkPackets packets(ARM_LINK_READ_STATE);
                CKArmCmdIO io(replyGeneralFailed, static_cast<UINT>(link.getTimeout()));
                if (io.exchangeRetry(&link, packets.request(), packets.reply(), 1)) {
                    // Set only once a reply has arrived; without it `state` and `detail` carry no
                    // answer from the controller, and `finishStateQuery` does not look at them.
                    result.exchanged = true;
                    result.state = armU32(packets.reply(), 12);
                    result.detail = armU16(packets.reply(), 10);
                }
                link.closeConnection();
            }
        });
        // The result is stored before the done flag is raised, and the interface thread reads it
        // only after seeing the flag and joining.
        m_queryResult = result;
        m_bQueryDone = true;
        // Runs on the worker thread, so the callback must only pass the news on. Calling
        // `finishStateQuery` directly from it would make the thread join itself.
        if (m_notifyQuery)
            m_notifyQuery();
    });
}

void CKRunDlg::joinQuery()
{
    // Blocks until the worker ends. A thread that was never started or has already been joined is
    // not joinable, so repeated calls do nothing.
    if (m_query.joinable())
        m_query.join();
}

void CKRunDlg::waitStateQuery()
{
    // After the join the done flag is set, so a pending result is taken in at once. With no query
    // pending the second call returns straight away.
    joinQuery();
    finishStateQuery();
}

void CKRunDlg::finishStateQuery()
{
    // Returns while the worker is still busy and also after the result was taken in, so extra
    // notifications do no harm. Belongs on the interface thread, as it joins the worker and
    // changes controls.
    if (!m_bQuerying || !m_bQueryDone)
        return;
    joinQuery();
    m_bQuerying = false;
    // Shows the boxes held back by the worker. `m_bQuerying` is already false, so another call
    // arriving while a box is open returns at the top.
    m_queryBoxes.replay();
    const StateQuery r = m_queryResult;
    if (!r.connected) {
        setText(ID_STATE, kConnectionsFailed);
    } else if (r.exchanged) {
        CString label;
        bool ready = false;
        if (stateLabel(r.state, r.detail, label, ready))
            setText(ID_STATE, label);
        // Only a ready state turns Start on; a door or cooling message leaves it as it was.
        if (ready) {
            m_bControllerReady = true;
            enable(ID_START, true);
        }
    }
    enable(ID_DEVICE, true);
}

// ---------------------------------------------------------------- events

void CKRunDlg::onSelect(int id, int index)
{
    if (id != ID_DEVICE)
        return;
    m_bControllerReady = false;
    const CString name = getItem(ID_DEVICE, index);
    if (name == m_sDeviceName)
        return;
    // The name must change before `chosenDevice` is called, because that looks the device up by
    // it.
    m_sDeviceName = name;
    showDevice(chosenDevice());
    updateData(false);
}

void CKRunDlg::storeRepeat()
{
    // An entry that fails the exchange is not stored, and the device keeps its earlier count.
    if (!updateData(true))
        return;
    CKDevice* d = chosenDevice();
    if (d == nullptr)
        return;
    // An ARM job carries the count in 16 bits.
    if (!d->isRdController()) {
        // An empty text means the count is accepted. Otherwise the text is shown and the device
        // keeps its earlier count.
        if (const CString refused = armRepeatRefusal(static_cast<int>(m_uRepeat)); !refused.IsEmpty()) {
            messageBox(refused, MB_OK);
            return;
        }
    }
    d->m_iRepeatTime = static_cast<int>(m_uRepeat);
}

void CKRunDlg::storeInterval()
{
    if (!updateData(true))
        return;
    if (CKDevice* d = chosenDevice())
        d->m_iRepeatDelayTime = static_cast<int>(m_uInterval);
}

// Remembers which edit has typing that is not yet stored; 0 means none. `onClick` and `onOK` use
// it to finish the edit before they go on.
void CKRunDlg::onChange(int id)
{
    if (id == ID_REPEAT || id == ID_INTERVAL || id == ID_SPEED || id == ID_POWER)
        m_iFocus = id;
}

void CKRunDlg::onLeave(int id)
{
    if (m_iFocus == id)
        m_iFocus = 0;
    // Speed and power need no store here, because `start` reads them from the controls itself.
    if (id == ID_REPEAT)
        storeRepeat();
    else if (id == ID_INTERVAL)
        storeInterval();
}

void CKRunDlg::onOK()
{
    // Enter never closes the dialog; in the repeat-count edit it stores the
    // count.
    if (m_iFocus == ID_REPEAT) {
        m_iFocus = 0;
        storeRepeat();
    }
}

void CKRunDlg::onCancel()
{
    // A running job is not stopped here. The flag makes the next `setPercent` return 1, which
    // tells the job to stop, and the dialog stays open. `start` clears the flag for the next run.
    if (m_bRunning) {
        m_bCancelRequested = true;
        return;
    }
    // The dialog stays open while the state is being read, so closing does not have to wait for
    // the worker in the destructor.
    if (!isEnabled(ID_DEVICE) && m_bQuerying) {
        messageBox(LoadString(IDS_READING));
        return;
    }
    endDialog(IDCANCEL);
}

bool CKRunDlg::onClick(int id)
{
    // A click takes the focus from the edit being typed in.
    if (m_iFocus != 0 && m_iFocus != id) {
        // The id is copied and `m_iFocus` cleared before `leave` runs, so a click handled in the
        // meantime does not leave the same edit twice.
        const int edit = m_iFocus;
        m_iFocus = 0;
        leave(edit);
    }
    CKDevice* device = chosenDevice();
    switch (id) {
    case ID_ATTRIBUTE: {
        CKConsoleDlg console(m_pSetting, nullptr, 0);
        runModal(console);
        // The console dialog works on the same settings, so the `device` found before it opened is
        // not reused; the lookup is made again by name.
        if (CKDevice* d = chosenDevice()) {
            showDevice(d);
            updateData(false);
        }
        return true;
    }
    case ID_ALL:
    case ID_SELECTED:
        m_iRange = id == ID_SELECTED ? 1 : 0;
        return true;
    case ID_LIGHT_ON:
        m_iLightOn = getCheck(ID_LIGHT_ON) == 1 ? 1 : 0;
        if (m_pSetting != nullptr)
            m_pSetting->m_iBorderLightOut = m_iLightOn;
        // The light check box is disabled for an RD device, and then the power edit stays off even
        // if the box is checked.
        enable(ID_POWER, m_iLightOn != 0 && isEnabled(ID_LIGHT_ON));
        return true;
    case ID_CENTER:
        m_iCenter = getCheck(ID_CENTER) == 1 ? 1 : 0;
        if (m_pSetting != nullptr)
            m_pSetting->m_iCenterPtPosition = m_iCenter;
        return true;
    case ID_AUTO:
    case ID_MANUAL:
    case ID_SERIES: {
        // The same numbers as in `setStartupMode`: auto 1, manual 0, series 2. The choice goes to
        // the device at once and does not wait for Start.
        const int mode = id == ID_AUTO ? 1 : id == ID_MANUAL ? 0 : 2;
        if (device != nullptr && device->m_iStartup != mode)
            device->m_iStartup = mode;
        setStartupMode(mode);
        return true;
    }
    case ID_PLANE:
    case ID_ROTATE:
    case ID_CAMERA: {
        // Plane is 0, rotate 1 and camera 2. `start` refuses to run a device in mode 2.
        const int mode = id == ID_PLANE ? 0 : id == ID_ROTATE ? 1 : 2;
        if (device != nullptr && device->m_iMachineMode != mode)
            device->m_iMachineMode = mode;
        checkRadio(id);
        return true;
    }
    case ID_FAN_CONTROL:
        m_iFanControl = getCheck(ID_FAN_CONTROL) == 1 ? 1 : 0;
        if (device != nullptr)
            device->setFanControl(m_iFanControl);
        enable(ID_FAN_SETTING, m_iFanControl != 0);
        return true;
    case ID_FAN_SETTING:
        if (device != nullptr) {
            CKFanCtrlSettingDlg fan(device);
            runModal(fan);
        }
        return true;
    case ID_SAVE_OFFLINE:
        toggleSaveOffline();
        return true;
    case ID_OUTPUT_OFFLINE:
        chooseOfflineFile();
        return true;
    case ID_START:
        start();
        return true;
    default:
        return false;
    }
}

void CKRunDlg::toggleSaveOffline()
{
    m_iSaveOffline = getCheck(ID_SAVE_OFFLINE) == 1 ? 1 : 0;
    // Saving a job to a file and sending a stored file exclude each other, so one box disables the
    // other.
    enable(ID_OUTPUT_OFFLINE, m_iSaveOffline == 0);
    // During a run Start must stay off until the run's own clean-up turns it on again.
    if (m_bRunning)
        return;
    if (m_iSaveOffline != 0) {
        enable(ID_START, true);
        return;
    }
    // Back to sending to the device: Start waits for a pending query. Without one, and with no
    // ready answer so far, only an RD device may start. With a ready controller Start is left
    // enabled.
    if (m_bQuerying) {
        enable(ID_START, false);
    } else if (!m_bControllerReady) {
        CKDevice* d = chosenDevice();
        enable(ID_START, d != nullptr && d->isRdController());
    }
}

void CKRunDlg::chooseOfflineFile()
{
    m_iSendOffline = getCheck(ID_OUTPUT_OFFLINE) == 1 ? 1 : 0;
    if (m_iSendOffline == 0) {
        // Unchecking the box returns the job controls to what the device and the check boxes
        // allow.
        enableJobControls(true);
        return;
    }
    CKDevice* current = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    const bool rd = current != nullptr && current->isRdController();
    CFileDialog dlg(TRUE, rd ? L"rd" : L"VRU", L"File", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    rd ? L"File (*.rd)|*.rd|All Files (*.*)|*.*||" : L"File (*.VRU)|*.VRU|All Files (*.*)|*.*||");
    if (dlg.DoModal() == IDOK) {
        m_sOfflinePath = dlg.GetPathName();
        setText(ID_OFFLINE_PATH, m_sOfflinePath);
        enableJobControls(false);
    } else {
        // A cancelled file dialog takes the check back; otherwise `start` would send whatever path
        // was left from before.
        m_iSendOffline = 0;
        setCheck(ID_OUTPUT_OFFLINE, 0);
    }
}

// With `on` false the job options are locked, since a stored file already carries its job. With
// `on` true each control gets its state worked out afresh from the device kind, the selection and
// the check boxes, not from a saved copy.
void CKRunDlg::enableJobControls(bool on)
{
    CKDevice* d = chosenDevice();
    const bool rd = d != nullptr && d->isRdController();
    enable(ID_SAVE_OFFLINE, on);
    enable(ID_ALL, on);
    enable(ID_SELECTED, on && m_pDoc != nullptr && m_pDoc->getSelectCount() > 0);
    for (int id : {ID_AUTO, ID_MANUAL, ID_SERIES, ID_CENTER})
        enable(id, on);
    // What an RD device has no use for stays off.
    for (int id : {ID_SPEED, ID_LIGHT_ON, ID_PLANE, ID_ROTATE, ID_CAMERA, ID_FAN_CONTROL})
        enable(id, on && !rd);
    enable(ID_POWER, on && !rd && getCheck(ID_LIGHT_ON) == 1);
    enable(ID_REPEAT, on && getCheck(ID_SERIES) == 1);
    enable(ID_FAN_SETTING, on && !rd && getCheck(ID_FAN_CONTROL) == 1);
}

// ---------------------------------------------------------------- progress

void CKRunDlg::setText(CString text)
{
    // The qualified name reaches the base version that takes a control id; this overload writes
    // only the progress text.
    platform::CDialogModel::setText(ID_PROGRESS_TEXT, text);
}

int CKRunDlg::setPercent(int percent)
{
    // Values are held to 0 to 100: -4 becomes 0 and 130 becomes 100.
    m_iPercent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    platform::CDialogModel::setText(ID_PROGRESS, CString(std::to_wstring(m_iPercent).c_str()));
    pumpRunMessages();
    // Read after the messages were pumped, so a cancel clicked just now already counts in this
    // answer. 1 asks the job to stop, 0 lets it go on.
    return m_bCancelRequested ? 1 : 0;
}

// ---------------------------------------------------------------- checks

bool CKRunDlg::isOutside(const CKRect& box, double xRange, double yRange, bool ignoreY)
{
    // Left and top may go 5 units below zero, right and bottom may not pass the range at all. With
    // a range of 600, a box from -4 to 600 fits, while -6 on the left or 600.1 on the right is
    // outside.
    if (box.left < -5.0 || xRange < box.right)
        return true;
    return !ignoreY && (box.top < -5.0 || yRange < box.bottom);
}

// Range 1 is the selection; anything else is the root's direct children. Null when there is no
// document or no root, which `overlapsInList` takes as no overlap.
const CKObList* CKRunDlg::outputRange()
{
    if (m_pDoc == nullptr)
        return nullptr;
    if (m_iRange == 1)
        return m_pDoc->getSelectList();
    CKRootCompound* root = m_pDoc->getRootCompound();
    return root != nullptr ? root->getChildElementList() : nullptr;
}

CKRect CKRunDlg::outputBox()
{
    // Must choose by the same range rule as `outputRange`, so that the size check and the overlap
    // check judge the same elements.
    if (m_iRange == 1 && m_pDoc != nullptr)
        return m_pDoc->getSelectionBBox();
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    return root != nullptr ? root->getBBox() : CKRect();
}

bool CKRunDlg::isOutsideWorkArea(CKDevice* device)
{
    if (device == nullptr)
        return false;
    const CKPoint size = device->getWorkAreaSize();
    // For these two device kinds the Y extent is left out and only X is checked.
    return isOutside(outputBox(), size.x, size.y, device->isGTorqOx() || device->isGuTorqOx());
}

bool CKRunDlg::overlapsInList(const CKObList* list, int typeFlag)
{
    if (list == nullptr)
        return false;
    // Holds the boxes of the matching elements seen so far. Each new box is compared with all of
    // them, so every pair is tested once: with A, B and C, B meets A, then C meets A and B. Only
    // the elements directly in the list are examined, not the members of a group.
    std::vector<CKRect> kept;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* e = dynamic_cast<CKElement*>(list->GetNext(pos));
        if (e == nullptr || !e->isElementType(typeFlag))
            continue;
        const CKRect box = e->getBBox();
        for (const CKRect& other : kept) {
            // Containment is tested both ways, so a box lying wholly inside another counts as an
            // overlap whichever of the two comes first.
            if (box.Intersects(other) || box.Contains(other) || other.Contains(box))
                return true;
        }
        kept.push_back(box);
    }
    return false;
}

bool CKRunDlg::hasOverlappingElements(int typeFlag)
{
    return overlapsInList(outputRange(), typeFlag);
}

// ---------------------------------------------------------------- start

void CKRunDlg::finishRun()
{
    // Ends a run in `start`, whether refused, cancelled, failed or completed. The offline send
    // restores the same state in `sendOfflineFile`.
    m_bRunning = false;
    enable(ID_START, true);
    updateData(false);
}

void CKRunDlg::start()
{
    // The running test stops a second start that arrives through the pumped messages. The exchange
    // must succeed, because speed, power and repeat count are read from the members below.
    if (m_bRunning || !updateData(true))
        return;
    CKDevice* device = chosenDevice();
    if (device == nullptr)
        return;
    if (device->m_iMachineMode == 2) {
        messageBox(IDS_MODE_ERROR);
        return;
    }
    // From here on no exit may be a bare return: Start is off and `m_bRunning` is about to be set,
    // so each way out has to undo both.
    enable(ID_START, false);
    CString name = m_pDoc != nullptr ? m_pDoc->getFileName() : CString();
    m_bRunning = true;
    m_bCancelRequested = false;
    if (m_iSendOffline != 0) {
        sendOfflineFile(device, m_sOfflinePath);
        updateData(false);
        return;
    }
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    if (root == nullptr || root->getChildElementList() == nullptr || root->getChildElementList()->IsEmpty()) {
        finishRun();
        return;
    }
    // 0 means nothing speaks against the job. The checks stop at the first hit, so one box is
    // shown at most; the overlap checks run only when their setting is on.
    UINT refusal = 0;
    if (isOutsideWorkArea(device))
        refusal = IDS_OUTSIDE_BREADTH;
    else if (m_pSetting != nullptr && m_pSetting->m_bBmpCompound && hasOverlappingElements(TYPE_BITMAP))
        refusal = IDS_BITMAP_OVERLAP;
    else if (m_pSetting != nullptr && m_pSetting->m_bEngraveCompound && hasOverlappingElements(TYPE_ENGRAVE_AREA))
        refusal = IDS_AREA_OVERLAP;
    if (refusal != 0) {
        messageBox(refusal);
        finishRun();
        return;
    }
    const bool rd = device->isRdController();
    CString outputPath;
    if (m_iSaveOffline != 0) {
        // Cuts at the first dot: "part.v2.x" has it at 4 and becomes "part". A name without a dot
        // gives -1 and one starting with a dot gives 0, and both stay whole.
        const int dot = name.Find(L'.');
        if (dot > 0)
            name = name.Left(dot);
        CFileDialog dlg(FALSE, rd ? L"rd" : L"VRU", name, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                        rd ? L"Ufile (*.rd)|*.rd|All Files (*.*)|*.*||" : L"Ufile (*.VRU)|*.VRU|All Files (*.*)|*.*||");
        if (dlg.DoModal() != IDOK) {
            finishRun();
            return;
        }
        outputPath = dlg.GetPathName();
    }
    if (m_pSetting != nullptr && m_pSetting->m_iModifyName != 0 && !rd) {
        CKInputStringModel input(CString(), LoadString(IDS_NAME_PROMPT));
        input.setTextValue(name);
        // Asks again as long as the answer is empty or only blanks. Cancelling the prompt does not
        // cancel the job; it goes on with the name it had.
        for (;;) {
            if (runModal(input) != IDOK)
                break;
            CString typed = input.getTextValue();
            typed.Trim();
            if (!typed.IsEmpty()) {
                name = typed;
                break;
            }
        }
    }
    // `this` goes in as the progress receiver, which is how the job reaches `setPercent` and
    // learns of a cancel.
    std::unique_ptr<CKJobRunner> runner = createRunner(device, m_pDoc, name, m_pSetting, this);
    if (m_observeRunner)
        m_observeRunner(jobRunnerRowFor(device).className);
    if (runner == nullptr) {
        messageBox(CString(L"Job failed because of ") + CString(jobRunnerRowFor(device).className) +
                   L" is not available");
        finishRun();
        return;
    }
    runner->setSelectedOnly(m_iRange == 1);
    runner->setDevice(device);
    // Comes after the range and device are set, so the hook sees the runner ready to go and can
    // still change it.
    if (m_prepareRunner)
        m_prepareRunner(*runner);
    if (m_pSetting != nullptr) {
        // Written only now, so a start that was refused or given up in the file dialog leaves the
        // stored border speed and power alone.
        m_pSetting->m_iBorderSpeed = m_iBorderSpeed;
        m_pSetting->m_fBorderEnergy = m_fBorderPower;
        m_pSetting->m_iBorderLightOut = m_iLightOn;
        m_pSetting->m_iCenterPtPosition = m_iCenter;
    }
    setText(LoadString(IDS_PROCESSING));
    if (hooks().statusPolling)
        hooks().statusPolling(false);
    try {
        // Passes a null path when no output file was chosen.
        runner->run(0.0, 100.0, outputPath.IsEmpty() ? nullptr : outputPath.GetString());
    } catch (CKException& e) {
        // A cancel by the user needs no box. The exception ends here, so the clean-up below also
        // runs after a failed job.
        if (e.getType() != CKException::TYPE_CANCELLED && !e.getMessage().IsEmpty())
            messageBox(e.getMessage());
    }
    // The runner goes before polling can resume, so anything it holds for the job is released
    // first.
    runner.reset();
    if (outputPath.IsEmpty() && deviceIsCurrent(device) && hooks().statusPolling)
        hooks().statusPolling(true);
    setText(CString());
    finishRun();
}

// ---------------------------------------------------------------- offline send

void CKRunDlg::sendOfflineFile(CKDevice* device, const CString& path)
{
    auto cached = std::make_unique<CKFileCachedJobExporter>(path, false);
    cached->setProgress(this);
    setText(LoadString(IDS_OUTPUT));
    if (device->isRdController()) {
        sendRdFile(device, path);
    } else {
        CKSocketIOJobExporter socket(device->getIpAddressText(), device->getPort(),
                                     device->getNetSetting()->m_iTimeout);
        CKArmOutputData output;
        const bool sent = output.sendStoredFile(&socket, cached.get(), device, path);
        // The connection may still be open whether or not the send worked, so it is closed in both
        // cases.
        if (socket.isConnected())
            socket.closeConnection();
        if (sent && deviceIsCurrent(device) && hooks().statusPolling)
            hooks().statusPolling(true);
    }
    setText(CString());
    // Does what `finishRun` does except for writing the controls, which `start` does after this
    // returns.
    m_bRunning = false;
    cached.reset();
    enable(ID_START, true);
}

void CKRunDlg::sendRdFile(CKDevice* device, const CString& path)
{
    // The library takes the path in the narrow code page (a name it cannot
    // carry is passed by another name of the same file).
    const platform::NarrowFilePath oem(path.GetString());
    // The file is checked before connecting, so an unusable one never touches the machine. The RD_
    // calls here answer 0 for success.
    if (!oem.ok() || RD_IsValidUFile(oem.c_str()) != 0) {
        messageBox(IDS_INVALID_FILE);
        return;
    }
    // Nothing to close when this fails. Once it succeeds, every path below must reach `closeRd`,
    // which is why the later errors use else branches and not returns.
    if (!device->connectRd()) {
        messageBox(connectFailureText(device, LoadString(IDS_CONNECT_FAILED)));
        return;
    }
    unsigned char status[20] = {};
    if (RD_GetMachineStauts(status) != 0) {
        // Any bit set in the first four bytes counts as busy: 0, 0, 1, 0 combine to 1, and nothing
        // is sent.
        messageBox(L"Oh, no, get it failure! Try again");
    } else if ((status[0] | status[1] | status[2] | status[3]) != 0) {
        messageBox(L"Systems is running");
    } else {
        CFile file;
        if (!file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyNone)) {
            messageBox(L"Fail to open file");
        } else {
            bool ok = RD_StrtWFile(nullptr) == 0;
            std::vector<unsigned char> block(RD_BLOCK);
            while (ok) {
                // Read returns fewer bytes for the last block and 0 at the end. A file of two and
                // a half blocks gives two full writes, one of half size, and then the loop ends.
                const UINT n = file.Read(block.data(), RD_BLOCK);
                if (n == 0)
                    break;
                // Sends only the `n` bytes just read, since the rest of the buffer still holds the
                // block before. A failed write ends the loop and leads to the message below.
                ok = RD_WritePort(block.data(), static_cast<int>(n)) == 0;
            }
            file.Close();
            if (!ok)
                messageBox(fromWidenedBytes(L"\u00ca\u00e4\u00b3\u00f6\u00cd\u00d1\u00bb\u00fa\u00ce\u00c4\u00bc\u00fe"
                                            L"\u00b3\u00f6\u00b4\u00ed!"));
        }
    }
    device->closeRd();
}

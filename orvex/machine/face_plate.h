// The machine panel of the "Console" bar without its window: choose the
// device and its address, test the connection, run, pause, resume and stop
// the jobs stored in the controller and follow its state by timer 1, list,
// run, frame, delete and format the stored files, jog the head, return to
// and set the origin, switch the controller's options and restart or reset
// it. ARM controllers are reached over one request/reply exchange per
// command on a link the handler opens and closes; RD controllers through the
// RD library, its connection opened and closed around each operation.
//
// Timer 1 goes through IKPanelTimer: the window's timer in the program, a
// virtual clock in the tools and tests. Message boxes go through the dialog
// hook, the delete and format waits through the wait box seam.
#pragma once

#include "orvex/armctl/arm_file_list.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_move_coor.h"
#include "orvex/armctl/reply_handlers.h"
#include "platform/dialog_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CKDevice;
class CKSetting;
class CKSocketIOJobExporter;
class CKArmCmdIO;

inline constexpr UINT IDD_FACE_PLATE = 234;
// The window message of the jog: wparam 1 pressed (lparam the direction
// 0 up, 1 down, 2 left, 3 right), wparam 0 released.
inline constexpr UINT KM_PANEL_JOG = 1129;

// Starts and stops the panel's timers.
class IKPanelTimer {
public:
    virtual ~IKPanelTimer() = default;
    virtual void setTimer(UINT id, UINT periodMs) = 0;
    virtual void killTimer(UINT id) = 0;
};

// A timer on a clock that only moves when told: advance runs every tick
// that falls due on the way, in time order.
class CKVirtualPanelClock : public IKPanelTimer {
public:
    explicit CKVirtualPanelClock(std::function<void(UINT)> onTick = {}) : m_onTick(std::move(onTick)) {}
    void setOnTick(std::function<void(UINT)> onTick) { m_onTick = std::move(onTick); }
    void setTimer(UINT id, UINT periodMs) override;
    void killTimer(UINT id) override;
    void advance(int64_t ms);
    int64_t now() const { return m_now; }
    // The period of a running timer, 0 when it is not running.
    UINT period(UINT id) const;

private:
    struct Timer {
        UINT period = 0;
        int64_t due = 0;
    };
    std::function<void(UINT)> m_onTick;
    std::map<UINT, Timer> m_timers;
    int64_t m_now = 0;
};

class CKTabFacePlateModel : public platform::CDialogModel {
public:
    // Controls of dialog 234.
    enum : int {
        ID_IP = 1179,
        ID_DEVICE = 1167,
        ID_FILES = 1319,
        ID_ARROW_UP = 1200,
        ID_ARROW_DOWN = 1201,
        ID_ARROW_LEFT = 1202,
        ID_ARROW_RIGHT = 1203,
        ID_TEST = 1317,
        ID_RUN = 1320,
        ID_STOP = 1334,
        ID_REFRESH = 1281,
        ID_BORDER = 1422,
        ID_DELETE = 1315,
        ID_FILE_INFO = 1323,
        ID_FORMAT = 1312,
        ID_ORIGIN = 1330,
        ID_SET_ORIGIN = 1637,
        ID_REBOOT = 1313,
        ID_RECOVER = 1314,
        ID_FIRMWARE = 1871,
        ID_LASER = 1325,
        ID_DOOR = 1324,
        ID_FAN = 1737,
        ID_KEYBOARD = 1468,
        ID_RELATIVE = 1859,
        ID_X_DIST = 1860,
        ID_Y_DIST = 1861,
        ID_SPEED = 1354,
        ID_SPEED_LABEL = 1355,
        ID_SPEED_UNIT = 1356,
        ID_HEAD_GROUP = 1288,
        ID_HEAD_POS = 1289,
        ID_OUTPUT = 1132,
        ID_ADDITIONAL = 2152,
        ID_SETTING = 2064,
    };
    static constexpr UINT TIMER_STATUS = 1;
    static constexpr int POLL_MS = 1000;
    static constexpr int RD_RUN_POLL_MS = 1500;
    static constexpr int FINAL_WAIT_SECONDS = 60;
    static constexpr int FINAL_POLL_MS = 1000;
    static constexpr int DELETE_REQUEST_SIZE = ARM_LINK_DELETE_FILES.length;
    // The controls of the panel's command table, in its order.
    static const std::vector<int>& commandControls();

    CKTabFacePlateModel(CKSetting* setting, IKPanelTimer* timer);
    ~CKTabFacePlateModel() override;

    // ---- operations of the panel ----
    void reloadDevice();
    void setStatusPolling(bool on);
    void stopPolling();
    // Timer 1.
    void onTimer(UINT id);
    // Window message 1129.
    void onJog(WPARAM wparam, LPARAM lparam);
    void selectDevice(int index);
    void storeAddress();
    void connectionTest();
    void runPauseResume();
    void stopJob();
    void refreshFiles();
    void frameSelectedFile();
    void deleteSelectedFiles();
    void formatFiles();
    void showFileInformation();
    void backToOrigin();
    void setOrigin();
    void toggleLaserEnable();
    void toggleDoorAlarm();
    void toggleFan();
    void outputRightHead();
    void rebootController();
    void recoverDefaults();
    void openFirmwareInformation();
    void openAdditionalSettings();

    // The selected rows of the file list (a multiple-selection list).
    void setSelectedRows(const std::set<int>& rows);
    const std::set<int>& getSelectedRows() const { return m_selected; }
    // The records of the file list, first row first (ARM devices).
    const std::vector<CKArmFileRecord>& getRecords() const { return m_records; }

    // ---- state the window and the tools show ----
    bool isPolling() const { return m_bPolling; }
    UINT getPollPeriod() const { return m_bPolling ? m_uPollPeriod : 0; }
    bool showsPauseIcon() const { return m_bPauseIcon; }
    int getLastState() const { return m_iState; }
    int getAlarmIndex() const { return m_iAlarm; }
    CKDevice* currentDevice() const;

    // ---- seams ----
    // Bus message 1130 after a device change (the bar reloads the panel).
    void setPublisher(std::function<void(int)> publish) { m_publish = std::move(publish); }
    // The timer goes away before the panel (a window that is the timer).
    void detachTimer() { m_pTimer = nullptr; }
    // The dialogs the panel opens. Without an opener of its own "FirmwareInfor"
    // runs the firmware-information dialog's model modally (the program
    // shows its window) and "Setting" the process-wide Additional Control
    // opener below.
    void setFirmwareOpener(std::function<void()> open) { m_openFirmware = std::move(open); }
    void setAdditionalOpener(std::function<void()> open) { m_openAdditional = std::move(open); }
    // The RD "Additional Control" dialog, registered by the part of the
    // program that provides it (it edits the settings' additional
    // operations); answers the previous opener.
    using AdditionalControlOpener = std::function<void(CKSetting*)>;
    static AdditionalControlOpener setAdditionalControlOpener(AdditionalControlOpener open);
    // The stored-file information dialog for an ARM record.
    void setFileInformOpener(std::function<void(const CKArmFileRecord&)> open) { m_openFileInform = std::move(open); }
    // Skips the settings password (tools without a password file).
    void setSkipPassword(bool skip) { m_bSkipPassword = skip; }

    // The 108-byte delete request for the records; false (nothing built)
    // when a record's index has no flag in the request.
    static bool buildDeleteRequest(const std::vector<const CKArmFileRecord*>& records, BYTE* request)
    {
        return buildArmDeleteFilesRequest(records, request);
    }
    // The 29-byte right-head request.
    static void buildRightHeadRequest(BYTE* request, int headType, double minDistance, double rp, double rl,
                                      double position)
    {
        buildArmRightHeadRequest(request, headType, minDistance, rp, rl, position);
    }
    // The RD time text of a run time in milliseconds.
    static CString rdTimeText(int milliseconds);
    // The RD key and machine parameter of an ARM direction code; false for
    // another code.
    static bool rdJogKey(uint16_t code, int& key, int& parameter);
    static bool rdReleaseKey(uint16_t code, int& key);

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onSelectItems(int id, const std::vector<int>& rows) override;
    void onLeave(int id) override;
    void onChange(int id) override;

private:
    bool isRd() const;
    void enableForDevice();
    void showValues();
    void refreshControls();
    // ARM: a new link to the current device: an operator's command connects
    // behind the wait box, the status tick silently.
    bool openLink(bool operatorCommand);
    void closeLink();
    // One exchange with one try over the open link; the packets keep the
    // reply. False with the handler's message.
    bool exchange(CKArmLinkPackets& packets, ArmReplyHandler handler, CString& message);
    // The same for a command without payload whose reply is not read.
    bool exchange(const CKArmLinkCommand& command, ArmReplyHandler handler, CString& message);
    // One exchange on a link of its own: the link opened (its failure shown
    // in a box), the exchange (its failure text shown) and the link closed.
    // True when the controller answered; the packets keep the reply.
    bool exchangeOnce(CKArmLinkPackets& packets, ArmReplyHandler handler);
    bool readState(CString& message);
    bool readFileList(CString& message);
    bool readOptions(CString& message);
    void fillFileList();
    // The request into the debug command file (output-to-file mode).
    bool writeDebugRequest(CKArmLinkPackets packets);
    bool runSelectedFile(CString& message);
    // RD.
    bool rdConnect(bool showFailure);
    void rdClose();
    void rdListDocuments();
    bool rdReadStatus(bool& running, bool& paused);
    int rdDocumentOfRow(int row) const;
    // The delete and format wait.
    bool waitFinal(const CString& text, ArmReplyHandler handler, bool format);
    void startPolling(UINT periodMs);
    void showAlarm();
    void rdJogPress(uint16_t code, bool relative, double speed, double distance);
    void rdJogRelease(bool relative);
    void onFinalFormat();
    CString statusText(CString& message);
    // Reads the controller's state and asks "STATE, QUESTION?"; true with
    // the link open when the operator agreed. In the output-to-file mode
    // the command's request goes to the debug file instead and nothing is
    // asked.
    bool askWithState(const CKArmLinkCommand& command, const wchar_t* question);

    CKSetting* m_pSetting;
    IKPanelTimer* m_pTimer;
    std::vector<int> m_DeviceRows;           // the device box's rows: the devices used, by list index
    std::vector<CKArmFileRecord> m_records;  // first row first
    std::set<int> m_selected;
    CString m_sMessage;                      // the worker's text
    CKArmMoveCoor m_moveCoor;
    int m_iKeyboard = 0, m_iLaser = 0, m_iDoor = 0, m_iFan = 0, m_iRelative = 0, m_iAdditional = 0;
    double m_dXDist = 1.0, m_dYDist = 1.0;
    double m_dHeadPos = 500.0;
    int m_iSpeed = 6000;
    std::unique_ptr<CKSocketIOJobExporter> m_pLink;
    bool m_bPolling = false;
    UINT m_uPollPeriod = 0;
    bool m_bTickAllowed = false;
    bool m_bRefreshIdle = false;
    int m_iState = 0;
    int m_iAlarm = 0;
    uint16_t m_uRdCode = 0;
    bool m_bRdReversed = false;
    bool m_bPauseIcon = false;
    int m_iRdDocuments = 0;
    std::function<void(int)> m_publish;
    std::function<void()> m_openFirmware, m_openAdditional;
    std::function<void(const CKArmFileRecord&)> m_openFileInform;
    bool m_bSkipPassword = false;
};

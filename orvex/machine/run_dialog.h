// The "Run" dialog without its window: pick one of the configured machines,
// see its model, address, port and (ARM controllers) its state, set the run
// options the job compilers read, then compile and send the drawing (Start),
// save the compiled job as an offline file or send an existing offline job
// file. The dialog is the progress listener of the job it runs.
//
// The state query of an ARM controller runs on a worker thread that only
// talks to the controller; its result is handed to the user-interface thread
// (finishStateQuery), which alone touches the controls. The window posts
// that hand-over when the worker says it is done; tools and tests wait for
// it (waitStateQuery).
//
// Opening it (the view's Run Setting command):
//     CKRunDlg dlg(doc, view, setting);   // or CKRunWnd (ui/run_windows.h)
//     dlg.setRunnerPreparer(...);         // optional: the view's rasterizer
//     runModal / DoModal
#pragma once

#include "orvex/jobs/progress.h"
#include "platform/dialog_model.h"
#include "platform/message_box.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CKDevice;
class CKDoc;
class CKJobRunner;
class CKSetting;
class CWnd;
class CKObList;
class CKRect;

inline constexpr UINT IDD_RUN = 203;

// Hooks the dialogs of the run control need of the program: the machine
// panel's status polling and the pump that keeps the windows alive while a
// job runs. Without them (tools, tests) nothing happens.
struct CKRunHooks {
    std::function<void(bool)> statusPolling;
    std::function<void()> pump;
};
void setRunHooks(CKRunHooks hooks);
const CKRunHooks& runHooks();
// Calls the installed pump once.
void pumpRunMessages();

class CKRunDlg : public platform::CDialogModel, public CKProgress {
public:
    enum : int {
        ID_DEVICE = 1223,
        ID_ATTRIBUTE = 1422,
        ID_ALL = 1221,
        ID_SELECTED = 1222,
        ID_LIGHT_ON = 1311,
        ID_POWER = 1294,
        ID_SPEED = 1293,
        ID_SAVE_OFFLINE = 1132,
        ID_REPEAT = 1633,
        ID_OUTPUT_OFFLINE = 1565,
        ID_OFFLINE_PATH = 1644,
        ID_CENTER = 1566,
        ID_INTERVAL = 1326,
        ID_AUTO = 1291,
        ID_MANUAL = 1292,
        ID_SERIES = 1368,
        ID_PLANE = 1458,
        ID_ROTATE = 1459,
        ID_CAMERA = 1295,
        ID_FAN_CONTROL = 1768,
        ID_FAN_SETTING = 1769,
        ID_START = 1224,
        ID_PROGRESS_TEXT = 1220,
        ID_PROGRESS = 1219,
        ID_TYPES = 1576,
        ID_IP = 1574,
        ID_PORT = 1182,
        ID_STATE = 1575,
    };
    static constexpr int RD_BLOCK = 1024;

    // The result the state query's worker hands over.
    struct StateQuery {
        bool connected = false;
        bool exchanged = false;
        uint32_t state = 0;
        uint16_t detail = 0;
    };

    CKRunDlg(CKDoc* doc, CWnd* view, CKSetting* setting);
    ~CKRunDlg() override;

    // ---- the runner factory ----
    static std::unique_ptr<CKJobRunner> createRunner(CKDevice* device, CKDoc* doc, const CString& jobName,
                                                     CKSetting* setting, CKProgress* progress);

    // ---- progress listener ----
    void setText(CString text) override;
    int setPercent(int percent) override;
    using platform::CDialogModel::setText;

    // ---- operations ----
    void showDevice(CKDevice* device);
    void setStartupMode(int mode);
    void start();
    void sendOfflineFile(CKDevice* device, const CString& path);
    void enableJobControls(bool on);
    bool isOutsideWorkArea(CKDevice* device);
    bool hasOverlappingElements(int typeFlag);
    // The drawing's box against the work area (left, top below -5 mm or
    // beyond the X, Y range; Y not checked when ignoreY).
    static bool isOutside(const CKRect& box, double xRange, double yRange, bool ignoreY);
    // Whether two boxes of the list's elements of that type intersect or
    // contain each other.
    static bool overlapsInList(const CKObList* list, int typeFlag);
    // The state label and readiness of a query's answer; false when the
    // label stays as it was ("reading").
    static bool stateLabel(uint32_t state, uint16_t detail, CString& label, bool& ready);

    // ---- the state query ----
    bool isQuerying() const { return m_bQuerying; }
    // Waits for the worker and hands its result over (tools, tests).
    void waitStateQuery();
    // Takes the worker's result on the user-interface thread (the window
    // calls it when notified); nothing while the worker still runs.
    void finishStateQuery();
    // Called by the worker (on its thread) when its result is ready.
    void setQueryNotifier(std::function<void()> notify) { m_notifyQuery = std::move(notify); }

    // ---- seams ----
    // Prepares each compiler before it runs (the view's rasterizer).
    void setRunnerPreparer(std::function<void(CKJobRunner&)> prepare) { m_prepareRunner = std::move(prepare); }
    // Told the class of each compiler made (tools).
    void setRunnerObserver(std::function<void(const char*)> observe) { m_observeRunner = std::move(observe); }

    // ---- state ----
    CString getDeviceName() const { return m_sDeviceName; }
    bool isRunning() const { return m_bRunning; }
    bool isCancelRequested() const { return m_bCancelRequested; }
    bool isControllerReady() const { return m_bControllerReady; }
    int getPercent() const { return m_iPercent; }
    CKDevice* chosenDevice() const;

    // Values of the controls.
    int m_iRange = 0;
    int m_iLightOn = 0;
    float m_fBorderPower = 0.0f;
    int m_iBorderSpeed = 0;
    int m_iSaveOffline = 0;
    UINT m_uRepeat = 1;
    int m_iSendOffline = 0;
    CString m_sOfflinePath;
    int m_iCenter = 0;
    UINT m_uInterval = 0;
    int m_iFanControl = 0;

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onChange(int id) override;
    void onLeave(int id) override;
    void onOK() override;
    void onCancel() override;

private:
    void startStateQuery(CKDevice* device);
    void joinQuery();
    void chooseOfflineFile();
    void toggleSaveOffline();
    void storeRepeat();
    void storeInterval();
    void finishRun();
    const CKObList* outputRange();
    CKRect outputBox();
    bool deviceIsCurrent(const CKDevice* device) const;
    void sendRdFile(CKDevice* device, const CString& path);

    CKDoc* m_pDoc;
    CWnd* m_pView;
    CKSetting* m_pSetting;
    CString m_sDeviceName;
    bool m_bRunning = false;
    bool m_bCancelRequested = false;
    std::atomic<bool> m_bControllerReady{false};
    bool m_bQuerying = false;
    int m_iPercent = 0;
    int m_iFocus = 0;   // the edit being typed in
    std::thread m_query;
    std::atomic<bool> m_bQueryDone{false};
    StateQuery m_queryResult;
    platform::MessageBoxHold m_queryBoxes;  // the query's boxes, shown when it is taken in
    std::function<void()> m_notifyQuery;
    std::function<void(CKJobRunner&)> m_prepareRunner;
    std::function<void(const char*)> m_observeRunner;
};

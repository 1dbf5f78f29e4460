// The view's job hand-off: the drawing checks, Download, Run Setting,
// Preview and Start with their update rules, Save As Offline File and the
// archive of sent jobs. The view compiles nothing itself: it checks the
// drawing, asks the runner factory for the current device's runner, sets the
// runner's switches, runs it once and deletes it.
#include "orvex/res/command_ids.h"
#include "orvex/res/string_ids.h"
#include "orvex/view/view.h"

#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/jobs/progress.h"
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/runner_factory.h"
#include "orvex/machine/speed_view_dialog.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/file_dialog.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "shapecore/model/root_compound.h"

namespace {

// The file the Output To File switch writes jobs into (the program's dump
// folder).
const wchar_t* const JOB_DUMP = L"C:\\job.tmp";

// Whether any two elements of the list with the type flag overlap (boxes
// that intersect or hold one another); direct members only.
bool hasOverlapping(const CKObList* list, int typeFlag)
{
    if (list == nullptr)
        return false;
    std::vector<CKRect> met;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(list->GetNext(pos));
        if (e == nullptr || !e->isElementType(typeFlag))
            continue;
        const CKRect box = e->getBBox();
        for (const CKRect& other : met)
            if (box.Intersects(other) || box.Contains(other) || other.Contains(box))
                return true;
        met.push_back(box);
    }
    return false;
}

// A name part of an archive file: no path separators, no "..", no control
// characters (a device or document name never makes a path of its own).
CString safeNamePart(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20 || c == 0x7F)
            out += L'_';
        else
            out += c;
    }
    while (out.Find(L"..") >= 0)
        out.Replace(L"..", L"_.");
    return out;
}

} // namespace

int runViewDialogModel(platform::CDialogModel& model)
{
    platform::CDialogModel owner(0);
    return owner.runModal(model);
}

int CKJobHooks::runDialog(UINT id, CKDoc* /*doc*/, CKDevice* device)
{
    // The controller's log and the speed curves are models of the program;
    // the run dialog, the system test and the tuning dialog are asked for by
    // id (the window's hook shows them).
    if (id == IDD_SYSTEM_LOG) {
        CKTabSyslogDlg dialog(device);
        return runViewDialogModel(dialog);
    }
    if (id == IDD_SPEED_VIEW) {
        CKSpeedViewDlg dialog(device);
        return runViewDialogModel(dialog);
    }
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Modal;
    request.resourceId = id;
    return platform::runDialog(request).result;
}

INT_PTR CKJobHooks::shellOpen(const CString& path)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.GetString(), nullptr, nullptr, SW_SHOWNORMAL));
}

void CKView::registerJobCommands()
{
    auto update = [](CCmdUI* ui, int state) {
        if (state >= 0)
            ui->Enable(state != 0);
    };
    OnCommandId(ID_JOB_DOWNLOAD, [this] { onDownload(); });
    OnUpdateId(ID_JOB_DOWNLOAD, [this, update](CCmdUI* ui) { update(ui, downloadState()); });
    OnCommandId(ID_JOB_RUN_SETTING, [this] { onRunSetting(); });
    OnUpdateId(ID_JOB_RUN_SETTING, [this, update](CCmdUI* ui) { update(ui, runSettingState()); });
    OnCommandId(ID_JOB_PREVIEW, [this] { onPreview(); });
    OnUpdateId(ID_JOB_PREVIEW, [this, update](CCmdUI* ui) { update(ui, previewState()); });
    OnCommandId(ID_JOB_START, [this] { onStart(); });
    OnUpdateId(ID_JOB_START, [this, update](CCmdUI* ui) { update(ui, startState()); });
    OnCommandId(ID_SAVE_OFFLINE, [this] { saveAsOfflineFile(); });
    OnCommandId(ID_SYSTEM_LOG, [this] { onSystemLog(); });
    // The view serves System Log for every device (the support export of
    // an RD controller, the controller's log otherwise): the frame's rule
    // without a view does not apply here.
    OnUpdateId(ID_SYSTEM_LOG, [](CCmdUI* ui) { ui->Enable(TRUE); });
    OnCommandId(ID_SYSTEM_TEST, [this] { onSystemTest(); });
    OnCommandId(ID_DEBUG_OUTPUT_TO_FILE, [this] { onToggleOutputToFile(); });
    OnUpdateId(ID_DEBUG_OUTPUT_TO_FILE, [](CCmdUI* ui) { ui->SetCheck(isOutputToFile() ? 1 : 0); });
    OnCommandId(ID_DEBUG_TRACE, [this] { onToggleTrace(); });
    OnUpdateId(ID_DEBUG_TRACE, [](CCmdUI* ui) { ui->SetCheck(isTraceOn() ? 1 : 0); });
    OnCommandId(ID_DEBUG_JOB_FILE, [this] { onJobFile(); });
    OnCommandId(ID_SPEED_DEBUG, [this] { onSpeedDebug(); });
    OnCommandId(ID_DEBUG_CHANGE_SETTINGS, [this] { onChangeSettings(); });
    OnCommandId(ID_DEBUG_OUTPUT_SETTINGS, [this] { onOutputSettings(); });
    OnCommandId(ID_DEBUG_TEST, [this] { onDebugTest(); });
    OnCommandId(ID_DEBUG_TIME_TEST, [this] { onTimeTest(); });
    OnUpdateId(ID_PANE_CURSOR, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetText(cursorPositionText());
    });
}

// ---- The runner factory ----

std::unique_ptr<CKJobRunner> CKView::createJobRunner(CKDevice* device, CKDoc* doc, const CString& jobName)
{
    const CKJobRunnerRow& row = jobRunnerRowFor(device);
    std::unique_ptr<CKJobRunner> runner = ::createJobRunner(device, doc, jobName, nullptr, m_pSetting, nullptr);
    if (runner == nullptr) {
        CString text;
        text.Format(L"The job compiler %S of this device is not available.", row.className);
        AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (m_jobStepLog)
        m_jobStepLog(CString(L"runner ") + CString(row.className));
    attachRasterizer(*runner);
    jobHooks()->prepareRunner(runner.get());
    return runner;
}

void CKView::attachRasterizer(CKJobRunner& runner)
{
    // Engraving areas that go out as bitmaps are rasterised by the view.
    runner.setElementRasterizer(
        [this](CKElement* e, int width, int height) { return rasterizeElement(e, width, height); });
}

// ---- The checks ----

bool CKView::isOutsideWorkArea(CKRootCompound* root)
{
    if (root == nullptr || m_pSetting == nullptr)
        return false;
    const CKRect box = root->getBBox();
    if (!box.isValid())
        return false;
    const CKPoint size = m_pSetting->getWorkAreaSize();
    bool waiveY = false;
    if (const CKDevice* device = m_pSetting->getCurrentDevice()) {
        if (device->isGTorqOx()) {
            const auto* twy = dynamic_cast<const CKTWYAdvancedSetting*>(device->getAdvancedSetting());
            waiveY = twy != nullptr && twy->m_iLargerPIC != 0;
        }
        if (device->isGuTorqOx())
            waiveY = true;
        if (device->isRdController()) {
            const CKRDOthersSetting* others = device->getRDOthersSetting();
            if (others != nullptr && others->m_iSameAreas != 0)
                waiveY = true;
        }
    }
    if (box.left < -5.0 || box.right > size.x)
        return true;
    return !waiveY && (box.top < -5.0 || box.bottom > size.y);
}

bool CKView::hasOverlappingBitmaps(const CKObList* list)
{
    return hasOverlapping(list, 0x2);
}

bool CKView::hasOverlappingEngraveAreas(const CKObList* list)
{
    return hasOverlapping(list, 0x20);
}

// ---- The update rules ----

int CKView::downloadState()
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr)
        return -1;
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    bool hasContent = root != nullptr && root->getChildElementList() != nullptr &&
                      !root->getChildElementList()->IsEmpty();
    if (!hasContent && device->isGTorqOx()) {
        const auto* twy = dynamic_cast<const CKTWYAdvancedSetting*>(device->getAdvancedSetting());
        hasContent = twy != nullptr && twy->m_iCutModel != 0;
    }
    return hasContent && !isMode(JOB_BLOCKING_MODES) ? 1 : 0;
}

int CKView::startState()
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr)
        return -1;
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    const bool hasContent = root != nullptr && root->getChildElementList() != nullptr &&
                            !root->getChildElementList()->IsEmpty();
    return hasContent && device->isRdController() && !isMode(JOB_BLOCKING_MODES) ? 1 : 0;
}

// ---- The common job flow ----

void CKView::onPreview()
{
    runJob(true, m_pDoc != nullptr && m_pDoc->getSelectCount() > 0);
}

void CKView::runJob(bool preview, bool selection)
{
    auto step = [this](const CString& line) {
        if (m_jobStepLog)
            m_jobStepLog(line);
    };
    // The preview pumps window messages while it draws: a second job command
    // arriving through that pump is ignored rather than run inside the first.
    if (m_bJobRunning)
        return;
    m_bLastJobDone = false;
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    const bool outputToFile = isOutputToFile();

    // 1. Run Setting opens the run dialog unless jobs go into the dump file.
    if (!preview && selection && !outputToFile) {
        step(L"dialog 203");
        jobHooks()->runDialog(IDD_RUN_DIALOG, m_pDoc, device);
        return;
    }
    if (device == nullptr || m_pDoc == nullptr)
        return;
    // 2 to 6. The checks.
    if (device->m_iMachineMode == 2) {
        AfxMessageBox(IDS_MODE_ERROR, MB_OK);
        return;
    }
    CKRootCompound* root = m_pDoc->getRootCompound();
    if (isOutsideWorkArea(root)) {
        AfxMessageBox(IDS_OUTSIDE_BREADTH, MB_OK);
        return;
    }
    const CKObList* list = selection ? m_pDoc->getSelectList() : root->getChildElementList();
    if (m_pSetting->m_bBmpCompound && hasOverlappingBitmaps(list) &&
        AfxMessageBox(IDS_BITMAP_OVERLAP, MB_OKCANCEL) != IDOK)
        return;
    if (m_pSetting->m_bEngraveCompound && hasOverlappingEngraveAreas(list) &&
        AfxMessageBox(IDS_AREA_OVERLAP, MB_OKCANCEL) != IDOK)
        return;

    // 7. The hourglass.
    if (m_pHost != nullptr)
        m_pHost->setCursor(-1);

    // 8, 9. The job name: the file name, or the name the operator gives.
    CString jobName = m_pDoc->getFileName();
    if (!preview && m_pSetting->m_iModifyName != 0 && !device->isRdController()) {
        for (;;) {
            CKInputStringModel ask(inputDialogCaption(CString()), LoadString(194));
            ask.setTextValue(jobName);
            if (runViewDialogModel(ask) != IDOK)
                break;
            CString text = ask.getTextValue();
            text.Trim(L' ');
            if (!text.IsEmpty()) {
                jobName = text;
                break;
            }
        }
    }

    // 10. The runner.
    std::unique_ptr<CKJobRunner> runner = createJobRunner(device, m_pDoc, jobName);
    if (runner != nullptr) {
        // 11. The archive.
        if (m_pSetting->m_bSaveDruFile || m_pSetting->m_bSaveVruFile)
            archiveSentJob(runner.get());
        // 12. The drawing of the job into the view.
        const bool trace = isTraceOn();
        if (preview || trace) {
            step(preview ? L"preview" : L"trace");
            CDC* dc = jobHooks()->createClientDC();
            if (dc != nullptr) {
                RECT client{};
                GetClientRect(&client);
                dc->IntersectClipRect(client.left, client.top, client.right, client.bottom);
                runner->setPreview(dc, &m_transformer, preview, m_pSetting->m_iTraceDelay);
            } else if (preview) {
                // No window to draw on: the run still compiles without
                // output, drawing into a picture nobody shows.
                runner->setPreview(new CImageDC(1, 1), &m_transformer, true, 0);
            }
        }
        // 13. The statistics and Esc of a preview.
        if (preview) {
            step(L"statistics");
            runner->setStatistics(true);
            // Esc, or the document closing through the pump, ends it.
            m_previewProgress.setStopRequest(&m_pDoc->m_bStopJobs);
            runner->setCancelListener(&m_previewProgress);
            m_previewProgress.setCancel(false);
        }
        // 14. Only the selection.
        if (selection) {
            step(L"selection");
            runner->setSelectedOnly(true);
        }
        // 15, 16. The run, without the panel polling the controller.
        step(L"polling off");
        jobHooks()->setStatusPolling(false);
        // The document refuses to close while this runs (see
        // CKDoc::SaveModified).
        m_bJobRunning = true;
        ++m_pDoc->m_iJobsRunning;
        struct Running {
            bool& flag;
            CKDoc* doc;
            ~Running()
            {
                flag = false;
                if (--doc->m_iJobsRunning == 0)
                    doc->m_bStopJobs = false;
            }
        } running{m_bJobRunning, m_pDoc};
        if (outputToFile && !preview) {
            step(CString(L"run ") + JOB_DUMP);
            runner->run(0.0, 100.0, JOB_DUMP);
        } else {
            step(L"run -");
            runner->run(0.0, 100.0, nullptr);
        }
        m_bLastJobDone = runner->isJobDone();
        // 17. The polling again, unless the job only went into a file or the
        // view, or the RD controller is not connected.
        if (!preview && !outputToFile && !(device->isRdController() && !device->isRdConnected())) {
            step(L"polling on");
            jobHooks()->setStatusPolling(true);
        }
        runner.reset();
    }
    // 18. The cursor of the mode again.
    if (m_pHost != nullptr && !OnSetCursor(1))
        m_pHost->setCursor(0);
}

// ---- Start ----

void CKView::onStart()
{
    auto step = [this](const CString& line) {
        if (m_jobStepLog)
            m_jobStepLog(line);
    };
    if (m_bJobRunning)  // arrived through a running preview's pump
        return;
    m_bLastJobDone = false;
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || m_pDoc == nullptr)
        return;
    if (!device->connectRd()) {
        step(L"connect failed");
        AfxMessageBox(connectFailureText(device, LoadString(159u)).GetString(), MB_OK);
        return;
    }
    step(L"connect ok");
    std::unique_ptr<CKJobRunner> runner = createJobRunner(device, m_pDoc, CString());
    if (runner != nullptr) {
        if (auto* rd = dynamic_cast<CKRDLCrunnerbase*>(runner.get())) {
            step(L"start-at-once");
            rd->setDirect(true);
        }
        step(L"run -");
        runner->run(0.0, 100.0, nullptr);
        m_bLastJobDone = runner->isJobDone();
        runner.reset();
    }
    step(L"close");
    device->closeRd();
}

// ---- Offline files and the archive ----

bool CKView::saveAsOfflineFile()
{
    m_bLastJobDone = false;
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (m_pDoc == nullptr)
        return false;
    const CString jobName = m_pDoc->getFileName();
    const int dot = jobName.Find(L'.');
    const CString proposed = dot >= 0 ? jobName.Left(dot) : jobName;
    const bool rd = device != nullptr && device->isRdController();
    const wchar_t* filter = rd ? L"File (*.rd)|*.rd|All Files (*.*)|*.*||" : L"File (*.VRU)|*.VRU|All Files (*.*)|*.*||";
    CFileDialog dialog(FALSE, rd ? L".rd" : L".VRU", proposed.GetString(), OFN_OVERWRITEPROMPT, filter, nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    const CString path = dialog.GetPathName();
    if (m_pHost != nullptr)
        m_pHost->setCursor(-1);
    std::unique_ptr<CKJobRunner> runner = createJobRunner(device, m_pDoc, jobName);
    if (runner != nullptr) {
        if (m_jobStepLog)
            m_jobStepLog(L"run " + path);
        runner->run(0.0, 100.0, path.GetString());
        m_bLastJobDone = runner->isJobDone();
        runner.reset();
    }
    if (m_pHost != nullptr && !OnSetCursor(1))
        m_pHost->setCursor(0);
    return m_bLastJobDone;
}

CString CKView::archiveFolder(const SYSTEMTIME& when) const
{
    CString folder = m_pSetting != nullptr ? m_pSetting->getSaveDirectory() : CString();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\' && folder[folder.GetLength() - 1] != L'/')
        folder += L'\\';
    CString date;
    date.Format(L"%d_%d_%d\\", when.wYear, when.wMonth, when.wDay);
    return folder + date;
}

CString CKView::archiveBaseName(const SYSTEMTIME& when, const CString& deviceName) const
{
    // The stamp has fixed widths, so that no two moments give one name.
    CString stamp;
    stamp.Format(L"%04d%02d%02d%02d%02d%02d", when.wYear, when.wMonth, when.wDay, when.wHour, when.wMinute,
                 when.wSecond);
    const CString docName = m_pDoc != nullptr ? m_pDoc->getFileName() : CString();
    return archiveFolder(when) + safeNamePart(deviceName) + L"_" + safeNamePart(docName) + L"_" + stamp;
}

void CKView::archiveSentJob(CKJobRunner* runner)
{
    if (m_pSetting == nullptr || runner == nullptr)
        return;
    SYSTEMTIME now{};
    if (m_archiveClock)
        now = m_archiveClock();
    else
        GetLocalTime(&now);
    SHCreateDirectoryExW(nullptr, archiveFolder(now).GetString(), nullptr);
    CKDevice* device = m_pSetting->getCurrentDevice();
    const CString base = archiveBaseName(now, device != nullptr ? device->getName() : CString());
    // A name already taken (two jobs within one second) gets "_2", "_3", ...
    CString unique = base;
    for (int n = 2; PathFileExistsW((unique + L".VRU").GetString()) || PathFileExistsW((unique + L".dru").GetString());
         ++n) {
        unique.Format(L"%s_%d", base.GetString(), n);
    }
    if (m_pSetting->m_bSaveVruFile) {
        const CString path = unique + L".VRU";
        if (m_jobStepLog)
            m_jobStepLog(L"archive " + path);
        runner->run(0.0, 100.0, path.GetString());
    }
    if (m_pSetting->m_bSaveDruFile && m_pDoc != nullptr) {
        const CString path = unique + L".dru";
        if (m_jobStepLog)
            m_jobStepLog(L"archive " + path);
        m_pDoc->writeCopy(path);
    }
}

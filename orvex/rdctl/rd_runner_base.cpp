// CKRDLCrunnerbase: construction, the run (exporter, connection, build,
// download, start, offline offer, statistics), the job body around the
// element passes, the preparation (job maxima, speed questions, elements
// without a writer) and the measuring pass.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/rdctl/rd_job_exporter.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/comm_log.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_model.h"
#include "platform/file_dialog.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/paint_pump.h"
#include "platform/path_map.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

namespace {

using namespace element_types;
// The compound kinds with the spare bit 0x100: what the head-offset cut
// visit opens.
constexpr int TYPE_OPENED_KINDS = TYPE_COMPOUND_KINDS | TYPE_SPARE_100;
// Pins the combined value, so a change to either constant stops the build here instead of silently
// changing which elements visitCutWithHeadOffset opens.
static_assert(TYPE_OPENED_KINDS == 0x3198);

// The argument goes in by text replacement, not through Format, so a percent sign in a message or
// path is not read as a format directive.
CString formatString1(UINT id, const CString& arg)
{
    CString text;
    text.LoadString(id);
    text.Replace(L"%1", arg.GetString());
    return text;
}

// A list that borrows its elements: they are let go, not deleted.
struct BorrowedList : CKObList {
    BorrowedList() : CKObList(16) {}
    // Runs before the base destructor, which then finds the list already empty; the elements stay
    // with the document.
    ~BorrowedList() override { RemoveAll(); }
};

// Null for a null element, for one that is no compound and for a compound without a list, so
// callers need a single test.
CKObList* childrenOf(CKElement* e)
{
    auto* compound = dynamic_cast<CKCompound*>(e);
    return compound != nullptr ? compound->getChildElementList() : nullptr;
}

} // namespace

// Takes the start point and the motion limits from the device when there is one; without a device,
// or without one of its parameter sets, the fields concerned keep what they had. The two lists
// made here are deleted in the destructor.
CKRDLCrunnerbase::CKRDLCrunnerbase(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                   CKSetting* settings, CKProgress* progress)
    : CKJobRunner(jobName, sink, settings, progress), m_pPendingElements(new CKObList(64)),
      m_pOwnedList(new CKObList(10))
{
    m_pDoc = doc;
    CKDevice* device = getDevice();
    if (device != nullptr) {
        m_ptReference = device->getStartPoint();
        if (const CKMotionPara* motion = device->getMotionPara()) {
            // The limit is kept as a squared cosine: 60 degrees gives 0.5 and so 0.25. Squaring
            // drops the sign, so 120 degrees gives 0.25 as well.
            const double c = std::cos(motion->m_iCornerAngle / 180.0 * M_PI);
            m_dCornerLimit = c * c;
        }
        if (const CKRDMotionPara* rd = device->getRDMotionPara()) {
            m_dIdleAccelX = m_dIdleAccelY = rd->m_dNoLoadAccel;
        }
    }
    m_ptCurrent = m_ptReference;
    initCommandFlags(&m_uCommandFlags);
    m_bDashDrawn = true;
    m_dDashLength = 0.0;
    // Until a layer is read, the preview draws the first head alone: the sub type counts only when
    // the head type is 4.
    m_iHeadType = 1;
    m_iSubHeadType = 4;
    m_dHeadDistance = -1.0;
    m_dHeadSpaceInEffect = -1.0;
    m_ptPathStart = m_ptCurrent;
}

CKRDLCrunnerbase::~CKRDLCrunnerbase()
{
    delete m_pPendingElements;
    delete m_pOwnedList;
}

namespace {

// Why the last call of this thread found the job's file could not be
// written (0: none since it was taken).
int& fileWriteError()
{
    // One value per thread, so jobs on different threads do not mix their causes. It is handed out
    // by reference because buildJob both clears it and takes it.
    thread_local int error = 0;
    return error;
}

} // namespace

// Turns any status but RD_OK into a CKException, so the job body can list its library calls
// without testing each. buildJob catches the exception and abandons the job.
void CKRDLCrunnerbase::check(uint16_t status, const char* call)
{
    if (status == RD_OK)
        return;
    // The library could not write the job's file: why (errno) is kept for
    // the run's failure, which names the file and the cause.
    if (status == RD_ERR_FILE)
        fileWriteError() = errno;
    // errno has been copied by now; building the text could change it.
    CString text;
    // %S because `call` is a narrow string inside a wide format.
    text.Format(L"%S failed (status %d)", call, static_cast<int>(status));
    throw CKException(text);
}

// Moves `pos` on to the next entry. The cast is unchecked, so the list must hold nothing but
// CKElement objects; a null entry comes back as null and is left to the caller.
CKElement* CKRDLCrunnerbase::elementAt(CObList* list, POSITION& pos) const
{
    return static_cast<CKElement*>(list->GetNext(pos));
}

// ---- The run ----

void CKRDLCrunnerbase::run(double progressFrom, double progressTo, const wchar_t* path)
{
    // The kinds of run are told apart in a fixed order: a preview first, then a path, then
    // m_bDirect, and what remains is a download. A preview therefore ignores a path it is given.
    const bool preview = isPreviewOn();
    const bool offline = !preview && path != nullptr && *path != L'\0';
    const bool download = !preview && !offline && !m_bDirect;
    CString jobName = m_pDoc != nullptr ? m_pDoc->getFileName() : m_sJobName;
    if (jobName.IsEmpty())
        jobName = m_sJobName;

    // 1. The exporter, the runner's sink from here on.
    CKRdlcJobExporter* exporter = nullptr;
    // A preview passes false for `direct` even when m_bDirect is set, so it writes a temporary
    // file and needs no controller.
    if (preview)
        exporter = new CKRdlcJobExporter(jobName, CString(), true, false);
    else if (offline)
        exporter = new CKRdlcJobExporter(jobName, CString(path), false, false);
    else
        exporter = new CKRdlcJobExporter(jobName, CString(), true, m_bDirect);
    // The runner owns its sink: the one it held before is gone after this line. `exporter` and
    // m_pSink are the same object until step 8 deletes it.
    delete m_pSink;
    m_pSink = exporter;

    // 2. The connection (closed on every path below).
    CKDevice* device = getDevice();
    // Remembers that connectRd succeeded, so that closeRd is called only for a connection this run
    // opened.
    bool connected = false;
    m_outcome = Outcome::None;
    if (!preview && !offline) {
        if (device == nullptr || !device->connectRd()) {
            m_outcome = Outcome::ConnectFailed;
            AfxMessageBox(connectFailureText(device, LoadString(159u)).GetString());
            // Nothing has been opened or built yet, so letting go of the sink is the only cleanup
            // before the return.
            delete m_pSink;
            m_pSink = nullptr;
            return;
        }
        connected = true;
    }

    // 3. The elements: the selection, or the root's children.
    BorrowedList list;
    // Without a document the list stays empty; process then returns before its first library call.
    if (m_pDoc != nullptr) {
        if (m_bSelectedOnly) {
            const CKObList* selection = m_pDoc->getSelectList();
            for (POSITION pos = selection->GetHeadPosition(); pos != nullptr;)
                list.AddTail(selection->GetNext(pos));
        } else if (CKObList* children = m_pDoc->getRootCompound()->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                list.AddTail(children->GetNext(pos));
        }
    }

    // 4, 5. Prepare and build.
    exporter->setProgress(m_pProgress);
    // Everything that can refuse the job is asked before buildJob opens the sink, so a refused run
    // leaves no job file behind.
    bool built = prepare(&list);
    // For a download, Failed is only provisional here: it stands until downloadJob succeeds below.
    // A cancelled build is told from a failed one by m_bCancelled, which buildJob sets.
    if (!built)
        m_outcome = Outcome::Refused;
    else if (!(built = buildJob(progressFrom, progressTo, &list, 1)))
        m_outcome = m_bCancelled ? Outcome::Cancelled : Outcome::Failed;
    else
        m_outcome = download ? Outcome::Failed : m_bDirect ? Outcome::Started : Outcome::Written;

    // Lines the engravers could not compute are reported once.
    if (built && m_iFailedScanLines > 0)
        AfxMessageBox(failedLinesWarning().GetString(), MB_ICONWARNING);

    // A preview's job file, kept when asked (the exporter deletes its own).
    m_bKeptJobCopied = false;
    m_sKeptJobFailure.Empty();
    if (built && preview && !m_sKeptJob.IsEmpty()) {
        // Has to come before step 8, where deleting the exporter also deletes its temporary file.
        m_bKeptJobCopied = exporter->copyTo(m_sKeptJob);
        if (!m_bKeptJobCopied)
            m_sKeptJobFailure = exporter->getFailure();
    }

    // 6. The download, its name question and the start.
    if (built && download) {
        bool named = true;
        // Without settings the name is asked for; an m_iModifyName of 0 sends the job under the
        // name it already has.
        if (m_pSettings == nullptr || m_pSettings->m_iModifyName != 0) {
            CString prompt;
            prompt.LoadString(189);
            CString text = exporter->getJobName();
            if (m_askName) {
                named = m_askName(prompt, text);
            } else {
                // The text input dialog, shown by the window (a script
                // answers it in the tools and tests), holding the name.
                CKInputStringModel ask(inputDialogCaption(CString()), prompt);
                ask.setTextValue(text);
                platform::CDialogModel owner(0);
                named = owner.runModal(ask) == IDOK;
                if (named) {
                    text = ask.getTextValue();
                    text.Trim(L' ');
                }
            }
            // An empty name counts as a cancel. Three blanks typed into the dialog are trimmed to
            // nothing, so the job is not sent and the outcome becomes Cancelled.
            named = named && !text.IsEmpty();
            if (named)
                exporter->setJobName(text);
            else
                m_outcome = Outcome::Cancelled;
        }
        if (named) {
            CString result;
            // The final true asks for the job file to be deleted. The result text is filled for
            // the log, which is written after a success and after a failure.
            if (exporter->downloadJob(0, 100, 409600, result, m_pSettings, true)) {
                m_outcome = Outcome::Downloaded;
                if (device != nullptr && device->m_iStartup == 1) {
                    if (m_startWait)
                        m_startWait(1000);
                    else
                        platform::sleepWhilePainting(1000); // the windows repaint meanwhile
                    int n = 0;
                    // The document just sent is taken to be the last one: with 5 documents stored,
                    // number 5 is started. If either call fails, the outcome stays Downloaded and
                    // no message appears.
                    if (RD_GetTotalDocNum(&n) == RD_OK && RD_StrtSelDocument(n) == RD_OK)
                        m_outcome = Outcome::Started;
                }
            } else {
                // The outcome remains Failed even when the user then saves an offline copy,
                // because the controller did not get the job.
                CString question;
                question.LoadString(IDS_SEND_FILE_FAILED);
                CString more;
                more.LoadString(IDS_SAVE_OFFLINE);
                if (AfxMessageBox((question + more).GetString(), MB_OKCANCEL) == IDOK)
                    saveOfflineCopy(exporter);
            }
            writeCommLog(COMMLOG_SENDFILE, result);
        }
    }
    // A direct job needs the connection until buildJob has closed the sink, and a download until
    // the start call. Closing before the statistics means an unanswered message box does not hold
    // the connection.
    if (connected)
        device->closeRd();

    // 7. The statistics of a job that was built.
    if (built && m_bStatistics) {
        // Rounds to whole seconds before splitting: 124.6 becomes 125, shown as 2 minutes and 5
        // seconds.
        const int seconds = static_cast<int>(m_dLightOnTime + m_dLightOffTime + 0.5);
        CString text;
        text.Format(IDS_LIGHT_LENGTHS, static_cast<int>(m_dLightOnLength + 0.5),
                    static_cast<int>(m_dLightOffLength + 0.5), seconds / 60, seconds % 60);
        AfxMessageBox(text.GetString(), MB_ICONINFORMATION);
    }
    // 8.
    delete m_pSink;
    // Cleared so that the delete at the start of a later run meets null, not the object just
    // freed.
    m_pSink = nullptr;
}

// Opens the sink, lets process write the job and closes the sink. A CKException from any of these
// ends in the handler below, which reports it, abandons the job and returns false; other exception
// types pass through. prepare must have run first, since its measuring gives advanceWork the
// total.
bool CKRDLCrunnerbase::buildJob(double progressFrom, double progressTo, CKObList* elements, int flag)
{
    m_dProgressFrom = progressFrom;
    m_dProgressTo = progressTo;
    m_dProgressSpan = progressTo - progressFrom;
    m_ptCurrent = m_ptReference;
    m_iScanLines = 0;
    m_iByteCount = 0;
    m_uChecksum = 0;
    // Null when the sink is another kind of exporter, so each use below is guarded.
    auto* exporter = dynamic_cast<CKRdlcJobExporter*>(m_pSink);
    m_bCancelled = false;
    // Drops a cause left by an earlier job on this thread, which would otherwise be blamed for a
    // failure of this one.
    fileWriteError() = 0;
    try {
        if (m_pSink == nullptr || !m_pSink->open()) {
            CString text = L"begin Error";
            if (exporter != nullptr && !exporter->getFailedCall().IsEmpty())
                text += CString(L": ") + exporter->getFailedCall() + L" failed";
            // Thrown rather than returned, so that a failed open goes through the same report and
            // cleanup as a failed library call.
            throw CKException(text);
        }
        process(elements, flag);
        if (!m_pSink->close())
            throw CKException("RD_wSetFileEnd failed");
        // The library writes the job itself: its size is its file's (a job
        // written straight into the controller has no file to measure).
        if (exporter != nullptr && !exporter->isDirect()) {
            std::error_code ec;
            // The error_code form does not throw: a file that cannot be measured counts as 0 bytes
            // and the job still counts as built.
            const auto size = std::filesystem::file_size(platform::mapPathForRead(exporter->getPath().View()), ec);
            // Capped because m_iByteCount is an int: a file of 3,000,000,000 bytes is reported as
            // 2,147,483,647.
            m_iByteCount = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, INT32_MAX));
        }
        return true;
    } catch (const CKException& e) {
        writeCommLog(COMMLOG_SENDFILE, CString(L"Fail begin error"));
        // A call that could not write the job's file: the failure names the
        // file and why, as a file the program writes itself does.
        if (const int error = std::exchange(fileWriteError(), 0); error != 0 && exporter != nullptr)
            exporter->noteWriteFailure(error);
        // run reads this to choose between Cancelled and Failed. A cancel also skips the error
        // box, as the user asked for it.
        m_bCancelled = e.getType() == CKException::TYPE_CANCELLED;
        // An offline file that could not be written is named, with why.
        const CString failure = m_pSink != nullptr ? m_pSink->getFailure() : CString();
        if (e.getType() != CKException::TYPE_CANCELLED)
            AfxMessageBox(formatString1(IDS_JOB_FAILED, failure.IsEmpty() ? e.getMessage() : failure).GetString(),
                          MB_ICONERROR);
        // The job stays unfinished: a partial file is deleted (an earlier
        // offline file stays as it was), a direct job is never ended, so
        // nothing truncated is downloaded or run.
        if (exporter != nullptr)
            exporter->abandon();
        else if (m_pSink != nullptr)
            m_pSink->close();
        return false;
    }
}

// Writes the job in the order start, header, layer table, start blocks, elements, end blocks. The
// elements go out either as one pass or as a series of areas with an axis move between them. A
// failed library call leaves by exception, so no later block is written after it.
void CKRDLCrunnerbase::process(CKObList* elements, int flag)
{
    // Clears the working lists and counters the measuring pass may have filled, but leaves
    // m_dWorkTotal, which advanceWork still needs.
    resetJobState();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    if (others != nullptr && others->m_iAbsProcess != 0)
        check(RD_wSetAbsProcess(), "RD_wSetAbsProcess");
    check(RD_wStrtProcess(), "RD_wStrtProcess");
    writeJobHeader(elements);
    writeLayerTable(m_pDoc);

    // The areas and their offsets live for this call, however it ends.
    std::vector<CKObList*> areas;
    // Declared after `areas` and so destroyed before it: the lists can still be reached when they
    // are deleted, also when a check throws halfway.
    struct Release {
        std::vector<CKObList*>& areas;
        std::vector<double>& offsets;
        ~Release()
        {
            for (CKObList* a : areas)
                delete a;
            offsets.clear();
        }
    } release{areas, m_AreaOffsets};
    m_AreaOffsets.clear();
    const CKRect work = m_pSettings != nullptr ? m_pSettings->getWorkArea() : noDeviceWorkArea();
    const CKRect box = getOutputBBox(elements, false);
    const bool bothHeads = others != nullptr && others->m_iEnableBothHead != 0;
    const bool sameAreas = others != nullptr && others->m_iSameAreas != 0;
    // Areas are used only when the output is at least as tall as the work area: with a work height
    // of 600, a box of 600 is cut and one of 599 is not. cutIntoAreas stands last because it fills
    // both lists; when it returns false, the job is written in one pass.
    if (!m_bFrameOnly && sameAreas && work.height() <= box.height() && cutIntoAreas(elements, areas, m_AreaOffsets)) {
        for (size_t i = 0; i < areas.size(); ++i) {
            // Each area gets the box of the whole output, not its own. The passes below alternate
            // their direction argument 0, 1, 0, 1 from area to area.
            writeStartBlocks(areas[i], box);
            if (bothHeads)
                visitDoubleHead(areas[i], flag, static_cast<int>(i % 2));
            else
                visitSingleHead(areas[i], flag, static_cast<int>(i % 2));
            // An area without an entry in the offsets counts as having no shift.
            const double d = i < m_AreaOffsets.size() ? m_AreaOffsets[i] : 0.0;
            // Shifts of up to 0.1 either way are not sent: 0.05 is skipped, -250 is moved. The
            // axis speed is set before each move.
            if (std::fabs(d) > 0.1) {
                check(RD_wSetAxisVel(100000), "RD_wSetAxisVel");
                check(RD_wAxisMove(4, d, 0, 2), "RD_wAxisMove");
            }
        }
    } else {
        writeStartBlocks(elements, box);
        // Adding no work still reports, so the progress shows its start value before the first
        // element.
        advanceWork(0.0);
        if (!m_bFrameOnly) {
            if (bothHeads)
                visitDoubleHead(elements, flag, 0);
            else
                visitSingleHead(elements, flag, 0);
        }
    }
    advanceWork(0.0);
    setBlowerOff(true);
    writeEndBlocks();
}

// Adds finished work and maps it onto the caller's progress range. With a range from 10 to 90, a
// total of 200 and 50 done, it reports 10 + 80 * 0.25 = 30. The share is capped at 1, so writing
// more than was measured cannot pass the end; a total of zero is replaced by 1 to avoid the
// division.
void CKRDLCrunnerbase::advanceWork(double work)
{
    m_dWorkDone += work;
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    reportProgress(m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0));
}

void CKRDLCrunnerbase::resetJobState()
{
    m_dWorkDone = 0.0;
    m_Pending.DeleteAll();
    m_Overcut.DeleteAll();
    m_PowerPoints.DeleteAll();
    m_EngraveLines.DeleteAll();
    // Counted afresh for the build, so the warning in run does not add lines that failed during
    // measuring.
    m_iFailedScanLines = 0;
    m_sFirstScanFailure.Empty();
    // The pointer leads into a layer of the document, so it must not outlive the job that set it.
    m_pCutSetting = nullptr;
    m_bBoxCutInProgress = false;
    m_iScanLines = 0;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    m_dMachineHeadSpace = others != nullptr ? others->m_dHeadSpace : 0.0;
}

// None and ConnectFailed count as done only for a preview, which needs no controller. Refused,
// Cancelled and Failed give false in either case.
bool CKRDLCrunnerbase::isJobDone() const
{
    switch (m_outcome) {
    case Outcome::Written:
    case Outcome::Downloaded:
    case Outcome::Started:
        return true;
    case Outcome::None:
    case Outcome::ConnectFailed:
        return isPreviewOn();
    default:
        return false;
    }
}

// Offered by run after a failed download, while the exporter still exists. Dismissing the dialog
// is no error and shows nothing.
void CKRDLCrunnerbase::saveOfflineCopy(CKRdlcJobExporter* exporter)
{
    CFileDialog dialog(FALSE, L".rd", L"File", OFN_OVERWRITEPROMPT, L"File (*.rd)|*.rd|All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK)
        return;
    if (exporter == nullptr || !exporter->copyTo(dialog.GetPathName())) {
        // "Fail to save", with the file and why when the copy said so.
        const CString failure = exporter != nullptr ? exporter->getFailure() : CString();
        // The joined text is a temporary that lives until the end of the statement, so its pointer
        // stays valid for the whole message box.
        AfxMessageBox(failure.IsEmpty() ? L"Fail to save" : (L"Fail to save: " + failure).GetString());
    }
}

// ---- Preparation ----

bool CKRDLCrunnerbase::prepare(CKObList* elements)
{
    // A frame-only run writes no elements, so what they are does not matter to it. Otherwise the
    // first check with something to say gives the message, and slantedGrids is not asked after a
    // hit.
    if (!m_bFrameOnly) {
        CString refused = unwritableElements(elements);
        if (refused.IsEmpty())
            refused = slantedGrids(elements);
        if (!refused.IsEmpty()) {
            AfxMessageBox(refused.GetString(), MB_ICONERROR);
            return false;
        }
    }
    // Comes before measuring because it may lower the job's speeds, and capCutSpeed and
    // capEngraveSpeed read the result.
    if (!collectJobMaxima(elements))
        return false;
    // The speed dividers and their ratios keep 1 and 0: no element pass
    // reads them.
    if (!m_bFrameOnly) {
        // Nothing is written yet: a failure of the measuring pass refuses
        // the run with its message.
        try {
            measureJob(elements, nullptr);
        } catch (const CKException& e) {
            // measureJob clears this flag only when it returns normally. Left set, it would make
            // passCanWrite skip elements silently in the build instead of ending the job.
            m_bMeasuring = false;
            AfxMessageBox(formatString1(IDS_JOB_FAILED, e.getMessage()).GetString(), MB_ICONERROR);
            return false;
        }
    }
    return true;
}

bool CKRDLCrunnerbase::hasElementWriter(CKElement* e)
{
    // Paths are written by the vector output, bitmaps and engraving areas
    // by the scan engraving, dot grids and line grids by the grid output.
    return e != nullptr && e->isElementType(TYPE_PATH | TYPE_BITMAP | TYPE_ENGRAVE_AREA | TYPE_GRID_DOT | TYPE_LGP_GRID);
}

// Walks the elements and their compounds and names what cannot be written; an empty text means
// nothing stands in the way. prepare shows the text, and passCanWrite throws it.
CString CKRDLCrunnerbase::unwritableElements(CKObList* elements)
{
    std::map<CString, int> counts;
    // The map sorts by name, so this list keeps the order in which the kinds were first met.
    std::vector<CString> order;
    // A lambda cannot name itself, so it is passed in as its own first argument to recurse.
    auto walk = [&](auto&& self, CObList* list) -> void {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(list, pos);
            // A skipped compound takes its whole subtree with it, since the walk does not go on to
            // its children.
            if (e == nullptr || e->isElementType(TYPE_SKIPPED))
                continue;
            // A grid is judged as a whole by hasElementWriter, not by its children. A compound
            // without a child list is passed over.
            if (e->isElementType(TYPE_COMPOUND_KINDS) && !e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID)) {
                if (CKObList* children = childrenOf(e))
                    self(self, children);
                continue;
            }
            if (hasElementWriter(e))
                continue;
            CString kind = e->isElementType(TYPE_PATH)          ? L"path"
                           : e->isElementType(TYPE_BITMAP)      ? L"bitmap"
                           : e->isElementType(TYPE_ENGRAVE_AREA) ? L"engraving area"
                           : e->isElementType(TYPE_GRID_DOT)    ? L"dot grid"
                           : e->isElementType(TYPE_LGP_GRID)    ? L"line grid"
                                                                : L"element";
            if (counts[kind]++ == 0)
                order.push_back(kind);
        }
    };
    if (elements != nullptr)
        walk(walk, elements);
    CString text;
    if (order.empty())
        return text;
    text = L"The RD job cannot be written: there is no RD writer yet for ";
    for (size_t i = 0; i < order.size(); ++i) {
        CString part;
        // The separator starts with the second kind, so three elements of one kind read "3
        // element(s)" and the full stop follows at the end.
        part.Format(L"%s%d %s(s)", i == 0 ? L"" : L", ", counts[order[i]], order[i].GetString());
        text += part;
    }
    text += L".";
    return text;
}

// The result points into the palette's own layer, so a change made through it changes the
// document. Null when the document, its palette or the element's colour is missing.
CKCutSetting* CKRDLCrunnerbase::cutLayerOf(CKElement* e) const
{
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(e->getColorIndex()) : nullptr;
    return layer != nullptr ? &layer->m_CutSetting : nullptr;
}

// Gathers the highest speeds and energies of the job's layers, then compares the two working
// speeds with the device's limits. Returns false only when the user declines to have one lowered.
bool CKRDLCrunnerbase::collectJobMaxima(CKObList* elements)
{
    CKDevice* device = getDevice();
    if (device != nullptr && device->getMotionPara() != nullptr)
        m_maxima.backSpeed = device->getMotionPara()->m_dNoloadSpeed;
    m_bCutSpeedLowered = m_bEngraveSpeedLowered = false;
    const float m = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    auto engraving = [&](CKEngraveSetting* s) {
        if (s == nullptr)
            return;
        if (s->m_bOneDirectionEngrave != 0)
            m_maxima.backSpeed = std::max(m_maxima.backSpeed, s->m_dOneDirBackSpeedS);
        m_maxima.engraveSpeed = std::max(m_maxima.engraveSpeed, s->m_dWorkSpeedS);
        m_maxima.engraveEnergy = std::max(m_maxima.engraveEnergy, s->getEnergy(m, 1));
        // The cut around an engraving is made at cutting speed, so it raises the cut maxima even
        // in a job without a single path.
        if (s->m_bCutBBox != 0) {
            m_maxima.cutSpeed = std::max(m_maxima.cutSpeed, s->m_dCutBboxSpeedS);
            m_maxima.cutEnergy = std::max(m_maxima.cutEnergy, s->getCutBBoxEnergy(m, 1));
        }
    };
    // `displayed` selects the flag that lets a layer count: elements inside compounds go by
    // m_bDisplayIncluded, those at the top level by m_bCutIncluded.
    auto cutLayer = [&](CKElement* e, bool displayed) {
        CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(e->getColorIndex()) : nullptr;
        if (layer == nullptr || (displayed ? layer->m_bDisplayIncluded : layer->m_bCutIncluded) == 0)
            return;
        m_maxima.cutSpeed = std::max(m_maxima.cutSpeed, layer->m_CutSetting.m_dCuttingSpeedS);
        m_maxima.cutEnergy = std::max(m_maxima.cutEnergy, clampEnergy(layer->m_CutSetting.m_fEnergy, m, 1, device));
    };
    // The children of a compound: every non-compound element's cut layer.
    auto collectCutMaxima = [&](auto&& self, CObList* list) -> void {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(list, pos);
            if (e == nullptr || e->isElementType(TYPE_SKIPPED))
                continue;
            if (e->isElementType(TYPE_ANY_COMPOUND)) {
                if (CKObList* children = childrenOf(e))
                    self(self, children);
            } else {
                cutLayer(e, true);
            }
        }
    };
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(elements, pos);
            if (e == nullptr)
                continue;
            if (e->isElementType(TYPE_BITMAP)) {
                engraving(m_pDoc != nullptr && m_pDoc->getBmpPalette() != nullptr
                              ? m_pDoc->getBmpPalette()->getEngraveSetting(e->getColorIndex())
                              : nullptr);
            } else if (e->isElementType(TYPE_ENGRAVE_AREA)) {
                engraving(m_pDoc != nullptr && m_pDoc->getEngravingPalette() != nullptr
                              ? m_pDoc->getEngravingPalette()->getEngraveSetting(e->getColorIndex())
                              : nullptr);
            } else if (e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID)) {
                // Tested ahead of the compound kinds, so a grid contributes its engraving layer
                // and not the cut layers of its children.
                if (CKEngraveSetting* grid = gridEngraveSetting(e))
                    engraving(grid);
            } else if (e->isElementType(TYPE_COMPOUND_KINDS)) {
                if (CKObList* children = childrenOf(e))
                    collectCutMaxima(collectCutMaxima, children);
            } else if (e->isGraphicElement()) {
                cutLayer(e, false);
            }
        }
    }
    // No limits are checked without a device or for the generic family; both lowered flags then
    // stay false and the caps change nothing.
    if (device == nullptr || device->isGenericFamily())
        return true;
    const bool debug = m_pSettings != nullptr && m_pSettings->isDebugMode();
    // Compares speeds times 60, rounded to whole numbers, so a difference lost in rounding raises
    // no question. With a limit of 100 (6000), a speed of 100.005 passes, while 101 (6060) is
    // asked about. A yes lowers the job's maximum to the limit; a no refuses the run.
    auto ask = [](double& speed, double limit, UINT question, bool& lowered) {
        const int job = static_cast<int>(speed * 60.0 + 0.5);
        if (static_cast<int>(limit * 60.0 + 0.5) >= job)
            return true;
        CString text;
        text.Format(question, job);
        if (AfxMessageBox(text.GetString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        speed = limit;
        lowered = true;
        return true;
    };
    // The cut speed is asked about first; after a no, the engraving question does not appear.
    if (!ask(m_maxima.cutSpeed, device->getMaxCutSpeed(debug), IDS_CUT_SPEED_OUT_OF_RANGE, m_bCutSpeedLowered))
        return false;
    return ask(m_maxima.engraveSpeed, device->getMaxEngraveSpeed(), IDS_ENGRAVE_SPEED_OUT_OF_RANGE,
               m_bEngraveSpeedLowered);
}

// Limits a layer's speed only when the user agreed to the lowering. With the maximum lowered to
// 100, a layer of 150 gives 100 and one of 80 keeps 80.
double CKRDLCrunnerbase::capCutSpeed(double speed) const
{
    return m_bCutSpeedLowered ? std::min(speed, m_maxima.cutSpeed) : speed;
}

double CKRDLCrunnerbase::capEngraveSpeed(double speed) const
{
    return m_bEngraveSpeedLowered ? std::min(speed, m_maxima.engraveSpeed) : speed;
}

// Runs the elements through the same visits as the build, but with m_bMeasuring set, to find the
// total that advanceWork divides by. The total restarts at zero, so repeated runs do not add up.
void CKRDLCrunnerbase::measureJob(CKObList* elements, CKTransformer* t)
{
    m_dWorkTotal = 0.0;
    m_bMeasuring = true;
    BorrowedList bitmaps;
    BorrowedList areas;
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(elements, pos);
            if (e == nullptr)
                continue;
            // Layers set to engrave as a compound are collected and passed as a group, because
            // visiting their elements singly would measure separate engravings.
            if (e->isElementType(TYPE_BITMAP) && m_pSettings != nullptr && m_pSettings->m_bBmpCompound)
                bitmaps.AddTail(e);
            else if (e->isElementType(TYPE_ENGRAVE_AREA) && m_pSettings != nullptr && m_pSettings->m_bEngraveCompound)
                areas.AddTail(e);
            else
                e->visit(this, t);
        }
    }
    // The layer groups are measured by the element writers' passes.
    if (!bitmaps.IsEmpty())
        visitSingleHead(&bitmaps, 0, 0);
    if (!areas.IsEmpty())
        visitSingleHead(&areas, 0, 0);
    m_bMeasuring = false;
}

// ---- Element-pass slots: the base writes no element ----

bool CKRDLCrunnerbase::passCanWrite(CKObList* elements)
{
    // Nothing to write is no error: the pass simply has nothing to do.
    if (elements == nullptr || elements->IsEmpty())
        return false;
    // Every kind without a writer was refused by prepare; one that still
    // arrives here ends the job rather than being left out silently.
    const CString refused = unwritableElements(elements);
    if (refused.IsEmpty())
        return true;
    // Measuring writes nothing, so the pass is skipped here; in the build the same finding throws,
    // and buildJob abandons the job.
    if (m_bMeasuring)
        return false;
    throw CKException(refused);
}

// Paths and the remaining kinds are visited at once, in list order. Bitmaps and engraving areas go
// through their head-offset visits with a list to collect into, and their groups are engraved
// after the loop, bitmaps before areas. measureJob uses the same pass for its groups.
void CKRDLCrunnerbase::visitSingleHead(CKObList* elements, int flag, int direction)
{
    (void)flag;
    (void)direction;
    if (!passCanWrite(elements))
        return;
    BorrowedList bitmaps;
    BorrowedList areas;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(elements, pos);
        if (e == nullptr)
            continue;
        if (e->isElementType(TYPE_BITMAP)) {
            visitBitmapWithHeadOffset(e, nullptr, bitmaps);
        } else if (e->isElementType(TYPE_ENGRAVE_AREA)) {
            visitAreaWithHeadOffset(e, nullptr, areas);
        } else if (e->isElementType(TYPE_PATH_TREE)) {
            visitCutWithHeadOffset(e, nullptr);
        } else {
            // These elements name no heads of their own, so both are set to 4, which the preview
            // draws as both heads. This also replaces what the last path's layer left behind.
            m_iHeadType = 4;
            m_iSubHeadType = 4;
            m_rcElementBox = e->getBBox();
            e->visit(this, nullptr);
        }
    }
    engraveBitmapGroups(&bitmaps, nullptr, nullptr);
    engraveAreaGroups(&areas, nullptr);
}

// Opens compounds down to their paths, passing the combined transform along, and shifts the paths
// that only the second head cuts. The shift is decided for each path, since paths within one
// compound can lie on different layers.
void CKRDLCrunnerbase::visitCutWithHeadOffset(CKElement* e, CKTransformer* t)
{
    if (e->isElementType(TYPE_OPENED_KINDS)) {
        auto* compound = dynamic_cast<CKCompound*>(e);
        CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (children == nullptr)
            return;
        // `combined` may point into this object, so it has to live until the loop is done; each
        // level of the recursion has its own.
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            CKElement* child = elementAt(children, pos);
            if (child != nullptr)
                visitCutWithHeadOffset(child, combined);
        }
        return;
    }
    if (!e->isElementType(TYPE_PATH)) {
        e->visit(this, t);
        return;
    }
    CKCutSetting* layer = cutLayerOf(e);
    // Every path's layer names the heads that cut it and their distance
    // (the preview draws the second head's track that far to the right).
    if (layer != nullptr) {
        // A path without a layer leaves these as the element before it set them.
        m_iHeadType = layer->m_iHeadType;
        m_iSubHeadType = layer->m_iSubHeadType;
        m_dHeadDistance = layer->m_dHeadsDis;
    }
    // Only the second head works for head type 2, or for type 4 with sub type 2. False without a
    // layer, so the lines below may use `layer` unchecked.
    const bool secondOnly =
        layer != nullptr && (layer->m_iHeadType == 2 || (layer->m_iHeadType == 4 && layer->m_iSubHeadType == 2));
    if (!secondOnly) {
        e->visit(this, t);
        return;
    }
    // A copy, because the caller's transform is shared by the other children of the compound and
    // must not gather the shift.
    CKTransformer moved = t != nullptr ? *t : CKTransformer();
    // The second head stands to the right of the first, so the path is moved left by that
    // distance. With no other transform and a distance of 50, a point at x = 120 is written at 70,
    // which brings the second head to 120. The Y distance counts only for layers that use the pen.
    moved.move(-layer->m_dHeadsDis, layer->m_bUsePen != 0 ? -layer->m_dHeadsDisY : 0.0);
    e->visit(this, &moved);
}

// Does nothing in the base and reads neither argument, so both may be null here.
void CKRDLCrunnerbase::beginLayer(CKEngraveSetting* layer, CKDevice* device)
{
    (void)layer;
    (void)device;
}

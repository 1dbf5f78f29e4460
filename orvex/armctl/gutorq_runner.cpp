// The GU-TORQ job compiler: its run with the numbered files of the grid
// cells, the strip and two-head layouts, the feed and the hold output.
#include "orvex/armctl/gutorq_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/jobs/strip_partition.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>
#include <cmath>

namespace {

// The values of a device without a model record.
const CKTWYAdvancedSetting& defaults()
{
    static const CKTWYAdvancedSetting record;
    return record;
}

// Takes the work area from the device first, then from the settings, then the fixed fallback, so
// the callers get one even with neither at hand.
CKRect workAreaOf(const CKDevice* device, const CKSetting* settings)
{
    if (device != nullptr)
        return device->getWorkArea();
    if (settings != nullptr)
        return settings->getWorkArea();
    return noDeviceWorkArea();
}

// A list that lets its elements go without deleting them.
struct Borrowed : CKObList {
    // This runs before the base destructor, which then finds an empty list and has nothing to
    // delete.
    ~Borrowed() override { RemoveAll(); }
};

} // namespace

CKArmGUTORQJobRunner::CKArmGUTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                           CKSetting* settings, CKProgress* progress)
    : CKArmTwoHeadRunner(doc, jobName, sink, settings, progress, CKTwoHeadPairing::RULE_GU_TORQ)
{
    // The cast gives null for a device with another kind of advanced setting, and the methods then
    // work with the default record.
    m_pAdvanced = getDevice() != nullptr ? dynamic_cast<CKTWYAdvancedSetting*>(getDevice()->getAdvancedSetting())
                                         : nullptr;
    m_dHeadDistance = -1.0;
    m_iHeadType = 0;
    // During construction this reaches the version of this class, even for an object of a derived
    // class; a derived class with its own version calls it again in its own constructor.
    initModelOutputs();
}

CKArmGUTORQJobRunner::~CKArmGUTORQJobRunner() = default;

void CKArmGUTORQJobRunner::useDevice(CKDevice* device)
{
    CKArmTwoHeadRunner::useDevice(device);
    // The setting must be replaced before the outputs are initialised, because the state of output
    // bit 1 at rest depends on its polarity.
    m_pAdvanced = device != nullptr ? dynamic_cast<CKTWYAdvancedSetting*>(device->getAdvancedSetting()) : nullptr;
    initModelOutputs();
}

void CKArmGUTORQJobRunner::initModelOutputs()
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    setOutputBit1(0, a.m_iBackDownHigh);
}

// ---- Outputs ----

void CKArmGUTORQJobRunner::setOutputBit0(int on)
{
    // Values other than 0 and 1 leave the bit as it is.
    if (on == 1)
        m_uFlagWord |= ARM_FLAG_OUTPUT0;
    else if (on == 0)
        m_uFlagWord &= ~ARM_FLAG_OUTPUT0;
}

void CKArmGUTORQJobRunner::setOutputBit1(int level, int polarity)
{
    // The bit is set when level and polarity agree: level 1 with polarity 1, or level 0 with
    // polarity 0. With polarity 0 a set bit therefore means level 0.
    if ((level != 0) == (polarity != 0))
        m_uFlagWord |= ARM_FLAG_OUTPUT1;
    else
        m_uFlagWord &= ~ARM_FLAG_OUTPUT1;
}

int CKArmGUTORQJobRunner::outputBit1Level(int polarity) const
{
    const bool set = (m_uFlagWord & ARM_FLAG_OUTPUT1) != 0;
    // The inverse of setOutputBit1: it turns the stored bit back into the level under the same
    // polarity, so the two must change together.
    return set ? (polarity != 0 ? 1 : 0) : (polarity == 0 ? 1 : 0);
}

void CKArmGUTORQJobRunner::switchOutputBit1(double speed, DWORD ms, int level, int polarity)
{
    // The comparison is between levels and not raw bits, so a call that changes nothing writes no
    // dwell under either polarity.
    if (outputBit1Level(polarity) == (level != 0 ? 1 : 0))
        return;
    setOutputBit1(level, polarity);
    if (ms != 0)
        writeDwell(ms, 0, speed);
}

void CKArmGUTORQJobRunner::switchHold(bool on)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    switchOutputBit1(idleSpeed(), static_cast<DWORD>(std::max(a.m_iPumpDelayTime, 0)), on ? 1 : 0, a.m_iBackDownHigh);
}

void CKArmGUTORQJobRunner::feedMaterial(double d)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // The material is free only while it is fed: release the hold, set output bit 0, move, clear
    // it, hold again. Each hold change brings the pump delay with it, so the move starts after the
    // release has taken effect.
    switchHold(false);
    if (a.m_iLightOutSend != 0) {
        switchOutputBit2(false, 500);
        // The feed move carries the laser bits; the next dwell clears them.
        flagWordFor(true);
    }
    setOutputBit0(1);
    feedMove(d);
    setOutputBit0(0);
    switchHold(true);
}

void CKArmGUTORQJobRunner::feedMove(double d)
{
    const CKMotorSetting* y = motorOf(CKDevice::AXIS_Y);
    const CKMotorSetting* u = motorOf(CKDevice::AXIS_U);
    // The feed runs on Z but is limited by the slower of Y and U. A missing motor counts as speed
    // 100 and acceleration 3000, so Y at 80 without a U motor gives 80.
    const double top = std::min(y != nullptr ? y->m_dRunSpeed : 100.0, u != nullptr ? u->m_dRunSpeed : 100.0);
    const double accel = std::min(y != nullptr ? y->m_iShiftAccel : 3000, u != nullptr ? u->m_iShiftAccel : 3000);
    moveZBy(d, zPulsesPerMm(), top, m_dLowestSpeed, accel);
}

double CKArmGUTORQJobRunner::zPulsesPerMm() const
{
    return getDevice() != nullptr ? getDevice()->getPulsesPerMm(CKDevice::AXIS_Z) : 0.0;
}

// ---- Start of the job ----

void CKArmGUTORQJobRunner::writeStartSteps(CKTransformer* t, CKObList* elements)
{
    CKDevice* device = getDevice();
    const CKControlPara* control = device != nullptr ? device->getControlPara() : nullptr;
    // The control time is in seconds and is turned into milliseconds for the dwell.
    if (control != nullptr && control->m_iControl != 0 && control->m_iControlType == 0)
        switchControlOutput(true, idleSpeed(), static_cast<DWORD>(control->m_fControlTime * 1000.0));
    // The centre move comes before the fan is switched on and before the border is traced.
    if (m_pSettings != nullptr && m_pSettings->m_iCenterPtPosition != 0)
        moveToBoxCentre(elements, t);
    if (device != nullptr && device->getFanControl() != 0)
        switchFan(true, static_cast<DWORD>(device->getFanDelay()));
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    const bool cutOffMode = isGTorq() && a.m_iCutModel != 0;
    // The border is traced only for a real job that is neither divided by m_iLargerPIC nor a
    // cut-off, as a drawing fed through in strips does not lie on the work area as a whole.
    if (!isPreviewOn() && a.m_iLargerPIC == 0 && !cutOffMode && tracesBorder())
        traceBorder(elements, t);
}

// ---- The run ----

CString CKArmGUTORQJobRunner::documentName() const
{
    if (m_pDoc == nullptr || m_pDoc->GetPathName().IsEmpty())
        return m_sJobName;
    const std::wstring path = m_pDoc->GetPathName().GetString();
    const size_t slash = path.find_last_of(L"/\\");
    // Keeps the extension: a document at jobs/plate.dxf gives plate.dxf, and its numbered jobs are
    // then called plate.dxf0, plate.dxf1 and so on.
    return CString(slash == std::wstring::npos ? path.c_str() : path.c_str() + slash + 1);
}

bool CKArmGUTORQJobRunner::selectsCells() const
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Here the value 2 asks for repeated copies, which the layouts handle, so only 1 divides into
    // cells. For the G-TORQ any value but 0 does.
    return isGTorq() ? a.m_iDivideFileType != 0 : a.m_iDivideFileType == 1;
}

std::wstring CKArmGUTORQJobRunner::numberedFilePath(const std::wstring& path, const std::wstring& docName, int index)
{
    const size_t slash = path.find_last_of(L"/\\");
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of(L'.');
    // A dot that belongs to a folder name, as in v1.2/job, must not count as the start of an
    // extension.
    const bool hasExtension = dot != std::wstring::npos && dot >= nameStart;
    const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
    std::wstring folder;
    std::wstring base;
    if (slash != std::wstring::npos) {
        folder = path.substr(0, slash + 1);
        // With index 3, out/job.nc becomes out/job3.nc.
        base = path.substr(nameStart, (hasExtension ? dot : path.size()) - nameStart);
    } else {
        // A path without a separator is taken as the folder itself: out with document name plate
        // and index 3 gives out/plate3.
        folder = path + L"/";
        base = docName;
    }
    return folder + base + std::to_wstring(index) + extension;
}

bool CKArmGUTORQJobRunner::confirmLeftOut(int count)
{
    // A preview goes on without asking, since nothing is cut.
    if (count <= 0 || isPreviewOn())
        return true;
    CString text;
    text.Format(L"%d element(s) lie outside every cell of the grid or are too large for the work area and "
                L"will not be cut. Go on without them?",
                count);
    return AfxMessageBox(text.GetString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CKArmGUTORQJobRunner::runNumberedFiles(double firstPercent, double lastPercent, const wchar_t* path,
                                            CObList& source)
{
    CKCellGrid grid;
    grid.workArea = workAreaOf(getDevice(), m_pSettings);
    if (m_pSettings != nullptr) {
        grid.cellWidth = m_pSettings->m_iDRectWidth;
        grid.cellHeight = m_pSettings->m_iDRectHeight;
        grid.direction = m_pSettings->m_iDDirection;
    }
    CObList cells;
    // Elements that find a cell leave the source list, so what remains in it afterwards is the
    // number left out.
    CKStripPartition::divideIntoCells(grid, source, true, cells);
    // The cells hold elements of the document. The guard detaches them on each way out, including
    // a declined question and an exception, and is declared after the list so that it runs before
    // the list is destroyed.
    struct Detach {
        CObList& cells;
        ~Detach() { CKStripPartition::detachCells(cells); }
    } detach{cells};
    if (cells.IsEmpty() || !confirmLeftOut(static_cast<int>(source.GetCount())))
        return;
    const CString docName = documentName();
    // The list was just checked for being empty, so the division is by at least 1. From 0 to 100
    // percent with 4 cells each file gets 25.
    const double step = (lastPercent - firstPercent) / static_cast<double>(cells.GetCount());
    double position = firstPercent;
    int index = 0;
    for (POSITION pos = cells.GetHeadPosition(); pos != nullptr; ++index) {
        CObject* cell = cells.GetNext(pos);
        NumberedFile file;
        file.jobName.Format(L"%s%d", docName.GetString(), index);
        file.path = numberedFilePath(path, docName.GetString(), index);
        m_sJobName = file.jobName;
        // The cell stays in the cells list for the guard, so this one-element list must not delete
        // it when the file is finished.
        Borrowed one;
        one.AddTail(cell);
        // A file that fails does not stop the loop; its result is recorded, and run reports
        // success only if each one was done.
        file.done = runElements(position, position + step, file.path.c_str(), &one, true);
        file.length = getJobLength();
        m_numbered.push_back(file);
        sleepMs(NUMBERED_FILE_PAUSE_MS);
        position += step;
    }
}

void CKArmGUTORQJobRunner::run(double firstPercent, double lastPercent, const wchar_t* path)
{
    m_numbered.clear();
    m_bJobDone = false;
    Borrowed source;
    collectRunElements(source);
    if (m_pDoc != nullptr) {
        CKRootCompound* root = m_pDoc->getRootCompound();
        // Checks the document itself and not the collected list, so the message appears for an
        // empty drawing and not for an empty selection.
        if (root == nullptr || root->getChildElementList() == nullptr || root->getChildElementList()->IsEmpty()) {
            armjob::tellEmptyDrawing();
            return;
        }
    }
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Numbered files need a path to derive their names from, so a fast preview or a missing path
    // goes through the single-job branch even in multi-file mode.
    const bool toFile = !m_bFastPreview && path != nullptr && *path != L'\0';
    if (a.m_iMultiFileMode != 0 && toFile) {
        runNumberedFiles(firstPercent, lastPercent, path, source);
        // all_of is true for an empty range, so a run that wrote no file has to be ruled out
        // separately.
        m_bJobDone = !m_numbered.empty() &&
                     std::all_of(m_numbered.begin(), m_numbered.end(), [](const NumberedFile& f) { return f.done; });
        return;
    }

    CObList list;
    int leftOut = 0;
    // A job of the selection alone is not divided; its elements go into one compound like those of
    // an undivided drawing.
    if (selectsCells() && !m_bSelectedOnly) {
        CKCellGrid grid;
        grid.workArea = workAreaOf(getDevice(), m_pSettings);
        if (m_pSettings != nullptr) {
            grid.cellWidth = m_pSettings->m_iDRectWidth;
            grid.cellHeight = m_pSettings->m_iDRectHeight;
            grid.direction = m_pSettings->m_iDDirection;
        }
        CKStripPartition::divideIntoCells(grid, source, !isPreviewOn(), list);
        leftOut = static_cast<int>(source.GetCount());
    } else if (!source.IsEmpty()) {
        auto* compound = new CKCompound();
        for (POSITION pos = source.GetHeadPosition(); pos != nullptr;)
            compound->addChildElement(static_cast<CKElement*>(source.GetNext(pos)));
        list.AddTail(compound);
    }
    // Both branches fill the list with compounds around elements of the document, which must be
    // detached before the list goes, also when the user declines below.
    struct Detach {
        CObList& list;
        ~Detach() { CKStripPartition::detachCells(list); }
    } detach{list};
    // The same condition by which writeElements picks its layout, so the elements counted as unfit
    // belong to the layout that will be used.
    const bool twoHead = !isGTorq() && a.m_iAutoCal != 0;
    if (usesStrips(&list, twoHead))
        leftOut += CKStripPartition::countUnfitForStrips(&list, workAreaOf(getDevice(), m_pSettings));
    // Elements outside the cells and elements too large for a strip are added up first, so the
    // user is asked once.
    if (!confirmLeftOut(leftOut))
        return;
    // runElements takes a CKObList, so the compounds are passed in a second list that merely
    // borrows them. It is destroyed before the guard above runs.
    Borrowed jobList;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        jobList.AddTail(list.GetNext(pos));
    runElements(firstPercent, lastPercent, path, &jobList, true);
}

// ---- Layouts ----

bool CKArmGUTORQJobRunner::usesStrips(CObList* elements, bool twoHead) const
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // With two heads the height alone decides; with one head m_iLargerPIC must allow strips as
    // well.
    if (!twoHead && a.m_iLargerPIC == 0)
        return false;
    const CKRect area = workAreaOf(getDevice(), m_pSettings);
    // A drawing exactly as high as the work area already goes in strips: with an area of 600, a
    // height of 600 is divided and 599 is not.
    return !(area.height() > CKStripPartition::unionBoundingBox(elements).height());
}

double CKArmGUTORQJobRunner::workWidth() const { return workAreaOf(getDevice(), m_pSettings).width(); }

void CKArmGUTORQJobRunner::writeElements(CKObList* elements, bool flag)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Laying out strips and feeding both move m_ptStart. The old value is put back on success and
    // on failure, so the next job, such as the next numbered file, starts from the same point.
    const CKPoint start = m_ptStart;
    try {
        if (!isGTorq() && a.m_iAutoCal != 0)
            twoHeadLayout(elements, flag);
        else
            stripLayout(elements, flag);
    } catch (...) {
        // A cancel or a failure leaves no strips behind; the job ends
        // without its end.
        clearStrips();
        m_feeds.clear();
        m_ptStart = start;
        throw;
    }
    m_ptStart = start;
}

void CKArmGUTORQJobRunner::setStartByPositionType()
{
    CKDevice* device = getDevice();
    const CKRect area = workAreaOf(device, m_pSettings);
    // The corners are built from the width and height of the work area, not from its edges.
    // Without a device, or for other values, the start is 0, 0.
    switch (device != nullptr ? device->getStartPositionType() : 0) {
    case 1:
        m_ptCurrent = CKPoint(area.width(), 0.0);
        break;
    case 2:
        m_ptCurrent = CKPoint(0.0, area.height());
        break;
    case 3:
        m_ptCurrent = CKPoint(area.width(), area.height());
        break;
    default:
        m_ptCurrent = CKPoint(0.0, 0.0);
        break;
    }
}

bool CKArmGUTORQJobRunner::layOutStrips(CKObList* elements, bool useStrips, int copies)
{
    clearStrips();
    m_feeds.clear();
    m_dFedSoFar = 0.0;
    if (!useStrips) {
        // Works on duplicates, so clearing the strips leaves the source untouched. Two elements A
        // and B with 3 copies give A B A B A B.
        for (int i = 0; i < copies; ++i) {
            for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
                if (auto* e = static_cast<CKElement*>(elements->GetNext(pos))) {
                    if (CKElement* twin = e->duplicate())
                        m_pStrips->AddTail(twin);
                }
            }
        }
        return true;
    }
    // Strips do not use the copy count; the drawing is divided once, and m_feeds receives the feed
    // lengths that feedAfterStrip looks up by strip index.
    CKStripPartition::divideIntoStrips(elements, workAreaOf(getDevice(), m_pSettings), *m_pStrips, m_feeds);
    if (m_pStrips->IsEmpty())
        return false;
    const CKRect W = workAreaOf(getDevice(), m_pSettings);
    const CKRect B = CKStripPartition::boxOf(static_cast<CKElement*>(m_pStrips->GetHead()));
    // The first window's bottom (the drawing's bottom) is the line that
    // lies on the physical place reached: every strip's window then lies
    // on the work area after its feeds. It is the first strip's bottom
    // unless the drawing's lowest element is never cut.
    const double bottom = CKStripPartition::unionBoundingBox(elements).bottom;
    // A drawing that begins above the bottom of the work area is not travelled to. The head goes
    // to the lower left corner of the area, and that place is then given the drawing's bottom as
    // its y.
    const bool inside = bottom <= W.bottom;
    const CKPoint target = inside ? CKPoint(B.left, bottom) : CKPoint(W.left, W.bottom);
    travelTo(target, idleSpeed(), m_dLowestSpeed);
    // Changes the coordinate without a move. With the area at 0, 0 and the drawing's bottom at 50,
    // the head stands at 0, 0 but counts as being at 0, 50, and so does the start point.
    m_ptCurrent = CKPoint(target.x, bottom);
    m_ptStart = W.bottom < bottom ? m_ptCurrent : CKPoint(W.left, W.bottom);
    m_dFirstBottom = bottom;
    return true;
}

void CKArmGUTORQJobRunner::feedAfterStrip(size_t index)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // A strip without a recorded feed counts as 0. The G-TORQ then skips the step, while the
    // others still feed the correction m_dRePairH.
    const double f = index < m_feeds.size() ? m_feeds[index] : 0.0;
    if (isGTorq() && std::fabs(f) <= 1e-8)
        return;
    // The head goes to the edge the feed is measured from before the
    // material moves, so the next strip is cut where its window lies.
    travelTo(CKPoint(m_ptCurrent.x, m_dFirstBottom - m_dFedSoFar), idleSpeed(), m_dLowestSpeed);
    // The correction is fed but left out of the bookkeeping: with a feed of 200 and a correction
    // of 0.5 the material moves 200.5, while the coordinates shift by 200.
    feedMaterial(f + a.m_dRePairH);
    m_dFedSoFar += f;
    // The current and the start point shift together, so their distance from each other stays the
    // same across a feed.
    m_ptCurrent.y -= f;
    m_ptStart.y -= f;
}

void CKArmGUTORQJobRunner::endTravel(bool useStrips)
{
    if (!useStrips) {
        travelTo(m_ptStart, idleSpeed(), m_dLowestSpeed);
        return;
    }
    CKDevice* device = getDevice();
    const CKRect W = workAreaOf(device, m_pSettings);
    const CKPoint s = m_ptStart;
    CKPoint to;
    // The start point has been shifted with the feeds, so the corner is worked out from it: types
    // 1 and 3 add the width, type 1 and the default take off the height. With an area 1000 by 600,
    // a start of 0, 50 and the default type, the travel goes to 0, -550.
    switch (device != nullptr ? device->getStartPositionType() : 0) {
    case 1:
        to = CKPoint(W.width() + s.x, s.y - W.height());
        break;
    case 2:
        to = s;
        break;
    case 3:
        to = CKPoint(W.width() + s.x, s.y);
        break;
    default:
        to = CKPoint(s.x, s.y - W.height());
        break;
    }
    travelTo(to, idleSpeed(), m_dLowestSpeed);
}

void CKArmGUTORQJobRunner::stripLayout(CKObList* elements, bool feedFlag)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    CKDevice* device = getDevice();
    const CKMotionPara* motion = device != nullptr ? device->getMotionPara() : nullptr;
    if (isGTorq())
        setStartByPositionType();
    writeStartCut();
    // The material is held before the first move and released only by the feeds between strips.
    switchHold(true);
    if (motion != nullptr && motion->m_iCompensate != 0)
        moveOffToCentre();
    writeStartSteps(nullptr, elements);
    clearStrips();
    m_feeds.clear();
    const bool useStrips = usesStrips(elements, false);
    if (!isGTorq() && a.m_iRihgtBack != 0) {
        m_pairing.currentU = a.m_dMinDistance;
        m_pairing.headDistance = a.m_dMinDistance;
        writeAdjustHead(m_iHeadType, a.m_dMinDistance, a.m_dMinDistance);
    }
    // Repeats exist only for file type 2 and number at least 1, so a count of 0 or less still cuts
    // the drawing once.
    const int copies = !isGTorq() && a.m_iDivideFileType == 2 ? std::max(a.m_iContinuCount, 1) : 1;
    if (!layOutStrips(elements, useStrips, copies))
        return;

    int repetitions = copies;
    bool serpentine = true;
    size_t index = 0;
    // The index advances even for entries skipped below, which keeps it in step with m_feeds.
    for (POSITION pos = m_pStrips->GetHeadPosition(); pos != nullptr; ++index) {
        auto* compound = dynamic_cast<CKCompound*>(static_cast<CKElement*>(m_pStrips->GetNext(pos)));
        if (compound == nullptr)
            continue;
        CKObList* children = compound->getChildElementList();
        if (useStrips && children != nullptr) {
            // Each strip is ordered from where the head now stands, and the direction flips after
            // each one, so the head need not return empty across the sheet.
            CKStripPartition::orderSerpentine(serpentine, *children, m_ptCurrent.x);
            serpentine = !serpentine;
        }
        if (children != nullptr) {
            for (POSITION c = children->GetHeadPosition(); c != nullptr;)
                writeBodyElement(static_cast<CKElement*>(children->GetNext(c)), compound->getTransformer());
        }
        // Without the feed flag the compounds follow one another with neither feeds nor pauses.
        if (!feedFlag)
            continue;
        if (useStrips) {
            feedAfterStrip(index);
        } else if (isGTorq()) {
            feedMaterial(a.m_dSendDist);
        } else {
            const double d = a.m_dSendDist + a.m_dRePairH;
            // A total of 0.001 mm or less is not fed, which also leaves out the release and
            // renewal of the hold.
            if (std::fabs(d) > 0.001)
                feedMaterial(d);
            // With one compound and 3 copies the counter reads 2, 1 and 0 after the cuts, so a
            // pause follows the first two and none the last.
            if (--repetitions > 0 && a.m_iDivideFileType == 2)
                writeDwell(a.m_iFileDelay, 0, idleSpeed());
        }
    }
    if (isGTorq())
        fanOffAtEnd();
    endTravel(useStrips);
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, idleSpeed());
    clearStrips();
    m_feeds.clear();
}

void CKArmGUTORQJobRunner::twoHeadLayout(CKObList* elements, bool feedFlag)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    // A local record and not the shared constant defaults, because this layout writes m_iLargerPIC
    // back into the setting.
    CKTWYAdvancedSetting fallback;
    CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : fallback;
    CKDevice* device = getDevice();
    const CKMotionPara* motion = device != nullptr ? device->getMotionPara() : nullptr;
    setStartByPositionType();
    m_pairing.tolerance = a.m_dDegree;
    m_dMinHeadDistance = a.m_dMinDistance;
    m_pairing.minDistance = a.m_dMinDistance;
    writeStartCut();
    switchHold(true);
    if (motion != nullptr && motion->m_iCompensate != 0)
        moveOffToCentre();
    writeStartSteps(nullptr, elements);
    // The pairing starts from both heads standing at their minimum distance, and the same distance
    // is restored on the U axis at the end of the job.
    m_pairing.currentU = a.m_dMinDistance;
    m_pairing.headDistance = a.m_dMinDistance;
    setHeadMode(4, 4);

    clearStrips();
    m_feeds.clear();
    const bool useStrips = usesStrips(elements, true);
    // The decision is kept in the device's setting.
    a.m_iLargerPIC = useStrips ? 1 : 0;
    if (a.m_iRihgtBack != 0) {
        writeAdjustHead(m_iHeadType, m_pairing.currentU, a.m_dMinDistance);
        m_pairing.headDistance = a.m_dMinDistance;
    }
    const int copies = a.m_iDivideFileType == 2 ? std::max(a.m_iContinuCount, 1) : 1;
    if (!layOutStrips(elements, useStrips, copies))
        return;

    const int positionType = device != nullptr ? device->getStartPositionType() : 0;
    // With strips, or with a start corner at the far side in y (types 2 and 3), pairing begins in
    // the bottom-first order; strips then reverse it each time.
    bool bottomFirst = useStrips || positionType > 1;
    int repetitions = copies;
    size_t index = 0;
    for (POSITION pos = m_pStrips->GetHeadPosition(); pos != nullptr; ++index) {
        auto* compound = dynamic_cast<CKCompound*>(static_cast<CKElement*>(m_pStrips->GetNext(pos)));
        if (compound == nullptr)
            continue;
        CKObList* children = compound->getChildElementList();
        if (children == nullptr || children->IsEmpty()) {
            // Nothing more is written.
            clearStrips();
            m_feeds.clear();
            return;
        }
        std::vector<CKPairItem> items;
        // The pairing needs the head's present x, which the previous strip or feed has changed, so
        // it is set anew before each compound.
        m_pairing.headX = m_ptCurrent.x;
        m_pairing.pairIdenticalElements(*children, items, bottomFirst);
        if (useStrips)
            bottomFirst = !bottomFirst;
        writePairItems(items, compound->getTransformer(), workWidth());
        if (!feedFlag)
            continue;
        if (useStrips) {
            feedAfterStrip(index);
        } else {
            // Unlike stripLayout this feeds whatever the total is, so a distance of 0 still goes
            // through the release and hold steps.
            feedMaterial(a.m_dSendDist + a.m_dRePairH);
            if (--repetitions > 0 && a.m_iDivideFileType == 2)
                writeDwell(a.m_iFileDelay, 0, idleSpeed());
        }
    }
    // The second head goes back to its minimum distance before the end travel, which matches the
    // value the next job assumes at its start.
    moveUTo(a.m_dMinDistance);
    endTravel(useStrips);
    clearStrips();
    m_feeds.clear();
}

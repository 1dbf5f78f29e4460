/*
 * Runs the table dialog that lays out a dot grid from tables of distances and sizes, for a new
 * area or as the replacement of an existing grid. It works on a grid of its own: the check boxes
 * and sub-dialogs change that grid, regenerate lays its dots out again, and paint draws it
 * together with four strips that plot its arrays. OK hands the working grid to the document
 * through one operation, while Cancel deletes it. Two flags record whether the dialog owns the
 * working grid and the area, and they must be cleared when another owner takes over.
 */
#include "orvex/lgp/lgp_table_dlg.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/document/path_geometry.h"
#include "orvex/editing/operation.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/settings/setting.h"
#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/dc_draw.h"
#include "platform/folders.h"
#include "platform/pen.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

namespace {

// The far edges are scaled from the summed units, not from a scaled width, so neighbouring
// controls share an edge: one at x 1 with width 1 ends at 2 * 3 / 2 = 3, where a control at x 2
// begins.
RECT pixelsOf(const platform::ControlTemplate& c)
{
    // 3/2 pixels per horizontal and 13/8 per vertical dialog unit.
    return RECT{c.x * 3 / 2, c.y * 13 / 8, (c.x + c.cx) * 3 / 2, (c.y + c.cy) * 13 / 8};
}

bool inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HFONT makeFont(const wchar_t* face, LONG height, LONG weight)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

std::vector<double>* newArray(int count, double value)
{
    return new std::vector<double>(static_cast<size_t>(std::max(count, 1)), value);
}

} // namespace

CKLGPTableDlg::Layout CKLGPTableDlg::templateLayout()
{
    Layout l;
    const platform::DialogTemplate* t = platform::findDialogTemplate(IDD_LGP_TABLE);
    if (t == nullptr)
        return l;
    l.client = RECT{0, 0, t->cx * 3 / 2, t->cy * 13 / 8};
    for (const platform::ControlTemplate& c : t->controls) {
        switch (c.id) {
        case ID_FRAME: l.frame = pixelsOf(c); break;
        case ID_PREVIEW: l.preview = pixelsOf(c); break;
        case ID_STRIP_X_DIST: l.xDist = pixelsOf(c); break;
        case ID_STRIP_X_SIZE: l.xSize = pixelsOf(c); break;
        case ID_STRIP_Y_DIST: l.yDist = pixelsOf(c); break;
        case ID_STRIP_Y_SIZE: l.ySize = pixelsOf(c); break;
        default: break;
        }
    }
    return l;
}

CKLGPTableDlg::CKLGPTableDlg(IKLgpView* view, CKElement* area, CKGridDot* target, CKDoc* doc)
    : platform::CDialogModel(IDD_LGP_TABLE), m_pView(view), m_pArea(area), m_pTarget(target), m_pDoc(doc),
      m_Layout(templateLayout())
{
    // The area is owned until the working grid takes it in initWorkingGrid; when an existing grid
    // is edited, the dialog does not own one.
    m_bOwnsArea = target == nullptr && area != nullptr;
}

CKLGPTableDlg::~CKLGPTableDlg()
{
    // This still applies when the dialog ended without handing the grid over or deleting it, such
    // as after OK with no document.
    if (m_bOwnsWorking)
        delete m_pWorking;
    if (m_bOwnsArea)
        delete m_pArea;
    if (m_hCountFont != nullptr)
        DeleteObject(m_hCountFont);
    if (m_hLabelFont != nullptr)
        DeleteObject(m_hLabelFont);
}

CKDoc* CKLGPTableDlg::document() const
{
    if (m_pDoc != nullptr)
        return m_pDoc;
    return m_pView != nullptr ? m_pView->getDocument() : nullptr;
}

void CKLGPTableDlg::onInitDialog()
{
    show(ID_ADJUST, false);
    initWorkingGrid();
    checkRadio(ID_MODE_DOT);
    setCheck(ID_CROSS_ROW, m_pWorking->m_bCrossPosition != 0 ? 1 : 0);
    setCheck(ID_CROSS_COL, m_pWorking->m_bCrossCol != 0 ? 1 : 0);
    setCheck(ID_CURVE_DIST, m_pWorking->m_bTransformCurveDist != 0 ? 1 : 0);
    setCheck(ID_CURVE_SIZE, m_pWorking->m_bTransformCurveSize != 0 ? 1 : 0);
    setCheck(ID_MARK_DOT, 0);
    m_hCountFont = makeFont(L"MS Shell Dlg", 31, FW_BOLD);
    m_hLabelFont = makeFont(L"arial", 13, 100);
    regenerate();
}

void CKLGPTableDlg::initWorkingGrid()
{
    if (m_pTarget != nullptr) {
        // Editing works on a copy, so Cancel leaves the target untouched. The copy loses its
        // transformer so that the preview shows it in its own coordinates; onOK puts the target's
        // transformer on it again.
        m_pWorking = m_pTarget->copyTo(nullptr);
        m_pWorking->setFilterArea(nullptr);
        m_pWorking->setTransformer(CKTransformer());
        m_Setting.m_iTableMode = 0;
        m_pArea = m_pWorking->getAreaEle();
        // The table is the grid plus its margins: margins of 5 and 5 around a width of 90 give
        // 100, and the subtraction at the end of the method gives the 90 back.
        m_dTableWidth = m_pWorking->m_dRMargin + m_pWorking->m_dLMargin + m_pWorking->m_dGridWidth;
        m_dTableHeight = m_pWorking->m_dBMargin + m_pWorking->m_dTMargin + m_pWorking->m_dGridHeight;
        const CKEngraveSetting defaults;
        m_Setting.engraveSetting.copyFrom(defaults);
    } else {
        m_Setting.readJudged(CKLGPTableSetting::getFilePath().GetString());
        if (m_pArea != nullptr) {
            m_rcArea = m_pArea->getBBox();
            // Cut, not rounded, to three decimals so that the table does not come out wider than
            // the area: 100.1239 becomes 100.123.
            m_dTableWidth = std::trunc(m_rcArea.width() * 1000.0) / 1000.0;
            m_dTableHeight = std::trunc(m_rcArea.height() * 1000.0) / 1000.0;
        }
        m_pWorking = new CKGridDot;
        if (m_pArea != nullptr) {
            // The working grid holds the area from here on; clearing the flag stops the dialog's
            // destructor from deleting it as well.
            m_pWorking->setAreaEle(m_pArea);
            m_bOwnsArea = false;
        }
        m_pWorking->m_iMarkTime = MARK_TIME;
        m_pWorking->m_bCrossPosition = m_Setting.m_bCross;
        m_pWorking->m_bCrossCol = m_Setting.m_bCrossCol;
        m_pWorking->m_bTransformCurveDist = m_Setting.m_bCurveDist;
        m_pWorking->m_bTransformCurveSize = m_Setting.m_bCurveSize;
        m_pWorking->XDistArray = newArray(m_Setting.m_iXCount, 2.0);
        m_pWorking->XSizeArray = newArray(m_Setting.m_iXCount, 1.0);
        m_pWorking->YDistArray = newArray(m_Setting.m_iYCount, 2.0);
        m_pWorking->YSizeArray = newArray(m_Setting.m_iYCount, 1.0);
        m_pWorking->m_dLMargin = m_Setting.m_dLMargin;
        m_pWorking->m_dTMargin = m_Setting.m_dTMargin;
        m_pWorking->m_dRMargin = m_Setting.m_dRMargin;
        m_pWorking->m_dBMargin = m_Setting.m_dBMargin;
        m_pWorking->m_bDotDistanceStyle = 1;
        m_pWorking->getEngraveSetting().copyFrom(m_Setting.engraveSetting);
    }
    m_bOwnsWorking = true;
    m_pWorking->m_dGridWidth = m_dTableWidth - m_pWorking->m_dLMargin - m_pWorking->m_dRMargin;
    m_pWorking->m_dGridHeight = m_dTableHeight - m_pWorking->m_dTMargin - m_pWorking->m_dBMargin;
}

// Lays out the working grid again and restarts the count display and the preview. On failure the
// earlier count, timers and preview flag stay as they are, and a message shows if the grid gives a
// reason.
bool CKLGPTableDlg::regenerate()
{
    if (m_pWorking == nullptr)
        return false;
    // The grid takes its place in the document: it draws on what the
    // document's other grids (all but the one it replaces) leave.
    CKDoc* doc = document();
    CKGenerationBudget budget = generationBudgetLeft(doc != nullptr ? doc->findRootCompound() : nullptr, m_pTarget);
    if (!m_pWorking->generateDots(0, 0, 0, 0, &budget)) {
        if (!m_pWorking->getGenerateError().IsEmpty())
            messageBox(m_pWorking->getGenerateError(), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_iDotTotal = m_pWorking->getDotCount();
    m_iCounter = 0;
    // The counter runs up on a 1 ms timer until the one-second timer ends it with the exact total.
    setTimer(TIMER_COUNT, 1);
    setTimer(TIMER_STOP, 1000);
    m_bPreviewDirty = true;
    ++m_iPreviewRepaints;
    repaint(&m_Layout.preview);
    return true;
}

void CKLGPTableDlg::setTimer(UINT id, UINT periodMs)
{
    m_Timers[id] = periodMs;
    if (m_pTimerSink != nullptr)
        m_pTimerSink->setTimer(id, periodMs);
}

void CKLGPTableDlg::killTimer(UINT id)
{
    m_Timers.erase(id);
    if (m_pTimerSink != nullptr)
        m_pTimerSink->killTimer(id);
}

UINT CKLGPTableDlg::timerPeriod(UINT id) const
{
    auto it = m_Timers.find(id);
    return it == m_Timers.end() ? 0 : it->second;
}

void CKLGPTableDlg::repaint(const RECT* area)
{
    if (area == nullptr)
        ++m_iDialogRepaints;
    if (m_repaint)
        m_repaint(area);
}

void CKLGPTableDlg::showCount(int value)
{
    CString text;
    text.Format(L"%d", value);
    setText(ID_COUNT, text);
}

// A total of 5000 counts up in steps of 50. A total of 30 counts in steps of 1, as 30 / 100 is 0
// and the count would not move. The minimum stops the count at the total, so a total of 0 stays at
// 0.
void CKLGPTableDlg::onTimer(UINT id)
{
    if (id == TIMER_COUNT) {
        // The count grows by a hundredth of the total on each tick.
        m_iCounter = std::min(m_iCounter + std::max(m_iDotTotal / 100, 1), m_iDotTotal);
        showCount(m_iCounter);
    } else if (id == TIMER_STOP) {
        killTimer(TIMER_COUNT);
        killTimer(TIMER_STOP);
        m_iCounter = m_iDotTotal;
        showCount(m_iDotTotal);
    }
}

void CKLGPTableDlg::writeSettings()
{
    // The copy starts from m_Setting so that the engraving values reach the file along with what
    // the controls and the working grid hold now.
    CKLGPTableSetting s = m_Setting;
    s.m_iTableMode = 0;
    s.m_bCross = getCheck(ID_CROSS_ROW) == 1 ? 1 : 0;
    s.m_bCrossCol = getCheck(ID_CROSS_COL) == 1 ? 1 : 0;
    s.m_bCurveDist = getCheck(ID_CURVE_DIST) == 1 ? 1 : 0;
    s.m_bCurveSize = getCheck(ID_CURVE_SIZE) == 1 ? 1 : 0;
    s.m_bMarkPoint = getCheck(ID_MARK_DOT) == 1 ? 1 : 0;
    s.m_iMarkTime = MARK_TIME;
    if (m_pWorking != nullptr) {
        s.m_dLMargin = m_pWorking->m_dLMargin;
        s.m_dTMargin = m_pWorking->m_dTMargin;
        s.m_dRMargin = m_pWorking->m_dRMargin;
        s.m_dBMargin = m_pWorking->m_dBMargin;
        s.m_iXCount = m_pWorking->XDistArray != nullptr ? static_cast<int>(m_pWorking->XDistArray->size()) : 3;
        s.m_iYCount = m_pWorking->YDistArray != nullptr ? static_cast<int>(m_pWorking->YDistArray->size()) : 3;
    }
    // A fresh settings tree may not hold the folder yet.
    SHCreateDirectoryExW(nullptr, CKSetting::getLgpFolder().GetString(), nullptr);
    s.write(CKLGPTableSetting::getFilePath().GetString());
}

// Fits the table with its margins into the preview at the smaller of two scales and centres it.
// Grid x 0 lies one left margin inside the table: a 200 by 100 table in a 400 by 300 preview at 0,
// 0 gets a scale of 2, and with a left margin of 10 grid x 0 lands on 200 - 2 * (100 - 10) = 20. A
// table without width or height gets the default transformer, which keeps the divisions defined.
CKTransformer CKLGPTableDlg::getFitTransformer() const
{
    const RECT& f = m_Layout.preview;
    const double w = m_dTableWidth, h = m_dTableHeight;
    if (w <= 0.0 || h <= 0.0)
        return CKTransformer();
    const double s = std::min((f.right - f.left) / w, (f.bottom - f.top) / h);
    const int cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2;
    const double lm = m_pWorking != nullptr ? m_pWorking->m_dLMargin : 0.0;
    const double tm = m_pWorking != nullptr ? m_pWorking->m_dTMargin : 0.0;
    return CKTransformer(s, 0.0, cx - s * (w / 2.0 - lm), 0.0, s, cy - s * (h / 2.0 - tm));
}

bool CKLGPTableDlg::onMouseWheel(int delta, POINT at)
{
    if (!inside(m_Layout.preview, at))
        return false;
    const CKPoint centre(at.x, at.y);
    if (delta < 0) {
        if (m_Zoom.getZoomFactor() > 0.05) {
            m_Zoom.zoom(0.5, centre);
            // The fitted view is as far out as the preview goes.
            if (m_Zoom.getZoomFactor() < 1.0)
                m_Zoom.reset();
        }
    } else if (m_Zoom.getZoomFactor() <= 100.0) {
        // The limit is tested before the step, so doubling from 1 passes 64 and ends at 128; from
        // there the wheel just beeps.
        m_Zoom.zoom(2.0, centre);
    } else {
        ++m_iBeeps;
        if (m_beep)
            m_beep();
    }
    ++m_iPreviewRepaints;
    repaint(&m_Layout.preview);
    return true;
}

void CKLGPTableDlg::onDoubleClickAt(POINT at)
{
    if (inside(m_Layout.xSize, at) || inside(m_Layout.xDist, at))
        onClick(ID_COL_SETTING);
    else if (inside(m_Layout.yDist, at) || inside(m_Layout.ySize, at))
        onClick(ID_ROW_SETTING);
}

// Runs the table control for the rows (0) or the columns (1), modally or through the passed drive
// function. What Apply commits stays in the working grid even if the control is then cancelled. OK
// regenerates here because the control does not call the callback for it.
int CKLGPTableDlg::runTableControl(int mode, const std::function<void(CKLGPTableControlModel&)>& drive)
{
    if (m_pWorking == nullptr)
        return IDCANCEL;
    CKLGPTableControlModel table(m_pWorking, mode, [this] {
        regenerate();
        repaint(nullptr);
    });
    int result = IDCANCEL;
    if (drive) {
        table.init();
        drive(table);
        // A drive function that leaves the control open gets an OK, and an OK that is refused
        // becomes a cancel, so the control does not stay open.
        if (table.getResult() == RESULT_OPEN)
            table.click(IDOK);
        if (table.getResult() == RESULT_OPEN)
            table.endDialog(IDCANCEL);
        result = table.getResult();
    } else {
        result = runModal(table);
    }
    if (result == IDOK) {
        regenerate();
        repaint(nullptr);
    }
    return result;
}

int CKLGPTableDlg::runEngraveSetting()
{
    if (m_pWorking == nullptr)
        return IDCANCEL;
    CKLGPTableEngraveModel engrave(m_pWorking);
    const int result = runModal(engrave);
    // Kept in m_Setting too, since writeSettings takes the engraving values from there.
    if (result == IDOK)
        m_Setting.engraveSetting.copyFrom(m_pWorking->getEngraveSetting());
    return result;
}

bool CKLGPTableDlg::onClick(int id)
{
    if (m_pWorking == nullptr)
        return false;
    switch (id) {
    case ID_CROSS_ROW:
        // The strips plot the arrays and the curve options, not the crossing, so the preview
        // repaint inside regenerate is enough here. The curve options below change the strips too
        // and repaint the whole dialog.
        m_pWorking->m_bCrossPosition = getCheck(ID_CROSS_ROW) == 1 ? 1 : 0;
        regenerate();
        return true;
    case ID_CROSS_COL:
        m_pWorking->m_bCrossCol = getCheck(ID_CROSS_COL) == 1 ? 1 : 0;
        regenerate();
        return true;
    case ID_CURVE_DIST:
    case ID_CURVE_SIZE:
        m_pWorking->m_bTransformCurveDist = getCheck(ID_CURVE_DIST) == 1 ? 1 : 0;
        m_pWorking->m_bTransformCurveSize = getCheck(ID_CURVE_SIZE) == 1 ? 1 : 0;
        regenerate();
        repaint(nullptr);
        return true;
    case ID_MARK_DOT:
        m_pWorking->m_iLGPMode = getCheck(ID_MARK_DOT) == 1 ? 2 : 0;
        regenerate();
        return true;
    case ID_ROW_SETTING:
        runTableControl(0);
        return true;
    case ID_COL_SETTING:
        runTableControl(1);
        return true;
    case ID_ENGRAVE:
        runEngraveSetting();
        return true;
    case ID_ADJUST:
        return true;
    default:
        return false;
    }
}

void CKLGPTableDlg::onOK()
{
    if (m_pWorking == nullptr || !m_bOwnsWorking) {
        endDialog(IDCANCEL);
        return;
    }
    // A grid its document could not open again (its last generation was
    // refused) does not go in: the refusal is shown again.
    if (!m_pWorking->getGenerateError().IsEmpty()) {
        messageBox(m_pWorking->getGenerateError(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The settings are stored before the document is checked, so they are remembered even when the
    // grid has nowhere to go.
    writeSettings();
    CKDoc* doc = document();
    killTimer(TIMER_COUNT);
    killTimer(TIMER_STOP);
    if (doc == nullptr) {
        // Nowhere to put the grid: nothing reaches a document.
        endDialog(IDCANCEL);
        return;
    }
    auto* add = new CKObList(1);
    add->AddTail(m_pWorking);
    // The list carries the grid into the operation, so the dialog must give up ownership before
    // its destructor runs.
    m_bOwnsWorking = false;
    if (m_pTarget != nullptr) {
        if (CKTransformer* t = m_pTarget->getTransformer())
            m_pWorking->setTransformer(*t);
        // The boxes are compared after the transformer is set, and the new grid is shifted until
        // its centre falls on the target's. A centre at 100 against one at 150 moves it by 50.
        const CKRect from = m_pWorking->getBBox(), to = m_pTarget->getBBox();
        if (from.isValid() && to.isValid()) {
            CKTransformer move(1.0, 0.0, (to.left + to.right) / 2.0 - (from.left + from.right) / 2.0, 0.0, 1.0,
                               (to.top + to.bottom) / 2.0 - (from.top + from.bottom) / 2.0);
            m_pWorking->transformTransformer(&move);
        }
        auto* del = new CKObList(1);
        del->AddTail(m_pTarget);
        doc->executeOperation(
            new CKOpAddAndDelElement(doc, m_pView, doc->getRootCompound(), nullptr, add, del));
    } else {
        // The grid's own origin lies inside the margins: an area starting at 20 with a left margin
        // of 5 puts it at 25.
        CKTransformer move(1.0, 0.0, m_rcArea.left + m_pWorking->m_dLMargin, 0.0, 1.0,
                           m_rcArea.top + m_pWorking->m_dTMargin);
        m_pWorking->transformTransformer(&move);
        doc->executeOperation(new CKOpAddElements(doc, m_pView, doc->getRootCompound(), nullptr, add));
    }
    if (m_pView != nullptr)
        m_pView->invalidate(true);
    endDialog(IDOK);
}

void CKLGPTableDlg::onCancel()
{
    killTimer(TIMER_COUNT);
    killTimer(TIMER_STOP);
    if (m_bOwnsWorking)
        delete m_pWorking;
    // With a null pointer, later calls of paint, regenerate and onClick pass the deleted grid by.
    m_pWorking = nullptr;
    m_bOwnsWorking = false;
    endDialog(IDCANCEL);
}

// ------------------------------------------------------------- painting

void CKLGPTableDlg::paint(CDC* dc)
{
    const Layout& l = m_Layout;
    dc->FillSolidRect(l.client, GetSysColor(COLOR_BTNFACE));
    for (const RECT* r : {&l.frame, &l.preview, &l.yDist, &l.xSize, &l.ySize, &l.xDist})
        dc->FillSolidRect(*r, RGB(0, 0, 0));
    if (m_pWorking != nullptr) {
        const int level = dc->SaveDC();
        dc->IntersectClipRect(&l.preview);
        CKTransformer view = getFitTransformer();
        view.transformedBy(&m_Zoom);
        CKDoc* doc = document();
        const CKRect frame(l.preview.left, l.preview.top, l.preview.right, l.preview.bottom);
        // The flag set by regenerate is passed to one draw and then cleared, so a later repaint
        // for zooming passes false.
        m_pWorking->draw(dc, doc != nullptr ? doc->getColorPalette() : nullptr, &view, &frame, m_bPreviewDirty);
        m_bPreviewDirty = false;
        dc->RestoreDC(level);
        drawCurve(dc, l.yDist, true, m_pWorking->YDistArray, false);
        drawCurve(dc, l.xSize, false, m_pWorking->XSizeArray, true);
        drawCurve(dc, l.ySize, true, m_pWorking->YSizeArray, true);
        drawCurve(dc, l.xDist, false, m_pWorking->XDistArray, false);
    }
}

// Plots one array in its strip. The stations are spread over the preview's full height or width,
// whatever the zoom, and larger values lie further from the strip's right or bottom edge.
void CKLGPTableDlg::drawCurve(CDC* dc, const RECT& strip, bool vertical, const std::vector<double>* values,
                              bool size)
{
    if (values == nullptr || values->empty() || m_pWorking == nullptr)
        return;
    const std::vector<double>& v = *values;
    const int n = static_cast<int>(v.size());
    const int level = dc->SaveDC();
    dc->IntersectClipRect(&strip);
    CPen pen(PS_SOLID, 1, size ? RGB(255, 128, 0) : RGB(0, 128, 255));
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush hollow;
    dc->SelectObject(&hollow);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    HFONT oldFont = dc->SelectObject(m_hLabelFont);

    const RECT& f = m_Layout.preview;
    const double start = vertical ? f.top : f.left;
    const double extent = vertical ? f.bottom - f.top : f.right - f.left;
    const double e = vertical ? strip.right - strip.left : strip.bottom - strip.top;
    const double far = vertical ? strip.right : strip.bottom;
    const double lo = *std::min_element(v.begin(), v.end());
    const double hi = *std::max_element(v.begin(), v.end());
    // Equal values give a line in the middle of the strip. Otherwise the lowest lies 0.3 of the
    // strip's breadth from the far edge and the highest about 0.3 + 0.6 = 0.9. The 1e-8 keeps the
    // division defined when hi equals lo.
    const double k = std::fabs(hi - lo) <= 0.0001 ? 0.5 : 0.3;
    auto across = [&](double value) { return far - k * e - 0.6 * e * (value - lo) / (hi - lo + 1e-8); };

    const bool curve = size ? m_pWorking->m_bTransformCurveSize != 0 : m_pWorking->m_bTransformCurveDist != 0;
    struct Point {
        double along, value;
        bool labelled;
    };
    std::vector<Point> points;
    // With the curve option the strip shows the fitted parabola at 1001 samples and labels its
    // start, middle and end, matching the three points the table control lets be typed. Fewer than
    // three values are joined by straight lines instead.
    if (curve && n >= 3) {
        double a = 0, b = 0, c = 0;
        fitParabola(v.data(), n, a, b, c);
        for (int i = 0; i <= 1000; ++i) {
            const double u = (n - 1) * static_cast<double>(i) / 1001.0;
            points.push_back({start + i * extent / 1000.0, a * u * u + b * u + c, i == 0 || i == 500 || i == 1000});
        }
    } else {
        // One value sits at the frame's start edge.
        const double step = n > 1 ? extent / (n - 1) : 0.0;
        for (int i = 0; i < n; ++i)
            points.push_back({start + i * step, v[static_cast<size_t>(i)], true});
    }
    bool first = true;
    for (const Point& p : points) {
        const int along = static_cast<int>(p.along);
        const int at = static_cast<int>(across(p.value));
        const int x = vertical ? at : along, y = vertical ? along : at;
        if (p.labelled) {
            CString label;
            label.Format(L"%.2f", p.value);
            if (vertical)
                dc->TextOut(at + 3, along, label);
            else
                dc->TextOut(along - 11, at + 3, label);
        }
        if (first)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
        first = false;
        if (p.labelled) {
            dc->Ellipse(x - 5, y - 5, x + 5, y + 5);
            dc->MoveTo(x, y);
        }
    }
    // The pen and the brush are local objects and must be out of the device context before they
    // are destroyed: the pen leaves here, the brush with RestoreDC.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
    dc->RestoreDC(level);
}

// ------------------------------------------------------------------ run

int runLgpTableDialog(IKLgpView* view, CKElement* areaOrGrid, bool isGrid)
{
    // An element that is no dot grid ends in a cancel before a dialog exists. When isGrid is false
    // the element is the area, which the dialog takes over.
    auto* grid = isGrid ? dynamic_cast<CKGridDot*>(areaOrGrid) : nullptr;
    if (isGrid && grid == nullptr)
        return IDCANCEL;
    CKLGPTableDlg dialog(view, isGrid ? nullptr : areaOrGrid, grid);
    platform::CDialogModel holder(0);
    holder.runModal(dialog);
    // Nothing pressed OK or Cancel (no window, no script): cancelled.
    if (dialog.getResult() == platform::CDialogModel::RESULT_OPEN)
        dialog.click(IDCANCEL);
    return dialog.getResult() == IDOK ? IDOK : IDCANCEL;
}

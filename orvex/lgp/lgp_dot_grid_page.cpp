/*
 * Moves a dot grid's settings between a CKGridDot, the page's members and its controls, and
 * refuses values that cannot be laid out. loadFrom fills the members and validate(false) shows
 * them; validate(true) reads them back and tests them, after which applyTo or saveTo writes them
 * to a grid. The single-value rules run first, then layoutStart supplies the point from which
 * checkDotLayout simulates one cell. The lock flag shared by loadFrom and updateControlStates
 * keeps the board size and copies fixed, and a failed rule leaves its control id in m_iFocus.
 */
#include "orvex/lgp/lgp_dot_grid_page.h"

#include <cmath>

#include "orvex/document/generation_budget.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_engrave_page.h"

namespace {

using M = CKLGPDotGridPageModel;

// The 17 edit boxes with a history, in the page's order.
constexpr int kHistoryEdits[] = {M::ID_WIDTH,     M::ID_HEIGHT,     M::ID_SHIFT_X,        M::ID_SHIFT_Y,
                                 M::ID_SIZE,      M::ID_SIZE_LINES, M::ID_SIZE_DOTS,      M::ID_PITCH,
                                 M::ID_PITCH_LINES, M::ID_PITCH_DOTS, M::ID_LINE_PITCH,   M::ID_LINE_PITCH_LINES,
                                 M::ID_COL_NUM,   M::ID_GAP_X,      M::ID_ROW_NUM,        M::ID_GAP_Y,
                                 M::ID_INTERLACE_GAP};

// Board size, quantities and intervals: greyed and kept while locked.
constexpr int kLockedControls[] = {M::ID_WIDTH, M::ID_HEIGHT, M::ID_ROW_NUM, M::ID_COL_NUM, M::ID_GAP_X, M::ID_GAP_Y};

} // namespace

CKLGPDotGridPageModel::CKLGPDotGridPageModel()
    : platform::CDialogModel(IDD_LGP_DOT_GRID_PAGE), m_Histories(static_cast<int>(IDD_LGP_DOT_GRID_PAGE))
{
}

// One table serves both directions, so validate can show and read with the same code. A radio
// group stores the position of the chosen id in its list: ID_AUTO_INTERLACE, second in its pair,
// gives 1. Swapping two ids would therefore change the meaning of the stored number.
void CKLGPDotGridPageModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_WIDTH, m_dGridWidth);
    dx.text(ID_HEIGHT, m_dGridHeight);
    dx.text(ID_SHIFT_X, m_dShiftX);
    dx.text(ID_SHIFT_Y, m_dShiftY);
    exchangeRadios(dx, *this, {ID_S_SIDE, ID_D_SIDE}, m_iDotDirection);
    exchangeRadios(dx, *this, {ID_ILLUM_HOR, ID_ILLUM_VER}, m_bIlluminateVer);
    exchangeRadios(dx, *this, {ID_DOT_HOR, ID_DOT_VER}, m_bGridVert);
    dx.check(ID_INCREASE, m_bEnergyReverse);
    dx.check(ID_DECREASE, m_bEnergyGrads);
    exchangeRadios(dx, *this, {ID_INTERLACE, ID_AUTO_INTERLACE}, m_bCrossPosition);
    dx.text(ID_INTERLACE_GAP, m_dColCrossDistance);
    dx.text(ID_SIZE, m_dGridSize);
    dx.text(ID_SIZE_LINES, m_dGridGrads);
    dx.text(ID_SIZE_DOTS, m_dGridGradsInLine);
    dx.text(ID_PITCH, m_dColDistance);
    dx.text(ID_PITCH_LINES, m_dGridDistanceRowGrads);
    dx.text(ID_PITCH_DOTS, m_dColGrads);
    exchangeRadios(dx, *this, {ID_MODE_END, ID_MODE_CENTER}, m_bDotDistanceStyle);
    dx.text(ID_LINE_PITCH, m_dRowDistance);
    dx.text(ID_LINE_PITCH_LINES, m_dRowGrads);
    dx.check(ID_JUMP, m_bEvenGrads);
    dx.text(ID_COL_NUM, m_iColNum);
    dx.text(ID_GAP_X, m_dGapX);
    dx.text(ID_ROW_NUM, m_iRowNum);
    dx.text(ID_GAP_Y, m_dGapY);
    dx.check(ID_COL_CUT, m_bColCutLine);
    dx.check(ID_ROW_CUT, m_bRowCutLine);
}

void CKLGPDotGridPageModel::loadFrom(const CKGridDot& g)
{
    if (!m_bLocked) {
        m_dGridWidth = g.m_dGridWidth;
        m_dGridHeight = g.m_dGridHeight;
        m_iColNum = g.m_iColNum;
        m_iRowNum = g.m_iRowNum;
        m_dGapX = g.m_dGapX;
        m_dGapY = g.m_dGapY;
    }
    m_dShiftX = g.m_dShiftX;
    m_dShiftY = g.m_dShiftY;
    m_iDotDirection = g.m_iDotDirection;
    m_bIlluminateVer = g.m_bIlluminateVer;
    m_bGridVert = g.m_bGridVert;
    m_bEnergyReverse = g.m_bEnergyReverse;
    m_bEnergyGrads = g.m_bEnergyGrads;
    m_bCrossPosition = g.m_bCrossPosition;
    m_dColCrossDistance = g.m_dColCrossDistance;
    m_dGridSize = g.m_dGridSize;
    m_dGridGrads = g.m_dGridGrads;
    m_dGridGradsInLine = g.m_dGridGradsInLine;
    m_dColDistance = g.m_dColDistance;
    m_dGridDistanceRowGrads = g.m_dGridDistanceRowGrads;
    m_dColGrads = g.m_dColGrads;
    m_bDotDistanceStyle = g.m_bDotDistanceStyle;
    m_dRowDistance = g.m_dRowDistance;
    m_dRowGrads = g.m_dRowGrads;
    m_bEvenGrads = g.m_bEvenGrads;
    m_bColCutLine = g.m_bColCutLine;
    m_bRowCutLine = g.m_bRowCutLine;
    // Tested after the copy above, so the grid that causes the lock still delivers its own board
    // size, counts and gaps. Later loads keep those values, and nothing here clears the lock.
    if (!m_bLocked)
        m_bLocked = g.getAreaEle() != nullptr;
}

// The histories take the text from the controls rather than from the members, so the controls must
// still hold the accepted values when this runs.
void CKLGPDotGridPageModel::saveTo(CKGridDot& g)
{
    applyTo(g);
    for (int id : kHistoryEdits)
        m_Histories.add(id, getText(id));
}

bool CKLGPDotGridPageModel::tooManySteps()
{
    // One cell already holds more dots than a grid may: the grid is named,
    // as generation names it.
    CKGridDot grid;
    // A temporary grid carries the page's values, so the description can be built without touching
    // a grid of the document.
    applyTo(grid);
    return refuseGrid(grid.describe() + L": " + CKGridDot::documentBudget().piecesRefusal() + L".");
}

// Returns false in every case, so a check can return this call directly as its own failure.
bool CKLGPDotGridPageModel::refuseGrid(const CString& why)
{
    m_iFocus = ID_PITCH;
    messageBox(why, MB_OK | MB_ICONWARNING);
    return false;
}

// Copies the board size, counts and gaps even while locked. A locked page therefore writes its
// kept values over those of the target grid.
void CKLGPDotGridPageModel::applyTo(CKGridDot& g) const
{
    g.m_dGridWidth = m_dGridWidth;
    g.m_dGridHeight = m_dGridHeight;
    g.m_dShiftX = m_dShiftX;
    g.m_dShiftY = m_dShiftY;
    g.m_iDotDirection = m_iDotDirection;
    g.m_bIlluminateVer = m_bIlluminateVer;
    g.m_bGridVert = m_bGridVert;
    g.m_bEnergyReverse = m_bEnergyReverse;
    g.m_bEnergyGrads = m_bEnergyGrads;
    g.m_bCrossPosition = m_bCrossPosition;
    g.m_dColCrossDistance = m_dColCrossDistance;
    g.m_dGridSize = m_dGridSize;
    g.m_dGridGrads = m_dGridGrads;
    g.m_dGridGradsInLine = m_dGridGradsInLine;
    g.m_dColDistance = m_dColDistance;
    g.m_dGridDistanceRowGrads = m_dGridDistanceRowGrads;
    g.m_dColGrads = m_dColGrads;
    g.m_bDotDistanceStyle = m_bDotDistanceStyle;
    g.m_dRowDistance = m_dRowDistance;
    g.m_dRowGrads = m_dRowGrads;
    g.m_bEvenGrads = m_bEvenGrads;
    g.m_iColNum = m_iColNum;
    g.m_dGapX = m_dGapX;
    g.m_iRowNum = m_iRowNum;
    g.m_dGapY = m_dGapY;
    g.m_bColCutLine = m_bColCutLine;
    g.m_bRowCutLine = m_bRowCutLine;
}

bool CKLGPDotGridPageModel::fail(UINT message, int focus)
{
    m_iFocus = focus;
    messageBox(message, MB_OK | MB_ICONWARNING);
    return false;
}

bool CKLGPDotGridPageModel::validate(bool save)
{
    // Cleared first, so a focus left by an earlier failure does not survive a pass or a failed
    // read of the controls.
    m_iFocus = 0;
    if (!save)
        return updateData(false);
    if (!updateData(true))
        return false;
    if (m_dGridSize <= 0.0)
        return fail(165, ID_SIZE);
    if (m_dRowDistance <= 0.0)
        return fail(165, ID_LINE_PITCH);
    if (m_dGridWidth <= 0.0)
        return fail(165, ID_WIDTH);
    if (m_dGridHeight <= 0.0)
        return fail(165, ID_HEIGHT);
    if (m_iColNum <= 0)
        return fail(165, ID_COL_NUM);
    if (m_iRowNum <= 0)
        return fail(165, ID_ROW_NUM);
    // The board side that the dots run along: the height for vertical lines, otherwise the width.
    // A dot of 300 on a side of 300 is already refused.
    const double extent = m_bGridVert == 1 ? m_dGridHeight : m_dGridWidth;
    if (m_dGridSize >= extent)
        return fail(166, ID_SIZE);
    // The interval is the "Interlace" choice's (the box is enabled and the
    // layout uses it only then).
    if (m_bCrossPosition == 0 && std::fabs(m_dColCrossDistance) + m_dGridSize > extent)
        return fail(199, ID_INTERLACE_GAP);
    // In centre mode the pitch runs from centre to centre, so a pitch equal to the size would make
    // dots touch: 2.0 with size 2.0 fails. In end mode the pitch is the gap between edges and may
    // be smaller than the dot.
    if (m_bDotDistanceStyle == 1 && m_dColDistance <= m_dGridSize)
        return fail(201, ID_SIZE);
    if (m_dColDistance < 0.0)
        return fail(202, ID_PITCH);
    if (m_dGapX < 0.0)
        return fail(202, ID_GAP_X);
    if (m_dGapY < 0.0)
        return fail(202, ID_GAP_Y);
    double x0 = 0.0, y0 = 0.0;
    layoutStart(x0, y0);
    return checkDotLayout(x0, y0);
}

void CKLGPDotGridPageModel::layoutStart(double& x0, double& y0) const
{
    // Along the dots and across them, as the walk takes them.
    const bool vertical = m_bGridVert == 1;
    const double w = vertical ? m_dGridHeight : m_dGridWidth;
    const double h = vertical ? m_dGridWidth : m_dGridHeight;
    const double along = vertical ? m_dShiftY : m_dShiftX;
    const double across = vertical ? m_dShiftX : m_dShiftY;
    // The D-side start takes the distance to the nearer edge on both axes. With a side of 300 and
    // a shift of 20, u is 170 and h - u is 130, so the start is 130; a shift of -20 gives the
    // same.
    if (m_iDotDirection == 1) {
        const double u = across + h / 2.0;
        y0 = h - u < u ? h - u : u;
        const double b = w / 2.0 + along;
        x0 = w - b < b ? w - b : b;
    } else if (m_bIlluminateVer == 0) {
        // Horizontal illumination starts at the shift along the dots and at the middle across
        // them; the vertical case below swaps which axis is centred.
        x0 = along;
        y0 = across + h / 2.0;
    } else {
        x0 = w / 2.0 + along;
        y0 = across;
    }
}

bool CKLGPDotGridPageModel::checkDotLayout(double x0, double y0)
{
    // The increments are entered in µm while sizes and pitches are in mm, so 5 becomes 0.005.
    const double gL = m_dGridGrads / 1000.0;
    const double gD = m_dGridGradsInLine / 1000.0;
    const double pL = m_dGridDistanceRowGrads / 1000.0;
    const double pD = m_dColGrads / 1000.0;
    const double lL = m_dRowGrads / 1000.0;
    const bool vertical = m_bGridVert == 1;
    const double along = vertical ? m_dGridHeight : m_dGridWidth;
    const double across = vertical ? m_dGridWidth : m_dGridHeight;
    const bool centre = m_bDotDistanceStyle == 1;
    const bool autoInterlace = m_bCrossPosition == 1;
    const bool sideStart = m_iDotDirection == 0 && m_bIlluminateVer == 0;
    // A start at or beyond the far side leaves no line to walk, so there is nothing to refuse.
    if (y0 >= across)
        return true;
    // These four carry over from line to line and gather the per-line increments, whereas t, h and
    // c below start again on each line. The step count spans both loops.
    double y = y0, p = m_dRowDistance, q = m_dColDistance, s = m_dGridSize;
    long long steps = 0;
    // The walk stops where a document's grids would: no more lines and dots
    // than a document may hold.
    const long long maxSteps = static_cast<long long>(CKGenerationBudget::documentPieceLimit());
    // The position advances before a line is tested. From 150 with line pitch 2 and an increment
    // of 0.1 mm, the first lines lie at 152 and 154.1, since the increment joins the pitch only
    // from the second line.
    for (int k = 1; y < across; ++k) {
        if (k != 1)
            p += lL;
        q += pL;
        // Keeps y growing on each pass; with a shrinking line pitch the outer loop might otherwise
        // never reach the far side.
        if (p < MIN_PITCH)
            return fail(203, ID_LINE_PITCH_LINES);
        if (q < 0.0)
            return fail(203, ID_PITCH_LINES);
        y += p;
        s += gL;
        if (++steps > maxSteps)
            return tooManySteps();
        // Lines off the board are not tested, but their increments and steps have already been
        // counted, so the first line on the board gets the right size and pitch.
        if (y < 0.0 || y > across)
            continue;
        if (s < 0.0 || s > along)
            return fail(203, ID_SIZE_LINES);
        if (centre && q < s)
            return fail(203, ID_SIZE_LINES);
        // t is the distance from centre to centre. End mode turns the gap into one by adding the
        // dot size: with no increments, gap 2 and size 1 give 3.
        double t = centre ? q : q + s + gL / 2.0;
        const bool odd = k % 2 == 1;
        double shift = 0.0;
        // Auto-interlace moves odd lines by half a pitch, so t = 2 shifts them by 1 and leaves
        // even lines in place. Otherwise neighbouring lines move half the interval each way: 0.5
        // gives +0.25 and -0.25.
        if (autoInterlace)
            shift = odd ? t / 2.0 : 0.0;
        else
            shift = odd ? m_dColCrossDistance / 2.0 : -m_dColCrossDistance / 2.0;
        // Half the dot size, which is why the overlap tests below compare t with 2.0 * h.
        double h = s / 2.0;
        // Each line starts from x0 afresh.
        const double x = sideStart ? x0 + h : x0;
        double c = x + shift;
        for (int i = 1; c < along; ++i) {
            // With m_bEvenGrads set, even lines keep one size and pitch along their whole length;
            // only odd lines take the per-dot increments.
            if (!(m_bEvenGrads != 0 && !odd)) {
                h += gD / 2.0;
                // The pitch first changes at the second dot. On an odd auto-interlaced line that
                // first change is halved: in centre mode t = 2 with pD = 0.1 goes to 2.05, then
                // 2.15. End mode adds gD too, because the gap is measured between dots that change
                // size.
                if (i == 2 && odd && autoInterlace)
                    t += centre ? pD / 2.0 : (pD + gD) / 2.0;
                else if (i >= 2)
                    t += centre ? pD : pD + gD;
            }
            // Overlap is tested only when a per-dot increment is negative. The size increment is
            // tried before the pitch increment, which decides the box that gets the focus when
            // both are negative.
            if (h <= 0.0 || (gD < 0.0 && t < 2.0 * h))
                return fail(204, ID_SIZE_DOTS);
            if (autoInterlace && i == 1 && t + 2.0 * h > along)
                return fail(201, ID_SIZE);
            if (pD < 0.0 && t < 2.0 * h)
                return fail(204, ID_PITCH_DOTS);
            // A distance generation could not step by (it would never end).
            if (t < MIN_PITCH)
                return fail(203, i == 1 ? ID_PITCH : ID_PITCH_DOTS);
            // Dots draw on the same limit as lines, so many short lines and a few dense ones are
            // bounded alike.
            if (++steps > maxSteps)
                return tooManySteps();
            c += t;
        }
    }
    return true;
}

void CKLGPDotGridPageModel::updateControlStates()
{
    // Decrease wins if both boxes are checked; both may stay clear.
    if (getCheck(ID_DECREASE) == 1)
        setCheck(ID_INCREASE, 0);
    else if (getCheck(ID_INCREASE) == 1)
        setCheck(ID_DECREASE, 0);
    enable(ID_INTERLACE_GAP, getCheck(ID_INTERLACE) == 1);
    for (int id : kLockedControls)
        enable(id, !m_bLocked);
}

void CKLGPDotGridPageModel::onInitDialog()
{
    for (int id : kHistoryEdits)
        m_Histories.init(id);
    // Hidden boxes still take part in the data exchange, so the grid's cut-line values pass
    // through the page.
    show(ID_COL_CUT, false);
    show(ID_ROW_CUT, false);
    updateControlStates();
    updateData(false);
    // Repeated because the exchange has just set the radios and check boxes from which the enabled
    // states are worked out.
    updateControlStates();
}

bool CKLGPDotGridPageModel::onClick(int id)
{
    switch (id) {
    case ID_DECREASE:
        if (getCheck(ID_DECREASE) == 1)
            setCheck(ID_INCREASE, 0);
        return true;
    case ID_INCREASE:
        if (getCheck(ID_INCREASE) == 1)
            setCheck(ID_DECREASE, 0);
        return true;
    // These choices change no member here; members follow the controls when validate(true) reads
    // them.
    case ID_INTERLACE:
    case ID_AUTO_INTERLACE:
    case ID_MODE_END:
    case ID_MODE_CENTER:
        updateControlStates();
        return true;
    default:
        return false;
    }
}

void CKLGPDotGridPageModel::onOK()
{
    // Passing the click to the host lets the whole dialog handle OK instead of this page alone.
    // The pointer is not owned, so the host must outlive its use here.
    if (m_pHost != nullptr)
        m_pHost->click(IDOK);
    else
        platform::CDialogModel::onOK();
}

void CKLGPDotGridPageModel::onCancel()
{
    if (m_pHost != nullptr)
        m_pHost->click(IDCANCEL);
    else
        platform::CDialogModel::onCancel();
}

/*
 * Carries the geometry of a line grid between a grid or preset, the page's members and its
 * controls, and checks that the lines can be laid out over the board. The load methods fill only
 * the members, so updateData(false) and updateControlStates have to follow before the page shows
 * them. On the way back validate(true) reads and checks the controls, and then saveTo or applyTo
 * writes the members to the grid. The size lock is shared state: once a load sets it, later loads
 * leave width and height alone and both edits are disabled.
 */
#include "orvex/lgp/lgp_line_grid_page.h"

#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/lgp_settings.h"

namespace {

using M = CKLGPLineGridPageModel;

constexpr int kHistoryEdits[] = {M::ID_WIDTH,      M::ID_HEIGHT,   M::ID_HOR_BASE,   M::ID_HOR_INCREMENT,
                                 M::ID_VER_BASE,   M::ID_VER_INCREMENT, M::ID_HOR_OFFSET, M::ID_VER_OFFSET};

// The direction's own check box is left out of its list: it has to stay enabled so that the
// direction can be switched on again.
constexpr int kHorControls[] = {M::ID_HOR_OFFSET,   M::ID_HOR_BASE,     M::ID_HOR_INCREMENT, M::ID_HOR_S_SIDE,
                                M::ID_HOR_D_SIDE,   M::ID_HOR_CONSTANT, M::ID_HOR_INCREASE,  M::ID_HOR_DECREASE};
constexpr int kVerControls[] = {M::ID_VER_OFFSET,   M::ID_VER_BASE,     M::ID_VER_INCREMENT, M::ID_VER_S_SIDE,
                                M::ID_VER_D_SIDE,   M::ID_VER_CONSTANT, M::ID_VER_INCREASE,  M::ID_VER_DECREASE};

// One direction's walk over the board length: the pitch grows by the
// increment (µm) from the second line on; false at a pitch under the
// smallest one.
bool walkPitches(double base, double incrementUm, double start, double length)
{
    double pitch = base;
    double position = start;
    // With base 2, increment 500 and start 0 over a length of 10, the position goes 2, 4.5, 7.5,
    // 11 and the walk succeeds after four lines. A start at or past the length succeeds without a
    // step.
    for (int line = 1; position < length; ++line) {
        if (line != 1)
            pitch += incrementUm / 1000.0;
        // The tolerance keeps rounding errors of the repeated additions from refusing a pitch that
        // is meant to equal the minimum. The return also ends a walk with a negative increment,
        // whose pitch could otherwise fall below zero and move the position away from the length.
        if (pitch < M::MIN_PITCH - 1e-12)
            return false;
        position += pitch;
    }
    return true;
}

} // namespace

CKLGPLineGridPageModel::CKLGPLineGridPageModel()
    : platform::CDialogModel(IDD_LGP_LINE_GRID_PAGE), m_Histories(static_cast<int>(IDD_LGP_LINE_GRID_PAGE))
{
}

void CKLGPLineGridPageModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_WIDTH, m_dWidth);
    dx.text(ID_HEIGHT, m_dHeight);
    dx.check(ID_HOR_LINE, m_bHorLine);
    dx.check(ID_VER_LINE, m_bVerLine);
    dx.text(ID_HOR_BASE, m_dHorBase);
    dx.text(ID_HOR_INCREMENT, m_dHorIncrement);
    dx.text(ID_VER_BASE, m_dVerBase);
    dx.text(ID_VER_INCREMENT, m_dVerIncrement);
    dx.text(ID_HOR_OFFSET, m_dHorOffset);
    dx.text(ID_VER_OFFSET, m_dVerOffset);
    exchangeRadios(dx, *this, {ID_HOR_S_SIDE, ID_HOR_D_SIDE}, m_iHorDir);
    exchangeRadios(dx, *this, {ID_VER_S_SIDE, ID_VER_D_SIDE}, m_iVerDir);
    exchangeRadios(dx, *this, {ID_HOR_CONSTANT, ID_HOR_INCREASE, ID_HOR_DECREASE}, m_iHorEnergyMode);
    exchangeRadios(dx, *this, {ID_VER_CONSTANT, ID_VER_INCREASE, ID_VER_DECREASE}, m_iVerEnergyMode);
}

template <class Source>
void CKLGPLineGridPageModel::loadFields(const Source& g, bool lock)
{
    // The grid and its preset name their fields alike.
    if (!m_bLocked) {
        m_dWidth = g.m_dWidth;
        m_dHeight = g.m_dHeight;
    }
    m_bHorLine = g.m_bGridHorizon;
    m_bVerLine = g.m_bGridVertical;
    m_dHorBase = g.m_dHorDistance;
    m_dHorIncrement = g.m_dHorGrads;
    m_dVerBase = g.m_dVerDistance;
    m_dVerIncrement = g.m_dVerGrads;
    // The names cross over here: horizontal lines follow each other along Y, so their offset is
    // the grid's Y shift, and vertical lines use the X shift. applyTo must keep the same pairing.
    m_dHorOffset = g.m_dShiftY;
    m_dVerOffset = g.m_dShiftX;
    m_iHorDir = g.m_iHorDir;
    m_iVerDir = g.m_iVerDir;
    m_iHorEnergyMode = g.m_iHorEnergyMode;
    m_iVerEnergyMode = g.m_iVerEnergyMode;
    // The lock is set after the size was taken, so the load that locks still brings its own width
    // and height. A later load with lock false does not release it.
    if (!m_bLocked)
        m_bLocked = lock;
}

void CKLGPLineGridPageModel::loadFrom(const CKLGPGrid& g)
{
    loadFields(g, g.getFillArea() != nullptr);
}

void CKLGPLineGridPageModel::loadFromPreset(const CKLGPGridSetting& p, bool lock)
{
    loadFields(p, lock);
}

void CKLGPLineGridPageModel::saveTo(CKLGPGrid& g)
{
    // applyTo alone changes the grid without touching the histories; only saveTo also records the
    // edit texts.
    applyTo(g);
    for (int id : kHistoryEdits)
        m_Histories.add(id, getText(id));
}

void CKLGPLineGridPageModel::applyTo(CKLGPGrid& g) const
{
    g.m_dWidth = m_dWidth;
    g.m_dHeight = m_dHeight;
    g.m_bGridHorizon = m_bHorLine;
    g.m_bGridVertical = m_bVerLine;
    g.m_dHorDistance = m_dHorBase;
    g.m_dHorGrads = m_dHorIncrement;
    g.m_dVerDistance = m_dVerBase;
    g.m_dVerGrads = m_dVerIncrement;
    g.m_dShiftY = m_dHorOffset;
    g.m_dShiftX = m_dVerOffset;
    g.m_iHorDir = m_iHorDir;
    g.m_iVerDir = m_iVerDir;
    g.m_iHorEnergyMode = m_iHorEnergyMode;
    g.m_iVerEnergyMode = m_iVerEnergyMode;
}

bool CKLGPLineGridPageModel::refuseGrid(const CString& why)
{
    m_iFocus = ID_WIDTH;
    messageBox(why, MB_OK | MB_ICONWARNING);
    return false;
}

bool CKLGPLineGridPageModel::fail(UINT message, int focus)
{
    // The focus is stored before the message appears, and the result is false in every case so
    // that a check can return this call directly.
    m_iFocus = focus;
    messageBox(message, MB_OK | MB_ICONWARNING);
    return false;
}

// The checks stop at the first failure, with m_iFocus naming the control at fault or 0 when there
// is none. Nothing is written to a grid here.
bool CKLGPLineGridPageModel::validate(bool save)
{
    m_iFocus = 0;
    if (!save)
        return updateData(false);
    if (!updateData(true))
        return false;
    if (m_dWidth <= 0.0)
        return fail(165, ID_WIDTH);
    if (m_dHeight <= 0.0)
        return fail(165, ID_HEIGHT);
    // A base distance counts only while its direction is on, so a leftover 0 in a switched-off
    // direction does not block the page.
    if (m_bHorLine != 0 && m_dHorBase <= 0.0)
        return fail(165, ID_HOR_BASE);
    if (m_bVerLine != 0 && m_dVerBase <= 0.0)
        return fail(165, ID_VER_BASE);
    if (m_bHorLine == 0 && m_bVerLine == 0)
        return fail(205, 0);
    double x0 = m_dVerOffset;
    if (m_iVerDir == 1) {
        x0 = m_dVerOffset + m_dWidth / 2.0;
        if (m_dWidth - x0 > x0)
            x0 = m_dWidth - x0;
    }
    double y0 = m_dHorOffset;
    if (m_iHorDir == 1) {
        y0 = m_dHorOffset + m_dHeight / 2.0;
        if (m_dHeight - y0 > y0)
            y0 = m_dHeight - y0;
    }
    return checkLinePitches(x0, y0);
}

bool CKLGPLineGridPageModel::checkLinePitches(double x0, double y0)
{
    // Horizontal lines advance along Y and are walked against the height, vertical ones along X
    // against the width. When both fail, only the horizontal increment is reported.
    if (m_bHorLine != 0 && !walkPitches(m_dHorBase, m_dHorIncrement, y0, m_dHeight))
        return fail(203, ID_HOR_INCREMENT);
    if (m_bVerLine != 0 && !walkPitches(m_dVerBase, m_dVerIncrement, x0, m_dWidth))
        return fail(203, ID_VER_INCREMENT);
    return true;
}

void CKLGPLineGridPageModel::directionStates()
{
    // The boxes are read directly, so a click takes effect before the members are updated.
    for (int id : kHorControls)
        enable(id, getCheck(ID_HOR_LINE) == 1);
    for (int id : kVerControls)
        enable(id, getCheck(ID_VER_LINE) == 1);
}

void CKLGPLineGridPageModel::updateControlStates()
{
    // The lock can change with a load, so this has to run again after one; a click on a direction
    // box needs only directionStates.
    enable(ID_WIDTH, !m_bLocked);
    enable(ID_HEIGHT, !m_bLocked);
    directionStates();
}

void CKLGPLineGridPageModel::onInitDialog()
{
    for (int id : kHistoryEdits)
        m_Histories.init(id);
    // directionStates reads the check boxes, so they must be filled before the states are set.
    updateData(false);
    updateControlStates();
}

bool CKLGPLineGridPageModel::onClick(int id)
{
    if (id != ID_HOR_LINE && id != ID_VER_LINE)
        return false;
    directionStates();
    return true;
}

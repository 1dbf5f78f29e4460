// CKRDLCrunnerbase, light-guide-plate grids: a dot grid's rows as one scan
// block (lines along X, or along Y for a vertical grid) whose runs and dots
// are laser-on lines at the grid layer's powers; a line grid as its two
// dot-grid children on the line grid's layer; a grid's outline cut on the
// cut-box layer before or after its rows.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/grid_dot_output.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/rd_motion_para.h"
#include "rdcam/rdcam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

CKEngraveSetting* CKRDLCrunnerbase::gridEngraveSetting(CKElement* e)
{
    if (auto* grid = dynamic_cast<IKRdGridElement*>(e))
        return grid->getRdEngraveSetting();
    if (auto* dot = dynamic_cast<CKGridDot*>(e))
        return &dot->getEngraveSetting();
    if (auto* line = dynamic_cast<CKLGPGrid*>(e)) {
        // What its visit hands the children: the horizontal child's setting
        // first.
        if (line->getHorGrid() != nullptr)
            return &line->horEngraveSetting;
        if (line->getVerGrid() != nullptr)
            return &line->verEngraveSetting;
    }
    return nullptr;
}

int CKRDLCrunnerbase::beginGrid(CKElement* e, CKTransformer* t)
{
    auto* dot = dynamic_cast<CKGridDot*>(e);
    auto* line = dynamic_cast<CKLGPGrid*>(e);
    if (line != nullptr) {
        engraveLgpGrid(line, t);
        return 0;
    }
    if (dot == nullptr)
        return 0;
    const double work = elementRowLength(dot, t);
    if (m_bMeasuring) {
        m_dWorkTotal += work;
        return 0;
    }
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    const double from = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    m_dWorkDone += work;
    const double to = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    const CKEngraveSetting& s = dot->getEngraveSetting();
    if (s.m_bCutBBox != 0 && s.m_bCutBBoxEngraveFirst == 0)
        cutGridOutline(dot, &dot->getEngraveSetting());
    engraveGridDot(dot, t, from, to, getGridNumber(dot));
    // A dot grid's cut follows its rows at once (a line grid waits first).
    if (s.m_bCutBBox != 0 && s.m_bCutBBoxEngraveFirst != 0)
        cutGridOutline(dot, &dot->getEngraveSetting());
    return 0;
}

void CKRDLCrunnerbase::engraveGridDot(CKGridDot* grid, CKTransformer* t, double from, double to, int gridNumber)
{
    if (grid == nullptr)
        return;
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dMergToLerance : 0.00005;
    // The output view is a copy: the document's grid (its colour index
    // included) stays as it is.
    CKGridDotOutput output(grid, tolerance);
    CKEngraveSetting& s = output.getEngraveSetting();
    const int layer = std::max(gridNumber, 0) + m_iFirstGridLayer;
    if (!m_bHeadsFixed) {
        m_iHeadType = s.m_iHeadType;
        m_iSubHeadType = s.m_iSubHeadType;
    }
    if (grid->m_bGridVert != 0)
        writeGridRowsVertical(&output, t, from, to, layer);
    else
        writeGridRowsHorizontal(&output, t, from, to, layer);
}

void CKRDLCrunnerbase::engraveLgpGrid(CKLGPGrid* grid, CKTransformer* t)
{
    if (grid == nullptr)
        return;
    CKGridDot* hor = grid->getHorGrid();
    CKGridDot* ver = grid->getVerGrid();
    // The children engrave with the line grid's settings of their direction.
    if (ver != nullptr)
        ver->engraveSetting.copyFrom(grid->verEngraveSetting);
    if (hor != nullptr)
        hor->engraveSetting.copyFrom(grid->horEngraveSetting);
    if (m_bMeasuring) {
        if (ver != nullptr)
            m_dWorkTotal += elementRowLength(ver, t);
        if (hor != nullptr)
            m_dWorkTotal += elementRowLength(hor, t);
        return;
    }
    CKGridDot* first = hor != nullptr ? hor : ver;
    if (first == nullptr)
        return;
    CKEngraveSetting* s = &first->getEngraveSetting();
    if (s->m_bCutBBox != 0 && s->m_bCutBBoxEngraveFirst == 0)
        cutGridOutline(first, s);
    const int number = getGridNumber(grid);
    for (CKGridDot* child : {hor, ver}) {
        if (child == nullptr)
            continue;
        const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
        const double from = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
        m_dWorkDone += elementRowLength(child, t);
        const double to = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
        engraveGridDot(child, t, from, to, number);
    }
    if (s->m_bCutBBox != 0 && s->m_bCutBBoxEngraveFirst != 0) {
        check(RD_wAddDelay(static_cast<int>(s->m_uiCutBBoxDelayTimeS * 1000000u)), "RD_wAddDelay");
        cutGridOutline(first, s);
    }
}

void CKRDLCrunnerbase::gridTravel(const CKPoint& p, double speed, bool drawn)
{
    if (drawn) {
        traceMove(p, speed, speed);
        return;
    }
    addMoveStatistics(m_ptCurrent, p, false, MOVE_CONSTANT, speed, speed, speed, idleAcceleration(p));
    m_ptCurrent = p;
}

namespace {

// One row of the output view: its coordinate across the rows and its runs
// (start, end along the row).
struct GridRow {
    double y = 0.0;
    std::vector<std::pair<double, double>> runs;
};

} // namespace

void CKRDLCrunnerbase::writeGridRows(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer,
                                     bool vertical)
{
    CKTransformer scratch;
    CKTransformer* T = CKTransformer::getCombinedTransformer(o->getTransformer(), t, scratch);
    CKEngraveSetting* s = &o->getEngraveSetting();
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    const double overscan = vertical ? getOverscanY(s) : getOverscanX(s);
    const double speed = capEngraveSpeed(s->m_dWorkSpeedS);
    // Backward rows are shifted by the adjust list of their scan direction
    // (the vertical one through appendEngravePointY).
    const double shift = rd == nullptr ? 0.0 : vertical ? rd->lookupVerAdjust(speed) : rd->lookupHorAdjust(speed);
    const double idle = rd != nullptr ? rd->m_dNoloadSpeeds : 0.0;
    const double jump = rd != nullptr ? rd->m_dJumpNoloadSpeedY / 60.0 : 0.0;
    const bool up = s->m_bStartBottom != 0;
    const bool oneWay = s->m_bOneDirectionEngrave != 0;
    CKRect box;
    o->getBBox(box);
    const CKPoint u = vertical ? (up ? CKPoint(box.right, box.top) : CKPoint(box.left, box.top))
                               : (up ? CKPoint(box.left, box.bottom) : CKPoint(box.left, box.top));

    // The block header: the layer's powers fire every dot; one laser tube.
    const int mode = vertical ? (oneWay ? 4 : 3) : (oneWay ? 2 : 1);
    const int keptHead = m_iHeadType;
    m_iHeadType = 1;
    writeScanHeader(layer, box, mode, s, 0.1, true);
    m_iHeadType = keptHead;
    traceMove(u, idle, idle);

    const int n = o->getRowCount();
    const double step = n > 0 ? (to - from) / n : 0.0;
    double progress = from;
    bool forward = true;
    std::vector<CKGridDotEntry> entries;
    auto map = [&](double along, double across) {
        CKPoint p(along, across);
        if (T != nullptr)
            T->transform(p);
        return p;
    };
    for (int k = 0; k < n; ++k) {
        const int i = up ? n - 1 - k : k;
        double y = 0.0, energy = 0.0;
        o->getRow(i, entries, y, energy);
        if (entries.empty())
            continue;
        if (!vertical) {
            // The row's machine Y from its first run; the runs at that Y.
            const double my = map(entries.front().start(), y).y;
            auto x = [&](double v) { return map(v, y).x; };
            const double lo = s->m_bEngvOptimize != 0 ? x(entries.front().start()) : box.left;
            const double hi = s->m_bEngvOptimize != 0 ? x(entries.back().end()) : box.right;
            const CKPoint travelTo(forward ? lo - overscan : hi + overscan, my);
            if (!oneWay)
                gridTravel(CKPoint(travelTo.x, m_ptCurrent.y), jump, true);
            else if (std::fabs(m_ptCurrent.x - travelTo.x) > 1e-9)
                gridTravel(CKPoint(travelTo.x, m_ptCurrent.y), jump, false);
            if (forward) {
                for (const CKGridDotEntry& r : entries) {
                    appendEngravePoint(CKPoint(x(r.start()), my), 0, speed, 0, -1, 0.0);
                    appendEngravePoint(CKPoint(x(r.end()), my), 1, speed, 0, -1, 0.0);
                }
            } else {
                for (auto r = entries.rbegin(); r != entries.rend(); ++r) {
                    appendEngravePoint(CKPoint(x(r->end()), my), 0, speed, 0, -1, shift);
                    appendEngravePoint(CKPoint(x(r->start()), my), 1, speed, 0, -1, shift);
                }
            }
        } else {
            // The row's machine X from its first run; the runs along Y.
            const double mx = map(entries.front().start(), y).x;
            auto yy = [&](double v) { return map(v, y).y; };
            const double lo = s->m_bEngvOptimize != 0 ? yy(entries.back().end()) : box.top;
            const double hi = s->m_bEngvOptimize != 0 ? yy(entries.front().start()) : box.top + box.height();
            const double target = forward ? lo - overscan : hi + overscan;
            if (!oneWay)
                gridTravel(CKPoint(m_ptCurrent.x, target), jump, true);
            else if (std::fabs(m_ptCurrent.y - target) > 1e-9)
                gridTravel(CKPoint(m_ptCurrent.x, target), jump, false);
            if (forward) {
                for (auto r = entries.rbegin(); r != entries.rend(); ++r) {
                    appendEngravePoint(CKPoint(mx, yy(r->end())), 0, speed, 0, -1, 0.0);
                    appendEngravePoint(CKPoint(mx, yy(r->start())), 1, speed, 0, -1, 0.0);
                }
            } else {
                // Backward rows run toward decreasing Y and are shifted the
                // way the vertical scan blocks shift theirs (along the
                // motion); a dot's zero-length line is kept.
                for (const CKGridDotEntry& r : entries) {
                    appendEngravePoint(CKPoint(mx, yy(r.start()) - shift), 0, speed, 0, -1, 0.0);
                    appendEngravePoint(CKPoint(mx, yy(r.end()) - shift), 1, speed, 0, -1, 0.0);
                }
            }
        }
        reportProgress(progress);
        flushEngraveLine();
        progress += step;
        reportProgress(progress);
        if (!oneWay)
            forward = !forward;
    }
    check(RD_wArrayEnd(), "RD_wArrayEnd");
    traceMove(u, idle, idle);
}

void CKRDLCrunnerbase::writeGridRowsHorizontal(CKGridDotOutput* o, CKTransformer* t, double from, double to,
                                               int layer)
{
    if (o != nullptr)
        writeGridRows(o, t, from, to, layer, false);
}

void CKRDLCrunnerbase::writeGridRowsVertical(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer)
{
    if (o != nullptr)
        writeGridRows(o, t, from, to, layer, true);
}

void CKRDLCrunnerbase::cutGridOutline(CKGridDot* grid, CKEngraveSetting* s)
{
    if (grid == nullptr || s == nullptr)
        return;
    CKElement* outline = grid->getOutline(true);
    if (outline == nullptr)
        return;
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    CKCutSetting& cut = m_BoxCutSetting;
    cut.m_dCuttingReserve = 0.0;
    cut.m_bConstantSpeed = 0;
    cut.m_dCuttingSpeedS =
        m_maxima.cutSpeed > 0.0 ? std::min(s->m_dCutBboxSpeedS, m_maxima.cutSpeed) : s->m_dCutBboxSpeedS;
    cut.m_fEnergy = cut.m_fEnergyLightOut = s->getCutBBoxEnergy(ratio, 1);
    cut.m_fEnergy2 = cut.m_fEnergyLightOut2 = cut.m_fEnergy;
    cut.m_bHuff = s->m_bHuff;
    cut.m_uiHuffDelaytime = s->m_uiHuffDelaytime;
    const bool keptFlag = m_bCutBox;
    m_bCutBox = true;
    beginCutLayer(&cut, device);
    // The outline keeps its own colour index once cut (cutOnBoxLayer).
    cutOnBoxLayer(outline, nullptr, &cut, m_iCutBoxLayer);
    m_bCutBox = keptFlag;
}

// CKRDLCrunnerbase, light-guide-plate grids: a dot grid's rows as one scan
// block (lines along X, or along Y for a vertical grid) whose runs and dots
// are laser-on lines at the grid layer's powers; a line grid as its two
// dot-grid children on the line grid's layer; a grid's outline cut on the
// cut-box layer before or after its rows.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/jobs/job_measures.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/grid_dot_output.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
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

// How the rows of a grid run on the plate under a transformer: along X,
// along Y, or slanted (a rotation that is no multiple of 90 degrees).
enum class RowAxis { X, Y, Slanted };

RowAxis rowAxisOf(const CKTransformer* T, double* degrees = nullptr)
{
    CKPoint a(0.0, 0.0), b(1.0, 0.0);
    if (T != nullptr) {
        T->transform(a);
        T->transform(b);
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (degrees != nullptr)
        *degrees = std::atan2(dy, dx) * 180.0 / M_PI;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0))
        return RowAxis::Slanted;
    if (std::fabs(dy) <= 1e-9 * length)
        return RowAxis::X;
    if (std::fabs(dx) <= 1e-9 * length)
        return RowAxis::Y;
    return RowAxis::Slanted;
}

// The runs of one row on the plate: their two ends along the row's axis,
// low end first, in ascending order. A dot or run met twice at the same
// place (the shared border of two cells without a gap gives both cells
// that dot) is fired once.
void plateRuns(const std::vector<CKGridDotEntry>& entries, const std::function<double(double)>& along,
               std::vector<std::pair<double, double>>& out)
{
    out.clear();
    for (const CKGridDotEntry& e : entries) {
        const double a = along(e.start()), b = along(e.end());
        out.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(out.begin(), out.end());
    auto last = std::unique(out.begin(), out.end(), [](const auto& p, const auto& q) {
        return std::fabs(p.first - q.first) <= 1e-6 && std::fabs(p.second - q.second) <= 1e-6;
    });
    out.erase(last, out.end());
}

} // namespace

void CKRDLCrunnerbase::writeGridRows(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer,
                                     bool vertical)
{
    CKTransformer scratch;
    CKTransformer* T = CKTransformer::getCombinedTransformer(o->getTransformer(), t, scratch);
    // The rows are written along the axis they run along on the plate (a
    // vertical grid, or one turned by 90 or 270 degrees, along Y); a grid
    // turned by any other angle has no RD scan block and is refused before
    // the job is written.
    double degrees = 0.0;
    const RowAxis axis = rowAxisOf(T, &degrees);
    if (axis == RowAxis::Slanted) {
        CString text;
        text.Format(L"A dot grid is turned by %.1f degrees: its rows cannot be engraved as RD scan lines.", degrees);
        throw CKException(text);
    }
    vertical = axis == RowAxis::Y;
    CKEngraveSetting* s = &o->getEngraveSetting();
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    const double overscan = vertical ? getOverscanY(s) : getOverscanX(s);
    const double speed = capEngraveSpeed(s->m_dWorkSpeedS);
    // Backward rows are shifted by the adjust list of their scan direction
    // (the vertical one along the motion, as the vertical scan blocks do).
    const double shift = rd == nullptr ? 0.0 : vertical ? rd->lookupVerAdjust(speed) : rd->lookupHorAdjust(speed);
    const double idle = rd != nullptr ? rd->m_dNoloadSpeeds : 0.0;
    const double jump = rd != nullptr ? rd->m_dJumpNoloadSpeedY / 60.0 : 0.0;
    const bool up = s->m_bStartBottom != 0;
    const bool oneWay = s->m_bOneDirectionEngrave != 0;
    CKRect box;
    o->getBBox(box);
    if (t != nullptr)
        t->transform(box);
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
    std::vector<std::pair<double, double>> runs;
    auto map = [&](double along, double across) {
        CKPoint p(along, across);
        if (T != nullptr)
            T->transform(p);
        return p;
    };
    const double boxLow = vertical ? box.top : box.left;
    const double boxHigh = vertical ? box.bottom : box.right;
    for (int k = 0; k < n; ++k) {
        const int i = up ? n - 1 - k : k;
        double y = 0.0, energy = 0.0;
        o->getRow(i, entries, y, energy);
        if (entries.empty())
            continue;
        // The row's place across the axis from its first run; the runs'
        // ends along it, ascending.
        const CKPoint first = map(entries.front().start(), y);
        const double across = vertical ? first.x : first.y;
        plateRuns(entries, [&](double v) { return vertical ? map(v, y).y : map(v, y).x; }, runs);
        auto at = [&](double v) { return vertical ? CKPoint(across, v) : CKPoint(v, across); };
        const bool optimise = s->m_bEngvOptimize != 0;
        const double lo = optimise ? runs.front().first : boxLow;
        const double hi = optimise ? runs.back().second : boxHigh;
        const double target = forward ? lo - overscan : hi + overscan;
        const double here = vertical ? m_ptCurrent.y : m_ptCurrent.x;
        const CKPoint travel = vertical ? CKPoint(m_ptCurrent.x, target) : CKPoint(target, m_ptCurrent.y);
        if (!oneWay)
            gridTravel(travel, jump, true);
        else if (std::fabs(here - target) > 1e-9)
            gridTravel(travel, jump, false);
        if (forward) {
            for (const auto& r : runs) {
                appendEngravePoint(at(r.first), 0, speed, 0, -1, 0.0);
                appendEngravePoint(at(r.second), 1, speed, 0, -1, 0.0);
            }
        } else if (!vertical) {
            for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
                appendEngravePoint(at(r->second), 0, speed, 0, -1, shift);
                appendEngravePoint(at(r->first), 1, speed, 0, -1, shift);
            }
        } else {
            // Backward columns run toward decreasing Y, shifted along the
            // motion; a dot's zero-length line is kept.
            for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
                appendEngravePoint(at(r->second - shift), 0, speed, 0, -1, 0.0);
                appendEngravePoint(at(r->first - shift), 1, speed, 0, -1, 0.0);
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

CString CKRDLCrunnerbase::slantedGrids(CKObList* elements) const
{
    CString text;
    int number = 0;
    auto inspect = [&](CKGridDot* grid, CKTransformer* t, const wchar_t* kind, int index) {
        if (grid == nullptr || !text.IsEmpty())
            return;
        CKTransformer placed;
        CKGridDotOutput::placement(grid, placed);
        CKTransformer scratch;
        double degrees = 0.0;
        if (rowAxisOf(CKTransformer::getCombinedTransformer(&placed, t, scratch), &degrees) != RowAxis::Slanted)
            return;
        CKRect box = grid->getBBox();
        if (t != nullptr)
            t->transform(box);
        text.Format(L"The %ls %d at (%.1f, %.1f) mm is turned by %.1f degrees: RD controllers engrave the rows of a "
                    L"grid along X or Y only. Turn it by a multiple of 90 degrees to engrave it.",
                    kind, index, box.left, box.top, degrees);
    };
    auto walk = [&](auto&& self, CObList* list, CKTransformer* t) -> void {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr && text.IsEmpty();) {
            CKElement* e = elementAt(list, pos);
            if (e == nullptr)
                continue;
            if (auto* line = dynamic_cast<CKLGPGrid*>(e)) {
                ++number;
                inspect(line->getHorGrid(), t, L"line grid", number);
                inspect(line->getVerGrid(), t, L"line grid", number);
            } else if (auto* dot = dynamic_cast<CKGridDot*>(e)) {
                inspect(dot, t, L"dot grid", ++number);
            } else if (auto* compound = dynamic_cast<CKCompound*>(e)) {
                if (CKObList* children = compound->getChildElementList()) {
                    CKTransformer scratch;
                    self(self, children, CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch));
                }
            }
        }
    };
    if (elements != nullptr)
        walk(walk, elements, nullptr);
    return text;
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

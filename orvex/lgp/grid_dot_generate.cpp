// Generation of a dot grid's rows: the gradient layout (pitch, size and mark
// time growing away from an illuminated edge or the centre) and the table
// layout (pitch stations along X and Y), then the clip to the fill area, the
// density table, snapping to the machine step and the cut frame.
//
// Layouts work in grid coordinates (X along a row, Y across rows); a
// vertical grid is laid out in a frame turned by -90 degrees, where width
// and height, shifts, cell counts and gaps swap.
#include "orvex/lgp/grid_dot.h"

#include "orvex/document/dru_class_factory.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/generation_budget.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/scanline_intersector.h"
#include "orvex/settings/lgp_settings.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A crafted document must not make a walk run for ever or exhaust memory:
// pitches below MIN_PITCH refuse the grid, and so do more rows and items
// than the document's budget has left, more cells than its steps, or more
// walk steps than the budget has left (a step is one position along a row
// or across the rows, or one cell, whether it yields an item or not).
constexpr double kMinPitch = CKGridDot::MIN_PITCH;
// The largest magnitude a design parameter may have (mm, µm, mark times).
constexpr double kMaxValue = 1e9;

int clampMarkTime(double t)
{
    if (!(t == t))
        return 0;
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(t);
}

struct Cell {
    double left, top, right, bottom;
};

void deleteRows(CKGridDotRowList& rows)
{
    for (CKGridDotRow* r : rows)
        delete r;
    rows.clear();
}

enum class Refusal { None, TinyPitch, TooManyItems, TooMuchWork };

CString refusalText(Refusal r, const CKGenerationBudget& budget)
{
    CString text;
    switch (r) {
    case Refusal::TinyPitch:
        text.Format(L"a pitch below %g mm", CKGridDot::MIN_PITCH);
        break;
    case Refusal::TooManyItems:
        text = budget.piecesRefusal();
        break;
    case Refusal::TooMuchWork:
        text = budget.stepsRefusal();
        break;
    case Refusal::None:
        break;
    }
    return text;
}

// The rows of a generation by Y, for the merge of each cell's rows: a new
// row whose first item overlaps an item of the row of its Y is dropped,
// else its items join that row. Two items overlap when the distance of
// their centres is below half the sum of their lengths, that is when each
// starts before the other ends. The bounds of a row answer at once for the
// usual layouts (cells side by side); only a row whose bounds cannot answer
// gets an index of its items sorted by start with the running maximum of
// their ends, so that every merge stays near linear.
class CKRowMerger {
public:
    explicit CKRowMerger(CKGridDotRowList& target) : m_target(target) {}

    // The items the bounds and indexes took in or moved so far (the merge's
    // own work beyond one look per new row).
    size_t work() const { return m_work; }

    void merge(CKGridDotRowList& rows)
    {
        for (CKGridDotRow* row : rows) {
            auto found = m_byY.find(row->rowY);
            if (found == m_byY.end()) {
                m_byY.emplace(row->rowY, row);
                m_target.push_back(row);
                continue;
            }
            Entry& e = entryOf(found->second);
            if (row->m_pLines.empty() || !overlaps(e, *row->m_pLines.front())) {
                std::vector<CKGridDotLine*>& lines = e.row->m_pLines;
                const size_t from = lines.size();
                lines.insert(lines.end(), row->m_pLines.begin(), row->m_pLines.end());
                row->m_pLines.clear();
                add(e, lines.begin() + static_cast<long>(from), lines.end());
            }
            delete row;
        }
        rows.clear();
    }

private:
    // What a row that received another row keeps for the next ones.
    struct Entry {
        CKGridDotRow* row = nullptr;
        bool any = false;        // the row has items
        bool hasLength = false;  // one of them starts before it ends
        double minStart = 0.0, maxEnd = 0.0;
        bool indexed = false;
        std::vector<std::pair<double, double>> sorted;  // (start, end) by start
        std::vector<double> maxEndUpTo;                  // running maximum of the ends
    };

    Entry& entryOf(CKGridDotRow* row)
    {
        auto [it, made] = m_entries.try_emplace(row);
        if (made) {
            it->second.row = row;
            m_work += row->m_pLines.size();
            add(it->second, row->m_pLines.begin(), row->m_pLines.end());
        }
        return it->second;
    }

    template <class It>
    void add(Entry& e, It first, It last)
    {
        const size_t before = e.sorted.size();
        for (It it = first; it != last; ++it) {
            const double s = (*it)->dotStartx, end = (*it)->dotEndx;
            e.minStart = e.any ? std::min(e.minStart, s) : s;
            e.maxEnd = e.any ? std::max(e.maxEnd, end) : end;
            e.any = true;
            e.hasLength = e.hasLength || s < end;
            if (e.indexed)
                e.sorted.emplace_back(s, end);
        }
        if (e.indexed && e.sorted.size() > before)
            insertSorted(e, before);
    }

    static bool byStart(const std::pair<double, double>& a, const std::pair<double, double>& b)
    {
        return a.first < b.first;
    }

    // The pairs from `from` on are new: sorted among themselves, then merged
    // into the sorted ones (only the displaced tail is touched).
    void insertSorted(Entry& e, size_t from)
    {
        auto begin = e.sorted.begin();
        auto mid = begin + static_cast<long>(from);
        if (!std::is_sorted(mid, e.sorted.end(), byStart))
            std::stable_sort(mid, e.sorted.end(), byStart);
        auto changed = mid;
        if (mid != begin && byStart(*mid, *(mid - 1))) {
            changed = std::upper_bound(begin, mid, *mid, byStart);
            std::inplace_merge(changed, mid, e.sorted.end(), byStart);
        }
        const size_t at = static_cast<size_t>(changed - begin);
        m_work += e.sorted.size() - at;
        e.maxEndUpTo.resize(e.sorted.size());
        for (size_t i = at; i < e.sorted.size(); ++i)
            e.maxEndUpTo[i] = i == 0 ? e.sorted[i].second : std::max(e.maxEndUpTo[i - 1], e.sorted[i].second);
    }

    bool overlaps(Entry& e, const CKGridDotLine& a)
    {
        const double sa = a.dotStartx, ea = a.dotEndx;
        if (!e.any || !(sa < e.maxEnd) || !(e.minStart < ea))
            return false;
        if (!(sa < ea) && !e.hasLength)
            return false;
        if (!e.indexed) {
            e.indexed = true;
            e.sorted.reserve(e.row->m_pLines.size());
            for (const CKGridDotLine* l : e.row->m_pLines)
                e.sorted.emplace_back(l->dotStartx, l->dotEndx);
            insertSorted(e, 0);
        }
        // The items that start before a ends; one of them must end after a
        // starts.
        const auto k = std::lower_bound(e.sorted.begin(), e.sorted.end(), std::make_pair(ea, 0.0), byStart) -
                       e.sorted.begin();
        return k > 0 && e.maxEndUpTo[static_cast<size_t>(k) - 1] > sa;
    }

    CKGridDotRowList& m_target;
    size_t m_work = 0;
    std::unordered_map<double, CKGridDotRow*> m_byY;
    std::unordered_map<CKGridDotRow*, Entry> m_entries;
};

} // namespace

// The state of one generation: the frame in use and the budgets. A counting
// layout walks exactly as the real one does but keeps no row or item, so
// that a grid beyond the budgets is refused before anything is allocated.
struct CKGridDotLayout {
    CKGridDot& g;
    const bool counting;
    const size_t maxPieces;  // rows and items this layout may make
    const size_t maxWork;    // steps it may walk
    double W, H, shiftAlong, shiftAcross, gapAlong, gapAcross;
    int countAlong, countAcross;
    double S = 0, B = 0, Mrow = 0, Mdot = 0;
    bool jump = false;
    bool failed = false;  // refused, or a row builder found nothing
    Refusal refusal = Refusal::None;
    size_t items = 0;
    size_t rows = 0;  // kept rows (each cell's own, before cells merge)
    size_t work = 0;
    size_t rowItems = 0;  // items of the row being built
    double minRatio = 1.0;

    CKGridDotLayout(CKGridDot& grid, bool countOnly, size_t pieces, size_t steps)
        : g(grid), counting(countOnly), maxPieces(pieces), maxWork(steps)
    {
        const bool v = g.m_bGridVert != 0;
        W = v ? g.m_dGridHeight : g.m_dGridWidth;
        H = v ? g.m_dGridWidth : g.m_dGridHeight;
        shiftAlong = v ? g.m_dShiftY : g.m_dShiftX;
        shiftAcross = v ? g.m_dShiftX : g.m_dShiftY;
        gapAlong = v ? g.m_dGapY : g.m_dGapX;
        gapAcross = v ? g.m_dGapX : g.m_dGapY;
        countAlong = v ? g.m_iRowNum : g.m_iColNum;
        countAcross = v ? g.m_iColNum : g.m_iRowNum;
        S = g.m_dGridGradsInLine / 1000.0;
        B = g.m_iDotDirection == 2 ? 0.0 : g.m_dColGrads / 1000.0;
        Mrow = markTimeStep(false);
        Mdot = markTimeStep(true);
        jump = g.m_bEvenGrads != 0 && g.m_bCrossPosition == 0;
        minRatio = g.m_Inputs.minRatio;
    }

    // The mark-time step from row to row (inRow false) or from dot to dot.
    double markTimeStep(bool inRow) const
    {
        if (!g.m_bLimitMkTime)
            return inRow ? g.m_dMkTimeGradsInLine : g.m_dMkTimeGrads;
        const double w = g.m_dGridWidth, h = g.m_dGridHeight;
        const double cd = g.m_dColDistance, rd = g.m_dRowDistance;
        double a = 0, b = 0;
        switch (g.m_iDotDirection) {
        case 0:
            b = std::trunc(w / cd);
            a = std::trunc(h / rd);
            break;
        case 1:
            b = std::trunc(w / 2) / cd;
            a = std::trunc(h / 2) / rd;
            break;
        case 2:
            if (w / cd < h / rd)
                b = a = std::trunc(h / 2) / rd;
            else
                b = a = std::trunc(w / 2) / cd;
            break;
        case 3:
            b = a = std::trunc(std::min(w, h) / 2) / rd;
            break;
        default:
            return inRow ? g.m_dMkTimeGradsInLine : g.m_dMkTimeGrads;
        }
        const double count = inRow ? a : b;
        // No steps to spread over (or no finite count): no growth.
        if (!(std::isfinite(count)) || count == 0.0)
            return 0.0;
        return (g.m_iMkTimeLimited - g.m_iMarkTime) / count;
    }

    // The share of a cut run that must remain for it to be kept.
    double clipThreshold() const
    {
        if (g.m_iLGPMode == 1)
            return 0.0;
        if (g.m_iLGPMode == 2)
            return 0.9999;
        return minRatio == 1.0 ? minRatio - 0.0001 : minRatio;
    }

    bool keepsClippedPart(double newLength, double oldLength) const
    {
        if (!(oldLength > 0.0))
            return false;
        return newLength / oldLength > clipThreshold();
    }

    void refuse(Refusal r)
    {
        if (refusal == Refusal::None)
            refusal = r;
        failed = true;
    }

    size_t pieces() const { return items + rows; }

    bool countItem()
    {
        if (++items + rows > maxPieces)
            refuse(Refusal::TooManyItems);
        ++rowItems;
        return !failed;
    }

    // One step of a walk (or one cell); false once the budget is spent.
    bool countStep()
    {
        if (++work > maxWork)
            refuse(Refusal::TooMuchWork);
        return !failed;
    }

    // A pitch a walk may take: positive and not too small (else the walk
    // ends, and a tiny positive one refuses the grid).
    bool walkable(double pitch)
    {
        if (!(pitch > 0.0))
            return false;
        if (pitch < kMinPitch) {
            refuse(Refusal::TinyPitch);
            return false;
        }
        return true;
    }

    // The distance from one dot's centre to the next for a pitch and a dot
    // size: the pitch itself measured centre to centre, else the gap
    // between the dots' ends plus a dot (a gap of 0 lays the dots edge to
    // edge).
    double centreDistance(double pitch, double size) const
    {
        return g.m_bDotDistanceStyle == 1 ? pitch : size + pitch + S / 2.0;
    }

    // Whether rows may be laid out with this dot pitch: centre to centre it
    // must be walkable itself; between ends a gap of 0 or more will do when
    // the centre distance is walkable.
    bool rowPitchUsable(double pitch, double size)
    {
        if (g.m_bDotDistanceStyle == 1)
            return walkable(pitch);
        return pitch >= 0.0 && walkable(centreDistance(pitch, size));
    }

    void emitItem(CKGridDotRow& row, double x, double half, double time, const Cell& cell, bool append,
                  std::vector<CKGridDotLine*>& left)
    {
        CKGridDotLine* item = nullptr;
        if (g.m_iLGPMode == 2) {
            if (counting) {
                countItem();
                return;
            }
            CKPoint p(x, row.rowY);
            if (g.m_bEnableSline) {
                p.y += g.m_bSlineToggle ? g.m_dSlineAmplitude : -g.m_dSlineAmplitude;
                g.m_bSlineToggle = !g.m_bSlineToggle;
            }
            if (g.m_iSlope != 0)
                p.y += std::tan(std::abs(g.m_iSlope) / 180.0 * kPi) * (g.m_iSlope < 1 ? 1.0 : -1.0) * p.x;
            if (g.m_dRotate != 0.0) {
                CKTransformer r;
                CKGridDot::buildRotation(g.m_dRotate,
                                         CKPoint((g.m_ptOrigin.x + g.m_ptExtent.x) / 2.0,
                                                 (g.m_ptOrigin.y + g.m_ptExtent.y) / 2.0),
                                         nullptr, r);
                r.transform(p);
            }
            item = new CKGridDotLine(p, clampMarkTime(time));
        } else {
            const double s = std::max(x - half, cell.left);
            const double e = std::min(x + half, cell.right - 0.001);
            if (!keepsClippedPart(e - s, 2.0 * half))
                return;
            if (counting) {
                countItem();
                return;
            }
            item = new CKGridDotLine(s, e, row.rowY);
        }
        if (!countItem()) {
            delete item;
            return;
        }
        if (append)
            row.m_pLines.push_back(item);
        else
            left.push_back(item);
    }

    // One row at y; null when it got no items (or the generation failed).
    // A counting layout returns a row without items for a row that would
    // have some.
    CKGridDotRow* buildRow(double x0, double y, const Cell& cell, double pitch, double size, double time, int phase)
    {
        auto* row = new CKGridDotRow(y);
        rowItems = 0;
        if (g.m_iLGPMode == 1) {
            if (!counting)
                row->m_pLines.push_back(new CKGridDotLine(cell.left, cell.right - 0.001, y));
            countItem();
            if (failed) {
                delete row;
                return nullptr;
            }
            return row;
        }
        const bool style1 = g.m_bDotDistanceStyle == 1;
        const double p0 = centreDistance(pitch, size);
        const bool cross = g.m_bCrossPosition != 0;
        double offset;
        if (!cross && g.m_iDotDirection != 2)
            offset = phase == 1 ? -g.m_dColCrossDistance / 2.0 : g.m_dColCrossDistance / 2.0;
        else
            offset = phase == 1 ? 0.0 : p0 / 2.0;
        double x = x0 + offset;
        bool rightOnly = false;
        if (g.m_iDotDirection == 0 && !g.m_bIlluminateVer) {
            x += size / 2.0;
            rightOnly = true;
        }
        const double step = g.m_iDotDirection == 2 && phase == 0 ? Mrow : Mdot;
        const bool fixedSteps = jump && phase == 1;
        const double growth = style1 ? B : S + B;

        std::vector<CKGridDotLine*> left;
        g.m_bSlineToggle = false;
        emitItem(*row, x, size / 2.0, time, cell, false, left);
        if (!rightOnly) {
            double px = x, p = p0, half = size / 2.0, t = time;
            for (size_t i = 1; px > cell.left && countStep(); ++i) {
                if (!fixedSteps) {
                    half += S / 2.0;
                    if (i == 2)
                        p += cross && phase == 0 ? growth / 2.0 : growth;
                    else if (i > 2)
                        p += growth;
                }
                if (!walkable(p))
                    break;
                px -= p;
                t += step;
                if (px + half >= cell.left && px - half <= cell.right)
                    emitItem(*row, px, half, t, cell, false, left);
            }
        }
        // The first item went to `left` too: the leftward items, reversed,
        // start the row.
        row->m_pLines.assign(left.rbegin(), left.rend());
        g.m_bSlineToggle = true;
        {
            double px = x, p = p0, half = size / 2.0, t = time;
            for (size_t i = 1; px < cell.right && !failed && countStep(); ++i) {
                if (!fixedSteps) {
                    half += S / 2.0;
                    if (i == 1) {
                        if (cross && phase == 0)
                            p += growth / 2.0;
                    } else {
                        p += growth;
                    }
                }
                if (!walkable(p))
                    break;
                px += p;
                t += step;
                if (px + half >= cell.left && px - half <= cell.right)
                    emitItem(*row, px, half, t, cell, true, left);
            }
        }
        if (rowItems == 0 || failed) {
            delete row;
            return nullptr;
        }
        return row;
    }

    // A row counts against the budget; a counting layout keeps none.
    void keep(CKGridDotRow* row, std::vector<CKGridDotRow*>& into)
    {
        if (items + ++rows > maxPieces)
            refuse(Refusal::TooManyItems);
        if (counting)
            delete row;
        else
            into.push_back(row);
    }

    // Rows of one cell for directions 0 and 1, from the start row outwards.
    bool buildCellGradient(const Cell& cell, double x0, double y0, bool upwards, CKGridDotRowList& out)
    {
        std::vector<CKGridDotRow*> above;
        if (y0 >= cell.top && y0 <= cell.bottom && rowPitchUsable(g.m_dColDistance, g.m_dGridSize)) {
            CKGridDotRow* first = buildRow(x0, y0, cell, g.m_dColDistance, g.m_dGridSize, g.m_iMarkTime, 1);
            if (first == nullptr)
                return false;
            keep(first, out);
        }
        if (failed)
            return false;
        for (int way = upwards ? -1 : 1; way <= 1; way += 2) {
            double rowPitch = g.m_dRowDistance, dotPitch = g.m_dColDistance, size = g.m_dGridSize;
            double time = g.m_iMarkTime, y = y0;
            for (size_t k = 1; countStep(); ++k) {
                if (k != 1 && !(jump && k % 2 == 0))
                    rowPitch += g.m_dRowGrads / 1000.0;
                dotPitch += g.m_dGridDistanceRowGrads / 1000.0;
                size += g.m_dGridGrads / 1000.0;
                time += Mrow;
                if (!walkable(rowPitch))
                    break;
                y += way * rowPitch;
                if (y < cell.top || y > cell.bottom) {
                    if ((way < 0 && y < cell.top) || (way > 0 && y > cell.bottom))
                        break;
                    continue;
                }
                if (!rowPitchUsable(dotPitch, size)) {
                    if (failed)
                        break;
                    continue;
                }
                CKGridDotRow* row = buildRow(x0, y, cell, dotPitch, size, time, k % 2 == 0 ? 1 : 0);
                if (row == nullptr) {
                    deleteRows(above);
                    return false;
                }
                keep(row, way < 0 ? above : out);
            }
            if (failed) {
                deleteRows(above);
                return false;
            }
        }
        out.insert(out.begin(), above.rbegin(), above.rend());
        return true;
    }

    // Direction 2: rows half a row pitch apart, alternating phases, two
    // mark-time counters.
    bool buildCellInterlaced(const Cell& cell, double x0, double y0, CKGridDotRowList& out)
    {
        const double half = g.m_dRowDistance / 2.0;
        std::vector<CKGridDotRow*> above;
        const bool pitchUsable = rowPitchUsable(g.m_dColDistance, g.m_dGridSize);
        if (failed)
            return false;
        if (y0 >= cell.top && y0 <= cell.bottom && pitchUsable) {
            CKGridDotRow* first = buildRow(x0, y0, cell, g.m_dColDistance, g.m_dGridSize, g.m_iMarkTime, 1);
            if (first == nullptr)
                return false;
            keep(first, out);
        }
        if (failed || !walkable(half))
            return !failed;
        for (int way = -1; way <= 1; way += 2) {
            double timeA = g.m_iMarkTime, timeB = g.m_iMarkTime, y = y0;
            for (size_t k = 1; countStep(); ++k) {
                y += way * half;
                if (y < cell.top || y > cell.bottom)
                    break;
                const int phase = k % 2 == 0 ? 1 : 0;
                double& t = phase == 1 ? timeA : timeB;
                t += phase == 1 ? Mrow : Mdot;
                if (!pitchUsable)
                    continue;
                CKGridDotRow* row = buildRow(x0, y, cell, g.m_dColDistance, g.m_dGridSize, t, phase);
                if (row == nullptr) {
                    deleteRows(above);
                    return false;
                }
                keep(row, way < 0 ? above : out);
            }
            if (failed) {
                deleteRows(above);
                return false;
            }
        }
        out.insert(out.begin(), above.rbegin(), above.rend());
        return true;
    }

    bool buildCell(const Cell& cell, CKGridDotRowList& out)
    {
        const double cx = (cell.left + cell.right) / 2.0, cy = (cell.top + cell.bottom) / 2.0;
        bool ok = true;
        switch (g.m_iDotDirection) {
        case 0:
            if (g.m_bIlluminateVer)
                ok = buildCellGradient(cell, cx + shiftAlong, cell.top + shiftAcross, false, out);
            else
                ok = buildCellGradient(cell, cell.left + shiftAlong, cy + shiftAcross, true, out);
            break;
        case 1:
            ok = buildCellGradient(cell, cx + shiftAlong, cy + shiftAcross, true, out);
            break;
        case 2:
            ok = buildCellInterlaced(cell, cx + shiftAlong, cy + shiftAcross, out);
            break;
        default:
            break;  // radial: no rows
        }
        if (!ok)
            deleteRows(out);
        return ok;
    }

    // Every cell, row of cells by row of cells; each cell's rows merged into
    // `target` (a counting layout merges nothing). False when a cell failed.
    size_t mergeWork = 0;

    bool layOutCells(CKGridDotRowList* target)
    {
        std::unique_ptr<CKRowMerger> merger;
        if (target != nullptr)
            merger = std::make_unique<CKRowMerger>(*target);
        struct Tally {
            size_t& into;
            std::unique_ptr<CKRowMerger>& merger;
            ~Tally() { into = merger != nullptr ? merger->work() : 0; }
        } tally{mergeWork, merger};
        for (int r = 0; r < countAcross; ++r) {
            for (int c = 0; c < countAlong; ++c) {
                if (!countStep())
                    return false;
                Cell cell;
                cell.left = c * gapAlong + c * W;
                cell.right = cell.left + W;
                cell.top = r * gapAcross + r * H;
                cell.bottom = cell.top + H;
                CKGridDotRowList rows;
                if (!buildCell(cell, rows) || failed) {
                    deleteRows(rows);
                    return false;
                }
                if (merger != nullptr)
                    merger->merge(rows);
                else
                    deleteRows(rows);
            }
        }
        return true;
    }
};

// ------------------------------------------------------------------ layouts

void CKGridDot::updateExtent()
{
    m_ptOrigin = CKPoint(0.0, 0.0);
    m_ptExtent = CKPoint((m_iColNum - 1) * m_dGapX + m_iColNum * m_dGridWidth,
                         (m_iRowNum - 1) * m_dGapY + m_iRowNum * m_dGridHeight);
}

CString CKGridDot::describe() const
{
    CString text;
    text.Format(L"Dot grid %g x %g mm, %d x %d cells", m_dGridWidth, m_dGridHeight, m_iColNum, m_iRowNum);
    return text;
}

bool CKGridDot::refuse(const CString& reason)
{
    m_sGenerateReason = reason;
    m_sGenerateError = describe() + L": " + reason + L".";
    return false;
}

CKGenerationBudget CKGridDot::documentBudget()
{
    return CKGenerationBudget::forDocument();
}

CKGenerationBudget* CKGridDot::readBudget(IKClassFactory* factory)
{
    auto* document = dynamic_cast<CDRUClassFactory*>(factory);
    return document != nullptr ? &document->generationBudget(CKGenerationBudget::documentPieceLimit(),
                                                             CKGenerationBudget::documentStepLimit())
                               : nullptr;
}

size_t CKGridDot::getPieceCount() const
{
    if (m_pGridDotRows == nullptr)
        return 0;
    size_t n = m_pGridDotRows->size();
    for (const CKGridDotRow* r : *m_pGridDotRows)
        n += r->m_pLines.size();
    return n;
}

// A grid written with rows (it has a filter area and rows) is read row by
// row and not generated; any other is generated from its parameters as it
// was last time.
// (Released rows count as the rows they were.)
size_t CKGridDot::getReadPieces() const
{
    return holdsStoredRows() ? rowPieces() : m_nTakenPieces;
}

size_t CKGridDot::getReadSteps() const
{
    return holdsStoredRows() ? 0 : m_nTakenSteps;
}

size_t CKGridDot::rowPieces() const
{
    return m_bRowsReleased ? m_nReleasedPieces : getPieceCount();
}

bool CKGridDot::holdsStoredRows() const
{
    return m_pFilterArea != nullptr && rowPieces() > 0;
}

bool CKGridDot::checkLimits(CString& why) const
{
    const double values[] = {m_dShiftX, m_dShiftY, m_dRotate, m_dGridWidth, m_dGridHeight, m_dGridSize,
                             m_dGridGrads, m_dGridGradsInLine, m_dColCrossDistance, m_dRowDistance,
                             m_dColDistance, m_dRowGrads, m_dGridDistanceRowGrads, m_dColGrads, m_dGapX, m_dGapY,
                             m_dMkTimeGrads, m_dMkTimeGradsInLine, m_dSlineAmplitude};
    bool inRange = true;
    for (double v : values)
        inRange = inRange && std::isfinite(v) && std::fabs(v) <= kMaxValue;
    for (const std::vector<double>* a : {XDistArray, YDistArray, densityRatioArray}) {
        if (a == nullptr)
            continue;
        for (double v : *a)
            inRange = inRange && std::isfinite(v) && std::fabs(v) <= kMaxValue;
    }
    if (!inRange) {
        why.Format(L"a size, distance or increment is not a number or beyond %g", kMaxValue);
        return false;
    }
    if (m_iRowNum < 0 || m_iColNum < 0) {
        why = L"a negative number of cells";
        return false;
    }
    if (m_dGridWidth < 0.0 || m_dGridHeight < 0.0) {
        why = L"a negative width or height";
        return false;
    }
    const unsigned long long maxCells = CKGenerationBudget::documentStepLimit();
    if (static_cast<unsigned long long>(m_iRowNum) * static_cast<unsigned long long>(m_iColNum) > maxCells) {
        why.Format(L"more than %llu cells", maxCells);
        return false;
    }
    return true;
}

bool CKGridDot::generateGradient(CKGenerationBudget& budget)
{
    updateExtent();
    // Counted first: a grid beyond the budget is refused before a row is
    // built, and one whose cell builder finds nothing fails as it would.
    // The count's walk is taken from the budget whatever it finds, so that
    // a document's counts together stay within it too.
    const size_t maxPieces = budget.piecesLeft(), maxSteps = budget.stepsLeft();
    {
        CKGridDotLayout count(*this, true, maxPieces, maxSteps);
        const bool laidOut = count.layOutCells(nullptr);
        if (count.refusal != Refusal::None) {
            refuse(refusalText(count.refusal, budget));
            budget.takeSteps(count.work);
            return false;
        }
        budget.takeSteps(count.work);
        if (!laidOut)
            return false;
        budget.takePieces(count.pieces());
    }
    // The layout walks as its count did, within the same limits.
    CKGridDotLayout layout(*this, false, maxPieces, maxSteps);
    m_pGridDotRows = new CKGridDotRowList();
    const bool laidOut = layout.layOutCells(m_pGridDotRows);
    m_nMergeWork = layout.mergeWork;
    if (!laidOut) {
        if (layout.refusal != Refusal::None)
            refuse(refusalText(layout.refusal, budget));
        deleteAllRows();
        return false;
    }
    return true;
}

namespace {

// Positions along one axis from a table of pitch stations over length L;
// more than `budget` positions leave the list empty and set `tooMany`
// (counted before they are made where the count is known beforehand).
std::vector<double> layoutAlongArray(const std::vector<double>* array, double L, bool curve, size_t budget,
                                     bool& tooMany)
{
    std::vector<double> forward, backward;
    tooMany = false;
    if (array == nullptr || array->empty())
        return forward;
    const std::vector<double>& a = *array;
    const int n = static_cast<int>(a.size()) - 1;
    auto full = [&] {
        if (forward.size() + backward.size() > budget)
            tooMany = true;
        return tooMany;
    };
    if (curve && a.size() >= 3) {
        double a2 = 0, a1 = 0, a0 = 0;
        fitParabola(a.data(), static_cast<int>(a.size()), a2, a1, a0);
        const double c = 6 * a0 + 3 * n * a1 + 2.0 * n * n * a2;
        const double d = -(6 * L + 6 * a0 + 3 * n * a1 + 1.0 * n * n * a2);
        if (c == 0.0)
            return forward;
        const double m = std::sqrt(d * d / (4 * c * c) - 6 * L / c) - d / (2 * c);
        if (m > 1 && std::isfinite(m)) {
            if (std::ceil(m) - 1 > static_cast<double>(budget)) {
                tooMany = true;
                return forward;
            }
            double pos = 0;
            for (int i = 1; i < m && !full(); ++i) {
                const double t = (i - 1) * n / (m - 1);
                pos += a2 * t * t + a1 * t + a0;
                forward.push_back(pos);
            }
        }
        if (tooMany)
            forward.clear();
        return forward;
    }
    if (n <= 0)
        return forward;
    const int i0 = n / 2;
    const double spacing = L / n;
    // The positions a station adds, and where they end, from the walk's own
    // numbers: k = trunc(t) steps of g + m u.
    auto stepsOf = [&](double g, double h, double p, int j, int dir, double& t, double& u) -> bool {
        const double mean = (g + h) / 2.0;
        if (!(mean > 0.0))
            return false;
        t = dir > 0 ? (j * spacing + h / 2 - p) / mean : (p - (j * spacing - h / 2)) / mean;
        if (!std::isfinite(t))
            return false;
        u = std::fabs(t - 1) > 1e-12 ? (h - g) / (t - 1) : 0.0;
        return true;
    };
    // Counted first, in closed form, so that a table of tiny pitches is
    // refused before its positions are made.
    double total = 0;
    for (int dir = 1; dir >= -1; dir -= 2) {
        double g = a[i0], p = L / 2 - dir * a[i0] / 2;
        for (int j = i0 + dir; dir > 0 ? j <= n : j >= 0; j += dir) {
            double t = 0, u = 0;
            if (!stepsOf(g, a[j], p, j, dir, t, u))
                break;
            const double k = std::max(0.0, std::trunc(t));
            total += k;
            if (total > static_cast<double>(budget)) {
                tooMany = true;
                return forward;
            }
            p += dir * (k * g + u * k * (k - 1) / 2);
            g = a[j];
        }
    }
    auto walk = [&](double g, double p, int from, int to, int dir, std::vector<double>& out) {
        for (int j = from; j != to + dir && !full(); j += dir) {
            const double h = a[j];
            double t = 0, u = 0;
            if (!stepsOf(g, h, p, j, dir, t, u))
                break;
            const int k = t > 0 ? static_cast<int>(std::trunc(std::min(t, static_cast<double>(budget) + 1))) : 0;
            for (int m = 0; m < k && !full(); ++m) {
                p += dir * (g + m * u);
                out.push_back(p);
            }
            g = h;
        }
    };
    walk(a[i0], L / 2 - a[i0] / 2, i0 + 1, n, 1, forward);
    walk(a[i0], L / 2 + a[i0] / 2, i0 - 1, 0, -1, backward);
    if (tooMany)
        return {};
    std::vector<double> all(backward.rbegin(), backward.rend());
    all.insert(all.end(), forward.begin(), forward.end());
    return all;
}

// The rows the table layout makes for ys positions across (an extra row
// after each with the interlaced columns).
size_t tableRows(const CKGridDot& g, size_t ys)
{
    return g.m_bCrossCol && ys >= 2 ? 2 * ys : ys;
}

// The row and item positions of the table layout; false when its rows and
// items would be more than maxPieces (ys and xs are then empty).
bool tablePositions(const CKGridDot& g, size_t maxPieces, std::vector<double>& ys, std::vector<double>& xs)
{
    const bool curve = g.m_bTransformCurveDist != 0;
    bool tooMany = false;
    xs.clear();
    ys = layoutAlongArray(g.YDistArray, g.m_dGridHeight, curve, maxPieces, tooMany);
    if (tooMany || ys.empty())
        return !tooMany;
    const size_t rows = tableRows(g, ys.size());
    if (rows > maxPieces) {
        ys.clear();
        return false;
    }
    xs = layoutAlongArray(g.XDistArray, g.m_dGridWidth, curve, (maxPieces - rows) / ys.size(), tooMany);
    if (tooMany)
        ys.clear();
    return !tooMany;
}

// Takes a table layout's rows and items from the budget; false, with the
// refusal, when they do not fit.
bool takeTable(const CKGridDot& g, CKGenerationBudget& budget, std::vector<double>& ys, std::vector<double>& xs,
               CString& refusal)
{
    if (!tablePositions(g, budget.piecesLeft(), ys, xs)) {
        refusal = L"its pitch tables give " + budget.piecesRefusal();
        return false;
    }
    budget.takeSteps(ys.size() + xs.size());
    budget.takePieces(tableRows(g, ys.size()) + ys.size() * xs.size());
    return true;
}

} // namespace

bool CKGridDot::generateFromArrays(CKGenerationBudget& budget)
{
    updateExtent();
    std::vector<double> ys, xs;
    CString refusal;
    if (!takeTable(*this, budget, ys, xs, refusal))
        refuse(refusal);
    if (ys.empty()) {
        deleteAllRows();
        return false;
    }
    auto makeItem = [&](double x, double y) {
        if (m_iLGPMode == 2)
            return new CKGridDotLine(CKPoint(x, y), m_iMarkTime);
        return new CKGridDotLine(x - m_dGridSize / 2, x + m_dGridSize / 2, y);
    };
    CKGridDotRowList rows;
    for (size_t r = 0; r < ys.size(); ++r) {
        auto* row = new CKGridDotRow(ys[r]);
        if (r == 0) {
            for (double x : xs)
                row->m_pLines.push_back(makeItem(x, ys[r]));
        } else if (m_bCrossPosition && r % 2 == 1) {
            const auto& first = rows.front()->m_pLines;
            for (size_t i = 0; i + 1 < first.size(); ++i) {
                CKGridDotLine* mid = first[i]->clone();
                mid->dotStartx = (first[i]->dotStartx + first[i + 1]->dotStartx) / 2;
                mid->dotEndx = (first[i]->dotEndx + first[i + 1]->dotEndx) / 2;
                mid->markPt = CKPoint((first[i]->markPt.x + first[i + 1]->markPt.x) / 2, ys[r]);
                row->m_pLines.push_back(mid);
            }
        } else {
            for (const CKGridDotLine* l : rows.front()->m_pLines) {
                CKGridDotLine* c = l->clone();
                c->markPt.y = ys[r];
                row->m_pLines.push_back(c);
            }
        }
        rows.push_back(row);
    }
    if (m_bCrossCol && rows.size() >= 2) {
        CKGridDotRowList withExtra;
        double half = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            CKGridDotRow* row = rows[r];
            if (r + 1 < rows.size())
                half = (rows[r + 1]->rowY - row->rowY) / 2;
            auto* extra = new CKGridDotRow(row->rowY + half);
            std::vector<CKGridDotLine*> keep;
            for (size_t i = 0; i < row->m_pLines.size(); ++i) {
                CKGridDotLine* l = row->m_pLines[i];
                if (i % 2 == 1) {
                    l->markPt.y += half;
                    extra->m_pLines.push_back(l);
                } else {
                    keep.push_back(l);
                }
            }
            row->m_pLines.swap(keep);
            withExtra.push_back(row);
            withExtra.push_back(extra);
        }
        rows.swap(withExtra);
    }
    if (m_pGridDotRows == nullptr)
        m_pGridDotRows = new CKGridDotRowList();
    CKRowMerger merger(*m_pGridDotRows);
    merger.merge(rows);
    m_nMergeWork = merger.work();
    return true;
}

bool CKGridDot::checkGeneration(CString& why, CKGenerationBudget* budget)
{
    // The walk reads the inputs in force; the rows held keep theirs.
    const Inputs held = m_Inputs;
    m_Inputs = currentInputs();
    m_sGenerateError.Empty();
    m_sGenerateReason.Empty();
    CKGenerationBudget own = documentBudget();
    CKGenerationBudget& b = budget != nullptr ? *budget : own;
    CString reason;
    if (!checkLimits(reason)) {
        refuse(reason);
    } else if (XDistArray != nullptr) {
        std::vector<double> ys, xs;
        if (!takeTable(*this, b, ys, xs, reason))
            refuse(reason);
    } else {
        const CKPoint origin = m_ptOrigin, extent = m_ptExtent;
        const bool toggle = m_bSlineToggle;
        updateExtent();
        CKGridDotLayout count(*this, true, b.piecesLeft(), b.stepsLeft());
        count.layOutCells(nullptr);
        m_ptOrigin = origin;
        m_ptExtent = extent;
        m_bSlineToggle = toggle;
        if (count.refusal != Refusal::None)
            refuse(refusalText(count.refusal, b));
        else
            b.takePieces(count.pieces());
        b.takeSteps(count.work);
    }
    m_Inputs = held;
    why = m_sGenerateError;
    return why.IsEmpty();
}

// ------------------------------------------------------------------ post-processing

bool CKGridDot::clipRowsToArea(CKGenerationBudget& budget, const CKGenerationBudget& before)
{
    if (m_pAreaEle == nullptr || m_pGridDotRows == nullptr)
        return m_pGridDotRows != nullptr && !m_pGridDotRows->empty();
    m_pAreaEle->applyTransformer(nullptr);
    pathsToCurves(m_pAreaEle);
    // The area is scanned in a copy (a vertical grid's turned into its
    // frame through the transformer the generation read), with its box's
    // top-left corner at the origin; the grid's own area stays as it is.
    CKElement* area = m_pAreaEle->duplicate();
    if (area == nullptr) {
        deleteAllRows();
        return false;
    }
    if (m_bGridVert) {
        const double h = m_ptExtent.y - m_ptOrigin.y;
        CKTransformer placed = m_Inputs.transformer;
        CKTransformer turn;
        buildRotation(-90.0, CKPoint(m_ptOrigin.x + h / 2.0, m_ptOrigin.y + h / 2.0),
                      m_Inputs.transformed ? &placed : nullptr, turn);
        try {
            CKTransformer back = turn.getCounterTransformer();
            area->transform(&back);
        } catch (const CKException&) {
        }
    }
    area->invalidateBBox();
    const CKRect box = area->getBBox();
    CKTransformer move(1, 0, -box.left, 0, 1, -box.top);
    area->transform(&move);
    area->invalidateBBox();

    CKGridDotLayout layout(*this, false, 0, 0);
    CKScanlineIntersector scan(m_Inputs.mergeTolerance);
    CPtrList points, spans;
    auto* kept = new CKGridDotRowList();
    bool refused = false;
    for (CKGridDotRow* old : *m_pGridDotRows) {
        if (refused) {
            delete old;
            continue;
        }
        try {
            scan.intersectCompound(area, old->rowY, points);
            scan.buildSpans(points, spans);
        } catch (const CKException&) {
            scan.releasePoints(points);
            scan.releaseSpans(spans);
        }
        if (!spans.IsEmpty()) {
            auto* row = new CKGridDotRow(old->rowY);
            row->rowEnergy = old->getEnergy(100.0);
            if (m_iLGPMode == 1) {
                const size_t runs = static_cast<size_t>(spans.GetCount());
                if (runs > old->m_pLines.size() && !budget.takePieces(runs - old->m_pLines.size())) {
                    refuse(before.piecesRefusal());
                    refused = true;
                    delete row;
                    scan.releaseSpans(spans);
                    delete old;
                    continue;
                }
                for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
                    auto* s = static_cast<CKSpan*>(spans.GetNext(pos));
                    row->m_pLines.push_back(new CKGridDotLine(s->start, s->end, row->rowY));
                }
            } else {
                for (CKGridDotLine* item : old->m_pLines) {
                    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
                        auto* s = static_cast<CKSpan*>(spans.GetNext(pos));
                        if (item->isLIne) {
                            if (item->dotEndx <= s->start || item->dotStartx >= s->end)
                                continue;
                            const double a = std::max(item->dotStartx, s->start);
                            const double b = std::min(item->dotEndx, s->end);
                            if (layout.keepsClippedPart(b - a, item->dotEndx - item->dotStartx))
                                row->m_pLines.push_back(new CKGridDotLine(a, b, row->rowY));
                            break;
                        }
                        if (item->markPt.x >= s->start && item->markPt.x <= s->end) {
                            row->m_pLines.push_back(
                                new CKGridDotLine(CKPoint(item->markPt.x, row->rowY), item->markTime));
                            break;
                        }
                    }
                }
            }
            if (row->m_pLines.empty())
                delete row;
            else
                kept->push_back(row);
        }
        scan.releaseSpans(spans);
        delete old;
    }
    delete area;
    delete m_pGridDotRows;
    m_pGridDotRows = kept;
    if (refused)
        deleteRows(*kept);
    return !kept->empty();
}

double CKGridDot::interpolateLinear(double a, double b, double cell, double start, double v)
{
    if (std::fabs(a - b) <= 1e-8 || std::fabs(cell) <= 1e-8)
        return a;
    if (v >= start + cell)
        return b;
    if (v <= start)
        return a;
    return a + (b - a) / cell * (v - start);
}

double CKGridDot::getDensityRatio(double x, double y) const
{
    if (densityRatioArray == nullptr)
        return 1.0;
    const bool v = m_bGridVert != 0;
    const int nx = v ? densityTableY : densityTableX;
    const int ny = v ? densityTableX : densityTableY;
    const double w = v ? m_dGridHeight : m_dGridWidth;
    const double h = v ? m_dGridWidth : m_dGridHeight;
    const std::vector<double>& r = *densityRatioArray;
    // A table too small for its own size, or cells too small to index, has
    // no effect.
    if (nx < 2 || ny < 2 || r.size() < static_cast<size_t>(nx) * static_cast<size_t>(ny))
        return 1.0;
    const double cx = w / (nx - 1), cy = h / (ny - 1);
    const long long qx = static_cast<long long>(std::trunc(100 * cx));
    const long long qy = static_cast<long long>(std::trunc(100 * cy));
    if (qx <= 0 || qy <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return 1.0;
    const long long px = static_cast<long long>(std::trunc(std::clamp(100 * x, -1e15, 1e15)));
    const long long py = static_cast<long long>(std::trunc(std::clamp(100 * y, -1e15, 1e15)));
    const int ix = static_cast<int>(std::clamp<long long>(px / qx, 0, nx - 1));
    const int iy = static_cast<int>(std::clamp<long long>(py / qy, 0, ny - 1));
    const size_t last = r.size() - 1;
    const size_t u = static_cast<size_t>(ix) + static_cast<size_t>(nx) * static_cast<size_t>(iy);
    auto at = [&](size_t k) { return r[std::min(k, last)]; };
    const double top = interpolateLinear(at(u), at(u + 1), cx, ix * cx, x);
    const double bottom = interpolateLinear(at(u + nx), at(u + nx + 1), cx, ix * cx, x);
    return interpolateLinear(top, bottom, cy, iy * cy, y);
}

bool CKGridDot::applyDensityTable()
{
    if (m_pGridDotRows == nullptr)
        return false;
    const double w = m_bGridVert ? m_dGridHeight : m_dGridWidth;
    for (CKGridDotRow* row : *m_pGridDotRows) {
        for (CKGridDotLine* l : row->m_pLines) {
            if (!l->isLIne || l->dotStartx == 0.0 || !(l->dotEndx < w - 0.001))
                continue;
            const double c = (l->dotStartx + l->dotEndx) / 2.0;
            const double r = getDensityRatio(c, row->rowY);
            const double half = r * (l->dotEndx - l->dotStartx) / 2.0;
            l->dotStartx = c - half;
            l->dotEndx = c + half;
            l->markPt.x = c;
        }
    }
    return true;
}

void CKGridDot::snapRowsToStep()
{
    if (!m_Inputs.byStep || m_pGridDotRows == nullptr || m_pGridDotRows->empty())
        return;
    const double sx = m_Inputs.stepX / 1000.0;
    const double sy = m_Inputs.stepY / 1000.0;
    const double along = m_bGridVert ? sy : sx;
    const double across = m_bGridVert ? sx : sy;
    auto snap = [](double v, double step, double& rem) {
        if (!(step > 0.0)) {
            rem = 0.0;
            return v;
        }
        const double r = std::floor(v / step) * step;
        rem = v - r;
        return r;
    };
    for (CKGridDotRow* row : *m_pGridDotRows) {
        if (row->m_pLines.empty())
            continue;
        double pos = row->m_pLines.front()->dotStartx;
        double prevEnd = pos, rem = 0.0;
        for (CKGridDotLine* l : row->m_pLines) {
            const double gap = snap(l->dotStartx - prevEnd + rem, along, rem);
            const double start = pos + gap;
            const double len = snap(l->dotEndx - l->dotStartx + rem, along, rem);
            prevEnd = l->dotEndx;
            l->dotStartx = start;
            l->dotEndx = start + len;
            l->markPt.x = (l->dotStartx + l->dotEndx) / 2.0;
            pos = l->dotEndx;
        }
    }
    double prevOld = m_pGridDotRows->front()->rowY, prevNew = prevOld, rem = 0.0;
    for (size_t i = 1; i < m_pGridDotRows->size(); ++i) {
        CKGridDotRow* row = (*m_pGridDotRows)[i];
        const double d = snap(row->rowY - prevOld + rem, across, rem);
        prevOld = row->rowY;
        row->rowY = prevNew + d;
        prevNew = row->rowY;
    }
}

// ------------------------------------------------------------------ generation

bool CKGridDot::generateDots(int colour, int reserved, int keepRows, int skipPost, CKGenerationBudget* budget)
{
    (void)reserved;
    m_iColorIndex = colour;
    m_sGenerateError.Empty();
    m_sGenerateReason.Empty();
    // What the layout reads besides the parameters, kept with the rows (a
    // rebuild of released rows reads what made them).
    m_Inputs = m_pReplay != nullptr ? *m_pReplay : currentInputs();
    m_bRowsGenerated = false;
    m_bRowsReleased = false;
    CKGenerationBudget own = documentBudget();
    CKGenerationBudget& b = budget != nullptr ? *budget : own;
    const CKGenerationBudget before = b;
    CString why;
    if (!checkLimits(why)) {
        // Out of bounds (a damaged document, or values no dialog lets
        // through): nothing is built or kept.
        refuse(why);
        deleteAllRows();
        invalidateBBox();
        setOutline(nullptr);
        m_nTakenPieces = m_nTakenSteps = 0;
        return false;
    }
    if (keepRows != 0) {
        // The extent is not written with the rows: set it as a layout does.
        updateExtent();
        invalidateBBox();
        updateOutline();
        return static_cast<unsigned char>(keepRows) != 0;
    }
    deleteAllRows();
    bool ok = XDistArray != nullptr ? generateFromArrays(b) : generateGradient(b);
    // What a read of the grid will take again (the clip below adds its runs).
    auto noteTaken = [&] {
        m_nTakenPieces = b.piecesUsed() - before.piecesUsed();
        m_nTakenSteps = b.stepsUsed() - before.stepsUsed();
    };
    noteTaken();
    if (skipPost != 0)
        return ok;
    if (ok && m_pAreaEle != nullptr && m_iDotDirection != 3)
        ok = clipRowsToArea(b, before);
    noteTaken();
    if (densityRatioArray != nullptr)
        ok = applyDensityTable();
    snapRowsToStep();
    invalidateBBox();
    updateOutline();
    m_bRowsGenerated = true;
    m_nRowsDigest = rowsDigest();
    return ok;
}

CKGridDot::Inputs CKGridDot::currentInputs() const
{
    Inputs in;
    const CKLGPDisplaySetting& options = display();
    in.minRatio = options.m_dMinRatio;
    in.byStep = options.m_bStandardByStep;
    in.stepX = CKLGPDisplaySetting::getStepX();
    in.stepY = CKLGPDisplaySetting::getStepY();
    in.mergeTolerance = settingsMergeTolerance();
    in.transformed = m_pTransformer != nullptr;
    if (in.transformed)
        in.transformer = *m_pTransformer;
    return in;
}

void CKGridDot::updateOutline()
{
    setOutline(nullptr);
    CKRect frame = getBBox();
    if (!frame.isValid())
        return;
    if (m_pTransformer != nullptr) {
        try {
            const CKTransformer inv = m_pTransformer->getCounterTransformer();
            CKRect back;
            back.unionPoint(CKPoint(frame.left, frame.top));
            back.unionPoint(CKPoint(frame.right, frame.bottom));
            CKPoint a(frame.left, frame.top), b(frame.right, frame.bottom);
            inv.transform(a);
            inv.transform(b);
            frame = CKRect(a, b);
        } catch (const CKException&) {
            return;
        }
    }
    const CKEngraveSetting& s = engraveSetting;
    if (m_pInsetEle != nullptr && !m_bOutSet) {
        m_pInsetEle->invalidateBBox();
        CKRect inset = m_pInsetEle->getBBox();
        // The inset lies in the grid's own frame; a vertical grid's frame box
        // is taken after its turn, so the inset box is turned the same way.
        if (inset.isValid() && m_bGridVert) {
            const double h = m_ptExtent.y - m_ptOrigin.y;
            CKTransformer turn;
            buildRotation(-90.0, CKPoint(m_ptOrigin.x + h / 2.0, m_ptOrigin.y + h / 2.0), nullptr, turn);
            CKRect turned;
            for (CKPoint p : {CKPoint(inset.left, inset.top), CKPoint(inset.right, inset.top),
                              CKPoint(inset.right, inset.bottom), CKPoint(inset.left, inset.bottom)}) {
                turn.transform(p);
                turned.unionPoint(p);
            }
            inset = turned;
        }
        if (inset.isValid())
            frame = inset;
    }
    const double r = s.m_dCutBBoxRetraction;
    if (std::fabs(r) > 0.0001) {
        const int mode = s.m_bCutOutLine ? 0 : s.m_iCutBBoxRetractionMode;
        if (mode != 2) {
            frame.top += r;
            frame.bottom -= r;
        }
        if (mode != 1) {
            frame.left += r;
            frame.right -= r;
        }
    }
    if (std::fabs(s.m_dCutBBoxOffset) > 0.0001) {
        frame.left += s.m_dCutBBoxOffset;
        frame.right += s.m_dCutBBoxOffset;
    }
    if (s.m_bCutOutLine) {
        CKElement* shape = nullptr;
        if (m_pInsetEle != nullptr && !m_bOutSet) {
            shape = m_pInsetEle->duplicate();
        } else if (m_pAreaEle != nullptr) {
            shape = m_pAreaEle->duplicate();
            if (shape != nullptr) {
                const CKRect box = shape->getBBox();
                CKTransformer move(1, 0, -box.left, 0, 1, -box.top);
                shape->transform(&move);
                shape->invalidateBBox();
            }
        }
        CKCompound* outline = nullptr;
        if (shape != nullptr) {
            CKObList list;
            list.AddTail(shape);
            outline = CKCompound::genInOutline(list, nullptr, -r, 2, 2, 0);
            list.RemoveAll();
            delete shape;
        }
        if (outline != nullptr) {
            setOutline(outline);
            return;
        }
        setOutline(buildRoundedRectPath(frame, 0, 0.0, 0.0));
        return;
    }
    setOutline(buildRoundedRectPath(frame, s.m_iCutBBoxRoundStyle, s.m_dCutBBoxRoundLenX, s.m_dCutBBoxRoundLenY));
}

CKElement* CKGridDot::getOutline(bool rebuild)
{
    if (rebuild)
        updateOutline();
    if (m_pOutline != nullptr) {
        if (m_pTransformer != nullptr)
            m_pOutline->setTransformer(*m_pTransformer);
        else
            m_pOutline->removeTransformer();
    }
    return m_pOutline;
}

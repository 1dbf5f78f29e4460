/*
 * Gives a job each row of a dot grid as a list of runs, cut by the inset when there is one. The
 * constructor copies grid and inset, so rows are read from the copies, which the destructor
 * deletes. getRow drops the caller's previous entries, then hands out the grid's own items or,
 * with an inset, crosses the inset at the row's Y and clips each item against the resulting spans.
 * Clipped runs live in the view's pool, so one entry list must go back to the same view on each
 * call.
 */
#include "orvex/lgp/grid_dot_output.h"

#include "orvex/jobs/path_geometry.h"
#include "orvex/lgp/grid_dot.h"
#include "shapecore/model/exception.h"

// A run record takes precedence; without one, item must be set.
double CKGridDotEntry::start() const { return run != nullptr ? run->start : item->dotStartx; }
double CKGridDotEntry::end() const { return run != nullptr ? run->end : item->dotEndx; }
double CKGridDotEntry::centre() const { return run != nullptr ? run->centre : item->markPt.x; }

CKGridDotOutput::CKGridDotOutput(CKGridDot* grid, double tolerance)
    : m_intersector(tolerance), m_runPool(static_cast<int>(sizeof(CKGridDotRun)), RUNS_PER_BLOCK)
{
    m_pGrid = static_cast<CKGridDot*>(grid->duplicate());
    placement(m_pGrid, m_transformer);
    if (grid->getInsetEle() != nullptr) {
        m_pInset = grid->getInsetEle()->duplicate();
        if (m_pInset != nullptr) {
            m_pInset->applyTransformer(nullptr);
            pathsToCurves(m_pInset);
        }
    }
    if (m_pGrid->m_bEnableDivideMode && m_pGrid->m_pDivideIntervals != nullptr)
        m_pDivideIntervals = new std::vector<int>(*m_pGrid->m_pDivideIntervals);
}

void CKGridDotOutput::placement(CKGridDot* grid, CKTransformer& out)
{
    out = CKTransformer();
    if (grid->m_bGridVert) {
        // The pivot is the centre of a square of side h at the origin: origin (10, 20) and extent
        // y 120 give h = 100 and pivot (60, 70).
        const double h = grid->m_ptExtent.y - grid->m_ptOrigin.y;
        CKGridDot::buildRotation(-90.0, CKPoint(grid->m_ptOrigin.x + h / 2.0, grid->m_ptOrigin.y + h / 2.0),
                                 grid->getTransformer(), out);
    } else if (grid->getTransformer() != nullptr) {
        out = *grid->getTransformer();
    }
}

CKGridDotOutput::~CKGridDotOutput()
{
    delete m_pGrid;
    delete m_pInset;
    delete m_pDivideIntervals;
}

CKEngraveSetting& CKGridDotOutput::getEngraveSetting() { return m_pGrid->engraveSetting; }

void CKGridDotOutput::getBBox(CKRect& out) { out = m_pGrid->getBBox(); }

int CKGridDotOutput::getRowCount() const { return m_pGrid->getDotRowCount(); }

void CKGridDotOutput::recycleRuns(std::vector<CKGridDotEntry>& entries)
{
    for (const CKGridDotEntry& e : entries) {
        // Entries without a run point at the grid's own items, which the pool must not receive.
        if (e.run != nullptr)
            m_runPool.release(const_cast<CKGridDotRun*>(e.run));
    }
    entries.clear();
}

void CKGridDotOutput::getRow(int index, std::vector<CKGridDotEntry>& entries, double& y, double& energy)
{
    // Recycling comes before the range check, so a bad index leaves an empty list, with y and
    // energy unchanged.
    recycleRuns(entries);
    if (index < 0 || index >= getRowCount())
        return;
    const CKGridDotRow* row = (*m_pGrid->getRows())[static_cast<size_t>(index)];
    y = row->rowY;
    energy = row->getEnergy(100.0);
    if (m_pInset == nullptr) {
        entries.reserve(row->m_pLines.size());
        for (const CKGridDotLine* l : row->m_pLines)
            entries.push_back({l, nullptr});
        return;
    }
    clipRowToInset(index, entries);
}

bool CKGridDotOutput::clipRunToSpans(double& s, double& e, const CPtrList& spans, bool keepInside)
{
    bool touched = false;
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
        const auto* span = static_cast<const CKSpan*>(spans.GetNext(pos));
        const double a = span->start, b = span->end;
        if (s >= a && e <= b)
            return keepInside;
        // Enclosed runs have already returned, so this one ends beyond the span: run 4..9 against
        // span 2..6 keeps 4..6 inside or 6..9 outside.
        if (a < s && s < b) {
            if (keepInside)
                e = b;
            else
                s = b;
            touched = true;
        } else if (a < e && e < b) {
            // The mirror case: run 0..4 against span 2..6 keeps 2..4 inside or 0..2 outside.
            if (keepInside)
                s = a;
            else
                e = a;
            touched = true;
        } else if (s < a && e > b) {
            if (keepInside) {
                s = a;
                e = b;
            }
            touched = true;
        }
    }
    // A run that met no span is dropped when the inside is kept and survives unchanged otherwise.
    return keepInside ? touched : true;
}

void CKGridDotOutput::clipRowToInset(int index, std::vector<CKGridDotEntry>& entries)
{
    const CKGridDotRow* row = (*m_pGrid->getRows())[static_cast<size_t>(index)];
    CPtrList points, spans;
    try {
        m_intersector.intersectCompound(m_pInset, row->rowY, points);
        m_intersector.buildSpans(points, spans);
    } catch (const CKException&) {
        // A broken crossing list: the row is scanned as having no spans.
        m_intersector.releasePoints(points);
        m_intersector.releaseSpans(spans);
    }
    // Only the value 1 keeps the outside. With no spans, inside mode empties the row and outside
    // mode keeps its items at full length.
    const bool keepInside = m_pGrid->m_bOutSet != 1;
    for (const CKGridDotLine* l : row->m_pLines) {
        double s = l->dotStartx, e = l->dotEndx;
        if (!clipRunToSpans(s, e, spans, keepInside))
            continue;
        auto* run = static_cast<CKGridDotRun*>(m_runPool.allocate());
        run->start = s;
        run->end = e;
        // Clipping moves the middle, so the item's mark point no longer serves: 4..6 gives 5.
        run->centre = (s + e) / 2.0;
        entries.push_back({nullptr, run});
    }
    m_intersector.releaseSpans(spans);
}

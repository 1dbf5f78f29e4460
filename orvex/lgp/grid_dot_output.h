// The job-side view of one dot grid: a copy of the grid and of its inset
// (transformers baked in), the transformer that places grid coordinates on
// the plate, and the rows one by one with the inset applied. The document
// element is not touched while a job is compiled.
#pragma once

#include "orvex/jobs/block_pools.h"
#include "orvex/jobs/scanline_intersector.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

#include <vector>

class CKElement;
class CKEngraveSetting;
class CKGridDot;
class CKGridDotLine;

// A run cut by the inset: a 64-byte record of the view's pool.
struct CKGridDotRun {
    double start;
    double end;
    double centre;
    double reserved[5];
};
static_assert(sizeof(CKGridDotRun) == 64, "a run record is 64 bytes");

// One entry of a row as the view hands it out: the grid's own item (no
// inset) or a run record; either way read through start, end and centre.
struct CKGridDotEntry {
    const CKGridDotLine* item = nullptr;
    const CKGridDotRun* run = nullptr;
    double start() const;
    double end() const;
    double centre() const;
};

class CKGridDotOutput {
public:
    static constexpr int RUNS_PER_BLOCK = 1000;

    // tolerance: the settings' MergToLerance, for the scan of the inset.
    CKGridDotOutput(CKGridDot* grid, double tolerance);
    ~CKGridDotOutput();
    CKGridDotOutput(const CKGridDotOutput&) = delete;
    CKGridDotOutput& operator=(const CKGridDotOutput&) = delete;

    CKTransformer* getTransformer() { return &m_transformer; }
    // The transformer that places a grid's coordinates on the plate (turned
    // by -90 degrees for a vertical grid), without copying the grid.
    static void placement(CKGridDot* grid, CKTransformer& out);
    CKEngraveSetting& getEngraveSetting();
    void getBBox(CKRect& out);
    int getRowCount() const;
    // Row index (0 .. count - 1): its Y, its energy capped at 100 and its
    // entries (the list's previous entries are given back first). The
    // entries stay valid until the next call or the view's end.
    void getRow(int index, std::vector<CKGridDotEntry>& entries, double& y, double& energy);

    // Clips [s, e] against the sorted spans; false when nothing is kept.
    static bool clipRunToSpans(double& s, double& e, const CPtrList& spans, bool keepInside);

private:
    void recycleRuns(std::vector<CKGridDotEntry>& entries);
    void clipRowToInset(int index, std::vector<CKGridDotEntry>& entries);

    CKScanlineIntersector m_intersector;
    CKFixedPool m_runPool;
    CKTransformer m_transformer;
    CKGridDot* m_pGrid = nullptr;
    CKElement* m_pInset = nullptr;
    std::vector<int>* m_pDivideIntervals = nullptr;
};

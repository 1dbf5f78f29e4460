// Scan-line engravers: the spans of one horizontal scan line (document mm)
// that lie inside an engraving area, asked for line by line by the job
// compilers. IKEngraver is the interface of all engravers; CKEngraver works
// them out geometrically from the crossings of the line with the area's
// outlines, resolution-free.
#pragma once

#include "orvex/document/block_pools.h"
#include "orvex/document/segment_crossings.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/point.h"

#include <vector>

class CKCompound;
struct CKCrossingItem;
class CKElement;
class CKEngraveSetting;
class CKPath;
class CKTransformer;

// The engravers' own copy of an area: the element duplicated (a single path
// becomes an area holding it), purified, transformed by `t` and rid of
// degenerate segments, its clip path (when it is an engraving area) turned
// into lines and Bezier curves, which the crossing routines take. The caller
// owns the copy.
CKCompound* makeEngravedCopy(CKElement* area, CKTransformer* t, double tolerance);

// The clip path of an engraving area; null for any other compound.
CKPath* clipPathOf(CKCompound* element);

class IKEngraver : public CObject {
public:
    ~IKEngraver() override = default;
    // Fills box with the bounding box of what is engraved; answers it.
    virtual CKRect& getBBox(CKRect& box) = 0;
    // The spans (CKSpan) of the scan line y, or null when there are none.
    // The list belongs to the engraver and stays valid until the next call.
    virtual CPtrList* generateScanLines(double y) = 0;
    // Gives a span back to its pool.
    virtual void freeEngraveLine(CKSpan* span) = 0;
    // Scan lines that failed so far (they have no spans, or only those
    // made before the failure) and the text of the first failure, so that
    // a job reports them once instead of losing lines silently.
    virtual int getFailedLineCount() const { return 0; }
    virtual CString getFirstFailure() const { return CString(); }
};

class CKEngraver : public IKEngraver {
public:
    static constexpr int PER_BLOCK = 1000;

    // Works on a copy of area (an engraving area or a compound): arcs and
    // splines become lines and curves, t is baked in, segments degenerate
    // within tolerance go. setting (not owned, may be null) gives female
    // engraving and the border cut.
    CKEngraver(CKElement* area, CKEngraveSetting* setting, CKTransformer* t, double tolerance);
    ~CKEngraver() override;
    CKEngraver(const CKEngraver&) = delete;
    CKEngraver& operator=(const CKEngraver&) = delete;

    CKRect& getBBox(CKRect& box) override;
    CPtrList* generateScanLines(double y) override;
    void freeEngraveLine(CKSpan* span) override;
    int getFailedLineCount() const override { return m_iFailedLines; }
    CString getFirstFailure() const override { return m_sFirstFailure; }

    bool isFillInside() const { return m_bFillInside; }
    double getScanStart() const { return m_dScanStart; }
    double getScanEnd() const { return m_dScanEnd; }
    CKCompound* getElement() const { return m_pElement; }

    // An item of the sorted crossings of one path: a crossing at s (== e)
    // or an overlap interval [s, e].
    struct Item {
        bool overlap;
        double s;
        double e;
    };
    // Even-odd composition of the crossing points (ascending, taken in
    // pairs) with the overlap intervals (ascending by start), appended to
    // out as (start, end) pairs. Throws CKException on an unpaired point
    // or an overlap holding a crossing.
    static void composeSpans(const std::vector<double>& points, const std::vector<Item>& overlaps,
                             std::vector<Item>& out);
    // The crossings of the scan line with one path, into the points and
    // overlaps of the current line.
    void collectPathCrossings(CKPath* path, double y);

private:
    void collectCrossings(CKElement* element, double y);
    void selectCrossings(int count, CPtrList& sorted);
    void pairCrossings(const CPtrList& sorted, CKPath* path, double y);
    bool isInside(CKPath* path, int count, double x, double y);
    void addPoint(double x);
    void addOverlap(double s, double e);
    void clearResult();

    bool m_bFillInside = true;
    bool m_bBorderCut = false;
    CKCompound* m_pElement = nullptr;
    CKEngraveSetting* m_pSetting = nullptr;
    double m_dScanStart = 0.0;
    double m_dScanEnd = 0.0;
    std::vector<CKSegmentCrossings> m_horizontal;
    std::vector<CKSegmentCrossings> m_vertical;
    CKSpanPool m_spanPool;
    CPtrList m_result;
    double m_dTolerance;
    std::vector<double> m_points;
    std::vector<Item> m_overlaps;
    std::vector<Item> m_spans;
    std::vector<CKCrossingItem> m_items;
    std::vector<Item> m_pathItems;
    int m_iFailedLines = 0;
    CString m_sFirstFailure;
};

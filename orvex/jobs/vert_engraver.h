// The engraver of an engraving area scanned along vertical lines: for the
// line x the spans (start y, end y, document mm) inside the area. Crossings
// are collected per path with their own vertex rules; an edge lying on the
// line counts as two crossing points or as one overlap interval. With a
// limit path and no female engraving it engraves the inside of the limit
// path minus the drawing, and refuses drawings that cross the limit path.
#pragma once

#include "orvex/jobs/engraver.h"

#include <optional>
#include <vector>

class CKVertEngraver : public IKEngraver {
public:
    static constexpr int PER_BLOCK = 1000;

    // Works on a copy of area (an engraving area or a path): arcs and
    // splines become curves, t is baked in, segments degenerate within
    // tolerance go. setting (not owned, may be null) gives female
    // engraving and the border cut.
    CKVertEngraver(CKElement* area, CKEngraveSetting* setting, CKTransformer* t, double tolerance);
    ~CKVertEngraver() override;
    CKVertEngraver(const CKVertEngraver&) = delete;
    CKVertEngraver& operator=(const CKVertEngraver&) = delete;

    CKRect& getBBox(CKRect& box) override;
    // The spans (CKSpan, start and end y) of the vertical line x, or null.
    CPtrList* generateScanLines(double x) override;
    void freeEngraveLine(CKSpan* span) override;
    int getFailedLineCount() const override { return m_iFailedLines; }
    CString getFirstFailure() const override { return m_sFirstFailure; }

    bool isFillInside() const { return m_bFillInside; }
    double getScanTop() const { return m_dScanTop; }
    double getScanBottom() const { return m_dScanBottom; }

    struct Interval {
        double s;
        double e;
    };
    // Pairs ascending crossing points with overlap intervals (ascending by
    // start) into spans. Throws CKException as the line's failures.
    static void pairCrossings(const std::vector<double>& points, const std::vector<Interval>& overlaps,
                              std::vector<Interval>& out);
    // The limit spans minus the drawing's crossings. Throws "Graphics
    // intersect with limit path." when the drawing leaves the limit.
    static void combineWithLimit(const std::vector<double>& points, const std::vector<Interval>& overlaps,
                                 const std::vector<Interval>& limit, std::vector<Interval>& out);

private:
    void collect(CKElement* element, double x, std::vector<double>& points, std::vector<Interval>& overlaps);
    void collectPath(CKPath* path, double x, std::vector<double>& points, std::vector<Interval>& overlaps);
    // The side (true: greater x) of the path before the vertex where record
    // i ends, resp. after the vertex where it starts; none when the whole
    // path lies on the line.
    std::optional<bool> sideBefore(int i, int n, double x) const;
    std::optional<bool> sideAfter(int i, int n, double x) const;
    void clearResult();

    CKEngraveSetting* m_pSetting;
    bool m_bBorderCut = false;
    bool m_bFillInside = true;
    CKCompound* m_pElement = nullptr;
    double m_dScanTop = 0.0;
    double m_dScanBottom = 0.0;
    std::vector<CKSegmentCrossings> m_records;
    CKSpanPool m_spanPool;
    CPtrList m_result;
    double m_dTolerance;
    std::vector<double> m_points, m_limitPoints;
    std::vector<Interval> m_overlaps, m_limitOverlaps, m_limit, m_spans;
    int m_iFailedLines = 0;
    CString m_sFirstFailure;
};

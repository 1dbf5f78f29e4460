// Pairs of identical elements for the machines with two laser heads on one
// gantry (the second on the U axis, to the right of the first): two copies
// of one shape side by side are cut at once, one by each head.
//
// Shapes are compared by type, box size, box top and, for paths, by the
// points where horizontal test lines cross them. Two rules group the
// elements: the GU-TORQ rule (rows by bottom, bands of rows, partners at the
// head distance first) and the U-TORQ rule (rows by top, each element paired
// with one from the middle of what is left of its row).
#pragma once

#include "orvex/document/segment_crossings.h"
#include "shapecore/model/point.h"

#include <vector>

class CKCompound;
class CKElement;
class CKPath;
class CKTransformer;
class CObList;

// One item of the pairing: an element cut alone (kind 3), or the left one of
// two copies cut together (kind 4) with the distance between their left
// edges.
struct CKPairItem {
    static constexpr int SINGLE = 3;
    static constexpr int PAIR = 4;
    CKElement* element = nullptr; // not owned
    int kind = SINGLE;
    double distance = 0.0;        // mm, kind 4 only
    CKElement* partner = nullptr; // the right copy of a pair (not owned)
};

class CKTwoHeadPairing {
public:
    enum Rule { RULE_GU_TORQ, RULE_U_TORQ };
    explicit CKTwoHeadPairing(Rule rule) : m_rule(rule) {}

    // Matching tolerance (mm), smallest head distance (mm), the head's X, the
    // desired head distance and the U position last written (mm).
    double tolerance = 0.1;
    double minDistance = 0.0;
    double headX = 0.0;
    double headDistance = 0.0;
    double currentU = 0.0;

    Rule getRule() const { return m_rule; }

    // GU-TORQ rule: items of the elements; rows by descending bottom when
    // the flag is set, else by ascending top.
    void pairIdenticalElements(CObList& elements, std::vector<CKPairItem>& items, bool bottomFirst);
    // U-TORQ rule.
    void pairByHalves(CObList& elements, std::vector<CKPairItem>& items);
    // The partner of e in its row (removed from the row), or null; the
    // element itself is removed from its row too.
    CKElement* findPartner(std::vector<std::vector<CKElement*>>& rows, CKElement* e, double headDistance,
                           bool fromEnd);

    bool isSameShape(CKElement* a, CKElement* b, CKTransformer* ta, CKTransformer* tb);
    bool isSameCompound(CKCompound* a, CKCompound* b, CKTransformer* ta, CKTransformer* tb);
    bool isSamePath(CKPath* a, CKPath* b, CKTransformer* ta, CKTransformer* tb);

    // Appends to `points` (kept sorted by x) where the element crosses the
    // horizontal line at y: crossings, and the ends of the stretches where
    // it runs along the line. Answers how many of the points came from
    // plain crossings. The U-TORQ rule throws CKException "Wrong number of
    // intersection points." when a path gives an odd number of them.
    int collectLineCrossings(CKElement* e, double y, std::vector<CKPoint>& points, CKTransformer* t);

private:
    int collectPathCrossings(CKPath* path, double y, std::vector<CKPoint>& points, CKTransformer* t);
    // The path's segments transformed into the records (lines and curves;
    // arcs and splines as curves); the duplicates go to m_owned.
    int fillRecords(CKPath* path, CKTransformer* t);
    void releaseRecords();

    Rule m_rule;
    // Reused from path to path: grown to the segment count plus 50.
    std::vector<CKSegmentCrossings> m_records;
    std::vector<CKSegmentCrossings> m_sources;
    std::vector<void*> m_owned; // CKSegment duplicates of the current path
};

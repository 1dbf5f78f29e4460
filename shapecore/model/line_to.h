// CKLineTo: the straight segment of a path. Like every segment it stores only
// where it ends; its start is the end of the previous segment (or the path's
// start point) and is passed in by the path wherever it is needed. With a
// transformer the start comes already transformed and only the end is
// transformed here.
//
// This header also holds two helpers the three segment kinds share: the
// reader of a text form whose properties are all numbers, and the search for
// the nearest end point.
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CKLineTo : public CKSegment {
    DECLARE_SERIAL(CKLineTo)
public:
    // Ends at (0, 0).
    CKLineTo();
    CKLineTo(double x, double y);
    explicit CKLineTo(const CKPoint& end);
    CKLineTo(const CKLineTo&) = delete;
    CKLineTo& operator=(const CKLineTo&) = delete;
    ~CKLineTo() override = default;

    // Archive form: the type word, then end x and end y.
    void Serialize(CArchive& ar) override;

    // The end becomes t(end); nothing without t.
    void transform(CKTransformer* t) override;
    // Unites box with t(end); the start is the path's to add.
    void updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t) override;
    // A new line to the same end, type word 1 (the style is not copied).
    CKLineTo* duplicate() override;
    // A new line ending at start.
    CKLineTo* getReverseSegment(const CKPoint& start) override;
    // Distance from start (as passed) to t(end).
    double calculateLength(const CKPoint& start, CKTransformer* t) override;
    // One lineTo with t(end).
    void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start) override;
    void report(CKReporter* r) override;
    // Squared length at most tolerance.
    bool isDenegerated(const CKPoint& start, double tolerance) override;
    // 1 when the line from start (already transformed) to t(end) meets the
    // rectangle; with crossOnly only when it crosses the border.
    int InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool crossOnly) override;
    CKPoint getEndPt() override;
    // See nearestEndPoint.
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance) override;

    // "CKLineTo(x=%f,y=%f)".
    void writeText(IKTextFeeder* f) override;
    // Properties "x", "y".
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // The owning path's cached box is not touched; its caller invalidates it.
    void setEndPt(const CKPoint& p) { m_ptEnd = p; }
    // out ends at start + t (end - start): the first part of the line split
    // at t (t is not clamped).
    void subDivide(const CKPoint& start, double t, CKLineTo& out) const;

    // Kernel-backed (line_to_kernel.cpp). The lines through p1-p2 and p3-p4:
    // *kind 1 when they meet in one point (t1 its parameter along p1 to p2,
    // t2 along p3 to p4, not limited to 0..1), 6 when parallel and apart, 7
    // when one line (p1 is then reported: t1 = 0 and t2 its parameter on
    // p3-p4). True for kinds 1 and 7. Each output pointer may be null.
    static bool lineLineIntersect(const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, const CKPoint& p4,
                                  int* kind, double* t1, double* t2, CKPoint* point);
    // The foot of p on the infinite line from start to this end, its
    // parameter along start to end (not limited to 0..1) and its distance to
    // p; a segment of squared length at most 1e-13 gives its end with t = 1.
    // Each output pointer may be null.
    void minDistPt2Ln(const CKPoint& start, const CKPoint& p, double* dist, double* t, CKPoint* nearest) const;

    // The nearest-end search of a segment ending at `end`: e = t(end) (or end
    // without t) and d its squared distance to p. With a best point: when d
    // is strictly below *bestDistance, *bestDistance = d and *best = e;
    // best is answered in every case. Without one: *bestDistance = d and a
    // new point holding e is answered, owned by the caller. A null
    // bestDistance is only read or written when given.
    static CKPoint* nearestEndPoint(const CKPoint& end, const CKPoint& p, CKTransformer* t, CKPoint* best,
                                    double* bestDistance);

protected:
    CKPoint m_ptEnd;
};

// Reads the text form of an object whose properties are all numbers: "(",
// name=value pairs in any order with optional commas, ")". Each known name
// fills its slot (a double, or an int when the slot's `i` is set); values of
// other names are skipped. Returns 1, or -10 with the message in err.
class CKNumberPropertyReader : public IKTextable {
public:
    struct Slot {
        double* d;
        int* i;
    };
    static int read(const char* className, const char* names, const Slot* slots, int slotCount, IKTextFeeder* f,
                    char* err);
};

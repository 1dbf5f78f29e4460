// CKPath: the element that carries geometry, a start point and an owned list
// of segments (lines, arcs, Bezier curves and the program's splines) run one
// after another as one contour. CKMark: a point element with a size, which
// the editor turns into a tick across a path; marks are never output and
// have no text form.
//
// Transformers: an operation that receives a transformer T works with the
// path's own transformer applied first and T after it ("own-then-T"); the
// segments receive the previous end point already transformed.
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

class CKArcTo;
class CKMark;
class CKSmoothingPara;
class CMapPtrToPtr;

class CKPath : public CKElement {
    DECLARE_SERIAL(CKPath)
public:
    // A path is closed when its last end lies closer than this (squared
    // distance) to its start.
    static constexpr double CLOSED_TOLERANCE_SQR = 1e-10;

    // Starts at (0, 0), no segment list.
    CKPath();
    CKPath(double x, double y);
    explicit CKPath(CKPoint start);
    // The closed rectangle: starts at (right, bottom), then lines to
    // (left, bottom), (left, top), (right, top) and back to (right, bottom).
    explicit CKPath(const CKRect& r);
    // Deletes the segment list and its segments.
    ~CKPath() override;

    // Archive form: the element part, start x, start y, then the segment
    // list as an object (the null tag when there is none). A list holding
    // anything but segments is refused (CArchiveException badClass).
    void Serialize(CArchive& ar) override;

    // Every segment's parent becomes this path, then the path's parent the
    // given one.
    void syncParent(CKElement* parent) override;
    // A new path with the same start and colour index; with segments, a copy
    // of each and of the own transformer (a path without segments comes
    // without its transformer). Owned by the caller.
    CKPath* duplicate() override;
    // Without t: unites box with getBBox(). With t: the start and the
    // segments under own-then-t.
    void updateBBox(CKRect& box, CKTransformer* t) override;
    // With t: the start and every segment move by t; the cached box is emptied.
    void transform(CKTransformer* t) override;
    // Deletes every segment that is degenerate from the point before it
    // (null entries too); the cached box is not touched.
    void removeDegeneratedSegments(double tolerance) override;
    // beginElement, then per pass moveTo(start) and the segments (lines as
    // lineTo, the rest by their own visit), then endElement. Nothing at all
    // without a segment list; 0 passes skips the path.
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    void report(CKReporter* r) override;
    // True at the first segment that meets the rectangle under own-then-t.
    bool InteractRect(const CKRect& r, CKTransformer* t, bool crossOnly) override;
    // No segments, or the last end within CLOSED_TOLERANCE_SQR of the start.
    bool isClosed() override;
    // The start and the segment ends under own-then-t. Without a best point
    // the start becomes a new one owned by the caller. Whenever this path
    // gives the best point, bestElement (when given) becomes this path and
    // bestTransformer (when given) a copy of the transformer it was found
    // under (the identity when there is none).
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance,
                                 CKElement** bestElement, CKTransformer* bestTransformer) override;
    // The last segment's end, or the start without segments.
    CKPoint getEndPt() override;
    // The cached box (own transformer applied), rebuilt when empty: the
    // start alone for a path with an empty list, empty without a list.
    CKRect getBBox() override;

    // "CKPath(clr=%d,sx=%f,sy=%f", ",trf=" and the own transformer when there
    // is one, ",sl=" and the segment list when it has segments, ")".
    void writeText(IKTextFeeder* f) override;
    // Properties "clr", "sx", "sy", "trf" (a CKTransformer), "sl" (a
    // CKObList of segments read through the factory). After a segment list
    // the lines that end where the point before them lies are dropped.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    CKPoint getStartPt() const { return m_ptStart; }
    // The cached box is not touched.
    void setStartPt(const CKPoint& p) { m_ptStart = p; }
    // The owned list, or null.
    CKObList* getSegmentList() const { return m_pSegments; }
    int getSegmentCount() const;
    // Kernel points the path needs: 1 for the start, 1 per line, 4 per arc,
    // 3 per curve.
    int getPointCount() const;
    // A segment of type arc or spline.
    bool hasSpecialSegments() const;
    // A segment whose whole type word is an arc.
    bool hasArc() const;

    // Appends the segment (creating the list when there is none); a valid
    // cached box grows by the segment's extent. The segment's parent is set
    // by syncParent.
    void addSegment(CKSegment* segment);
    // No list, no segments, or one to three segments that are all degenerate.
    bool isDegenerated(double tolerance);

    // Operations on the whole contour.
    // Appends a line back to the start when the path has segments and is not
    // closed; answers whether it did.
    bool makeClose();
    // Appends copies of the other path's segments (its start is expected at
    // this path's end); the cached box is emptied.
    void mergeOpenPath(CKPath* other);
    // A new path from this end back through the segments to the start, with
    // the colour index and a copy of the own transformer; null for a path
    // without segments.
    CKPath* getReversePath();
    // The path restarted at its node nearest to the point: an open path only
    // at its other end (reversed), a closed one at any segment end. Null
    // without segments or when the current start stays the nearest.
    CKPath* getPathWithNewStart(const CKPoint& p);
    // The length under own-then-t: lines and curves by their own measure,
    // arcs by the length of the transformed arc (an ellipse arc under a
    // non-uniform scale). 0 without segments.
    double calculateLength(CKTransformer* t);
    // The signed area of the contour (lines and curves by their own terms,
    // arcs and splines by getSpecialSegmentArea), negative for a contour
    // running counter-clockwise with the y axis up.
    // dir (when given) becomes 1 for a result of -1e-6 or less, -1 for 1e-6
    // or more, else 0. Without a segment list: 0 and dir is not written.
    double getAreaDir(int* dir);
    // Replaces every arc and spline by Bezier curves in place, keeping the
    // order (path_ops.cpp); a closed path that the conversion leaves open
    // gets a closing line. False when a segment cannot be converted: it and
    // the segments after it stay as they were.
    bool toCurve();
    // A tick across the path at the mark: a new path (owned by the caller,
    // without colour index and transformer) of one line through the mark's
    // position, perpendicular to the first line or curve that passes within
    // 0.1 of it, reaching the mark's thickness to either side. Works in model
    // coordinates (no transformer). Null when the mark's box misses the
    // path's or no segment qualifies.
    CKPath* applyMark(CKMark* mark);

    // Kernel-backed (path_kernel_ops.cpp); these, splineInterpolate and the
    // compound's enclosure, welding and difference throw a CKException when
    // the kernel is not set up (CKKelmBase::initialize). -1 unless both paths are closed
    // (or when the kernel cannot decide); 56 when neither box contains the
    // other; 52 when the other path lies inside this one, 51 when this one
    // lies inside the other; 56 for every other relation.
    int checkEnclosed(CKPath* other);
    // The smooth path of CKCurveTo segments through the n points with the
    // given end tangents (a C2 cubic spline, path_kernel_ops.cpp); null when
    // the kernel fails (fewer than two points, no memory, empty intervals).
    // Owned by the caller.
    static CKPath* splineInterpolate(CKPoint* points, int n, CKVector& startTangent, CKVector& endTangent);

    // Smoothing (path_smoothing.cpp): a copy of the path whose runs of three
    // or more lines are fitted with lines and cubic Beziers, recorded in the
    // map as this path -> new path; this path is not changed. The fit works
    // in the coordinates of t followed by the own transformer. False when
    // nothing could be smoothed (no segments, singular transformer, every
    // run failed, degenerate result).
    bool smoothing(CKSmoothingPara* para, CMapPtrToPtr* map, CKTransformer* t);
    // The same with the four fitting values of a parameter object.
    bool smoothingWith(double tolerance, int approxType, int sharpCorner, bool roundCorner, CMapPtrToPtr* map,
                       CKTransformer* t);

protected:
    static void getLineSegArea(const CKPoint& a, const CKPoint& b, double& sum);
    static void getBezierArea(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double& s1,
                              double& s2, double& s3, double& s4, double& s5);
    // Area terms of the segments that are neither lines nor curves, added to
    // the sums of getLineSegArea and getBezierArea (path_ops.cpp): an arc by
    // its exact term, joined by lines from `from` and to `to` should those
    // lie off its circle; other kinds (the program's splines) by their
    // Bezier form, or as their chord when they have none.
    static void getArcArea(const CKArcTo& arc, const CKPoint& from, const CKPoint& to, double& sum);
    static void getSpecialSegmentArea(CKSegment* segment, const CKPoint& from, double& lines, double& s1,
                                      double& s2, double& s3, double& s4, double& s5);

    // The end of the last segment, or the start.
    CKPoint currentEnd() const;
    // Drops lines that end where the point before them lies (text reading).
    void dropDegenerateLines();
    // A new empty segment list in the path's own storage, replacing the
    // one there is; and the list deleted wherever it lives.
    void makeSegmentList(int blockSize);
    void dropSegmentList();

    CKPoint m_ptStart;
    CKObList* m_pSegments = nullptr;
    // The list the path makes itself lives here, one allocation less per
    // path of a large drawing; a list read from an archive stays on the heap.
    alignas(CKObList) unsigned char m_segmentStorage[sizeof(CKObList)];
};

class CKMark : public CKElement {
    DECLARE_SERIAL(CKMark)
public:
    CKMark();
    CKMark(double x, double y, double thickness);
    CKMark(const CKPoint& position, double thickness);
    ~CKMark() override = default;

    // Archive form: the element part, position x, position y, thickness.
    void Serialize(CArchive& ar) override;

    // A new mark with the same position, thickness, colour index and a copy
    // of the own transformer.
    CKMark* duplicate() override;
    // With t: the position moves by t and the cached box is emptied.
    void transform(CKTransformer* t) override;
    // The position after the own transformer, widened by the thickness (not
    // transformed) in x and y.
    CKRect getBBox() override;

    CKPoint getPosition() const { return m_ptPosition; }
    double getThickness() const { return m_dThickness; }
    void setPosition(const CKPoint& p)
    {
        m_ptPosition = p;
        invalidateBBox();
    }
    void setThickness(double thickness)
    {
        m_dThickness = thickness;
        invalidateBBox();
    }

protected:
    CKPoint m_ptPosition;
    double m_dThickness = 0.0;  // half the length of the tick made from the mark
};

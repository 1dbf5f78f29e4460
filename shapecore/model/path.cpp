/*
 * Models a path as a start point and an ordered, owned list of segments, and a mark as one point
 * with a thickness. The walks along a path carry the previous end point forward, because a segment
 * is handed its beginning by the caller. Stored coordinates are untransformed; drawing, hit tests,
 * measuring and boxes map them through the path's own transformer, combined with one from the
 * caller where given. The bounding box is cached after the path's own transformer and has to be
 * invalidated or extended when the geometry changes. Segments reach the list through addSegment,
 * the archive or the text form, and both readers check the class of each entry because the walks
 * cast without checking.
 */
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/archive.h"
#include "platform/numbers.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKPath, CKElement, 1)
IMPLEMENT_SERIAL(CKMark, CKElement, 1)

namespace {

constexpr const char* kPathClass = "CKPath";
constexpr double kPi = 3.141592653589793;

// Maps a copy, so the stored point keeps its untransformed coordinates. A null transformer stands
// for the identity, which lets callers pass the combined transformer on without testing it.
CKPoint mapped(const CKPoint& p, const CKTransformer* t)
{
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

// Gauss-Legendre nodes and weights of order 5 on [-1, 1].
constexpr double kGaussNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                   0.9061798459386640};
// Entry i belongs to node i above, so the two tables must keep the same order. The weights add up
// to 2, the length of [-1, 1].
constexpr double kGaussWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                     0.2369268850561891, 0.2369268850561891};

template <class F>
double gauss5(F&& f, double a, double b)
{
    // The nodes are moved from [-1, 1] to [a, b] by mid + half * node, and the sum is scaled by
    // half. For a constant f of 1 the sum is 2, and 2 * half gives b - a.
    const double half = (b - a) / 2.0;
    const double mid = (a + b) / 2.0;
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += kGaussWeights[i] * f(mid + half * kGaussNodes[i]);
    return sum * half;
}

// Adaptive quadrature: a piece is accepted when its two halves agree with the
// whole within the tolerance, or at the depth limit.
template <class F>
double integrate(F&& f, double a, double b, double whole, double tolerance, int depth)
{
    // The argument whole must be gauss5 of f over the same [a, b], as it is what the two halves
    // are compared with. Each half's value is handed down as the whole of the next level, so it is
    // not computed twice.
    const double mid = (a + b) / 2.0;
    const double left = gauss5(f, a, mid);
    const double right = gauss5(f, mid, b);
    const double both = left + right;
    // A result that is not finite would fail the tolerance test at each level, so it ends the
    // recursion at once instead of splitting down to the depth limit.
    if (!std::isfinite(both) || depth <= 0 || std::fabs(both - whole) <= tolerance)
        return both;
    // Each half gets half of the tolerance, so the allowances of all the pieces together stay
    // within the one first given.
    return integrate(f, a, mid, left, tolerance / 2.0, depth - 1) +
           integrate(f, mid, b, right, tolerance / 2.0, depth - 1);
}

// The length of the arc after t. The arc's points are centre + r (cos a,
// sin a); under an affine t they run on an ellipse whose speed is r times the
// length of the linear part of t applied to (-sin a, cos a). A transformer
// that keeps circles round scales the length; any other is integrated.
double transformedArcLength(const CKArcTo& arc, const CKTransformer* t)
{
    const double sweep = arc.getSweepingAngle();
    const double radius = std::fabs(arc.getRadius());
    if (!std::isfinite(sweep) || !std::isfinite(radius))
        return std::numeric_limits<double>::quiet_NaN();
    if (sweep <= 0.0 || radius <= 0.0)
        return 0.0;
    // Subtracting the image of the origin removes the translation. What remains, (ax, ay) and (bx,
    // by), are the images of the two unit vectors, which is the linear part of t.
    const CKPoint o = mapped(CKPoint(0.0, 0.0), t);
    const CKPoint ex = mapped(CKPoint(1.0, 0.0), t);
    const CKPoint ey = mapped(CKPoint(0.0, 1.0), t);
    const double ax = ex.x - o.x, ay = ex.y - o.y;
    const double bx = ey.x - o.x, by = ey.y - o.y;
    const double la = std::hypot(ax, ay);
    const double lb = std::hypot(bx, by);
    const double scale = std::max(la, lb);
    if (!std::isfinite(scale))
        return std::numeric_limits<double>::quiet_NaN();
    // Images of equal length at right angles mean that a circle stays a circle, so the length is
    // just scaled: radius 3, sweep 2 and a uniform scale of 2 give 12. Both limits are relative to
    // the scale. A transformer that collapses everything to one point also ends here, with la = 0
    // and length 0.
    if (std::fabs(la - lb) <= 1e-12 * scale && std::fabs(ax * bx + ay * by) <= 1e-12 * scale * scale)
        return radius * sweep * la;
    auto speed = [&](double a) {
        const double s = std::sin(a);
        const double c = std::cos(a);
        return std::hypot(-s * ax + c * bx, -s * ay + c * by);
    };
    // A clockwise arc is integrated from its far end upwards. The speed does not depend on the
    // direction of travel, so the length is the same and the limits always ascend.
    const double from = arc.getCounterClockwise() ? arc.getStartAngle() : arc.getStartAngle() - sweep;
    // Pieces of at most an eighth of a turn, each refined until it agrees
    // to about 1e-12 of the longest possible length.
    const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (kPi / 4.0))));
    // A half turn, for example, is cut into 4 pieces of pi/4 each.
    const double step = sweep / pieces;
    const double tolerance = 1e-12 * scale * step;
    double total = 0.0;
    for (int i = 0; i < pieces; ++i) {
        const double a = from + i * step;
        // The last piece ends exactly at from + sweep, so rounding in the repeated steps neither
        // cuts off nor adds a sliver of the arc.
        const double b = i + 1 == pieces ? from + sweep : a + step;
        total += integrate(speed, a, b, gauss5(speed, a, b), tolerance, 24);
    }
    return radius * total;
}

// Whether a line read from text ends where the point before it lies (within
// 0.00005 in x and y, as points compare). Values close to that limit are
// compared as the writer prints them (six decimals), so that a line kept on
// reading is never dropped when the text written back is read again; for
// text the library wrote the values are those already.
class DegenerateLineTest : public IKTextable {
public:
    // A coarse test on the raw distance comes first and saves formatting both points for the usual
    // line, whose end is clearly elsewhere. Only close pairs are compared in their printed form.
    static bool endsOnPrevious(const CKPoint& previous, const CKPoint& end)
    {
        const double dx = std::fabs(end.x - previous.x);
        const double dy = std::fabs(end.y - previous.y);
        // Written as a negated "within" test so that a NaN coordinate, for which both comparisons
        // are false, answers false and the line is kept.
        if (!(dx <= 0.0001 && dy <= 0.0001))
            return false;
        return asWritten(previous) == asWritten(end);
    }

    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return PARSE_OK; }

private:
    // Prints the number with six decimals and parses it back, giving the value a later reading of
    // the written text would see: 1.00000049 becomes 1.0.
    static double asWritten(double v) { return itToDouble(platform::format("%f", textFormNumber(v)).c_str()); }
    static CKPoint asWritten(const CKPoint& p) { return CKPoint(asWritten(p.x), asWritten(p.y)); }
};

// Reads a nested object of the one class a property accepts: "=", the class
// name word, then the object's own reader.
class NestedValueReader : public IKTextable {
public:
    // On PARSE_OK the "=" and the class name have been consumed and the feeder stands before the
    // opening parenthesis, which is where the nested object's fromText begins. The caller's tok is
    // overwritten, and after a wrong value it holds the offending word.
    static int expectClass(const char* className, const char* expected, IKTextFeeder* f, char* tok, char* err)
    {
        const int rc = itCheckEqual(className, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, expected) != 0) {
            itReportError(err, className, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        return PARSE_OK;
    }
    static void reportWrongClass(const char* className, char* err, const CObject* object)
    {
        itReportError(err, className, "Wrong value", object->GetRuntimeClass()->m_lpszClassName);
    }

    // Neither override does any work. The class is used here only through its static functions.
    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return PARSE_OK; }
};

}  // namespace

// ---------------------------------------------------------------- CKPath

CKPath::CKPath()
{
    m_iType = TYPE_PATH;
}

CKPath::CKPath(double x, double y) : m_ptStart(x, y)
{
    m_iType = TYPE_PATH;
}

CKPath::CKPath(CKPoint start) : m_ptStart(start)
{
    m_iType = TYPE_PATH;
}

// Starts at (right, bottom) and goes round by four lines, the last of which returns to the start.
// The path is therefore closed by a segment of its own, and makeClose adds nothing to it.
CKPath::CKPath(const CKRect& r) : m_ptStart(r.right, r.bottom)
{
    m_iType = TYPE_PATH;
    addSegment(new CKLineTo(r.left, r.bottom));
    addSegment(new CKLineTo(r.left, r.top));
    addSegment(new CKLineTo(r.right, r.top));
    addSegment(new CKLineTo(r.right, r.bottom));
}

// The list may lie inside this object, so it must go through dropSegmentList; a plain delete would
// be wrong for that case.
CKPath::~CKPath()
{
    dropSegmentList();
}

// Builds the list in the path's own storage and so saves a heap allocation. The old list has to be
// destroyed first, since it may occupy the same bytes.
void CKPath::makeSegmentList(int blockSize)
{
    dropSegmentList();
    m_pSegments = new (m_segmentStorage) CKObList(blockSize);
}

// The list has two possible origins: makeSegmentList places it in m_segmentStorage, while
// Serialize hands over one from the heap. The address tells them apart; the first gets only its
// destructor call, the second a delete. Either way the list's destructor deletes the segments. The
// pointer is then cleared, so calling this again does nothing.
void CKPath::dropSegmentList()
{
    if (m_pSegments == reinterpret_cast<CKObList*>(m_segmentStorage))
        m_pSegments->~CKObList();
    else
        delete m_pSegments;
    m_pSegments = nullptr;
}

// Storing and loading must keep the same order: the base class data, the start point, then the
// list as one object.
void CKPath::Serialize(CArchive& ar)
{
    CKElement::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptStart.x << m_ptStart.y;
        ar.WriteObject(m_pSegments);
        return;
    }
    ar >> m_ptStart.x >> m_ptStart.y;
    CKObList* list = static_cast<CKObList*>(readOwnedObject(ar, RUNTIME_CLASS(CKObList)));
    if (list != nullptr) {
        // Each entry is checked before the path takes the list over, since the other methods cast
        // entries to CKSegment without looking. A foreign object deletes the loaded list with all
        // its elements and throws, and the path keeps its former segments. Null entries are let
        // through, which is why the walks skip them.
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CObject* object = list->GetNext(pos);
            if (object != nullptr && !object->IsKindOf(RUNTIME_CLASS(CKSegment))) {
                delete list;
                AfxThrowArchiveException(CArchiveException::badClass);
            }
        }
    }
    // The old list is dropped only once the new one has passed the check. The new list lives on
    // the heap, and dropSegmentList recognises that later by its address.
    dropSegmentList();
    m_pSegments = list;
    invalidateBBox();
}

// addSegment leaves a segment's parent pointer alone, so this call is what links the segments to
// this path before it takes its own parent.
void CKPath::syncParent(CKElement* parent)
{
    if (m_pSegments != nullptr) {
        for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
            if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos)))
                segment->setParent(this);
        }
    }
    m_pParent = parent;
}

// Makes a deep copy: each segment is duplicated, so the two paths share nothing in their lists and
// can be deleted separately. Null entries are left out, and so are segments whose duplicate gives
// null. The parent is not carried over, and the caller owns the result.
CKPath* CKPath::duplicate()
{
    CKPath* copy = new CKPath(m_ptStart);
    copy->m_iColorIndex = m_iColorIndex;
    if (getSegmentCount() > 0) {
        for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
            CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
            if (segment == nullptr)
                continue;
            if (CKSegment* twin = segment->duplicate())
                copy->addSegment(twin);
        }
        if (m_pTransformer != nullptr)
            copy->setTransformer(*m_pTransformer);
    }
    return copy;
}

// Walks from the tail backwards because the last entries may be null. A path without any real
// segment ends where it starts.
CKPoint CKPath::currentEnd() const
{
    if (m_pSegments != nullptr) {
        for (POSITION pos = m_pSegments->GetTailPosition(); pos != nullptr;) {
            if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetPrev(pos)))
                return segment->getEndPt();
        }
    }
    return m_ptStart;
}

void CKPath::updateBBox(CKRect& box, CKTransformer* t)
{
    // Without an outer transformer the cached box already has the right coordinates. With one it
    // cannot be reused: mapping the box of a rotated shape would give a larger box than the shape
    // needs, so the segments are walked again below.
    if (t == nullptr) {
        box.unionRect(getBBox());
        return;
    }
    CKTransformer scratch;
    // The result may refer to scratch, so scratch has to live as long as effective is used.
    CKTransformer* effective = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    CKPoint previous = mapped(m_ptStart, effective);
    box.unionPoint(previous);
    if (m_pSegments == nullptr)
        return;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        segment->updateBBox(previous, box, effective);
        previous = mapped(segment->getEndPt(), effective);
    }
}

// Changes the stored coordinates themselves and leaves m_pTransformer as it is. The cached box is
// dropped because it was made from the old coordinates.
void CKPath::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    invalidateBBox();
    t->transform(m_ptStart);
    if (m_pSegments == nullptr)
        return;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos)))
            segment->transform(t);
    }
}

void CKPath::removeDegeneratedSegments(double tolerance)
{
    if (m_pSegments == nullptr)
        return;
    CKPoint current = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on before anything is removed, so taking out the entry at this
        // position does not disturb the walk.
        const POSITION at = pos;
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr) {
            m_pSegments->RemoveAt(at);
        } else if (segment->isDenegerated(current, tolerance)) {
            // The entry leaves the list before the segment is deleted, so the list does not hold a
            // dangling pointer. The point current stays where it was: the next segment is measured
            // from the last kept end, and a row of tiny steps is not dropped without limit as the
            // distance adds up.
            m_pSegments->RemoveAt(at);
            delete segment;
        } else {
            current = segment->getEndPt();
        }
    }
}

void CKPath::visit(CKElementVisitor* v, CKTransformer* t)
{
    if (m_pSegments == nullptr || v == nullptr)
        return;
    // The visitor decides how often the outline is sent. An answer of 0 skips the path, and
    // endElement is then not called. The visitor gets the caller's t here, while the points below
    // are mapped by the combined transformer.
    const int passes = v->beginElement(this, t);
    if (passes == 0)
        return;
    CKTransformer scratch;
    CKTransformer* effective = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass begins again at the mapped start point, so it sends a complete outline.
        CKPoint previous = mapped(m_ptStart, effective);
        v->moveTo(previous);
        for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
            CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
            if (segment == nullptr)
                continue;
            const CKPoint end = mapped(segment->getEndPt(), effective);
            // A line needs nothing but its mapped end and goes straight to the visitor. The other
            // kinds get the transformer and the mapped point they begin at, and send themselves.
            if (segment->getTypeWord() == CKSegment::SEG_LINE)
                v->lineTo(end);
            else
                segment->visit(v, effective, previous);
            previous = end;
        }
    }
    v->endElement(this);
}

// Prints the stored coordinates, without applying a transformer, and then lets the segments report
// in path order.
void CKPath::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report(platform::format("    CKPath: (%.2f, %.2f)\n", m_ptStart.x, m_ptStart.y).c_str());
    if (m_pSegments == nullptr)
        return;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos)))
            segment->report(r);
    }
}

// Tests the segments in order and stops at the first that meets the rectangle. The start point
// alone does not count, and an open path gets no implied closing edge.
bool CKPath::InteractRect(const CKRect& r, CKTransformer* t, bool crossOnly)
{
    if (m_pSegments == nullptr)
        return false;
    CKTransformer scratch;
    CKTransformer* effective = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    CKPoint previous = mapped(m_ptStart, effective);
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        if (segment->InteractRect(r, previous, effective, crossOnly) != 0)
            return true;
        previous = mapped(segment->getEndPt(), effective);
    }
    return false;
}

// Compares squared distances, which avoids a square root, and ignores the transformer. A path
// without segments counts as closed.
bool CKPath::isClosed()
{
    if (getSegmentCount() == 0)
        return true;
    return currentEnd().distanceSqr(m_ptStart) < CLOSED_TOLERANCE_SQR;
}

// The arguments best and bestDistance carry the running result across several elements. With best
// null a new point is allocated, which the caller then owns; otherwise the given point is
// overwritten when something nearer turns up. Distances are squared. A caller that passes best
// must pass its distance too, because the local substitute starts at 0 and nothing can be nearer
// than that.
CKPoint* CKPath::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance,
                                     CKElement** bestElement, CKTransformer* bestTransformer)
{
    CKTransformer scratch;
    CKTransformer* effective = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    double localDistance = 0.0;
    double* distance = bestDistance != nullptr ? bestDistance : &localDistance;
    // Records the path and the transformer in force together, so that the caller can relate the
    // point found to stored coordinates. Without a transformer a default one is written, which
    // replaces whatever an earlier element left there.
    auto takeBest = [&]() {
        if (bestElement != nullptr)
            *bestElement = this;
        if (bestTransformer != nullptr) {
            if (effective != nullptr)
                *bestTransformer = *effective;
            else
                *bestTransformer = CKTransformer();
        }
    };

    const CKPoint start = mapped(m_ptStart, effective);
    const double d = p.distanceSqr(start);
    if (best == nullptr) {
        *distance = d;
        best = new CKPoint(start);
        takeBest();
    } else if (d < *distance) {
        *distance = d;
        *best = start;
        takeBest();
    }
    if (m_pSegments == nullptr)
        return best;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        // The segment reports an improvement only through the distance, so the old value is kept
        // and compared. The element recorded is this path, not the segment.
        const double before = *distance;
        best = segment->findNearestEndPoint(p, effective, best, distance);
        if (*distance < before)
            takeBest();
    }
    return best;
}

CKPoint CKPath::getEndPt()
{
    return currentEnd();
}

// Returns the cached box while it is valid. Otherwise the box is rebuilt from the start point and
// the segments under the path's own transformer only; transformers of enclosing elements are
// applied in updateBBox.
CKRect CKPath::getBBox()
{
    if (isBBoxValid(m_rcBox) || m_pSegments == nullptr)
        return m_rcBox;
    CKRect box;
    CKPoint previous = mapped(m_ptStart, m_pTransformer);
    box.unionPoint(previous);
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        segment->updateBBox(previous, box, m_pTransformer);
        previous = mapped(segment->getEndPt(), m_pTransformer);
    }
    m_rcBox = box;
    return m_rcBox;
}

// The start point is written before the segment list, and the order matters on reading: fromText
// compares the first line with the start point as soon as the list has been read. The transformer
// and the list are left out when the path has none.
void CKPath::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    {
        CKTextLine line;
        line.text("CKPath(clr=").decimal(m_iColorIndex).text(",sx=").fixed(m_ptStart.x);
        line.text(",sy=").fixed(m_ptStart.y).writeTo(f);
    }
    if (m_pTransformer != nullptr) {
        f->write(",trf=");
        m_pTransformer->writeText(f);
    }
    if (getSegmentCount() > 0) {
        f->write(",sl=");
        m_pSegments->writeText(f);
    }
    f->write(")");
}

int CKPath::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    // The cache is dropped on entry so that no stale box survives when reading stops at an error
    // half way.
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kPathClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            break;
        // The index is the name's position in this list, counted from 0, so the list and the cases
        // of the switch must be changed together: "trf" gives 3, and "sl" gives 4 and lands in
        // default.
        const int index = itParseName(kPathClass, errorBuffer, kind, tok, "clr,sx,sy,trf,sl");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kPathClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            // No token is fetched before going round again, because itSkipUnknownProp leaves the
            // next one in tok and kind.
            continue;
        }
        switch (index) {
        case 0:
            rc = itParseEquValInt(kPathClass, f, tok, errorBuffer, m_iColorIndex);
            break;
        case 1:
            rc = itParseEquValDouble(kPathClass, f, tok, errorBuffer, m_ptStart.x);
            break;
        case 2:
            rc = itParseEquValDouble(kPathClass, f, tok, errorBuffer, m_ptStart.y);
            break;
        case 3:
            rc = NestedValueReader::expectClass(kPathClass, "CKTransformer", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                // A repeated "trf" replaces the earlier transformer. The new one belongs to the
                // path before it is read, so it is not lost when its text turns out to be faulty.
                delete m_pTransformer;
                m_pTransformer = new CKTransformer();
                rc = m_pTransformer->fromText(f, errorBuffer, factory);
            }
            break;
        default:
            rc = NestedValueReader::expectClass(kPathClass, "CKObList", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                // A second "sl" replaces the first, as the old list is destroyed here with its
                // segments.
                makeSegmentList(10);
                rc = m_pSegments->fromText(f, errorBuffer, factory);
            }
            if (rc == PARSE_OK) {
                // A list's text may name any class the factory knows; a
                // path holds segments only.
                for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
                    CObject* object = m_pSegments->GetNext(pos);
                    if (object != nullptr && !object->IsKindOf(RUNTIME_CLASS(CKSegment))) {
                        NestedValueReader::reportWrongClass(kPathClass, errorBuffer, object);
                        // The foreign object is still in the list at this point. A path whose
                        // reading failed is therefore fit only to be deleted, which is what
                        // CKObList does with an element that returns an error.
                        return PARSE_SYNTAX_ERROR;
                    }
                }
                // Uses the start point as read so far, so "sx" and "sy" have to come before "sl"
                // for the first line to be judged correctly.
                dropDegenerateLines();
            }
            break;
        }
        // Positive codes are turned into a syntax error, because CKObList::readElement tests a
        // nested reader's result with rc < 0 and would take a positive one for success.
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        kind = itGetTokenSkipComma(f, tok);
    }
    invalidateBBox();
    return PARSE_OK;
}

// Removes only lines. An arc that ends where it began may be a full circle, so arcs and curves
// stay whatever their ends are. After a removal previous is unchanged, and the next line is
// compared with the last kept end.
void CKPath::dropDegenerateLines()
{
    if (m_pSegments == nullptr)
        return;
    CKPoint previous = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint end = segment->getEndPt();
        if (segment->getTypeWord() == CKSegment::SEG_LINE && DegenerateLineTest::endsOnPrevious(previous, end)) {
            m_pSegments->RemoveAt(at);
            delete segment;
        } else {
            previous = end;
        }
    }
}

// Null entries are counted as well, so a count above 0 does not promise a real segment.
int CKPath::getSegmentCount() const
{
    return m_pSegments != nullptr ? static_cast<int>(m_pSegments->GetCount()) : 0;
}

// Counts the start point and then 1 for a line, 4 for an arc and 3 for a curve. A path with one of
// each gives 1 + 1 + 4 + 3 = 9, and the rectangle path gives 5.
int CKPath::getPointCount() const
{
    int count = 1;
    if (m_pSegments == nullptr)
        return count;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        const CKSegment* segment = static_cast<const CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        switch (segment->getSegmentType()) {
        case CKSegment::SEG_LINE: count += 1; break;
        case CKSegment::SEG_ARC: count += 4; break;
        case CKSegment::SEG_CURVE: count += 3; break;
        default: break;
        }
    }
    return count;
}

// True as soon as one segment is an arc or a spline; hasArc looks for arcs alone.
bool CKPath::hasSpecialSegments() const
{
    if (m_pSegments == nullptr)
        return false;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        const CKSegment* segment = static_cast<const CKSegment*>(m_pSegments->GetNext(pos));
        if (segment != nullptr && (segment->isArc() || segment->isSpline()))
            return true;
    }
    return false;
}

bool CKPath::hasArc() const
{
    if (m_pSegments == nullptr)
        return false;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        const CKSegment* segment = static_cast<const CKSegment*>(m_pSegments->GetNext(pos));
        if (segment != nullptr && segment->getTypeWord() == CKSegment::SEG_ARC)
            return true;
    }
    return false;
}

// The path takes ownership of the segment, which must come from new and belong to no other list.
// Null is ignored.
void CKPath::addSegment(CKSegment* segment)
{
    if (segment == nullptr)
        return;
    // The cached box holds the path after its own transformer; the new
    // segment's extent is added in the same coordinates.
    if (isBBoxValid(m_rcBox))
        segment->updateBBox(mapped(currentEnd(), m_pTransformer), m_rcBox, m_pTransformer);
    if (m_pSegments == nullptr)
        makeSegmentList(32);
    // The append has to come after the box update above, which takes currentEnd as the point where
    // the new segment begins. Once appended, the segment's own end would be returned instead.
    m_pSegments->AddTail(segment);
}

bool CKPath::isDegenerated(double tolerance)
{
    const int count = getSegmentCount();
    if (count == 0)
        return true;
    // A path of more than three entries is taken as real without looking at its segments. Null
    // entries count towards this limit.
    if (count > 3)
        return false;
    CKPoint current = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        if (!segment->isDenegerated(current, tolerance))
            return false;
        // Each segment is measured from the end of the one before it, even when that one was
        // degenerate, unlike in removeDegeneratedSegments, where the reference point stays at the
        // last kept end.
        current = segment->getEndPt();
    }
    return true;
}

// Answers true only when a closing line was added. An empty path and one already closed within the
// tolerance are left alone.
bool CKPath::makeClose()
{
    if (getSegmentCount() == 0 || isClosed())
        return false;
    addSegment(new CKLineTo(m_ptStart));
    return true;
}

// Appends copies, so the other path keeps its segments. Its start point and transformer are not
// used: the first copied segment begins at this path's current end, so the caller should merge
// only paths that meet there and use the same coordinates.
void CKPath::mergeOpenPath(CKPath* other)
{
    if (other == nullptr || other->m_pSegments == nullptr)
        return;
    // Taken first, so that merging a path with itself appends each segment once.
    std::vector<CKSegment*> segments;
    for (POSITION pos = other->m_pSegments->GetHeadPosition(); pos != nullptr;) {
        if (CKSegment* segment = static_cast<CKSegment*>(other->m_pSegments->GetNext(pos)))
            segments.push_back(segment);
    }
    for (CKSegment* segment : segments) {
        if (CKSegment* twin = segment->duplicate())
            addSegment(twin);
    }
    invalidateBBox();
}

CKPath* CKPath::getReversePath()
{
    if (getSegmentCount() == 0)
        return nullptr;
    // Notes for each segment the point where it begins, as the reversed segment has to end there.
    // For a start A and lines to B and C the starts are A and B; the new path begins at C and runs
    // to B and then to A.
    std::vector<CKSegment*> segments;
    std::vector<CKPoint> starts;
    CKPoint current = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        segments.push_back(segment);
        starts.push_back(current);
        current = segment->getEndPt();
    }
    CKPath* reverse = new CKPath(current);
    reverse->m_iColorIndex = m_iColorIndex;
    // The test comes before the decrement, so the unsigned index runs from the last segment down
    // to 0 and the loop stops without wrapping round.
    for (size_t i = segments.size(); i-- > 0;) {
        CKSegment* back = segments[i]->getReverseSegment(starts[i]);
        if (back == nullptr) {
            // A segment kind that cannot run backwards: no reversed path.
            delete reverse;
            return nullptr;
        }
        reverse->addSegment(back);
    }
    if (m_pTransformer != nullptr)
        reverse->setTransformer(*m_pTransformer);
    return reverse;
}

// Returns a new path owned by the caller, or null when this path can stay as it is. A closed path
// can start at any segment end, while an open one can only be turned round.
CKPath* CKPath::getPathWithNewStart(const CKPoint& p)
{
    if (getSegmentCount() == 0)
        return nullptr;
    std::vector<CKSegment*> segments;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos)))
            segments.push_back(segment);
    }
    if (segments.empty())
        return nullptr;
    if (!isClosed()) {
        // An open path is reversed only when no earlier segment end is nearer to p than the last
        // one. Equal distances count in favour of reversing.
        const double d0 = p.distanceSqr(segments.back()->getEndPt());
        for (size_t i = 0; i + 1 < segments.size(); ++i) {
            if (p.distanceSqr(segments[i]->getEndPt()) < d0)
                return nullptr;
        }
        return getReversePath();
    }
    double best = p.distanceSqr(m_ptStart);
    // The value segments.size() stands for the present start point. The strict comparison below
    // keeps it on a tie, so a closed path is not rebuilt without a gain.
    size_t nearest = segments.size();
    for (size_t i = 0; i < segments.size(); ++i) {
        const double d = p.distanceSqr(segments[i]->getEndPt());
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest == segments.size())
        return nullptr;
    CKPath* restarted = new CKPath(segments[nearest]->getEndPt());
    restarted->m_iColorIndex = m_iColorIndex;
    // Takes the segments cyclically, beginning after the nearest end and finishing with the
    // segment that leads to it. With 4 segments and nearest = 1 the order is 2, 3, 0, 1, which
    // ends at the new start point.
    for (size_t k = 1; k <= segments.size(); ++k) {
        CKSegment* twin = segments[(nearest + k) % segments.size()]->duplicate();
        if (twin != nullptr)
            restarted->addSegment(twin);
    }
    if (m_pTransformer != nullptr)
        restarted->setTransformer(*m_pTransformer);
    return restarted;
}

// Adds up the lengths after both transformers have been applied. Lines are measured between mapped
// points, since a transformer may stretch x and y differently. An open path gets no closing edge.
double CKPath::calculateLength(CKTransformer* t)
{
    if (m_pSegments == nullptr)
        return 0.0;
    CKTransformer scratch;
    CKTransformer* effective = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    CKPoint previous = mapped(m_ptStart, effective);
    double length = 0.0;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint end = mapped(segment->getEndPt(), effective);
        switch (segment->getSegmentType()) {
        case CKSegment::SEG_LINE:
            length += previous.distance(end);
            break;
        case CKSegment::SEG_ARC:
            // An arc measures itself only without a transformer; under one
            // the transformed arc is measured here.
            if (effective != nullptr) {
                if (const CKArcTo* arc = dynamic_cast<const CKArcTo*>(segment))
                    length += transformedArcLength(*arc, effective);
            } else {
                length += segment->calculateLength(previous, nullptr);
            }
            break;
        case CKSegment::SEG_CURVE:
            length += segment->calculateLength(previous, effective);
            break;
        default:
            break;
        }
        previous = end;
    }
    return length;
}

// Adds twice the signed area between the edge and the x axis; getAreaDir halves the sum at the
// end. An edge from (0,0) to (2,2) adds 2 * 2 = 4, for a triangle of area 2.
void CKPath::getLineSegArea(const CKPoint& a, const CKPoint& b, double& sum)
{
    sum += (b.x - a.x) * (a.y + b.y);
}

// The area under a cubic is a weighted sum of products of x differences and y values. Products
// with the same weight are gathered in one sum, and getAreaDir applies the weights once for the
// whole path. Evenly spaced points from (0,0) to (1,1) give s1 = s3 = s4 = s5 = 1/3 and s2 = 2/3,
// which the weights turn into 0.5, the area under that diagonal.
void CKPath::getBezierArea(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double& s1,
                           double& s2, double& s3, double& s4, double& s5)
{
    s1 += (p3.x - p2.x) * p3.y + (p1.x - p0.x) * p0.y;
    s2 += (p3.x - p1.x) * p2.y + (p2.x - p0.x) * p1.y;
    s3 += (p2.x - p1.x) * (p0.y + p3.y);
    s4 += (p3.x - p2.x) * p1.y + (p1.x - p0.x) * p2.y;
    s5 += (p3.x - p2.x) * p0.y + (p1.x - p0.x) * p3.y;
}

// Works on stored coordinates without the transformer. The result is an enclosed area only for a
// closed path, as no closing edge is added. Without a segment list it returns 0 and leaves *dir
// untouched, so the caller should set it beforehand.
double CKPath::getAreaDir(int* dir)
{
    if (m_pSegments == nullptr)
        return 0.0;
    double lines = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
    CKPoint previous = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint end = segment->getEndPt();
        CKCurveTo* curve =
            segment->getSegmentType() == CKSegment::SEG_CURVE ? dynamic_cast<CKCurveTo*>(segment) : nullptr;
        if (segment->getSegmentType() == CKSegment::SEG_LINE)
            getLineSegArea(previous, end, lines);
        else if (curve != nullptr)
            getBezierArea(previous, curve->getControlPt1(), curve->getControlPt2(), end, s1, s2, s3, s4, s5);
        else
            getSpecialSegmentArea(segment, previous, lines, s1, s2, s3, s4, s5);
        previous = end;
    }
    const double result = (lines + s1) * 0.5 + s2 * 0.3 + s3 * 0.2 + s4 * 0.15 + s5 * 0.05;
    // The square (0,0), (1,0), (1,1), (0,1) gives lines = -2 and a result of -1, so with y
    // pointing up counter-clockwise means 1 and clockwise -1. Areas smaller than 1e-6 either way
    // give 0.
    if (dir != nullptr)
        *dir = result <= -1e-6 ? 1 : (result >= 1e-6 ? -1 : 0);
    return result;
}

// ---------------------------------------------------------------- CKMark

CKMark::CKMark()
{
    m_iType = TYPE_MARK;
}

CKMark::CKMark(double x, double y, double thickness) : m_ptPosition(x, y), m_dThickness(thickness)
{
    m_iType = TYPE_MARK;
}

CKMark::CKMark(const CKPoint& position, double thickness) : m_ptPosition(position), m_dThickness(thickness)
{
    m_iType = TYPE_MARK;
}

void CKMark::Serialize(CArchive& ar)
{
    CKElement::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptPosition.x << m_ptPosition.y << m_dThickness;
    } else {
        // The values are read in the order they were stored. The cached box is dropped because it
        // belongs to the old position and thickness.
        ar >> m_ptPosition.x >> m_ptPosition.y >> m_dThickness;
        invalidateBBox();
    }
}

CKMark* CKMark::duplicate()
{
    CKMark* copy = new CKMark(m_ptPosition, m_dThickness);
    copy->m_iColorIndex = m_iColorIndex;
    if (m_pTransformer != nullptr)
        copy->setTransformer(*m_pTransformer);
    return copy;
}

// Only the position moves; the thickness keeps its value even when t scales.
void CKMark::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    invalidateBBox();
    t->transform(m_ptPosition);
}

// The box is a square round the mapped position, with the thickness as the distance to each side.
// Position (10, 5) and thickness 2 give (8, 3) to (12, 7). The transformer moves the centre but
// does not scale the thickness.
CKRect CKMark::getBBox()
{
    if (!isBBoxValid(m_rcBox)) {
        const CKPoint p = mapped(m_ptPosition, m_pTransformer);
        m_rcBox = CKRect(p.x - m_dThickness, p.y - m_dThickness, p.x + m_dThickness, p.y + m_dThickness);
    }
    return m_rcBox;
}

/*
 * Implements a path segment that holds just its end point, together with a parser for numeric
 * property lists and a nearest-end search. The geometry queries map the end through the optional
 * transformer into a copy and combine it with the start exactly as passed in, so the caller must
 * supply a start that is already in the transformed space. Reading text goes through a table of
 * slots pointing into the object, so coordinates change while parsing is still under way.
 */
#include "shapecore/model/line_to.h"

#include <string>

#include "platform/archive.h"
#include "platform/numbers.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKLineTo, CKSegment, 1)

namespace {

CKPoint mapped(const CKPoint& p, CKTransformer* t)
{
    // Works on a copy, so queries with a transformer leave the stored end untouched.
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

int CKNumberPropertyReader::read(const char* className, const char* names, const Slot* slots, int slotCount,
                                 IKTextFeeder* f, char* err)
{
    char tok[TOKEN_SIZE] = {};
    if (f == nullptr) {
        if (err != nullptr)
            itReportError(err, className, "Missing (", tok);
        return PARSE_SYNTAX_ERROR;
    }
    int rc = itCheckLP(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        int index = itParseName(className, err, kind, tok, names);
        // A name beyond the slots handed in counts as unknown.
        if (index >= slotCount)
            index = PARSE_UNKNOWN_PROPERTY;
        // The `continue` below bypasses the token read at the bottom of the loop, so the skip must
        // itself leave the next token in `kind`.
        if (index < 0) {
            rc = itSkipUnknownProp(index, className, f, tok, err, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        const Slot& slot = slots[index];
        if (slot.i != nullptr) {
            // Parsing into a local keeps the slot unchanged when its value is malformed. Slots
            // filled earlier keep their new values, so a failed read can leave the object half
            // updated; a repeated name overwrites the earlier value.
            int value = 0;
            rc = itParseEquValInt(className, f, tok, err, value);
            if (rc != PARSE_OK)
                return rc;
            *slot.i = value;
        } else {
            double value = 0.0;
            rc = itParseEquValDouble(className, f, tok, err, value);
            if (rc != PARSE_OK)
                return rc;
            // A slot with both pointers null still has its value parsed, then dropped.
            if (slot.d != nullptr)
                *slot.d = value;
        }
        kind = itGetTokenSkipComma(f, tok);
    }
}

CKPoint* CKLineTo::nearestEndPoint(const CKPoint& end, const CKPoint& p, CKTransformer* t, CKPoint* best,
                                   double* bestDistance)
{
    const CKPoint e = mapped(end, t);
    const double d = p.distanceSqr(e);
    // A path can start with a null best: the first call allocates the point and later calls
    // overwrite it in place. For p (0, 0) and e (3, 4), d is 25: a best distance of 30 is
    // replaced, while one of 25 stays, so the earlier end wins a tie.
    if (best != nullptr) {
        if (bestDistance != nullptr && d < *bestDistance) {
            *bestDistance = d;
            *best = e;
        }
        return best;
    }
    if (bestDistance != nullptr)
        *bestDistance = d;
    return new CKPoint(e);
}

// ---------------------------------------------------------------- CKLineTo

CKLineTo::CKLineTo()
{
    m_iTypeWord = SEG_LINE;
}

CKLineTo::CKLineTo(double x, double y) : m_ptEnd(x, y)
{
    m_iTypeWord = SEG_LINE;
}

CKLineTo::CKLineTo(const CKPoint& end) : m_ptEnd(end)
{
    m_iTypeWord = SEG_LINE;
}

void CKLineTo::Serialize(CArchive& ar)
{
    // The base part comes first in both directions; changing the order would make existing
    // archives unreadable.
    CKSegment::Serialize(ar);
    if (ar.IsStoring())
        ar << m_ptEnd.x << m_ptEnd.y;
    else
        ar >> m_ptEnd.x >> m_ptEnd.y;
}

void CKLineTo::transform(CKTransformer* t)
{
    if (t != nullptr)
        t->transform(m_ptEnd);
}

void CKLineTo::updateBBox(const CKPoint&, CKRect& box, CKTransformer* t)
{
    box.unionPoint(mapped(m_ptEnd, t));
}

CKLineTo* CKLineTo::duplicate()
{
    return new CKLineTo(m_ptEnd);
}

CKLineTo* CKLineTo::getReverseSegment(const CKPoint& start)
{
    // The reverse of (0, 0) to (5, 0) stores just (0, 0); whoever holds the new segment must
    // supply (5, 0) as its start.
    return new CKLineTo(start);
}

double CKLineTo::calculateLength(const CKPoint& start, CKTransformer* t)
{
    return start.distance(mapped(m_ptEnd, t));
}

void CKLineTo::visit(CKElementVisitor* v, CKTransformer* t, const CKPoint&)
{
    if (v == nullptr)
        return;
    v->lineTo(mapped(m_ptEnd, t));
}

void CKLineTo::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report(platform::format("      CKLineTo: (%.2f, %.2f)\n", m_ptEnd.x, m_ptEnd.y).c_str());
}

bool CKLineTo::isDenegerated(const CKPoint& start, double tolerance)
{
    // The tolerance is compared with a squared length: 0.01 accepts lengths up to 0.1.
    return start.distanceSqr(m_ptEnd) <= tolerance;
}

int CKLineTo::InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool crossOnly)
{
    const CKPoint e = mapped(m_ptEnd, t);
    if (crossOnly)
        return r.IntersectLine(start, e) ? 1 : 0;
    // The containment tests catch a line lying wholly inside, which crosses no border.
    if (r.Contains(start) || r.Contains(e) || r.IntersectLine(start, e))
        return 1;
    return 0;
}

CKPoint CKLineTo::getEndPt()
{
    return m_ptEnd;
}

CKPoint* CKLineTo::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance)
{
    return nearestEndPoint(m_ptEnd, p, t, best, bestDistance);
}

void CKLineTo::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    CKTextLine line;
    line.text("CKLineTo(x=").fixed(m_ptEnd.x).text(",y=").fixed(m_ptEnd.y).text(")").writeTo(f);
}

int CKLineTo::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    // Slot order must match the name list, because the position of a name in "x,y" is used as the
    // slot index.
    const CKNumberPropertyReader::Slot slots[] = {{&m_ptEnd.x, nullptr}, {&m_ptEnd.y, nullptr}};
    return CKNumberPropertyReader::read("CKLineTo", "x,y", slots, 2, f, errorBuffer);
}

void CKLineTo::subDivide(const CKPoint& start, double t, CKLineTo& out) const
{
    // From (0, 0) to (10, 4), t = 0.25 gives (2.5, 1); t = 1.5 runs past the end to (15, 6).
    out.m_ptEnd = CKPoint(start.x + t * (m_ptEnd.x - start.x), start.y + t * (m_ptEnd.y - start.y));
}

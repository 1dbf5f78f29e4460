/*
 * Applies, combines, inverts and converts 2-D affine mappings held as six terms plus an optional
 * link to an inner transformer. Points, lengths and curvature pass through the inner chain
 * recursively before the own terms act, and rectangles do so by way of their corners. The editing,
 * combining and inverting methods work on the own terms alone. Copies share the inner link, so
 * freeing a chain through one of them affects the others.
 */
#include "shapecore/model/transformer.h"

#include "platform/archive.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>

IMPLEMENT_SERIAL(CKTransformer, CKTextableObj, 1)

namespace {

constexpr double kTermTolerance = 1e-8;
constexpr double kSingularDeterminant = 0.00005;

// A NaN on either side makes this false, so a transformer holding NaN does not even equal itself.
bool near(double a, double b)
{
    return std::fabs(a - b) <= kTermTolerance;
}

// Reader of the transformer's properties, all decimal numbers.
class TransformerTextReader : public IKTextable {
public:
    static int read(CKTransformer& t, IKTextFeeder* f, char* err)
    {
        static const char* const kClass = "CKTransformer";
        // The order must match the name list passed to itParseName, because the index found there
        // selects the slot.
        double* const slots[] = {&t.xx, &t.xy, &t.x0, &t.yx, &t.yy, &t.y0};
        char tok[TOKEN_SIZE] = {};
        int rc = itCheckLP(kClass, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        for (;;) {
            if (kind == TK_RP)
                return PARSE_OK;
            const int index = itParseName(kClass, err, kind, tok, "xx,xy,x0,yx,yy,y0");
            if (index < 0) {
                rc = itSkipUnknownProp(index, kClass, f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            // Parsed into a local first, so a failing value leaves its term as it was. Terms read
            // earlier stay changed, and terms absent from the text keep their previous values.
            double value = 0.0;
            rc = itParseEquValDouble(kClass, f, tok, err, value);
            if (rc != PARSE_OK)
                return rc;
            *slots[index] = value;
            kind = itGetTokenSkipComma(f, tok);
        }
    }
};

}  // namespace

CKTransformer::CKTransformer(const CKTransformer& t)
    : CKTextableObj(t), xx(t.xx), xy(t.xy), x0(t.x0), yx(t.yx), yy(t.yy), y0(t.y0), m_pInner(t.m_pInner)
{
}

// The previous inner link is overwritten without being freed, so a chain reachable only from here
// must be deleted first.
CKTransformer& CKTransformer::operator=(const CKTransformer& t)
{
    xx = t.xx;
    xy = t.xy;
    x0 = t.x0;
    yx = t.yx;
    yy = t.yy;
    y0 = t.y0;
    m_pInner = t.m_pInner;
    return *this;
}

void CKTransformer::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << xx << xy << x0 << yx << yy << y0;
    } else {
        // The archive holds six bare values without names, so this order must mirror the storing
        // branch exactly.
        ar >> xx >> xy >> x0 >> yx >> yy >> y0;
        m_pInner = nullptr;
    }
}

void CKTransformer::mapPoint(double& px, double& py) const
{
    // Both results are computed before either is written back, because the second line still needs
    // the old px.
    const double nx = xx * px + xy * py + x0;
    const double ny = yx * px + yy * py + y0;
    px = nx;
    py = ny;
}

double CKTransformer::transformCurvature(double c) const
{
    if (m_pInner != nullptr)
        c = m_pInner->transformCurvature(c);
    // A mirror in one axis reverses an arc's bulge.
    if (xx < 0)
        c = -c;
    // Negative xx and yy together flip the sign twice, so a half turn keeps the bulge.
    if (yy < 0)
        c = -c;
    return c;
}

void CKTransformer::transform(CKPoint& p) const
{
    if (m_pInner != nullptr)
        m_pInner->transform(p);
    mapPoint(p.x, p.y);
}

void CKTransformer::transform(CKRect& r) const
{
    // A rectangle that holds nothing (the empty box of an element whose box
    // is not known yet) stays as it is: its corners would otherwise span a
    // box of 2e8 by 2e8 that passes for valid.
    if (!r.isValid())
        return;
    // All four corners are needed: under a rotation or shear any of them can become an extreme of
    // the new box.
    CKPoint corners[4] = {CKPoint(r.left, r.top), CKPoint(r.right, r.bottom), CKPoint(r.right, r.top),
                          CKPoint(r.left, r.bottom)};
    for (CKPoint& c : corners)
        transform(c);
    CKRect box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
        box.unionPoint(corners[i]);
    r = box;
}

double CKTransformer::transform(double length) const
{
    if (m_pInner != nullptr)
        length = m_pInner->transform(length);
    // The factor is the mean of the two absolute axis scales: with xx = 2 and yy = -4 a length of
    // 10 becomes 30.
    return length * (std::fabs(xx) + std::fabs(yy)) / 2.0;
}

void CKTransformer::writeText(IKTextFeeder* f)
{
    // %f keeps six decimals, so smaller fractions are lost and a transformer read back may differ
    // by more than equal tolerates.
    f->writeFormat("CKTransformer(xx=%f,xy=%f,x0=%f,yx=%f,yy=%f,y0=%f)", xx, xy, x0, yx, yy, y0);
}

int CKTransformer::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    return TransformerTextReader::read(*this, f, errorBuffer);
}

void CKTransformer::set(double pxx, double pxy, double px0, double pyx, double pyy, double py0)
{
    xx = pxx;
    xy = pxy;
    x0 = px0;
    yx = pyx;
    yy = pyy;
    y0 = py0;
}

void CKTransformer::reset()
{
    set(1.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

bool CKTransformer::equal(const CKTransformer& t) const
{
    // Inner links are compared by address: two separate chains with identical terms count as
    // different.
    return m_pInner == t.m_pInner && near(xx, t.xx) && near(xy, t.xy) && near(x0, t.x0) && near(yx, t.yx) &&
           near(yy, t.yy) && near(y0, t.y0);
}

bool CKTransformer::isNull() const
{
    return m_pInner == nullptr && near(xx, 1.0) && near(xy, 0.0) && near(x0, 0.0) && near(yx, 0.0) &&
           near(yy, 1.0) && near(y0, 0.0);
}

// Relies on the chain ending in null; a transformer linked back into its own chain would loop
// forever.
CKTransformer* CKTransformer::getInnerMostTransformer()
{
    CKTransformer* t = this;
    while (t->m_pInner != nullptr)
        t = t->m_pInner;
    return t;
}

// Every inner transformer must have been created with new and must not be used afterwards through
// a copy that shares it.
void CKTransformer::deleteInnerTransformer()
{
    if (m_pInner == nullptr)
        return;
    m_pInner->deleteInnerTransformer();
    delete m_pInner;
    m_pInner = nullptr;
}

void CKTransformer::move(double dx, double dy)
{
    x0 += dx;
    y0 += dy;
}

void CKTransformer::zoom(double f, const CKPoint& c)
{
    xx *= f;
    xy *= f;
    yx *= f;
    yy *= f;
    // The offset is scaled about the centre too, which keeps c fixed: with f = 2, c.x = 4 and x0 =
    // 10 the new x0 is 4 + 2 * 6 = 16.
    x0 = c.x + f * (x0 - c.x);
    y0 = c.y + f * (y0 - c.y);
}

void CKTransformer::zoomX(double f, double cx)
{
    xx *= f;
    xy *= f;
    x0 = cx + f * (x0 - cx);
}

void CKTransformer::zoomY(double f, double cy)
{
    yx *= f;
    yy *= f;
    y0 = cy + f * (y0 - cy);
}

double CKTransformer::getZoomFactor() const
{
    return (std::fabs(xx) + std::fabs(yy)) / 2.0;
}

CKTransformer CKTransformer::getCounterTransformer() const
{
    // A uniform scale of 0.007 gives 0.000049 and is already refused. With scale 2 and x0 = 10 the
    // determinant is 4 and the inverse has scale 0.5 and x0 = -5, which takes 10 back to 0.
    const double det = xx * yy - yx * xy;
    // Written so that a NaN determinant counts as singular too.
    if (!(std::fabs(det) > kSingularDeterminant))
        throw CKException("This CKTransformer is not reversible.");
    return CKTransformer(yy / det, -xy / det, (xy * y0 - yy * x0) / det, -yx / det, xx / det,
                         (x0 * yx - y0 * xx) / det);
}

void CKTransformer::transformedBy(const CKTransformer* t)
{
    if (t == nullptr)
        return;
    // All six products are formed from the old terms before set stores them. The order matters: a
    // shift of 10 followed by a scale of 2 gives x0 = 20, the reverse gives 10.
    const double nxx = t->xx * xx + t->xy * yx;
    const double nxy = t->xx * xy + t->xy * yy;
    const double nx0 = t->xx * x0 + t->xy * y0 + t->x0;
    const double nyx = t->yx * xx + t->yy * yx;
    const double nyy = t->yx * xy + t->yy * yy;
    const double ny0 = t->yx * x0 + t->yy * y0 + t->y0;
    set(nxx, nxy, nx0, nyx, nyy, ny0);
    // The link is only dropped; the inner transformer itself is not deleted.
    m_pInner = nullptr;
}

CKTransformer* CKTransformer::getCombinedTransformer(CKTransformer* a, CKTransformer* b, CKTransformer& out)
{
    // With one argument null the other is returned as it is, inner chain included, and out stays
    // untouched.
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    // Built apart first, so that out may be one of the arguments.
    CKTransformer combined(*a);
    combined.transformedBy(b);
    out = combined;
    return &out;
}

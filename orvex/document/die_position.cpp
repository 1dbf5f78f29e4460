/*
 * Builds the outline of a die position, a rectangular frame with four apertures whose sides are
 * broken by bridges, from nine named sizes. One table ties each size's text name to its member and
 * serves lookup, copying, writing and parsing. Changing a size does not redraw anything:
 * generatePaths must be called to rebuild the child paths. The text form carries the generation
 * transform, the compound part and then the sizes.
 */
#include "orvex/document/die_position.h"
#include "orvex/document/element_copy.h"

#include <cstring>

#include "orvex/document/text_values.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_SERIAL(CKDiePosition, CKCompound, 1)

namespace {

constexpr const char* kFrameClass = "CKDiePosition";

// The sizes in text-form order.
struct SizeName {
    const char* name;
    double CKDiePosition::*member;
};
// The order matters: fromText finds an entry by its position in its own list of names, so a size
// added or moved here needs the same change there.
const SizeName kSizes[] = {
    {"RectWidth", &CKDiePosition::m_dRectWidth},
    {"RectHigh", &CKDiePosition::m_dRectHigh},
    {"ApertureWidth", &CKDiePosition::m_dApertureWidth},
    {"ApertureHigh", &CKDiePosition::m_dApertureHigh},
    {"MidApertureSideDist", &CKDiePosition::m_dMidApertureSideDist},
    {"MidApertureDownDist", &CKDiePosition::m_dMidApertureDownDist},
    {"DownApertureSideDist", &CKDiePosition::m_dDownApertureSideDist},
    {"DownApertureDownDist", &CKDiePosition::m_dDownApertureDownDist},
    {"m_dBridgePosDist", &CKDiePosition::m_dBridgePosDist},
};

// Needs at least one point, since the first is dereferenced at once. The path is not closed
// automatically; a closed shape repeats its first point at the end. The caller takes over the new
// path.
CKPath* polyline(std::initializer_list<CKPoint> points, int colour)
{
    auto it = points.begin();
    CKPath* path = new CKPath(*it);
    for (++it; it != points.end(); ++it)
        path->addSegment(new CKLineTo(*it));
    path->setColorIndex(colour);
    return path;
}

} // namespace

CKDiePosition::CKDiePosition()
{
    m_iType = TYPE_DIE_POSITION;
}

// The name must match the table exactly, including case. An unknown name changes nothing and gives
// false.
bool CKDiePosition::setSize(const char* name, double value)
{
    for (const SizeName& s : kSizes) {
        if (std::strcmp(s.name, name) == 0) {
            this->*s.member = value;
            return true;
        }
    }
    return false;
}

bool CKDiePosition::getSize(const char* name, double& value) const
{
    for (const SizeName& s : kSizes) {
        if (std::strcmp(s.name, name) == 0) {
            value = this->*s.member;
            return true;
        }
    }
    return false;
}

bool CKDiePosition::generatePaths(CKTransformer* t)
{
    // Old children are deleted first, so repeated calls replace the outline instead of adding to
    // it.
    if (m_pChildren == nullptr)
        m_pChildren = new CKObList(10);
    else
        m_pChildren->DeleteAll();
    invalidateBBox();
    const double W = m_dRectWidth, H = m_dRectHigh, w = m_dApertureWidth, h = m_dApertureHigh;
    const int colour = m_iColorIndex;
    appendChild(polyline({CKPoint(0, 0), CKPoint(W, 0), CKPoint(W, H), CKPoint(0, H), CKPoint(0, 0)}, colour));
    // Down distances run from the edge at y = H to the aperture's nearer side. With H = 100,
    // distance 20 and h = 30, midY is 50 and the aperture spans 50 to 80.
    const double midY = H - m_dMidApertureDownDist - h;
    const double downY = H - m_dDownApertureDownDist - h;
    // Each pair mirrors about the frame's middle. With W = 80, side distance 5 and w = 20, the
    // left edges are 5 and 55, leaving 5 on both sides.
    const double lefts[4] = {m_dMidApertureSideDist, W - m_dMidApertureSideDist - w, m_dDownApertureSideDist,
                             W - m_dDownApertureSideDist - w};
    const double tops[4] = {midY, midY, downY, downY};
    // Half the bridge is taken off each side of a midpoint. With w = 20 and a bridge of 4, a
    // horizontal side is drawn from 0 to 8 and from 12 to 20, measured from x1. Each aperture thus
    // becomes four separate corner pieces.
    const double c = m_dBridgePosDist / 2.0;
    for (int i = 0; i < 4; ++i) {
        const double x1 = lefts[i], x2 = x1 + w, y1 = tops[i], y2 = y1 + h;
        const double xm = x1 + w / 2.0, ym = y1 + h / 2.0;
        appendChild(polyline({CKPoint(x1, ym - c), CKPoint(x1, y1), CKPoint(xm - c, y1)}, colour));
        appendChild(polyline({CKPoint(xm + c, y1), CKPoint(x2, y1), CKPoint(x2, ym - c)}, colour));
        appendChild(polyline({CKPoint(x2, ym + c), CKPoint(x2, y2), CKPoint(xm + c, y2)}, colour));
        appendChild(polyline({CKPoint(xm - c, y2), CKPoint(x1, y2), CKPoint(x1, ym + c)}, colour));
    }
    if (isEmpty())
        return false;
    // The own placement stays out of the generated outline's measures.
    CKTransformer* own = m_pTransformer;
    // The pointer is only set aside and must be put back before returning. The box is invalidated
    // around each switch so that no measure taken under the other state is reused.
    m_pTransformer = nullptr;
    invalidateBBox();
    // A given transform is applied as it is and m_GenPathTranf keeps its old value. Without one,
    // the outline is scaled to height H and that scale is stored in m_GenPathTranf.
    if (t != nullptr) {
        CKCompound::transform(t);
    } else {
        const CKRect box = CKCompound::getBBox();
        const double height = box.height();
        if (isBBoxValid(box) && height > 0.0) {
            // The factor is 1 while the apertures stay within the frame's height. If one sticks
            // out and the box is 125 high for H = 100, k is 0.8 and both axes shrink equally.
            const double k = H / height;
            m_GenPathTranf.set(k, 0.0, 0.0, 0.0, k, 0.0);
            CKCompound::transform(&m_GenPathTranf);
        }
    }
    invalidateBBox();
    const bool valid = isBBoxValid(CKCompound::getBBox());
    m_pTransformer = own;
    invalidateBBox();
    syncParent(m_pParent);
    return valid;
}

CKDiePosition* CKDiePosition::duplicate()
{
    CKDiePosition* copy = new CKDiePosition();
    for (const SizeName& s : kSizes)
        copy->*s.member = this->*s.member;
    copy->m_GenPathTranf = m_GenPathTranf;
    copy->m_iColorIndex = m_iColorIndex;
    // The children are copied as they stand, already transformed, so the copy does not run
    // generatePaths and cannot scale them a second time.
    copyGraphicChildren(*this, *copy);
    return copy;
}

void CKDiePosition::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKDiePosition(m_GenPathTranf=");
    m_GenPathTranf.writeText(f);
    f->write(",m_Compound=");
    CKCompound::writeText(f);
    // %f writes six decimals, so a size of 1.23456789 reads back as 1.234568.
    for (const SizeName& s : kSizes)
        f->writeFormat(", %s=%f", s.name, this->*s.member);
    f->write(")");
}

// Properties may come in any order and may be absent; an absent size keeps its present value. A
// failure returns at once and leaves what was read so far in place. The paths are not regenerated
// from the sizes read.
int CKDiePosition::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kFrameClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            break;
        const int index = itParseName(kFrameClass, errorBuffer, kind, tok,
                                      "m_GenPathTranf,m_Compound,RectWidth,RectHigh,ApertureWidth,ApertureHigh,"
                                      "MidApertureSideDist,MidApertureDownDist,DownApertureSideDist,"
                                      "DownApertureDownDist,m_dBridgePosDist");
        // No token is fetched on this path: the loop goes on with kind and tok as the skip call
        // leaves them.
        if (index < 0) {
            rc = itSkipUnknownProp(index, kFrameClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        if (index == 0) {
            rc = DocTextValues::expectClass(kFrameClass, "CKTransformer", f, tok, errorBuffer);
            if (rc == PARSE_OK)
                rc = m_GenPathTranf.fromText(f, errorBuffer, factory);
        } else if (index == 1) {
            rc = DocTextValues::expectClass(kFrameClass, "CKCompound", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                // The compound part reads into this element; its type stays.
                const int type = m_iType;
                rc = CKCompound::fromText(f, errorBuffer, factory);
                m_iType = type;
            }
        } else {
            // The first two names are the transform and the compound, so sizes start at index 2:
            // RectWidth is kSizes[0] and m_dBridgePosDist, index 10, is kSizes[8].
            rc = itParseEquValDouble(kFrameClass, f, tok, errorBuffer, this->*kSizes[index - 2].member);
        }
        // Negative codes pass through unchanged, while any other failure is reported as a syntax
        // error.
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        kind = itGetTokenSkipComma(f, tok);
    }
    invalidateBBox();
    return PARSE_OK;
}

/*
 * Implements a compound that may carry an owned clip path beside its children. With a clip path,
 * boxes and hit tests are taken from that path alone; without one they fall back to the
 * compound's. Because the path is not in the child list, copying, transforming, archiving and text
 * output each handle it separately from the base class call. The box is cached in m_rcBox, so the
 * methods that change geometry invalidate it.
 */
#include "orvex/document/engrave_area.h"
#include "orvex/document/element_copy.h"

#include <cstring>
#include <memory>

#include "orvex/document/text_values.h"
#include "platform/archive.h"
#include "platform/dib.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKEngraveArea, CKCompound, 1)

namespace {
constexpr const char* kAreaClass = "CKEngraveArea";
}

CKEngraveArea::CKEngraveArea() : CKEngraveArea(nullptr, 0) {}

CKEngraveArea::CKEngraveArea(int engraveType) : CKEngraveArea(nullptr, engraveType) {}

CKEngraveArea::CKEngraveArea(CKPath* clipPath, int engraveType) : m_pClipPath(clipPath), m_iEngraveType(engraveType)
{
    // The type word is replaced, not or-ed: an area carries 0x20 without the compound bit 0x08, so
    // a test meant to catch both kinds needs TYPE_COMPOUND_OR_AREA.
    m_iType = TYPE_ENGRAVE_AREA;
    m_iColorIndex = 0;
}

CKEngraveArea::~CKEngraveArea()
{
    delete m_pClipPath;
}

void CKEngraveArea::Serialize(CArchive& ar)
{
    CKCompound::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_iEngraveType;
        ar.WriteObject(m_pClipPath);
        return;
    }
    ar >> m_iEngraveType;
    // The new path is read before the old one is deleted, so a read that throws leaves the area
    // with its old path still valid.
    CObject* read = readOwnedObject(ar, RUNTIME_CLASS(CKPath));
    delete m_pClipPath;
    m_pClipPath = static_cast<CKPath*>(read);
}

CKEngraveArea* CKEngraveArea::duplicate()
{
    // The clip path is duplicated rather than shared, because each area's destructor deletes its
    // own.
    CKEngraveArea* copy = new CKEngraveArea(m_pClipPath != nullptr ? m_pClipPath->duplicate() : nullptr, m_iEngraveType);
    // The constructor sets the colour index to 0, so it has to be carried over by hand.
    copy->m_iColorIndex = m_iColorIndex;
    copyGraphicChildren(*this, *copy);
    return copy;
}

CKRect CKEngraveArea::getBBox()
{
    if (m_pClipPath == nullptr)
        return CKCompound::getBBox();
    // The box is worked out only when the cache is invalid. It includes the area's own transformer
    // but no parent's, unlike updateBBox, which also combines in the caller's.
    if (!isBBoxValid(m_rcBox)) {
        CKRect box;
        m_pClipPath->updateBBox(box, m_pTransformer);
        m_rcBox = box;
    }
    return m_rcBox;
}

CKRect CKEngraveArea::getClipBBox()
{
    CKRect box;
    if (m_pClipPath != nullptr)
        m_pClipPath->updateBBox(box, m_pTransformer);
    return box;
}

void CKEngraveArea::updateBBox(CKRect& box, CKTransformer* t)
{
    if (m_pClipPath == nullptr) {
        CKCompound::updateBBox(box, t);
        return;
    }
    // The combined pointer may refer to `store`, so `store` has to live until the call that uses
    // the pointer has returned.
    CKTransformer store;
    m_pClipPath->updateBBox(box, CKTransformer::getCombinedTransformer(m_pTransformer, t, store));
}

void CKEngraveArea::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    // The base class does not know the clip path. Without this call the children would move and
    // the region's outline would stay behind.
    if (m_pClipPath != nullptr)
        m_pClipPath->transform(t);
    CKCompound::transform(t);
    invalidateBBox();
}

void CKEngraveArea::applyTransformer(CKTransformer* t)
{
    if (m_pClipPath != nullptr) {
        CKTransformer store;
        // The combination is taken before the base call below, so the clip path receives the
        // transformer the area had on entry, followed by t.
        CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, store);
        if (combined != nullptr)
            m_pClipPath->transform(combined);
    }
    CKCompound::applyTransformer(t);
    invalidateBBox();
}

void CKEngraveArea::visit(CKElementVisitor* v, CKTransformer* t)
{
    if (v == nullptr)
        return;
    // The visitor decides how often the children are walked. With 0 or fewer passes endElement is
    // not called either, so a visitor must not count on a matching pair in that case.
    const int passes = v->beginElement(this, t);
    if (passes <= 0)
        return;
    CKTransformer store;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, store);
    for (int pass = 0; pass < passes; ++pass) {
        // An area without a child list leaves the loop but still reaches endElement. The clip path
        // itself is not shown to the visitor.
        if (m_pChildren == nullptr)
            break;
        for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
            CKElement* child = static_cast<CKElement*>(m_pChildren->GetNext(pos));
            if (child != nullptr)
                child->visit(v, combined);
        }
    }
    v->endElement(this);
}

bool CKEngraveArea::InteractRect(const CKRect& r, CKTransformer* t, bool exact)
{
    if (m_pClipPath == nullptr)
        return CKCompound::InteractRect(r, t, exact);
    // The exact test asks the clip path itself. The quick one compares boxes only, so a rectangle
    // lying in an empty corner of the path's box counts as a hit.
    if (exact) {
        CKTransformer store;
        return m_pClipPath->InteractRect(r, CKTransformer::getCombinedTransformer(m_pTransformer, t, store), true);
    }
    CKRect box;
    updateBBox(box, t);
    return r.Intersects(box);
}

CBitmap* CKEngraveArea::createMonoBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const CKRect box = getBBox();
    if (!isBBoxValid(box))
        return nullptr;
    // Whole millimetres divide the pixel counts: an area under one
    // millimetre either way has none to divide by.
    const int wholeW = static_cast<int>(box.width());
    const int wholeH = static_cast<int>(box.height());
    if (wholeW < 1 || wholeH < 1)
        return nullptr;
    // BITMAPINFO declares a single colour entry, while a 1-bit image needs two. This struct puts
    // both directly behind the header, and the call below casts it.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height makes the section bottom-up: the first row in memory is the lowest one of
    // the picture.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    // Both steps are whole-number arithmetic: 1000 pixels over a box 30.9 mm wide give 1000 / 30 =
    // 33, then 33000 pixels per metre.
    info.header.biXPelsPerMeter = width / wholeW * 1000;
    info.header.biYPelsPerMeter = height / wholeH * 1000;
    info.header.biClrUsed = 2;
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    // The holder frees the bitmap when the section cannot be made; on success release() passes it
    // to the caller.
    std::unique_ptr<CBitmap> bitmap(new CBitmap());
    void* bits = nullptr;
    if (!bitmap->CreateDIBSection(reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits))
        return nullptr;
    return bitmap.release();
}

int CKEngraveArea::comparePointsByX(void* a, void* b)
{
    const CKPoint* p = static_cast<const CKPoint*>(a);
    const CKPoint* q = static_cast<const CKPoint*>(b);
    return p->x < q->x ? -1 : (p->x > q->x ? 1 : 0);
}

void CKEngraveArea::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    // The property names written here and below have to stay equal to those in fromText's name
    // list, or a written area cannot be read back.
    f->writeFormat("CKEngraveArea(engraveIndex=%d,m_iEngraveType=%d", m_iColorIndex, m_iEngraveType);
    writeTransformerAndChildren(f);
    if (m_pClipPath != nullptr) {
        f->write(",clipPath=");
        m_pClipPath->writeText(f);
    }
    f->write(")");
}

int CKEngraveArea::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    // Invalidated before reading, so that a parse that stops halfway leaves no stale box, and
    // again at the end in case a box was cached meanwhile.
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kAreaClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            break;
        // The result is the position in this name list, and the cases below depend on that order:
        // engraveIndex is 0 and clipPath, 4, falls to the default. A name appended to the list
        // needs a case of its own.
        const int index = itParseName(kAreaClass, errorBuffer, kind, tok, "engraveIndex,m_iEngraveType,trf,cl,clipPath");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kAreaClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            // No token is fetched here: the skip has already put the next one into `kind`.
            continue;
        }
        switch (index) {
        case 0:
            rc = itParseEquValInt(kAreaClass, f, tok, errorBuffer, m_iColorIndex);
            break;
        case 1:
            rc = itParseEquValInt(kAreaClass, f, tok, errorBuffer, m_iEngraveType);
            // Text input accepts engrave type 0 only; another value is reported and ends the
            // parse. Serialize has no such limit.
            if (rc == PARSE_OK && m_iEngraveType != 0) {
                itReportError(errorBuffer, kAreaClass, "Wrong property name", tok);
                rc = PARSE_UNKNOWN_PROPERTY;
            }
            break;
        case 2:
            rc = readTransformerValue(kAreaClass, f, tok, errorBuffer, factory);
            break;
        case 3:
            rc = readChildListValue(kAreaClass, f, tok, errorBuffer, factory);
            break;
        default:
            rc = DocTextValues::expectClass(kAreaClass, "CKPath", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                // A repeated clipPath replaces the earlier one. The new path becomes a member
                // before it is parsed, so after a failure the area still owns it and deletes it.
                delete m_pClipPath;
                m_pClipPath = new CKPath();
                rc = m_pClipPath->fromText(f, errorBuffer, factory);
            }
            break;
        }
        // Negative codes pass unchanged; a positive failure code is turned into
        // PARSE_SYNTAX_ERROR, so callers see one kind of sign for errors raised here.
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        kind = itGetTokenSkipComma(f, tok);
    }
    invalidateBBox();
    return PARSE_OK;
}

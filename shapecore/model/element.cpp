/*
 * Gives drawing elements and path segments their base behaviour: archive storage, a transformer, a
 * cached bounding box, a reference point, and neutral answers for operations that have no general
 * form. An element owns its transformer and its optional reference point, while the parent link is
 * a plain pointer that is followed but not freed here. Setting, removing or extending the
 * transformer clears the cached box. On loading, readOwnedObject creates an object and calls its
 * Serialize, which may call readOwnedObject again for what that object owns, so a depth count per
 * thread bounds the recursion.
 */
#include "shapecore/model/element.h"

#include <cstdint>
#include <cstring>

#include "platform/archive.h"
#include "shapecore/model/transformer.h"

IMPLEMENT_DYNAMIC(CKTextableObj, CObject)
IMPLEMENT_SERIAL(CKElement, CKTextableObj, 1)
IMPLEMENT_SERIAL(CKSegment, CKTextableObj, 1)

// ---------------------------------------------------------------- archive

namespace {

// Owned objects read inside each other (compounds in compounds); deeper
// nesting than this is taken for a damaged archive instead of exhausting
// the stack.
constexpr int kMaxOwnedDepth = 1000;
thread_local int t_ownedDepth = 0;

class OwnedDepthGuard {
public:
    OwnedDepthGuard()
    {
        // The check stands before the increment because a constructor that throws gets no
        // destructor call; counting first would leave the depth one too high for good.
        if (t_ownedDepth >= kMaxOwnedDepth)
            AfxThrowArchiveException(CArchiveException::genericException);
        ++t_ownedDepth;
    }
    ~OwnedDepthGuard() { --t_ownedDepth; }
    OwnedDepthGuard(const OwnedDepthGuard&) = delete;
    OwnedDepthGuard& operator=(const OwnedDepthGuard&) = delete;
};

}  // namespace

// Returns a new object that the caller owns, or null when a null pointer was stored. Failures
// leave as archive exceptions with the half-read object already deleted.
CObject* readOwnedObject(CArchive& ar, const CRuntimeClass* expected)
{
    OwnedDepthGuard guard;
    UINT schema = 0;
    DWORD objectTag = 0;
    CRuntimeClass* cls = ar.ReadClass(expected, &schema, &objectTag);
    if (cls == nullptr) {
        // Without a class, tag 0 means a stored null pointer. Another tag refers back to an object
        // read earlier, which is refused because two owners would then delete the same object.
        if (objectTag == 0)
            return nullptr;
        AfxThrowArchiveException(CArchiveException::badIndex);
    }
    CObject* object = cls->CreateObject();
    if (object == nullptr)
        AfxThrowArchiveException(CArchiveException::badClass);
    if (expected != nullptr && !object->IsKindOf(expected)) {
        delete object;
        AfxThrowArchiveException(CArchiveException::badClass);
    }
    // Entered into the archive's map before its data, as the writer numbered
    // it. A failure while reading ends the read: the archive is not used
    // further, so its map entry of the freed object is never looked at.
    ar.MapObject(object);
    // The schema is state of the archive, and reading a nested object changes it. It is put back
    // on both the normal and the throwing path, so the outer object's Serialize still sees its
    // own.
    const UINT savedSchema = ar.GetObjectSchema();
    ar.SetObjectSchema(schema);
    try {
        object->Serialize(ar);
    } catch (...) {
        ar.SetObjectSchema(savedSchema);
        delete object;
        throw;
    }
    ar.SetObjectSchema(savedSchema);
    return object;
}

// ---------------------------------------------------------------- CKElement

CKElement::CKElement() = default;

CKElement::~CKElement()
{
    delete m_pTransformer;
    delete m_pRef;
}

// The order is type, transformer, colour index, reference flag, x, y, and both branches must keep
// to it. An element without a reference point writes a default RefPoint, so the layout is the same
// either way.
void CKElement::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_iType;
        ar.WriteObject(m_pTransformer);
        const RefPoint none;
        const RefPoint& ref = m_pRef != nullptr ? *m_pRef : none;
        ar << m_iColorIndex << ref.has << ref.point.x << ref.point.y;
        return;
    }
    int type = 0;
    ar >> type;
    // The kind flags belong to the class (its constructor sets them, and
    // callers pick the concrete class by them); a stored value that differs
    // can only come from a damaged archive.
    if (type != m_iType)
        AfxThrowArchiveException(CArchiveException::badClass);
    // The new transformer is read before the old one is deleted, so a throw here leaves the
    // element with a valid pointer. The cast below relies on readOwnedObject having checked the
    // class.
    CObject* read = readOwnedObject(ar, RUNTIME_CLASS(CKTransformer));
    delete m_pTransformer;
    m_pTransformer = static_cast<CKTransformer*>(read);
    m_rcBox = CKRect();
    RefPoint ref;
    ar >> m_iColorIndex >> ref.has >> ref.point.x >> ref.point.y;
    // Kept exactly as read (a stored point without its flag included), so
    // that the element is stored again as it came.
    uint64_t xBits = 0, yBits = 0;
    // Bits are compared rather than values because -0.0 == 0.0 holds: a stored -0.0 would
    // otherwise count as no point and be written back as a different pattern.
    std::memcpy(&xBits, &ref.point.x, sizeof xBits);
    std::memcpy(&yBits, &ref.point.y, sizeof yBits);
    if (ref.has != 0 || xBits != 0 || yBits != 0) {
        if (m_pRef == nullptr)
            m_pRef = new RefPoint;
        *m_pRef = ref;
    } else {
        delete m_pRef;
        m_pRef = nullptr;
    }
}

void CKElement::syncParent(CKElement* parent)
{
    m_pParent = parent;
}

CKElement* CKElement::duplicate()
{
    return nullptr;
}

void CKElement::updateBBox(CKRect& box, CKTransformer*)
{
    box.unionRect(getBBox());
}

void CKElement::transform(CKTransformer*) {}

// Moves the mapping into the element's own geometry through transform() and leaves the element
// without a transformer. With neither a transformer nor t, nothing happens.
void CKElement::applyTransformer(CKTransformer* t)
{
    if (m_pTransformer == nullptr) {
        if (t != nullptr)
            transform(t);
        return;
    }
    if (t != nullptr) {
        // Combined on a copy, so m_pTransformer stays as it was until transform() has returned.
        CKTransformer combined(*m_pTransformer);
        combined.transformedBy(t);
        transform(&combined);
    } else {
        transform(m_pTransformer);
    }
    delete m_pTransformer;
    m_pTransformer = nullptr;
}

void CKElement::removeDegeneratedSegments(double) {}

void CKElement::visit(CKElementVisitor*, CKTransformer*) {}

void CKElement::report(CKReporter*) {}

// Compares the two boxes as getBBox() gives them; neither element's transformer is applied here.
bool CKElement::contains(CKElement* other)
{
    if (other == nullptr)
        return false;
    return getBBox().Contains(other->getBBox());
}

bool CKElement::InteractRect(const CKRect&, CKTransformer*, bool)
{
    return false;
}

bool CKElement::isClosed()
{
    return true;
}

CKPoint* CKElement::findNearestEndPoint(const CKPoint&, CKTransformer*, CKPoint* best, double*, CKElement**,
                                        CKTransformer*)
{
    return best;
}

CKPoint CKElement::getEndPt()
{
    const CKRect box = getBBox();
    return CKPoint(box.right, box.bottom);
}

// Returns the cached box without computing one, so after invalidateBBox() this base version gives
// a default CKRect.
CKRect CKElement::getBBox()
{
    return m_rcBox;
}

void CKElement::writeText(IKTextFeeder*) {}

int CKElement::fromText(IKTextFeeder*, char*, IKClassFactory*)
{
    return -1;
}

// Stores a copy of t. An existing transformer object is overwritten in place, so pointers to it
// stay valid.
void CKElement::setTransformer(const CKTransformer& t)
{
    if (m_pTransformer != nullptr)
        *m_pTransformer = t;
    else
        m_pTransformer = new CKTransformer(t);
    invalidateBBox();
}

void CKElement::removeTransformer()
{
    delete m_pTransformer;
    m_pTransformer = nullptr;
    invalidateBBox();
}

// Extends the present mapping by t, or starts with a copy of t if there is none. A null t returns
// before the cached box is cleared.
void CKElement::transformTransformer(CKTransformer* t)
{
    if (t == nullptr)
        return;
    invalidateBBox();
    if (m_pTransformer != nullptr)
        m_pTransformer->transformedBy(t);
    else
        m_pTransformer = new CKTransformer(*t);
}

void CKElement::invalidateBBox()
{
    m_rcBox = CKRect();
}

void CKElement::setRefPoint(const CKPoint& p)
{
    if (m_pRef == nullptr)
        m_pRef = new RefPoint;
    m_pRef->point = p;
    m_pRef->has = 1;
}

// Falls back to the centre of the box when no point is set: a box from (0, 0) to (10, 4) gives (5,
// 2).
CKPoint CKElement::getRefPoint()
{
    if (m_pRef != nullptr && m_pRef->has != 0)
        return m_pRef->point;
    const CKRect box = getBBox();
    return CKPoint((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
}

// Walks from the parent up to the root and gathers the transformers met; the element's own is left
// out. Returns null, with out untouched, when no ancestor has one, so callers must use the
// returned pointer and not out alone.
CKTransformer* CKElement::getCombinedParentTransformer(CKTransformer& out)
{
    bool found = false;
    for (CKElement* e = m_pParent; e != nullptr; e = e->m_pParent) {
        CKTransformer* t = e->m_pTransformer;
        if (t == nullptr)
            continue;
        if (!found) {
            out = *t;
            found = true;
        } else {
            // The higher ancestor's mapping comes first.
            CKTransformer combined(*t);
            // With a parent P and a grandparent G, out holds P first, then becomes a copy of G
            // transformed by P. The temporary is needed because out is still being read while the
            // result is built.
            combined.transformedBy(&out);
            out = combined;
        }
    }
    return found ? &out : nullptr;
}

// ---------------------------------------------------------------- CKSegment

void CKSegment::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_iTypeWord;
        return;
    }
    int typeWord = 0;
    ar >> typeWord;
    // The type byte belongs to the class; the style comes from the archive.
    if ((typeWord & 0xFF) != (m_iTypeWord & 0xFF))
        AfxThrowArchiveException(CArchiveException::badClass);
    // The whole word is taken over, not just the checked low byte: for a segment of type byte
    // 0x03, a stored 0x0203 passes and brings its upper bits along.
    m_iTypeWord = typeWord;
}

void CKSegment::transform(CKTransformer*) {}

void CKSegment::updateBBox(const CKPoint&, CKRect&, CKTransformer*) {}

CKSegment* CKSegment::duplicate()
{
    return nullptr;
}

CKSegment* CKSegment::getReverseSegment(const CKPoint&)
{
    return nullptr;
}

double CKSegment::calculateLength(const CKPoint&, CKTransformer*)
{
    // A real length is not negative, so -1.0 can be told apart from the 0.0 of an empty segment.
    return -1.0;
}

void CKSegment::visit(CKElementVisitor*, CKTransformer*, const CKPoint&) {}

bool CKSegment::toCurve(CKObList&, CKPoint*, CKTransformer*)
{
    return false;
}

void CKSegment::report(CKReporter*) {}

bool CKSegment::isDenegerated(const CKPoint&, double)
{
    return false;
}

int CKSegment::InteractRect(const CKRect&, const CKPoint&, CKTransformer*, bool)
{
    return 0;
}

CKPoint CKSegment::getEndPt()
{
    return CKPoint(0.0, 0.0);
}

CKPoint* CKSegment::findNearestEndPoint(const CKPoint&, CKTransformer*, CKPoint* best, double*)
{
    // Offers no candidate of its own, so the best point found so far passes through unchanged and
    // a search over several segments can go on.
    return best;
}

void CKSegment::writeText(IKTextFeeder*) {}

int CKSegment::fromText(IKTextFeeder*, char*, IKClassFactory*)
{
    return -1;
}

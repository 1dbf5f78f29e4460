/*
 * Implements a tree node that groups child elements under an optional transformer of its own.
 * Operations that look at geometry combine this transformer with the caller's and hand the result
 * to the children, so coordinates are converted level by level on the way down. The child list
 * belongs to the node and may be missing, empty or hold null entries. The bounding box is computed
 * on demand, cached and dropped by invalidateBBox. Plain insertion leaves parent pointers alone;
 * syncParent fills them in from a node downwards.
 */
#include "shapecore/model/compound.h"

#include <cstring>

#include "platform/archive.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKCompound, CKElement, 1)

namespace {

constexpr const char* kCompoundClass = "CKCompound";

// Advances pos and returns the entry it stood on, which may be null. The cast is unchecked, so the
// list may hold only CKElement objects or null; Serialize and readChildListValue test this for
// lists that come from outside.
inline CKElement* elementAt(CKObList* list, POSITION& pos)
{
    return static_cast<CKElement*>(list->GetNext(pos));
}

}  // namespace

CKCompound::CKCompound()
{
    m_iType = TYPE_COMPOUND;
}

// Takes over the list, which the destructor deletes. The parent pointers of the children stay as
// they are until syncParent runs.
CKCompound::CKCompound(CKObList* children) : m_pChildren(children)
{
    m_iType = TYPE_COMPOUND;
}

CKCompound::~CKCompound()
{
    delete m_pChildren;
}

void CKCompound::Serialize(CArchive& ar)
{
    CKElement::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pChildren);
        return;
    }
    // The new list is read and checked in a local variable, so a wrong class throws while the
    // compound still has its old children. Null entries pass the check.
    CKObList* list = static_cast<CKObList*>(readOwnedObject(ar, RUNTIME_CLASS(CKObList)));
    if (list != nullptr) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CObject* object = list->GetNext(pos);
            if (object != nullptr && !object->IsKindOf(RUNTIME_CLASS(CKElement))) {
                delete list;
                AfxThrowArchiveException(CArchiveException::badClass);
            }
        }
    }
    delete m_pChildren;
    m_pChildren = list;
    invalidateBBox();
}

// Works recursively: each child gets this compound as its parent and, if it is a compound too,
// does the same for its own children. The argument becomes the parent of this node only.
void CKCompound::syncParent(CKElement* parent)
{
    if (m_pChildren != nullptr) {
        for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* child = elementAt(m_pChildren, pos))
                child->syncParent(this);
        }
    }
    m_pParent = parent;
}

// Deep copy: children are duplicated one by one, and null entries or children that yield no
// duplicate are left out.
CKCompound* CKCompound::duplicate()
{
    CKCompound* copy = new CKCompound();
    if (isEmpty())
        return copy;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        if (child == nullptr)
            continue;
        if (CKElement* twin = child->duplicate())
            copy->addChildElement(twin);
    }
    if (m_pTransformer != nullptr)
        copy->setTransformer(*m_pTransformer);
    // A negative index leaves the copy with the colour index its constructor gave it.
    if (m_iColorIndex >= 0)
        copy->m_iColorIndex = m_iColorIndex;
    // addChildElement sets no parents, so the whole copied subtree is linked here. The copy names
    // the original's parent as its own but is not put into that parent's child list; this is up to
    // the caller.
    copy->syncParent(m_pParent);
    return copy;
}

void CKCompound::updateBBox(CKRect& box, CKTransformer* t)
{
    if (m_pChildren == nullptr)
        return;
    // The combined transformer may refer to scratch, so scratch has to stay alive for as long as
    // the children use the result. The same holds for the other methods that combine transformers.
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = elementAt(m_pChildren, pos))
            child->updateBBox(box, combined);
    }
}

// Changes the children in their own coordinates, before the compound's transformer, which stays
// untouched. With an own scale of 2 and t a shift by 5, a child point at x = 1 moves to 6 and
// appears at 12.
void CKCompound::transform(CKTransformer* t)
{
    if (m_pChildren == nullptr)
        return;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = elementAt(m_pChildren, pos))
            child->transform(t);
    }
    invalidateBBox();
}

// Works the own transformer and t into the children, then drops the own one, so that it does not
// act a second time. Without a child list t has no effect, but the own transformer is still
// removed.
void CKCompound::applyTransformer(CKTransformer* t)
{
    if (m_pChildren != nullptr) {
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
        for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* child = elementAt(m_pChildren, pos))
                child->applyTransformer(combined);
        }
    }
    // Only now may the transformer go, because combined may point to it during the loop.
    delete m_pTransformer;
    m_pTransformer = nullptr;
    invalidateBBox();
}

void CKCompound::removeDegeneratedSegments(double tolerance)
{
    if (m_pChildren == nullptr)
        return;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = elementAt(m_pChildren, pos))
            child->removeDegeneratedSegments(tolerance);
    }
}

void CKCompound::visit(CKElementVisitor* v, CKTransformer* t)
{
    if (m_pChildren == nullptr || v == nullptr)
        return;
    // The visitor decides how often the children are walked. An answer of 2 visits them twice
    // between one beginElement and one endElement; 0 skips the children and endElement as well.
    const int passes = v->beginElement(this, t);
    if (passes == 0)
        return;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (int pass = 0; pass < passes; ++pass) {
        for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* child = elementAt(m_pChildren, pos))
                child->visit(v, combined);
        }
    }
    v->endElement(this);
}

void CKCompound::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report("   CKCompound: \n");
    if (isEmpty())
        return;
    r->report("    Compound Children: \n");
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        if (CKElement* child = elementAt(m_pChildren, pos))
            child->report(r);
    }
}

bool CKCompound::contains(CKElement*)
{
    return false;
}

// True as soon as one child reports a hit; later children are then not asked. A compound without
// children is never hit.
bool CKCompound::InteractRect(const CKRect& r, CKTransformer* t, bool flag)
{
    if (m_pChildren == nullptr)
        return false;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        if (child != nullptr && child->InteractRect(r, combined, flag))
            return true;
    }
    return false;
}

CKPoint* CKCompound::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance,
                                         CKElement** bestElement, CKTransformer* bestTransformer)
{
    if (m_pChildren == nullptr)
        return best;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        // The best point so far goes into each child and comes back, perhaps replaced, so the
        // search runs over the whole subtree with one shared distance.
        if (CKElement* child = elementAt(m_pChildren, pos))
            best = child->findNearestEndPoint(p, combined, best, bestDistance, bestElement, bestTransformer);
    }
    return best;
}

// The box includes the compound's own transformer but none from its ancestors, so it is in the
// parent's coordinates. A compound without geometry keeps an invalid box and is therefore computed
// again on the next call.
CKRect CKCompound::getBBox()
{
    if (!isBBoxValid(m_rcBox) && m_pChildren != nullptr) {
        CKRect box;
        for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* child = elementAt(m_pChildren, pos))
                child->updateBBox(box, m_pTransformer);
        }
        m_rcBox = box;
    }
    return m_rcBox;
}

// ---------------------------------------------------------------- text form

void CKCompound::writeTransformerAndChildren(IKTextFeeder* f)
{
    if (m_pTransformer != nullptr) {
        f->write(",trf=");
        m_pTransformer->writeText(f);
    }
    if (!isEmpty()) {
        f->write(",cl=");
        m_pChildren->writeText(f);
    }
}

void CKCompound::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->writeFormat("CKCompound(clr=%d", m_iColorIndex);
    writeTransformerAndChildren(f);
    f->write(")");
}

int CKCompound::readTransformerValue(const char* className, IKTextFeeder* f, char* tok, char* err,
                                     IKClassFactory* factory)
{
    int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, "CKTransformer") != 0) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    delete m_pTransformer;
    // The new object is owned by the compound before it is parsed, so it is not lost when reading
    // fails halfway.
    m_pTransformer = new CKTransformer();
    invalidateBBox();
    rc = m_pTransformer->fromText(f, err, factory);
    // Negative codes are passed on unchanged; other failures are turned into a syntax error.
    return rc == PARSE_OK ? rc : (rc < 0 ? rc : PARSE_SYNTAX_ERROR);
}

// Reads the value after the name cl: an equals sign, the word CKObList and the list itself. A
// repeated cl replaces the children read before it.
int CKCompound::readChildListValue(const char* className, IKTextFeeder* f, char* tok, char* err,
                                   IKClassFactory* factory)
{
    int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, "CKObList") != 0) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    delete m_pChildren;
    m_pChildren = new CKObList(10);
    invalidateBBox();
    rc = m_pChildren->fromText(f, err, factory);
    if (rc != PARSE_OK)
        return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
    // The factory can create objects that are not elements, such as a transformer, and elementAt
    // would cast them blindly, so the classes are checked here.
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CObject* object = m_pChildren->GetNext(pos);
        if (object != nullptr && !object->IsKindOf(RUNTIME_CLASS(CKElement))) {
            itReportError(err, className, "Wrong value", object->GetRuntimeClass()->m_lpszClassName);
            return PARSE_SYNTAX_ERROR;
        }
    }
    return PARSE_OK;
}

// Starts at the opening parenthesis, the class name having been consumed already. Properties may
// come in any order, and one that is missing keeps its present value.
int CKCompound::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kCompoundClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        // The index follows the order of the names in this string: clr is 0, trf is 1 and cl is 2,
        // which the default case handles. Keep the string and the switch in step.
        const int index = itParseName(kCompoundClass, errorBuffer, kind, tok, "clr,trf,cl");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kCompoundClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        switch (index) {
        case 0:
            rc = itParseEquValInt(kCompoundClass, f, tok, errorBuffer, m_iColorIndex);
            break;
        case 1:
            rc = readTransformerValue(kCompoundClass, f, tok, errorBuffer, factory);
            break;
        default:
            rc = readChildListValue(kCompoundClass, f, tok, errorBuffer, factory);
            break;
        }
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

// ---------------------------------------------------------------- container

bool CKCompound::isEmpty() const
{
    return m_pChildren == nullptr || m_pChildren->IsEmpty();
}

// Creates the list on first use. It neither sets the parent nor invalidates the box, so callers
// have to do what they need of both.
void CKCompound::appendChild(CKElement* element)
{
    if (m_pChildren == nullptr)
        m_pChildren = new CKObList(16);
    m_pChildren->AddTail(element);
}

void CKCompound::addChildElement(CKElement* element)
{
    appendChild(element);
    invalidateBBox();
}

// An index at or past the end appends and a negative one puts the element first. With children A,
// B, C, index 1 gives A, new, B, C.
void CKCompound::insertChildElementAt(CKElement* element, int index)
{
    invalidateBBox();
    if (m_pChildren == nullptr || index >= m_pChildren->GetCount()) {
        appendChild(element);
        return;
    }
    if (index < 0) {
        m_pChildren->AddHead(element);
        return;
    }
    POSITION pos = m_pChildren->FindIndex(index);
    if (pos == nullptr)
        m_pChildren->AddTail(element);
    else
        m_pChildren->InsertBefore(pos, element);
}

// The passed list is only read and still holds the same elements afterwards. When child is null or
// not found, the elements go to the end.
void CKCompound::addChildElementsAfter(CKElement* child, CKObList* list)
{
    if (list == nullptr || list->IsEmpty())
        return;
    invalidateBBox();
    POSITION after = nullptr;
    if (m_pChildren != nullptr && child != nullptr)
        after = m_pChildren->Find(child);
    if (after != nullptr) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            m_pChildren->InsertAfter(after, list->GetNext(pos));
        return;
    }
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        appendChild(static_cast<CKElement*>(list->GetNext(pos)));
}

// Null entries are counted too, so the result fits the index that insertChildElementAt expects.
int CKCompound::getChildElementPosition(CKElement* element) const
{
    if (element == nullptr || m_pChildren == nullptr)
        return -1;
    int index = 0;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr; ++index) {
        if (m_pChildren->GetNext(pos) == element)
            return index;
    }
    return -1;
}

void CKCompound::mergeCompound(CKCompound* other)
{
    // Merging a compound into itself would delete it.
    if (other == nullptr || other == this || other->m_pChildren == nullptr)
        return;
    // The children are moved out first, so that other is deleted with an empty list. After the
    // merge the caller must not use other any more.
    while (!other->m_pChildren->IsEmpty())
        appendChild(static_cast<CKElement*>(other->m_pChildren->RemoveHead()));
    invalidateBBox();
    delete other;
}

// Only unlinks the element; it is not deleted here and its parent pointer is not changed.
void CKCompound::removeChildElement(CKElement* element)
{
    if (m_pChildren == nullptr || element == nullptr)
        return;
    if (POSITION pos = m_pChildren->Find(element)) {
        m_pChildren->RemoveAt(pos);
        invalidateBBox();
    }
}

// The old element is not deleted here. A null replacement leaves a null entry in the list, which
// the loops over the children skip.
bool CKCompound::replaceChildElement(CKElement* old, CKElement* replacement)
{
    if (m_pChildren == nullptr || old == nullptr)
        return false;
    POSITION pos = m_pChildren->Find(old);
    if (pos == nullptr)
        return false;
    m_pChildren->SetAt(pos, replacement);
    if (replacement != nullptr)
        replacement->setParent(this);
    invalidateBBox();
    return true;
}

// Hands the list with its elements to the caller, who then owns it; the answer is null when there
// was no list.
CKObList* CKCompound::removeAllChildElements()
{
    CKObList* list = m_pChildren;
    m_pChildren = new CKObList(10);
    invalidateBBox();
    return list;
}

// Looks at direct children only. The elements put into out stay in this compound as well.
void CKCompound::findAllChildElements(CKObList& out, int mask)
{
    if (m_pChildren == nullptr)
        return;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        if (child != nullptr && child->isElementType(mask))
            out.AddTail(child);
    }
}

// Moves the transformers down to the leaves without passing them to transform: nested compounds
// recurse, while other children receive the combined one through transformTransformer. The own
// transformer is deleted last because combined may point to it.
void CKCompound::pushDownTransformer(CKTransformer* t)
{
    if (m_pChildren == nullptr)
        return;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        if (child == nullptr)
            continue;
        CKCompound* group = child->isElementType(TYPE_COMPOUND) ? dynamic_cast<CKCompound*>(child) : nullptr;
        if (group != nullptr)
            group->pushDownTransformer(combined);
        else
            child->transformTransformer(combined);
    }
    delete m_pTransformer;
    m_pTransformer = nullptr;
    invalidateBBox();
}

// Tests direct children, with rect in the coordinates that t leads to. With wholeBox and a
// combined scale of 2, a child spanning 2 to 4 on both axes has the box 4 to 8: a rectangle from 0
// to 10 picks it, one from 0 to 6 does not.
void CKCompound::findChildElementsByRect(const CKRect& rect, CKObList& out, CKTransformer* t, bool firstOnly,
                                         bool wholeBox, int mask)
{
    if (m_pChildren == nullptr)
        return;
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        if (child == nullptr || !child->isElementType(mask))
            continue;
        bool picked = false;
        if (wholeBox) {
            CKRect box;
            child->updateBBox(box, combined);
            // A child without geometry has the empty box, which any
            // rectangle would "contain".
            picked = isBBoxValid(box) && rect.Contains(box);
        } else {
            picked = child->InteractRect(rect, combined, child->isElementType(OUTLINE_PICK_MASK));
        }
        if (picked) {
            out.AddTail(child);
            if (firstOnly)
                return;
        }
    }
}

bool CKCompound::removeMarks(CKObList& out)
{
    if (m_pChildren == nullptr)
        return false;
    bool moved = false;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on, so the node's own position is kept for RemoveAt, and the loop goes
        // on from a node that is still in the list.
        const POSITION at = pos;
        CKElement* child = elementAt(m_pChildren, pos);
        if (child != nullptr && child->isElementType(TYPE_MARK)) {
            m_pChildren->RemoveAt(at);
            out.AddTail(child);
            moved = true;
        }
    }
    return moved;
}

// Offers the mark to the direct path children in list order; the first one that returns a path
// ends the search. Paths inside nested compounds are not tried.
CKPath* CKCompound::applyMark(CKMark* mark)
{
    if (mark == nullptr || m_pChildren == nullptr)
        return nullptr;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = elementAt(m_pChildren, pos);
        CKPath* path = child != nullptr && child->isElementType(TYPE_PATH) ? dynamic_cast<CKPath*>(child) : nullptr;
        if (path == nullptr)
            continue;
        if (CKPath* tick = path->applyMark(mark))
            return tick;
    }
    return nullptr;
}

void CKCompound::applyMarks(CKObList& marks)
{
    for (POSITION pos = marks.GetHeadPosition(); pos != nullptr;) {
        CKMark* mark = dynamic_cast<CKMark*>(marks.GetNext(pos));
        if (mark == nullptr)
            continue;
        CKPath* tick = applyMark(mark);
        if (tick == nullptr)
            continue;
        tick->setColorIndex(mark->getColorIndex());
        tick->setParent(this);
        // The new path becomes the last child, so later marks in this loop are offered to it too,
        // after the paths before it. The marks themselves stay in their list.
        appendChild(tick);
        invalidateBBox();
    }
}

// CKCompound: the group element of the tree. It owns a list of child
// elements (paths, marks, further compounds and the program's own kinds) and
// may carry its own transformer, which applies to all children.
//
// Two compositions of transformers are used. Own-then-given applies the
// compound's own transformer first and the handed-down one after it (boxes,
// visiting, picking, nearest end points, baking); given-then-own applies the
// handed-down one first (pushing transformers down, searching by rectangle).
//
// Adding a child does not set its parent pointer; syncParent does (only
// replaceChildElement sets it at once).
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CKObList;
class CKPath;

class CKCompound : public CKElement {
    DECLARE_SERIAL(CKCompound)
public:
    // Children whose type shares a bit with this mask are picked by a
    // rectangle only when it touches their outline (findChildElementsByRect).
    static constexpr int OUTLINE_PICK_MASK = 0x3C22;

    // An empty compound without a child list.
    CKCompound();
    // Takes ownership of the list (may be null).
    explicit CKCompound(CKObList* children);
    // Deletes the child list and with it every child.
    ~CKCompound() override;

    // Archive form: the element part, then the child list as an object (the
    // null tag when there is none). A list holding anything but elements is
    // refused (CArchiveException badClass).
    void Serialize(CArchive& ar) override;

    // Each child's syncParent(this), recursively; then the own parent.
    void syncParent(CKElement* parent) override;
    // A copy of the children, the own transformer, the colour index (when
    // not negative) and the parent, with the copied children pointing to the
    // copy. A compound without children gives a new empty compound.
    CKCompound* duplicate() override;
    // Each child's updateBBox with own-then-t.
    void updateBBox(CKRect& box, CKTransformer* t) override;
    // Each child moves by t and the cached box is emptied; nothing at all
    // without a child list.
    void transform(CKTransformer* t) override;
    // Bakes own-then-t into every child and drops the own transformer.
    void applyTransformer(CKTransformer* t) override;
    void removeDegeneratedSegments(double tolerance) override;
    // beginElement, then each child per pass with own-then-t, then
    // endElement. Nothing at all without a child list; 0 passes skips the
    // compound.
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    void report(CKReporter* r) override;
    // Always false: a compound never counts as enclosing another element.
    bool contains(CKElement* other) override;
    // True at the first child that meets the rectangle under own-then-t.
    bool InteractRect(const CKRect& r, CKTransformer* t, bool flag) override;
    // Each child's search under own-then-t with the same out-parameters.
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance,
                                 CKElement** bestElement, CKTransformer* bestTransformer) override;
    // The cached box: the union of the children's boxes under the own
    // transformer, rebuilt when empty.
    CKRect getBBox() override;

    // "CKCompound(clr=%d", ",trf=" and the own transformer when there is one,
    // ",cl=" and the child list when it has children, ")".
    void writeText(IKTextFeeder* f) override;
    // Properties "clr", "trf" (a CKTransformer), "cl" (a CKObList of elements
    // read through the factory). The children get no parent until syncParent.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // No child list, or an empty one.
    bool isEmpty() const;
    // The owned child list, or null.
    CKObList* getChildElementList() const { return m_pChildren; }

    // Container operations; each one that changes the children empties the
    // cached box unless told otherwise.
    void addChildElement(CKElement* element);
    // Before the child at index; at the head for a negative index, at the
    // tail for an index at or beyond the count.
    void insertChildElementAt(CKElement* element, int index);
    // The list's elements are inserted one by one right after child (so they
    // end up there in reverse order) when child is given and found;
    // otherwise appended in order. The list keeps its pointers: the caller
    // empties it (RemoveAll) without deleting them.
    void addChildElementsAfter(CKElement* child, CKObList* list);
    // The index of the element, -1 when absent; the box is not touched.
    int getChildElementPosition(CKElement* element) const;
    // Moves the other compound's children to the end of this one and
    // deletes the other compound. Nothing when it is null, has no child
    // list, or is this compound itself.
    void mergeCompound(CKCompound* other);
    // Removes the element without deleting it.
    void removeChildElement(CKElement* element);
    // The entry of old holds replacement instead, whose parent becomes this
    // compound; old is not deleted. False when old is absent.
    bool replaceChildElement(CKElement* old, CKElement* replacement);
    // Hands the child list (possibly null) to the caller, who owns it and its
    // children; the compound gets a new empty list.
    CKObList* removeAllChildElements();
    // Appends each direct child whose type shares a bit with mask.
    void findAllChildElements(CKObList& out, int mask);

    // Bakes the handed-down transformer (first) and the own one into the
    // children: child compounds push it further down, every other child takes
    // it into its own transformer. The own transformer is dropped.
    void pushDownTransformer(CKTransformer* t);
    // Appends to out the children (of a type sharing a bit with mask) that
    // the rectangle selects under given-then-own: with wholeBox those whose
    // box lies inside it (children without geometry never), otherwise those it touches (kinds of
    // OUTLINE_PICK_MASK only on their outline). firstOnly stops at the first.
    void findChildElementsByRect(const CKRect& rect, CKObList& out, CKTransformer* t, bool firstOnly, bool wholeBox,
                                 int mask);

    // Moves every mark among the children into out, in order; true when any
    // was moved. The box is not touched.
    bool removeMarks(CKObList& out);

protected:
    // Appends to the list, creating it (block size 16) when absent.
    void appendChild(CKElement* element);

    // The values of "trf" and "cl" in the readers of compounds: "=", the
    // class name word ("CKTransformer" or "CKObList", else "Wrong value"),
    // then a new own transformer or child list (replacing the old one) reads
    // itself. A child list may hold elements only: a list's text may name any
    // class the factory knows, and a stranger is reported as "Wrong value"
    // with its class name. Errors under className; 1 or a negative code.
    int readTransformerValue(const char* className, IKTextFeeder* f, char* tok, char* err, IKClassFactory* factory);
    int readChildListValue(const char* className, IKTextFeeder* f, char* tok, char* err, IKClassFactory* factory);
    // ",trf=" and ",cl=" parts of the writers (each only when there is
    // something to write).
    void writeTransformerAndChildren(IKTextFeeder* f);

    CKObList* m_pChildren = nullptr;
};

// CKCompound: the group element of the tree. It owns a list of child
// elements (paths, marks, further compounds and the program's own kinds) and
// may carry its own transformer, which applies to all children.
//
// Every operation that receives a transformer t applies the compound's own
// transformer first and t after it ("own-then-given"), as a child's point
// goes through the child's own transformer, then its parents' from the
// innermost outward. Pushing transformers down and searching by rectangle do
// the same: composed the other way round (t first), any t or nested own
// transformer that does not commute with the compound's own would move the
// children.
//
// Adding a child does not set its parent pointer; syncParent does (only
// replaceChildElement sets it at once).
#pragma once

#include "platform/collections.h"
#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CKMark;
class CKObList;
class CKPath;
class CKSmoothingPara;
class CKVectorizingPara;
struct GeoRegion;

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

    // Hands own-then-t down to the children, so that the drawing stays where
    // it is: child compounds push it further down, every other child takes it
    // after its own transformer. The own transformer is dropped.
    void pushDownTransformer(CKTransformer* t);
    // Appends to out the children (of a type sharing a bit with mask) that
    // the rectangle selects under own-then-t: with wholeBox those whose box
    // lies inside it (children without geometry never), otherwise those it
    // touches (kinds of OUTLINE_PICK_MASK only on their outline). firstOnly
    // stops at the first.
    void findChildElementsByRect(const CKRect& rect, CKObList& out, CKTransformer* t, bool firstOnly, bool wholeBox,
                                 int mask);

    // Moves every mark among the children into out, in order; true when any
    // was moved. The box is not touched.
    bool removeMarks(CKObList& out);
    // The tick (CKPath::applyMark) that the first child path in order makes
    // for the mark: a new path owned by the caller, not added; null when no
    // child path makes one.
    CKPath* applyMark(CKMark* mark);
    // For each mark of the list in order, the tick of the first child path
    // that makes one is appended to the children, with the mark's colour
    // index and this compound as its parent. The marks stay as they are.
    void applyMarks(CKObList& marks);

    // Output order and clean-up (compound_order.cpp).
    // Re-orders the children for output: whatever lies inside another child
    // (by the children's `contains`) comes before it, in its own order, and
    // each next child is taken near the one before. The compound gets a new
    // list and its box is emptied; nothing without children.
    void sortChildElements();
    // Joins open paths of the same colour whose ends meet (squared distance
    // below tolerance), in this compound and every compound below it.
    void mergeOpenElements(double tolerance);
    // The same on a list: answers it unchanged when it is null or empty,
    // otherwise the same list with the merged children, in which a joined
    // path stands where the earlier of its two partners stood.
    static CKObList* mergeOpenElements(CKObList* list, double tolerance);
    // Deletes the paths that are degenerate at the tolerance, in this
    // compound and every compound below it; the kept children keep their
    // order.
    void removeDegeneratedPath(double tolerance);
    // Replaces arcs and splines by Bezier curves in every path of the tree.
    void purify();

    // Kernel-backed (path_kernel_ops.cpp). Appends to out the children (of a
    // type sharing a bit with mask, under own-then-t) that lie inside the
    // closed path; a child compound counts when all its matching descendants
    // do. False, with nothing appended, when a child's contour crosses or
    // coincides with the path's or the path cannot be made a region.
    bool findEnclosedElements(CKPath* path, CKObList& out, CKTransformer* t, int mask);

    // Smoothing of every plain path below (path_smoothing.cpp) with the
    // handed-down transformer followed by the own one; the map collects old
    // path -> new path, the tree itself is not changed. True when any path
    // was smoothed; false without children.
    bool smoothing(CKSmoothingPara* para, CMapPtrToPtr* map, CKTransformer* t);
    bool smoothingWith(double tolerance, int approxType, int sharpCorner, bool roundCorner, CMapPtrToPtr* map,
                       CKTransformer* t);
    // New compounds owned by the caller, holding one path (with the colour
    // index) per outline and hole of the union of the closed paths of the
    // list (open ones closed by a line), or of a minus b; null when a list
    // gives no region or the kernel fails.
    static CKCompound* doWelding(CKObList& list, CKTransformer* t, int colour);
    // The outlines of a packed DIB (header, palette, rows) traced within the
    // clip rectangle and mapped onto the image rectangle, one path per
    // outline with the colour index; owned by the caller. Null for a null or
    // unreadable DIB or when a step fails.
    static CKCompound* vectorize(void* dib, CKVectorizingPara* para, CKRect& imageRect, CKRect& clipRect,
                                 int colour);
    static CKCompound* doDiff(CKObList& a, CKTransformer* ta, CKObList& b, CKTransformer* tb, int colour);
    // Offset outlines (kernel tolerance 0.1, no flags), owned by the caller;
    // null when no region can be made or a kernel step fails, also when the
    // offset leaves nothing. The integers are the connection (corner style),
    // the cap style (unused by the wrap-up) and the colour index.
    static CKCompound* genWrapupLine(CKObList& list, CKTransformer* t, double distance, int connection, int unused,
                                     int colour);
    static CKCompound* genInOutline(CKObList& list, CKTransformer* t, double distance, int connection, int cap,
                                    int colour);
    static CKCompound* genInOutline(CKPath* path, CKTransformer* t, double distance, int connection, int cap,
                                    int colour);
    static CKCompound* genPenWidthLine(CKPath* path, CKTransformer* t, double width, int connection, int cap,
                                       int colour);

    // Containment grouping, shared with the program's cutting-order tools
    // (compound_order.cpp). Moves every child that another child contains
    // into the group (a new compound, the map's value, keyed by the
    // container; the caller empties and deletes it) of the first such
    // container in the current list order; groups of grouped children go
    // along. The grouped children keep their parent pointers.
    void pushDownGrandChildren(CMapPtrToPtr& groups);
    // Whether p goes out before q, after the last output box (lastPoint is
    // not used): not when p contains q, yes when q contains p, otherwise a
    // neighbour of the last box first, then rows from left to right.
    static bool isSortOrderBefore(CKElement* p, CKElement* q, CKPoint& lastPoint, CKRect& lastBox);

protected:
    // Steps of the output order (compound_order.cpp). Moves the children to
    // out in output order, updating the last output point and box.
    void sortOutputElements(CKObList* out, CKPoint& lastPoint, CKRect& lastBox);
    bool pushDownIfGrandChild(CMapPtrToPtr& groups, POSITION position, CKElement* element);
    // Removes and answers the element that goes out first; null when the
    // list holds none.
    static CKElement* sortRemoveElement(CKObList* list, CKPoint& lastPoint, CKRect& lastBox);
    // Joins path with the first open path of the same colour in the list
    // whose ends meet one of its own; true when it did (path has then been
    // deleted or stands in the partner's place).
    static bool mergeOpenPath(CKPath* path, CKObList* list, double tolerance);

    // 1 when every matching descendant under own-then-t lies inside the
    // region (box: the region's path box), 0 when not all do, -1 when a
    // contour crosses or coincides with the region's.
    int checkAllEnclosed(const CKRect& box, GeoRegion* region, CKTransformer* t, int mask);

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

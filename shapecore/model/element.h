// Bases of the element tree: CKTextableObj (a framework object with a text
// form), CKElement (anything that can be drawn: paths, marks, compounds and
// the program's own kinds) and CKSegment (one piece of a path). The concrete
// classes fill the virtual operations declared here; the bases give the
// default behaviour.
#pragma once

#include "platform/chunk_pool.h"
#include "platform/object.h"
#include "shapecore/model/point.h"
#include "shapecore/model/textable.h"

class CArchive;
class CKTransformer;
class CKElementVisitor;
class CKReporter;
class CKObList;

// A framework object (lists, archives, run-time classes) that also has a
// text form; every serialisable class of the library derives from it.
class CKTextableObj : public CObject, public IKTextable {
    DECLARE_DYNAMIC(CKTextableObj)
public:
    CKTextableObj() = default;
    ~CKTextableObj() override = default;

protected:
    CKTextableObj(const CKTextableObj&) = default;
    CKTextableObj& operator=(const CKTextableObj&) = default;
};

// Reads an object that its reader will own: the null tag gives null, a class
// tag a new object of that class (which must derive from `expected`) read by
// its Serialize. A back-reference to an object read before is refused with
// CArchiveException badIndex: an owned object is never shared, so such a
// reference can only come from a damaged archive and would otherwise be
// deleted twice. Owned objects nested more than 1000 deep are refused too
// (CArchiveException genericException).
CObject* readOwnedObject(CArchive& ar, const CRuntimeClass* expected);

class CKElement : public CKTextableObj {
    DECLARE_SERIAL(CKElement)
public:
    // Kind flags (bits of the element type). The program's own kinds use
    // further bits (0x02, 0x04, 0x80 among them).
    static constexpr int TYPE_PATH = 0x01;
    static constexpr int TYPE_COMPOUND = 0x08;
    static constexpr int TYPE_ROOT_COMPOUND = 0x10;
    static constexpr int TYPE_MARK = 0x40;
    // The graphic elements: bits 0x01, 0x04 and 0x08.
    static constexpr int GRAPHIC_MASK = 0x0D;

    // Elements are many and small in a large drawing: they come from the
    // pools of their size.
    ORVEX_POOLED_ALLOCATION

    CKElement();
    // Deletes the own transformer.
    ~CKElement() override;
    CKElement(const CKElement&) = delete;
    CKElement& operator=(const CKElement&) = delete;

    // Archive form: type, the own transformer as an object (null tag when
    // there is none), colour index, hasRefPoint, reference point x and y.
    void Serialize(CArchive& ar) override;

    // Stores the parent; containers also set their children's parent to
    // themselves, recursively.
    virtual void syncParent(CKElement* parent);
    // A deep copy owned by the caller; null in the base.
    virtual CKElement* duplicate();
    // Unites getBBox() into box; the base ignores t.
    virtual void updateBBox(CKRect& box, CKTransformer* t);
    // Moves the element's points by t in place; nothing in the base.
    virtual void transform(CKTransformer* t);
    // Bakes the own transformer, followed by t, into the geometry and drops
    // the own transformer.
    virtual void applyTransformer(CKTransformer* t);
    virtual void removeDegeneratedSegments(double tolerance);
    // Hands the geometry to the visitor with t handed down; nothing in the base.
    virtual void visit(CKElementVisitor* v, CKTransformer* t);
    virtual void report(CKReporter* r);
    // Whether this element's box contains the other's (edges included).
    virtual bool contains(CKElement* other);
    virtual bool InteractRect(const CKRect& r, CKTransformer* t, bool flag);
    virtual bool isClosed();
    // Nearest end point search; the base returns best unchanged.
    virtual CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance,
                                         CKElement** bestElement, CKTransformer* bestTransformer);
    // The corner (right, bottom) of getBBox().
    virtual CKPoint getEndPt();
    // The cached box (subclasses recompute it when it is empty).
    virtual CKRect getBBox();

    // No text form in the base: writes nothing, reads nothing (-1).
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    bool isElementType(int mask) const { return (m_iType & mask) != 0; }
    bool isGraphicElement() const { return (m_iType & GRAPHIC_MASK) != 0; }
    bool isCompoundable() const { return (m_iType & GRAPHIC_MASK) != 0; }
    int getElementType() const { return m_iType; }
    int getColorIndex() const { return m_iColorIndex; }
    void setColorIndex(int index) { m_iColorIndex = index; }
    CKElement* getParent() const { return m_pParent; }
    void setParent(CKElement* parent) { m_pParent = parent; }

    // The own transformer or null; still owned by the element.
    CKTransformer* getTransformer() const { return m_pTransformer; }
    // Takes t's terms and inner pointer (a new copy when there is no own
    // transformer yet); empties the box.
    void setTransformer(const CKTransformer& t);
    // Deletes the own transformer (none afterwards); empties the box.
    void removeTransformer();
    // The own mapping followed by t (a copy of t when there is none); empties
    // the box. Null t: nothing.
    void transformTransformer(CKTransformer* t);
    void invalidateBBox();
    static bool isBBoxValid(const CKRect& r) { return r.left <= r.right && r.top <= r.bottom; }
    void setRefPoint(const CKPoint& p);
    // The reference point when set, else the centre of getBBox().
    CKPoint getRefPoint();
    // The ancestors' transformers combined (the highest applied first) into
    // out; null when no ancestor has one (out untouched). The element's own
    // transformer is not included.
    CKTransformer* getCombinedParentTransformer(CKTransformer& out);

protected:
    CKRect m_rcBox;                    // cached box in own coordinates, own transformer applied
    int m_iType = 0;                   // kind flags
    int m_iColorIndex = -1;            // palette index, -1 for none
    CKElement* m_pParent = nullptr;    // containing compound, not owned
    CKTransformer* m_pTransformer = nullptr;  // own placement, owned

private:
    // The optional reference point and its flag (1 when set), kept apart:
    // few elements have one, and a large drawing holds many elements.
    struct RefPoint {
        CKPoint point;
        int has = 0;
    };
    RefPoint* m_pRef = nullptr;  // owned; null for no point and a zero flag
};

class CKSegment : public CKTextableObj {
    DECLARE_SERIAL(CKSegment)
public:
    // Type byte (low byte of the type word).
    static constexpr int SEG_LINE = 1;
    static constexpr int SEG_ARC = 2;
    static constexpr int SEG_ELLIPSE = 3;
    static constexpr int SEG_CURVE = 4;
    static constexpr int SEG_SPLINE = 5;
    // Style (second byte, in place).
    static constexpr int STYLE_DOT = 0x100;

    ORVEX_POOLED_ALLOCATION

    CKSegment() = default;
    ~CKSegment() override = default;

    // Archive form: the type word.
    void Serialize(CArchive& ar) override;

    // A segment stores only its end; operations that need its start receive
    // it from the path. With a transformer the start comes already
    // transformed and only the segment's own points are transformed.
    virtual void transform(CKTransformer* t);
    virtual void updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t);
    // A copy with the type byte (no style) and no parent; null in the base.
    virtual CKSegment* duplicate();
    // A new segment running from the end back to start; null in the base.
    virtual CKSegment* getReverseSegment(const CKPoint& start);
    // -1.0 in the base.
    virtual double calculateLength(const CKPoint& start, CKTransformer* t);
    virtual void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start);
    virtual bool toCurve(CKObList& out, CKPoint* start, CKTransformer* t);
    virtual void report(CKReporter* r);
    virtual bool isDenegerated(const CKPoint& start, double tolerance);
    virtual int InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool flag);
    // (0, 0) in the base.
    virtual CKPoint getEndPt();
    virtual CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance);

    // No text form in the base: writes nothing, reads nothing (-1).
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    int getSegmentType() const { return m_iTypeWord & 0xFF; }
    bool isLine() const { return getSegmentType() == SEG_LINE; }
    bool isArc() const { return getSegmentType() == SEG_ARC; }
    bool isEllipseTo() const { return getSegmentType() == SEG_ELLIPSE; }
    bool isCurveTo() const { return getSegmentType() == SEG_CURVE; }
    bool isSpline() const { return getSegmentType() == SEG_SPLINE; }
    // The style byte in place (0x100 for dotted).
    int getSegmentStyle() const { return m_iTypeWord & 0xFF00; }
    void setSegmentStyle(int style) { m_iTypeWord = (style & 0xFF00) | (m_iTypeWord & 0xFF); }
    bool isStyleDot() const { return (m_iTypeWord & 0xFF00) == STYLE_DOT; }
    // The whole type word (type byte and style).
    int getTypeWord() const { return m_iTypeWord; }
    CKElement* getParent() const { return m_pParent; }
    void setParent(CKElement* parent) { m_pParent = parent; }

protected:
    CKSegment(const CKSegment&) = default;
    CKSegment& operator=(const CKSegment&) = default;

    int m_iTypeWord = 0;               // low byte type, second byte style
    CKElement* m_pParent = nullptr;    // the path holding the segment, not owned
};

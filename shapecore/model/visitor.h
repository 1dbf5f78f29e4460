// CKElementVisitor: what a job compiler or a renderer implements to receive
// the geometry of an element tree. Paths and compounds call it while they are
// visited; every point arrives in output coordinates (the element's own
// transformer and the handed-down one already applied).
#pragma once

class CKPoint;
class CKElement;
class CKTransformer;

class CKElementVisitor {
public:
    // At the start of a contour, with the path's start point.
    virtual void moveTo(const CKPoint& p) = 0;
    // A straight piece to p; also each piece of a flattened arc.
    virtual void lineTo(const CKPoint& p) = 0;
    // A cubic Bezier piece with its two control points and its end.
    virtual void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) = 0;
    // Never called by the geometry library (arcs arrive as lineTo pieces);
    // the meaning of its arguments is the program's visitors' own.
    virtual void arcTo(const CKPoint& a, const CKPoint& b, const CKPoint& c, double value, bool flag) = 0;
    // Before an element is visited, with the transformer handed down to it
    // (its own not yet applied). Answers the number of passes over the
    // element; 0 skips it (and endElement is not called).
    virtual int beginElement(CKElement* e, CKTransformer* t) = 0;
    // After all passes over an element that was not skipped.
    virtual void endElement(CKElement* e) = 0;
    virtual ~CKElementVisitor() = default;
};

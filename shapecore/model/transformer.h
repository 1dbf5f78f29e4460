// CKTransformer: the 2-D affine transform of the geometry library.
//   x' = xx*x + xy*y + x0,   y' = yx*x + yy*y + y0
// A transformer may point to an inner transformer that is applied before its
// own terms. The inner transformer is never owned: copies share it and the
// destructor leaves it alone; only deleteInnerTransformer frees it.
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CKTransformer : public CKTextableObj {
    DECLARE_SERIAL(CKTransformer)
public:
    double xx = 1.0;
    double xy = 0.0;
    double x0 = 0.0;
    double yx = 0.0;
    double yy = 1.0;
    double y0 = 0.0;

    // The identity.
    CKTransformer() = default;
    CKTransformer(double pxx, double pxy, double px0, double pyx, double pyy, double py0)
        : xx(pxx), xy(pxy), x0(px0), yx(pyx), yy(pyy), y0(py0)
    {
    }
    // Copies the six terms and shares the inner transformer.
    CKTransformer(const CKTransformer& t);
    CKTransformer& operator=(const CKTransformer& t);
    ~CKTransformer() override = default;
    void copyFrom(const CKTransformer& t) { *this = t; }

    // The six terms as an archive object's data; the inner transformer is not
    // stored (one read back has none).
    void Serialize(CArchive& ar) override;

    // The inner chain first, then the own terms.
    virtual double transformCurvature(double c) const;
    virtual void transform(CKPoint& p) const;
    // The bounding box of the four transformed corners. A rectangle that is
    // not valid (the empty box among them) is left unchanged.
    virtual void transform(CKRect& r) const;
    virtual double transform(double length) const;

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // Sets the terms; the inner pointer is unchanged.
    void set(double pxx, double pxy, double px0, double pyx, double pyy, double py0);
    // The identity terms; the inner pointer is unchanged.
    void reset();
    // Same inner pointer and each term within 1e-8.
    bool equal(const CKTransformer& t) const;
    bool operator==(const CKTransformer& t) const { return equal(t); }
    // No inner transformer and the identity terms within 1e-8.
    bool isNull() const;

    void setInnerTransformer(CKTransformer* t) { m_pInner = t; }
    CKTransformer* getInnerTransformer() const { return m_pInner; }
    // The last member of the inner chain; this one when it has no inner.
    CKTransformer* getInnerMostTransformer();
    // Deletes the inner chain (innermost first) and clears the pointer.
    void deleteInnerTransformer();

    // A translation after the current mapping.
    void move(double dx, double dy);
    // Scaling about c after the current mapping.
    void zoom(double f, const CKPoint& c);
    void zoomX(double f, double cx);
    void zoomY(double f, double cy);
    double getZoomFactor() const;
    double getXZoomFactor() const { return xx; }
    double getYZoomFactor() const { return yy; }

    // The inverse of the own terms, without inner; throws CKException
    // "This CKTransformer is not reversible." when abs(det) <= 0.00005.
    CKTransformer getCounterTransformer() const;
    // Becomes this mapping followed by t (t's inner chain is not taken into
    // account) and loses its inner link. Null t: nothing.
    void transformedBy(const CKTransformer* t);
    // a then b: b when a is null, a when b is null, otherwise &out holding a
    // copy of a followed by b. The result may be an argument itself, so the
    // caller never deletes it.
    static CKTransformer* getCombinedTransformer(CKTransformer* a, CKTransformer* b, CKTransformer& out);

private:
    // The own terms alone.
    void mapPoint(double& px, double& py) const;

    CKTransformer* m_pInner = nullptr;
};

// Value types of the geometry library: CKPoint (a position), CKVector (a
// displacement) and CKRect (an axis-aligned box). Coordinates are doubles in
// drawing units; the y axis points down, so a rectangle's top is its smaller y.
#pragma once

#include "platform/int_geometry.h"
#include "platform/types.h"
#include "shapecore/model/textable.h"

class CKVector;

class CKPoint : public IKTextable {
public:
    // Stored y before x; the kernel's point records share that order.
    double y;
    double x;

    CKPoint() : y(0.0), x(0.0) {}
    // Note the argument order: x first, then y.
    CKPoint(double px, double py) : y(py), x(px) {}
    CKPoint(const POINT& p) : y(static_cast<double>(p.y)), x(static_cast<double>(p.x)) {}
    CKPoint(const CKPoint& p) = default;
    CKPoint& operator=(const CKPoint& p) = default;
    ~CKPoint() override = default;

    // Equal within 0.00005 (x inclusive, y exclusive, as stored files expect).
    bool operator==(const CKPoint& other) const;

    CKPoint operator+(const CKVector& v) const;
    CKPoint operator-(const CKVector& v) const;
    CKPoint& operator+=(const CKVector& v);
    CKPoint& operator-=(const CKVector& v);

    // Rounded to the integer grid: each coordinate plus 0.5, truncated toward
    // zero (values beyond the integer range are clamped, NaN becomes 0).
    operator CPoint() const;

    double distance(const CKPoint& p) const;
    double distanceSqr(const CKPoint& p) const;
    CKPoint getPointByDistance(const CKPoint& p, double d) const;
    CKPoint getPointByProportion(const CKPoint& p, double r) const;
    bool calculateByDistance(const CKPoint& p, double d, CKPoint& out, double minLength) const;
    // Direction of p - this in [0, 2*pi), from +x toward +y.
    double getAngle(const CKPoint& p) const;
    void setAsMidPt(const CKPoint& a, const CKPoint& b);

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
};

class CKVector : public IKTextable {
public:
    double x;
    double y;

    CKVector() : x(0.0), y(0.0) {}
    CKVector(double vx, double vy) : x(vx), y(vy) {}
    CKVector(const CKPoint& from, const CKPoint& to) : x(to.x - from.x), y(to.y - from.y) {}
    CKVector(double x1, double y1, double x2, double y2) : x(x2 - x1), y(y2 - y1) {}
    CKVector(const CKVector& v) = default;
    CKVector& operator=(const CKVector& v) = default;
    ~CKVector() override = default;

    static CKVector getVector(const CKPoint& from, const CKPoint& to);
    static CKVector getVector(double x1, double y1, double x2, double y2);
    static CKVector getSumVector(const CKVector& a, const CKVector& b);
    static CKPoint getSumPoint(const CKPoint& p, const CKVector& v);
    static CKVector getNormalizedVector(const CKPoint& from, const CKPoint& to);
    static CKVector getNormalizedVector(double x1, double y1, double x2, double y2);

    // Unit vector; the zero vector when the length is at most 1e-13.
    CKVector getNormalizedVector() const;
    void normalize();
    bool isDegenerated() const;
    double getMagnitude() const;
    double getMagnitudeSquare() const;
    double getCrossProduct(const CKVector& v) const;
    double getDotProduct(const CKVector& v) const;
    void rotate(double angle);
    void scale(double f);
    bool isSameDirection(const CKVector& v) const;
    bool isOppositeDirection(const CKVector& v) const;
    bool isSameOrOppositeDirection(const CKVector& v) const;
    // Unsigned angle between the two vectors, in [0, pi].
    double getSweepAngle(const CKVector& v) const;

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
};

class CKRect : public IKTextable {
public:
    double left;
    double top;
    double right;
    double bottom;

    // The empty rectangle: any union replaces it and isValid is false.
    CKRect() : left(100000000.0), top(100000000.0), right(-100000000.0), bottom(-100000000.0) {}
    // Taken unchanged, not normalised.
    CKRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    // Normalised box of the two corners.
    CKRect(const CKPoint& a, const CKPoint& b);
    CKRect(const RECT& r);
    CKRect(const CKRect& r) = default;
    CKRect& operator=(const CKRect& r) = default;
    ~CKRect() override = default;

    // True when the sides match within 0.00005 (left/right inclusive,
    // top/bottom exclusive).
    bool operator==(const CKRect& other) const;
    // Each value plus 0.5, truncated toward zero (clamped to the integer range).
    operator CRect() const;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double getArea() const;
    double getSqrDistance(const CKPoint& p) const;
    double getXDistance(const CKRect& r) const;
    double getYDistance(const CKRect& r) const;
    double getMinDistance(const CKRect& r) const;
    bool Contains(const CKPoint& p) const;
    bool Contains(double px, double py) const;
    bool Contains(const CKRect& r) const;
    bool Intersects(const CKRect& r) const;
    bool IntersectLine(const CKPoint& a, const CKPoint& b) const;
    bool isNeighbor(const CKRect& r, double ratio) const;
    bool isValid() const { return right >= left && bottom >= top; }
    void unionRect(const CKRect& r);
    void unionPoint(const CKPoint& p);
    void unionPoint(double px, double py);
    void inflateRect(double dx, double dy);
    bool isDegenerated(double tolerance) const;

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
};

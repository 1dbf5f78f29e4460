// The paths of a drawing as the writers put them out: every path reachable
// from the root through compounds and the kinds made of one (texts with
// their outlines, numbering labels, location frames; export_kinds.h), in
// tree order, placed under its effective transformer (its own, then each
// enclosing compound's from the innermost outward, the root's last). Marks
// and pictures hold no paths and are passed over. The drawing itself is
// never changed: placed segments are new copies.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shapecore/model/point.h"

class CKCompound;
class CKPath;
class CKSegment;
class CKTransformer;

// The transformers that place one path, applied in order.
class CKPlacement {
public:
    bool isIdentity() const { return m_chain.empty(); }
    // The point under every transformer of the chain.
    CKPoint map(const CKPoint& p) const;
    // A new copy of the segment moved by the chain (arcs, curves and lines
    // by their own transform; another kind by its transform when it has
    // one). Owned by the caller.
    std::unique_ptr<CKSegment> place(CKSegment* segment) const;

    std::vector<CKTransformer*> m_chain;
};

// Calls visit(path, placement) for each path of the drawing in tree order:
// the root's children, compounds and the kinds made of one walked in place.
// A null root visits nothing.
void forEachPlacedPath(CKCompound* root, const std::function<void(CKPath*, const CKPlacement&)>& visit);

// Pieces a segment kind the writers do not know (a spline of the program)
// is put out as: lines to the points of its flattening. Empty when the
// segment hands no geometry to a visitor.
std::vector<CKPoint> flattenOtherSegment(CKSegment* segment, const CKPoint& start);

// A cubic Bezier from start as the end points of the lines that replace it:
// halves are taken until both control points of a piece lie within
// sqrt(0.002) of its chord. The last point is the curve's end.
void flattenCurve(const CKPoint& start, const CKPoint& control1, const CKPoint& control2, const CKPoint& end,
                  std::vector<CKPoint>& out);

// Path starts and directions for a short travel: walking the drawing in its
// cutting order from a running position, each closed path is restarted at
// its node nearest to that position and each open path whose end is nearer
// than its start is reversed.
//
//   turnPath               the rule for one path (shared with the
//                          nearest-next ordering);
//   walkPathStarts         the walk over an element tree;
//   CKOpOptimizePathStart  the undoable walk over the drawing: the re-started
//                          and reversed copies take their paths' places.
#pragma once

#include <functional>

#include "orvex/editing/replace_operations.h"
#include "shapecore/model/point.h"

class CKElement;
class CKPath;
class CKTransformer;

// Turns one path for a head standing at `p` (in the coordinates above the
// transformer t, which maps the path's own points there; null for none).
// Answers the new copy (owned by the caller) or null when the path stays as
// it is, and moves p to where the head leaves the path: a closed path is
// left at its start (endOfClosed: at its end point, which lies there within
// the closing tolerance), an open one at its end.
CKPath* turnPath(CKPath* path, CKPoint& p, CKTransformer* t, bool endOfClosed = false);

// Receives each path and the copy that should replace it; the copy then
// belongs to the receiver.
using CKPathStartRecorder = std::function<void(CKPath* old, CKPath* replacement)>;

// Walks the element in list order under the transformer t0 (null for none):
// paths are turned, bitmaps and engraving areas move p to the right-bottom
// corner of their own box, compounds and the root are walked child by
// child, every other kind is passed over.
void walkPathStarts(CKElement* element, CKPoint& p, CKTransformer* t0, const CKPathStartRecorder& record);

class CKOpOptimizePathStart : public CKOpModifyElements {
    DECLARE_DYNAMIC(CKOpOptimizePathStart)
public:
    // The element (normally the root compound) and a transformer above it
    // (null for none); neither is owned.
    CKOpOptimizePathStart(CKDoc* doc, IKOperationView* view, CKElement* element, CKTransformer* transformer);

    // Walks from (0, 0); every copy takes its path's place; the selection
    // is cleared and the root's box marked stale; state 1. No redraw.
    void execute() override;

private:
    CKElement* m_pElement;
    CKTransformer* m_pTransformer;
};

// Removal of superposed segments: a laser cuts a stretch twice where two
// segments lie on top of each other. CKOpDeletSuperPosition replaces the
// selected paths and compounds by plain root paths (transformers baked in,
// compounds dissolved) in which every segment that duplicates another is
// gone: exact duplicates of lines, arcs, Bezier segments and splines, lines
// lying within collinear lines, and the covered stretch of collinear lines
// that overlap in part. Every piece keeps its source path's colour index;
// other elements inside a selected compound come along as copies.
#pragma once

#include <vector>

#include "orvex/editing/operation.h"
#include "shapecore/model/point.h"

class CKPath;
class CKSegment;

class CKOpDeletSuperPosition : public CKOperation {
    DECLARE_DYNAMIC(CKOpDeletSuperPosition)
public:
    // The view comes first.
    CKOpDeletSuperPosition(IKOperationView* view, CKDoc* doc);
    // Deletes both sub-operations and every segment taken out.
    ~CKOpDeletSuperPosition() override;

    // Works on copies of the selection; when any path remains the sources
    // leave the drawing and the result paths are appended to the root and
    // selected; state 1. Nothing happens on an empty selection or when no
    // path remains.
    void execute() override;
    // The add sub-operation's undo, then the delete's; state 2.
    void undo() override;
    // The delete sub-operation's redo, then the add's; state 3.
    void redo() override;

    // Both coordinates within 0.01.
    static bool isSamePoint(const CKPoint& a, const CKPoint& b);
    // Whether segment 2 (from start 2) duplicates segment 1 (from start 1);
    // removeSecond says which to drop (true: the second).
    static bool isSuperposed(const CKPoint& start1, CKSegment* segment1, const CKPoint& start2, CKSegment* segment2,
                             bool& removeSecond);
    // Whether two boxes lie edge to edge with a stretch of edge in common.
    static bool boxesTouch(const CKRect& a, const CKRect& b);
    // Takes the given segments out of the path (into removed segments) and
    // cuts it there: the pieces before each go to `results` as new paths of
    // the path's colour; the rest stays in the path. The segments are sorted
    // along the path and repeats dropped first.
    void splitPath(std::vector<CKSegment*> segments, CKPath* path, std::vector<CKPath*>& results);
    // Replaces line `b` of `path` (index `pathIndex` in results) by the piece
    // from `first` to `second`, re-arranging the path (and adding a new path
    // after it in results where the path splits).
    void cutOverlap(CKSegment* b, CKPath* path, size_t pathIndex, std::vector<CKPath*>& results, const CKPoint& first,
                    const CKPoint& second, bool flag);

    const CKObList* getRemovedSegments() const { return m_pRemoved; }

private:
    void fullDuplicatePass(std::vector<CKPath*>& results);
    void partialOverlapPass(std::vector<CKPath*>& results);
    // Compares the lines of p with those of r and cuts the first qualifying
    // line of r for each line of p.
    void cutOverlappingLines(CKPath* p, size_t rIndex, std::vector<CKPath*>& results);
    void removeSegment(CKPath* path, CKSegment* segment);

    CKObList* m_pSources = nullptr;
    CKObList* m_pRemoved;
    CKOpAddElements* m_pAdd = nullptr;
    CKOpDeleteElements* m_pDelete = nullptr;
};

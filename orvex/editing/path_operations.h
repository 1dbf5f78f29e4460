// Path and segment edit operations: they change the segments of one path,
// split a path, close paths and join two paths. The node editor and the
// drawing tools build them with the positions, indexes and new segments they
// worked out; the operations search nothing of their own.
//
//   CKOpExchangeSegList       base: keeps a second start point and segment
//                             list and exchanges them with the path's;
//   CKOpChangePathSegments    a new segment list and start (an empty list
//                             removes the path);
//   CKOpDeleteSegment         removes one segment: an open path splits in
//                             two, a closed one opens;
//   CKOpDivideNote            splits a path at a node;
//   CKOpDivideSegment         splits a path at a point inside a segment;
//   CKOpModifySegmentsInPath  base: recorded insertions, replacements and
//                             removals, undone by exchanging the whole list
//                             with a saved copy;
//   CKOpChangeToCurve         replaces segments (by Bezier segments);
//   CKOpDeleteNote            deletes nodes, joining their two segments;
//   CKOpModifySegments        exchanges up to three segments, and optionally
//                             the start point, with replacements;
//   CKOpClosePath             appends a closing line to each listed path;
//   CKOpConnectPath           joins two open paths at picked ends.
//
// Points are in the path's own coordinates. The exchanges move whole node
// chains, never single pointers, so positions in the path's segment list
// taken before an operation are valid again after its undo. A path split off
// goes to the end of the root's children, added by an owned sub-operation;
// the view's mode word (the node editor's mode) is kept across it.
#pragma once

#include <unordered_map>
#include <vector>

#include "orvex/editing/operation.h"
#include "platform/collections.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

class CKPath;
class CKSegment;

// Where a path is cut at a node, the part ending there has its last segment's
// end moved by +0.1 in x and y so that the parts no longer touch: lines and
// Beziers take the moved end, a spline as its last point, an arc is refitted
// through its start, its middle and the moved end (moved by another +0.1 for
// each failed fit). An arc no circle fits after 100 tries becomes a line to
// its end moved once. Answers the segment to use: the same one, or a new
// line (the given segment is then deleted).
CKSegment* nudgeSegmentEnd(CKSegment* segment);

class CKOpExchangeSegList : public CKOperation {
    DECLARE_DYNAMIC(CKOpExchangeSegList)
public:
    // Keeps the path's start point and a pointer copy of its segments.
    CKOpExchangeSegList(CKDoc* doc, IKOperationView* view, CKPath* path);
    // State 0: the list holds the path's own segments and is only emptied;
    // otherwise it holds the segments not in the path and deletes them.
    ~CKOpExchangeSegList() override;

    // Exchange, path box stale, state 2 (3).
    void undo() override;
    void redo() override;

    CKPath* getPath() const { return m_pPath; }

protected:
    // The path's start and the start field swap, and so do the contents of
    // the path's segment list and the segments field.
    void exchange();
    // The path's segment list gives its nodes (every segment it had) to the
    // segments field and takes the new list's; the new list ends empty.
    void installSegments(CKObList& segments);
    // The segment before the position's, or null at the head; the point
    // where the positioned segment starts.
    CKPoint startOfSegment(POSITION position) const;
    // A new path like the path (colour, transformer) starting at `start`
    // with the given segments (taken), added at the end of the root through
    // a kept and executed sub-operation; the selection is cleared and the
    // view's mode word kept.
    void splitOff(const CKPoint& start, CKObList& segments, CKOpAddElements*& sub);
    // Undo (redo) of the split-off sub-operation, then the exchange.
    void undoWith(CKOperation* sub);
    void redoWith(CKOperation* sub);

    CKObList m_Segments;
    CKPath* m_pPath;
    CKPoint m_ptStart;
};

class CKOpChangePathSegments : public CKOpExchangeSegList {
    DECLARE_DYNAMIC(CKOpChangePathSegments)
public:
    // Copies the pointers of the new segments (the caller empties its list
    // without deleting them); the operation owns them until execute.
    CKOpChangePathSegments(CKDoc* doc, IKOperationView* view, CKPath* path, const CObList* segments,
                           const CKPoint& start);
    ~CKOpChangePathSegments() override;

    // The path takes the new start and segments; with no segments a kept
    // delete sub-operation takes the path out of the drawing.
    void execute() override;
    void undo() override;
    void redo() override;

protected:
    CKObList m_NewSegments;
    CKOpDeleteElements* m_pDelete = nullptr;
};

class CKOpDeleteSegment : public CKOpExchangeSegList {
    DECLARE_DYNAMIC(CKOpDeleteSegment)
public:
    // The path has at least two segments; the position is the segment's.
    CKOpDeleteSegment(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position);
    ~CKOpDeleteSegment() override;

    void execute() override;
    void undo() override;
    void redo() override;

protected:
    POSITION m_Position;
    CKOpAddElements* m_pAdd = nullptr;
};

class CKOpDivideNote : public CKOpExchangeSegList {
    DECLARE_DYNAMIC(CKOpDivideNote)
public:
    // The path's start node (a closed path's position is its last segment).
    static constexpr int HIT_START_NODE = 1;
    // The node at the end of the segment at the position.
    static constexpr int HIT_END_NODE = 2;

    CKOpDivideNote(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position, int kind);
    ~CKOpDivideNote() override;

    // An open path divided at its start or its last node changes nothing:
    // the operation stays in state 0 and its undo and redo change nothing.
    void execute() override;
    void undo() override;
    void redo() override;

protected:
    POSITION m_Position;
    int m_iKind;
    CKOpAddElements* m_pAdd = nullptr;
};

class CKOpDivideSegment : public CKOpExchangeSegList {
    DECLARE_DYNAMIC(CKOpDivideSegment)
public:
    // The two pieces (from the segment's start to the split point and on to
    // its end) are handed over. pieceIndex is -1 when the segment itself was
    // divided, else the index of the divided Bezier piece among those the
    // segment turns into when converted to curves.
    CKOpDivideSegment(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position, int pieceIndex,
                      CKSegment* first, CKSegment* second);
    ~CKOpDivideSegment() override;

    void execute() override;
    void undo() override;
    void redo() override;

protected:
    POSITION m_Position;
    int m_iPieceIndex;
    CKSegment* m_pFirst;   // owned until execute
    CKSegment* m_pSecond;  // owned until execute
    CKOpAddElements* m_pAdd = nullptr;
};

class CKOpModifySegmentsInPath : public CKOperation {
    DECLARE_DYNAMIC(CKOpModifySegmentsInPath)
public:
    static constexpr int CHANGE_BEFORE = 0;
    static constexpr int CHANGE_REPLACE = 1;
    static constexpr int CHANGE_AFTER = 2;

    CKOpModifySegmentsInPath(CKDoc* doc, IKOperationView* view, CKPath* path, bool changeStart,
                             const CKPoint& start);
    // Deletes the prototypes and the saved segments.
    ~CKOpModifySegmentsInPath() override;

    // Records a change at a position of the path's segment list; the
    // prototype is handed over (execute inserts duplicates of it).
    void addChange(POSITION position, CKSegment* prototype, int kind);
    // Records a segment that execute removes.
    void addRemoval(POSITION position);

    // Exchange, view refresh, state 2 (3).
    void undo() override;
    void redo() override;

protected:
    // The path's segments (their very nodes) go to the saved segments and
    // the path takes duplicates; answers where each former position's
    // duplicate stands.
    std::unordered_map<POSITION, POSITION> saveSegments();
    // The start (when change start is set) and the whole segment lists swap.
    void exchange();

    std::vector<POSITION> m_ChangePositions;
    std::vector<POSITION> m_RemovalPositions;
    std::vector<int> m_ChangeKinds;
    CKObList m_Prototypes;
    CKPoint m_ptStart;
    bool m_bChangeStart;
    CKPath* m_pPath;
    CKObList m_SavedSegments;
};

class CKOpChangeToCurve : public CKOpModifySegmentsInPath {
    DECLARE_DYNAMIC(CKOpChangeToCurve)
public:
    CKOpChangeToCurve(CKDoc* doc, IKOperationView* view, CKPath* path, bool changeStart, const CKPoint& start);

    // The changes in recording order, then the removals; the start swaps
    // when change start is set.
    void execute() override;
};

class CKOpDeleteNote : public CKOpModifySegmentsInPath {
    DECLARE_DYNAMIC(CKOpDeleteNote)
public:
    CKOpDeleteNote(CKDoc* doc, IKOperationView* view, CKPath* path);

    // Each recorded segment goes with its end node; an arc after it is
    // refitted through the new start, its middle and its end (the middle
    // moved by +1.0 in x for each failed fit; after 100 failures the arc
    // becomes a line to its end), a spline after it starts at the new
    // start. A closed path left with two lines keeps the first only.
    void execute() override;
};

class CKOpModifySegments : public CKOperation {
    DECLARE_DYNAMIC(CKOpModifySegments)
public:
    static constexpr int MAX_SEGMENTS = 3;

    CKOpModifySegments(CKDoc* doc, IKOperationView* view, CKPath* path, bool changeStart, const CKPoint& start);
    // Deletes the segments it holds (in every state those not in the path).
    ~CKOpModifySegments() override;

    // Records a replacement of the segment at the index and takes it; false,
    // nothing recorded and the segment still the caller's, when three are
    // recorded already.
    bool addSegment(int index, CKSegment* segment);

    // Each an exchange: the recorded segments and the path's swap places, and
    // the start points when change start is set. No refresh.
    void execute() override;
    void undo() override;
    void redo() override;

protected:
    void exchange();

    CKPath* m_pPath;
    bool m_bChangeStart;
    CKPoint m_ptStart;
    int m_iCount = 0;
    int m_Indexes[MAX_SEGMENTS] = {};
    CKSegment* m_Segments[MAX_SEGMENTS] = {};
};

class CKOpClosePath : public CKOperation {
    DECLARE_DYNAMIC(CKOpClosePath)
public:
    // Copies the pointers of the listed paths (not owned; others skipped).
    CKOpClosePath(CKDoc* doc, IKOperationView* view, const CObList* paths);
    // In state 2 the closing lines are the operation's; otherwise the paths'.
    ~CKOpClosePath() override;

    // Every path gets a new line to its start point (whether closed or not).
    void execute() override;
    // Every path loses its last segment, the closing line, which is deleted.
    void undo() override;
    void redo() override;

protected:
    void close();

    std::vector<CKPath*> m_Paths;
    CKObList m_ClosingLines;
};

class CKOpConnectPath : public CKOperation {
    DECLARE_DYNAMIC(CKOpConnectPath)
public:
    // Which ends meet: 1 start of path 1 with start of path 2, 2 start with
    // end, 4 end with start, 8 end with end.
    static constexpr int START_START = 1;
    static constexpr int START_END = 2;
    static constexpr int END_START = 4;
    static constexpr int END_END = 8;

    // Both paths open; the kind one of the four above.
    CKOpConnectPath(CKDoc* doc, IKOperationView* view, CKPath* path1, CKPath* path2, int kind);
    // Deletes the sub-operations, which free the joined path or the two
    // paths by their own states.
    ~CKOpConnectPath() override;

    // The joined path runs along path 1 to its picked end, along a new line
    // to the picked end of path 2 and along path 2 away from it; the two
    // paths leave their parents and the joined path goes to the end of the
    // root. Nothing selected; the view's mode word kept.
    void execute() override;
    void undo() override;
    void redo() override;

    // Bakes the path's own transformer into its geometry: the start, every
    // line, Bezier and spline are transformed, every arc is replaced by its
    // Bezier pieces, and the transformer is reset to the identity.
    static void bakeTransformer(CKPath* path);

protected:
    int m_iKind;
    CKPath* m_pPath2;
    CKPath* m_pPath1;
    CKOpDeleteElements* m_pDelete = nullptr;
    CKOpAddElements* m_pAdd = nullptr;
};

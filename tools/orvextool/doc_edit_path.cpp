// "doc edit" lines of the path and segment operations. ID is a root child
// that is a path, K a zero-based segment index of the path as it is before
// the line, SEG a segment's text form (one word).
//   path ID set X Y [CKObList(...)]
//   path ID delete-segment K
//   path ID divide-node start|K
//   path ID divide-segment K T [PIECE]
//   path ID to-curve [start X Y] EDIT...   EDIT: before|replace|after K SEG, remove K
//   path ID delete-nodes K...
//   path ID modify [start X Y] K SEG ...   (at most three)
//   close ID...
//   connect ID1 ID2 KIND                    (KIND 1, 2, 4 or 8; path 1 = ID1)
#include <cmath>
#include <set>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/path_operations.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "tools/orvextool/doc_edit.h"

namespace {

using orvextool::DocEditContext;
using orvextool::parseInteger;
using orvextool::parseNumber;
using orvextool::PointerList;
using orvextool::ScriptError;

// The cast is checked at run time, so an element of another type, or a null from rootChild, ends
// in the script error rather than in a null path for the callers.
CKPath* pathOf(DocEditContext& context, const std::string& word)
{
    auto* path = dynamic_cast<CKPath*>(context.rootChild(word));
    if (path == nullptr)
        throw ScriptError{"element " + word + " is not a path"};
    return path;
}

int segmentIndex(CKPath* path, const std::string& word)
{
    // The range is checked while the number is still a long long, so a huge value cannot wrap into
    // a valid int. A path of four segments accepts 0 to 3, and an empty path accepts nothing.
    const long long index = parseInteger(word, "segment index");
    if (index < 0 || index >= path->getSegmentCount())
        throw ScriptError{"no segment " + word};
    return static_cast<int>(index);
}

// The index is validated before FindIndex walks the list, so the position returned belongs to an
// existing segment. It refers to the path as it stands and is passed on before any operation runs.
POSITION positionOf(CKPath* path, const std::string& word)
{
    return path->getSegmentList()->FindIndex(segmentIndex(path, word));
}

// A segment is asked only for its end point here: its start is the end of the segment before it,
// and segment 0 begins at the path's own start point. For index 3 the end of segment 2 is
// returned. The index must already have been checked, as runDivideSegment does through
// segmentIndex.
CKPoint segmentStart(CKPath* path, int index)
{
    if (index == 0)
        return path->getStartPt();
    return static_cast<CKSegment*>(path->getSegmentList()->GetAt(path->getSegmentList()->FindIndex(index - 1)))
        ->getEndPt();
}

// "start X Y" at words[at]: advances past it and answers true.
bool readStart(const std::vector<std::string>& words, size_t& at, CKPoint& start)
{
    if (at >= words.size() || words[at] != "start")
        return false;
    // Both coordinates must exist past the keyword. With at = 3 the line needs at least six words,
    // since words[5] is read as Y.
    if (at + 2 >= words.size())
        throw ScriptError{"start needs X and Y"};
    start = CKPoint(parseNumber(words[at + 1]), parseNumber(words[at + 2]));
    // Moving past the three words leaves the caller at its first edit or index. When false is
    // returned, at and start are left as they were.
    at += 3;
    return true;
}

void runSet(DocEditContext& context, CKPath* path, const std::string& line, const std::vector<std::string>& words)
{
    if (words.size() < 5)
        throw ScriptError{"usage: path ID set X Y [CKObList(...)]"};
    const CKPoint start(parseNumber(words[3]), parseNumber(words[4]));
    // The list is taken from the raw line after its first five words, not from the split words, so
    // its text arrives unsplit. Without it the path gets an empty segment list.
    const std::string text = orvextool::textAfterWords(line, 5);
    std::unique_ptr<CKObList> segments(text.empty() ? new CKObList : context.readSegments(text));
    auto* op = new CKOpChangePathSegments(&context.document(), context.view(), path, segments.get(), start);
    // The segments now belong to the operation. Emptying the temporary list before it is destroyed
    // at the end of the function leaves them out of that destruction.
    segments->RemoveAll();
    context.execute(op);
}

void runDeleteSegment(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    if (words.size() != 4)
        throw ScriptError{"usage: path ID delete-segment K"};
    // The index is resolved first, so on a path of one segment K = 1 reports a missing segment,
    // while K = 0 reaches the message about deleting the whole path.
    const POSITION position = positionOf(path, words[3]);
    if (path->getSegmentCount() < 2)
        throw ScriptError{"a path of one segment is deleted as a whole"};
    context.execute(new CKOpDeleteSegment(&context.document(), context.view(), path, position));
}

void runDivideNode(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    if (words.size() != 4)
        throw ScriptError{"usage: path ID divide-node start|K"};
    // An empty path has neither a head nor a tail position, so it is refused before the start
    // branch asks for one.
    if (path->getSegmentCount() == 0)
        throw ScriptError{"the path has no segment"};
    if (words[3] == "start") {
        // The node editor's position for the start node: a closed path's
        // last segment (ending there), an open path's first.
        CKObList* list = path->getSegmentList();
        const POSITION position = path->isClosed() ? list->GetTailPosition() : list->GetHeadPosition();
        context.execute(
            new CKOpDivideNote(&context.document(), context.view(), path, position, CKOpDivideNote::HIT_START_NODE));
    } else {
        // A numbered node is the end point of segment K, hence HIT_END_NODE with that segment's
        // own position.
        context.execute(new CKOpDivideNote(&context.document(), context.view(), path, positionOf(path, words[3]),
                                           CKOpDivideNote::HIT_END_NODE));
    }
}

// Builds the two segments that take the place of one, then hands them to a single operation. How
// they are computed depends on the segment's run-time type; T is the split parameter within the
// segment, or within the chosen piece of a spline.
void runDivideSegment(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    if (words.size() != 5 && words.size() != 6)
        throw ScriptError{"usage: path ID divide-segment K T [PIECE]"};
    const int index = segmentIndex(path, words[3]);
    const double t = parseNumber(words[4]);
    const POSITION position = path->getSegmentList()->FindIndex(index);
    auto* segment = static_cast<CKSegment*>(path->getSegmentList()->GetAt(position));
    const CKPoint start = segmentStart(path, index);
    std::unique_ptr<CKSegment> first;
    std::unique_ptr<CKSegment> second;
    // Stays -1 for lines, curves and arcs, which are divided as a whole; a spline passes the
    // number of the piece that T applies to.
    int piece = -1;
    if (words.size() == 6) {
        auto* spline = dynamic_cast<CKSplineTo*>(segment);
        if (spline == nullptr)
            throw ScriptError{"PIECE divides splines only"};
        piece = static_cast<int>(parseInteger(words[5], "piece"));
        CKCurveTo a;
        CKCurveTo b;
        // The sign is tested before the call, and a false result from subdivide rejects a piece
        // number the spline does not have. The two halves are copied to the heap only after that.
        if (piece < 0 || !spline->subdivide(piece, t, a, b))
            throw ScriptError{"no piece " + words[5]};
        first.reset(new CKCurveTo(a));
        second.reset(new CKCurveTo(b));
    } else if (auto* line = dynamic_cast<CKLineTo*>(segment)) {
        CKLineTo part;
        line->subDivide(start, t, part);
        first.reset(new CKLineTo(part.getEndPt()));
        // Only the first half needs computing: the second line starts where the first ends and
        // keeps the old end point, so the rest of the path is not moved.
        second.reset(new CKLineTo(line->getEndPt()));
    } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        CKCurveTo a;
        CKCurveTo b;
        curve->subDivide(start, t, a, b);
        first.reset(new CKCurveTo(a));
        second.reset(new CKCurveTo(b));
    } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
        // Two arcs about the centre, split at the fraction of the sweep.
        const double sweep = arc->getSweepingAngle();
        const bool ccw = arc->getCounterClockwise();
        // The sweep is added for a counterclockwise arc and subtracted for a clockwise one. With
        // start angle 10, sweep 80 and T = 0.25 the middle is 30 counterclockwise, or -10
        // clockwise. Both arcs share this angle, the centre, the radius and the direction, so they
        // meet at the split.
        const double middle = arc->getStartAngle() + (ccw ? t : -t) * sweep;
        const CKPoint c = arc->getCenter();
        first.reset(new CKArcTo(c.x, c.y, arc->getRadius(), arc->getStartAngle(), middle, ccw));
        second.reset(new CKArcTo(c.x, c.y, arc->getRadius(), middle, arc->getEndAngle(), ccw));
    } else {
        throw ScriptError{"a spline is divided by PIECE"};
    }
    auto* op = new CKOpDivideSegment(&context.document(), context.view(), path, position, piece, first.get(),
                                     second.get());
    // The raw pointers were passed to the constructor with get, so the halves stay owned here
    // until the operation exists. Ownership is dropped only afterwards, before execute runs the
    // operation.
    first.release();
    second.release();
    context.execute(op);
}

// Collects any number of edits into one operation, which is executed once the whole line has been
// read. Until then the path is unchanged, so each K keeps its meaning whatever edits precede it.
// An error on the way destroys the unfinished operation through its unique_ptr.
void runToCurve(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    size_t at = 3;
    CKPoint start;
    const bool changeStart = readStart(words, at, start);
    auto op = std::make_unique<CKOpChangeToCurve>(&context.document(), context.view(), path, changeStart, start);
    std::set<int> removed;
    bool any = false;
    while (at < words.size()) {
        const std::string& edit = words[at];
        // A keyword without enough words after it matches neither branch and falls to the usage
        // error. For "path 5 to-curve start 1 2 remove 0", at goes from 3 to 6 and then to 8, the
        // end of the line.
        if (edit == "remove" && at + 1 < words.size()) {
            const int index = segmentIndex(path, words[at + 1]);
            // insert reports whether the index is new, so the same segment is not queued for
            // removal twice.
            if (!removed.insert(index).second)
                throw ScriptError{"segment " + words[at + 1] + " is removed twice"};
            op->addRemoval(path->getSegmentList()->FindIndex(index));
            at += 2;
        } else if ((edit == "before" || edit == "replace" || edit == "after") && at + 2 < words.size()) {
            const POSITION position = positionOf(path, words[at + 1]);
            std::unique_ptr<CKSegment> prototype = context.readSegment(words[at + 2]);
            const int kind = edit == "before"    ? CKOpModifySegmentsInPath::CHANGE_BEFORE
                             : edit == "replace" ? CKOpModifySegmentsInPath::CHANGE_REPLACE
                                                 : CKOpModifySegmentsInPath::CHANGE_AFTER;
            // release passes the prototype to the operation, which keeps it together with the
            // position and the kind of change.
            op->addChange(position, prototype.release(), kind);
            at += 3;
        } else {
            throw ScriptError{"usage: path ID to-curve [start X Y] before|replace|after K SEG | remove K ..."};
        }
        any = true;
    }
    // "start X Y" alone does not count as an edit, so a line with nothing after it is refused.
    if (!any)
        throw ScriptError{"to-curve needs an edit"};
    context.execute(op.release());
}

void runDeleteNodes(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    if (words.size() < 4)
        throw ScriptError{"usage: path ID delete-nodes K..."};
    auto op = std::make_unique<CKOpDeleteNote>(&context.document(), context.view(), path);
    std::set<int> removed;
    for (size_t i = 3; i < words.size(); ++i) {
        const int index = segmentIndex(path, words[i]);
        if (!removed.insert(index).second)
            throw ScriptError{"node " + words[i] + " is deleted twice"};
        // Positions are gathered from the unchanged list, so "delete-nodes 1 2" means the original
        // segments 1 and 2; nothing shifts between the two.
        op->addRemoval(path->getSegmentList()->FindIndex(index));
    }
    context.execute(op.release());
}

void runModify(DocEditContext& context, CKPath* path, const std::vector<std::string>& words)
{
    size_t at = 3;
    CKPoint start;
    const bool changeStart = readStart(words, at, start);
    // What remains must be a non-empty run of K SEG pairs. In "path 5 modify start 1 2 0 SEG" two
    // of the eight words remain after the start, which makes one pair.
    if (at >= words.size() || (words.size() - at) % 2 != 0)
        throw ScriptError{"usage: path ID modify [start X Y] K SEG ..."};
    auto op = std::make_unique<CKOpModifySegments>(&context.document(), context.view(), path, changeStart, start);
    for (; at < words.size(); at += 2) {
        const int index = segmentIndex(path, words[at]);
        std::unique_ptr<CKSegment> segment = context.readSegment(words[at + 1]);
        if (!op->addSegment(index, segment.get()))
            throw ScriptError{"at most three segments are modified at once"};
        // Ownership is given up only after addSegment has accepted the segment. When it answers
        // false, the throw leaves the segment with its unique_ptr, which deletes it.
        segment.release();
    }
    context.execute(op.release());
}

void runPath(DocEditContext& context, const std::string& line, const std::vector<std::string>& words)
{
    if (words.size() < 3)
        throw ScriptError{"usage: path ID set|delete-segment|divide-node|divide-segment|to-curve|delete-nodes|modify ..."};
    // The element is resolved before the command word is looked at, so a wrong ID is reported
    // first. Each handler then receives a non-null path and checks its own word count.
    CKPath* path = pathOf(context, words[1]);
    const std::string& what = words[2];
    if (what == "set")
        runSet(context, path, line, words);
    else if (what == "delete-segment")
        runDeleteSegment(context, path, words);
    else if (what == "divide-node")
        runDivideNode(context, path, words);
    else if (what == "divide-segment")
        runDivideSegment(context, path, words);
    else if (what == "to-curve")
        runToCurve(context, path, words);
    else if (what == "delete-nodes")
        runDeleteNodes(context, path, words);
    else if (what == "modify")
        runModify(context, path, words);
    else
        throw ScriptError{"unknown path command '" + what + "'"};
}

void runClose(DocEditContext& context, const std::string& line, const std::vector<std::string>& words)
{
    // The word "close" is registered once, below, and serves two commands: without IDs the line
    // goes to the document's closing question, with IDs it closes those paths.
    if (words.size() < 2) {
        orvextool::runDocumentClose(context, line, words);
        return;
    }
    PointerList paths(new CKObList);
    // Every ID is resolved before the operation is created, so one wrong element stops the line
    // with no path closed.
    for (size_t i = 1; i < words.size(); ++i)
        paths.get()->AddTail(pathOf(context, words[i]));
    context.execute(new CKOpClosePath(&context.document(), context.view(), paths.get()));
}

void runConnect(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 4)
        throw ScriptError{"usage: connect ID1 ID2 KIND"};
    CKPath* path1 = pathOf(context, words[1]);
    CKPath* path2 = pathOf(context, words[2]);
    const long long kind = parseInteger(words[3], "kind");
    // These are four separate choices and not a mask: 3 is refused. The check also makes the later
    // narrowing to int lossless.
    if (kind != 1 && kind != 2 && kind != 4 && kind != 8)
        throw ScriptError{"KIND is 1, 2, 4 or 8"};
    // The pointers are compared, not the words, so two spellings that resolve to the same element
    // are caught too.
    if (path1 == path2)
        throw ScriptError{"the ends of one path are joined by close"};
    if (path1->isClosed() || path2->isClosed())
        throw ScriptError{"only open paths are connected"};
    context.execute(new CKOpConnectPath(&context.document(), context.view(), path1, path2, static_cast<int>(kind)));
}

} // namespace

DOC_EDIT_LINE("path", runPath);
DOC_EDIT_LINE("close", runClose);
DOC_EDIT_LINE("connect", runConnect);

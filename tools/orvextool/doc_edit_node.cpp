// "doc edit" lines of the node editor. One editor serves the whole script,
// with the script's view transformer and window picture; points are client
// pixels, and the lines call the editor as the view does:
//   edit down|move|up X Y      Edit Node's button-down, mouse move (drawing
//                              its feedback on the window picture), button-up
//   edit add X Y               Add Node's click; prints "  added 0|1"
//   edit delete X Y            Delete Node's click
//   edit start X Y             Modify Path Start's click
//   edit hit X Y               the hit test alone
//   edit reset | clear | history    reset, clearNodeSelection, onHistoryChanged
//   edit delete-segment        the "Delete Segment" command
//   edit paint                 the overlay on the window picture
//   edit tests                 "  tests curve=0|1 line=0|1 segment=0|1"
//   edit state                 "  edit path=<id or -> selected=0|1 kind=K
//                              seg1=<index or -> seg2=<index or -> hit=X,Y spline=I"
//   edit bridge X Y W          the bridge mode's press: the hit test, then the
//                              bridge of width W (drawing units)
//   edit separate X Y          Separate Segment's click
//   edit connect X Y           Connect Segment's click
//   edit connect-move X Y      Connect's rubber band on the window picture
//   edit to-curve | to-line    the To Curve and To Line commands
// Undo, redo and every other line that may change the document tell the
// editor first (onHistoryChanged), as the view does before a history step.
#include <cstdio>
#include <string>

#include "orvex/document/document.h"
#include "orvex/editing/path_editor.h"
#include "shapecore/model/path.h"
#include "tools/orvextool/doc_edit.h"
#include "tools/orvextool/doc_edit_window.h"

namespace {

using orvextool::DocEditContext;
using orvextool::ScriptError;

class NodeEditState : public orvextool::ScriptState {
public:
    NodeEditState(DocEditContext& context, orvextool::EditWindow& window)
        : editor(&context.document(), context.view(), &window.transformer())
    {
    }
    void beforeDocumentChange() override { editor.onHistoryChanged(); }

    CKPathEditor editor;
    // The view's flag of a Connect band on the screen.
    bool connectBandShown = false;
};

NodeEditState& nodeEditState(DocEditContext& context)
{
    orvextool::EditWindow& window = orvextool::editWindow(context);
    std::unique_ptr<orvextool::ScriptState>& state = context.state("node editor");
    if (state == nullptr)
        state = std::make_unique<NodeEditState>(context, window);
    return static_cast<NodeEditState&>(*state);
}

std::string indexText(CKPath* path, POSITION position)
{
    if (path == nullptr || position == nullptr)
        return "-";
    return std::to_string(CKPathEditor::segmentIndex(path, position));
}

void printState(DocEditContext& context, CKPathEditor& editor)
{
    CKPath* path = editor.getPath();
    const int id = path != nullptr ? context.numberOf(path) : -1;
    const CKPoint hit = editor.getHitPoint();
    std::printf("  edit path=%s selected=%d kind=%d seg1=%s seg2=%s hit=%f,%f spline=%d\n",
                id >= 0 ? std::to_string(id).c_str() : "-", editor.isSelected() ? 1 : 0, editor.getHitKind(),
                indexText(path, editor.getSeg1()).c_str(), indexText(path, editor.getSeg2()).c_str(), hit.x, hit.y,
                editor.getSplinePoint());
}

void needWords(const std::vector<std::string>& words, size_t count, const char* usage)
{
    if (words.size() != count)
        throw ScriptError{std::string("usage: ") + usage};
}

void runEdit(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        throw ScriptError{"usage: edit ACTION ..."};
    NodeEditState& state = nodeEditState(context);
    CKPathEditor& editor = state.editor;
    const std::string& action = words[1];
    if (action == "bridge") {
        needWords(words, 5, "edit bridge X Y W");
        const POINT point = orvextool::parsePixel(words, 2);
        const double width = orvextool::parseNumber(words[4]);
        editor.hitTest(point);
        editor.onBridgeLButtonDown(0, point, width);
        return;
    }
    if (action == "separate" || action == "connect" || action == "connect-move") {
        needWords(words, 4, ("edit " + action + " X Y").c_str());
        const POINT point = orvextool::parsePixel(words, 2);
        if (action == "separate") {
            editor.onSeparateLButtonDown(0, point);
        } else if (action == "connect") {
            editor.onConnectLButtonDown(0, point);
            state.connectBandShown = false;
        } else {
            orvextool::EditWindow& window = orvextool::editWindow(context);
            editor.onConnectMouseMove(&window.picture(), &window.transformer(), point, !state.connectBandShown);
            state.connectBandShown = editor.isConnectPicked();
        }
        return;
    }
    if (action == "down" || action == "move" || action == "up" || action == "add" || action == "delete" ||
        action == "start" || action == "hit") {
        needWords(words, 4, ("edit " + action + " X Y").c_str());
        const POINT point = orvextool::parsePixel(words, 2);
        if (action == "down") {
            editor.onEditNodeLButtonDown(point);
        } else if (action == "move") {
            editor.onEditNodeMouseMove(point, &orvextool::editWindow(context).picture());
        } else if (action == "up") {
            editor.onEditNodeLButtonUp(point);
        } else if (action == "add") {
            editor.onAddNodeLButtonDown(point);
            std::printf("  added %d\n", editor.isNodeAdded() ? 1 : 0);
        } else if (action == "delete") {
            editor.onDeleteNodeLButtonDown(point);
        } else if (action == "start") {
            if (!CKPathEditor::hasPathStartOperation())
                throw ScriptError{"Modify Path Start needs the path-start operation, which this build lacks"};
            editor.onModifyStartLButtonDown(point);
        } else {
            editor.hitTest(point);
        }
        return;
    }
    needWords(words, 2, ("edit " + action).c_str());
    if (action == "reset") {
        editor.reset();
    } else if (action == "clear") {
        editor.clearNodeSelection();
    } else if (action == "history") {
        editor.onHistoryChanged();
    } else if (action == "delete-segment") {
        editor.deleteSelectedSegment();
    } else if (action == "to-curve") {
        editor.convertToCurve();
    } else if (action == "to-line") {
        editor.convertToLine();
    } else if (action == "paint") {
        editor.drawEditedPath(&orvextool::editWindow(context).picture());
    } else if (action == "tests") {
        std::printf("  tests curve=%d line=%d segment=%d\n", editor.canConvertToCurve() ? 1 : 0,
                    editor.canConvertToLine() ? 1 : 0, editor.hasSelectedSegment() ? 1 : 0);
    } else if (action == "state") {
        printState(context, editor);
    } else {
        throw ScriptError{"unknown edit action '" + action + "'"};
    }
}

} // namespace

DOC_EDIT_LINE("edit", runEdit);

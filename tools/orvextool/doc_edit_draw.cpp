// "doc edit" lines of the drawing tool. One tool serves the whole script,
// with the script's view transformer and window picture; points are client
// pixels, and the lines call the tool as the view does. Shift and Ctrl are
// held for one event when the line names them.
//   draw tool CODE                  the tool code (and the arc state 1 for 32)
//   draw press X Y [shift] [ctrl]   the tool's press (after the view's band
//                                   flag and last pixel); 1 2 4 8 16 32 64 128,
//                                   another code shows "Under Building"
//   draw move X Y [shift] [ctrl]    the tool's move, drawing on the picture
//   draw release X Y [shift] [ctrl] the tool's release
//   draw continue PREV              continueWithTool
//   draw finish-spline | remove-point
//   draw paint                      the tool's painting on the picture (the
//                                   view's paint then clears the band flag)
//   draw cancel                     the path dropped as the view's discarding
//                                   finish does: no path, points, drag or tool
//   draw state                      "  draw tool=T curve=C arc=A handles=H1,H2
//                                   points=N path=<text form or ->"
// A value an operation answers is printed "  result R". The path stays with
// the tool: the view's finish, which commits it, is the view's.
#include <cstdio>
#include <string>

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_draw.h"
#include "platform/message_box.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"
#include "tools/orvextool/doc_edit.h"
#include "tools/orvextool/doc_edit_window.h"

namespace {

using orvextool::DocEditContext;
using orvextool::ScriptError;

class DrawState : public orvextool::ScriptState {
public:
    DrawState(DocEditContext& context, orvextool::EditWindow& window)
        : keys(dynamic_cast<CKNullOperationView*>(context.view())), tool(&window.transformer(), context.view())
    {
    }

    CKNullOperationView* keys;
    CKPathDraw tool;
};

DrawState& drawState(DocEditContext& context)
{
    orvextool::EditWindow& window = orvextool::editWindow(context);
    std::unique_ptr<orvextool::ScriptState>& state = context.state("draw tool");
    if (state == nullptr)
        state = std::make_unique<DrawState>(context, window);
    return static_cast<DrawState&>(*state);
}

void printResult(int result)
{
    std::printf("  result %d\n", result);
}

void underBuilding()
{
    AfxMessageBox(L"Under Building", MB_OK);
}

// Shift and Ctrl of the words after the point; the keys are up again after
// the event.
struct HeldKeys {
    HeldKeys(CKNullOperationView* view, const std::vector<std::string>& words, size_t from) : m_pView(view)
    {
        bool shift = false, ctrl = false;
        for (size_t i = from; i < words.size(); ++i) {
            if (words[i] == "shift")
                shift = true;
            else if (words[i] == "ctrl")
                ctrl = true;
            else
                throw ScriptError{"unknown key '" + words[i] + "'"};
        }
        if (m_pView != nullptr)
            m_pView->setKeys(shift, ctrl);
    }
    ~HeldKeys()
    {
        if (m_pView != nullptr)
            m_pView->setKeys(false, false);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    CKNullOperationView* m_pView;
};

void press(CKPathDraw& tool, const POINT& point, int layer)
{
    // The view's part of every press.
    tool.setBandShown(true);
    tool.setLastMousePixel(CKPoint(point.x, point.y));
    switch (tool.getTool()) {
    case CKPathDraw::TOOL_LINE:
        tool.onLineLButtonDown(point);
        break;
    case CKPathDraw::TOOL_CURVE_LINE:
        tool.onPolylineLButtonDown(point, layer);
        break;
    case CKPathDraw::TOOL_ELLIPSE:
        tool.onEllipseLButtonDown(point);
        break;
    case CKPathDraw::TOOL_RECTANGLE:
        tool.onRectangleLButtonDown(point);
        break;
    case CKPathDraw::TOOL_CIRCLE:
        tool.onCircleLButtonDown(point);
        break;
    case CKPathDraw::TOOL_ARC:
        printResult(tool.onArcLButtonDown(point, layer));
        break;
    case CKPathDraw::TOOL_SPLINE:
        tool.onSplineLButtonDown(point, layer);
        break;
    case CKPathDraw::TOOL_POLYGON:
        tool.onPolygonLButtonDown(point);
        break;
    default:
        underBuilding();
        break;
    }
}

void move(CKPathDraw& tool, const POINT& point, orvextool::EditWindow& window)
{
    CDC* dc = &window.picture();
    switch (tool.getTool()) {
    case CKPathDraw::TOOL_LINE:
        tool.onLineMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_CURVE_LINE:
        tool.onPolylineMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_ELLIPSE:
        tool.onEllipseMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_RECTANGLE:
        tool.onRectangleMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_CIRCLE:
        tool.onCircleMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_ARC:
        tool.onArcMouseMove(point, window.clientRect(), dc);
        break;
    case CKPathDraw::TOOL_SPLINE:
        tool.onSplineMouseMove(point, dc);
        break;
    case CKPathDraw::TOOL_POLYGON:
        tool.onPolygonMouseMove(point, dc, window.sides());
        break;
    default:
        break;
    }
}

void release(CKPathDraw& tool, const POINT& point, int layer, int sides)
{
    switch (tool.getTool()) {
    case CKPathDraw::TOOL_LINE:
        printResult(tool.onLineLButtonUp(layer));
        break;
    case CKPathDraw::TOOL_CURVE_LINE:
        tool.onPolylineLButtonUp(point);
        break;
    case CKPathDraw::TOOL_ELLIPSE:
        printResult(tool.onEllipseLButtonUp(layer));
        break;
    case CKPathDraw::TOOL_RECTANGLE:
        printResult(tool.onRectangleLButtonUp(layer));
        break;
    case CKPathDraw::TOOL_CIRCLE:
        printResult(tool.onCircleLButtonUp(layer));
        break;
    case CKPathDraw::TOOL_POLYGON:
        printResult(tool.onPolygonLButtonUp(layer, sides));
        break;
    default:
        break;
    }
}

std::string pathText(CKPath* path)
{
    if (path == nullptr)
        return "-";
    CKStringTextFeeder text;
    path->writeText(&text);
    return text.text();
}

void runDraw(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        throw ScriptError{"usage: draw ACTION ..."};
    DrawState& state = drawState(context);
    CKPathDraw& tool = state.tool;
    orvextool::EditWindow& window = orvextool::editWindow(context);
    const int layer = context.document().getColorPalette()->getCurrentIndex();
    const std::string& action = words[1];
    if (action == "press" || action == "move" || action == "release") {
        if (words.size() < 4)
            throw ScriptError{"usage: draw " + action + " X Y [shift] [ctrl]"};
        const POINT point = orvextool::parsePixel(words, 2);
        HeldKeys keys(state.keys, words, 4);
        if (action == "press")
            press(tool, point, layer);
        else if (action == "move")
            move(tool, point, window);
        else
            release(tool, point, layer, window.sides());
        return;
    }
    if (action == "tool" || action == "continue") {
        if (words.size() != 3)
            throw ScriptError{"usage: draw " + action + (action == "tool" ? " CODE" : " PREV")};
        const long long code = orvextool::parseInteger(words[2], "tool code");
        if (code < 0 || code > 0x7FFFFFFF)
            throw ScriptError{"bad tool code '" + words[2] + "'"};
        if (action == "tool") {
            tool.setTool(static_cast<int>(code));
            if (code == CKPathDraw::TOOL_ARC)
                tool.setArcState(1);
        } else {
            printResult(tool.continueWithTool(static_cast<int>(code)) ? 1 : 0);
        }
        return;
    }
    if (words.size() != 2)
        throw ScriptError{"usage: draw " + action};
    if (action == "finish-spline") {
        tool.finishSpline(layer);
    } else if (action == "remove-point") {
        printResult(tool.removeLastSplinePoint(layer));
    } else if (action == "paint") {
        tool.draw(&window.picture(), window.clientRect());
        tool.setBandShown(false);
    } else if (action == "cancel") {
        tool.cancelPath();
        tool.resetAfterFinish();
    } else if (action == "state") {
        std::printf("  draw tool=%d curve=%d arc=%d handles=%d,%d points=%d path=%s\n", tool.getTool(),
                    tool.getCurveState(), tool.getArcState(), tool.hasControl1() ? 1 : 0, tool.hasControl2() ? 1 : 0,
                    tool.getPointCount(), pathText(tool.getPath()).c_str());
    } else {
        throw ScriptError{"unknown draw action '" + action + "'"};
    }
}

} // namespace

DOC_EDIT_LINE("draw", runDraw);

// CKView: the drawing tools and the node editor in the view: the tool
// commands and their enabling rules, handing finished paths to the document,
// continuing a selected open path, the node sub-tools and editor commands,
// Make Closed, To Front / To Back, Marker convert, the tools' share of the
// mouse and key dispatch, and the bridge tools.
#include <cmath>

#include "orvex/document/document.h"
#include "orvex/editing/conversion_operations.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/editing/path_draw.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/path_operations.h"
#include "orvex/layers/order_operations.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// Connects the view's tool commands, mouse buttons and keys with two helpers made on first use,
// CKPathDraw for drawing and CKPathEditor for nodes and bridges. The mode together with
// m_nDrawTool, m_nNodeTool or m_nBridgeTool says which tool is active; choosing the active one
// again switches it off or back to Edit Node. A drawn path stays with the drawing tool until
// finishPath or finishPolyline passes it to the document in an operation. A selected open path is
// continued on a duplicate while the document watches the source, so the source is fetched through
// continuedSource.
void underBuilding()
{
    AfxMessageBox(L"Under Building", MB_OK);
}

// Enabling rule shared by Edit Node and the bridges: a missing document, root or child list counts
// as no children.
bool rootHasChildren(CKDoc* doc)
{
    CKRootCompound* root = doc != nullptr ? doc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty();
}

// The open paths below an element, groups searched at any depth.
void collectOpen(CKElement* element, CKObList& out)
{
    if (element == nullptr)
        return;
    if (auto* compound = dynamic_cast<CKCompound*>(element)) {
        // A compound class that reports another element type is skipped together with everything
        // below it.
        if (!element->isElementType(CKElement::TYPE_COMPOUND) || compound->getChildElementList() == nullptr)
            return;
        // A group adds its open paths, not itself: a group holding one open path and an inner
        // group with one open and one closed path gives two entries, in child order.
        CKObList* children = compound->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            collectOpen(static_cast<CKElement*>(children->GetNext(pos)), out);
        return;
    }
    // The list receives plain pointers, so its entries are good only as long as the elements
    // exist.
    if (auto* path = dynamic_cast<CKPath*>(element))
        if (!path->isClosed())
            out.AddTail(path);
}

}  // namespace

// Makes the drawing tool on the first call and returns the same one afterwards. dropContinuation
// and continuedSource read m_pPathDraw directly instead, so that they do not create a tool just to
// reset it.
CKPathDraw* CKView::pathDraw()
{
    if (m_pPathDraw == nullptr)
        m_pPathDraw = new CKPathDraw(&m_transformer, this);
    return m_pPathDraw;
}

// Made on first use like the drawing tool. The editor is built with the value m_pDoc has at that
// first call.
CKPathEditor* CKView::pathEditor()
{
    if (m_pPathEditor == nullptr)
        m_pPathEditor = new CKPathEditor(m_pDoc, this, &m_transformer);
    return m_pPathEditor;
}

// ------------------------------------------------------------ registration

void CKView::registerToolCommands()
{
    // Builds an update handler for one tool. The tool number is captured by value because the
    // handler runs long after this method has returned. The mode is tested as well as m_nDrawTool,
    // since finishPolyline leaves draw mode without clearing m_nDrawTool.
    auto drawCheck = [this](int tool) {
        return [this, tool](CCmdUI* ui) {
            ui->Enable(canChooseDrawTool());
            ui->SetCheck(isMode(MODE_DRAW) && m_nDrawTool == tool ? 1 : 0);
        };
    };
    OnCommandId(ID_DRAW_LINE, [this] { chooseShapeTool(CKPathDraw::TOOL_LINE); });
    OnCommandId(ID_DRAW_ELLIPSE, [this] { chooseShapeTool(CKPathDraw::TOOL_ELLIPSE); });
    OnUpdateId(ID_DRAW_ELLIPSE, drawCheck(CKPathDraw::TOOL_ELLIPSE));
    OnCommandId(ID_DRAW_RECTANGLE, [this] { chooseShapeTool(CKPathDraw::TOOL_RECTANGLE); });
    OnUpdateId(ID_DRAW_RECTANGLE, drawCheck(CKPathDraw::TOOL_RECTANGLE));
    OnCommandId(ID_DRAW_CIRCLE, [this] { chooseShapeTool(CKPathDraw::TOOL_CIRCLE); });
    OnUpdateId(ID_DRAW_CIRCLE, drawCheck(CKPathDraw::TOOL_CIRCLE));
    OnCommandId(ID_DRAW_POLYGON, [this] { chooseShapeTool(CKPathDraw::TOOL_POLYGON); });
    OnUpdateId(ID_DRAW_POLYGON, drawCheck(CKPathDraw::TOOL_POLYGON));
    OnCommandId(ID_DRAW_CURVE_LINE, [this] { chooseCurveLineTool(); });
    OnUpdateId(ID_DRAW_CURVE_LINE, drawCheck(CKPathDraw::TOOL_CURVE_LINE));
    OnCommandId(ID_DRAW_ARC, [this] { chooseArcTool(); });
    OnUpdateId(ID_DRAW_ARC, drawCheck(CKPathDraw::TOOL_ARC));
    OnCommandId(ID_DRAW_SPLINE, [this] { chooseSplineTool(); });
    OnUpdateId(ID_DRAW_SPLINE, drawCheck(CKPathDraw::TOOL_SPLINE));

    OnCommandId(ID_EDIT_NODE, [this] { editNodeCommand(); });
    OnUpdateId(ID_EDIT_NODE, [this](CCmdUI* ui) {
        ui->Enable(rootHasChildren(m_pDoc));
        ui->SetCheck(isMode(MODE_NODE_EDIT) ? 1 : 0);
    });
    // The numbers are the sub-tool values that onNodeToolLButtonDown switches on; 1, Edit Node
    // itself, is set by editNodeCommand and so is not in the table.
    static const struct {
        UINT id;
        int tool;
    } nodeTools[] = {{ID_ADD_NODE, 2}, {ID_DELETE_NODE, 4}, {ID_MODIFY_START, 8}, {ID_SEPARATE, 16}, {ID_CONNECT, 32}};
    for (const auto& n : nodeTools) {
        const int tool = n.tool;
        OnCommandId(n.id, [this, tool] { chooseNodeTool(tool); });
        OnUpdateId(n.id, [this, tool](CCmdUI* ui) {
            ui->Enable(isMode(MODE_NODE_EDIT));
            // Modify Path Start is checked by its sub-tool alone.
            ui->SetCheck((tool == 8 || isMode(MODE_NODE_EDIT)) && m_nNodeTool == tool ? 1 : 0);
        });
    }
    // Wraps an editor method as a command followed by a repaint. The editor is looked up when the
    // command runs, not at registration, so registering does not create it.
    auto editorCommand = [this](void (CKPathEditor::*run)()) {
        return [this, run] {
            (pathEditor()->*run)();
            invalidate(true);
        };
    };
    OnCommandId(ID_TO_CURVE, editorCommand(&CKPathEditor::convertToCurve));
    // The two conversions and Delete Segment need sub-tool 1. The mode is tested first, so that
    // outside node editing the && stops before pathEditor() would create an editor.
    OnUpdateId(ID_TO_CURVE, [this](CCmdUI* ui) {
        ui->Enable(isMode(MODE_NODE_EDIT) && m_nNodeTool == 1 && pathEditor()->canConvertToCurve());
    });
    OnCommandId(ID_TO_LINE, editorCommand(&CKPathEditor::convertToLine));
    OnUpdateId(ID_TO_LINE, [this](CCmdUI* ui) {
        ui->Enable(isMode(MODE_NODE_EDIT) && m_nNodeTool == 1 && pathEditor()->canConvertToLine());
    });
    OnCommandId(ID_DELETE_SEGMENT, editorCommand(&CKPathEditor::deleteSelectedSegment));
    OnUpdateId(ID_DELETE_SEGMENT, [this](CCmdUI* ui) {
        ui->Enable(isMode(MODE_NODE_EDIT) && m_nNodeTool == 1 && pathEditor()->hasSelectedSegment());
    });

    OnCommandId(ID_MAKE_CLOSED, [this] { makeClosedCommand(); });
    OnUpdateId(ID_MAKE_CLOSED, [this](CCmdUI* ui) {
        // The list is rebuilt at each update because the selection may have changed; the cost is a
        // walk through the selected groups.
        collectOpenPaths();
        ui->Enable(m_pOpenPaths != nullptr && !m_pOpenPaths->IsEmpty());
    });
    auto oneSelected = [this](CCmdUI* ui) { ui->Enable(m_pDoc != nullptr && m_pDoc->getSelectCount() == 1); };
    OnCommandId(ID_TO_FRONT, [this] { reorderSelected(true); });
    OnUpdateId(ID_TO_FRONT, oneSelected);
    OnCommandId(ID_TO_BACK, [this] { reorderSelected(false); });
    OnUpdateId(ID_TO_BACK, oneSelected);
    OnCommandId(ID_MARKER_CONVERT, [this] { markerConvertCommand(); });
    OnUpdateId(ID_MARKER_CONVERT, [this](CCmdUI* ui) { ui->Enable(canMarkerConvert()); });

    // The tool numbers are the ones onBridgeLButtonDown accepts. The 0.0 of the last entry goes
    // unread, because bridgeCommand takes the width for 256 from a dialog.
    static const struct {
        UINT id;
        int tool;
        double width;
    } bridges[] = {{ID_BRIDGE_3_0, 32, 3.0}, {ID_BRIDGE_1_2, 64, 1.2}, {ID_BRIDGE_5_0, 128, 5.0},
                   {ID_BRIDGE_OTHER, 256, 0.0}};
    for (const auto& b : bridges) {
        const int tool = b.tool;
        const double width = b.width;
        OnCommandId(b.id, [this, tool, width] { bridgeCommand(tool, width); });
        OnUpdateId(b.id, [this, tool](CCmdUI* ui) {
            ui->Enable(rootHasChildren(m_pDoc));
            ui->SetCheck(isMode(MODE_BRIDGE) && m_nBridgeTool == tool ? 1 : 0);
        });
    }
}

// ---------------------------------------------------------- choosing tools

void CKView::chooseShapeTool(int tool)
{
    // Ends what is being drawn, then arms the new tool. The order matters: finishPath and
    // finishPolyline put the view back into select mode, so the new tool and MODE_DRAW must be set
    // after them.
    CKPathDraw* draw = pathDraw();
    if (m_nMode == MODE_DRAW) {
        if ((draw->getTool() & CKPathDraw::TOOL_CURVE_LINE) != 0) {
            finishPolyline();
        } else {
            // Read before finishPath, which resets the tool's state.
            const int previous = draw->getTool();
            finishPath(false);
            // Choosing the active tool switches it off.
            if (previous == tool) {
                // finishPath has already returned to select mode, so leaving here keeps the tool
                // off; going on would arm it again.
                m_nDrawTool = 0;
                return;
            }
        }
    }
    if (m_nMode == MODE_NODE_EDIT)
        pathEditor()->reset();
    draw->setTool(tool);
    m_nDrawTool = tool;
    setMode(MODE_DRAW);
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

void CKView::chooseCurveLineTool()
{
    CKPathDraw* draw = pathDraw();
    // Kept before setTool overwrites it, as it decides below whether to carry on, switch off or
    // start afresh.
    const int previous = draw->getTool();
    draw->setTool(CKPathDraw::TOOL_CURVE_LINE);
    m_nDrawTool = CKPathDraw::TOOL_CURVE_LINE;
    if (isMode(MODE_DRAW)) {
        // The tool values are separate bits, so one mask tests for either tool. From an arc or
        // spline, the path being drawn may go on in the new tool; then the method returns early,
        // since the code below would cancel that path.
        if ((previous & (CKPathDraw::TOOL_ARC | CKPathDraw::TOOL_SPLINE)) != 0) {
            const bool continued = draw->continueWithTool(previous);
            invalidate(true);
            if (continued)
                return;
        } else if (previous == CKPathDraw::TOOL_CURVE_LINE) {
            // Choosing Curve/Line while it is active ends the polyline and switches the tool off.
            finishPolyline();
            draw->setTool(0);
            m_nDrawTool = 0;
            return;
        }
    }
    if (isMode(MODE_NODE_EDIT)) {
        pathEditor()->reset();
        invalidate(true);
    }
    setMode(MODE_DRAW);
    // The steps from here depend on their order. cancelPath comes first, as it would otherwise
    // drop the duplicate that continueSelectedPath puts into the tool. continueSelectedPath comes
    // before clearSelection because it takes its path from the selection, and it needs the new
    // tool already set to choose the starting state.
    draw->cancelPath();
    draw->setContinuing(continueSelectedPath());
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

void CKView::chooseArcTool()
{
    // Follows the same plan as chooseCurveLineTool: carry on a curve/line or spline, switch off
    // when chosen twice, otherwise start afresh or from the selected path.
    CKPathDraw* draw = pathDraw();
    const int previous = draw->getTool();
    draw->setTool(CKPathDraw::TOOL_ARC);
    m_nDrawTool = CKPathDraw::TOOL_ARC;
    if (isMode(MODE_DRAW)) {
        if ((previous & (CKPathDraw::TOOL_CURVE_LINE | CKPathDraw::TOOL_SPLINE)) != 0) {
            draw->clearHandles();
            if (draw->continueWithTool(previous)) {
                invalidate(true);
                return;
            }
        } else {
            // Reached from a shape tool or from the arc itself. The path is finished, not dropped,
            // and for the arc this also switches the tool off.
            finishPath(false);
            if (previous == CKPathDraw::TOOL_ARC) {
                m_nDrawTool = 0;
                return;
            }
        }
    }
    if (isMode(MODE_NODE_EDIT)) {
        pathEditor()->reset();
        invalidate(true);
    }
    // Set a second time because finishPath above zeroes m_nDrawTool and resets the tool.
    draw->setTool(CKPathDraw::TOOL_ARC);
    m_nDrawTool = CKPathDraw::TOOL_ARC;
    // State 1 is for a new arc; continueSelectedPath raises it to 2 when the start point is
    // already given by the path's end.
    draw->setArcState(1);
    setMode(MODE_DRAW);
    // A path left over from drawing before another mode was chosen is not
    // continued: the tool starts afresh, as Curve/Line does.
    draw->cancelPath();
    draw->setContinuing(continueSelectedPath());
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

void CKView::chooseSplineTool()
{
    // Differs from the other two path tools in that a running spline must go through finishSpline
    // before finishPath reads the tool's path.
    CKPathDraw* draw = pathDraw();
    const int previous = draw->getTool();
    draw->setTool(CKPathDraw::TOOL_SPLINE);
    m_nDrawTool = CKPathDraw::TOOL_SPLINE;
    if (isMode(MODE_DRAW)) {
        if ((previous & (CKPathDraw::TOOL_CURVE_LINE | CKPathDraw::TOOL_ARC)) != 0) {
            if (draw->continueWithTool(previous)) {
                invalidate(true);
                return;
            }
        } else if (previous == CKPathDraw::TOOL_SPLINE) {
            // The same pair of calls as for Return in toolKeyDown, in the same order.
            draw->finishSpline(currentLayerIndex());
            finishPath(false);
            draw->setTool(0);
            m_nDrawTool = 0;
            return;
        } else {
            finishPath(false);
        }
    }
    if (isMode(MODE_NODE_EDIT))
        pathEditor()->reset();
    setMode(MODE_DRAW);
    // Set again because the finishPath branch above zeroes m_nDrawTool and resets the tool.
    draw->setTool(CKPathDraw::TOOL_SPLINE);
    m_nDrawTool = CKPathDraw::TOOL_SPLINE;
    draw->cancelPath();
    draw->setContinuing(continueSelectedPath());
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

// ------------------------------------------------------ paths to document

CKElement* CKView::continuedSource()
{
    // The pointer is compared with the document's watch list and not followed, since a source that
    // is no longer watched may be gone. In that case the continuation is forgotten, and callers
    // treat the drawn path as a new one. A non-null result also means that m_pDoc is set.
    if (m_pContinuedPath != nullptr && (m_pDoc == nullptr || !m_pDoc->isWatched(m_pContinuedPath))) {
        m_pContinuedPath = nullptr;
        if (m_pPathDraw != nullptr)
            m_pPathDraw->setContinuing(false);
    }
    return m_pContinuedPath;
}

void CKView::dropContinuation()
{
    // Ends the watch started by continueSelectedPath. With no continuation running this does
    // nothing to the document, so the method can be called at any time.
    if (m_pContinuedPath != nullptr && m_pDoc != nullptr)
        m_pDoc->unwatchElement(m_pContinuedPath);
    m_pContinuedPath = nullptr;
    if (m_pPathDraw != nullptr)
        m_pPathDraw->setContinuing(false);
}

bool CKView::continueSelectedPath()
{
    // A new start forgets any earlier continuation.
    dropContinuation();
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() != 1)
        return false;
    // The element is taken before the selection is cleared. The selection is gone even if the
    // element is refused below.
    auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    m_pDoc->clearSelection();
    auto* path = dynamic_cast<CKPath*>(element);
    auto* parent = dynamic_cast<CKCompound*>(element->getParent());
    // Accepts an open path with a compound as parent; a group, a closed path or an element without
    // a parent makes the tool start from nothing.
    if (path == nullptr || !element->isElementType(CKElement::TYPE_PATH) || path->isClosed() || parent == nullptr)
        return false;
    // Drawing goes on in a duplicate, so abandoning it leaves the source unchanged.
    auto* copy = dynamic_cast<CKPath*>(path->duplicate());
    if (copy == nullptr)
        return false;
    if (CKTransformer* own = copy->getTransformer()) {
        // The tool works on plain coordinates.
        copy->toCurve();
        // The transformer is copied first because removeTransformer takes away the one that own
        // points to. The copy is then applied to the coordinates, so the path keeps its place
        // without a transformer.
        CKTransformer t(*own);
        copy->removeTransformer();
        copy->transform(&t);
    }
    CKPathDraw* draw = pathDraw();
    draw->setPath(copy);
    // The source stays where it is until the finished path replaces it.
    m_pContinuedPath = path;
    // Watching is what lets continuedSource notice later that the source can no longer be used.
    // Every watch started here is ended by dropContinuation or found to be gone by
    // continuedSource.
    m_pDoc->watchElement(path);
    // The next segment starts at the path's last point, so the tool is put into the state it would
    // have after a click there.
    const CKPoint end = copy->getEndPt();
    switch (draw->getTool()) {
    case CKPathDraw::TOOL_CURVE_LINE:
        draw->setSegmentStartPoint(end);
        draw->setSegmentEndPoint(end);
        // State 4 is one of the two curve states for which the Ctrl key handling redraws the band.
        draw->setCurveState(4);
        break;
    case CKPathDraw::TOOL_ARC:
        draw->setStartPoint(end);
        draw->setMiddlePoint(end);
        draw->setArcState(2);
        break;
    case CKPathDraw::TOOL_SPLINE:
        // Points of an earlier spline are removed, so that the path's end is the first point of
        // the new one.
        draw->clearPoints();
        draw->setJustClicked(true);
        draw->addPoint(end);
        draw->setEndPoint(end);
        break;
    default:
        break;
    }
    return true;
}

namespace {

// Shift closes a path that has segments with a line back to its start.
void closeWithShift(CKPath* path, bool shift)
{
    if (path == nullptr || !shift || path->getSegmentList() == nullptr || path->getSegmentList()->IsEmpty())
        return;
    // A path from (0,0) over (10,0) to (10,5) gets a third segment back to (0,0). The bounding box
    // is invalidated because the segment list was changed directly.
    path->addSegment(new CKLineTo(path->getStartPt()));
    path->invalidateBBox();
}

}  // namespace

void CKView::finishPath(bool abandon)
{
    // Ends the path with one of three results: it replaces the continued source, is added as a new
    // element, or is deleted. With abandon set, a continued path is deleted and its source stays
    // in the document. Afterwards the view is in select mode with no drawing tool.
    CKPathDraw* draw = pathDraw();
    CKPath* path = draw->getPath();
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    if (path != nullptr)
        closeWithShift(path, isShiftDown());
    const bool hasSegments = path != nullptr && path->getSegmentList() != nullptr && !path->getSegmentList()->IsEmpty();
    if (CKElement* old = continuedSource()) {
        // Done before the operation removes the source from the document, while old keeps the
        // pointer for the delete list.
        dropContinuation();
        if (abandon || path == nullptr) {
            draw->deletePath();
        } else {
            auto* add = new CKObList();
            add->AddTail(path);
            auto* del = new CKObList();
            del->AddTail(old);
            // Adding and deleting go into one operation, so that the exchange of source and
            // finished path is a single step for the document.
            m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, root, nullptr, add, del));
        }
    } else if (path != nullptr) {
        // A new path without segments, or without a root to hold it, does not reach the document.
        if (!hasSegments || root == nullptr) {
            draw->deletePath();
        } else {
            auto* list = new CKObList();
            list->AddTail(path);
            m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, list));
        }
    }
    // The path is now in the operation or deleted; the tool must let go of it before its state is
    // reset.
    draw->setPath(nullptr);
    draw->resetAfterFinish();
    setMode(MODE_SELECT);
    m_nDrawTool = 0;
    invalidate(true);
}

void CKView::finishPolyline()
{
    // The counterpart of finishPath for Curve/Line. Ownership decides the order: setPath(nullptr)
    // follows an operation that took the path, so that cancelPath at the end finds only a path
    // nobody took.
    CKPathDraw* draw = pathDraw();
    CKPath* path = draw->getPath();
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
    if (path != nullptr)
        closeWithShift(path, isShiftDown());
    if (CKElement* old = continuedSource()) {
        dropContinuation();
        if (path != nullptr) {
            auto* add = new CKObList();
            add->AddTail(path);
            auto* del = new CKObList();
            del->AddTail(old);
            m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, root, nullptr, add, del));
            draw->setPath(nullptr);
        }
    } else if (path != nullptr && root != nullptr && path->getSegmentList() != nullptr &&
               !path->getSegmentList()->IsEmpty()) {
        // The operation receives a heap list, as in finishPath, and not a local one.
        auto* list = new CKObList();
        list->AddTail(path);
        m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, list));
        draw->setPath(nullptr);
    }
    // An empty path still held by the tool is dropped with its state.
    draw->cancelPath();
    setMode(MODE_SELECT);
    refreshAttributeBar();
    invalidate(true);
}

void CKView::undoLastSegment()
{
    // Escape in Curve/Line takes back one segment at a time. With two segments drawn, the first
    // two presses remove them, and the third finds the list empty and leaves draw mode.
    CKPathDraw* draw = pathDraw();
    CKPath* path = draw->getPath();
    if (path == nullptr) {
        setMode(MODE_SELECT);
        return;
    }
    CKObList* segments = path->getSegmentList();
    if (segments == nullptr || segments->IsEmpty()) {
        // When a continued path has been taken back to nothing, its source is emptied too, by an
        // operation with an empty segment list. The start point is read from the path before
        // cancelPath drops it.
        if (auto* old = static_cast<CKPath*>(continuedSource())) {
            dropContinuation();
            CKObList none;
            m_pDoc->executeOperation(new CKOpChangePathSegments(m_pDoc, this, old, &none, path->getStartPt()));
        }
        draw->cancelPath();
        setMode(MODE_SELECT);
        m_nDrawTool = 0;
        invalidate(true);
        return;
    }
    // The segment is deleted here because RemoveTail only takes it out of the list.
    delete static_cast<CKSegment*>(segments->RemoveTail());
    path->invalidateBBox();
    draw->clearHandles();
    draw->setTool(CKPathDraw::TOOL_CURVE_LINE);
    // The next segment is drawn from the new last point, or from the path's start when no segment
    // is left.
    const CKPoint end = segments->IsEmpty() ? path->getStartPt() : path->getEndPt();
    draw->setSegmentStartPoint(end);
    draw->setSegmentEndPoint(end);
    invalidate(true);
}

// ------------------------------------------------------------ node editing

void CKView::finishDrawingInProgress()
{
    // Does nothing outside draw mode. In draw mode both branches end in select mode, which callers
    // rely on when they set their own mode next.
    if (m_nMode != MODE_DRAW)
        return;
    if (pathDraw()->getTool() == CKPathDraw::TOOL_CURVE_LINE)
        finishPolyline();
    else
        finishPath(false);
}

void CKView::editNodeCommand()
{
    // Edit Node is a switch: from node editing it goes back to select mode, from any other mode it
    // goes on to arm the editor. A drawing is finished first, so its path is in the document
    // before editing begins.
    if (m_nMode == MODE_DRAW) {
        finishDrawingInProgress();
    } else if (m_nMode == MODE_NODE_EDIT) {
        pathEditor()->reset();
        setMode(MODE_SELECT);
        m_nNodeTool = 0;
        invalidate(true);
        return;
    }
    pathEditor()->reset();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    // Sub-tool 1 is plain node editing, the one the other sub-tools return to.
    m_nNodeTool = 1;
    setMode(MODE_NODE_EDIT);
    invalidate(true);
}

void CKView::chooseNodeTool(int tool)
{
    // Ends a drawing in progress before the sub-tool changes, and resets the editor so that it
    // starts without old picks.
    if (m_nMode == MODE_DRAW) {
        finishDrawingInProgress();
        pathEditor()->reset();
    }
    // Modify Path Start begins from a reset editor. Chosen twice, it falls back to sub-tool 1 and
    // clears the picked nodes.
    if (tool == 8) {
        if (m_nMode == MODE_NODE_EDIT && m_nNodeTool == 8) {
            pathEditor()->clearNodeSelection();
            m_nNodeTool = 1;
            invalidate(true);
            return;
        }
        pathEditor()->reset();
    } else if (m_nMode == MODE_NODE_EDIT) {
        // Choosing the active sub-tool returns to Edit Node: 16 chosen while 16 is active gives 1.
        if (m_nNodeTool == tool) {
            m_nNodeTool = 1;
            invalidate(true);
            return;
        }
        // Add Node keeps the picked segment of Edit Node.
        if (!(tool == 2 && m_nNodeTool == 1))
            pathEditor()->clearNodeSelection();
    } else {
        pathEditor()->reset();
    }
    m_nNodeTool = tool;
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

void CKView::onNodeEscape()
{
    // Escape steps back one level: from a sub-tool to Edit Node, and from Edit Node to select
    // mode. Sub-tools 2 and 4 keep the node selection; 8, 16 and 32 clear it.
    switch (m_nNodeTool) {
    case 1:
        setMode(MODE_SELECT);
        m_nNodeTool = 0;
        pathEditor()->reset();
        break;
    case 2:
    case 4:
        m_nNodeTool = 1;
        break;
    case 8:
    case 16:
    case 32:
        m_nNodeTool = 1;
        pathEditor()->clearNodeSelection();
        break;
    default:
        break;
    }
    invalidate(true);
}

void CKView::onNodeKeyUp(UINT key)
{
    if (key == VK_ESCAPE) {
        onNodeEscape();
    } else if (key == VK_DELETE) {
        pathEditor()->deleteSelectedSegment();
        invalidate(true);
    }
}

// ------------------------------------------------------- path commands

void CKView::collectOpenPaths()
{
    // The list is made once and refilled on each call. It stays empty without a document, so a
    // non-empty list tells makeClosedCommand that m_pDoc is set.
    if (m_pOpenPaths == nullptr)
        m_pOpenPaths = new CKObList(10);
    m_pOpenPaths->RemoveAll();
    if (m_pDoc == nullptr)
        return;
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;)
        collectOpen(static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos)), *m_pOpenPaths);
}

void CKView::makeClosedCommand()
{
    // Collected again here, so the command works on the present selection and not on what the last
    // menu update saw.
    collectOpenPaths();
    if (m_pOpenPaths->IsEmpty())
        return;
    m_pDoc->executeOperation(new CKOpClosePath(m_pDoc, this, m_pOpenPaths));
    // Emptied so that no pointers to the paths are kept after the operation.
    m_pOpenPaths->RemoveAll();
    invalidate(true);
}

void CKView::reorderSelected(bool toFront)
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root == nullptr)
        return;
    // Without a group chosen for ordering, the root's children are reordered, and m_pOrderGroup
    // keeps the root for later calls.
    if (m_pOrderGroup == nullptr)
        m_pOrderGroup = root;
    auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup);
    if (group == nullptr || m_pDoc->getSelectCount() != 1 || group->getChildElementList() == nullptr)
        return;
    auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    const int place = group->getChildElementPosition(element);
    // A negative place means that the element is not a direct child of the group, for instance
    // because it lies in a nested group.
    if (place < 0)
        return;
    // The move changes the list a running mouse-guided sorting holds.
    stopMouseSorting();
    // A pending order that is already open just takes in this move and is not applied here. One
    // made by this call is applied at once.
    const bool made = m_pPendingOrder == nullptr;
    if (made)
        newPendingOrder();
    // Counted before the removal: with 5 children, 4 are left at places 0 to 3, and inserting at 4
    // puts the element last. The end of the list is therefore the front, and place 0 the back.
    const int count = static_cast<int>(group->getChildElementList()->GetCount());
    group->removeChildElement(element);
    group->insertChildElementAt(element, toFront ? count - 1 : 0);
    if (made)
        applyPendingOrder();
    invalidate(true);
}

bool CKView::canMarkerConvert() const
{
    return m_nMode == MODE_SELECT && m_pDoc != nullptr &&
           m_pDoc->isSelectionAllOfType(element_types::TYPE_PATH | element_types::TYPE_COMPOUND);
}

void CKView::markerConvertCommand()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0 || m_pSetting == nullptr)
        return;
    CKRootCompound* root = m_pDoc->findRootCompound();
    // Declared outside the block below because t may point to it until the operation has been
    // built.
    CKTransformer combined;
    CKTransformer* t = root != nullptr ? root->getTransformer() : nullptr;
    const CObList* list = m_pDoc->getSelectList();
    // Several selected elements are converted as they are, under the root's transformer. A single
    // one must be a group of at least two children; then its children are the list, and the
    // group's transformer is combined with the root's.
    if (m_pDoc->getSelectCount() == 1) {
        auto* group = dynamic_cast<CKCompound*>(static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead()));
        if (group == nullptr || !group->isElementType(CKElement::TYPE_COMPOUND) ||
            group->getChildElementList() == nullptr || group->getChildElementList()->GetCount() < 2)
            return;
        list = group->getChildElementList();
        t = CKTransformer::getCombinedTransformer(group->getTransformer(), t, combined);
    }
    CKMarkerConvertModel dialog;
    dialog.m_dOldDiameter = m_pSetting->m_dSrcMarkerDiameterLimit;
    dialog.m_dNewDiameter = m_pSetting->m_dNewMarkerDiameter;
    if (dialog.runModal(dialog) != IDOK)
        return;
    // The diameters are stored after OK, so cancelling leaves the settings as they were.
    m_pSetting->m_dSrcMarkerDiameterLimit = dialog.m_dOldDiameter;
    m_pSetting->m_dNewMarkerDiameter = dialog.m_dNewDiameter;
    m_pDoc->executeOperation(
        new CKOpMarkerConvert(m_pDoc, this, list, t, dialog.m_dOldDiameter, dialog.m_dNewDiameter));
    setMode(MODE_SELECT);
    updateAndRedraw();
}

// ------------------------------------------------------------- bridges

void CKView::bridgeCommand(int tool, double width)
{
    // Choosing the active bridge again switches it off. This comes before the dialog, so choosing
    // 256 while it is active does not ask for a width.
    if (m_nMode == MODE_BRIDGE && m_nBridgeTool == tool) {
        pathEditor()->reset();
        setMode(MODE_SELECT);
        m_nBridgeTool = 0;
        invalidate(true);
        return;
    }
    // Arming a bridge ends a drawing in progress, as choosing any other
    // tool does, so that no unfinished path waits behind the bridge mode.
    if (tool != 256) {
        finishDrawingInProgress();
        m_dBridgeWidth = width;
        m_nBridgeTool = tool;
        setMode(MODE_BRIDGE);
    } else {
        // String 33078 is not in the string table: the prompt is empty.
        CKBridgeInputModel dialog{CString(), CString()};
        // A drawing in progress is ended after OK, so that cancelling the dialog leaves it, the
        // mode and the old width alone. The selection is cleared either way.
        if (dialog.runModal(dialog) == IDOK) {
            finishDrawingInProgress();
            m_dBridgeWidth = dialog.getWidth();
            m_nBridgeTool = 256;
            setMode(MODE_BRIDGE);
        }
    }
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

void CKView::onBridgeLButtonDown(UINT flags, int x, int y)
{
    const POINT p{x, y};
    pathEditor()->hitTest(p);
    // The number just has to be a known bridge tool; the width is the one stored when the bridge
    // was armed, such as 1.2 for tool 64.
    if (m_nBridgeTool == 32 || m_nBridgeTool == 64 || m_nBridgeTool == 128 || m_nBridgeTool == 256)
        pathEditor()->onBridgeLButtonDown(flags, p, m_dBridgeWidth);
    else
        underBuilding();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

// --------------------------------------------------------- mouse dispatch

void CKView::onDrawToolLButtonDown(UINT /*flags*/, int x, int y)
{
    CKPathDraw* draw = pathDraw();
    const POINT p{x, y};
    const int c = currentLayerIndex();
    // The line and the closed shapes begin here and are completed when the button goes up. The
    // polyline, arc and spline work by clicks, so they are given the layer index already here.
    switch (draw->getTool()) {
    case 1: draw->onLineLButtonDown(p); break;
    case 2:
        draw->onPolylineLButtonDown(p, c);
        invalidate(true);
        break;
    case 4: draw->onEllipseLButtonDown(p); break;
    case 8: draw->onRectangleLButtonDown(p); break;
    case 16: draw->onCircleLButtonDown(p); break;
    case 32:
        // A result of 0 or less needs no repaint.
        if (draw->onArcLButtonDown(p, c) > 0)
            invalidate(true);
        break;
    case 64: draw->onSplineLButtonDown(p, c); break;
    case 128: draw->onPolygonLButtonDown(p); break;
    default: underBuilding(); break;
    }
}

void CKView::onDrawToolLButtonUp(UINT /*flags*/, int x, int y)
{
    CKPathDraw* draw = pathDraw();
    const int c = currentLayerIndex();
    const int sides = m_pSetting != nullptr ? m_pSetting->m_iPolygonSides : CKPathDraw::DEFAULT_SIDES;
    // Stays 0 for the polyline, arc and spline, which run over many clicks and are ended by a key
    // or by choosing a tool. A nonzero result from the other tools ends the drawing in finishPath.
    int done = 0;
    switch (draw->getTool()) {
    case 1: done = draw->onLineLButtonUp(c); break;
    case 2:
        draw->onPolylineLButtonUp(POINT{x, y});
        invalidate(true);
        break;
    case 4: done = draw->onEllipseLButtonUp(c); break;
    case 8: done = draw->onRectangleLButtonUp(c); break;
    case 16: done = draw->onCircleLButtonUp(c); break;
    case 32:
    case 64: break;
    case 128: done = draw->onPolygonLButtonUp(c, sides); break;
    default: underBuilding(); break;
    }
    // A finished (or refused) shape goes to the document; the tool is off.
    if (done != 0)
        finishPath(false);
}

void CKView::onDrawToolMouseMove(UINT /*flags*/, int x, int y)
{
    CKPathDraw* draw = pathDraw();
    const POINT p{x, y};
    const int sides = m_pSetting != nullptr ? m_pSetting->m_iPolygonSides : CKPathDraw::DEFAULT_SIDES;
    // One DC serves all cases and is released after the switch, so a case must end with break; a
    // return would leave the DC out.
    CDC* dc = GetDC();
    switch (draw->getTool()) {
    case 1: draw->onLineMouseMove(p, dc); break;
    case 2: draw->onPolylineMouseMove(p, dc); break;
    case 4: draw->onEllipseMouseMove(p, dc); break;
    case 8: draw->onRectangleMouseMove(p, dc); break;
    case 16: draw->onCircleMouseMove(p, dc); break;
    case 32: {
        CRect client;
        GetClientRect(&client);
        draw->onArcMouseMove(p, client, dc);
        break;
    }
    case 64: draw->onSplineMouseMove(p, dc); break;
    case 128: draw->onPolygonMouseMove(p, dc, sides); break;
    default: underBuilding(); break;
    }
    ReleaseDC(dc);
}

void CKView::onNodeToolLButtonDown(UINT flags, int x, int y)
{
    CKPathEditor* editor = pathEditor();
    const POINT p{x, y};
    switch (m_nNodeTool) {
    case 1: editor->onEditNodeLButtonDown(p); break;
    case 2: editor->onAddNodeLButtonDown(p); break;
    case 4: editor->onDeleteNodeLButtonDown(p); break;
    case 8: editor->onModifyStartLButtonDown(p); break;
    case 16: editor->onSeparateLButtonDown(flags, p); break;
    case 32: editor->onConnectLButtonDown(flags, p); break;
    default: underBuilding(); break;
    }
    invalidate(true);
}

void CKView::onNodeToolLButtonUp(UINT /*flags*/, int x, int y)
{
    CKPathEditor* editor = pathEditor();
    if (m_nNodeTool == 1)
        editor->onEditNodeLButtonUp(POINT{x, y});
    else if (m_nNodeTool == 2 && editor->isNodeAdded())
        m_nNodeTool = 1;
    invalidate(true);
}

void CKView::onNodeToolMouseMove(UINT /*flags*/, int x, int y)
{
    CKPathEditor* editor = pathEditor();
    const POINT p{x, y};
    if (m_nNodeTool == 1) {
        CDC* dc = GetDC();
        editor->onEditNodeMouseMove(p, dc);
        ReleaseDC(dc);
    } else if (m_nNodeTool == 32) {
        CDC* dc = GetDC();
        // Tells the editor whether this is the first band since m_bXorShown was cleared, when
        // there is no earlier band to take off the screen.
        const bool first = !m_bXorShown;
        editor->onConnectMouseMove(dc, &m_transformer, p, first);
        m_bXorShown = true;
        ReleaseDC(dc);
    }
}

// ------------------------------------------------------------------ keys

void CKView::toolKeyDown(UINT key)
{
    if (isMode(MODE_DRAW)) {
        CKPathDraw* draw = pathDraw();
        const int c = currentLayerIndex();
        // The line tool has no keys here. For the shapes and the arc, Return and Escape do the
        // same: finishPath(false), which keeps a path that has segments.
        switch (draw->getTool()) {
        case 2:
            if (key == VK_RETURN)
                finishPolyline();
            else if (key == VK_ESCAPE)
                undoLastSegment();
            break;
        case 4:
        case 8:
        case 16:
        case 32:
        case 128:
            if (key == VK_RETURN || key == VK_ESCAPE)
                finishPath(false);
            break;
        case 64:
            if (key == VK_RETURN) {
                draw->finishSpline(c);
                finishPath(false);
            } else if (key == VK_ESCAPE) {
                // Escape takes back one spline point. When none can be removed the path is
                // abandoned, which leaves a continued source as it was.
                if (draw->removeLastSplinePoint(c) > 0)
                    invalidate(true);
                else
                    finishPath(true);
            }
            break;
        default:
            break;
        }
    }
    // The mode is tested anew because the switch above may have ended the drawing. A held key
    // repeats its key-down message, so the counter lets one repaint through until toolKeyUp sets
    // it back to 0.
    if (key == VK_CONTROL && m_nMode == MODE_DRAW && m_nCtrlRepeat == 0 && m_pPathDraw != nullptr &&
        (m_pPathDraw->getCurveState() == 2 || m_pPathDraw->getCurveState() == 4)) {
        invalidate(true);
        // The whole view is repainted, so the band is marked as not shown.
        m_pPathDraw->setBandShown(false);
        ++m_nCtrlRepeat;
    }
}

void CKView::toolKeyUp(UINT key, UINT flags)
{
    if (key == VK_CONTROL && m_nMode == MODE_DRAW && m_pPathDraw != nullptr &&
        (m_pPathDraw->getCurveState() == 2 || m_pPathDraw->getCurveState() == 4)) {
        // Letting go of Ctrl redraws as pressing it did, and readies the counter for the next
        // press.
        m_pPathDraw->setBandShown(false);
        invalidate(true);
        m_nCtrlRepeat = 0;
    }
    if (m_nMode == MODE_NODE_EDIT)
        onNodeKeyUp(key);
    // W, told apart by its scan code's bits.
    if (key == 0x57 && (flags & 0x11) != 0 && m_pDoc != nullptr && m_pDoc->getSelectCount() > 0 &&
        m_pDoc->isSelectionAllOfType(element_types::TYPE_PATH | element_types::TYPE_COMPOUND)) {
        // The flag is 0 just while createProfileCommand runs and must be set back to 1 for later
        // calls.
        m_bProfileDialog = 0;
        createProfileCommand();
        m_bProfileDialog = 1;
    }
}

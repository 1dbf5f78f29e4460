// CKView: the dispatch of the mouse messages by mode, the cursor, the
// context menus, panning with the middle button, the zoom tool and the
// double click.
#include <cmath>
#include <cstdlib>

#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/editing/path_draw.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"

#include "orvex/settings/output_switch.h"
#include "orvex/view/view_host.h"
#include "orvex/view/view_menus.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

// ------------------------------------------------------------ left button

void CKView::OnLButtonDown(UINT flags, CPoint point)
{
    // Both points start at the press, so a click without movement measures 0 by 0 in
    // zoomToolRelease and counts as a click, not as a frame.
    m_ptAnchor = point;
    m_ptLast = point;
    // OnLButtonUp acts only while this flag is set, so a release without a press seen by this view
    // triggers no tool. setSelectionCursor reads it too, to know that a drag is running.
    m_bRubberBand = true;
    m_bXorShown = true;
    m_bHandleOutlineShown = false;
    // The drawing tool's press point (the slot the scale feedback reuses).
    m_ptDragged = point;
    if (m_pPathDraw != nullptr) {
        m_pPathDraw->setBandShown(true);
        m_pPathDraw->setLastMousePixel(CKPoint(point.x, point.y));
    }

    // This must come before the switch below: a hit changes the mode to MODE_HANDLE_DRAG, and the
    // switch then reads the new mode and does nothing more for this press.
    if (!isMode(MODES_NO_DRAG) && m_pDoc != nullptr && m_pDoc->getSelectCount() > 0) {
        const int code = hitTestHandles(CKPoint(point.x, point.y), selectionPixelBox());
        // A light-guide-plate element is only ever moved by its centre.
        if (!m_pDoc->selectionHasType(element_types::TYPE_LGP_KINDS) || code == HANDLE_CENTRE) {
            // The code is stored even when it is HANDLE_NONE, so a press beside the handles does
            // not leave the handle of an earlier drag in place.
            m_nHandle = code;
            if (code != HANDLE_NONE)
                setMode(MODE_HANDLE_DRAG);
        }
    }

    // Only these three tools act on the press itself. The placing, area, selecting and measuring
    // modes do their work in OnLButtonUp.
    switch (m_nMode) {
    case MODE_DRAW:
        onDrawToolLButtonDown(flags, point.x, point.y);
        break;
    case MODE_NODE_EDIT:
        onNodeToolLButtonDown(flags, point.x, point.y);
        break;
    case MODE_BRIDGE:
        onBridgeLButtonDown(flags, point.x, point.y);
        break;
    default:
        break;
    }
}

void CKView::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_bRubberBand) {
        if (isMode(MODE_ZOOM)) {
            zoomToolRelease(flags, point.x, point.y);
        } else {
            switch (m_nMode) {
            case MODE_RECT_AREA:
                finishRectArea(flags, point.x, point.y);
                break;
            case MODE_LOCATE:
                locateNodeAt(flags, point.x, point.y);
                break;
            case MODE_IMPORT_PLACE:
                placeImported(flags, point.x, point.y);
                break;
            case MODE_HANDLE_DRAG: {
                // A press on a handle that moves less than two pixels is still a selecting click.
                // A shift of (1, 1) gives 2 and selects; a shift of (2, 0) gives 4 and is applied
                // as a drag.
                const int dx = point.x - m_ptAnchor.x, dy = point.y - m_ptAnchor.y;
                if (dx * dx + dy * dy < 4)
                    selectAt(flags, point.x, point.y, 0xFFFF);
                else
                    applyHandleDrag(flags, point.x, point.y);
                break;
            }
            case MODE_ORDER:
            case MODE_SELECT:
                selectAt(flags, point.x, point.y, 0xFFFF);
                break;
            case MODE_POLY_AREA:
                addPolyAreaPoint(flags, point.x, point.y);
                break;
            // The four placing modes share placeElement and differ only in the held element they
            // pass.
            case MODE_TEXT_PLACE:
                placeElement(flags, point.x, point.y, m_pPlaceText);
                break;
            case MODE_LGP_PLACE:
                placeElement(flags, point.x, point.y, m_pPlaceLgp);
                break;
            case MODE_FRAME_PLACE:
                placeElement(flags, point.x, point.y, m_pPlaceFrame);
                break;
            case MODE_LABEL_PLACE:
                placeElement(flags, point.x, point.y, m_pPlaceLabel);
                break;
            case MODE_MEASURE:
                measureAt(point.x, point.y);
                break;
            case MODE_DRAW:
                onDrawToolLButtonUp(flags, point.x, point.y);
                break;
            case MODE_NODE_EDIT:
                onNodeToolLButtonUp(flags, point.x, point.y);
                break;
            default:
                break;
            }
        }
        // Cleared after the tool has run, so the handlers above still see the press as active.
        m_bRubberBand = false;
    }
    refreshAttributeBar();
}

void CKView::OnMouseMove(UINT flags, CPoint point)
{
    stopAutoScroll(&point);
    if (isMode(MODE_ZOOM)) {
        dragRubberBand(point, false);
    } else {
        switch (m_nMode) {
        case MODE_RECT_AREA:
        case MODE_SELECT:
            dragRubberBand(point, true);
            break;
        case MODE_IMPORT_PLACE:
            followOutline(m_szPlaceDrawing, point.x, point.y);
            break;
        case MODE_HANDLE_DRAG:
            dragHandle(flags, point.x, point.y, true);
            break;
        case MODE_POLY_AREA: {
            CDC* dc = GetDC();
            drawPolyRubberLine(dc, point.x, point.y);
            ReleaseDC(dc);
            break;
        }
        case MODE_TEXT_PLACE:
            followOutline(m_szPlaceText, point.x, point.y);
            break;
        case MODE_FRAME_PLACE:
            followOutline(m_szPlaceFrame, point.x, point.y);
            break;
        case MODE_LABEL_PLACE:
            followOutline(m_szPlaceLabel, point.x, point.y);
            break;
        case MODE_LGP_PLACE:
            followOutline(m_szPlaceLgp, point.x, point.y);
            break;
        case MODE_PAN:
            panStep(flags, point.x, point.y, false);
            break;
        case MODE_ORDER:
            // In the ordering mode a move counts only during mouse guided sorting; otherwise the
            // elements are ordered by clicks.
            if (m_bMouseSorting)
                mouseOrderStep(flags, point);
            break;
        case MODE_DRAW:
            onDrawToolMouseMove(flags, point.x, point.y);
            break;
        case MODE_NODE_EDIT:
            onNodeToolMouseMove(flags, point.x, point.y);
            break;
        default:
            break;
        }
    }
    m_ptMouse = point;
    // The ruler marks follow the cursor only inside the drawing area.
    if (CDC* dc = GetDC()) {
        // The marks are drawn at the old position first and at the new one afterwards, with
        // m_ptRulerMark changed in between. Both calls use the same test, so a position that got
        // no mark on one move is not drawn over on the next. Keep the two conditions alike.
        if (m_ptRulerMark.x > RULER_SIZE && m_ptRulerMark.y > RULER_SIZE)
            drawRulerMarks(dc, m_ptRulerMark);
        m_ptRulerMark = point;
        if (m_ptRulerMark.x > RULER_SIZE && m_ptRulerMark.y > RULER_SIZE)
            drawRulerMarks(dc, m_ptRulerMark);
        ReleaseDC(dc);
    } else {
        m_ptRulerMark = point;
    }
}

// ----------------------------------------------------------- right button

void CKView::OnRButtonDown(UINT flags, CPoint point)
{
    // The selection is made on the press, so it is settled before OnRButtonUp prepares the
    // ordering menu.
    if (isMode(MODE_ORDER)) {
        m_ptAnchor = point;
        m_ptLast = point;
        selectAt(flags, point.x, point.y, 0xFFFF);
    }
    // A right press during a pan restarts the distance from this point.
    if (m_nMode == MODE_PAN)
        m_ptPanAnchor = CKPoint(point.x, point.y);
}

void CKView::OnRButtonUp(UINT /*flags*/, CPoint point)
{
    // The edit menu is the fallback: it also serves modes that have no menu of their own. The
    // ordering mode is tested first, so debug mode does not replace its menu.
    UINT menu = MENU_EDIT;
    CKPopupState state;
    if (isMode(MODE_ORDER)) {
        // The ordering menu and its preparation come with the ordering mode.
        menu = MENU_ORDER;
        state = fillOrderPopup();
    } else if (isMode(MODE_MEASURE)) {
        // While measuring, a right click ends the mode and opens no menu. This happens before the
        // host is tested, so it works without one.
        setMode(MODE_SELECT);
        hooks()->showMeasureWindow(false);
        invalidate(true);
        return;
    } else if (m_nMode == MODE_SELECT && m_pSetting != nullptr && m_pSetting->isDebugMode()) {
        menu = MENU_DEBUG;
        state = fillDebugPopup();
    } else {
        state = fillEditPopup();
    }
    if (m_pHost == nullptr)
        return;
    const int picked = m_pHost->trackPopupMenu(menu, 0, POINT{point.x, point.y}, state);
    // A negative result means the menu could not be shown, zero means nothing was picked, and a
    // positive result is the id of the command.
    if (picked < 0) {
        OutputDebugStringA("TrackPopupMenu failed.\n");
        return;
    }
    if (picked > 0)
        runCommand(static_cast<UINT>(picked));
}

void CKView::runCommand(UINT id)
{
    // The view is asked first and the document only if the view did not handle the command, so an
    // id known to both runs once, in the view.
    if (OnCmdMsg(id, CN_COMMAND, nullptr, nullptr))
        return;
    if (m_pDoc != nullptr)
        m_pDoc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

bool CKView::isGroupClosed(CKElement* group)
{
    // Anything that is not a compound, or has no child list, is not closed. That covers a null
    // `group` as well, since dynamic_cast gives null for it.
    auto* compound = dynamic_cast<CKCompound*>(group);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return false;
    bool anyPath = false;
    CKObList* children = compound->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (dynamic_cast<CKCompound*>(child) != nullptr) {
            // A nested group must be closed by the same rules. One without a closed path makes the
            // whole group fail, even if its other children are closed.
            if (!isGroupClosed(child))
                return false;
            anyPath = true;
        } else if (auto* path = dynamic_cast<CKPath*>(child)) {
            const CKRect box = path->getBBox();
            // A closed path that encloses almost nothing is refused too: a flat box of 10 by 0 has
            // area 0 and fails, while 0.001 by 0.001 gives 1e-6 and passes. fabs keeps the sign of
            // a side out of the test.
            if (!path->isClosed() || std::fabs(box.width() * box.height()) < 1e-8)
                return false;
            anyPath = true;
        }
    }
    // Children that are neither paths nor compounds are passed over, so a group made only of those
    // ends here with false.
    return anyPath;
}

CKPopupState CKView::fillEditPopup()
{
    CKPopupState state;
    const int count = m_pDoc != nullptr ? m_pDoc->getSelectCount() : 0;
    // This assignment replaces the whole list, so it has to stay ahead of the additions below.
    if (count > 0)
        state.enabled = {ID_COPY, ID_DELETE, ID_OPPOSITE, ID_MAKE_CLOSED,
                         ID_DELETE_SUPERPOSITION, ID_FILL_GRAPHICS, ID_CREATE_PROFILE, ID_BATCH_DEFINE_AREA};
    // Pasting does not depend on the selection: either clipboard source is enough.
    if (!clipboard().IsEmpty() || hooks()->hasClipboardElements())
        state.enabled.push_back(ID_PASTE);
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    // A count of 1 also proves that m_pDoc is not null, because the count is 0 without a document.
    // That is why the list is read without another test.
    if (device != nullptr && device->isLgpRd() && count == 1) {
        auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
        bool closed = false;
        if (auto* path = dynamic_cast<CKPath*>(element))
            closed = path->isClosed();
        else if (dynamic_cast<CKCompound*>(element) != nullptr)
            closed = isGroupClosed(element);
        // This only decides what the menu offers. The commands call selectedClosedShape again when
        // they run, so the two tests should be changed together.
        if (closed)
            state.enabled.insert(state.enabled.end(), {ID_LGP_FILL, ID_LGP_GRID_FILL, ID_LGP_TABLE});
    }
    return state;
}

CKPopupState CKView::fillDebugPopup()
{
    CKPopupState state;
    // With this set, enabledPopupItems lets every command through, and `state.enabled` can stay
    // empty.
    state.enableAll = true;
    if (isTraceOn())
        state.checked.push_back(ID_DEBUG_TRACE);
    if (isOutputToFile())
        state.checked.push_back(ID_DEBUG_OUTPUT_TO_FILE);
    return state;
}

// ---------------------------------------------------------- middle button

void CKView::OnMButtonDown(UINT /*flags*/, CPoint point)
{
    // The mode is set only on entry. If a pan is already running, the press merely gives it a new
    // anchor.
    if (!isMode(MODE_PAN))
        setMode(MODE_PAN);
    m_ptPanAnchor = CKPoint(point.x, point.y);
}

void CKView::OnMButtonUp(UINT flags, CPoint point)
{
    // Back to the mode the pan interrupted, unless the pan already ended
    // (Esc, Ctrl released, an undo): that mode was left for good then, and
    // its tools have let go of what they held.
    if (isMode(MODE_PAN))
        setMode(m_nPrevMode);
    panStep(flags, point.x, point.y, true);
}

void CKView::panStep(UINT /*flags*/, int x, int y, bool end)
{
    if (m_pHost != nullptr)
        m_pHost->setCursor(238);
    // An anchor of (0, 0) stands for no pan in progress. The final step puts it back, so moves
    // after the release shift nothing.
    if (m_ptPanAnchor.x == 0.0 && m_ptPanAnchor.y == 0.0)
        return;
    // Steps during the drag only refresh the scroll bars and repaint. With the anchor at (100, 80)
    // and the release at (130, 60), the transformer is moved once, by (30, -20).
    if (end) {
        // The drawing jumps by the whole drag when the button comes up.
        m_transformer.move(x - m_ptPanAnchor.x, y - m_ptPanAnchor.y);
        m_ptPanAnchor = CKPoint(0.0, 0.0);
    }
    updateScrollBars();
    invalidate(true);
}

// -------------------------------------------------------------- zoom tool

void CKView::zoomToolRelease(UINT flags, int x, int y)
{
    const bool shift = (flags & MK_SHIFT) != 0;
    const int w = std::abs(m_ptLast.x - m_ptAnchor.x);
    const int h = std::abs(m_ptLast.y - m_ptAnchor.y);
    const CKPoint at(x, y);
    // Both sides must exceed three pixels to count as a frame: 4 by 4 is fitted, 3 by 50 is taken
    // as a click. With Shift held, even a large frame gives a single zoom step.
    if (w > 3 && h > 3 && !shift) {
        // The limit is tested on the zoom before fitting, so a view exactly at MAX_ZOOM may still
        // be fitted; beyond it the operator hears a beep.
        if (getZoom() <= MAX_ZOOM) {
            CKPoint a = toDoc(m_ptAnchor), b = toDoc(m_ptLast);
            // The corners are sorted so that the frame may be dragged in any direction. Document
            // points (30, 5) and (10, 20) become left 10, top 5, right 30, bottom 20.
            fitRect(CKRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)));
        } else if (m_pHost != nullptr) {
            m_pHost->beep(MB_ICONEXCLAMATION);
        }
    } else {
        zoomStep(!shift, at);
    }
    updateScrollBars();
    invalidate(true);
}

// ----------------------------------------------------------- double click

void CKView::OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/)
{
    if (isMode(MODE_ZOOM) || m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    auto* first = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    // These kinds open their own dialog only when selected alone. With several selected, control
    // goes on to the tests of the whole selection below.
    if (m_pDoc->getSelectCount() == 1 &&
        first->isElementType(element_types::TYPE_LGP_KINDS | element_types::TYPE_BITMAP_OR_AREA)) {
        // Plate elements are sent off first. editLgpOnDoubleClick makes its own copy and its
        // dialog does the replacing, so nothing is swapped here.
        if (first->isElementType(element_types::TYPE_LGP_KINDS)) {
            editLgpOnDoubleClick(first);
        } else if (first->isElementType(element_types::TYPE_BITMAP)) {
            m_bBmpDlgShown = true;
            hooks()->showBitmapSetting();
        } else {
            m_bEngraveDlgShown = true;
            hooks()->showEngraveSetting(first->getColorIndex());
        }
        return;
    }
    // Frames, labels and texts are edited on a duplicate, and the original stays untouched in the
    // drawing. A cancelled dialog or a failed rebuild therefore needs no undoing, only the
    // duplicate deleted.
    CKElement* duplicate = nullptr;
    bool ok = false;
    if (m_pDoc->isSelectionAllOfType(element_types::TYPE_DIE_POSITION)) {
        duplicate = first->duplicate();
        auto* frame = dynamic_cast<CKDiePosition*>(duplicate);
        // The order matters: no dialog opens for a duplicate of the wrong type, and the rebuild
        // runs only after the dialog was accepted. With several frames selected, only the first is
        // edited.
        ok = frame != nullptr && hooks()->editFrame(frame, 0) && regenerate(duplicate);
    } else if (m_pDoc->isSelectionAllOfType(element_types::TYPE_JUMP_FILE_LABEL)) {
        duplicate = first->duplicate();
        auto* label = dynamic_cast<CKJumpFileLabel*>(duplicate);
        ok = label != nullptr && hooks()->editLabel(label, 0) && regenerate(duplicate);
    } else if (m_pDoc->isSelectionAllOfType(element_types::TYPE_TEXT)) {
        duplicate = first->duplicate();
        auto* text = dynamic_cast<CKText*>(duplicate);
        ok = text != nullptr && hooks()->editText(m_pDoc, text, 0) && regenerate(duplicate);
    } else if (m_pDoc->isSelectionAllOfType(element_types::TYPE_GRAPHIC)) {
        // Plain graphics have no dialog of their own: the cut settings are opened for the colour
        // of the first one, and no duplicate is made.
        m_bCutDlgShown = true;
        hooks()->showCutSetting(first->getColorIndex());
        return;
    } else {
        return;
    }
    if (!ok) {
        delete duplicate;
        return;
    }
    swapElement(first, duplicate);
    invalidate(true);
}

// ----------------------------------------------------------------- cursor

bool CKView::OnSetCursor(UINT hitTest)
{
    // Returning false tells the caller that the view set no cursor, which leaves it to the default
    // handling.
    if (hitTest != HTCLIENT || m_pHost == nullptr)
        return false;
    int cursor = 0;
    if (isMode(MODE_WAITING))
        cursor = 140;
    else if (isMode(MODE_ZOOM))
        cursor = m_pHost->isShiftDown() ? 138 : 142;
    else if (isMode(MODE_RECT_AREA | MODE_POLY_AREA | MODE_LOCATE | MODE_MEASURE))
        cursor = 139;
    else if (isMode(MODE_DRAW) || isMode(MODE_NODE_EDIT))
        return drawToolCursor();
    else if (isMode(MODE_BRIDGE))
        cursor = 257;
    else
        return setSelectionCursor();
    // Every branch that reaches this line has chosen a cursor; the others have already returned.
    m_pHost->setCursor(cursor);
    return true;
}

bool CKView::drawToolCursor()
{
    // Relies on OnSetCursor having tested m_pHost. Tools are matched by exact value, so a
    // combination of two tool values falls to the default.
    int cursor = 0;
    if (isMode(MODE_DRAW)) {
        switch (m_nDrawTool) {
        case 1:
        case 2: cursor = 204; break;
        case 4: cursor = 217; break;
        case 8: cursor = 218; break;
        case 16: cursor = 219; break;
        case 32: cursor = 222; break;
        case 64: cursor = 231; break;
        case 128: cursor = 284; break;
        default: return true;  // keeps the current cursor
        }
    } else {
        switch (m_nNodeTool) {
        // This tool changes its cursor for as long as the button is held.
        case 1: cursor = m_bRubberBand ? 206 : 205; break;
        case 2: cursor = 220; break;
        case 4: cursor = 221; break;
        case 8: cursor = 139; break;
        case 16: cursor = 228; break;
        case 32: cursor = 229; break;
        default: return true;
        }
    }
    m_pHost->setCursor(cursor);
    return true;
}

bool CKView::setSelectionCursor()
{
    if (m_nMode == MODE_ORDER || m_nMode == MODE_IMPORT_PLACE || isPlacing() || m_pDoc == nullptr ||
        m_pDoc->getSelectCount() == 0 || m_pHost == nullptr)
        return false;
    // During a drag the handle is looked up at the press point, not under the moving cursor, so
    // the shape does not change when the cursor leaves the handle.
    CPoint at = m_ptAnchor;
    if (!m_bRubberBand) {
        POINT p;
        if (!m_pHost->getCursorPos(&p))
            return false;
        at = CPoint(p.x, p.y);
    }
    const int code = hitTestHandles(CKPoint(at.x, at.y), selectionPixelBox());
    // Dot grids show a cursor on the centre handle only, in line with OnLButtonDown, which starts
    // no drag from their other handles.
    if (m_pDoc->selectionHasType(CKGridDot::TYPE_GRID_DOT) && code != HANDLE_CENTRE)
        return false;
    int cursor = 0;
    // Codes that share a cursor multiply to 256, as 1 and 256 or 4 and 64 do. m_bRotateHandles
    // picks the set: code 4 gives 187 with it and 189 without. Any other code returns false and
    // leaves the cursor alone.
    switch (code) {
    case 16: cursor = m_bRotateHandles ? 186 : 139; break;
    case 1:
    case 256: cursor = m_bRotateHandles ? 187 : 188; break;
    case 4:
    case 64: cursor = m_bRotateHandles ? 187 : 189; break;
    case 8:
    case 32: cursor = m_bRotateHandles ? 192 : 190; break;
    case 2:
    case 128: cursor = m_bRotateHandles ? 193 : 191; break;
    default: return false;
    }
    m_pHost->setCursor(cursor);
    return true;
}

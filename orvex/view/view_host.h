// IKViewHost: what the main view (CKView) needs of the window it lives in.
// The program's view window implements it over a real window; the tests and
// the developers' tool use a stand-in of a given client size whose picture
// is an image in memory. Everything is in client pixels.
#pragma once

#include "platform/cstring.h"
#include "platform/int_geometry.h"
#include "platform/scroll_info.h"
#include "platform/types.h"

#include <vector>

class CDC;
class CKDoc;

// The state a context menu is shown with: the command ids enabled (every
// item when enableAll) and checked.
struct CKPopupState {
    std::vector<UINT> enabled;
    std::vector<UINT> checked;
    bool enableAll = false;
};

class IKViewHost {
public:
    virtual ~IKViewHost() = default;

    // The client rectangle (left and top 0).
    virtual void getClientRect(RECT* rect) const = 0;
    // A device context on the window's picture for drawing outside a paint
    // (XOR shapes, ruler marks); what is drawn shows when the handler
    // returns. Null when the window has no picture. Every DC taken is
    // handed back with releaseDC within the same message.
    virtual CDC* getDC() = 0;
    virtual void releaseDC(CDC* dc) = 0;
    // Marks the whole client area for a repaint (erasing first when asked).
    virtual void invalidate(bool erase) = 0;
    // Paints at once what is marked for a repaint.
    virtual void updateWindow() = 0;

    // Sets a scroll bar (SB_HORZ or SB_VERT); shows both bars for good.
    virtual void setScrollInfo(int bar, const SCROLLINFO& info, bool redraw) = 0;
    virtual void showScrollBars() = 0;

    // Window timers by id; setTimer answers the id, 0 when it failed.
    virtual UINT_PTR setTimer(UINT_PTR id, UINT elapseMs) = 0;
    virtual void killTimer(UINT_PTR id) = 0;

    // The cursor: a cursor resource of the program by id (0 for the arrow,
    // -1 for the system's wait cursor, -2 for none), and where it is in client pixels
    // (false when that cannot be read).
    virtual void setCursor(int resourceId) = 0;
    virtual bool getCursorPos(POINT* client) const = 0;
    // A screen position in client pixels (false when it cannot be mapped).
    virtual bool screenToClient(POINT* point) const = 0;
    // Whether Shift or Ctrl is held down now.
    virtual bool isShiftDown() const = 0;
    virtual bool isCtrlDown() const = 0;

    // The warning sound of MessageBeep (type as MessageBeep takes it).
    virtual void beep(UINT type) = 0;
    // A context menu of the program's menu resource `menuId`, sub-menu
    // `subMenu`, at a client position, its items enabled and checked as the
    // state says (the resource's items start grayed); answers the command
    // chosen (0 for none, -1 when the menu could not be shown), which the
    // caller runs.
    virtual int trackPopupMenu(UINT menuId, int subMenu, POINT client, const CKPopupState& state) = 0;
    // A pane of the main frame's status bar.
    virtual void setStatusText(int pane, const CString& text) = 0;
    // Refreshes the main frame's element attribute bar from the document's
    // selection.
    virtual void refreshAttributeBar(CKDoc* doc) = 0;
};

// CKListWnd as a window: the drop-down list of a history edit box. It is a
// borderless pop-up below the edit that mirrors the edit's CKListWnd (held by
// the dialog model's CKEditHistories): the model places it, and its paint
// draws the rows, the hot row, the frame and the size grip through CDC; a
// scroll bar sits along its right edge while the entries do not all fit.
//
// CKHistoryLists attaches one to every history edit of a dialog model's
// window: a double-click in the edit opens the list (the model's
// double-click), the walking keys move the hot row and put its entry into
// the edit (the model's key), Enter and Escape in the edit, the edit losing
// the focus, a right click in the list, the application being deactivated
// and the dialog moving (checked every 200 ms) close it; a click on a row
// takes that entry into the edit and closes the list.
#pragma once

#include "platform/dialog_model.h"

#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>

class CImageDC;
class CKEditHistories;
class CKListWnd;
class wxScrollBar;
class wxTextCtrl;

class CKListWndWindow : public wxPopupWindow {
public:
    // `page` is the model that holds the edit `id`; `showModel` shows the
    // dialog's controls again after the model changed them.
    CKListWndWindow(wxTextCtrl* edit, CKEditHistories* histories, platform::CDialogModel* page, int id,
                    std::function<void()> showModel);
    ~CKListWndWindow() override;

    // The list model of the edit (null before it first opened).
    CKListWnd* list() const;
    // Opens the list below the edit, as a double-click in the edit does.
    void openFromEdit();
    // A key in the edit (a virtual-key code); true when the list used it.
    bool editKey(int vkey);
    // Shows, places or hides the window as the list model says.
    void sync();
    // Draws the window (frame included) into a picture of its size.
    void paintInto(CImageDC& dc) const;
    // A left button press at a point of the window, as the mouse gives it.
    void leftDown(int x, int y);
    // The 200 ms check: closes the list when the dialog moved.
    void checkParent();
    // How a click waits (100 ms) before the list closes; tests replace it.
    std::function<void(int ms)> m_wait;

private:
    void onPaint(wxPaintEvent& event);
    void onEditDoubleClick(wxMouseEvent& event);
    void onEditKey(wxKeyEvent& event);
    void onEditKillFocus(wxFocusEvent& event);
    void onActivateApp(wxActivateEvent& event);
    void onScroll(wxScrollEvent& event);
    void placeScrollBar();
    RECT parentRect() const;
    // Window coordinates to the list's client coordinates (inside the frame).
    int clientX(int x) const;
    int clientY(int y) const;

    wxWeakRef<wxTextCtrl> m_pEdit;
    CKEditHistories* m_pHistories;
    platform::CDialogModel* m_pPage;
    int m_iId;
    std::function<void()> m_showModel;
    wxScrollBar* m_pScrollBar = nullptr;
    wxTimer m_timer;
    // While the user drags the sizing corner: the press point on screen and
    // the window's size then.
    bool m_bSizing = false;
    wxPoint m_sizeStart;
    wxSize m_sizeAtStart;
};

class CKHistoryLists {
public:
    // Every edit under root whose model is an edit-history owner gets a
    // drop-down. `showModel` shows the dialog's controls again.
    CKHistoryLists(wxWindow* root, platform::CDialogModel* model, std::function<void()> showModel);
    // The drop-downs go; the edits forget them.
    ~CKHistoryLists();
    CKHistoryLists(const CKHistoryLists&) = delete;
    CKHistoryLists& operator=(const CKHistoryLists&) = delete;

    // The drop-down of an edit; null when the edit has none.
    CKListWndWindow* find(int id) const;

private:
    std::map<int, wxWeakRef<CKListWndWindow>> m_Lists;
};

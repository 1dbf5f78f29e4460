// The drop-down list window of the history edit boxes (see list_wnd_window.h).
#include "orvex/controls/ui/list_wnd_window.h"

#include "orvex/controls/control_text.h"
#include "orvex/controls/edit_history.h"
#include "orvex/controls/list_wnd.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/scroll_info.h"
#include "platform/ui/wx_support.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

// The walking keys and the keys that close the list, as virtual-key codes;
// 0 for any other key.
int virtualKey(int wxKey)
{
    // A 0 makes editKey refuse the key, which then goes on to the edit as usual. Of the keypad
    // keys, Enter alone is mapped.
    switch (wxKey) {
    case WXK_UP: return VK_UP;
    case WXK_DOWN: return VK_DOWN;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_HOME: return VK_HOME;
    case WXK_END: return VK_END;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    default: return 0;
    }
}

// Right and bottom are exclusive: position 10, 20 with size 100 by 50 becomes 10, 20, 110, 70.
RECT toRect(const wxRect& r)
{
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

// The popup is a view: the rows, hot row, scroll position and shown state belong to a CKListWnd
// that list() finds through the histories. Handlers change that object or the page model and then
// call sync, which shows, places or hides the window to match. The constructor also binds handlers
// on the edit and the application, which the destructor takes off again.
CKListWndWindow::CKListWndWindow(wxTextCtrl* edit, CKEditHistories* histories, platform::CDialogModel* page, int id,
                                 std::function<void()> showModel)
    : wxPopupWindow(wxGetTopLevelParent(edit), wxBORDER_NONE), m_pEdit(edit), m_pHistories(histories),
      m_pPage(page), m_iId(id), m_showModel(std::move(showModel)), m_timer(this, CKListWnd::TIMER_ID)
{
    // This blocks the thread, so callers draw with Update before they wait.
    m_wait = [](int ms) { wxMilliSleep(static_cast<unsigned long>(ms)); };
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pScrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_pScrollBar->Hide();
    Bind(wxEVT_PAINT, &CKListWndWindow::onPaint, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_LINEUP, &CKListWndWindow::onScroll, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_LINEDOWN, &CKListWndWindow::onScroll, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_PAGEUP, &CKListWndWindow::onScroll, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, &CKListWndWindow::onScroll, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, &CKListWndWindow::onScroll, this);
    m_pScrollBar->Bind(wxEVT_SCROLL_THUMBRELEASE, &CKListWndWindow::onScroll, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { checkParent(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        CKListWnd* l = list();
        if (l == nullptr)
            return;
        if (m_bSizing) {
            // The user drags the sizing corner: the list takes the new
            // size, not below its smallest, and keeps it for next time.
            const wxPoint now = ClientToScreen(e.GetPosition());
            const SIZE least = l->getMinTrackSize();
            // The upper-left corner stays put and the size follows the pointer: from 200 by 120, a
            // drag 30 right and 10 up gives 230 by 110, unless the minimum is larger.
            const int w = std::max<int>(least.cx, m_sizeAtStart.x + now.x - m_sizeStart.x);
            const int h = std::max<int>(least.cy, m_sizeAtStart.y + now.y - m_sizeStart.y);
            const wxPoint at = GetScreenPosition();
            l->userSized(RECT{at.x, at.y, at.x + w, at.y + h});
            // userSized changes the list object; sync carries the new size over to the window and
            // its scroll bar.
            sync();
            return;
        }
        // The sizing corner counts only while the scroll bar is visible; leftDown applies the same
        // test.
        const bool corner = l->isScrollBarVisible() && l->isSizingCorner(clientX(e.GetX()), clientY(e.GetY()));
        SetCursor(wxCursor(corner ? wxCURSOR_SIZENWSE : wxCURSOR_ARROW));
        const int before = l->getHotRow();
        l->mouseMove(clientX(e.GetX()), clientY(e.GetY()));
        // Repainting just on a change of hot row spares a redraw for every mouse move.
        if (l->getHotRow() != before)
            Refresh(false);
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { leftDown(e.GetX(), e.GetY()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (!m_bSizing)
            return;
        m_bSizing = false;
        if (HasCapture())
            ReleaseMouse();
    });
    // The capture is already gone here, so there is nothing to release and only the flag is
    // cleared.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bSizing = false; });
    // A right click closes the list without choosing a row.
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
        m_pHistories->closeList(m_iId);
        sync();
    });

    // The edit: a double-click opens the list, the walking keys walk it,
    // Enter and Escape close it, and so does the edit losing the focus.
    edit->Bind(wxEVT_LEFT_DCLICK, &CKListWndWindow::onEditDoubleClick, this);
    // The char hook comes before the edit's normal key handling, so editKey can take an arrow key
    // before it moves the caret.
    edit->Bind(wxEVT_CHAR_HOOK, &CKListWndWindow::onEditKey, this);
    edit->Bind(wxEVT_KILL_FOCUS, &CKListWndWindow::onEditKillFocus, this);
    wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CKListWndWindow::onActivateApp, this);
}

CKListWndWindow::~CKListWndWindow()
{
    wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CKListWndWindow::onActivateApp, this);
    if (m_pEdit != nullptr) {
        m_pEdit->Unbind(wxEVT_LEFT_DCLICK, &CKListWndWindow::onEditDoubleClick, this);
        m_pEdit->Unbind(wxEVT_CHAR_HOOK, &CKListWndWindow::onEditKey, this);
        m_pEdit->Unbind(wxEVT_KILL_FOCUS, &CKListWndWindow::onEditKillFocus, this);
    }
    m_timer.Stop();
    // wxWidgets does not allow a window to be destroyed while it holds the mouse, as it does
    // during a sizing drag.
    if (HasCapture())
        ReleaseMouse();
}

void CKListWndWindow::onEditDoubleClick(wxMouseEvent& e)
{
    // Skipped so that the edit still gives the double click its own effect, such as selecting a
    // word.
    e.Skip();
    openFromEdit();
}

void CKListWndWindow::onEditKey(wxKeyEvent& e)
{
    if (!editKey(virtualKey(e.GetKeyCode())))
        e.Skip();
}

void CKListWndWindow::onEditKillFocus(wxFocusEvent& e)
{
    e.Skip();
    m_pHistories->closeList(m_iId);
    sync();
}

void CKListWndWindow::onActivateApp(wxActivateEvent& e)
{
    e.Skip();
    // Activation is ignored; closing applies when the application goes to the background.
    if (e.GetActive())
        return;
    m_pHistories->closeList(m_iId);
    sync();
}

CKListWnd* CKListWndWindow::list() const
{
    // Can be null, and is looked up on each use, so callers test it before they touch the list.
    return m_pHistories->findList(m_iId);
}

RECT CKListWndWindow::parentRect() const
{
    if (m_pEdit == nullptr || m_pEdit->GetParent() == nullptr)
        return RECT{0, 0, 0, 0};
    return toRect(m_pEdit->GetParent()->GetScreenRect());
}

// Mouse positions count from the window's edge, the list's from inside its border: with a border
// of 1, window x 10 is list x 9. clientY does the same for y.
int CKListWndWindow::clientX(int x) const
{
    const CKListWnd* l = list();
    return x - (l != nullptr ? l->m_Metrics.border : 0);
}

int CKListWndWindow::clientY(int y) const
{
    const CKListWnd* l = list();
    return y - (l != nullptr ? l->m_Metrics.border : 0);
}

void CKListWndWindow::openFromEdit()
{
    if (m_pEdit == nullptr)
        return;
    // The model decides whether there is anything to show; the window puts
    // the list at the edit's lower-left corner, watching the edit's parent.
    m_pPage->doubleClick(m_iId, -1);
    // Fetched after doubleClick, because that call is where the model may show the list. The -1
    // passed there means no row, as an edit has none.
    CKListWnd* l = list();
    if (l != nullptr && l->isShown()) {
        const RECT parent = parentRect();
        m_pHistories->setParentRect(parent);
        l->open(toRect(m_pEdit->GetScreenRect()), parent);
    }
    // Runs in both cases, so a list the model chose not to show leaves the window hidden.
    sync();
}

bool CKListWndWindow::editKey(int vkey)
{
    // True means the key was used up. With the list closed, the walking keys stay with the edit.
    if (vkey == 0 || !m_pHistories->isListShown(m_iId))
        return false;
    if (vkey == VK_RETURN || vkey == VK_ESCAPE) {
        // The list closes and the key goes on to the dialog.
        m_pHistories->closeList(m_iId);
        sync();
        // The result is false although the list was closed, so onEditKey skips the event.
        return false;
    }
    CKListWnd* l = list();
    // A short list scrolls one row a step, each step drawn.
    if (l != nullptr)
        l->onScrollStep = [this] {
            placeScrollBar();
            Refresh(false);
            // Draws at once; a queued repaint would wait until the whole key had been handled, and
            // the steps between would not be seen.
            Update();
            m_wait(10);
        };
    m_pPage->key(m_iId, vkey);
    // The callback is in place for this key alone, so scrolling by the bar does not pause at each
    // row.
    if (l != nullptr)
        l->onScrollStep = nullptr;
    // The callback is optional, and calling an empty std::function throws.
    if (m_showModel)
        m_showModel();
    sync();
    return true;
}

void CKListWndWindow::leftDown(int x, int y)
{
    CKListWnd* l = list();
    if (l == nullptr || !l->isShown())
        return;
    const int cx = clientX(x), cy = clientY(y);
    // Tested before the rows, so a press on the corner starts sizing and chooses nothing.
    if (l->isScrollBarVisible() && l->isSizingCorner(cx, cy)) {
        // The size now is kept; dragging changes it.
        const wxRect r = GetScreenRect();
        l->userSized(toRect(r));
        m_bSizing = true;
        // Kept in screen coordinates together with the starting size; the motion handler adds the
        // pointer's travel to that size.
        m_sizeStart = ClientToScreen(wxPoint(x, y));
        m_sizeAtStart = r.GetSize();
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    const int row = l->rowAt(cx, cy);
    // A press that hits no row leaves the list open and unchanged.
    if (row < 0)
        return;
    // The row shows as hot before the list goes.
    l->mouseMove(cx, cy);
    l->scrollHotIntoView();
    placeScrollBar();
    Refresh(false);
    // The wait below blocks event handling, so without an immediate draw the hot row would not
    // appear before the click is carried out.
    Update();
    m_wait(100);
    historyListClick(*m_pHistories, *m_pPage, m_iId, row);
    if (m_showModel)
        m_showModel();
    // Brings the window into line with whatever the click did to the list, hiding it if the list
    // has closed.
    sync();
}

void CKListWndWindow::checkParent()
{
    CKListWnd* l = list();
    if (l == nullptr || !l->isShown()) {
        // With no list shown, sync stops this timer and hides the window.
        sync();
        return;
    }
    // The list is given the parent's present rectangle on each tick and may change in response, so
    // sync follows.
    l->timer(parentRect());
    sync();
}

void CKListWndWindow::placeScrollBar()
{
    const CKListWnd* l = list();
    if (l == nullptr || !l->isScrollBarVisible()) {
        m_pScrollBar->Hide();
        return;
    }
    // Along the right edge, from one pixel above the client area down to
    // the sizing corner.
    const ListWndMetrics& m = l->m_Metrics;
    // With a border of 1, a client width of 200 and a bar width of 17, x is 184 and the bar ends
    // at 201, flush with the client area's right edge.
    const int x = m.border + l->getClientWidth() - m.vScrollWidth;
    // The added 1 makes up for starting a pixel higher: a client height of 150 less 17 plus 1 is
    // 134, so the bar runs from 0 to 134 with the same border.
    const int h = std::max(1, l->getClientHeight() - m.hScrollHeight + 1);
    m_pScrollBar->SetSize(x, m.border - 1, m.vScrollWidth, h);
    // Thumb and page are at least 1 even when no whole row fits.
    m_pScrollBar->SetScrollbar(l->getFirstRow(), std::max(1, l->getVisibleRows()), l->getCount(),
                               std::max(1, l->getVisibleRows()));
    m_pScrollBar->Show();
}

// Shows, hides and places the popup and starts its timer. It can be called after any change, since
// the IsShown and IsRunning tests make repeated calls harmless.
void CKListWndWindow::sync()
{
    const CKListWnd* l = list();
    if (l == nullptr || !l->isShown()) {
        if (m_timer.IsRunning())
            m_timer.Stop();
        if (IsShown())
            Hide();
        return;
    }
    const RECT r = l->getWindowRect();
    // Size and scroll bar are set before Show, so the window does not appear first at its old
    // place.
    SetSize(r.left, r.top, std::max<int>(1, r.right - r.left), std::max<int>(1, r.bottom - r.top));
    placeScrollBar();
    if (!IsShown())
        Show();
    // A running timer is left alone, because starting it again would restart its interval and
    // frequent calls could keep putting off the next check.
    if (!m_timer.IsRunning())
        m_timer.Start(static_cast<int>(CKListWnd::TIMER_MS));
    Refresh(false);
}

void CKListWndWindow::onScroll(wxScrollEvent& e)
{
    CKListWnd* l = list();
    if (l == nullptr)
        return;
    const wxEventType type = e.GetEventType();
    // The wx event types become SB_ codes for the list; thumb track and thumb release both end in
    // SB_THUMBTRACK with the bar's position.
    if (type == wxEVT_SCROLL_LINEUP)
        l->scroll(SB_LINEUP);
    else if (type == wxEVT_SCROLL_LINEDOWN)
        l->scroll(SB_LINEDOWN);
    else if (type == wxEVT_SCROLL_PAGEUP)
        l->scroll(SB_PAGEUP);
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        l->scroll(SB_PAGEDOWN);
    else
        l->scroll(SB_THUMBTRACK, e.GetPosition());
    // The bar is set again from the list, which decides the first row, so the two agree after the
    // scroll.
    placeScrollBar();
    Refresh(false);
}

void CKListWndWindow::paintInto(CImageDC& dc) const
{
    const CKListWnd* l = list();
    if (l == nullptr)
        return;
    // The font object must outlive the paint call, which works with the handle it gives out.
    const ControlFont font(defaultGuiLogFont());
    l->paint(dc, font.get(), ListColours{});
}

void CKListWndWindow::onPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // Drawn off screen and copied in one go, so no half-painted list is seen.
    CImageDC picture(size.x, size.y);
    paintInto(picture);
    dc.DrawBitmap(platform::ui::imageBitmap(picture), 0, 0);
}

// ------------------------------------------------------------ attaching

CKHistoryLists::CKHistoryLists(wxWindow* root, platform::CDialogModel* model, std::function<void()> showModel)
{
    if (root == nullptr || model == nullptr)
        return;
    for (const platform::ModelControl* c : model->allControls()) {
        if (c->kind != platform::ControlKind::Edit)
            continue;
        platform::CDialogModel* owner = nullptr;
        // The lookup also reports which model holds the edit. That owner, not the model passed in,
        // supplies the histories and receives the window's double clicks and keys.
        model->findAnyControl(c->id, &owner);
        auto* historyOwner = dynamic_cast<IKEditHistoryOwner*>(owner);
        CKEditHistories* histories = historyOwner != nullptr ? historyOwner->getHistories() : nullptr;
        auto* edit = dynamic_cast<wxTextCtrl*>(root->FindWindow(platform::ui::toWxId(static_cast<UINT>(c->id))));
        // Whether the edit keeps a history the model says when it opens.
        if (histories == nullptr || edit == nullptr)
            continue;
        m_Lists[c->id] = new CKListWndWindow(edit, histories, owner, c->id, showModel);
    }
}

CKHistoryLists::~CKHistoryLists()
{
    // The popups are children of the top-level window, so they are destroyed here explicitly to go
    // with this object and not linger until that window closes.
    for (auto& [id, window] : m_Lists)
        if (window != nullptr)
            window->Destroy();
}

CKListWndWindow* CKHistoryLists::find(int id) const
{
    auto it = m_Lists.find(id);
    // Null means either that the id has no popup or that its entry no longer points to a window.
    return it == m_Lists.end() ? nullptr : it->second.get();
}

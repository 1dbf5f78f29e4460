// CKViewCtrlWnd: the preview control's window over wx.
#include "orvex/view/ui/view_ctrl_wnd.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "orvex/controls/ui/window_support.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"

CKViewCtrlWnd::CKViewCtrlWnd()
{
    m_ctrl.setHost(this);
}

CKViewCtrlWnd::~CKViewCtrlWnd()
{
    m_ctrl.setHost(nullptr);
}

BOOL CKViewCtrlWnd::createOver(CWnd* parent, int placeholderId)
{
    CWnd* placeholder = parent != nullptr ? parent->GetDlgItem(placeholderId) : nullptr;
    if (placeholder == nullptr)
        return FALSE;
    CRect rect;
    placeholder->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    return Create(nullptr, L"", CKViewCtrl::WINDOW_STYLE, rect, parent, static_cast<UINT>(placeholderId));
}

BOOL CKViewCtrlWnd::Create(LPCTSTR /*className*/, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                           UINT id)
{
    if (m_pWx != nullptr || parent == nullptr || parent->GetWx() == nullptr)
        return FALSE;
    auto* panel = new wxPanel(parent->GetWx(), wxID_ANY, wxPoint(rect.left, rect.top),
                              wxSize(rect.right - rect.left, rect.bottom - rect.top),
                              wxWANTS_CHARS | wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE);
    panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (windowName != nullptr)
        panel->SetName(wxString(windowName));
    AttachWx(panel, true);
    m_dwStyle = style;
    SetDlgCtrlID(static_cast<int>(id));

    panel->Bind(wxEVT_PAINT, [this, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        paintPicture();
        if (m_pPicture && m_pPicture->IsValid())
            dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
    });
    panel->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    panel->Bind(wxEVT_MOUSEWHEEL, [this, panel](wxMouseEvent& e) {
        const wxPoint screen = panel->ClientToScreen(e.GetPosition());
        m_ctrl.onMouseWheel(0, static_cast<short>(e.GetWheelRotation() >= 0 ? 120 : -120), POINT{screen.x, screen.y});
    });
    auto scroll = [this](wxScrollWinEvent& e, UINT code) {
        const UINT pos = static_cast<UINT>(e.GetPosition());
        if (e.GetOrientation() == wxHORIZONTAL)
            m_ctrl.onHScroll(code, pos);
        else
            m_ctrl.onVScroll(code, pos);
    };
    panel->Bind(wxEVT_SCROLLWIN_LINEUP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_LINEUP); });
    panel->Bind(wxEVT_SCROLLWIN_LINEDOWN, [scroll](wxScrollWinEvent& e) { scroll(e, SB_LINEDOWN); });
    panel->Bind(wxEVT_SCROLLWIN_PAGEUP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_PAGEUP); });
    panel->Bind(wxEVT_SCROLLWIN_PAGEDOWN, [scroll](wxScrollWinEvent& e) { scroll(e, SB_PAGEDOWN); });
    panel->Bind(wxEVT_SCROLLWIN_TOP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_TOP); });
    panel->Bind(wxEVT_SCROLLWIN_BOTTOM, [scroll](wxScrollWinEvent& e) { scroll(e, SB_BOTTOM); });
    panel->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [scroll](wxScrollWinEvent& e) { scroll(e, SB_THUMBPOSITION); });
    auto mouse = [this, panel](const wxEventTypeTag<wxMouseEvent>& type, void (CKViewCtrl::*handler)(UINT, CPoint)) {
        panel->Bind(type, [this, handler](wxMouseEvent& e) {
            const wxPoint p = e.GetPosition();
            m_ptMouse = POINT{p.x, p.y};
            m_bMouseKnown = true;
            (m_ctrl.*handler)(wxMouseFlags(e), CPoint(p.x, p.y));
            if (!m_ctrl.onSetCursor(HTCLIENT))
                setCursor(0);
            e.Skip();
        });
    };
    panel->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        m_bMouseKnown = false;
        e.Skip();
    });
    mouse(wxEVT_LEFT_DOWN, &CKViewCtrl::onLButtonDown);
    mouse(wxEVT_LEFT_UP, &CKViewCtrl::onLButtonUp);
    mouse(wxEVT_MOTION, &CKViewCtrl::onMouseMove);
    m_ctrl.onCreate();
    if ((style & WS_VISIBLE) != 0)
        panel->Show();
    return TRUE;
}

void CKViewCtrlWnd::paintPicture()
{
    RECT client;
    getClientRect(&client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    if (!m_pPicture || m_pPicture->GetWidth() != client.right || m_pPicture->GetHeight() != client.bottom) {
        m_pPicture = std::make_unique<CImageDC>(client.right, client.bottom, 0xFFFFFF);
        m_pPicture->setRecording(false);
        m_pPicture->SetAntialias(false);
    }
    if (m_pPicture->IsValid())
        m_ctrl.onPaint(m_pPicture.get());
}

void CKViewCtrlWnd::showPicture()
{
    if (m_pWx == nullptr || !m_pPicture || !m_pPicture->IsValid())
        return;
    wxClientDC dc(m_pWx);
    dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
}

void CKViewCtrlWnd::OnTimer(UINT_PTR id)
{
    m_ctrl.onTimer(id);
    CWnd::OnTimer(id);
}

void CKViewCtrlWnd::getClientRect(RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    if (m_pWx == nullptr)
        return;
    const wxSize size = m_pWx->GetClientSize();
    *rect = RECT{0, 0, size.x, size.y};
}

CDC* CKViewCtrlWnd::getDC()
{
    if (!m_pPicture)
        paintPicture();
    return m_pPicture && m_pPicture->IsValid() ? m_pPicture.get() : nullptr;
}

void CKViewCtrlWnd::releaseDC(CDC* dc)
{
    if (dc == m_pPicture.get())
        showPicture();
}

void CKViewCtrlWnd::invalidate(bool /*erase*/)
{
    if (m_pWx != nullptr)
        m_pWx->Refresh(false);
}

void CKViewCtrlWnd::updateWindow()
{
    if (m_pWx != nullptr)
        m_pWx->Update();
}

void CKViewCtrlWnd::setScrollInfo(int bar, const SCROLLINFO& info, bool redraw)
{
    if (m_pWx == nullptr)
        return;
    m_pWx->SetScrollbar(bar == SB_VERT ? wxVERTICAL : wxHORIZONTAL, info.nPos - info.nMin,
                        static_cast<int>(info.nPage), info.nMax - info.nMin + 1, redraw);
}

void CKViewCtrlWnd::showScrollBars()
{
    if (m_pWx == nullptr)
        return;
    m_pWx->SetScrollbar(wxHORIZONTAL, 0, 1, 101);
    m_pWx->SetScrollbar(wxVERTICAL, 0, 1, 101);
}

UINT_PTR CKViewCtrlWnd::setTimer(UINT_PTR id, UINT elapseMs)
{
    return SetTimer(id, elapseMs);
}

void CKViewCtrlWnd::killTimer(UINT_PTR id)
{
    KillTimer(id);
}

void CKViewCtrlWnd::setCursor(int resourceId)
{
    if (m_pWx != nullptr)
        m_pWx->SetCursor(programCursor(resourceId));
}

bool CKViewCtrlWnd::getCursorPos(POINT* client) const
{
    if (m_pWx == nullptr)
        return false;
    if (m_bMouseKnown) {
        *client = m_ptMouse;
        return true;
    }
    const wxPoint p = m_pWx->ScreenToClient(wxGetMousePosition());
    *client = POINT{p.x, p.y};
    return true;
}

bool CKViewCtrlWnd::screenToClient(POINT* point) const
{
    if (m_pWx == nullptr)
        return false;
    const wxPoint p = m_pWx->ScreenToClient(wxPoint(point->x, point->y));
    *point = POINT{p.x, p.y};
    return true;
}

bool CKViewCtrlWnd::isShiftDown() const
{
    return wxGetKeyState(WXK_SHIFT);
}

bool CKViewCtrlWnd::isCtrlDown() const
{
    return wxGetKeyState(WXK_CONTROL);
}

void CKViewCtrlWnd::beep(UINT /*type*/)
{
    wxBell();
}

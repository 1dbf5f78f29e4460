// CKViewCtrlWnd: the preview control's window over wx.
#include "orvex/view/ui/view_ctrl_wnd.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "orvex/controls/ui/window_support.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"

// Puts a CKViewCtrl into a wx panel. createOver takes the rectangle of a placeholder, Create
// builds the panel there, and the bound handlers turn wx events into Win32-style arguments for the
// control. For painting, the control draws into an off-screen picture, which the paint handler
// copies to the panel.
CKViewCtrlWnd::CKViewCtrlWnd() : CKWxViewHost(this)
{
    m_ctrl.setHost(this);
}

CKViewCtrlWnd::~CKViewCtrlWnd()
{
    // The control is a member and outlives this body, so it is detached first and cannot call back
    // into a window being destroyed.
    m_ctrl.setHost(nullptr);
}

BOOL CKViewCtrlWnd::createOver(CWnd* parent, int placeholderId)
{
    CWnd* placeholder = parent != nullptr ? parent->GetDlgItem(placeholderId) : nullptr;
    if (placeholder == nullptr)
        return FALSE;
    CRect rect;
    placeholder->GetWindowRect(&rect);
    // GetWindowRect answers in screen coordinates but Create expects the parent's client ones:
    // with the client origin at (300, 200), a placeholder at (310, 220) becomes (10, 20).
    parent->ScreenToClient(&rect);
    return Create(nullptr, L"", CKViewCtrl::WINDOW_STYLE, rect, parent, static_cast<UINT>(placeholderId));
}

BOOL CKViewCtrlWnd::Create(LPCTSTR /*className*/, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                           UINT id)
{
    // A second Create on the same object is refused, as is a parent that has no wx window yet.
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

    BindWx(panel, wxEVT_PAINT, [this, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        paintPicture();
        if (m_pPicture && m_pPicture->IsValid())
            dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
    });
    panel->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    BindWx(panel, wxEVT_MOUSEWHEEL, [this, panel](wxMouseEvent& e) {
        const wxPoint screen = panel->ClientToScreen(e.GetPosition());
        // Only the direction of the turn counts: a rotation of 30 is passed as 120 and -240 as
        // -120, so each event is one notch.
        m_ctrl.onMouseWheel(0, static_cast<short>(e.GetWheelRotation() >= 0 ? 120 : -120), POINT{screen.x, screen.y});
    });
    auto scroll = [this](wxScrollWinEvent& e, UINT code) {
        const UINT pos = static_cast<UINT>(e.GetPosition());
        if (e.GetOrientation() == wxHORIZONTAL)
            m_ctrl.onHScroll(code, pos);
        else
            m_ctrl.onVScroll(code, pos);
    };
    bindWindowScrolls(*this, panel, scroll, false);
    auto mouse = [this, panel](const wxEventTypeTag<wxMouseEvent>& type, void (CKViewCtrl::*handler)(UINT, CPoint)) {
        BindWx(panel, type, [this, handler](wxMouseEvent& e) {
            const wxPoint p = e.GetPosition();
            m_ptMouse = POINT{p.x, p.y};
            m_bMouseKnown = true;
            (m_ctrl.*handler)(wxMouseFlags(e), CPoint(p.x, p.y));
            if (!m_ctrl.onSetCursor(HTCLIENT))
                setCursor(0);
            e.Skip();
        });
    };
    BindWx(panel, wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        // The stored position is stale once the pointer has left, so it is marked unknown until
        // the next mouse event.
        m_bMouseKnown = false;
        e.Skip();
    });
    mouse(wxEVT_LEFT_DOWN, &CKViewCtrl::onLButtonDown);
    mouse(wxEVT_LEFT_UP, &CKViewCtrl::onLButtonUp);
    mouse(wxEVT_MOTION, &CKViewCtrl::onMouseMove);
    // Called after the panel is attached and its handlers are bound, so that requests the control
    // makes of its host find a window.
    m_ctrl.onCreate();
    if ((style & WS_VISIBLE) != 0)
        panel->Show();
    return TRUE;
}

void CKViewCtrlWnd::OnTimer(UINT_PTR id)
{
    m_ctrl.onTimer(id);
    CWnd::OnTimer(id);
}

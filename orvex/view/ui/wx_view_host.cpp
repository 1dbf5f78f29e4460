// CKWxViewHost: the window side of a view over wx.
#include "orvex/view/ui/wx_view_host.h"

#include <wx/dcclient.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "orvex/controls/ui/window_support.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/ui/window.h"

CKWxViewHost::CKWxViewHost(CWnd* window) : m_pHostWindow(window)
{
}

CKWxViewHost::~CKWxViewHost() = default;

// The picture is kept between calls and replaced only when its size no longer matches, so going
// from 800x600 to 801x600 makes a new one. The view is painted into it on every call, new or not.
// While the client area is empty the old picture stays as it was.
void CKWxViewHost::paintPicture()
{
    RECT client;
    getClientRect(&client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return;
    if (!m_pPicture || m_pPicture->GetWidth() != width || m_pPicture->GetHeight() != height) {
        m_pPicture = std::make_unique<CImageDC>(width, height, 0xFFFFFF);
        m_pPicture->setRecording(false);
        m_pPicture->SetAntialias(false);
    }
    if (m_pPicture->IsValid())
        paintView(m_pPicture.get());
}

// Draws straight to the window, outside a paint event, so changes appear without waiting for a
// repaint.
void CKWxViewHost::showPicture()
{
    wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr || !m_pPicture || !m_pPicture->IsValid())
        return;
    wxClientDC dc(wx);
    dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
}

// The rectangle is zeroed first, so a caller sees an empty area while there is no wx window. Left
// and top are 0, which lets paintPicture take right and bottom as width and height.
void CKWxViewHost::getClientRect(RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    const wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr)
        return;
    const wxSize size = wx->GetClientSize();
    *rect = RECT{0, 0, size.x, size.y};
}

// An existing picture is handed out as it is, with no repaint and no size check. The host keeps
// ownership, so callers give the pointer back through releaseDC, which puts the changes on the
// window, and must not delete it.
CDC* CKWxViewHost::getDC()
{
    if (!m_pPicture)
        paintPicture();
    return m_pPicture && m_pPicture->IsValid() ? m_pPicture.get() : nullptr;
}

void CKWxViewHost::releaseDC(CDC* dc)
{
    if (dc == m_pPicture.get())
        showPicture();
}

void CKWxViewHost::invalidate(bool /*erase*/)
{
    // This only queues a repaint; updateWindow carries out a queued one at once.
    if (wxWindow* wx = m_pHostWindow->GetWx())
        wx->Refresh(false);
}

void CKWxViewHost::updateWindow()
{
    if (wxWindow* wx = m_pHostWindow->GetWx())
        wx->Update();
}

void CKWxViewHost::setScrollInfo(int bar, const SCROLLINFO& info, bool redraw)
{
    wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr)
        return;
    const int orientation = bar == SB_VERT ? wxVERTICAL : wxHORIZONTAL;
    // nMax is inclusive while wx counts positions from 0, so 0 to 100 becomes a range of 101 and
    // nMin is taken off the position.
    const int range = info.nMax - info.nMin + 1;
    wx->SetScrollbar(orientation, info.nPos - info.nMin, static_cast<int>(info.nPage), range, redraw);
}

void CKWxViewHost::showScrollBars()
{
    wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr)
        return;
    // Position 0, thumb 1 and range 101 are what setScrollInfo would pass for
    // CKView::initialScrollInfo.
    wx->SetScrollbar(wxHORIZONTAL, 0, 1, 101);
    wx->SetScrollbar(wxVERTICAL, 0, 1, 101);
}

UINT_PTR CKWxViewHost::setTimer(UINT_PTR id, UINT elapseMs)
{
    return m_pHostWindow->SetTimer(id, elapseMs);
}

void CKWxViewHost::killTimer(UINT_PTR id)
{
    m_pHostWindow->KillTimer(id);
}

void CKWxViewHost::setCursor(int resourceId)
{
    if (wxWindow* wx = m_pHostWindow->GetWx())
        wx->SetCursor(programCursor(resourceId));
}

// On false the caller's point is left untouched, so the result must be checked before the point is
// used.
bool CKWxViewHost::getCursorPos(POINT* client) const
{
    const wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr)
        return false;
    // Within a mouse message the cursor is where the message says.
    if (m_bMouseKnown) {
        *client = m_ptMouse;
        return true;
    }
    const wxPoint p = wx->ScreenToClient(wxGetMousePosition());
    *client = POINT{p.x, p.y};
    return true;
}

// Converts in place; without a wx window the point keeps its screen coordinates and the result is
// false.
bool CKWxViewHost::screenToClient(POINT* point) const
{
    const wxWindow* wx = m_pHostWindow->GetWx();
    if (wx == nullptr)
        return false;
    const wxPoint p = wx->ScreenToClient(wxPoint(point->x, point->y));
    *point = POINT{p.x, p.y};
    return true;
}

bool CKWxViewHost::isShiftDown() const
{
    return wxGetKeyState(WXK_SHIFT);
}

bool CKWxViewHost::isCtrlDown() const
{
    return wxGetKeyState(WXK_CONTROL);
}

void CKWxViewHost::beep(UINT /*type*/)
{
    wxBell();
}

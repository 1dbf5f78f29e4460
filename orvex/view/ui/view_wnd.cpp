// CKViewWnd: the main view's window over wx.
#include "orvex/view/ui/view_wnd.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstring>

#include "orvex/app/ui/app.h"
#include "orvex/document/document.h"
#include "platform/dc_cairo.h"

IMPLEMENT_DYNCREATE(CKViewWnd, CView)

namespace {

// The picture's pixels as a wx bitmap.
wxBitmap toBitmap(CImageDC& picture)
{
    const int width = picture.GetWidth(), height = picture.GetHeight();
    wxImage image(width, height, false);
    int stride = 0;
    const unsigned char* rows = picture.GetPixelRows(stride);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height && rows != nullptr; ++y) {
        const unsigned char* row = rows + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof word);
            *rgb++ = static_cast<unsigned char>(word >> 16);
            *rgb++ = static_cast<unsigned char>(word >> 8);
            *rgb++ = static_cast<unsigned char>(word);
        }
    }
    return wxBitmap(image);
}

}  // namespace

CKViewWnd::CKViewWnd() = default;

CKViewWnd::~CKViewWnd()
{
    // The view unsubscribes and lets go of this window before it goes.
    m_pView.reset();
}

BOOL CKViewWnd::Create(CFrameWnd* frame, CCreateContext* context)
{
    if (frame == nullptr || frame->GetWx() == nullptr)
        return FALSE;
    auto* panel = new wxPanel(frame->GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxWANTS_CHARS | wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE);
    panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    auto* sizer = frame->GetWx()->GetSizer();
    if (sizer == nullptr) {
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->GetWx()->SetSizer(sizer);
    }
    sizer->Add(panel, 1, wxEXPAND);
    AttachWx(panel, true);
    m_dwStyle = WS_CHILD | WS_VISIBLE;
    if (context != nullptr && context->m_pCurrentDoc != nullptr) {
        m_pDocument = context->m_pCurrentDoc;
        m_pDocument->AddView(this);
    }
    CKApp* app = getApp();
    m_pView = std::make_unique<CKView>(this, dynamic_cast<CKDoc*>(m_pDocument),
                                       app != nullptr ? app->getSetting() : nullptr, app);

    panel->Bind(wxEVT_PAINT, [this, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        paintPicture();
        if (m_pPicture && m_pPicture->IsValid())
            dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
    });
    // The paint covers every pixel: nothing is erased first.
    panel->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    panel->Bind(wxEVT_SIZE, [panel](wxSizeEvent& e) {
        panel->Refresh(false);
        e.Skip();
    });
    panel->Bind(wxEVT_MOUSEWHEEL, [this, panel](wxMouseEvent& e) {
        const wxPoint screen = panel->ClientToScreen(e.GetPosition());
        const int delta = e.GetWheelRotation() >= 0 ? 120 : -120;
        if (!m_pView->onMouseWheel(0, static_cast<short>(delta), POINT{screen.x, screen.y}))
            e.Skip();
    });
    auto scroll = [this](wxScrollWinEvent& e, UINT code) {
        const UINT pos = static_cast<UINT>(e.GetPosition());
        if (e.GetOrientation() == wxHORIZONTAL)
            m_pView->onHScroll(code, pos);
        else
            m_pView->onVScroll(code, pos);
    };
    panel->Bind(wxEVT_SCROLLWIN_LINEUP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_LINEUP); });
    panel->Bind(wxEVT_SCROLLWIN_LINEDOWN, [scroll](wxScrollWinEvent& e) { scroll(e, SB_LINEDOWN); });
    panel->Bind(wxEVT_SCROLLWIN_PAGEUP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_PAGEUP); });
    panel->Bind(wxEVT_SCROLLWIN_PAGEDOWN, [scroll](wxScrollWinEvent& e) { scroll(e, SB_PAGEDOWN); });
    panel->Bind(wxEVT_SCROLLWIN_TOP, [scroll](wxScrollWinEvent& e) { scroll(e, SB_TOP); });
    panel->Bind(wxEVT_SCROLLWIN_BOTTOM, [scroll](wxScrollWinEvent& e) { scroll(e, SB_BOTTOM); });
    panel->Bind(wxEVT_SCROLLWIN_THUMBTRACK, [scroll](wxScrollWinEvent& e) { scroll(e, SB_THUMBTRACK); });
    panel->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [scroll](wxScrollWinEvent& e) { scroll(e, SB_THUMBPOSITION); });
    panel->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (SendMessage(WM_KEYDOWN, static_cast<WPARAM>(e.GetKeyCode()), 0) == 0)
            e.Skip();
    });
    m_pView->onCreate();
    frame->GetWx()->Layout();
    return TRUE;
}

void CKViewWnd::OnDraw(CDC* pDC)
{
    if (m_pView)
        m_pView->onPaint(pDC);
}

BOOL CKViewWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (m_pView && m_pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CKViewWnd::paintPicture()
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
    if (m_pView && m_pPicture->IsValid())
        m_pView->onPaint(m_pPicture.get());
}

void CKViewWnd::showPicture()
{
    if (m_pWx == nullptr || !m_pPicture || !m_pPicture->IsValid())
        return;
    wxClientDC dc(m_pWx);
    dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
}

void CKViewWnd::getClientRect(RECT* rect) const
{
    *rect = RECT{0, 0, 0, 0};
    if (m_pWx == nullptr)
        return;
    const wxSize size = m_pWx->GetClientSize();
    *rect = RECT{0, 0, size.x, size.y};
}

CDC* CKViewWnd::getDC()
{
    if (!m_pPicture)
        paintPicture();
    return m_pPicture && m_pPicture->IsValid() ? m_pPicture.get() : nullptr;
}

void CKViewWnd::releaseDC(CDC* dc)
{
    if (dc == m_pPicture.get())
        showPicture();
}

void CKViewWnd::invalidate(bool /*erase*/)
{
    if (m_pWx != nullptr)
        m_pWx->Refresh(false);
}

void CKViewWnd::updateWindow()
{
    if (m_pWx != nullptr)
        m_pWx->Update();
}

void CKViewWnd::setScrollInfo(int bar, const SCROLLINFO& info, bool redraw)
{
    if (m_pWx == nullptr)
        return;
    const int orientation = bar == SB_VERT ? wxVERTICAL : wxHORIZONTAL;
    const int range = info.nMax - info.nMin + 1;
    m_pWx->SetScrollbar(orientation, info.nPos - info.nMin, static_cast<int>(info.nPage), range, redraw);
}

void CKViewWnd::showScrollBars()
{
    if (m_pWx == nullptr)
        return;
    m_pWx->SetScrollbar(wxHORIZONTAL, 0, 1, 101);
    m_pWx->SetScrollbar(wxVERTICAL, 0, 1, 101);
}

UINT_PTR CKViewWnd::setTimer(UINT_PTR id, UINT elapseMs)
{
    return SetTimer(id, elapseMs);
}

void CKViewWnd::killTimer(UINT_PTR id)
{
    KillTimer(id);
}

void CKViewWnd::setCursor(int resourceId)
{
    if (m_pWx == nullptr)
        return;
    // The program's own cursor pictures come with the tools that use them;
    // the wait cursor and the arrow are the system's.
    m_pWx->SetCursor(resourceId == -1 ? wxCursor(wxCURSOR_WAIT) : wxCursor(wxCURSOR_ARROW));
}

bool CKViewWnd::getCursorPos(POINT* client) const
{
    if (m_pWx == nullptr)
        return false;
    const wxPoint p = m_pWx->ScreenToClient(wxGetMousePosition());
    *client = POINT{p.x, p.y};
    return true;
}

bool CKViewWnd::screenToClient(POINT* point) const
{
    if (m_pWx == nullptr)
        return false;
    const wxPoint p = m_pWx->ScreenToClient(wxPoint(point->x, point->y));
    *point = POINT{p.x, p.y};
    return true;
}

bool CKViewWnd::isShiftDown() const
{
    return wxGetKeyState(WXK_SHIFT);
}

bool CKViewWnd::isCtrlDown() const
{
    return wxGetKeyState(WXK_CONTROL);
}

void CKViewWnd::beep(UINT /*type*/)
{
    wxBell();
}

UINT CKViewWnd::trackPopupMenu(UINT /*menuId*/, int /*subMenu*/, POINT /*client*/)
{
    // The view's context menus come with the mouse tools.
    return 0;
}

void CKViewWnd::setStatusText(int /*pane*/, const CString& /*text*/) {}

void CKViewWnd::refreshAttributeBar(CKDoc* /*doc*/) {}

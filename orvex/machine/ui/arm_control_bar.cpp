#include "orvex/machine/ui/arm_control_bar.h"

#include "orvex/machine/run_dialog.h"
#include "orvex/machine/ui/face_plate_dlg.h"
#include "orvex/settings/message_bus.h"
#include "platform/ui/wx_support.h"

#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <algorithm>

// ---------------------------------------------------------------- container

CKArmDlgContainer::CKArmDlgContainer(CKSetting* setting) : m_pSetting(setting) {}

CKArmDlgContainer::~CKArmDlgContainer()
{
    // The panel (and its worker) goes before the container's window.
    m_pFacePlate.reset();
}

int CKArmDlgContainer::scrollBarSize()
{
    const int size = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    return size > 0 ? size : 16;
}

BOOL CKArmDlgContainer::createIn(CWnd* parent, const CRect& rect)
{
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 0))
        return FALSE;
    if (!m_Viewport.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, rect.Width(), rect.Height()), this, 0))
        return FALSE;
    m_pScrollBar = new wxScrollBar(GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_pXScrollBar = new wxScrollBar(GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    auto bind = [this](wxScrollBar* bar, CKPanelScroll& scroll) {
        auto onScroll = [this, &scroll](wxScrollEvent& e) {
            const wxEventType t = e.GetEventType();
            if (t == wxEVT_SCROLL_LINEUP)
                scroll.lineUp();
            else if (t == wxEVT_SCROLL_LINEDOWN)
                scroll.lineDown();
            else if (t == wxEVT_SCROLL_PAGEUP)
                scroll.pageUp();
            else if (t == wxEVT_SCROLL_PAGEDOWN)
                scroll.pageDown();
            else
                scroll.thumb(e.GetPosition());
            placePanel();
        };
        BindWx(bar, wxEVT_SCROLL_LINEUP, onScroll);
        BindWx(bar, wxEVT_SCROLL_LINEDOWN, onScroll);
        BindWx(bar, wxEVT_SCROLL_PAGEUP, onScroll);
        BindWx(bar, wxEVT_SCROLL_PAGEDOWN, onScroll);
        BindWx(bar, wxEVT_SCROLL_THUMBTRACK, onScroll);
    };
    bind(m_pScrollBar, m_Scroll);
    bind(m_pXScrollBar, m_XScroll);
    // The mouse wheel over the panel (its controls pass the wheel on to
    // their parents) scrolls it: up and down, or sideways with Shift or a
    // sideways wheel, along an axis that has a bar.
    BindWx(GetWx(), wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        const int delta = e.GetWheelDelta() > 0 ? e.GetWheelDelta() : 120;
        int notches = e.GetWheelRotation() / delta;
        if (notches == 0)
            notches = e.GetWheelRotation() > 0 ? 1 : e.GetWheelRotation() < 0 ? -1 : 0;
        const bool across = e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || e.ShiftDown();
        CKPanelScroll& scroll = across ? m_XScroll : m_Scroll;
        if (!scroll.barShown() || notches == 0) {
            e.Skip();
            return;
        }
        // A sideways wheel turned right gives positive notches.
        scroll.wheel(e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? -notches : notches);
        placePanel();
    });
    m_pFacePlate = std::make_unique<CKTabFacePlateDlg>(&m_Viewport, m_pSetting);
    // The face plate lives inside the view port, scrolled by the container.
    m_pFacePlate->SetChildForm(true);
    if (!m_pFacePlate->Create(IDD_FACE_PLATE, &m_Viewport))
        return FALSE;
    m_pFacePlate->ShowWindow(SW_SHOW);
    updateScrolling();
    return TRUE;
}

CSize CKArmDlgContainer::panelSize() const
{
    if (m_pFacePlate == nullptr || m_pFacePlate->GetWx() == nullptr)
        return CSize(0, 0);
    const wxSize size = m_pFacePlate->GetWx()->GetSize();
    return CSize(size.x, size.y);
}

void CKArmDlgContainer::place(const CRect& rect)
{
    if (GetWx() == nullptr)
        return;
    MoveWindow(rect.left, rect.top, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    updateScrolling();
}

void CKArmDlgContainer::updateScrolling()
{
    if (m_pFacePlate == nullptr || m_pFacePlate->GetWx() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const CSize panel = panelSize();
    const int bar = scrollBarSize();
    // A scroll bar takes room from the other direction, which may then
    // need its own bar too.
    bool vertical = client.Height() < panel.cy;
    const bool horizontal = client.Width() - (vertical ? bar : 0) < panel.cx;
    if (horizontal && !vertical)
        vertical = client.Height() - bar < panel.cy;
    m_Scroll.layout(client.Height() - (horizontal ? bar : 0), panel.cy);
    m_XScroll.layout(client.Width() - (vertical ? bar : 0), panel.cx);
    placePanel();
}

void CKArmDlgContainer::placePanel()
{
    CRect client;
    GetClientRect(&client);
    const int bar = scrollBarSize();
    const bool vertical = m_Scroll.barShown();
    const bool horizontal = m_XScroll.barShown();
    const int width = std::max(client.Width() - (vertical ? bar : 0), 1);
    const int height = std::max(client.Height() - (horizontal ? bar : 0), 1);
    // A scroll bar shorter than its arrows and thumb stays hidden (the
    // toolkit cannot lay it out); the bar is then too small to use anyway.
    auto showBar = [](wxScrollBar* scrollBar, bool shown, const wxRect& place, const CKPanelScroll& scroll) {
        if (scrollBar == nullptr)
            return;
        const wxSize least = scrollBar->GetBestSize();
        const int length = scrollBar->IsVertical() ? place.height : place.width;
        shown = shown && length >= (scrollBar->IsVertical() ? least.y : least.x);
        scrollBar->Show(shown);
        if (!shown)
            return;
        scrollBar->SetSize(place);
        // Range 0 to 100 with the page as the thumb: the thumb's end is
        // the panel's end.
        scrollBar->SetScrollbar(scroll.position(), scroll.page(), 100, scroll.page());
    };
    showBar(m_pScrollBar, vertical, wxRect(width, 0, bar, height), m_Scroll);
    showBar(m_pXScrollBar, horizontal, wxRect(0, height, width, bar), m_XScroll);
    if (wxWindow* port = m_Viewport.GetWx())
        port->SetSize(0, 0, width, height);
    if (wxWindow* w = m_pFacePlate->GetWx())
        w->Move(-m_XScroll.offset(), m_Scroll.panelY());
    m_pFacePlate->ShowWindow(SW_SHOW);
}

// ---------------------------------------------------------------- bar

CKArmControlBar::CKArmControlBar(CKSetting* setting) : m_pSetting(setting), m_Container(setting) {}

CKArmControlBar::~CKArmControlBar()
{
    // The run dialogs stop reaching this panel.
    CKRunHooks hooks = runHooks();
    hooks.statusPolling = nullptr;
    setRunHooks(hooks);
}

BOOL CKArmControlBar::Create(LPCTSTR title, CFrameWnd* parent, UINT id, DWORD style)
{
    if (!CSizingControlBar::Create(title, parent, id, style))
        return FALSE;
    CRect rect(2, 2, std::max<int>(m_szLast.cx - 20, 1), std::max<int>(m_szLast.cy - 40, 1));
    if (!m_Container.createIn(this, rect))
        return FALSE;
    // The first size shows the whole panel; the operator may make the bar
    // narrower or shorter, and the container then scrolls.
    const CSize whole = wholePanelSize();
    m_szLast = CSize(std::max<int>(m_szLast.cx, whole.cx), std::max<int>(m_szLast.cy + 400, whole.cy));
    SetDockedSize(m_szLast.cx, m_szLast.cy);
    layout();
    // The run dialog stops and restarts this panel's status polling.
    CKRunHooks hooks = runHooks();
    hooks.statusPolling = [this](bool on) { setStatusPolling(on); };
    setRunHooks(hooks);
    if (GetWx() != nullptr)
        BindWx(GetWx(), wxEVT_SIZE, [this](wxSizeEvent& e) {
            m_szLast = CSize(e.GetSize().x, e.GetSize().y);
            layout();
            e.Skip();
        });
    return TRUE;
}

CSize CKArmControlBar::wholePanelSize() const
{
    // The container sits at (2, 2) and leaves 20 pixels on the right and
    // 40 below; inside it the panel has room for a vertical scroll bar.
    const CSize panel = m_Container.panelSize();
    return CSize(panel.cx + 22 + CKArmDlgContainer::scrollBarSize(), panel.cy + 42);
}

void CKArmControlBar::layout()
{
    m_Container.place(CRect(2, 2, std::max<int>(m_szLast.cx - 20, 3), std::max<int>(m_szLast.cy - 40, 3)));
}

void CKArmControlBar::onBusMessage(int id)
{
    m_received.push_back(id);
    CKTabFacePlateDlg* plate = facePlate();
    if (plate == nullptr)
        return;
    if (id >= KM_JOG_UP && id <= KM_JOG_RELEASE) {
        // The panel's own jog message, sent at once.
        plate->SendMessage(KM_PANEL_JOG, id == KM_JOG_RELEASE ? 0 : 1,
                           id == KM_JOG_RELEASE ? 0 : static_cast<LPARAM>(id - KM_JOG_UP));
    } else if (id == KM_SYSTEM_CHANGED) {
        plate->model().reloadDevice();
        plate->ShowModel();
    }
}

void CKArmControlBar::setStatusPolling(bool on)
{
    if (CKTabFacePlateDlg* plate = facePlate()) {
        plate->model().setStatusPolling(on);
        plate->ShowModel();
    }
}

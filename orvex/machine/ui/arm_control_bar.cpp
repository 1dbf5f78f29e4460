#include "orvex/machine/ui/arm_control_bar.h"

#include "orvex/settings/message_bus.h"
#include "orvex/machine/run_dialog.h"
#include "orvex/machine/ui/face_plate_dlg.h"
#include "platform/ui/wx_support.h"

#include <wx/panel.h>
#include <wx/scrolbar.h>

#include <algorithm>

// ---------------------------------------------------------------- container

CKArmDlgContainer::CKArmDlgContainer(CKSetting* setting) : m_pSetting(setting) {}

CKArmDlgContainer::~CKArmDlgContainer()
{
    // The panel (and its worker) goes before the container's window.
    m_pFacePlate.reset();
}

BOOL CKArmDlgContainer::createIn(CWnd* parent, const CRect& rect)
{
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 0))
        return FALSE;
    m_pScrollBar = new wxScrollBar(GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    auto onScroll = [this](wxScrollEvent& e) {
        const wxEventType t = e.GetEventType();
        if (t == wxEVT_SCROLL_LINEUP)
            m_Scroll.lineUp();
        else if (t == wxEVT_SCROLL_LINEDOWN)
            m_Scroll.lineDown();
        else if (t == wxEVT_SCROLL_PAGEUP)
            m_Scroll.pageUp();
        else if (t == wxEVT_SCROLL_PAGEDOWN)
            m_Scroll.pageDown();
        else
            m_Scroll.thumb(e.GetPosition());
        placePanel();
    };
    m_pScrollBar->Bind(wxEVT_SCROLL_LINEUP, onScroll);
    m_pScrollBar->Bind(wxEVT_SCROLL_LINEDOWN, onScroll);
    m_pScrollBar->Bind(wxEVT_SCROLL_PAGEUP, onScroll);
    m_pScrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, onScroll);
    m_pScrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, onScroll);
    m_pFacePlate = std::make_unique<CKTabFacePlateDlg>(this, m_pSetting);
    // The face plate lives inside the container, scrolled by it.
    m_pFacePlate->SetChildForm(true);
    if (!m_pFacePlate->Create(IDD_FACE_PLATE, this))
        return FALSE;
    m_pFacePlate->ShowWindow(SW_SHOW);
    updateScrolling();
    return TRUE;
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
    CRect client, panel;
    GetClientRect(&client);
    m_pFacePlate->GetWindowRect(&panel);
    m_Scroll.layout(client.Height(), panel.Height());
    placePanel();
}

void CKArmDlgContainer::placePanel()
{
    CRect client;
    GetClientRect(&client);
    const int barWidth = 16;
    if (m_pScrollBar != nullptr) {
        m_pScrollBar->Show(m_Scroll.barShown());
        m_pScrollBar->SetSize(client.Width() - barWidth, 0, barWidth, client.Height());
        m_pScrollBar->SetScrollbar(m_Scroll.position(), m_Scroll.page(), 100 + m_Scroll.page(), m_Scroll.page());
    }
    if (wxWindow* w = m_pFacePlate->GetWx())
        w->Move(0, m_Scroll.panelY());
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
    SetDockedSize(m_szLast.cx, m_szLast.cy + 400);
    CRect rect(2, 2, std::max<int>(m_szLast.cx - 20, 1), std::max<int>(m_szLast.cy - 40, 1));
    if (!m_Container.createIn(this, rect))
        return FALSE;
    // The run dialog stops and restarts this panel's status polling.
    CKRunHooks hooks = runHooks();
    hooks.statusPolling = [this](bool on) { setStatusPolling(on); };
    setRunHooks(hooks);
    if (GetWx() != nullptr)
        GetWx()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            m_szLast = CSize(e.GetSize().x, e.GetSize().y);
            layout();
            e.Skip();
        });
    return TRUE;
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

// The main frame: bars, placement, bar state, bar toggles and the bus.
#include "orvex/shell/ui/main_frame.h"

#include "orvex/res/command_ids.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/main_menu.h"
#include "orvex/shell/ui/app.h"
#include "orvex/shell/window_resources.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/atomic_file.h"

#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>

// Builds the main window and keeps its bars in step with the settings, the registry and the
// message bus. The constructor wires commands to handlers before a window exists; OnCreate then
// makes the bars, docks them and lays the saved layout over that default. While the window runs,
// drawing the slider writes the preview speed into the settings, and bus messages reach the
// Console, vision and attribute bars through onMessage. Closing saves the placement in OnClose and
// the bar layout in DestroyWindow, both while the windows still exist.
IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

namespace {
// WS_VISIBLE is part of the shared style, so a bar that is to start hidden is hidden by
// createToolbar after its creation.
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY;
} // namespace

// The Console and attribute bars take the settings pointer here, once, whereas setting() looks it
// up at each call. Without an application object both bars get null and the frame does not
// subscribe to the bus.
CMainFrame::CMainFrame()
    : m_wndConsoleBar(getApp() != nullptr ? getApp()->getSetting() : nullptr),
      m_wndAttributeBar(getApp() != nullptr ? getApp()->getSetting() : nullptr)
{
    if (CKApp* app = getApp())
        subscribe(app);

    // Show and hide the bars; the menu item carries a check mark while the
    // bar is visible.
    struct Toggle {
        UINT command;
        CControlBar* bar;
    };
    const Toggle toggles[] = {
        {ID_VIEW_TOOLBAR, &m_wndToolBar},
        {ID_VIEW_STATUS_BAR, &m_wndStatusBar},
        {ID_VIEW_DRAW_BAR, &m_wndDrawBar},
        {ID_VIEW_NODE_BAR, &m_wndNodeBar},
        {ID_VIEW_ALIGN_BAR, &m_wndAlignBar},
        {ID_VIEW_LGP_BAR, &m_wndLgpBar},
        {ID_VIEW_ENGRAVE_BAR, &m_wndEngraveBar},
        {ID_VIEW_BRIDGE_BAR, &m_wndBridgeBar},
        {ID_VIEW_VISION_BAR, &m_wndVisionBar},
        {ID_VIEW_COLOR_BAR, &m_wndColorBar},
        {ID_VIEW_BITMAP_BAR, &m_wndBitmapBar},
        {ID_VIEW_CONSOLE, &m_wndConsoleBar},
        {ID_VIEW_ATTRIBUTE_BAR, &m_wndAttributeBar},
    };
    for (const Toggle& t : toggles) {
        // The handlers capture this copy of the pointer, not the table entry: the table is local
        // and ends with the constructor, while the bars are members and last as long as the frame.
        CControlBar* bar = t.bar;
        OnCommandId(t.command, [this, bar] { toggleBar(bar); });
        OnUpdateId(t.command, [bar](CCmdUI* ui) { ui->SetCheck(bar->IsVisible() ? 1 : 0); });
    }
    // The LGP item needs more than a check mark: it is enabled only while the current device
    // supports it. The device is asked for at each update, so a change of device shows without
    // registering again.
    OnUpdateId(ID_VIEW_LGP_BAR, [this](CCmdUI* ui) {
        CKDevice* device = setting() != nullptr ? setting()->getCurrentDevice() : nullptr;
        ui->Enable(device != nullptr && device->isLgpRd());
        ui->SetCheck(m_wndLgpBar.IsVisible() ? 1 : 0);
    });
    // Same pattern as the LGP item, with the device's isWTorqOx() as the condition; no settings or
    // no current device leaves the item disabled.
    OnUpdateId(ID_VIEW_VISION_BAR, [this](CCmdUI* ui) {
        CKDevice* device = setting() != nullptr ? setting()->getCurrentDevice() : nullptr;
        ui->Enable(device != nullptr && device->isWTorqOx());
        ui->SetCheck(m_wndVisionBar.IsVisible() ? 1 : 0);
    });
    // The preview-speed slider reports each drawing.
    OnNotifyMsg(ID_PREVIEW_SLIDER, NM_CUSTOMDRAW, [this](NMHDR*, LRESULT* result) {
        // The position is taken over on drawing, so a drag, a key and a SetPos all reach the
        // settings the same way once the slider repaints. CDRF_DODEFAULT leaves the painting to
        // the control.
        onPreviewSliderDrawn();
        *result = CDRF_DODEFAULT;
    });
    registerMachineCommands();
}

CMainFrame::~CMainFrame()
{
    // Covers a frame that ends without passing through DestroyWindow; after DestroyWindow the call
    // finds nothing left to release.
    releaseProgressBar();
}

void CKFrameProgressBar::setStyle(unsigned style)
{
    const bool visible = (style & WS_VISIBLE) != 0;
    // The mask removes every old style bit before the new ones are added, so the caller must pass
    // the complete style, not just the bits to change. Visibility is then applied through
    // ShowWindow as well, because changing the style bit alone does not show or hide a window.
    m_control.ModifyStyle(~static_cast<DWORD>(0), style);
    m_control.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void CMainFrame::releaseProgressBar()
{
    // The load-progress driver holds a plain pointer to a member of this frame, which must be
    // withdrawn before the frame goes. The comparison leaves a binding installed by someone else
    // alone and makes a second call harmless.
    if (getMainFrameProgressBar() == &m_progressBinding)
        setMainFrameProgressBar(nullptr);
}

CKSetting* CMainFrame::setting() const
{
    CKApp* app = getApp();
    return app != nullptr ? app->getSetting() : nullptr;
}

void CMainFrame::toggleBar(CControlBar* bar)
{
    // FALSE asks for the change at once rather than delayed, so IsVisible() gives the new state to
    // the next menu update.
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
}

// Makes one toolbar and loads its buttons; FALSE from either step makes OnCreate fail. The side
// given here is the bar's initial alignment, while the sides it may dock on are set later by
// EnableDocking.
BOOL CMainFrame::createToolbar(CToolBar& bar, UINT id, UINT resource, DWORD side, bool shown)
{
    if (!bar.CreateEx(this, TBSTYLE_FLAT, kToolbarStyle | side | CBRS_SIZE_DYNAMIC, nullptr, id) ||
        !bar.LoadToolBar(resource))
        return FALSE;
    if (!shown)
        ShowControlBar(&bar, FALSE, FALSE);
    return TRUE;
}

// Reads the window's present placement first and uses its values as defaults, so any "winpos"
// entry not yet stored leaves that value as the system chose it.
void CMainFrame::restorePlacement()
{
    WINDOWPLACEMENT wp;
    if (!GetWindowPlacement(&wp)) {
        AfxMessageBox(L"GetWindowPlacement failed!");
        return;
    }
    CWinApp* app = AfxGetApp();
    wp.showCmd = app->GetProfileInt(L"winpos", L"showCmd", static_cast<int>(wp.showCmd));
    wp.rcNormalPosition.left = static_cast<LONG>(app->GetProfileInt(L"winpos", L"left", wp.rcNormalPosition.left));
    wp.rcNormalPosition.right = static_cast<LONG>(app->GetProfileInt(L"winpos", L"right", wp.rcNormalPosition.right));
    wp.rcNormalPosition.top = static_cast<LONG>(app->GetProfileInt(L"winpos", L"top", wp.rcNormalPosition.top));
    wp.rcNormalPosition.bottom =
        static_cast<LONG>(app->GetProfileInt(L"winpos", L"bottom", wp.rcNormalPosition.bottom));
    // Closed while minimised: open maximised.
    if (wp.showCmd == SW_SHOWMINIMIZED)
        wp.showCmd = SW_SHOWMAXIMIZED;
    // A place outside every display (a display since removed) is moved onto
    // the primary display, keeping the size where it fits.
    RECT& r = wp.rcNormalPosition;
    // Null comes back only when the rectangle touches no display at all; a window that is partly
    // visible stays where it was saved.
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL) == nullptr) {
        MONITORINFO info;
        if (GetMonitorInfo(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &info)) {
            // The work area leaves out the taskbar. With a work area of 1920 by 1040 and a saved
            // size of 800 by 600, the window gets left 560, top 220, right 1360 and bottom 820.
            const RECT& work = info.rcWork;
            LONG width = std::min(r.right - r.left, work.right - work.left);
            LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
            // An empty or inverted saved rectangle has no usable size, so three quarters of the
            // work area is taken: 1440 by 780 for 1920 by 1040.
            if (width <= 0 || height <= 0) {
                width = (work.right - work.left) * 3 / 4;
                height = (work.bottom - work.top) * 3 / 4;
            }
            r.left = work.left + (work.right - work.left - width) / 2;
            r.top = work.top + (work.bottom - work.top - height) / 2;
            r.right = r.left + width;
            r.bottom = r.top + height;
        }
    }
    SetWindowPlacement(&wp);
}

// Returning -1 from any step makes the creation of the window fail. The order matters: bars must
// exist before they are docked, and be docked before the saved layout is loaded over them.
int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    // 1. The base frame.
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    // 2. Placement.
    restorePlacement();
    // 3. The main toolbar.
    if (!createToolbar(m_wndToolBar, kMainToolbar.control, kMainToolbar.resource, CBRS_TOP, true))
        return -1;
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_SIZE_FIXED);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // 4. The slider in place of button 33015.
    int index = m_wndToolBar.CommandToIndex(ID_PREVIEW_SLIDER);
    // The toolbar resource must contain this button, as its place is where the slider goes.
    if (index < 0)
        return -1;
    // As a separator 100 wide the button merely reserves room. This must come before GetItemRect,
    // which otherwise returns the rectangle of an ordinary button.
    m_wndToolBar.SetButtonInfo(index, ID_PREVIEW_SLIDER, TBBS_SEPARATOR, 100);
    CRect rect;
    m_wndToolBar.GetItemRect(index, &rect);
    rect.top += 1;
    rect.bottom -= 2;
    rect.right = rect.left + 100;
    if (!m_wndSlider.Create(WS_CHILD | WS_VISIBLE, rect, &m_wndToolBar, ID_PREVIEW_SLIDER))
        return -1;
    m_wndSlider.SetRange(0, 100);
    int speed = setting() != nullptr ? setting()->m_iPreviewSpeedS : 1000;
    // Inverse of onPreviewSliderDrawn: speeds 100 to 5000 map to positions 0 to 100, 49 per step,
    // rounded down. The fallback 1000 gives 900 / 49 = 18.
    m_wndSlider.SetPos((speed - 100) / 49);
    m_wndToolBar.InsertControl(index, &m_wndSlider);
    m_wndSlider.ShowWindow(SW_SHOW);
    // 5. The status bar.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_130};
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 2))
        return -1;
    // 6. The other toolbars.
    if (!createToolbar(m_wndAlignBar, kAlignToolbar.control, kAlignToolbar.resource, CBRS_TOP, false) ||
        !createToolbar(m_wndLgpBar, kLgpToolbar.control, kLgpToolbar.resource, CBRS_LEFT, false) ||
        !createToolbar(m_wndRunBar, kRunToolbar.control, kRunToolbar.resource, CBRS_LEFT, false) ||
        !createToolbar(m_wndDrawBar, kDrawToolbar.control, kDrawToolbar.resource, CBRS_LEFT, true) ||
        !createToolbar(m_wndNodeBar, kNodeToolbar.control, kNodeToolbar.resource, CBRS_LEFT, false) ||
        !createToolbar(m_wndColorBar, kColorToolbar.control, kColorToolbar.resource, CBRS_BOTTOM, true) ||
        !createToolbar(m_wndEngraveBar, kEngraveToolbar.control, kEngraveToolbar.resource, CBRS_LEFT, true) ||
        !createToolbar(m_wndVisionBar, kVisionToolbar.control, kVisionToolbar.resource, CBRS_LEFT, false) ||
        !createToolbar(m_wndBridgeBar, kBridgeToolbar.control, kBridgeToolbar.resource, CBRS_LEFT, false) ||
        !createToolbar(m_wndBitmapBar, kBitmapToolbar.control, kBitmapToolbar.resource, CBRS_LEFT, false))
        return -1;
    for (CToolBar* bar : {&m_wndAlignBar, &m_wndLgpBar, &m_wndRunBar, &m_wndDrawBar, &m_wndNodeBar,
                          &m_wndEngraveBar, &m_wndVisionBar, &m_wndBridgeBar, &m_wndBitmapBar})
        bar->EnableDocking(CBRS_ALIGN_ANY);
    // The colour bar is left out of the loop above because it docks at the top or bottom only.
    m_wndColorBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // 7. The Console bar.
    if (!m_wndConsoleBar.Create(LoadString(IDS_CONSOLE), this, ID_CONSOLE_BAR,
                                WS_CHILD | WS_VISIBLE | CBRS_RIGHT | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC))
        return -1;
    m_wndConsoleBar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    // 8. The element attribute bar.
    if (!m_wndAttributeBar.Create(this, IDD_ELE_ATTRIBUTE,
                                  WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                                  IDD_ELE_ATTRIBUTE))
        return -1;
    m_wndAttributeBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // 9. Docking.
    EnableDocking(CBRS_ALIGN_ANY);
    // These calls give the default layout, which stands when no matching "BarState" is stored.
    // Bars docked on the same side line up in the order of the calls.
    DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndAlignBar, AFX_IDW_DOCKBAR_TOP);
    for (CToolBar* bar : {&m_wndLgpBar, &m_wndRunBar, &m_wndDrawBar, &m_wndNodeBar, &m_wndEngraveBar,
                          &m_wndVisionBar, &m_wndBridgeBar})
        DockControlBar(bar, AFX_IDW_DOCKBAR_LEFT);
    DockControlBar(&m_wndConsoleBar, AFX_IDW_DOCKBAR_RIGHT);
    DockControlBar(&m_wndAttributeBar, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndColorBar, AFX_IDW_DOCKBAR_BOTTOM);
    DockControlBar(&m_wndBitmapBar, AFX_IDW_DOCKBAR_LEFT);
    // 10. The saved layout, when it names only bars that exist.
    if (BarStateMatches(L"BarState"))
        LoadBarState(L"BarState");
    // 11. The progress bar over the status bar, hidden.
    if (!m_wndProgress.Create(WS_CHILD, CRect(0, 0, 113, 10), &m_wndStatusBar, 1))
        return -1;
    // May do nothing yet if the status bar has no layout; the size handler below places the bar
    // again later.
    placeProgressBar();
    // Documents read from now on show their load progress in it.
    setMainFrameProgressBar(&m_progressBinding);
    if (wxWindow* sb = m_wndStatusBar.GetWx())
        BindWx(sb, wxEVT_SIZE, [this](wxSizeEvent& e) {
            // Skip lets the status bar's own size handling run too; without it the event would end
            // here.
            e.Skip();
            placeProgressBar();
        });
    // 12. Dropped files open as documents.
    DragAcceptFiles(TRUE);
    return 0;
}

void CMainFrame::refreshRecentFiles()
{
    // Entries are found and inserted by ids counted from kRecentFileFirst, so this must be the id
    // from which the framework numbers its recent files.
    static_assert(kRecentFileFirst == ID_FILE_MRU_FILE1);
    CMenu* bar = GetMenu();
    CMenu* file = bar != nullptr ? bar->GetSubMenu(0) : nullptr;
    if (file == nullptr)
        return;
    // The entries shown so far give their place to the list's entries.
    int place = -1;
    // Runs from the end so that a deletion does not shift positions still to be visited. With
    // entries at 7, 8 and 9 they go in the order 9, 8, 7 and place ends as 7, the first free
    // position.
    for (int i = file->GetMenuItemCount() - 1; i >= 0; --i) {
        const UINT id = file->GetMenuItemID(i);
        if (id >= kRecentFileFirst && id < kRecentFileFirst + kRecentFileCount) {
            file->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
            place = i;
        }
    }
    if (place < 0)
        return;
    CKApp* app = getApp();
    CRecentFileList* recent = app != nullptr ? app->GetRecentFileList() : nullptr;
    const int count = recent != nullptr ? std::min<int>(recent->GetCount(), kRecentFileCount) : 0;
    if (count == 0) {
        // The grayed entry carries the first recent-file id so that the next call finds it and
        // knows where to insert; a menu with no entry in the id range is left unchanged.
        file->InsertMenu(static_cast<UINT>(place), MF_BYPOSITION | MF_GRAYED, kRecentFileFirst, L"Recent File");
        return;
    }
    for (int i = 0; i < count; ++i) {
        // "&" in a path is no mnemonic.
        CString path = (*recent)[i];
        path.Replace(L"&", L"&&");
        CString text;
        text.Format(L"&%d %s", i + 1, path.GetString());
        // The id is the first id plus the list index, so the chosen command leads straight back to
        // the list entry.
        file->InsertMenu(static_cast<UINT>(place + i), MF_BYPOSITION | MF_STRING, kRecentFileFirst + i, text);
    }
}

void CMainFrame::placeProgressBar()
{
    if (m_wndProgress.m_hWnd == nullptr)
        return;
    CRect pane;
    m_wndStatusBar.GetItemRect(1, &pane);
    // Before the status bar is laid out its panes have no height yet.
    if (pane.Height() <= 0)
        return;
    int width = pane.right - pane.left;
    // The bar begins one pane width to the left of pane 130, over the message pane. For a pane
    // from 700 to 800 it starts at 600 and, being 113 wide, ends at 713. Pane coordinates fit as
    // they are because the bar is a child of the status bar.
    m_wndProgress.MoveWindow(pane.left - width, pane.top, 113, pane.bottom - pane.top);
}

void CMainFrame::onPreviewSliderDrawn()
{
    CKSetting* s = setting();
    // Drawing can be reported while there are no settings or no slider window; the stored speed is
    // then left alone.
    if (s == nullptr || m_wndSlider.m_hWnd == nullptr)
        return;
    int p = m_wndSlider.GetPos();
    // The full right position, 100, clears the flag; every other position sets it.
    s->m_iPreviewSpeedSet = p != 100 ? 1 : 0;
    // Position 0 gives 100, 50 gives 2550 and 100 gives 5000. Position 18 gives 982, so a stored
    // speed between two steps becomes the lower step once the slider is drawn.
    s->m_iPreviewSpeedS = p * 4900 / 100 + 100;
}

void CMainFrame::setStatusText(int pane, LPCTSTR text)
{
    // The pane by its id (0: the message pane).
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(static_cast<UINT>(pane)), text, TRUE);
}

// Asking for the document has a side effect: the active view is announced on the bus first, and
// onMessage then rebinds the attribute bar. With no child open the announced view is null. A
// KM_ACTIVE_VIEW handler must not call this, or it would publish again from within the
// publication.
CDocument* CMainFrame::GetActiveDocument()
{
    if (CKApp* app = getApp()) {
        CMDIChildWnd* child = MDIGetActive();
        CView* view = child != nullptr ? child->GetActiveView() : nullptr;
        CKMessage message(KM_ACTIVE_VIEW, L"");
        app->publishMessage(&message, view, 0);
    }
    return CMDIFrameWnd::GetActiveDocument();
}

// Answers true for the messages the frame acts on and false for the rest.
bool CMainFrame::onMessage(CKMessage* message, CView* view, int /*value*/)
{
    int id = message->getId();
    if (id == KM_SYSTEM_CHANGED) {
        CKDevice* device = setting() != nullptr ? setting()->getCurrentDevice() : nullptr;
        // A system change can hide the vision bar but does not bring it up: it stays only if it
        // was visible already and the new device supports it.
        bool keep = m_wndVisionBar.IsVisible() && device != nullptr && device->isWTorqOx();
        ShowControlBar(&m_wndVisionBar, keep, FALSE);
        m_wndConsoleBar.onBusMessage(id);
        return true;
    }
    // The range test relies on the jog message ids being consecutive from KM_JOG_UP to
    // KM_JOG_RELEASE.
    if (id >= KM_JOG_UP && id <= KM_JOG_RELEASE) {
        m_wndConsoleBar.onBusMessage(id);
        return true;
    }
    if (id == KM_ACTIVE_VIEW) {
        // A null view, or one of another class, gives null here, and the attribute bar is then
        // bound with no document and no CKView.
        auto* wnd = dynamic_cast<CKViewWnd*>(view);
        CKView* active = wnd != nullptr ? wnd->getView() : nullptr;
        m_wndAttributeBar.bindView(view, active != nullptr ? active->getDocument() : nullptr, active);
        return true;
    }
    return false;
}

void CMainFrame::OnClose()
{
    // Saved before the base class runs, since that may destroy the window. It is stored even when
    // the base class then keeps the window open, for instance because the user cancels.
    WINDOWPLACEMENT wp;
    if (GetWindowPlacement(&wp)) {
        // Lives to the end of this block and so spans all five writes.
        platform::DeferredFileSync sync;
        CWinApp* app = AfxGetApp();
        app->WriteProfileInt(L"winpos", L"showCmd", static_cast<int>(wp.showCmd));
        app->WriteProfileInt(L"winpos", L"left", wp.rcNormalPosition.left);
        app->WriteProfileInt(L"winpos", L"right", wp.rcNormalPosition.right);
        app->WriteProfileInt(L"winpos", L"top", wp.rcNormalPosition.top);
        app->WriteProfileInt(L"winpos", L"bottom", wp.rcNormalPosition.bottom);
    } else {
        AfxMessageBox(L"GetWindowPlacement failed!");
    }
    CMDIFrameWnd::OnClose();
}

BOOL CMainFrame::DestroyWindow()
{
    // The bar sizes and layout are one saved state here.
    if (m_hWnd != nullptr) {
        // The layout is read from the live bars, so it must be saved before the base class
        // destroys them; a frame without a window has nothing to save.
        platform::DeferredFileSync sync;
        SaveBarState(L"BarState");
    }
    // Withdrawn before the progress control's window is destroyed, so that a later document load
    // does not drive a dead control.
    releaseProgressBar();
    return CMDIFrameWnd::DestroyWindow();
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Controls 1652 to 1656 take strings 276 to 280 in step, so i = 2 puts string 278 into control
    // 1654. Both id runs must stay consecutive.
    for (int i = 0; i < 5; ++i)
        SetDlgItemText(1652 + i, LoadString(static_cast<UINT>(276 + i)));
    return TRUE;
}

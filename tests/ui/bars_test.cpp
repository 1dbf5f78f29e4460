// Bars around a frame: toolbars from resources with tips and update
// requests, the status bar's panes, a dialog bar, the resizable docking
// bar, show and hide, and the bar state saved and read back (and ignored
// when it names a bar that does not exist).
#include "ui_test_support.h"

#include "platform/ui/wx_support.h"

#include <wx/toolbar.h>

using uitest::UiTest;

namespace {

// Builds a frame window with toolbars, a status bar, a dialog bar and a resizable bar, and checks
// what the bars report about themselves. Each test puts an application object on the stack first
// and then calls makeFrame, which registers templates and strings before LoadFrame, since OnCreate
// loads the bars from them. OnCreate also docks the bars, so tests start from one known layout
// with the bars visible. Saved layouts pass from one frame to the next by name, and no test
// touches a frame after its DestroyWindow.
constexpr UINT kFrameRes = 800, kTools = 801, kDialogBar = 802;
constexpr UINT kCmdA = 34001, kCmdB = 34002, kPane = 34010;

class BarFrame : public CFrameWnd {
public:
    // With withExtra set, OnCreate makes one more toolbar, so two frames of the same class can
    // have different sets of bars.
    explicit BarFrame(bool withExtra) : m_withExtra(withExtra)
    {
        OnCommandId(kCmdA, [this] { ++m_a; });
        // This command has an update handler and no command handler; the button is disabled
        // because the handler says so.
        OnUpdateId(kCmdB, [](CCmdUI* ui) { ui->Enable(FALSE); });
        // 55 is the id the slider gets in OnCreate, so only that control's drawing notices are
        // counted.
        OnNotifyMsg(55, NM_CUSTOMDRAW, [this](NMHDR*, LRESULT*) { ++m_drawn; });
    }
    // Returning -1 stops the creation of the frame, so a bar that fails makes LoadFrame fail and
    // makeFrame return null.
    int OnCreate(LPCREATESTRUCT cs) override
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!m_tools.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, nullptr, 120) ||
            !m_tools.LoadToolBar(kTools))
            return -1;
        if (!m_left.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_LEFT, nullptr, 121) ||
            !m_left.LoadToolBar(kTools))
            return -1;
        if (!m_status.Create(this))
            return -1;
        // The first pane is the stretching one that shows prompts and the idle text; the second
        // takes its width from the string registered under kPane.
        static const UINT indicators[] = {ID_SEPARATOR, kPane};
        m_status.SetIndicators(indicators, 2);
        if (!m_sizing.Create(L"Console", this, 122, WS_CHILD | WS_VISIBLE | CBRS_RIGHT))
            return -1;
        if (!m_dialogBar.Create(this, kDialogBar, WS_CHILD | WS_VISIBLE | CBRS_TOP, 123))
            return -1;
        // Bar 124 has no buttons and is not docked. It exists only so that a saved state can name
        // a bar which a plain frame does not have.
        if (m_withExtra && !m_extra.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, nullptr, 124))
            return -1;
        // The slider is a child of the toolbar, not of the frame, so its notices have to travel up
        // from the toolbar to reach the handler set in the constructor.
        m_slider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &m_tools, 55);
        // Index 2 is the separator from the template. It takes the slider's id and a width of 100,
        // the width of the slider's rectangle, and so keeps the room the slider is placed in.
        m_tools.SetButtonInfo(2, 55, TBBS_SEPARATOR, 100);
        m_tools.InsertControl(2, &m_slider);
        // The frame has to accept docking, and then each bar, before the DockControlBar calls
        // below can place them.
        EnableDocking(CBRS_ALIGN_ANY);
        for (CControlBar* bar : std::initializer_list<CControlBar*>{&m_tools, &m_left, &m_sizing, &m_dialogBar})
            bar->EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_tools);
        DockControlBar(&m_dialogBar);
        // The dock side is named here and agrees with the CBRS_LEFT style; the two bars above are
        // docked without naming one.
        DockControlBar(&m_left, AFX_IDW_DOCKBAR_LEFT);
        DockControlBar(&m_sizing, AFX_IDW_DOCKBAR_RIGHT);
        return 0;
    }

    bool m_withExtra;
    CToolBar m_tools, m_left, m_extra;
    CStatusBar m_status;
    CSizingControlBar m_sizing;
    CDialogBar m_dialogBar;
    CSliderCtrl m_slider;
    int m_a = 0;
    int m_drawn = 0;
};

void registerBars()
{
    // The 0 stands for a separator, which counts as a button: the indexes are 0 for A, 1 for B, 2
    // for the separator and 3 for A again, four in all.
    platform::registerToolbarTemplate({kTools, {kCmdA, kCmdB, 0, kCmdA}});
    platform::setStringResource(kCmdA, L"Does A\nCommand A");
    platform::setStringResource(kPane, L"          (  )");
    platform::setStringResource(AFX_IDS_IDLEMESSAGE, L"Ready");
    platform::DialogTemplate d;
    d.id = kDialogBar;
    d.cx = 120;
    d.cy = 16;
    d.controls = {{platform::ControlKind::Edit, 2001, L"", 2, 2, 40, 12, 0}};
    platform::registerDialogTemplate(d);
}

struct App : CWinApp {
    App() : CWinApp(L"BarTest") {}
};

// Returns null if the frame cannot be created, so callers assert on the result before using it.
BarFrame* makeFrame(bool withExtra)
{
    registerBars();
    auto* frame = new BarFrame(withExtra);
    if (!frame->LoadFrame(kFrameRes)) {
        return nullptr;
    }
    frame->ShowWindow(SW_SHOW);
    return frame;
}

} // namespace

TEST_F(UiTest, ToolbarsTakeTheirButtonsTipsAndUpdateStates)
{
    App app;
    BarFrame* f = makeFrame(false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_tools.GetCount(), 4);
    EXPECT_EQ(f->m_tools.GetItemID(0), kCmdA);
    EXPECT_EQ(f->m_tools.GetItemID(2), 55u) << "the slider sits in the separator's place";
    EXPECT_EQ(f->m_tools.CommandToIndex(kCmdB), 1);
    EXPECT_EQ(f->GetControlBar(120), &f->m_tools);
    // The command's string gives the tip (after '\n') and the status-bar
    // prompt (before it); a command without a string has neither.
    wxToolBarToolBase* a = f->m_tools.GetWxToolBar()->FindById(platform::ui::toWxId(kCmdA));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetShortHelp(), wxString(L"Command A"));
    EXPECT_EQ(a->GetLongHelp(), wxString(L"Does A"));
    wxToolBarToolBase* b = f->m_tools.GetWxToolBar()->FindById(platform::ui::toWxId(kCmdB));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->GetShortHelp().empty());
    // Button states are read only after this call, which runs the update handlers: A has a command
    // handler and stays enabled, B is switched off.
    f->m_tools.UpdateButtons();
    EXPECT_TRUE(f->m_tools.IsButtonEnabled(kCmdA));
    EXPECT_FALSE(f->m_tools.IsButtonEnabled(kCmdB));
    // A toolbar button click arrives as the command.
    f->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kCmdA), 0), 0);
    EXPECT_EQ(f->m_a, 1);
    // The slider in the toolbar reports its drawing to the frame.
    int drawn = f->m_drawn;
    // Only the difference counts, because showing the frame may already have drawn the slider.
    f->m_slider.NotifyDrawn();
    EXPECT_EQ(f->m_drawn, drawn + 1);
    f->DestroyWindow();
}

TEST_F(UiTest, StatusBarPanesAndFixedWidthFromTheirString)
{
    App app;
    BarFrame* f = makeFrame(false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_status.GetCount(), 2);
    EXPECT_EQ(f->m_status.CommandToIndex(kPane), 1);
    UINT id, style;
    int width;
    f->m_status.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, SBPS_STRETCH);
    f->m_status.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, kPane);
    // A loose lower bound, because the exact width depends on the font.
    EXPECT_GT(width, 10);
    EXPECT_EQ(f->m_status.GetPaneText(0), L"Ready") << "the idle text until a prompt shows";
    EXPECT_TRUE(f->m_status.SetPaneText(1, L"42"));
    EXPECT_EQ(f->m_status.GetPaneText(1), L"42");
    // With two panes, index 2 is one past the last and is refused.
    EXPECT_FALSE(f->m_status.SetPaneText(2, L"x"));
    f->DestroyWindow();
}

TEST_F(UiTest, ShowAndHideBars)
{
    App app;
    BarFrame* f = makeFrame(false);
    ASSERT_NE(f, nullptr);
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&f->m_tools, &f->m_sizing, &f->m_dialogBar, &f->m_status}) {
        EXPECT_TRUE(bar->IsVisible()) << bar->GetDlgCtrlID();
        // The last FALSE asks for no delay, so the visibility can be read on the next line.
        f->ShowControlBar(bar, FALSE, FALSE);
        EXPECT_FALSE(bar->IsVisible()) << bar->GetDlgCtrlID();
        f->ShowControlBar(bar, TRUE, FALSE);
        EXPECT_TRUE(bar->IsVisible()) << bar->GetDlgCtrlID();
    }
    f->DestroyWindow();
}

TEST_F(UiTest, BarStateRoundTripAndStaleStateIgnored)
{
    App app;
    {
        BarFrame* f = makeFrame(false);
        ASSERT_NE(f, nullptr);
        // Two bars are hidden so that the saved state differs from the creation layout; the main
        // toolbar stays visible for contrast.
        f->ShowControlBar(&f->m_sizing, FALSE, FALSE);
        f->ShowControlBar(&f->m_left, FALSE, FALSE);
        f->SaveBarState(L"Bars");
        f->DestroyWindow();
    }
    {
        BarFrame* f = makeFrame(false);
        ASSERT_NE(f, nullptr);
        // A new frame shows the bar, so finding it hidden after LoadBarState can only come from
        // the saved state.
        EXPECT_TRUE(f->m_sizing.IsVisible());
        ASSERT_TRUE(f->BarStateMatches(L"Bars"));
        ASSERT_TRUE(f->LoadBarState(L"Bars"));
        EXPECT_FALSE(f->m_sizing.IsVisible());
        EXPECT_FALSE(f->m_left.IsVisible());
        EXPECT_TRUE(f->m_tools.IsVisible());
        // A state written by a frame with one more bar.
        f->DestroyWindow();
    }
    {
        BarFrame* f = makeFrame(true);
        ASSERT_NE(f, nullptr);
        // This state includes bar 124, which the plain frame made next does not have.
        f->SaveBarState(L"Wider");
        f->DestroyWindow();
    }
    BarFrame* f = makeFrame(false);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->BarStateMatches(L"Wider"));
    EXPECT_FALSE(f->LoadBarState(L"Wider"));
    EXPECT_FALSE(f->BarStateMatches(L"NeverSaved"));
    EXPECT_TRUE(f->m_sizing.IsVisible()) << "the creation layout stays";
    f->DestroyWindow();
}

// A toolbar button shows its command's check state as the menu item does:
// clicked through the X server, the drawing tool's button stays pressed
// while the tool is armed, the button of the tool left springs back, and a
// button whose command carries no check never stays down.
#include "app_ui_test_support.h"

#include "orvex/res/command_ids.h"

#include <wx/toolbar.h>
#include <wx/uiaction.h>

using apptest::SquaresTest;

namespace {

class ToolbarChecks : public SquaresTest {
protected:
    // Clicks the button at `index` of a bar of equal buttons without
    // separators, at its middle, as the operator does.
    void clickButton(wxToolBar* bar, size_t index)
    {
        const bool vertical = (bar->GetWindowStyle() & wxTB_VERTICAL) != 0;
        const wxRect r = bar->GetScreenRect();
        const double pitch = static_cast<double>(vertical ? r.height : r.width) / bar->GetToolsCount();
        const int along = static_cast<int>((index + 0.5) * pitch);
        m_sim.MouseMove(vertical ? wxPoint(r.x + r.width / 2, r.y + along) : wxPoint(r.x + along, r.y + r.height / 2));
        pump(80);
        m_sim.MouseClick();
    }
    static bool pressed(wxToolBar* bar, UINT id) { return bar->GetToolState(platform::ui::toWxId(id)); }
};

} // namespace

TEST_F(ToolbarChecks, ButtonsArePressedExactlyWhileTheirCommandIsChecked)
{
    startOn({{CKRect(100, 100, 200, 200), RGB(255, 0, 0)}});
    ASSERT_NE(m_view, nullptr);
    CMainFrame* frame = mainFrame(*m_app);
    frame->ShowWindow(SW_RESTORE);
    wxToolBar* bar = frame->m_wndDrawBar.GetWxToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(pump(3000, [bar] { return bar->IsShownOnScreen(); }));
    const auto indexOf = [&frame](UINT id) { return static_cast<size_t>(frame->m_wndDrawBar.CommandToIndex(id)); };
    auto settled = [&](UINT down, std::initializer_list<UINT> up) {
        return pump(3000, [&] {
            bool ok = down == 0 || pressed(bar, down);
            for (UINT id : up)
                ok = ok && !pressed(bar, id);
            return ok;
        });
    };

    clickButton(bar, indexOf(ID_DRAW_RECTANGLE));
    EXPECT_TRUE(settled(ID_DRAW_RECTANGLE, {ID_DRAW_ELLIPSE, ID_DRAW_CIRCLE}))
        << "the armed rectangle tool's button is not pressed";
    EXPECT_TRUE(m_view->isMode(CKView::MODE_DRAW));

    clickButton(bar, indexOf(ID_DRAW_ELLIPSE));
    EXPECT_TRUE(settled(ID_DRAW_ELLIPSE, {ID_DRAW_RECTANGLE})) << "the tool left keeps its button down";

    // Draw Line carries no check: its button springs back after the click,
    // and the ellipse tool it replaced is no longer shown armed.
    clickButton(bar, indexOf(ID_DRAW_LINE));
    EXPECT_TRUE(settled(0, {ID_DRAW_LINE, ID_DRAW_ELLIPSE, ID_DRAW_RECTANGLE}))
        << "a button without a check stayed down";
    EXPECT_TRUE(m_view->isMode(CKView::MODE_DRAW));

    // The bridge bar, shown from the View menu: its 1.2 mm button stays
    // down while that tool is armed and springs back when the same button
    // puts the tool down again.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_VIEW_BRIDGE_BAR), 0), 0);
    wxToolBar* bridge = frame->m_wndBridgeBar.GetWxToolBar();
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(pump(3000, [bridge] { return bridge->IsShownOnScreen(); }));
    pump(200);
    const auto bridgeIndex = [&frame](UINT id) { return static_cast<size_t>(frame->m_wndBridgeBar.CommandToIndex(id)); };
    clickButton(bridge, bridgeIndex(ID_BRIDGE_1_2));
    EXPECT_TRUE(pump(3000, [&] { return pressed(bridge, ID_BRIDGE_1_2) && !pressed(bridge, ID_BRIDGE_OTHER); }))
        << "the armed bridge tool's button is not pressed";
    EXPECT_TRUE(m_view->isMode(CKView::MODE_BRIDGE));
    EXPECT_TRUE(frame->m_wndBridgeBar.IsButtonChecked(ID_BRIDGE_1_2));
    pump(700);  // two clicks apart, not a double click
    clickButton(bridge, bridgeIndex(ID_BRIDGE_1_2));
    EXPECT_TRUE(pump(3000, [&] { return !pressed(bridge, ID_BRIDGE_1_2); })) << "the tool put down keeps its button down";
    EXPECT_FALSE(m_view->isMode(CKView::MODE_BRIDGE));
}

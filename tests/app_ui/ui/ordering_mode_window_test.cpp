// The ordering mode as the operator works it, with real X events: F11, right
// clicks opening the toolkit's own ordering menu, the menu's items chosen
// and Esc pressed with the keys, strokes with the left button. The Esc that
// closes the menu (or a dialog) is the menu's and leaves the mode on; a
// mouse-guided sorting left with the mode ends whole, and a new one after
// F11 sorts and paints afresh.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "shapecore/model/root_compound.h"

#include <functional>
#include <string>
#include <vector>

using apptest::ShownPopup;

namespace {

constexpr int kEnterOrdinal = 32829, kMouseSort = 32957;

} // namespace

// The program started on a drawing of three squares, left to right in the
// file's order: a blue one in the middle, a red one on the left and a red
// one on the right; its view open.
class OrderingModeWindowTest : public apptest::SquaresTest {
protected:
    void SetUp() override
    {
        SquaresTest::SetUp();
        if (IsSkipped())
            return;
        startOn({{CKRect(400, 100, 600, 300), RGB(0, 0, 255)},
                 {CKRect(100, 100, 300, 300), RGB(255, 0, 0)},
                 {CKRect(700, 100, 900, 300), RGB(255, 0, 0)}});
        ASSERT_NE(m_wnd, nullptr);
        m_middle = children()->GetHead();
        m_left = children()->GetAt(children()->FindIndex(1));
        m_right = children()->GetTail();
        // The view takes the keyboard with a click on an empty spot.
        m_sim.MouseMove(onScreen(650, 450));
        m_sim.MouseClick();
        ASSERT_TRUE(pump(5000, [this] { return wxWindow::FindFocus() == m_wnd->GetWx(); }))
            << "the view did not take the keyboard";
    }

    // A key pressed and released as the keyboard does, the view's state
    // then awaited.
    bool key(int code, const std::function<bool()>& until)
    {
        m_sim.Char(code);
        return pump(5000, until);
    }
    bool ordering() const { return m_view->isMode(CKView::MODE_ORDER); }

    // A right click at the document point; the menu that opens is answered
    // with the command through its keys (0: Esc), the last one held as a
    // hand holds it (its release comes to the view after the menu closed);
    // then whatever `next` queues answers the command's dialogs. A key a
    // dialog's window left held (m_held) is released as soon as the
    // command is done.
    ShownPopup rightClick(double x, double y, int command, const std::function<void()>& next = {})
    {
        ShownPopup seen;
        apptest::pickFromPopup(*m_script, m_wnd->GetWx(), command, seen, true);
        if (next)
            next();
        m_sim.MouseMove(onScreen(x, y));
        m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(pump(5000, [&seen] { return seen.closed; })) << "no menu on the right click";
        if (m_held != 0) {
            m_sim.KeyUp(m_held);
            m_held = 0;
        }
        EXPECT_TRUE(seen.opened) << "the menu did not open";
        // The release of the menu's last key comes to the view after it.
        pump(200);
        return seen;
    }
    // The mouse over the view without a button, as the operator moves it.
    void wander()
    {
        for (double x : {620.0, 640.0, 660.0, 680.0}) {
            m_sim.MouseMove(onScreen(x, 420));
            pump(20);
        }
        // What the moves left to paint is painted.
        m_wnd->GetWx()->Update();
        pump(50);
    }
    // A stroke with the left button from above a square's middle down into
    // it and back, in small steps as a hand moves (the next stroke goes on
    // from its end, above the squares, where it crosses nothing).
    void stroke(double x)
    {
        m_sim.MouseMove(onScreen(x, 40));
        pump(20);
        m_sim.MouseDown();
        for (double y : {55.0, 70.0, 85.0, 100.0, 115.0, 130.0, 145.0, 130.0, 115.0, 100.0, 85.0, 70.0, 55.0, 40.0}) {
            m_sim.MouseMove(onScreen(x, y));
            pump(20);
        }
        m_sim.MouseUp();
        pump(50);
        m_wnd->GetWx()->Update();
        pump(50);
    }
    std::vector<CObject*> order()
    {
        std::vector<CObject*> out;
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;)
            out.push_back(children()->GetNext(pos));
        return out;
    }
    int undoSteps() { return static_cast<int>(m_doc->getUndoList().GetCount()); }

    CObject* m_middle = nullptr;
    CObject* m_left = nullptr;
    CObject* m_right = nullptr;
    int m_held = 0;
};

// The steps of the crash report, as the operator takes them: F11; right
// click, Mouse Guided Sorting; the mouse over the view; a right click whose
// menu Esc closes; F11; right click, Mouse Guided Sorting; the mouse over
// the view. The Esc was the menu's: the mode and the sorting run on (a
// stroke still sorts), so the F11 after it leaves the mode, ending the
// sorting whole with its one undo step, and the right click then opens the
// menu of the select mode, which has no sorting; the mouse over the view
// then paints the drawing without a sorting (it painted the freed
// sorting's numbers before, and the program died). F11 and Mouse Guided
// Sorting then start a new sorting that numbers its own elements and sorts.
TEST_F(OrderingModeWindowTest, TheCrashReportsStepsRunOn)
{
    ASSERT_TRUE(key(WXK_F11, [this] { return ordering(); })) << "F11 did not start the ordering mode";
    EXPECT_EQ(rightClick(650, 450, kMouseSort).picked, kMouseSort);
    ASSERT_TRUE(m_view->m_bMouseSorting);
    wander();

    const ShownPopup closed = rightClick(650, 450, 0);
    EXPECT_EQ(closed.picked, 0);
    EXPECT_TRUE(ordering()) << "the Esc that closed the menu left the ordering mode";
    EXPECT_TRUE(m_view->m_bMouseSorting) << "the Esc that closed the menu ended the sorting";
    EXPECT_EQ(undoSteps(), 0) << "the pending order was applied";
    stroke(800);
    EXPECT_EQ(order(), (std::vector<CObject*>{m_right, m_middle, m_left})) << "the sorting did not run on";

    EXPECT_TRUE(key(WXK_F11, [this] { return !ordering(); })) << "F11 did not end the ordering mode";
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_FALSE(m_view->m_bMouseSorting);
    EXPECT_EQ(m_view->m_pMouseOrder, nullptr);
    EXPECT_EQ(m_view->m_pNewOrder, nullptr);
    const ShownPopup select = rightClick(650, 450, kMouseSort);
    EXPECT_FALSE(select.offers(kMouseSort)) << "the select mode's menu offers the sorting";
    wander();
    EXPECT_EQ(order(), (std::vector<CObject*>{m_right, m_middle, m_left}));

    ASSERT_TRUE(key(WXK_F11, [this] { return ordering(); }));
    EXPECT_EQ(rightClick(650, 450, kMouseSort).picked, kMouseSort);
    ASSERT_TRUE(m_view->m_bMouseSorting);
    wander();
    stroke(500);
    EXPECT_EQ(order(), (std::vector<CObject*>{m_middle, m_right, m_left}));
    ASSERT_NE(m_view->m_pMouseOrder, nullptr);
    EXPECT_NE(m_view->m_pNewOrder, nullptr);
    EXPECT_EQ(m_view->m_pNewOrder, m_view->m_pNewOrderGroup);
}

// Esc pressed in the view leaves the ordering mode in the middle of a
// mouse-guided sorting: what was placed stays (one undo step) and nothing
// of the sorting is left. F11 and Mouse Guided Sorting then start a new one
// that paints and sorts.
TEST_F(OrderingModeWindowTest, EscInTheViewEndsTheSortingWholeAndANewOneRuns)
{
    ASSERT_TRUE(key(WXK_F11, [this] { return ordering(); }));
    rightClick(650, 450, kMouseSort);
    wander();
    stroke(800);
    ASSERT_TRUE(key(WXK_ESCAPE, [this] { return !ordering(); })) << "Esc did not leave the ordering mode";
    EXPECT_EQ(order(), (std::vector<CObject*>{m_right, m_middle, m_left}));
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_FALSE(m_view->m_bMouseSorting);
    EXPECT_EQ(m_view->m_pMouseOrder, nullptr);
    EXPECT_EQ(m_view->m_pNewOrder, nullptr);
    EXPECT_FALSE(m_view->m_bMouseOrderRunning);

    ASSERT_TRUE(key(WXK_F11, [this] { return ordering(); }));
    rightClick(650, 450, kMouseSort);
    ASSERT_TRUE(m_view->m_bMouseSorting);
    wander();
    stroke(200);
    EXPECT_EQ(order(), (std::vector<CObject*>{m_left, m_right, m_middle}));
    ASSERT_TRUE(key(WXK_ESCAPE, [this] { return !ordering(); }));
    EXPECT_EQ(undoSteps(), 2);
}

// The Esc that cancels "Enter Ordinal" (its window, reached through the
// ordering menu) is the dialog's: the mode stays on, nothing is applied;
// Esc in the view then leaves it.
TEST_F(OrderingModeWindowTest, EscCancellingADialogKeepsTheMode)
{
    apptest::ModelWindowsShown nestedWindows;
    ASSERT_TRUE(key(WXK_F11, [this] { return ordering(); }));
    bool shown = false;
    auto dialog = [&] {
        m_script->answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
            return apptest::answered(r.runReal ? r.runReal() : IDCANCEL);
        });
        m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(
                r,
                [&](CDialog* d) {
                    shown = true;
                    // The operator clicks into the number box, then
                    // presses Esc.
                    wxWindow* edit = d->GetWx()->FindWindow(platform::ui::toWxId(1087));
                    ASSERT_NE(edit, nullptr);
                    m_sim.MouseMove(edit->GetScreenRect().GetLeftTop() + wxPoint(5, 5));
                    m_sim.MouseClick();
                    pump(3000, [edit] { return wxWindow::FindFocus() == edit; });
                    // Held: the press closes the window, the release
                    // comes after it has gone.
                    m_sim.KeyDown(WXK_ESCAPE);
                    m_held = WXK_ESCAPE;
                },
                0);
        });
    };
    // The right click on the right square's top edge picks it.
    const ShownPopup menu = rightClick(800, 100, kEnterOrdinal, dialog);
    EXPECT_EQ(menu.picked, kEnterOrdinal);
    EXPECT_TRUE(shown) << "Enter Ordinal showed no window";
    pump(300);
    EXPECT_TRUE(ordering()) << "the Esc that cancelled the dialog left the ordering mode";
    EXPECT_EQ(order(), (std::vector<CObject*>{m_middle, m_left, m_right}));
    EXPECT_EQ(m_script->pending(), 0u);
    m_sim.MouseMove(onScreen(650, 450));
    m_sim.MouseClick();
    ASSERT_TRUE(key(WXK_ESCAPE, [this] { return !ordering(); }));
}

// The view's pop-up menus as the operator meets them: a real right click
// opens the toolkit's own menu (edit, ordering or Debug), its items grayed
// and checked as the view prepared them, and the item chosen with the keys
// runs its command.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/settings/output_switch.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/codepage.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <string>
#include <vector>

using apptest::ShownPopup;

namespace {

constexpr int kCopy = 32994, kPaste = 32992, kDelete = 33244;
constexpr int kEnterOrdinal = 32829, kEnterGroup = 32830, kLeaveGroup = 32831, kStartClick = 32832,
              kEndClick = 32833, kAutoSort = 32953, kMouseSort = 32957, kEndMouseSort = 32958,
              kOptimizeStart = 32889, kColorOrder = 33048;
constexpr int kOutputToFile = 32823, kTrace = 32824;
constexpr int kSort = 32776;

} // namespace

// The program started on a drawing of three squares, left to right in the
// file's order: a blue one in the middle, a red one on the left and a red
// one on the right; its view open.
class PopupMenuTest : public apptest::SquaresTest {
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
    }
    // The program-wide toggles and the element clipboard are left as the
    // next test expects them.
    void TearDown() override
    {
        setTraceOn(false);
        setOutputToFile(false);
        CKView::clearClipboard();
        SquaresTest::TearDown();
    }

    // A right click at the document point, the menu that opens answered
    // with the command (0: Esc) and the command's dialog, if it opens one,
    // with `dialog`; answers what the menu showed.
    ShownPopup rightClick(double x, double y, int command, platform::DialogScript::Answerer dialog = {})
    {
        ShownPopup seen;
        apptest::pickFromPopup(*m_script, m_wnd->GetWx(), command, seen);
        if (dialog)
            m_script->answer(platform::DialogKind::Modal, dialog);
        m_sim.MouseMove(onScreen(x, y));
        m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(pump(5000, [&seen] { return seen.closed; })) << "no menu on the right click";
        EXPECT_TRUE(seen.opened) << "the menu did not open";
        pump(30);
        return seen;
    }
    // The squares' left edges in the document's order.
    std::vector<int> order()
    {
        std::vector<int> out;
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;)
            out.push_back(static_cast<int>(static_cast<CKElement*>(children()->GetNext(pos))->getBBox().left));
        return out;
    }
    int undoSteps() { return static_cast<int>(m_doc->getUndoList().GetCount()); }
};

// The edit menu: nothing selected, Copy, Delete and the sub-menus are
// grayed; with a square selected Copy copies (Paste is then offered and
// pastes a copy) and Delete deletes; "LGP" stays grayed without an LGP
// machine.
TEST_F(PopupMenuTest, EditMenuCopiesPastesAndDeletes)
{
    ShownPopup none = rightClick(650, 450, 0);
    EXPECT_EQ(none.items, (std::vector<int>{kCopy, kPaste, kDelete, 33025, 32944, 33079, 33073, 32960, 33094, 33105,
                                            33127, 33189}));
    EXPECT_FALSE(none.offers(kCopy));
    EXPECT_FALSE(none.offers(kDelete));
    EXPECT_TRUE(none.subMenus.empty());

    m_doc->addToSelection(static_cast<CKElement*>(children()->GetHead()));
    ShownPopup copy = rightClick(650, 450, kCopy);
    EXPECT_TRUE(copy.offers(kDelete));
    EXPECT_EQ(copy.subMenus, std::vector<std::string>{"Engrave"});
    EXPECT_EQ(copy.picked, kCopy);
    ShownPopup paste = rightClick(650, 450, kPaste);
    EXPECT_EQ(paste.picked, kPaste);
    EXPECT_EQ(order().size(), 4u) << "Paste pasted nothing";

    m_doc->clearSelection();
    m_doc->addToSelection(static_cast<CKElement*>(children()->GetHead()));
    ShownPopup del = rightClick(650, 450, kDelete);
    EXPECT_EQ(del.picked, kDelete);
    EXPECT_EQ(order().size(), 3u) << "Delete deleted nothing";
}

// The ordering menu, item after item: the click-sorting and mouse-guided
// pairs gray everything else while they run; Enter Ordinal moves the square
// the right click picked; Auto Sort, Optimize Path Start and Color order
// each make an ordering step.
TEST_F(PopupMenuTest, OrderingMenuRunsEveryCommand)
{
    m_wnd->GetParentFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(kSort, 0), 0);
    ASSERT_TRUE(m_view->isMode(CKView::MODE_ORDER));
    const std::vector<int> before = order();
    ASSERT_EQ(before, (std::vector<int>{400, 100, 700}));

    // Nothing under the cursor: nothing to give an ordinal, no group.
    ShownPopup start = rightClick(650, 450, kStartClick);
    EXPECT_EQ(start.items, (std::vector<int>{kEnterOrdinal, kEnterGroup, kLeaveGroup, kStartClick, kEndClick,
                                             kAutoSort, kMouseSort, kEndMouseSort, kOptimizeStart, kColorOrder}));
    EXPECT_EQ(start.enabled, (std::vector<int>{kStartClick, kAutoSort, kMouseSort, kOptimizeStart, kColorOrder}));
    EXPECT_TRUE(m_view->m_bClickSorting);
    ShownPopup endClick = rightClick(650, 450, kEndClick);
    EXPECT_EQ(endClick.enabled, (std::vector<int>{kEndClick, kColorOrder}));
    EXPECT_FALSE(m_view->m_bClickSorting);

    rightClick(650, 450, kMouseSort);
    EXPECT_TRUE(m_view->m_bMouseSorting);
    ShownPopup endMouse = rightClick(650, 450, kEndMouseSort);
    EXPECT_EQ(endMouse.enabled, (std::vector<int>{kEndMouseSort, kColorOrder}));
    EXPECT_FALSE(m_view->m_bMouseSorting);

    // Auto Sort, Closest First in its dialog: the squares in a row.
    int steps = undoSteps();
    rightClick(650, 450, kAutoSort, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, 226u);
        r.model->click(1276);
        r.model->click(IDOK);
        return apptest::answered(IDOK);
    });
    const std::vector<int> sorted = order();
    EXPECT_TRUE(sorted == (std::vector<int>{100, 400, 700}) || sorted == (std::vector<int>{700, 400, 100}))
        << sorted[0] << " " << sorted[1] << " " << sorted[2];
    EXPECT_GT(undoSteps(), steps);

    // The right click on the last square's edge picks it, so Enter Ordinal
    // is offered; ordinal 0 puts it first.
    const int last = sorted.back();
    ShownPopup ordinal = rightClick(last, 200, kEnterOrdinal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, 160u);
        r.model->typeText(1087, L"0");
        r.model->click(IDOK);
        return apptest::answered(IDOK);
    });
    EXPECT_TRUE(ordinal.offers(kEnterOrdinal));
    EXPECT_FALSE(ordinal.offers(kEnterGroup)) << "a path is no group";
    EXPECT_EQ(order().front(), last);

    // Optimize Path Start and Color order (its dialog's OK) are steps of
    // their own.
    steps = undoSteps();
    rightClick(650, 450, kOptimizeStart);
    EXPECT_GT(undoSteps(), steps);
    steps = undoSteps();
    UINT colourDialog = 0;
    rightClick(650, 450, kColorOrder, [&colourDialog](platform::DialogRequest& r) {
        colourDialog = r.resourceId;
        r.model->click(IDOK);
        return apptest::answered(IDOK);
    });
    EXPECT_EQ(colourDialog, 333u);
    EXPECT_GT(undoSteps(), steps);
    EXPECT_EQ(m_script->pending(), 0u);
}

// The Debug menu of the debug mode: Trace and Output To File are toggles
// whose check marks the menu shows the next time.
TEST_F(PopupMenuTest, DebugMenuTogglesShowTheirChecks)
{
    m_app->getSetting()->m_bDebug = true;
    ShownPopup first = rightClick(650, 450, kTrace);
    EXPECT_EQ(first.items, (std::vector<int>{kOutputToFile, 32849, kTrace, 33058, 33045, 32836, 32818, 33041, 33088}));
    EXPECT_TRUE(first.checked.empty());
    EXPECT_TRUE(isTraceOn());
    ShownPopup second = rightClick(650, 450, kOutputToFile);
    EXPECT_EQ(second.checked, std::vector<int>{kTrace});
    EXPECT_TRUE(isOutputToFile());
    ShownPopup third = rightClick(650, 450, kTrace);
    EXPECT_EQ(third.checked, (std::vector<int>{kOutputToFile, kTrace}));
    EXPECT_FALSE(isTraceOn());
    ShownPopup fourth = rightClick(650, 450, 0);
    EXPECT_EQ(fourth.checked, std::vector<int>{kOutputToFile});
    m_app->getSetting()->m_bDebug = false;
}

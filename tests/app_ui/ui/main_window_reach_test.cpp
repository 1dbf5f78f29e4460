// Every command of the main window within reach in the running program:
// each command the view, the document, the frames and the application take
// has a menu item, a button, a context-menu item or a key; keys typed on the
// keyboard reach their commands and the view, again and again; the right
// button in the ordering mode shows the order menu; a double click on a path
// opens Cut Setting on its layer's row, and the dialog follows new layers.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/shell/main_menu.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <filesystem>
#include <string>

using apptest::home;

namespace {

std::string idList(const std::vector<UINT>& ids)
{
    std::string out;
    for (UINT id : ids)
        out += (out.empty() ? "" : ", ") + std::to_string(id);
    return out;
}

// The shown Cut Setting dialog, or null.
CKIndexColorDlg* shownCutSetting()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CKIndexColorDlg*>(platform::ui::windowOf(w)))
            if (w->IsShown())
                return dialog;
    return nullptr;
}

}  // namespace

// The program started on a drawing of two squares, one on a red and one on a
// blue layer (their layer indexes in m_red and m_blue), its view open.
class TwoSquaresTest : public apptest::SquaresTest {
protected:
    void SetUp() override
    {
        SquaresTest::SetUp();
        if (IsSkipped())
            return;
        const std::vector<int> layers =
            startOn({{CKRect(100, 100, 300, 300), RGB(255, 0, 0)}, {CKRect(500, 100, 700, 300), RGB(0, 0, 255)}});
        ASSERT_NE(m_wnd, nullptr);
        m_red = layers[0];
        m_blue = layers[1];
    }
    // Waits until the program has handled what was typed or clicked.
    static bool settle(const std::function<bool()>& done) { return pump(3000, done); }

    int m_red = 0, m_blue = 0;
};

TEST_F(TwoSquaresTest, EveryCommandOfTheMainWindowHasAWayIn)
{
    CMainFrame* frame = mainFrame(*m_app);
    std::vector<UINT> handled;
    for (const CCmdTarget* target :
         {static_cast<const CCmdTarget*>(m_view), static_cast<const CCmdTarget*>(m_wnd),
          static_cast<const CCmdTarget*>(m_doc), static_cast<const CCmdTarget*>(m_wnd->GetParentFrame()),
          static_cast<const CCmdTarget*>(frame), static_cast<const CCmdTarget*>(m_app.get())})
        for (const auto& [first, last] : target->GetCommandRanges())
            for (UINT id = first; id <= last; ++id)
                handled.push_back(id);
    const std::vector<UINT> missing =
        commandsWithoutWayIn(handled, {CKView::MENU_EDIT, CKView::MENU_ORDER, CKView::MENU_DEBUG});
    EXPECT_TRUE(missing.empty()) << "commands without a way in: " << idList(missing);

    // The menu items follow the update handlers, as the buttons do: Undo is
    // grayed with an empty history and enabled after a change.
    auto grayed = [frame](UINT id) {
        frame->UpdateMenusAndBars();
        return (frame->GetMenu()->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    wxToolBar* toolbar = frame->m_wndToolBar.GetWxToolBar();
    EXPECT_TRUE(grayed(57643));
    EXPECT_FALSE(toolbar->GetToolEnabled(platform::ui::toWxId(57643)));
    m_doc->selectAll(0xFFFF);
    m_view->OnKeyDown(VK_RIGHT, 1, 0);
    ASSERT_EQ(m_doc->getUndoList().GetCount(), 1);
    EXPECT_FALSE(grayed(57643));
    EXPECT_TRUE(toolbar->GetToolEnabled(platform::ui::toWxId(57643)));
    // The pop-ups within the menus (Alignment, Bitmap, LGP, Bridge
    // Location) are no commands and stay open to the operator.
    wxMenuBar* bar = frame->GetMenu()->GetWxBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
            if (item->IsSubMenu()) {
                EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabelText();
            }
    // A disabled command does not run from its key either: Group (Ctrl+G)
    // with one square selected.
    m_doc->clearSelection();
    m_doc->addToSelection(static_cast<CKElement*>(children()->GetHead()));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(32781, 1), 0);
    EXPECT_EQ(m_doc->getUndoList().GetCount(), 1);
    EXPECT_TRUE(grayed(32781));
}

// Keys typed on the keyboard, through the display server as a person types
// them: a click gives the view the keyboard; Ctrl+A selects all, each arrow
// nudges, Ctrl+Z undoes a move, Delete deletes, F5 opens the run dialog,
// F11 starts the ordering mode, whose right click shows the order menu,
// and Esc ends it.
TEST_F(TwoSquaresTest, KeysTypedInTheWindowReachTheirCommandsAndTheView)
{
    wxWindow* panel = m_wnd->GetWx();
    m_sim.MouseMove(onScreen(400, 350));
    m_sim.MouseClick();
    ASSERT_TRUE(settle([panel] { return wxWindow::FindFocus() == panel; })) << "the view did not take the focus";

    m_sim.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return m_doc->getSelectCount() == 2; })) << "Ctrl+A did not select all";

    const double left = m_doc->getSelectionBBox().left;
    const double step = 3.0 / m_view->getZoom();
    for (int i = 1; i <= 3; ++i) {
        m_sim.Char(WXK_RIGHT);
        ASSERT_TRUE(settle([this, i] { return m_doc->getUndoList().GetCount() == i; })) << "arrow " << i;
        EXPECT_NEAR(m_doc->getSelectionBBox().left, left + i * step, 1e-6);
    }
    EXPECT_EQ(wxWindow::FindFocus(), panel) << "the arrows keep the focus in the view";

    m_sim.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return m_doc->getUndoList().GetCount() == 2; })) << "Ctrl+Z did not undo";
    EXPECT_NEAR(m_doc->getSelectionBBox().left, left + 2 * step, 1e-6);

    // Delete, the view's own key, takes the selection out; Ctrl+Z brings
    // it back.
    m_sim.Char(WXK_DELETE);
    ASSERT_TRUE(settle([this] { return children()->IsEmpty(); })) << "Delete deleted nothing";
    m_sim.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return children()->GetCount() == 2; })) << "Ctrl+Z did not bring them back";

    // F5: the run dialog (its window answered at once).
    std::vector<UINT> opened;
    m_script->answer(platform::DialogKind::Modal, [&opened](platform::DialogRequest& r) {
        opened.push_back(r.resourceId);
        return platform::DialogAnswer{};
    });
    m_sim.Char(WXK_F5);
    ASSERT_TRUE(settle([&opened] { return !opened.empty(); })) << "F5 opened nothing";
    EXPECT_EQ(opened, std::vector<UINT>{203});

    // F11, then a right click on the blue square's edge: the order menu,
    // with the square picked first (so Enter Ordinal is offered).
    m_sim.Char(WXK_F11);
    ASSERT_TRUE(settle([this] { return m_view->isMode(CKView::MODE_ORDER); })) << "F11 did not start ordering";
    bool menuShown = false;
    m_script->answer(platform::DialogKind::PopupMenu, [&menuShown](platform::DialogRequest&) {
        menuShown = true;
        platform::DialogAnswer none;
        none.result = 0;
        return none;
    });
    CKRect blueBox;
    for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(children()->GetNext(pos));
        if (e->getColorIndex() == m_blue)
            blueBox = e->getBBox();
    }
    m_sim.MouseMove(onScreen(blueBox.left, (blueBox.top + blueBox.bottom) / 2));
    m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(settle([&menuShown] { return menuShown; })) << "no menu on the right click";
    const auto shown = m_script->shown();
    EXPECT_EQ(shown.back().resourceId, 159u);
    EXPECT_NE(shown.back().text.Find(L"32829"), -1) << shown.back().text.ToUtf8();
    EXPECT_EQ(shown.back().text.Find(L"32833"), -1) << "End Click Sorting is grayed";
    m_sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(settle([this] { return m_view->getMode() == CKView::MODE_SELECT; })) << "Esc did not end ordering";
}

// A double click on a path opens Cut Setting on that path's layer row; a
// colour button that adds a layer shows it in the open dialog at once.
TEST_F(TwoSquaresTest, DoubleClickOnAPathOpensCutSettingOnItsRow)
{
    // The first click picks the blue square at its edge, the second toggles
    // its handles, and the double click opens the dialog.
    m_sim.MouseMove(onScreen(500, 200));
    m_sim.MouseDblClick();
    ASSERT_TRUE(settle([] { return shownCutSetting() != nullptr; })) << "no Cut Setting dialog";
    CKIndexColorDlg* dialog = shownCutSetting();
    ASSERT_EQ(m_doc->getSelectCount(), 1);
    EXPECT_EQ(static_cast<CKElement*>(m_doc->getSelectList()->GetHead())->getColorIndex(), m_blue);
    EXPECT_EQ(dialog->model().getCurrentLayer(), m_blue);
    EXPECT_EQ(dialog->model().getSel(1544), m_blue);
    EXPECT_TRUE(m_view->m_bCutDlgShown);
    const size_t rows = dialog->model().rows(1544).size();
    EXPECT_EQ(static_cast<int>(rows), m_doc->getColorPalette()->getCount());

    // The magenta button adds a layer: the open list shows it.
    mainFrame(*m_app)->SendMessage(WM_COMMAND, MAKEWPARAM(33009, 0), 0);
    EXPECT_EQ(dialog->model().rows(1544).size(), rows + 1);

    // A double click on the red square (the dialog may cover it on the
    // screen) moves the open dialog to its row.
    m_doc->clearSelection();
    m_doc->addToSelection(static_cast<CKElement*>(children()->GetHead()));
    m_view->OnLButtonDblClk(0, CPoint(0, 0));
    EXPECT_EQ(dialog->model().getCurrentLayer(), m_red);
    EXPECT_EQ(dialog->model().getSel(1544), m_red);
}

// The File menu lists the recent files in order, newest first, "&" in a
// path shown as itself; an entry opens its document and moves to the top;
// a file that no longer opens leaves the list.
TEST_F(TwoSquaresTest, RecentFilesOfTheFileMenuOpenTheirDocuments)
{
    CMainFrame* frame = mainFrame(*m_app);
    auto label = [frame](int index) {
        CString text;
        frame->GetMenu()->GetSubMenu(0)->GetMenuString(kRecentFileFirst + index, text, MF_BYCOMMAND);
        return text;
    };
    auto entry = [](int index, const std::string& path) {
        CString text = platform::fromUtf8(path).c_str();
        text.Replace(L"&", L"&&");
        CString expected;
        expected.Format(L"&%d %s", index + 1, text.GetString());
        return expected;
    };
    const std::string squares = (home() / "squares.dru").string();
    const std::string copy = (home() / "cut & engrave.dru").string();
    const std::string gone = (home() / "gone.dru").string();
    std::filesystem::copy_file(squares, copy);
    EXPECT_EQ(label(0), entry(0, squares));
    frame->UpdateMenusAndBars();
    EXPECT_EQ(frame->GetMenu()->GetMenuState(kRecentFileFirst, MF_BYCOMMAND) & MF_GRAYED, 0u);

    m_app->AddToRecentFileList(platform::fromUtf8(copy).c_str());
    m_app->AddToRecentFileList(platform::fromUtf8(gone).c_str());
    EXPECT_EQ(label(0), entry(0, gone));
    EXPECT_EQ(label(1), entry(1, copy));
    EXPECT_EQ(label(2), entry(2, squares));

    // The second entry: the copy opens as a document of its own.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kRecentFileFirst + 1, 0), 0);
    pump(100);
    CDocument* opened = frame->GetActiveDocument();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, m_doc);
    EXPECT_EQ(opened->GetPathName(), CString(platform::fromUtf8(copy).c_str()));
    EXPECT_EQ(dynamic_cast<CKDoc*>(opened)->getRootCompound()->getChildElementList()->GetCount(), 2);
    EXPECT_EQ(label(0), entry(0, copy));
    EXPECT_EQ(label(1), entry(1, gone));

    // The file that is gone: its error is answered, and it leaves the list.
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kRecentFileFirst + 1, 0), 0);
    pump(100);
    ASSERT_EQ(m_script->pending(), 0u) << "no error shown";
    EXPECT_NE(m_script->shown().back().text.Find(L"gone.dru"), -1) << m_script->shown().back().text.ToUtf8();
    EXPECT_EQ(label(0), entry(0, copy));
    EXPECT_EQ(label(1), entry(1, squares));
    // The copy, too, asks before it closes: No.
    m_script->answerButton(platform::DialogKind::MessageBox, IDNO);
}

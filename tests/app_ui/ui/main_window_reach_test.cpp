// Every command of the main window within reach in the running program:
// each command the view, the document, the frames and the application take
// has a menu item, a button, a context-menu item or a key; keys typed on the
// keyboard reach their commands and the view, again and again; the right
// button in the ordering mode shows the order menu; a double click on a path
// opens Cut Setting on its layer's row, and the dialog follows new layers.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/res/main_menu.h"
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

#include <string>

using apptest::AppUiTest;
using apptest::home;

namespace {

// A drawing of two squares, one on a red and one on a blue layer; the
// layers' indexes go to `red` and `blue`.
std::string saveTwoSquares(const char* name, int& red, int& blue)
{
    const std::string file = (home() / name).string();
    CKDoc source;
    red = source.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    blue = source.getColorPalette()->findOrAddColor(RGB(0, 0, 255));
    auto* a = new CKPath(CKRect(100, 100, 300, 300));
    a->setColorIndex(red);
    source.getRootCompound()->addChildElement(a);
    auto* b = new CKPath(CKRect(500, 100, 700, 300));
    b->setColorIndex(blue);
    source.getRootCompound()->addChildElement(b);
    return source.OnSaveDocument(platform::fromUtf8(file).c_str()) ? file : std::string();
}

CKViewWnd* openView(CKApp& app, const std::string& file)
{
    CDocument* doc = app.OpenDocumentFile(platform::fromUtf8(file).c_str());
    if (doc == nullptr)
        return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    auto* wnd = dynamic_cast<CKViewWnd*>(doc->GetNextView(pos));
    if (wnd != nullptr)
        platform::ui::pumpEvents(300);
    return wnd;
}

// A document point on the screen, through the view's transformer.
wxPoint onScreen(CKViewWnd* wnd, double x, double y)
{
    CKPoint p(x, y);
    wnd->getView()->transformer().transform(p);
    return wnd->GetWx()->ClientToScreen(wxPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
}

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

TEST_F(AppUiTest, EveryCommandOfTheMainWindowHasAWayIn)
{
    int red = 0, blue = 0;
    const std::string file = saveTwoSquares("reach.dru", red, blue);
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    CMainFrame* frame = mainFrame(app);
    std::vector<UINT> handled;
    for (const CCmdTarget* target : {static_cast<const CCmdTarget*>(wnd->getView()),
                                     static_cast<const CCmdTarget*>(wnd), static_cast<const CCmdTarget*>(wnd->GetDocument()),
                                     static_cast<const CCmdTarget*>(wnd->GetParentFrame()),
                                     static_cast<const CCmdTarget*>(frame), static_cast<const CCmdTarget*>(&app)})
        for (const auto& [first, last] : target->GetCommandRanges())
            for (UINT id = first; id <= last; ++id)
                handled.push_back(id);
    const std::vector<UINT> missing =
        commandsWithoutWayIn(handled, {CKView::MENU_EDIT, CKView::MENU_ORDER, CKView::MENU_DEBUG});
    EXPECT_TRUE(missing.empty()) << "commands without a way in: " << idList(missing);

    // The menu items follow the update handlers, as the buttons do: Undo is
    // grayed with an empty history and enabled after a change.
    auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
    ASSERT_NE(doc, nullptr);
    auto grayed = [frame](UINT id) {
        frame->UpdateMenusAndBars();
        return (frame->GetMenu()->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(grayed(57643));
    EXPECT_FALSE(frame->m_wndToolBar.GetWxToolBar()->GetToolEnabled(platform::ui::toWxId(57643)));
    doc->selectAll(0xFFFF);
    wnd->getView()->OnKeyDown(VK_RIGHT, 1, 0);
    ASSERT_EQ(doc->getUndoList().GetCount(), 1);
    EXPECT_FALSE(grayed(57643));
    EXPECT_TRUE(frame->m_wndToolBar.GetWxToolBar()->GetToolEnabled(platform::ui::toWxId(57643)));
    // The pop-ups within the menus (Alignment, Bitmap, LGP, Bridge
    // Location) are no commands and stay open to the operator.
    frame->UpdateMenusAndBars();
    wxMenuBar* bar = frame->GetMenu()->GetWxBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
            if (item->IsSubMenu()) {
                EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabelText();
            }
    // A disabled command does not run from its key either: Ungroup with
    // two plain paths selected.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(32782, 1), 0);
    EXPECT_EQ(doc->getUndoList().GetCount(), 1);
    EXPECT_TRUE(grayed(32782));
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// Keys typed on the keyboard, through the display server as a person types
// them: a click gives the view the keyboard; Ctrl+A selects all, each arrow
// nudges, Ctrl+Z undoes a move, F5 opens the run dialog, F11 starts the
// ordering mode, whose right click shows the order menu.
TEST_F(AppUiTest, KeysTypedInTheWindowReachTheirCommandsAndTheView)
{
    int red = 0, blue = 0;
    const std::string file = saveTwoSquares("keys.dru", red, blue);
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
    CKView* view = wnd->getView();
    wxWindow* panel = wnd->GetWx();
    wxUIActionSimulator sim;
    auto settle = [](const std::function<bool()>& done) { return platform::ui::pumpEvents(3000, done); };

    // A click on empty paper gives the view the keyboard.
    sim.MouseMove(onScreen(wnd, 400, 600));
    sim.MouseClick();
    ASSERT_TRUE(settle([panel] { return wxWindow::FindFocus() == panel; })) << "the view did not take the focus";

    sim.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(settle([doc] { return doc->getSelectCount() == 2; })) << "Ctrl+A did not select all";

    const double left = doc->getSelectionBBox().left;
    const double step = 3.0 / view->getZoom();
    for (int i = 1; i <= 3; ++i) {
        sim.Char(WXK_RIGHT);
        ASSERT_TRUE(settle([doc, i] { return doc->getUndoList().GetCount() == i; })) << "arrow " << i;
        EXPECT_NEAR(doc->getSelectionBBox().left, left + i * step, 1e-6);
    }
    EXPECT_EQ(wxWindow::FindFocus(), panel) << "the arrows keep the focus in the view";

    sim.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(settle([doc] { return doc->getUndoList().GetCount() == 2; })) << "Ctrl+Z did not undo";
    EXPECT_NEAR(doc->getSelectionBBox().left, left + 2 * step, 1e-6);

    // F5: the run dialog (its window answered at once).
    std::vector<UINT> opened;
    script.answer(platform::DialogKind::Modal, [&opened](platform::DialogRequest& r) {
        opened.push_back(r.resourceId);
        return platform::DialogAnswer{};
    });
    sim.Char(WXK_F5);
    ASSERT_TRUE(settle([&opened] { return !opened.empty(); })) << "F5 opened nothing";
    EXPECT_EQ(opened, std::vector<UINT>{203});

    // F11, then a right click on the blue square: the order menu, with the
    // square picked first (so Enter Ordinal is offered).
    sim.Char(WXK_F11);
    ASSERT_TRUE(settle([view] { return view->isMode(CKView::MODE_ORDER); })) << "F11 did not start ordering";
    bool menuShown = false;
    script.answer(platform::DialogKind::PopupMenu, [&menuShown](platform::DialogRequest&) {
        menuShown = true;
        platform::DialogAnswer none;
        none.result = 0;
        return none;
    });
    const CKRect blueBox =
        static_cast<CKElement*>(doc->getRootCompound()->getChildElementList()->GetTail())->getBBox();
    sim.MouseMove(onScreen(wnd, blueBox.left, (blueBox.top + blueBox.bottom) / 2));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(settle([&menuShown] { return menuShown; })) << "no menu on the right click";
    const auto shown = script.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().resourceId, 159u);
    EXPECT_NE(shown.back().text.Find(L"32829"), -1) << shown.back().text.ToUtf8();
    EXPECT_EQ(shown.back().text.Find(L"32833"), -1) << "End Click Sorting is grayed";
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(settle([view] { return view->getMode() == CKView::MODE_SELECT; })) << "Esc did not end ordering";

    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// A double click on a path opens Cut Setting on that path's layer row; a
// colour button that adds a layer shows it in the open dialog at once.
TEST_F(AppUiTest, DoubleClickOnAPathOpensCutSettingOnItsRow)
{
    int red = 0, blue = 0;
    const std::string file = saveTwoSquares("double.dru", red, blue);
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
    CKView* view = wnd->getView();
    wxUIActionSimulator sim;
    auto settle = [](const std::function<bool()>& done) { return platform::ui::pumpEvents(3000, done); };

    // A click on the blue square's edge picks it; the second click of the
    // double click toggles the handles, and the double click opens the
    // dialog.
    sim.MouseMove(onScreen(wnd, 500, 200));
    sim.MouseDblClick();
    ASSERT_TRUE(settle([] { return shownCutSetting() != nullptr; })) << "no Cut Setting dialog";
    CKIndexColorDlg* dialog = shownCutSetting();
    ASSERT_EQ(doc->getSelectCount(), 1);
    EXPECT_EQ(static_cast<CKElement*>(doc->getSelectList()->GetHead())->getColorIndex(), blue);
    EXPECT_EQ(dialog->model().getCurrentLayer(), blue);
    EXPECT_EQ(dialog->model().getSel(1544), blue);
    EXPECT_TRUE(view->m_bCutDlgShown);
    const size_t rows = dialog->model().rows(1544).size();
    EXPECT_EQ(static_cast<int>(rows), doc->getColorPalette()->getCount());

    // The magenta button adds a layer: the open list shows it.
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(33009, 0), 0);
    EXPECT_EQ(dialog->model().rows(1544).size(), rows + 1);

    // A double click on the red square (the dialog may cover it on the
    // screen) moves the open dialog to its row.
    doc->clearSelection();
    doc->addToSelection(static_cast<CKElement*>(doc->getRootCompound()->getChildElementList()->GetHead()));
    view->OnLButtonDblClk(0, CPoint(0, 0));
    EXPECT_EQ(dialog->model().getCurrentLayer(), red);
    EXPECT_EQ(dialog->model().getSel(1544), red);

    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

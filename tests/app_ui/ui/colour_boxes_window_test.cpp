// The owner-drawn colour boxes taken as the operator takes them, through the
// X server: a colour clicked in the font dialog's list is the one stored as
// "FontColor", a colour chosen with the keyboard in the text dialog (Tab
// reaches the box) is the text's, and a layer clicked in the attribute bar
// is the layer of the next rectangle drawn (the bar's list opening on that
// layer); the session prints no toolkit warning or assertion. The attribute
// bar shows its texts whole.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/document/text_element.h"
#include "orvex/document/ui/text_dialogs.h"
#include "orvex/layers/ele_attribute_bar_model.h"
#include "orvex/layers/ui/ele_attribute_bar.h"
#include "orvex/res/string_table.h"
#include "orvex/view/view.h"
#include "platform/registry.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>
#include <wx/window.h>

using apptest::StartedAppTest;
using apptest::home;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

bool settle(const std::function<bool()>& done)
{
    return platform::ui::pumpEvents(3000, done);
}

CKColorComboBox* colourBox(wxWindow* root, int id = 1090)
{
    return dynamic_cast<CKColorComboBox*>(root->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))));
}

// Opens the box's list with a click on its arrow, as the operator does: the
// list dropped down, null when it did not open.
wxVListBox* openList(wxUIActionSimulator& sim, CKColorComboBox* box)
{
    // The toolkit drops a press on the box that comes within 150 ms of its
    // list closing (it takes it for the click that closed the list); an
    // operator's next click never comes that soon, and the test's must not.
    platform::ui::pumpEvents(300);
    const wxRect field = box->GetScreenRect();
    sim.MouseMove(field.GetRight() - 4, field.y + field.height / 2);
    sim.MouseClick();
    if (!settle([box] { return box->IsPopupShown(); }))
        return nullptr;
    return dynamic_cast<wxVListBox*>(box->GetPopupControl()->GetControl());
}

// Opens the box's list and clicks the item, as the operator does; false
// when the list did not open or close.
bool clickItem(wxUIActionSimulator& sim, CKColorComboBox* box, int item)
{
    auto* list = openList(sim, box);
    if (list == nullptr || item >= static_cast<int>(list->GetItemCount()))
        return false;
    platform::ui::pumpEvents(100);
    const wxRect row = list->GetItemRect(static_cast<size_t>(item));
    sim.MouseMove(list->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2)));
    platform::ui::pumpEvents(50);
    sim.MouseClick();
    return settle([box] { return !box->IsPopupShown(); });
}

// Clicks into `start` and presses Tab `tabs` times: true when the box then
// has the focus.
bool tabInto(wxUIActionSimulator& sim, wxWindow* start, int tabs, CKColorComboBox* box)
{
    sim.MouseMove(start->GetScreenRect().GetPosition() + wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
    platform::ui::pumpEvents(50);
    sim.MouseClick();
    if (!settle([start] { return wxWindow::FindFocus() == start; }))
        return false;
    for (int i = 0; i < tabs; ++i) {
        sim.Char(WXK_TAB);
        platform::ui::pumpEvents(100);
    }
    return settle([box] { return wxWindow::FindFocus() == box; });
}

// "FontColor" under the program's key; -1 when it is not stored.
long long storedFontColour()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    const bool found = RegQueryValueExW(key, L"FontColor", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return found ? static_cast<long long>(value) : -1;
}

// Runs the modal window shown on the screen: `drive` takes it with real
// input; then OK, unless it ended.
template <class Window>
int showAndDrive(Window& window, const std::function<void(CDialog*)>& drive)
{
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal,
                  [&](platform::DialogRequest& r) { return apptest::driveShownWindow(r, drive, IDOK); });
    return static_cast<int>(window.DoModal());
}

class ColourBoxDialogs : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        apptest::freshProgramFolder();
        doc.OnNewDocument();
        CKColorPalette* palette = doc.getColorPalette();
        palette->findOrAddColor(RGB(255, 255, 255));
        red = palette->findOrAddColor(kRed);
        blue = palette->findOrAddColor(kBlue);
    }
    CKDoc doc;
    int red = -1, blue = -1;
    wxUIActionSimulator sim;
};

} // namespace

// The blue item clicked in the font dialog's list stays chosen: OK stores it
// as "FontColor" and as the font's colour index.
TEST_F(ColourBoxDialogs, FontDialogKeepsTheColourClickedInItsList)
{
    CKFontInfo info;
    CKFontDlg dlg(nullptr, &doc, &info, 0, nullptr);
    int shown = -1;
    EXPECT_EQ(showAndDrive(dlg,
                           [&](CDialog* d) {
                               CKColorComboBox* box = colourBox(d->GetWx());
                               ASSERT_NE(box, nullptr);
                               ASSERT_TRUE(clickItem(sim, box, blue)) << "the list did not drop down and close";
                               settle([&] { return dlg.model().getSel(1090) == blue; });
                               platform::ui::pumpEvents(200);
                               shown = box->GetSelection();
                           }),
              IDOK);
    EXPECT_EQ(shown, blue) << "the box shows the clicked colour";
    EXPECT_EQ(storedFontColour(), static_cast<long long>(kBlue));
    EXPECT_EQ(info.m_iColorIndex, blue);
}

// Tab reaches the text dialog's colour box in its place (after "Italic");
// the arrow keys choose the red and then the blue layer, and OK gives the
// text that layer.
TEST_F(ColourBoxDialogs, TextDialogTakesTheColourChosenWithTheKeyboard)
{
    CKText text;
    CKTextDlg dlg(&doc, &text, nullptr, 1);
    EXPECT_EQ(showAndDrive(dlg,
                           [&](CDialog* d) {
                               CKColorComboBox* box = colourBox(d->GetWx());
                               wxWindow* rowSpace = d->GetWx()->FindWindow(
                                   platform::ui::toWxId(static_cast<UINT>(CKTextModel::ID_ROW_SPACE)));
                               ASSERT_NE(box, nullptr);
                               ASSERT_NE(rowSpace, nullptr);
                               // Row Space, Bold, Italic, the colour box.
                               ASSERT_TRUE(tabInto(sim, rowSpace, 3, box)) << "Tab does not reach the colour box";
                               for (int step = 1; step <= blue; ++step) {
                                   sim.Char(WXK_DOWN);
                                   ASSERT_TRUE(settle([&] { return dlg.model().getSel(1090) == step; })) << step;
                               }
                           }),
              IDOK);
    EXPECT_EQ(text.getColorIndex(), blue);
    EXPECT_EQ(storedFontColour(), static_cast<long long>(kBlue));
}

// A program session on a drawing with three layers: the blue layer clicked
// in the attribute bar becomes the current layer (and the bar shows it),
// the rectangle drawn next is on it; the bar's "Type" follows Group and
// Ungroup; the session printed no toolkit warning, critical or assertion.
TEST_F(StartedAppTest, AttributeBarLayerClickedIsTheLayerOfTheNextRectangle)
{
    const std::string file = (home() / "layers.dru").string();
    int blue = -1;
    {
        CKDoc source;
        const int red = source.getColorPalette()->findOrAddColor(kRed);
        source.getColorPalette()->findOrAddColor(kGreen);
        blue = source.getColorPalette()->findOrAddColor(kBlue);
        auto* square = new CKPath(CKRect(100, 100, 300, 300));
        square->setColorIndex(red);
        source.getRootCompound()->addChildElement(square);
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    apptest::StderrToFile captured((home() / "stderr.txt").string());
    {
        ASSERT_TRUE(startProgram());
        CKApp& app = *m_app;
        CMainFrame* frame = mainFrame(app);
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 900);
        CKViewWnd* wnd = apptest::openView(app, file);
        ASSERT_NE(wnd, nullptr);
        auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
        ASSERT_NE(doc, nullptr);
        CKEleAttributeBar& bar = frame->m_wndAttributeBar;
        CKColorComboBox* box = colourBox(bar.GetWx());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(settle([box] { return box->IsEnabled(); })) << "the layer box stays disabled";

        wxUIActionSimulator sim;
        ASSERT_TRUE(clickItem(sim, box, blue)) << "the layer list did not drop down and close";
        EXPECT_TRUE(settle([doc, blue] { return doc->getColorPalette()->getCurrentIndex() == blue; }))
            << "current layer " << doc->getColorPalette()->getCurrentIndex();
        platform::ui::pumpEvents(200);
        EXPECT_EQ(box->GetSelection() >= 0 ? box->itemColour(box->GetSelection()) : 0, kBlue)
            << "the bar shows the chosen layer";
        // The operator works in the view (a click there takes the focus from
        // the box; the bar shows the current layer alone again), then drops
        // the list down again: filled again with every layer as the box gets
        // the focus, it stands on the blue layer, not on the first (white)
        // one; Escape closes it and leaves the layer.
        wxWindow* panel = wnd->GetWx();
        sim.MouseMove(panel->ClientToScreen(wxPoint(panel->GetClientSize().x - 30, panel->GetClientSize().y - 30)));
        platform::ui::pumpEvents(50);
        sim.MouseClick();
        ASSERT_TRUE(settle([box] { return !box->HasFocus() && box->GetCount() == 1; }))
            << "the click in the view left the box with the focus";
        wxVListBox* list = openList(sim, box);
        ASSERT_NE(list, nullptr) << "the layer list did not drop down";
        platform::ui::pumpEvents(100);
        EXPECT_EQ(static_cast<int>(list->GetItemCount()), doc->getColorPalette()->getCount());
        EXPECT_EQ(list->GetSelection(), blue) << "the list opened on another layer";
        EXPECT_EQ(box->itemColour(list->GetSelection()), kBlue);
        sim.Char(WXK_ESCAPE);
        ASSERT_TRUE(settle([box] { return !box->IsPopupShown(); }));
        EXPECT_EQ(doc->getColorPalette()->getCurrentIndex(), blue);
        // Picked twice: the list, filled again as the box gets the focus,
        // still takes the click.
        ASSERT_TRUE(clickItem(sim, box, 0));
        EXPECT_TRUE(settle([doc] { return doc->getColorPalette()->getCurrentIndex() == 0; }));
        ASSERT_TRUE(clickItem(sim, box, blue));
        ASSERT_TRUE(settle([doc, blue] { return doc->getColorPalette()->getCurrentIndex() == blue; }));

        // "Draw Rectangle", dragged in the view (over the square, which the
        // opened drawing's fit makes fill the view).
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(32924, 0), 0);
        CKView* view = wnd->getView();
        ASSERT_EQ(view->getMode(), CKView::MODE_DRAW);
        CKPoint a(150, 150), b(250, 250);
        view->transformer().transform(a);
        view->transformer().transform(b);
        sim.MouseMove(panel->ClientToScreen(wxPoint(static_cast<int>(a.x), static_cast<int>(a.y))));
        sim.MouseDown();
        sim.MouseMove(panel->ClientToScreen(wxPoint(static_cast<int>(b.x), static_cast<int>(b.y))));
        sim.MouseUp();
        CKObList* children = doc->getRootCompound()->getChildElementList();
        ASSERT_TRUE(settle([children] { return children->GetCount() == 2; })) << "no rectangle was drawn";
        EXPECT_EQ(static_cast<CKElement*>(children->GetTail())->getColorIndex(), blue);

        // Both grouped, the bar's "Type" says so; ungrouped, it names the
        // two elements left selected.
        auto* type = bar.GetWx()->FindWindow(platform::ui::toWxId(1777));
        ASSERT_NE(type, nullptr);
        doc->selectAll(0xFFFF);
        view->updateAndRedraw();
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(32781, 0), 0);
        pump(100);
        ASSERT_EQ(children->GetCount(), 1);
        EXPECT_EQ(type->GetLabel(), "Compound");
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(32782, 0), 0);
        pump(100);
        ASSERT_EQ(children->GetCount(), 2);
        EXPECT_EQ(doc->getSelectCount(), 2);
        EXPECT_EQ(type->GetLabel(), "Multinomial");

        endProgram();
    }
    const std::string text = captured.restore();
    EXPECT_TRUE(apptest::toolkitNoise(text).empty()) << text;
}

// The attribute bar shows its texts whole in the toolkit's font: every kind
// the "Type" text can name fits between the text's left edge and the bar's
// right edge (an engraving area and a mixed selection, selected in the
// program, show "Engraving Area" and "Multinomial" whole), and every label,
// check box and button shows its caption inside the bar without covering
// another control.
TEST_F(StartedAppTest, AttributeBarShowsItsTextsWhole)
{
    const std::string file = (home() / "area.dru").string();
    {
        CKDoc source;
        const int red = source.getColorPalette()->findOrAddColor(kRed);
        auto* square = new CKPath(CKRect(100, 100, 300, 300));
        square->setColorIndex(red);
        source.getRootCompound()->addChildElement(square);
        auto* outline = new CKPath(CKRect(400, 100, 600, 300));
        outline->setColorIndex(red);
        source.getRootCompound()->addChildElement(new CKEngraveArea(outline, 0));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    ASSERT_TRUE(startProgram());
    CKApp& app = *m_app;
    CMainFrame* frame = mainFrame(app);
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(0, 0, 1400, 900);
    CKViewWnd* wnd = apptest::openView(app, file);
    ASSERT_NE(wnd, nullptr);
    auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
    ASSERT_NE(doc, nullptr);
    CKEleAttributeBar& bar = frame->m_wndAttributeBar;
    wxWindow* panel = bar.GetWx();
    auto* type = dynamic_cast<wxStaticText*>(panel->FindWindow(platform::ui::toWxId(1777)));
    ASSERT_NE(type, nullptr);
    const int right = panel->GetClientSize().x;

    // Every kind, measured in the text's own font.
    for (UINT id = 131; id <= 138; ++id) {
        const wxString text = platform::ui::toWx(LoadString(id));
        EXPECT_LE(type->GetPosition().x + type->GetTextExtent(text).x, right) << text.utf8_string();
    }
    // The two longest, shown for real selections.
    CKObList* children = doc->getRootCompound()->getChildElementList();
    ASSERT_EQ(children->GetCount(), 2);
    auto* area = static_cast<CKElement*>(children->GetTail());
    auto shows = [&](const wxString& expected) {
        wnd->getView()->updateAndRedraw();
        pump(100);
        EXPECT_EQ(type->GetLabel(), expected);
        const wxRect box = type->GetRect();
        EXPECT_GE(box.width, type->GetTextExtent(expected).x) << expected.utf8_string();
        EXPECT_LE(box.GetRight(), right - 1) << expected.utf8_string() << ": the bar cuts it";
    };
    doc->addToSelection(area);
    shows("Engraving Area");
    doc->selectAll(0xFFFF);
    shows("Multinomial");

    // Every control inside the bar; the other captions whole, on no other
    // control.
    std::vector<wxWindow*> controls(panel->GetChildren().begin(), panel->GetChildren().end());
    for (wxWindow* w : controls) {
        const wxRect box = w->GetRect();
        const std::string name = w->GetLabel().utf8_string() + " (" + std::to_string(w->GetId()) + ")";
        EXPECT_LE(box.GetRight(), right - 1) << name;
        EXPECT_LE(box.GetBottom(), panel->GetClientSize().y - 1) << name;
        // A caption: whole, and over no other control (the radio buttons
        // without captions may share their margins).
        if (w->GetLabel().empty() || w->GetId() == static_cast<int>(platform::ui::toWxId(1777)))
            continue;
        if (dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr) {
            EXPECT_GE(box.width, w->GetBestSize().x) << name << " is cut";
        }
        for (wxWindow* other : controls) {
            if (other != w && other->IsShown() && w->IsShown()) {
                EXPECT_FALSE(box.Intersects(other->GetRect()))
                    << name << " covers " << other->GetLabel().utf8_string() << " (" << other->GetId() << ")";
            }
        }
    }
    apptest::saveScreenshot(panel->GetScreenRect(), "attribute_bar_type");
    endProgram();
}

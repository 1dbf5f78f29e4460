// The check boxes of the program's list controls as the X server shows them:
// in the Bitmap Setting, Cut Setting and Engraving Setting dialogs, opened by
// their commands on a drawing, the row clicked (selected, in the highlight
// colour) and the row below it (unselected, on the window colour) show every
// check box closed on all four sides.
#include "app_ui_test_support.h"

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/engrave_setting.h"

#include <wx/uiaction.h>

#include <sstream>

using apptest::SquaresTest;

namespace {

// The open window of a dialog class; null when there is none.
template <class Window>
Window* shownDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<Window*>(platform::ui::windowOf(w)); found != nullptr && w->IsShown())
            return found;
    return nullptr;
}

// The edges of the check box drawn in a check cell without text (centred in
// its cell) whose middle pixel is not distinct from both the box's inside
// and the cell around it, one line each; `image` shows the list's client
// area from its top left corner.
std::string openEdges(const wxImage& image, const RECT& cell, int row)
{
    const int height = cell.bottom - cell.top;
    const int boxLeft = cell.left + (cell.right - cell.left) / 2 - (height - 1) / 2 - 1;
    const int left = boxLeft + 1, right = boxLeft + height - 2, top = cell.top, bottom = cell.top + height - 2;
    const int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
    auto at = [&image](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    // Inside the box (below the check mark) and the cell beside it.
    const wxColour inside = at(right - 2, bottom - 2), around = at(cell.right - 2, middleY);
    std::ostringstream out;
    const struct {
        const char* name;
        int x, y;
    } edges[] = {{"top", middleX, top}, {"left", left, middleY}, {"bottom", middleX, bottom}, {"right", right, middleY}};
    for (const auto& e : edges) {
        const wxColour c = at(e.x, e.y);
        if (c == inside || c == around)
            out << "row " << row << " cell at x " << cell.left << ": " << e.name << " edge "
                << c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << " (inside "
                << inside.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << ", around "
                << around.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << ")\n";
    }
    return out.str();
}

class ListCheckBoxes : public SquaresTest {
protected:
    // Opens the dialog with its command, clicks the first row's number cell
    // (the row is selected, the list has the focus) and checks the boxes of
    // the check columns in the first two rows on the screen.
    template <class Window>
    void checkBoxesOf(UINT command, int listId, std::initializer_list<int> checkColumns)
    {
        CMainFrame* frame = mainFrame(*m_app);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        ASSERT_TRUE(pump(3000, [] { return shownDialog<Window>() != nullptr; })) << "command " << command;
        Window* dialog = shownDialog<Window>();
        wxWindow* w = dialog->GetWx();
        w->Raise();
        auto* list = dynamic_cast<CKListCtrl*>(w->FindWindow(platform::ui::toWxId(static_cast<UINT>(listId))));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(pump(3000, [list] { return list->IsShownOnScreen(); }));
        const platform::ModelControl* rows = dialog->model().findAnyControl(listId);
        ASSERT_TRUE(rows != nullptr && rows->rows.size() >= 2) << "command " << command;
        const RECT first = list->cellRect(0, 0);
        m_sim.MouseMove(list->ClientToScreen(wxPoint((first.left + first.right) / 2, (first.top + first.bottom) / 2)));
        pump(50);
        m_sim.MouseClick();
        ASSERT_TRUE(pump(3000, [&] { return dialog->model().getSel(listId) == 0 && list->HasFocus(); }))
            << "the click did not select the first row";
        pump(300);
        const wxRect area(list->ClientToScreen(wxPoint(0, 0)), list->GetClientSize());
        const wxImage image = apptest::screenImage(area);
        ASSERT_TRUE(image.IsOk());
        std::string open;
        for (int row = 0; row < 2; ++row)
            for (int column : checkColumns)
                open += openEdges(image, list->cellRect(row, column), row);
        EXPECT_EQ(open, "") << "command " << command;
        // The first row is drawn selected, the second not.
        const RECT number0 = list->cellRect(0, 0), number1 = list->cellRect(1, 0);
        EXPECT_NE(image.GetBlue(number0.left + 2, number0.top + 2), image.GetBlue(number1.left + 2, number1.top + 2));
        apptest::saveScreenshot(area, "list_check_boxes_" + std::to_string(command));
        dialog->ShowWindow(SW_HIDE);
        pump(30);
    }
};

} // namespace

TEST_F(ListCheckBoxes, BoxesAreClosedInSelectedAndUnselectedRows)
{
    startOn({{CKRect(100, 100, 200, 200), RGB(255, 0, 0)}, {CKRect(300, 100, 400, 200), RGB(0, 0, 255)}});
    ASSERT_NE(m_doc, nullptr);
    mainFrame(*m_app)->ShowWindow(SW_RESTORE);
    mainFrame(*m_app)->MoveWindow(0, 0, 1200, 900);
    // Bitmap layers and engraving layers: two of each.
    m_doc->getBmpPalette()->findOrAddColor(RGB(10, 20, 30));
    m_doc->getBmpPalette()->findOrAddColor(RGB(200, 100, 0));
    m_doc->getEngravingPalette()->findOrAddColor(RGB(10, 20, 30));
    m_doc->getEngravingPalette()->findOrAddColor(RGB(200, 100, 0));
    checkBoxesOf<CKBmpSettingDlg>(ID_BITMAP_SETTING, 1712, {1, 2});
    checkBoxesOf<CKIndexColorDlg>(ID_CUT_SETTING, 1544, {1, 2});
    checkBoxesOf<CKEngravingSettingDlg>(ID_ENGRAVE_SETTING, 1544, {1, 2, 3});
}

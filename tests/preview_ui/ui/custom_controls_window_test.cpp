// The owner-drawn controls as real windows: the list control over a dialog
// model (check cells toggled by a click on an enabled row only, drawn
// through CDC) and the arrow button (its pictures, press, and the release
// sent at once when the pointer leaves the shape).
#include <gtest/gtest.h>

#include "orvex/layers/ui/direction_bt.h"
#include "orvex/layers/ui/list_ctrl_wnd.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/ui/wx_support.h"
#include "ui/ui_test_support.h"

#include <utility>
#include <vector>

namespace {

using uitest::UiTest;

constexpr UINT IDD_LIST_TEST = 60901;
constexpr int ID_LIST = 100;

// Two columns, two rows: row 0 enabled, row 1 disabled, each with a check
// cell in column 1.
class ListModel : public platform::CDialogModel {
public:
    ListModel() : platform::CDialogModel(IDD_LIST_TEST), rows(*this, ID_LIST) {}
    std::vector<std::pair<int, int>> toggled;
    CKListRows rows;

protected:
    void onInitDialog() override
    {
        setColumns(ID_LIST, {CString(L"Layer"), CString(L"Output")});
        for (int r = 0; r < 2; ++r) {
            rows.insertItem(r, r == 0 ? CString(L"red") : CString(L"blue"));
            rows.setCheck(r, 1, 0);
        }
        rows.enableRow(1, false);
    }
    void onCheckCell(int id, int row, int column) override
    {
        if (id == ID_LIST)
            toggled.emplace_back(row, column);
    }
};

void registerListTemplate()
{
    platform::DialogTemplate t;
    t.id = IDD_LIST_TEST;
    t.caption = L"List";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{platform::ControlKind::ListCtrl, ID_LIST, L"", 4, 4, 190, 100, 0}};
    platform::registerDialogTemplate(t);
}

} // namespace

TEST_F(UiTest, OwnerDrawnListControlTogglesEnabledCheckCells)
{
    registerListTemplate();
    CKListCtrlWindow<ListModel> dlg(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_LIST_TEST));
    dlg.ShowWindow(SW_SHOW);
    pump(50);
    auto* list = dynamic_cast<CKListCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_LIST)));
    ASSERT_NE(list, nullptr);
    const ListLayout layout = list->layout();
    ASSERT_EQ(layout.columnWidths.size(), 2u);
    const int checkX = layout.columnWidths[0] + layout.columnWidths[1] / 2;
    const int row0 = CKListCtrl::HEADER_HEIGHT + CKListCtrl::ROW_HEIGHT / 2;
    const int row1 = row0 + CKListCtrl::ROW_HEIGHT;

    list->click(checkX, row0);
    EXPECT_EQ(dlg.model().rows.getCheck(0, 1), 1);
    EXPECT_EQ(dlg.model().rows.getSelectedItem(), 0);
    EXPECT_EQ(dlg.model().toggled, (std::vector<std::pair<int, int>>{{0, 1}}));
    // A disabled row only selects.
    list->click(checkX, row1);
    EXPECT_EQ(dlg.model().rows.getCheck(1, 1), 0);
    EXPECT_EQ(dlg.model().rows.getSelectedItem(), 1);
    EXPECT_EQ(dlg.model().toggled.size(), 1u);
    // A text cell only selects too.
    list->click(4, row0);
    EXPECT_EQ(dlg.model().rows.getCheck(0, 1), 1);

    // Drawn through CDC: the header on the face colour, the check box's
    // window-coloured inside in row 0, the mark black.
    const wxSize size = list->GetClientSize();
    CImageDC picture(size.x, size.y);
    list->paintInto(picture);
    const ListColours colours;
    EXPECT_EQ(picture.GetPixel(2, 2), colours.face);
    int black = 0;
    for (int y = CKListCtrl::HEADER_HEIGHT; y < CKListCtrl::HEADER_HEIGHT + CKListCtrl::ROW_HEIGHT; ++y)
        for (int x = layout.columnWidths[0]; x < size.x; ++x)
            black += picture.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GE(black, 7) << "the check mark of row 0";
    // Emptied, the list says so below its header.
    dlg.model().rows.deleteAllItems();
    dlg.ShowModel();
    CImageDC empty(size.x, size.y);
    list->paintInto(empty);
    int text = 0;
    for (int y = CKListCtrl::HEADER_HEIGHT + 10; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            text += empty.GetPixel(x, y) != colours.window ? 1 : 0;
    EXPECT_GT(text, 20) << "no items...";
    dlg.DestroyWindow();
}

TEST_F(UiTest, ArrowButtonPressesAndReleasesWhenThePointerLeavesTheShape)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"Arrows", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    std::vector<std::pair<int, int>> heard;
    auto* button = new CKDirectionBt(frame.GetWx(), wxID_ANY, CString(), wxRect(10, 10, 50, 50), CKDirectionButton::UP,
                                     2, CKDirectionBt::Colours{},
                                     [&](int first, int second) { heard.emplace_back(first, second); });
    pump(50);
    // The up arrow's picture: its colour inside, black outside the shape.
    CImageDC& normal = button->picture(CKDirectionButton::NORMAL);
    EXPECT_EQ(normal.GetPixel(25, 35), RGB(250, 207, 194));
    EXPECT_EQ(normal.GetPixel(2, 2), 0u);
    EXPECT_EQ(button->picture(CKDirectionButton::PRESSED).GetPixel(25, 35), RGB(0, 0, 255));

    auto send = [&](wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    };
    // Outside the triangle a press does nothing.
    send(wxEVT_LEFT_DOWN, 2, 2);
    EXPECT_TRUE(heard.empty());
    send(wxEVT_LEFT_DOWN, 25, 35);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1, CKDirectionButton::UP}}));
    EXPECT_EQ(button->shownState(), CKDirectionButton::PRESSED);
    // Dragged off the shape: released at once, the capture dropped; the
    // button coming up elsewhere says nothing more.
    send(wxEVT_MOTION, 2, 2);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), std::make_pair(0, 0));
    EXPECT_FALSE(button->HasCapture());
    send(wxEVT_LEFT_UP, 2, 2);
    EXPECT_EQ(heard.size(), 2u);
    button->Enable(false);
    EXPECT_EQ(button->shownState(), CKDirectionButton::DISABLED);
    frame.DestroyWindow();
    pump(20);
}

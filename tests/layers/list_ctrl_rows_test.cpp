// The list control's row and cell records: the range answers, rows that
// follow a column added later, check clicks on enabled and disabled rows,
// the cell colours and the painted check cells.
#include "orvex/layers/list_ctrl_rows.h"
#include "platform/dc_cairo.h"

#include <gtest/gtest.h>

namespace {

class ListModel : public platform::CDialogModel {
public:
    ListModel() : platform::CDialogModel(0) { addControl(50, platform::ControlKind::ListCtrl); }
    std::vector<std::pair<int, int>> toggled;

protected:
    void onCheckCell(int, int row, int column) override { toggled.push_back({row, column}); }
};

TEST(ListRows, RangeAnswersAndRowsFollowingLaterColumns)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"a", L"b"});
    EXPECT_EQ(rows.insertItem(-1, L"x"), -1);
    EXPECT_EQ(rows.insertItem(5, L"first"), 0);
    EXPECT_EQ(rows.insertItem(0, L"zero"), 0);
    EXPECT_EQ(rows.getItemText(1, 0), CString(L"first"));
    EXPECT_FALSE(rows.setItemText(2, 0, L"no"));
    EXPECT_FALSE(rows.setItemText(0, 2, L"no"));
    EXPECT_EQ(rows.getCheck(0, 5), -1);
    EXPECT_EQ(rows.getCheck(0, 1), -1);
    EXPECT_EQ(rows.getItemObject(7), nullptr);
    EXPECT_FALSE(rows.setItemObject(-1, &m));
    EXPECT_FALSE(rows.deleteItem(9));
    // A third column after the rows: the rows grow to it.
    m.setColumns(50, {L"a", L"b", L"c"});
    EXPECT_TRUE(rows.setCheck(1, 2, 1));
    EXPECT_EQ(rows.getCheck(1, 2), 1);
    EXPECT_TRUE(rows.setItemObject(1, &m));
    EXPECT_EQ(rows.getItemObject(1), &m);
    rows.selectItem(1);
    EXPECT_TRUE(rows.deleteItem(0));
    EXPECT_EQ(rows.getSelectedItem(), 0);
    rows.deleteAllItems();
    EXPECT_EQ(rows.getItemCount(), 0);
    EXPECT_EQ(rows.getSelectedItem(), -1);
}

TEST(ListRows, ClicksToggleCheckCellsOfEnabledRowsOnly)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"a", L"b"});
    rows.insertItem(0, L"on");
    rows.insertItem(1, L"off");
    rows.setCheck(0, 1, 0);
    rows.setCheck(1, 1, 1);
    rows.enableRow(1, false);
    EXPECT_FALSE(rows.click(0, 0));  // a text cell only selects
    EXPECT_EQ(rows.getSelectedItem(), 0);
    EXPECT_TRUE(rows.click(0, 1));
    EXPECT_FALSE(rows.click(1, 1));
    EXPECT_EQ(rows.getCheck(0, 1), 1);
    EXPECT_EQ(rows.getCheck(1, 1), 1);
    EXPECT_EQ(m.toggled, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(ListRows, SelectionColoursKeepTheColourColumn)
{
    ListModel m;
    CKListRows rows(m, 50);
    rows.m_iColorColumn = 1;
    m.setColumns(50, {L"a", L"colour", L"c"});
    rows.insertItem(0, L"row");
    rows.setCellColors(0, 1, nullptr, 0, RGB(0, 200, 0));
    rows.selectItem(0);
    ListLayout layout;
    ListColours colours;
    const platform::ModelControl& c = *m.findControl(50);
    EXPECT_EQ(listCellColours(rows, c, 0, 0, layout, colours).back, colours.highlight);
    EXPECT_EQ(listCellColours(rows, c, 0, 2, layout, colours).text, colours.highlightText);
    EXPECT_EQ(listCellColours(rows, c, 0, 1, layout, colours).back, RGB(0, 200, 0));
    layout.hasFocus = false;
    EXPECT_EQ(listCellColours(rows, c, 0, 2, layout, colours).back, colours.window);
    layout.showSelectionAlways = true;
    EXPECT_EQ(listCellColours(rows, c, 0, 2, layout, colours).back, colours.face);
    layout.hasFocus = true;
    layout.fullRowSelect = false;
    EXPECT_EQ(listCellColours(rows, c, 0, 2, layout, colours).back, colours.window);
    rows.selectItem(-1);
    rows.enableRow(0, false);
    EXPECT_EQ(listCellColours(rows, c, 0, 2, layout, colours).text, colours.gray);
}

TEST(ListRows, CheckCellsArePaintedBesideTheTextOrCentred)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"with text", L"centred"});
    rows.insertItem(0, L"a");
    rows.setCheck(0, 0, 1);
    rows.setCheck(0, 1, 0);
    rows.setCellColors(0, 1, nullptr, -1, RGB(200, 0, 0));
    ListLayout layout;
    layout.columnWidths = {60, 60};
    CImageDC dc(120, 60, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawListRows(dc, rows, *m.findControl(50), layout, ListColours{}, 120, 60);
    // Row 0 spans y 20 to 38. The box beside the text starts 9 pixels in;
    // the cell around it has the window colour.
    EXPECT_EQ(dc.GetPixel(5, 30), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(18, 25), RGB(0, 0, 0));  // the check mark
    EXPECT_EQ(dc.GetPixel(22, 33), RGB(255, 255, 255));
    // Without text the box is centred in its cell, on the cell's colour.
    EXPECT_EQ(dc.GetPixel(65, 30), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(90, 30), RGB(255, 255, 255));
    // Below the rows nothing is painted.
    EXPECT_EQ(dc.GetPixel(50, 50), RGB(0, 0, 255));

    rows.deleteAllItems();
    CImageDC empty(120, 60, RGB(0, 0, 255));
    drawListRows(empty, rows, *m.findControl(50), layout, ListColours{}, 120, 60);
    EXPECT_EQ(empty.GetPixel(50, 25), RGB(0, 0, 255));
    EXPECT_EQ(empty.GetPixel(50, 40), RGB(255, 255, 255));
}

} // namespace

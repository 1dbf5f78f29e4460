// The list control's row and cell records: the range answers, rows that
// follow a column added later, check clicks on enabled and disabled rows,
// the cell colours and the painted check cells.
#include "orvex/controls/list_ctrl_rows.h"
#include "platform/dc_cairo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// A check box is closed on all four sides whether its row is selected or
// not, beside a text and centred, set or clear: the middle of each edge
// differs from the box's inside and from the cell around it. (The light
// lower and right edges of a raised face vanished into the window colour of
// unselected rows.)
TEST(ListRows, CheckBoxesShowAllFourEdgesInEveryRow)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"with text", L"centred"});
    for (int r = 0; r < 2; ++r) {
        rows.insertItem(r, L"a");
        rows.setCheck(r, 0, r);
        rows.setCheck(r, 1, 1 - r);
    }
    rows.selectItem(1);
    ListLayout layout;
    layout.columnWidths = {60, 60};
    const ListColours colours;
    CImageDC dc(120, 60, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawListRows(dc, rows, *m.findControl(50), layout, colours, 120, 60);
    const int height = layout.rowHeight;
    for (int r = 0; r < 2; ++r) {
        const COLORREF cell = r == 1 ? colours.highlight : colours.window;
        const int top = layout.headerHeight + r * height;
        // The box's frame: beside the text from 9 pixels in, as wide as the
        // row is high less one; without text centred in its cell.
        const int boxLefts[] = {9, 60 + 30 - (height - 1) / 2 - 1};
        for (int k = 0; k < 2; ++k) {
            const int left = boxLefts[k] + 1, boxRight = boxLefts[k] + height - 2;
            const int bottom = top + height - 2, middleX = (left + boxRight) / 2, middleY = top + height / 2;
            const struct {
                const char* edge;
                int x, y;
            } edges[] = {{"top", middleX, top}, {"left", left, middleY}, {"bottom", middleX, bottom},
                         {"right", boxRight, middleY}};
            for (const auto& e : edges) {
                const COLORREF pixel = dc.GetPixel(e.x, e.y);
                EXPECT_NE(pixel, colours.window) << "row " << r << " column " << k << " " << e.edge;
                EXPECT_NE(pixel, cell) << "row " << r << " column " << k << " " << e.edge;
            }
            // Just outside the right and lower edges the cell's colour.
            EXPECT_EQ(dc.GetPixel(boxRight + 1, middleY), cell) << r << " " << k;
            EXPECT_EQ(dc.GetPixel(middleX, bottom + 1), cell) << r << " " << k;
            // Inside, the window colour.
            EXPECT_EQ(dc.GetPixel(boxRight - 2, bottom - 2), colours.window) << r << " " << k;
        }
    }
}

// The pixels of one colour inside a rectangle: how many, and the leftmost
// column holding one (right when none).
struct ColourPixels {
    int count = 0;
    int minX = 0;
};

ColourPixels colourPixels(CImageDC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    ColourPixels p{0, right};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (dc.GetPixel(x, y) == colour) {
                ++p.count;
                p.minX = std::min(p.minX, x);
            }
    return p;
}

TEST(ListRows, CellTextsAreClippedAlignedAndColoured)
{
    const COLORREF ink = RGB(0, 0, 200);
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"clipped", L"centred", L"left", L"check", L"last"});
    const CString long_(L"WWWWWWWWWWWW");
    rows.insertItem(0, long_, ink, -1);
    const CString narrow(L"i"), on(L"on");
    rows.setCellColors(0, 1, &narrow, ink, RGB(200, 0, 0));
    rows.setCellColors(0, 2, &narrow, ink, -1);
    rows.setCellColors(0, 3, &on, ink, -1);
    rows.setCheck(0, 3, 1);
    rows.setCellColors(0, 4, &long_, ink, -1);
    ListLayout layout;
    layout.columnWidths = {40, 80, 80, 80, 40};
    layout.columnFormats = {0, 2, 0, 0};
    CImageDC dc(400, 60, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawListRows(dc, rows, *m.findControl(50), layout, ListColours{}, 400, 60);
    // The last column's long text stops at the list's last column.
    EXPECT_GT(colourPixels(dc, 280, 20, 320, 38, ink).count, 20);
    EXPECT_EQ(colourPixels(dc, 320, 0, 400, 60, ink).count, 0);
    EXPECT_EQ(dc.GetPixel(330, 29), RGB(0, 0, 255));
    // Row 0 spans y 20 to 38. The long text fills its cell and stops at its
    // right edge: nothing of it reaches the red cell beside it.
    EXPECT_GT(colourPixels(dc, 0, 20, 40, 38, ink).count, 20);
    EXPECT_EQ(colourPixels(dc, 40, 0, 400, 20, ink).count, 0);
    EXPECT_EQ(colourPixels(dc, 0, 38, 400, 60, ink).count, 0);
    EXPECT_EQ(dc.GetPixel(40, 29), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetPixel(41, 29), RGB(200, 0, 0));
    // The centred "i" sits in the middle of its cell, the left one at the
    // start of its cell.
    const ColourPixels centred = colourPixels(dc, 40, 20, 120, 38, ink);
    EXPECT_GT(centred.count, 0);
    EXPECT_GT(centred.minX, 40 + 30);
    EXPECT_LT(centred.minX, 120 - 30);
    const ColourPixels left = colourPixels(dc, 120, 20, 200, 38, ink);
    EXPECT_GT(left.count, 0);
    EXPECT_LT(left.minX, 120 + 6);
    // A check cell's text starts 4 pixels right of its box (18 + 8 pixels
    // from the cell's left edge).
    const ColourPixels check = colourPixels(dc, 200, 20, 280, 38, ink);
    EXPECT_GT(check.count, 0);
    EXPECT_GE(check.minX, 200 + 26 + 4);
}

TEST(ListRows, SelectionBoldAndEmptyListTexts)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"a", L"b"});
    rows.insertItem(0, L"HHHH");
    rows.setItemText(0, 1, L"HHHH");
    rows.setBold(0, 1, 1);
    ListLayout layout;
    layout.columnWidths = {60, 60};
    const ListColours colours;
    {
        CImageDC dc(120, 40, RGB(0, 0, 255));
        dc.SetAntialias(false);
        drawListRows(dc, rows, *m.findControl(50), layout, colours, 120, 40);
        const int regular = colourPixels(dc, 0, 20, 60, 38, colours.windowText).count;
        const int bold = colourPixels(dc, 60, 20, 120, 38, colours.windowText).count;
        EXPECT_GT(regular, 0);
        EXPECT_GT(bold, regular);
    }
    // A selected row in a focused control: highlight text on highlight.
    rows.selectItem(0);
    CImageDC selected(120, 40, RGB(0, 0, 255));
    selected.SetAntialias(false);
    drawListRows(selected, rows, *m.findControl(50), layout, colours, 120, 40);
    EXPECT_GT(colourPixels(selected, 0, 20, 60, 38, colours.highlightText).count, 0);
    EXPECT_EQ(colourPixels(selected, 0, 20, 60, 38, colours.windowText).count, 0);

    // "no items..." below the header, centred, in window text.
    rows.deleteAllItems();
    CImageDC empty(120, 60, RGB(0, 0, 255));
    empty.SetAntialias(false);
    drawListRows(empty, rows, *m.findControl(50), layout, colours, 120, 60);
    const ColourPixels text = colourPixels(empty, 0, 30, 120, 60, colours.windowText);
    EXPECT_GT(text.count, 0);
    EXPECT_GT(text.minX, 10);
    EXPECT_EQ(colourPixels(empty, 0, 0, 120, 30, colours.windowText).count, 0);
}

} // namespace

// The scrolling of a list of 30 rows with 10 in view: where each move
// leaves the first row shown (rows fit whole below the header).
TEST(ListRows, ScrollingKeepsTheFirstRowWithinTheRows)
{
    ListLayout layout;  // header 20, rows 18
    EXPECT_EQ(CKListScroll::visibleRows(200, layout), 10);
    EXPECT_EQ(CKListScroll::visibleRows(199, layout), 9);
    EXPECT_EQ(CKListScroll::visibleRows(10, layout), 1) << "at least one row";
    struct Case {
        const char* what;
        int startFirst;
        int rows;
        std::function<void(CKListScroll&, int rows)> move;
        int first;
    };
    const int visible = 10;
    const Case cases[] = {
        {"down by 3", 0, 30, [](CKListScroll& s, int n) { s.scrollBy(3, n, visible); }, 3},
        {"down past the end stops at the last page", 0, 30, [](CKListScroll& s, int n) { s.scrollBy(50, n, visible); }, 20},
        {"up past the top", 5, 30, [](CKListScroll& s, int n) { s.scrollBy(-9, n, visible); }, 0},
        {"a list that fits does not scroll", 0, 8, [](CKListScroll& s, int n) { s.scrollBy(4, n, visible); }, 0},
        {"showing a row below the view puts it last", 0, 30, [](CKListScroll& s, int n) { s.show(29, n, visible); }, 20},
        {"showing a row above the view puts it first", 25, 30, [](CKListScroll& s, int n) { s.show(7, n, visible); }, 7},
        {"showing a row in view does not move", 4, 30, [](CKListScroll& s, int n) { s.show(13, n, visible); }, 4},
        {"showing no row only clamps", 25, 30, [](CKListScroll& s, int n) { s.show(-1, n, visible); }, 20},
        {"rows removed pull the view back", 20, 12, [](CKListScroll& s, int n) { s.clamp(n, visible); }, 2},
    };
    for (const Case& c : cases) {
        CKListScroll s;
        s.scrollTo(c.startFirst, 30, visible);
        c.move(s, c.rows);
        EXPECT_EQ(s.first(), c.first) << c.what;
    }
}

TEST(ListRows, NavigationKeysSelectRowsWithinTheList)
{
    struct Case {
        UINT key;
        int current;
        int row;
    };
    // 30 rows, 10 in view: a page moves by 9 rows.
    const Case cases[] = {
        {VK_DOWN, 4, 5},    {VK_DOWN, 29, 29}, {VK_UP, 4, 3},     {VK_UP, 0, 0},   {VK_NEXT, 4, 13},
        {VK_NEXT, 25, 29},  {VK_PRIOR, 12, 3}, {VK_PRIOR, 2, 0},  {VK_HOME, 17, 0}, {VK_END, 3, 29},
        {VK_DOWN, -1, 0},   {VK_END, -1, 29},  {VK_RETURN, 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKListScroll::keyRow(c.key, c.current, 30, 10), c.row) << c.key << " from " << c.current;
    EXPECT_EQ(CKListScroll::keyRow(VK_DOWN, -1, 0, 10), -1) << "an empty list";
}

TEST(ListRows, ScrolledRowsAreDrawnBelowTheHeaderFromTheFirstShownRow)
{
    ListModel m;
    CKListRows rows(m, 50);
    m.setColumns(50, {L"colour"});
    // Row r has the red level 8 r.
    for (int r = 0; r < 30; ++r) {
        rows.insertItem(r, L"");
        rows.setCellColors(r, 0, nullptr, -1, RGB(8 * r, 0, 0));
    }
    ListLayout layout;
    layout.columnWidths = {100};
    layout.firstRow = 25;
    CImageDC dc(100, 200, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawListRows(dc, rows, *m.findControl(50), layout, ListColours{}, 100, 200);
    EXPECT_EQ(dc.GetPixel(50, 10), RGB(0, 0, 255)) << "the header's place is left to the header";
    EXPECT_EQ(dc.GetPixel(50, 20 + 9), RGB(200, 0, 0)) << "row 25 right below the header";
    EXPECT_EQ(dc.GetPixel(50, 20 + 4 * 18 + 9), RGB(232, 0, 0)) << "row 29 the last";
    EXPECT_EQ(dc.GetPixel(50, 20 + 5 * 18 + 9), RGB(0, 0, 255)) << "nothing below the last row";
}

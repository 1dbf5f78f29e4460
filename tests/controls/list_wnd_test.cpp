// The history edit box's drop-down list: its placement and height by the
// number of entries, the saved size, the walking keys with their wrap and
// scrolling, clicks taking an entry, the timer closing it when the dialog
// moved, and its painting (hot row, clipped texts, frame and size grip).
#include "orvex/controls/list_wnd.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/scroll_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CString> entries(int count)
{
    std::vector<CString> v;
    for (int i = 0; i < count; ++i)
        v.push_back(CString(L"entry ") + CString(static_cast<wchar_t>(L'A' + i)));
    return v;
}

const RECT EDIT{100, 50, 220, 70};
const RECT PARENT{80, 20, 400, 300};

TEST(ListWnd, HeightAndScrollBarFollowTheEntries)
{
    struct Case {
        int count;
        bool opens;
        int rows;
        bool scrollBar;
    };
    const Case cases[] = {{0, false, 0, false}, {4, true, 5, false}, {5, true, 5, false},
                          {8, true, 5, true},   {9, true, 8, true},  {30, true, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto list = entries(c.count);
        CKListWnd wnd;
        wnd.setRowHeight(15);
        wnd.setEntries(&list);
        EXPECT_EQ(wnd.open(EDIT, PARENT), c.opens);
        EXPECT_EQ(wnd.isShown(), c.opens);
        if (!c.opens)
            continue;
        const RECT r = wnd.getWindowRect();
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 70);
        EXPECT_EQ(r.right, 220);
        EXPECT_EQ(r.bottom, 70 + c.rows * 15 + 2);
        EXPECT_EQ(wnd.getVisibleRows(), c.rows);
        EXPECT_EQ(wnd.isScrollBarVisible(), c.scrollBar);
    }
}

TEST(ListWnd, SavedSizeMinimumSizeAndTimer)
{
    const auto list = entries(3);
    CKListWnd wnd;
    wnd.setRowHeight(15);
    wnd.setEntries(&list);
    ASSERT_TRUE(wnd.open(EDIT, PARENT));
    // All three entries fit: the minimum height is theirs.
    EXPECT_EQ(wnd.getMinTrackSize().cx, 120);
    EXPECT_EQ(wnd.getMinTrackSize().cy, 3 * 15 + 2);
    wnd.userSized(RECT{100, 70, 300, 170});
    wnd.timer(PARENT);
    EXPECT_TRUE(wnd.isShown());
    wnd.timer(RECT{81, 20, 401, 300});  // the dialog moved
    EXPECT_FALSE(wnd.isShown());
    ASSERT_TRUE(wnd.open(EDIT, PARENT));
    EXPECT_EQ(wnd.getWindowRect().right, 300);
    EXPECT_EQ(wnd.getWindowRect().bottom, 170);
    EXPECT_EQ(wnd.getVisibleRows(), 98 / 15);
}

TEST(ListWnd, WalkingKeysWrapAndScrollTheHotRowIntoView)
{
    const auto list = entries(12);
    CKListWnd wnd;
    wnd.setRowHeight(15);
    wnd.setEntries(&list);
    EXPECT_FALSE(wnd.walk(VK_DOWN));  // hidden
    ASSERT_TRUE(wnd.open(EDIT, PARENT));
    int steps = 0;
    wnd.onScrollStep = [&] { ++steps; };
    EXPECT_EQ(wnd.hotText(), CString(L"entry A"));  // no hot row: the first
    // Up before any row is hot wraps to the last; the list scrolls to it
    // one row at a time.
    EXPECT_TRUE(wnd.walk(VK_UP));
    EXPECT_EQ(wnd.getHotRow(), 11);
    EXPECT_EQ(wnd.getFirstRow(), 4);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(wnd.hotText(), CString(L"entry L"));
    EXPECT_TRUE(wnd.walk(VK_DOWN));  // past the last: the first
    EXPECT_EQ(wnd.getHotRow(), 0);
    EXPECT_EQ(wnd.getFirstRow(), 0);
    EXPECT_TRUE(wnd.walk(VK_NEXT));
    EXPECT_EQ(wnd.getHotRow(), 8);
    EXPECT_EQ(wnd.getFirstRow(), 1);
    EXPECT_TRUE(wnd.walk(VK_NEXT));
    EXPECT_EQ(wnd.getHotRow(), 11);
    EXPECT_TRUE(wnd.walk(VK_PRIOR));
    EXPECT_EQ(wnd.getHotRow(), 3);
    EXPECT_TRUE(wnd.walk(VK_END));
    EXPECT_EQ(wnd.getHotRow(), 11);
    EXPECT_TRUE(wnd.walk(VK_HOME));
    EXPECT_EQ(wnd.getHotRow(), 0);
    EXPECT_FALSE(wnd.walk(VK_RETURN));
    // Scrolling keeps the first row within the entries.
    wnd.scroll(SB_PAGEDOWN);
    EXPECT_EQ(wnd.getFirstRow(), 4);
    wnd.scroll(SB_LINEDOWN);
    EXPECT_EQ(wnd.getFirstRow(), 4);
    wnd.scroll(SB_THUMBTRACK, 2);
    EXPECT_EQ(wnd.getFirstRow(), 2);
    wnd.scroll(SB_LINEUP);
    wnd.scroll(SB_PAGEUP);
    EXPECT_EQ(wnd.getFirstRow(), 0);
    // Hiding clears the hot row and scrolls to the top.
    wnd.scroll(SB_THUMBTRACK, 3);
    wnd.hide();
    EXPECT_EQ(wnd.getHotRow(), -1);
    EXPECT_EQ(wnd.getFirstRow(), 0);
}

TEST(ListWnd, ClickOnARowTakesItsEntryAndCloses)
{
    const auto list = entries(3);
    std::vector<CString> taken;
    CKListWnd* self = nullptr;
    CKListWnd wnd([&](int first, int) {
        EXPECT_EQ(first, CKListWnd::TAKE_ENTRY);
        taken.push_back(self->hotText());
    });
    self = &wnd;
    wnd.setRowHeight(15);
    wnd.setEntries(&list);
    ASSERT_TRUE(wnd.open(EDIT, PARENT));
    wnd.mouseMove(10, 17);
    EXPECT_EQ(wnd.getHotRow(), 1);
    // Below the three entries: nothing happens.
    EXPECT_FALSE(wnd.click(10, 4 * 15 + 2));
    EXPECT_TRUE(wnd.isShown());
    EXPECT_TRUE(wnd.click(10, 2 * 15 + 3));
    EXPECT_EQ(taken, std::vector<CString>{CString(L"entry C")});
    EXPECT_FALSE(wnd.isShown());
}

int countColour(CImageDC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += dc.GetPixel(x, y) == colour ? 1 : 0;
    return n;
}

TEST(ListWnd, PaintsHotRowTextsClippedBeforeTheScrollBarAndTheGrip)
{
    std::vector<CString> list = entries(9);
    list[0] = L"WWWWWWWWWWWWWWWWWWWWWWWWWW";
    CKListWnd wnd;
    wnd.setRowHeight(15);
    wnd.setEntries(&list);
    ASSERT_TRUE(wnd.open(RECT{0, 0, 120, 20}, PARENT));
    wnd.walk(VK_DOWN);
    wnd.walk(VK_DOWN);  // entry 1 hot
    const ListColours colours;
    const ControlFont font(defaultGuiLogFont());
    const RECT r = wnd.getWindowRect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    CImageDC dc(width, height, RGB(0, 0, 255));
    dc.SetAntialias(false);
    wnd.paint(dc, font.get(), colours);
    EXPECT_EQ(dc.GetPixel(0, 0), colours.windowText);  // the frame
    EXPECT_EQ(dc.GetPixel(width - 1, height / 2), colours.windowText);
    // Row 1 (y 16..31) is the hot row: highlight with highlight text.
    EXPECT_EQ(dc.GetPixel(1, 17), colours.highlight);
    EXPECT_GT(countColour(dc, 1, 16, 100, 31, colours.highlightText), 0);
    EXPECT_EQ(countColour(dc, 1, 16, 100, 31, colours.windowText), 0);
    // Row 0 holds a long text ending short of the scroll bar.
    EXPECT_GT(countColour(dc, 1, 1, 100, 16, colours.windowText), 20);
    EXPECT_EQ(countColour(dc, 1 + 118 - 17, 1, 119, 16, colours.windowText), 0);
    // The size grip in the bottom-right corner.
    EXPECT_GT(countColour(dc, 119 - 17, height - 18, 119, height - 1, colours.face), 0);
    EXPECT_GT(countColour(dc, 119 - 17, height - 18, 119, height - 1, RGB(160, 160, 160)), 0);
}

} // namespace

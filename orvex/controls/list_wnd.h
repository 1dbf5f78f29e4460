// CKListWnd: the drop-down list of a history edit box, without its window.
// It shows the edit's entries (most recent first) below the edit, five rows
// high for fewer than 9 entries and eight rows otherwise (or the size the
// user gave it last), with a vertical scroll bar when they do not all fit;
// the pointer and the walking keys choose the hot row, a click on a row
// takes that entry into the edit and closes the list. The timer closes it
// when the edit's parent moved. paint draws it through CDC: the rows in the
// default GUI font with an ellipsis, the hot row in the highlight colours,
// the one-pixel frame and the size grip.
#pragma once

#include "orvex/controls/list_ctrl_rows.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <functional>
#include <vector>

class CDC;

// The system sizes the drop-down is laid out with.
struct ListWndMetrics {
    int vScrollWidth = 17;   // width of a vertical scroll bar
    int hScrollHeight = 17;  // height of a horizontal scroll bar
    int hScrollWidth = 17;   // width of a horizontal scroll bar's arrow
    int thumbHeight = 17;    // height of a vertical scroll bar's thumb
    int frameHeight = 4;     // height of a sizing frame
    int border = 1;          // the list's own frame
};

class CKListWnd {
public:
    static constexpr UINT OWNER_MESSAGE = 2224;
    static constexpr int TAKE_ENTRY = 256;
    static constexpr UINT TIMER_ID = 10;
    static constexpr UINT TIMER_MS = 200;

    // The owner edit hears (256, id) when the hot entry is to be taken.
    using Notify = std::function<void(int first, int second)>;
    explicit CKListWnd(Notify notify = {});

    // The entries shown, most recent first (not owned; they must outlive
    // the list while it is shown).
    void setEntries(const std::vector<CString>* entries);
    int getCount() const;
    // The row height: the height of "Hg" in the default GUI font, set at
    // construction; the metrics of the system.
    void setRowHeight(int height) { m_iRowHeight = height > 0 ? height : 1; }
    int getRowHeight() const { return m_iRowHeight; }
    ListWndMetrics m_Metrics;
    // Drawn before every entry when not 0.
    wchar_t m_cPrefix = 0;

    // Opens the list at the lower-left corner of the edit's window
    // rectangle, with the edit's width; remembers the parent's window
    // rectangle. False (the list hidden) without entries.
    bool open(const RECT& editRect, const RECT& parentRect);
    // Hides the list: the hot row is cleared and the list scrolled to the
    // top.
    void hide();
    bool isShown() const { return m_bShown; }
    // The timer: closes the list when the parent's rectangle changed.
    void timer(const RECT& parentRect);

    RECT getWindowRect() const { return m_rcWindow; }
    int getClientWidth() const;
    int getClientHeight() const;
    int getVisibleRows() const;
    int getFirstRow() const { return m_iFirstRow; }
    int getHotRow() const { return m_iHotRow; }
    bool isScrollBarVisible() const;

    // Client coordinates: the entry under the point, -1 for none.
    int rowAt(int x, int y) const;
    // The bottom-right square where the list is resized (scroll bar shown).
    bool isSizingCorner(int x, int y) const;
    void mouseMove(int x, int y);
    // A left click: on a row, that row becomes hot and visible, the owner
    // takes it and the list hides (true); elsewhere nothing happens.
    bool click(int x, int y);
    // The same for an entry by index: it becomes hot and visible, the owner
    // takes it and the list hides; false for a hidden list or no such entry.
    bool takeRow(int row);
    // The user resized the list: its new window rectangle is used from the
    // next opening on.
    void userSized(const RECT& windowRect);
    // The smallest size the user may give the list: four scroll-bar arrows
    // wide, or the edit's width once opened; a thumb, two scroll bars and
    // a frame high, or less when all entries fit.
    SIZE getMinTrackSize() const;
    // Vertical scrolling: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN,
    // SB_THUMBTRACK (to pos); the first row stays within the entries.
    void scroll(int code, int pos = 0);

    // Up, Down, Page Up, Page Down, Home, End while shown: moves the hot row
    // (wrapping past either end) and scrolls it into view, one row a step
    // when there are at most 50 entries (onScrollStep runs after each);
    // false for another key or a hidden list.
    bool walk(int vkey);
    // The hot entry's text, or the first entry's when no row is hot.
    CString hotText() const;
    // Brings the hot row into view at once.
    void scrollHotIntoView();
    std::function<void()> onScrollStep;

    // The whole window, its frame included, from (0, 0).
    void paint(CDC& dc, HFONT font, const ListColours& colours) const;

private:
    void setFirstRow(int first);

    Notify m_Notify;
    const std::vector<CString>* m_pEntries = nullptr;
    int m_iRowHeight = 13;
    bool m_bShown = false;
    int m_iShownCount = 0;
    int m_iFirstRow = 0;
    int m_iHotRow = -1;
    int m_iOwnerWidth = 0;
    RECT m_rcWindow{0, 0, 0, 0};
    RECT m_rcWatched{0, 0, 0, 0};
    RECT m_rcSaved{0, 0, 0, 0};
};

// The height of "Hg" in the default GUI font (13 when no face loads).
int defaultListRowHeight();

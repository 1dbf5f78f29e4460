// The drop-down list of a history edit box (see list_wnd.h).
#include "orvex/controls/list_wnd.h"

#include "orvex/controls/control_text.h"
#include "platform/dc.h"
#include "platform/font_render.h"
#include "platform/resources.h"
#include "platform/scroll_info.h"

#include <algorithm>

namespace {

// Runs a drop-down list over a vector of texts that belongs to someone else; only a pointer to it
// is kept. The entries are set first, then open places the window under the edit, and the mouse
// and keys move a hot row that hotText turns into the chosen text. Scrolling goes through
// setFirstRow, which depends on the window's current height, so the rectangle has to be set before
// the first row. Closing resets the hot and first rows but keeps a size the user gave the window.
bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool isEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// Rounds ascent plus descent to whole pixels, so 10.6 and 2.6 give 13. The minimum of 1 matters
// because the constructor takes this as the row height, by which getVisibleRows and rowAt divide.
int defaultListRowHeight()
{
    const ControlFont font(defaultGuiLogFont());
    platform::TextMetrics metrics;
    if (!platform::measureText(font.get(), L"Hg", metrics))
        return 13;
    return std::max(1, static_cast<int>(metrics.ascent + metrics.descent + 0.5));
}

CKListWnd::CKListWnd(Notify notify) : m_Notify(std::move(notify)), m_iRowHeight(defaultListRowHeight()) {}

// The vector is not copied and must stay alive while the list can use it. The hot and first rows
// are left as they were.
void CKListWnd::setEntries(const std::vector<CString>* entries)
{
    m_pEntries = entries;
}

int CKListWnd::getCount() const
{
    return m_pEntries == nullptr ? 0 : static_cast<int>(m_pEntries->size());
}

int CKListWnd::getClientWidth() const
{
    return std::max(0, static_cast<int>(m_rcWindow.right - m_rcWindow.left) - 2 * m_Metrics.border);
}

int CKListWnd::getClientHeight() const
{
    return std::max(0, static_cast<int>(m_rcWindow.bottom - m_rcWindow.top) - 2 * m_Metrics.border);
}

// A row cut off at the bottom does not count, and a window lower than one row gives 0.
int CKListWnd::getVisibleRows() const
{
    return getClientHeight() / m_iRowHeight;
}

// Compares the count taken when the list opened, so entries added while it is shown do not bring
// up the bar until the next opening.
bool CKListWnd::isScrollBarVisible() const
{
    return m_bShown && m_iShownCount > getVisibleRows();
}

void CKListWnd::setFirstRow(int first)
{
    const int count = getCount();
    // The upper limit comes first and zero last: 3 entries in 5 visible rows give a limit of -2,
    // which the next line raises to 0.
    first = std::min(first, count - getVisibleRows());
    m_iFirstRow = std::max(0, first);
}

bool CKListWnd::open(const RECT& editRect, const RECT& parentRect)
{
    const int count = getCount();
    if (count == 0) {
        // An emptied history also closes a list that was still shown.
        hide();
        return false;
    }
    m_iShownCount = count;
    m_iOwnerWidth = static_cast<int>(editRect.right - editRect.left);
    // With 13 pixel rows and a border of 1, five rows make a window 67 high. Six to eight entries
    // still get five rows and therefore scroll.
    const int rows = count < 9 ? 5 : 8;
    int width = static_cast<int>(editRect.right - editRect.left);
    int height = rows * m_iRowHeight + 2 * m_Metrics.border;
    // A size the user dragged replaces both default dimensions; its position is ignored, as the
    // list always hangs from the edit's lower left corner.
    if (!isEmptyRect(m_rcSaved)) {
        width = static_cast<int>(m_rcSaved.right - m_rcSaved.left);
        height = static_cast<int>(m_rcSaved.bottom - m_rcSaved.top);
    }
    m_rcWindow = RECT{editRect.left, editRect.bottom, editRect.left + width, editRect.bottom + height};
    m_rcWatched = parentRect;
    m_bShown = true;
    // The rows from the first on fill the list where the entries allow.
    setFirstRow(m_iFirstRow);
    return true;
}

void CKListWnd::hide()
{
    m_bShown = false;
    m_iHotRow = -1;
    m_iFirstRow = 0;
}

void CKListWnd::timer(const RECT& parentRect)
{
    if (m_bShown && !sameRect(parentRect, m_rcWatched))
        hide();
}

// Takes client coordinates, without the border. With first row 3 and 13 pixel rows, y 30 is entry
// 5. The sizing corner, the scroll bar and the space below the last entry answer -1.
int CKListWnd::rowAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= getClientWidth() || y >= getClientHeight() || isSizingCorner(x, y))
        return -1;
    if (isScrollBarVisible() && x >= getClientWidth() - m_Metrics.vScrollWidth)
        return -1;
    const int row = m_iFirstRow + y / m_iRowHeight;
    return row < getCount() ? row : -1;
}

bool CKListWnd::isSizingCorner(int x, int y) const
{
    return x >= getClientWidth() - m_Metrics.vScrollWidth && x < getClientWidth() &&
           y >= getClientHeight() - m_Metrics.hScrollHeight && y < getClientHeight();
}

void CKListWnd::mouseMove(int x, int y)
{
    const int row = rowAt(x, y);
    // Leaving the rows keeps the last hot row instead of clearing it.
    if (row >= 0)
        m_iHotRow = row;
}

bool CKListWnd::click(int x, int y)
{
    const int row = rowAt(x, y);
    return row >= 0 && takeRow(row);
}

bool CKListWnd::takeRow(int row)
{
    if (!m_bShown || row < 0 || row >= getCount())
        return false;
    m_iHotRow = row;
    scrollHotIntoView();
    // The owner is told before hide, which resets the hot row: afterwards hotText would answer the
    // first entry, whichever one was taken.
    if (m_Notify)
        m_Notify(TAKE_ENTRY, 0);
    hide();
    return true;
}

void CKListWnd::userSized(const RECT& windowRect)
{
    // Remembered even while the list is closed, for the next opening.
    m_rcSaved = windowRect;
    if (m_bShown)
        m_rcWindow = windowRect;
}

SIZE CKListWnd::getMinTrackSize() const
{
    SIZE size{4 * m_Metrics.hScrollWidth, m_Metrics.thumbHeight + 2 * m_Metrics.hScrollHeight + m_Metrics.frameHeight};
    if (m_iOwnerWidth > 0)
        size.cx = m_iOwnerWidth;
    const int count = getCount();
    const int fitting = count * m_iRowHeight + 2 * m_Metrics.border;
    // When all entries are visible the minimum height may drop to just hold them: 3 rows of 13
    // with a border of 1 need 41. It is never raised here.
    if (count <= getVisibleRows() && fitting < size.cy)
        size.cy = fitting;
    return size;
}

void CKListWnd::scroll(int code, int pos)
{
    const int page = getVisibleRows();
    switch (code) {
    case SB_LINEUP: setFirstRow(m_iFirstRow - 1); break;
    case SB_LINEDOWN: setFirstRow(m_iFirstRow + 1); break;
    case SB_PAGEUP: setFirstRow(m_iFirstRow - page); break;
    case SB_PAGEDOWN: setFirstRow(m_iFirstRow + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: setFirstRow(pos); break;
    default: break;
    }
}

void CKListWnd::scrollHotIntoView()
{
    if (m_iHotRow < 0)
        return;
    if (m_iHotRow < m_iFirstRow)
        setFirstRow(m_iHotRow);
    else if (m_iHotRow >= m_iFirstRow + getVisibleRows())
        setFirstRow(m_iHotRow - getVisibleRows() + 1);
}

// With no hot row (-1), Down goes to the first entry and Up to the last. Only Up and Down can pass
// an end and wrap; the page keys stop there.
bool CKListWnd::walk(int vkey)
{
    const int count = getCount();
    if (!m_bShown || count == 0)
        return false;
    const int last = count - 1;
    const int page = getVisibleRows();
    int hot = m_iHotRow;
    switch (vkey) {
    case VK_UP: --hot; break;
    case VK_DOWN: ++hot; break;
    case VK_PRIOR: hot = std::max(0, hot - page); break;
    case VK_NEXT: hot = std::min(last, hot + page); break;
    case VK_HOME: hot = 0; break;
    case VK_END: hot = last; break;
    default: return false;
    }
    if (hot < 0)
        hot = last;
    else if (hot > last)
        hot = 0;
    m_iHotRow = hot;
    // A short list scrolls to the hot row one row a step.
    if (count <= 50) {
        while (m_iHotRow < m_iFirstRow || m_iHotRow >= m_iFirstRow + std::max(1, page)) {
            const int before = m_iFirstRow;
            setFirstRow(m_iFirstRow + (m_iHotRow < m_iFirstRow ? -1 : 1));
            // setFirstRow may refuse the step at a limit; without this exit the loop would never
            // end.
            if (m_iFirstRow == before)
                break;
            if (onScrollStep)
                onScrollStep();
        }
    }
    // Longer lists skip the stepping and jump here at once.
    scrollHotIntoView();
    return true;
}

CString CKListWnd::hotText() const
{
    const int count = getCount();
    if (count == 0)
        return CString();
    // With no hot row, or one past the end of a shortened vector, the first entry is answered.
    const int row = m_iHotRow >= 0 && m_iHotRow < count ? m_iHotRow : 0;
    return (*m_pEntries)[static_cast<size_t>(row)];
}

void CKListWnd::paint(CDC& dc, HFONT font, const ListColours& colours) const
{
    const int width = static_cast<int>(m_rcWindow.right - m_rcWindow.left);
    const int height = static_cast<int>(m_rcWindow.bottom - m_rcWindow.top);
    const int b = m_Metrics.border;
    // The frame, then the client area inside it.
    dc.FillSolidRect(RECT{0, 0, width, height}, colours.windowText);
    dc.FillSolidRect(RECT{b, b, width - b, height - b}, colours.window);
    const int level = dc.SaveDC();
    // Keeps a partly visible last row off the frame; RestoreDC at the end lifts the clip.
    dc.IntersectClipRect(b, b, width - b, height - b);
    const int textRight = getClientWidth() - (isScrollBarVisible() ? m_Metrics.vScrollWidth : 0);
    for (int entry = m_iFirstRow; entry < getCount(); ++entry) {
        const int top = m_iRowHeight * (entry - m_iFirstRow);
        if (top >= getClientHeight())
            break;
        const bool hot = entry == m_iHotRow;
        if (hot)
            dc.FillSolidRect(RECT{b, b + top, b + textRight, b + top + m_iRowHeight}, colours.highlight);
        // The prefix goes onto a copy for display, so hotText answers the entry without it.
        CString text = (*m_pEntries)[static_cast<size_t>(entry)];
        if (m_cPrefix != 0)
            text = CString(m_cPrefix) + text;
        drawControlText(dc, RECT{b + 2, b + top, b + textRight, b + top + m_iRowHeight}, text, font,
                        hot ? colours.highlightText : colours.windowText, CONTROL_TEXT_LEFT | CONTROL_TEXT_ELLIPSIS);
    }
    if (isScrollBarVisible()) {
        // The size grip: the corner square in the face colour crossed by
        // diagonal lines coloured window, face, shadow, shadow in turn.
        const int right = b + getClientWidth(), bottom = b + getClientHeight();
        const int size = std::min(m_Metrics.vScrollWidth, m_Metrics.hScrollHeight);
        dc.FillSolidRect(RECT{right - m_Metrics.vScrollWidth, bottom - m_Metrics.hScrollHeight, right, bottom},
                         colours.face);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF cycle[] = {colours.window, colours.face, shadow, shadow};
        for (int i = 0; i < 20 && i < size; ++i)
            drawControlLine(dc, right - 1 - i, bottom, right, bottom - 1 - i, cycle[i % 4]);
    }
    dc.RestoreDC(level);
}

// The list control's row and cell records and their drawing (see
// list_ctrl_rows.h).
#include "orvex/controls/list_ctrl_rows.h"

#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "platform/resources.h"

#include <algorithm>

// Keeps the rows of a dialog model's list control and paints them. The CKListRows calls look the
// control up again through control() or cell(), or go to the model by id, so no pointer into the
// model is held between calls, and a missing control reads as an empty list. Row edits also move
// the stored selection so that it stays on the same row. Painting is separate: drawListRows reads
// the control record and the layout, asks listCellColours for each cell's colours and changes
// nothing in the model. CKListScroll does the row arithmetic for scrolling and keys on plain
// counts, without touching the model.
platform::ModelControl* CKListRows::control() const
{
    platform::ModelControl* c = m_Model.findAnyControl(m_iId);
    return c != nullptr && c->kind == platform::ControlKind::ListCtrl ? c : nullptr;
}

int CKListRows::getColumnCount() const
{
    const platform::ModelControl* c = control();
    return c == nullptr ? 0 : static_cast<int>(c->columns.size());
}

int CKListRows::getItemCount() const
{
    const platform::ModelControl* c = control();
    return c == nullptr ? 0 : static_cast<int>(c->rows.size());
}

// Although const, this can change the model: a row inserted while there were two columns holds two
// cells, and the first access after a third column was added grows it to three. The pointer is
// good only until rows or cells are next added or removed.
platform::ModelCell* CKListRows::cell(int row, int column) const
{
    platform::ModelControl* c = control();
    if (c == nullptr || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0 ||
        column >= static_cast<int>(c->columns.size()))
        return nullptr;
    auto& cells = c->rows[static_cast<size_t>(row)].cells;
    if (cells.size() < c->columns.size())
        cells.resize(c->columns.size());
    return &cells[static_cast<size_t>(column)];
}

int CKListRows::insertItem(int row, const CString& text, LONG textColour, LONG backColour)
{
    platform::ModelControl* c = control();
    if (c == nullptr || row < 0)
        return -1;
    // A position past the end appends: row 10 in a list of 3 rows becomes 3, and that is the index
    // answered.
    row = std::min(row, static_cast<int>(c->rows.size()));
    platform::ModelRow r;
    // At least one cell is made even when the control has no columns yet, because the text and
    // colours go into cells[0] unconditionally.
    r.cells.resize(std::max<size_t>(1, c->columns.size()));
    r.cells[0].text = text;
    r.cells[0].textColour = textColour;
    r.cells[0].backColour = backColour;
    c->rows.insert(c->rows.begin() + row, std::move(r));
    // The selection is an index, so it moves down with its row: with row 2 selected, an insertion
    // at 1 makes it 3. No selection (-1) is below every valid position and stays as it is.
    if (c->sel >= row)
        ++c->sel;
    return row;
}

BOOL CKListRows::setItemText(int row, int column, const CString& text)
{
    platform::ModelCell* x = cell(row, column);
    if (x == nullptr)
        return FALSE;
    x->text = text;
    return TRUE;
}

CString CKListRows::getItemText(int row, int column) const
{
    const platform::ModelCell* x = cell(row, column);
    return x == nullptr ? CString() : x->text;
}

// A null text keeps the cell's text, while an empty string clears it. Both colours are overwritten
// in either case, so a caller changing one must pass the other again; a negative colour returns
// the cell to the list's default.
BOOL CKListRows::setCellColors(int row, int column, const CString* text, LONG textColour, LONG backColour)
{
    platform::ModelCell* x = cell(row, column);
    if (x == nullptr)
        return FALSE;
    if (text != nullptr)
        x->text = *text;
    x->textColour = textColour;
    x->backColour = backColour;
    return TRUE;
}

BOOL CKListRows::setCheck(int row, int column, int state)
{
    platform::ModelCell* x = cell(row, column);
    if (x == nullptr)
        return FALSE;
    // Three states are stored: -1 for a plain text cell, 0 for an empty box, 1 for a ticked one.
    // Any other positive value, such as 5, becomes 1, since the drawing paints the mark only for
    // exactly 1.
    x->check = state < 0 ? -1 : state != 0 ? 1 : 0;
    return TRUE;
}

// The answer -1 stands both for a text cell and for a cell outside the list.
int CKListRows::getCheck(int row, int column) const
{
    const platform::ModelCell* x = cell(row, column);
    return x == nullptr ? -1 : x->check;
}

BOOL CKListRows::setBold(int row, int column, int bold)
{
    platform::ModelCell* x = cell(row, column);
    if (x == nullptr)
        return FALSE;
    x->bold = bold;
    return TRUE;
}

// The flag of the whole row lives in its first cell, where click and the drawing look for it.
// Without columns there is no such cell, and the call answers FALSE.
BOOL CKListRows::enableRow(int row, bool enabled)
{
    platform::ModelCell* x = cell(row, 0);
    if (x == nullptr)
        return FALSE;
    x->enabled = enabled ? 1 : 0;
    return TRUE;
}

// The object is kept as a plain integer in the row. Deleting rows drops only that value, so the
// object's lifetime is the caller's concern.
void* CKListRows::getItemObject(int row) const
{
    const platform::ModelControl* c = control();
    if (c == nullptr || row < 0 || row >= static_cast<int>(c->rows.size()))
        return nullptr;
    return reinterpret_cast<void*>(c->rows[static_cast<size_t>(row)].data);
}

BOOL CKListRows::setItemObject(int row, void* object)
{
    platform::ModelControl* c = control();
    if (c == nullptr || row < 0 || row >= static_cast<int>(c->rows.size()))
        return FALSE;
    c->rows[static_cast<size_t>(row)].data = reinterpret_cast<DWORD_PTR>(object);
    return TRUE;
}

BOOL CKListRows::deleteItem(int row)
{
    platform::ModelControl* c = control();
    if (c == nullptr || row < 0 || row >= static_cast<int>(c->rows.size()))
        return FALSE;
    c->rows.erase(c->rows.begin() + row);
    // Deleting the selected row leaves nothing selected; deleting one above it moves the index up,
    // so selection 4 becomes 3 when row 1 goes.
    if (c->sel == row)
        c->sel = -1;
    else if (c->sel > row)
        --c->sel;
    return TRUE;
}

void CKListRows::deleteAllItems()
{
    if (platform::ModelControl* c = control()) {
        c->rows.clear();
        c->sel = -1;
    }
}

int CKListRows::getSelectedItem() const
{
    const platform::ModelControl* c = control();
    return c == nullptr ? -1 : c->sel;
}

void CKListRows::selectItem(int row)
{
    m_Model.setSel(m_iId, row);
}

// A click selects the row even when it is disabled or the cell has no check box; only the toggle
// depends on those. False therefore means that nothing was toggled, not that nothing changed.
bool CKListRows::click(int row, int column)
{
    if (row >= 0 && row < getItemCount())
        selectItem(row);
    // The cells are looked up after the selection call, so the pointers are not held across a call
    // into the model.
    const platform::ModelCell* first = cell(row, 0);
    const platform::ModelCell* x = cell(row, column);
    if (first == nullptr || x == nullptr || first->enabled == 0 || x->check < 0)
        return false;
    m_Model.toggleCell(m_iId, row, column);
    return true;
}

// ------------------------------------------------------------------ drawing

namespace {

// Fills a rectangle as a path with a null pen, so no outline is added. Empty or inverted
// rectangles, such as those of a zero-width column, draw nothing.
void fill(CDC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    CBrush brush(colour);
    CBrush* old = dc.SelectObject(&brush);
    CPen none(PS_NULL, 0, colour);
    CPen* oldPen = dc.SelectObject(&none);
    dc.BeginPath();
    dc.MoveTo(left, top);
    dc.LineTo(right, top);
    dc.LineTo(right, bottom);
    dc.LineTo(left, bottom);
    dc.CloseFigure();
    dc.EndPath();
    dc.FillPath();
    // The old pen and brush go back before the local ones are destroyed, since a GDI object must
    // not be deleted while it is selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(old);
}

// Colours made by RGB are never negative as a LONG, so the whole negative range can mean that no
// colour was set.
COLORREF orDefault(LONG colour, COLORREF fallback)
{
    return colour < 0 ? fallback : static_cast<COLORREF>(colour);
}

} // namespace

// The choices are layered, later ones winning: the cell's own colours or gray, then the selection,
// then the colour column. The row must exist, as it is not checked here; a cell the row does not
// hold yet is read as a default one.
CellColours listCellColours(const CKListRows& rows, const platform::ModelControl& control, int row, int column,
                            const ListLayout& layout, const ListColours& colours)
{
    static const platform::ModelCell none;
    const auto& cells = control.rows[static_cast<size_t>(row)].cells;
    const platform::ModelCell& cell = column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : none;
    const bool rowEnabled = cells.empty() || cells[0].enabled != 0;
    CellColours c{rowEnabled ? orDefault(cell.textColour, colours.windowText) : colours.gray,
                  orDefault(cell.backColour, colours.window)};
    // The selection replaces both colours, even the gray of a disabled row. Without focus and
    // without showSelectionAlways, the selected row looks like any other.
    if (row == control.sel && (layout.fullRowSelect || column == 0)) {
        if (layout.hasFocus)
            c = {colours.highlightText, colours.highlight};
        else if (layout.showSelectionAlways)
            c = {colours.windowText, colours.face};
    }
    // Only the background is taken back. With the default colours, a red cell in this column of a
    // focused selected row shows white text on red.
    if (column == rows.m_iColorColumn)
        c.back = orDefault(cell.backColour, colours.window);
    return c;
}

void drawListRows(CDC& dc, const CKListRows& rows, const platform::ModelControl& control, const ListLayout& layout,
                  const ListColours& colours, int clientWidth, int clientHeight)
{
    if (control.rows.empty()) {
        // "no items..." from 10 pixels below the header, not clipped.
        const RECT area{layout.left, layout.headerHeight + 10, clientWidth, clientHeight};
        fill(dc, area.left, area.top, area.right, area.bottom, colours.window);
        const ControlFont font(layout.emptyFont);
        drawControlText(dc, area, L"no items...", font.get(), colours.windowText,
                        CONTROL_TEXT_CENTRE | CONTROL_TEXT_WORD_BREAK | CONTROL_TEXT_NO_CLIP);
        return;
    }
    // Both fonts are made once for the whole paint and must outlive the loop, which uses only
    // their handles.
    const ControlFont regular(layout.font);
    const ControlFont bold(layout.font, true);
    for (size_t r = static_cast<size_t>(std::max(layout.firstRow, 0)); r < control.rows.size(); ++r) {
        const auto& cells = control.rows[r].cells;
        const bool rowEnabled = cells.empty() || cells[0].enabled != 0;
        // With a header of 20, rows of 18 and firstRow 3, row 5 spans 56 to 74. A last row that is
        // partly below the client area is still drawn.
        const int top = layout.headerHeight + (static_cast<int>(r) - layout.firstRow) * layout.rowHeight;
        const int bottom = top + layout.rowHeight;
        if (top >= clientHeight)
            break;
        int left = layout.left;
        for (size_t k = 0; k < layout.columnWidths.size(); ++k) {
            const int right = left + layout.columnWidths[k];
            const platform::ModelCell none;
            const platform::ModelCell& cell = k < cells.size() ? cells[k] : none;
            const CellColours cellColours =
                listCellColours(rows, control, static_cast<int>(r), static_cast<int>(k), layout, colours);
            const HFONT font = cell.bold != 0 ? bold.get() : regular.get();
            fill(dc, left, top, right, bottom, cellColours.back);
            if (cell.check < 0) {
                const int format = k < layout.columnFormats.size() ? layout.columnFormats[k] : 0;
                drawControlText(dc, RECT{left, top, right, bottom}, cell.text, font, cellColours.text,
                                format == 1 || format == 2 ? CONTROL_TEXT_CENTRE : CONTROL_TEXT_LEFT);
            }
            if (cell.check >= 0) {
                const int height = bottom - top;
                // For a cell at 0 and a row height of 18 this gives 9 and 26, leaving the text to
                // start at 30.
                int boxLeft = left + 9;
                int boxRight = left + height + 8;
                const int boxTop = top, boxBottom = bottom - 1;
                // A check cell without text centres its box: in a column from 0 to 100 with 18
                // pixel rows, the edges become 41 and 58.
                if (cell.text.IsEmpty()) {
                    boxLeft = left + (right - left) / 2 - (boxBottom - boxTop) / 2 - 1;
                    boxRight = boxLeft + (boxBottom - boxTop);
                }
                fill(dc, boxLeft + 1, boxTop, boxRight, boxBottom, colours.window);
                // The sunken edge. Its outer frame is drawn in the shadow
                // colour on all four sides: the light lower and right edges
                // of a raised face would vanish into the window colour the
                // box is filled with (and the cells of unselected rows
                // have), leaving a box open below and on the right. The
                // inner upper and left lines in the dark shadow colour give
                // it its depth.
                const COLORREF shadow = RGB(128, 128, 128), darkShadow = RGB(64, 64, 64);
                drawControlLine(dc, boxLeft + 1, boxTop, boxRight, boxTop, shadow);
                drawControlLine(dc, boxLeft + 1, boxTop, boxLeft + 1, boxBottom, shadow);
                drawControlLine(dc, boxLeft + 1, boxBottom - 1, boxRight, boxBottom - 1, shadow);
                drawControlLine(dc, boxRight - 1, boxTop, boxRight - 1, boxBottom, shadow);
                drawControlLine(dc, boxLeft + 2, boxTop + 1, boxRight - 1, boxTop + 1, darkShadow);
                drawControlLine(dc, boxLeft + 2, boxTop + 1, boxLeft + 2, boxBottom - 1, darkShadow);
                if (cell.check == 1) {
                    const COLORREF mark = rowEnabled ? RGB(0, 0, 0) : colours.gray;
                    // The mark is seven upright strokes at fixed offsets from the box. The long
                    // arm runs from 9 right and 3 down to 6 right and 6 down; stepping y back once
                    // lets the short arm start at the same depth, at 5 right, and rise to 3 right
                    // and 4 down.
                    int x = boxLeft + 9, y = boxTop + 3;
                    for (int i = 0; i < 4; ++i, --x, ++y)
                        drawControlLine(dc, x, y, x, y + 3, mark);
                    --y;
                    for (int i = 0; i < 3; ++i, --x, --y)
                        drawControlLine(dc, x, y, x, y + 3, mark);
                }
                drawControlText(dc, RECT{boxRight + 4, top, right, bottom}, cell.text, font, cellColours.text,
                                CONTROL_TEXT_LEFT);
            }
            left = right;
        }
    }
}

// ------------------------------------------------------------- scrolling

int CKListScroll::visibleRows(int clientHeight, const ListLayout& layout)
{
    // Only whole rows count: a height of 205 with a header of 20 and rows of 18 gives 10. The
    // inner minimum prevents a division by zero.
    return std::max((clientHeight - layout.headerHeight) / std::max(layout.rowHeight, 1), 1);
}

void CKListScroll::clamp(int rows, int visible)
{
    // The upper limit is kept from going negative because std::clamp needs ordered bounds. With 25
    // rows and 10 visible the first row may be 0 to 15.
    m_iFirst = std::clamp(m_iFirst, 0, std::max(rows - visible, 0));
}

void CKListScroll::scrollBy(int delta, int rows, int visible)
{
    scrollTo(m_iFirst + delta, rows, visible);
}

void CKListScroll::scrollTo(int first, int rows, int visible)
{
    m_iFirst = first;
    clamp(rows, visible);
}

// With first row 4 and 10 visible, row 14 moves the first row to 5 and row 2 moves it to 2. A row
// outside the list scrolls nowhere, but the clamp still runs and corrects a position left over
// from a longer list.
void CKListScroll::show(int row, int rows, int visible)
{
    if (row >= 0 && row < rows) {
        if (row < m_iFirst)
            m_iFirst = row;
        else if (row >= m_iFirst + visible)
            m_iFirst = row - visible + 1;
    }
    clamp(rows, visible);
}

int CKListScroll::keyRow(UINT key, int current, int rows, int visible)
{
    if (rows <= 0)
        return -1;
    int row = 0;
    switch (key) {
    case VK_UP: row = current - 1; break;
    case VK_DOWN: row = current + 1; break;
    // A page moves one row less than is visible, so one row stays in view as context: with 10
    // visible, Page Down from 3 gives 12. The minimum of 1 keeps the key working when one row
    // fits.
    case VK_PRIOR: row = current - std::max(visible - 1, 1); break;
    case VK_NEXT: row = current + std::max(visible - 1, 1); break;
    case VK_HOME: return 0;
    case VK_END: return rows - 1;
    default: return -1;
    }
    // This comes after the switch so that unknown keys have already answered -1; Home and End have
    // returned too. Results past either end stop there and do not wrap.
    if (current < 0)
        return 0;
    return std::clamp(row, 0, rows - 1);
}

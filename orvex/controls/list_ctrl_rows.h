// CKListRows: the row and cell records of the program's list control, kept
// in a list control of a dialog model: one cell record per current column,
// per-cell text and background colours, bold cells, check cells that a
// click toggles (the owner is told at once, as message 1324 tells it),
// disabled rows and an object per row. Every call first checks the row and
// the column against the current row and column counts and answers 0, -1 or
// null outside them. Rows follow the current column count: a column added
// after the rows reads as a default cell and takes what is written to it.
//
// drawListRows paints the cells as the control's custom drawing does (text
// cells filled with their background, check cells with a sunken box and the
// check mark, the selection colours, the colour column keeping its colour),
// and "no items..." for an empty list, through CDC. The texts are drawn in
// the layout's font (bold cells in its bold form) and clipped to their cells.
#pragma once

#include "orvex/controls/control_text.h"
#include "platform/dialog_model.h"

class CDC;

class CKListRows {
public:
    static constexpr UINT CHECK_MESSAGE = 1324;

    CKListRows(platform::CDialogModel& model, int id) : m_Model(model), m_iId(id) {}

    int getColumnCount() const;
    int getItemCount() const;
    // Inserts a row at the position (clamped to the end); -1 for a negative
    // row. The first cell gets the colours (-1: the control's defaults).
    int insertItem(int row, const CString& text, LONG textColour = -1, LONG backColour = -1);
    BOOL setItemText(int row, int column, const CString& text);
    CString getItemText(int row, int column) const;
    // Sets the text when one is given and the two colours; 1 without text.
    BOOL setCellColors(int row, int column, const CString* text, LONG textColour, LONG backColour);
    BOOL setCheck(int row, int column, int state);
    int getCheck(int row, int column) const;
    BOOL setBold(int row, int column, int bold);
    BOOL enableRow(int row, bool enabled);
    void* getItemObject(int row) const;
    BOOL setItemObject(int row, void* object);
    BOOL deleteItem(int row);
    void deleteAllItems();
    int getSelectedItem() const;
    void selectItem(int row);
    // A click on a cell: an enabled row's check cell toggles and the owner
    // hears of it; answers whether it did.
    bool click(int row, int column);

    // The control's colour column (-1: none).
    int m_iColorColumn = -1;

private:
    platform::ModelControl* control() const;
    // The cell, grown to the current column count; null outside.
    platform::ModelCell* cell(int row, int column) const;

    platform::CDialogModel& m_Model;
    int m_iId;
};

// The system colours the list control draws with.
struct ListColours {
    COLORREF face = RGB(240, 240, 240);
    COLORREF gray = RGB(109, 109, 109);
    COLORREF highlight = RGB(0, 120, 215);
    COLORREF highlightText = RGB(255, 255, 255);
    COLORREF window = RGB(255, 255, 255);
    COLORREF windowText = RGB(0, 0, 0);
};

struct ListLayout {
    int left = 0;
    int headerHeight = 20;
    int rowHeight = 18;
    // The row drawn right below the header (the rows above it are scrolled
    // out of view).
    int firstRow = 0;
    std::vector<int> columnWidths;
    // The header items' formats: 0 left, 1 right, 2 centred; a column
    // without one is left-aligned. Right-aligned and centred columns draw
    // their texts centred.
    std::vector<int> columnFormats;
    // The control's font, and the font of "no items...".
    LOGFONTW font = defaultGuiLogFont();
    LOGFONTW emptyFont = variablePitchLogFont();
    bool hasFocus = true;
    bool fullRowSelect = true;
    bool showSelectionAlways = false;
};

// The text and background colour a cell is drawn in: its own colours (the
// gray text of a disabled row), the selection colours by focus and style,
// and the colour column's own background whatever the selection.
struct CellColours {
    COLORREF text;
    COLORREF back;
};
CellColours listCellColours(const CKListRows& rows, const platform::ModelControl& control, int row, int column,
                            const ListLayout& layout, const ListColours& colours);

// The vertical scrolling of a list: which row shows first below the
// header, kept so that the list never scrolls past its last row.
class CKListScroll {
public:
    // The rows that fit whole below the header in a client area of the
    // height (at least 1).
    static int visibleRows(int clientHeight, const ListLayout& layout);

    int first() const { return m_iFirst; }
    // The first row within 0 .. rows - visible (0 when every row fits).
    void clamp(int rows, int visible);
    // Scrolls by rows (negative: up), within the clamp.
    void scrollBy(int delta, int rows, int visible);
    void scrollTo(int first, int rows, int visible);
    // Brings the row into view with the least scrolling.
    void show(int row, int rows, int visible);
    // The row a navigation key selects from the current row (-1: none):
    // up and down one row, page up and down one page, home and end the first
    // and last row; without a current row every key selects the first.
    // -1 for any other key or an empty list.
    static int keyRow(UINT key, int current, int rows, int visible);

private:
    int m_iFirst = 0;
};

// Paints the rows of the list into the device context; the rectangle of
// each cell follows the layout (the rows from layout.firstRow on, those
// below the client area left out). A text cell's text is single line,
// vertically centred, left-aligned or centred by its column's format; a
// check cell's text starts 4 pixels right of its box. An empty list shows
// "no items..." from 10 pixels below the header, centred and word-wrapped.
void drawListRows(CDC& dc, const CKListRows& rows, const platform::ModelControl& control, const ListLayout& layout,
                  const ListColours& colours, int clientWidth, int clientHeight);

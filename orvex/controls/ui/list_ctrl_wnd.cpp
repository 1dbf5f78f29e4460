// The owner-drawn list control window (see list_ctrl_wnd.h).
#include "orvex/controls/ui/list_ctrl_wnd.h"

#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/order_dialogs.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

// Shows a dialog model's list control and passes mouse, wheel and key input on to it. The model
// holds the rows and the selection; the window keeps the scroll position, the column geometry and
// the drag state. Clicks, keys and drags reach the model or the owner's drag handlers first and
// then end in showModel, which refreshes the dialog and calls mirrorModel to bring the scrolling
// into line. Painting and hit testing share one header height, row height and first row, so these
// must agree. The functions at the end swap such windows in while a dialog initialises and
// register which nested models get them.
CKListCtrl::CKListCtrl(wxWindow* parent, const wxPoint& pos, const wxSize& size, platform::CDialogModel* model,
                       int id)
    : wxWindow(parent, platform::ui::toWxId(static_cast<UINT>(id)), pos, size,
               wxBORDER_SIMPLE | wxWANTS_CHARS | wxVSCROLL),
      m_pModel(model), m_iId(id)
{
    // paintInto fills the whole client area, so the system need not erase the background first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SCROLLWIN_TOP, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CKListCtrl::onScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CKListCtrl::onScroll, this);
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        // Integer division: a rotation of 240 with a delta of 120 is 2 notches and scrolls six
        // rows up, while less than one delta is 0 notches and does nothing. The test on the delta
        // avoids a division by zero.
        const int notches = e.GetWheelDelta() > 0 ? e.GetWheelRotation() / e.GetWheelDelta() : 0;
        if (notches == 0 || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
            return;
        m_Scroll.scrollBy(-3 * notches, rowCount(), visibleRowCount());
        updateScrolling();
        Refresh(false);
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // A new height changes how many rows fit, so the first row is clamped again before the
        // repaint.
        updateScrolling();
        Refresh(false);
    });
    Bind(wxEVT_PAINT, &CKListCtrl::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // The handler does not skip the event, so it takes the focus itself; the keys and the
        // focus-dependent selection colours rely on it.
        SetFocus();
        click(e.GetX(), e.GetY());
        // A press on a row may become that row's drag.
        m_iPressRow = m_Drag.begin ? rowAt(e.GetY()) : -1;
        // onDragMotion measures the drag distance from this point.
        m_PressPoint = e.GetPosition();
    });
    Bind(wxEVT_MOTION, &CKListCtrl::onDragMotion, this);
    Bind(wxEVT_LEFT_UP, &CKListCtrl::onDragRelease, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { cancelDrag(); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // Main and keypad keys map to the same virtual-key codes, which are what navigate takes.
        static const std::pair<int, UINT> keys[] = {
            {WXK_UP, VK_UP},         {WXK_NUMPAD_UP, VK_UP},         {WXK_DOWN, VK_DOWN},
            {WXK_NUMPAD_DOWN, VK_DOWN}, {WXK_PAGEUP, VK_PRIOR},      {WXK_NUMPAD_PAGEUP, VK_PRIOR},
            {WXK_PAGEDOWN, VK_NEXT}, {WXK_NUMPAD_PAGEDOWN, VK_NEXT}, {WXK_HOME, VK_HOME},
            {WXK_NUMPAD_HOME, VK_HOME}, {WXK_END, VK_END},           {WXK_NUMPAD_END, VK_END}};
        if (m_bDragging && e.GetKeyCode() == WXK_ESCAPE) {
            cancelDrag();
            return;
        }
        // Walking the rows is suspended during a drag. A key with a modifier, or one that navigate
        // refuses, falls through to Skip and stays available to others.
        if (!m_bDragging && !e.HasAnyModifiers())
            for (const auto& [wxKey, key] : keys)
                if (e.GetKeyCode() == wxKey && navigate(key))
                    return;
        e.Skip();
    });
    // A double click on the header or below the last row is passed on too, with row -1.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        m_pModel->doubleClick(m_iId, rowAt(e.GetY()));
        showModel();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { Refresh(false); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent&) { Refresh(false); });
}

const platform::ModelControl* CKListCtrl::control() const
{
    // Looked up afresh on each call instead of being kept, so callers must be ready for null.
    return m_pModel != nullptr ? m_pModel->findAnyControl(m_iId) : nullptr;
}

void CKListCtrl::setColumnWidths(std::vector<int> widths)
{
    m_ColumnWidths = std::move(widths);
    Refresh(false);
}

void CKListCtrl::setRowHeight(int height)
{
    // At least 1, because rowAt divides by the row height.
    m_iRowHeight = std::max(height, 1);
    Refresh(false);
}

void CKListCtrl::setCellFont(const LOGFONTW& font)
{
    m_CellFont = font;
    // Until this is set, layout leaves the font that ListLayout starts with.
    m_bCellFont = true;
    Refresh(false);
}

int CKListCtrl::rowCount() const
{
    const platform::ModelControl* c = control();
    return c != nullptr ? static_cast<int>(c->rows.size()) : 0;
}

int CKListCtrl::visibleRowCount() const
{
    ListLayout l;
    l.headerHeight = HEADER_HEIGHT;
    l.rowHeight = m_iRowHeight;
    return CKListScroll::visibleRows(GetClientSize().y, l);
}

void CKListCtrl::updateScrolling()
{
    const int rows = rowCount();
    const int visible = visibleRowCount();
    // Clamp before setting the bar: when rows have gone or the window has grown, the old first row
    // may lie out of range.
    m_Scroll.clamp(rows, visible);
    SetScrollbar(wxVERTICAL, m_Scroll.first(), visible, rows);
}

void CKListCtrl::scrollToRow(int row)
{
    m_Scroll.scrollTo(row, rowCount(), visibleRowCount());
    updateScrolling();
    Refresh(false);
}

void CKListCtrl::onScroll(wxScrollWinEvent& event)
{
    if (event.GetOrientation() != wxVERTICAL)
        return;
    const int rows = rowCount();
    const int visible = visibleRowCount();
    const wxEventType t = event.GetEventType();
    // Bottom asks for row number rows, one past the last, and leaves the limiting to m_Scroll. The
    // final branch serves thumb track and thumb release, which carry a position.
    if (t == wxEVT_SCROLLWIN_TOP)
        m_Scroll.scrollTo(0, rows, visible);
    else if (t == wxEVT_SCROLLWIN_BOTTOM)
        m_Scroll.scrollTo(rows, rows, visible);
    else if (t == wxEVT_SCROLLWIN_LINEUP)
        m_Scroll.scrollBy(-1, rows, visible);
    else if (t == wxEVT_SCROLLWIN_LINEDOWN)
        m_Scroll.scrollBy(1, rows, visible);
    else if (t == wxEVT_SCROLLWIN_PAGEUP)
        m_Scroll.scrollBy(-visible, rows, visible);
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
        m_Scroll.scrollBy(visible, rows, visible);
    else
        m_Scroll.scrollTo(event.GetPosition(), rows, visible);
    updateScrolling();
    Refresh(false);
}

void CKListCtrl::mirrorModel()
{
    const platform::ModelControl* c = control();
    const int sel = c != nullptr ? c->sel : -1;
    // A row the model selected (a refill, a click, a key) comes into view;
    // otherwise the list stays where the operator scrolled it.
    if (sel != m_iShownSel) {
        m_iShownSel = sel;
        m_Scroll.show(sel, rowCount(), visibleRowCount());
    }
    // Runs even when the selection is unchanged, since the number of rows may have changed. A
    // repeated call with the same selection leaves the operator's scroll position alone, within
    // the clamp.
    updateScrolling();
    Refresh(false);
}

bool CKListCtrl::navigate(UINT key)
{
    const platform::ModelControl* c = control();
    if (c == nullptr)
        return false;
    const int row = CKListScroll::keyRow(key, c->sel, rowCount(), visibleRowCount());
    if (row < 0)
        return false;
    // Selecting is skipped when the row stays the same, so Home on the first row sends the model
    // no further selection, yet the key still counts as handled.
    if (row != c->sel)
        m_pModel->select(m_iId, row);
    // mirrorModel scrolls only when the selection changes, so the row is shown here as well. After
    // wheeling away from selected row 0, Home brings it back into view.
    m_Scroll.show(row, rowCount(), visibleRowCount());
    showModel();
    return true;
}

ListLayout CKListCtrl::layout() const
{
    ListLayout l;
    l.headerHeight = HEADER_HEIGHT;
    l.rowHeight = m_iRowHeight;
    l.firstRow = m_Scroll.first();
    l.hasFocus = HasFocus();
    if (m_bCellFont)
        l.font = m_CellFont;
    const platform::ModelControl* c = control();
    // Counting at least one column keeps the division below valid and gives a list without columns
    // a single cell across its width.
    const size_t columns = c != nullptr ? std::max<size_t>(c->columns.size(), 1) : 1;
    const int width = GetClientSize().x;
    l.columnFormats = m_ColumnFormats;
    // Columns of a given width first; the others share the width, the
    // last one taking what is left.
    int left = 0;
    // With a client width of 300, three columns and the one given width 50, the widths are 50, 300
    // / 3 = 100 and 300 - 150 = 150. If the earlier columns already fill the window, a shared last
    // column gets 0, not a negative width.
    for (size_t k = 0; k < columns; ++k) {
        int w = 0;
        if (k < m_ColumnWidths.size())
            w = m_ColumnWidths[k];
        else if (k + 1 == columns)
            w = std::max(width - left, 0);
        else
            w = width / static_cast<int>(columns);
        l.columnWidths.push_back(w);
        left += w;
    }
    return l;
}

int CKListCtrl::rowAt(int y) const
{
    const platform::ModelControl* c = control();
    // The header must be ruled out before the division, which rounds towards zero: y = 10 would
    // give (10 - 20) / 18 = 0 and hit the first shown row.
    if (c == nullptr || y < HEADER_HEIGHT)
        return -1;
    // With first row 5 and height 18, y = 60 gives 5 + 40 / 18 = 7.
    const int row = m_Scroll.first() + (y - HEADER_HEIGHT) / m_iRowHeight;
    return row < static_cast<int>(c->rows.size()) ? row : -1;
}

RECT CKListCtrl::cellRect(int row, int column) const
{
    const platform::ModelControl* c = control();
    const ListLayout l = layout();
    if (c == nullptr || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0 ||
        column >= static_cast<int>(l.columnWidths.size()))
        return RECT{0, 0, 0, 0};
    int left = 0;
    for (int k = 0; k < column; ++k)
        left += l.columnWidths[static_cast<size_t>(k)];
    // A row scrolled out of sight still gets a full rectangle: with first row 5 and height 18, row
    // 3 has its top at 20 - 36 = -16.
    const int top = HEADER_HEIGHT + (row - m_Scroll.first()) * m_iRowHeight;
    return RECT{left, top, left + l.columnWidths[static_cast<size_t>(column)], top + m_iRowHeight};
}

int CKListCtrl::columnAt(int x) const
{
    const ListLayout l = layout();
    int left = 0;
    for (size_t k = 0; k < l.columnWidths.size(); ++k) {
        // The right edge belongs to the next column, so a column of width 0 is never hit.
        if (x >= left && x < left + l.columnWidths[k])
            return static_cast<int>(k);
        left += l.columnWidths[k];
    }
    return -1;
}

void CKListCtrl::click(int x, int y)
{
    const int row = rowAt(y);
    const platform::ModelControl* c = control();
    if (row < 0 || c == nullptr)
        return;
    // The click selects the row first; then an enabled row's check cell
    // is toggled and the owner told.
    m_pModel->select(m_iId, row);
    const int column = columnAt(x);
    // Fetched again because select hands control to the model; the row is checked against the
    // present count before its cells are read.
    c = control();
    if (c != nullptr && row < static_cast<int>(c->rows.size()) && column >= 0) {
        const auto& cells = c->rows[static_cast<size_t>(row)].cells;
        // The first cell's flag stands for the whole row. A row without cells passes as enabled
        // but has no cell to toggle.
        const bool enabled = cells.empty() || cells[0].enabled != 0;
        if (enabled && column < static_cast<int>(cells.size()) && cells[static_cast<size_t>(column)].check >= 0)
            m_pModel->toggleCell(m_iId, row, column);
    }
    showModel();
}

std::vector<int> CKListCtrl::rowTops() const
{
    std::vector<int> tops;
    const platform::ModelControl* c = control();
    if (c == nullptr)
        return tops;
    // Scrolled-out rows are included, so the index in the result is the row number. With first row
    // 2 and height 18 the tops are -16, 2, 20 and so on.
    for (size_t i = 0; i < c->rows.size(); ++i)
        tops.push_back(HEADER_HEIGHT + (static_cast<int>(i) - m_Scroll.first()) * m_iRowHeight);
    return tops;
}

void CKListCtrl::showModel()
{
    if (auto* dialog = dynamic_cast<CModelDialog*>(platform::ui::windowOf(GetParent())))
        dialog->ShowModel();
    // Needed on its own account: when the parent is no CModelDialog, this is what refreshes the
    // list.
    mirrorModel();
}

void CKListCtrl::onDragMotion(wxMouseEvent& event)
{
    event.Skip();
    if (!m_bDragging) {
        // The button is tested as well as the row, since a release outside the window before the
        // capture goes unseen and leaves m_iPressRow set.
        if (!event.LeftIsDown() || m_iPressRow < 0 || !m_Drag.begin)
            return;
        // The drag begins once the pointer leaves the press's neighbourhood.
        int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
        int dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
        // GetMetric returns -1 for a metric the platform does not know; 4 pixels then serve.
        dx = dx > 0 ? dx : 4;
        dy = dy > 0 ? dy : 4;
        const wxPoint d = event.GetPosition() - m_PressPoint;
        // Leaving on one axis is enough: with limits of 4, a move of (5, 0) starts the drag and
        // (3, 3) does not.
        if (std::abs(d.x) < dx && std::abs(d.y) < dy)
            return;
        m_bDragging = true;
        // The capture keeps motion and release coming once the pointer is outside the window.
        if (!HasCapture() && IsShownOnScreen())
            CaptureMouse();
        SetCursor(wxCursor(wxCURSOR_HAND));
        m_Drag.begin(m_iPressRow);
    }
    // The motion that starts the drag falls through to here, so begin is followed at once by a
    // first move.
    if (m_Drag.move)
        m_Drag.move(rowTops(), event.GetY());
    showModel();
}

void CKListCtrl::onDragRelease(wxMouseEvent& event)
{
    event.Skip();
    m_iPressRow = -1;
    if (!m_bDragging)
        return;
    // Cleared before the capture goes and the owner is called, so that a cancelDrag reached from
    // either returns early and a drop is not followed by a cancel.
    m_bDragging = false;
    endCapture();
    if (m_Drag.drop)
        m_Drag.drop(rowTops(), event.GetY());
    showModel();
}

void CKListCtrl::cancelDrag()
{
    m_iPressRow = -1;
    if (!m_bDragging)
        return;
    m_bDragging = false;
    endCapture();
    if (m_Drag.cancel)
        m_Drag.cancel();
    showModel();
}

void CKListCtrl::endCapture()
{
    // After a lost capture there is nothing to release, and wxWidgets asserts on ReleaseMouse
    // without a capture.
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
}

void CKListCtrl::paintInto(CImageDC& dc) const
{
    const platform::ModelControl* c = control();
    const wxSize size = GetClientSize();
    const ListColours colours;
    const ListLayout l = layout();
    // Filled before the null test, so the picture is complete even without a control.
    dc.FillSolidRect(0, 0, size.x, size.y, colours.window);
    if (c == nullptr)
        return;
    // The header: each column's caption on the face colour.
    const ControlFont font(l.font);
    int left = 0;
    for (size_t k = 0; k < l.columnWidths.size(); ++k) {
        const int right = left + l.columnWidths[k];
        // One pixel less each way lets the window colour show as a line between the captions and
        // under the header.
        dc.FillSolidRect(left, 0, right - left - 1, HEADER_HEIGHT - 1, colours.face);
        if (k < c->columns.size())
            drawControlText(dc, RECT{left + 4, 0, right, HEADER_HEIGHT}, c->columns[k], font.get(), colours.windowText,
                            CONTROL_TEXT_LEFT | CONTROL_TEXT_ELLIPSIS);
        left = right;
    }
    CKListRows rows(*m_pModel, m_iId);
    rows.m_iColorColumn = m_iColorColumn;
    drawListRows(dc, rows, *c, l, colours, size.x, size.y);
}

void CKListCtrl::onPaint(wxPaintEvent&)
{
    // Created before the size test because a paint handler must construct a wxPaintDC even when it
    // draws nothing; otherwise Windows keeps asking for the paint.
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    CImageDC picture(size.x, size.y);
    paintInto(picture);
    dc.DrawBitmap(platform::ui::imageBitmap(picture), 0, 0);
}

CKListCtrl* replaceListControl(wxWindow* root, platform::CDialogModel* model, int id)
{
    auto* list = dynamic_cast<wxListCtrl*>(templateControl(root, id));
    if (list == nullptr)
        return nullptr;
    // The parent window owns the new control, so callers use the returned pointer but do not
    // delete it.
    auto* control = new CKListCtrl(list->GetParent(), list->GetPosition(), list->GetSize(), model, id);
    takeTabPlace(list, control);
    return control;
}

BOOL CKHistoryModelDialog::OnInitDialog()
{
    // The base call comes first because the replacements below look for the template's controls
    // under GetWx.
    const BOOL result = CModelDialog::OnInitDialog();
    for (const platform::ModelControl* c : GetModel()->allControls())
        if (c->kind == platform::ControlKind::ListCtrl)
            if (CKListCtrl* list = replaceListControl(GetWx(), GetModel(), c->id))
                list->setColorColumn(m_iColorColumn);
    m_pHistoryLists = std::make_unique<CKHistoryLists>(GetWx(), GetModel(), Guarded([this] { ShowModel(); }));
    m_pColourCombo = replaceColourCombo(GetWx(), GetModel());
    return result;
}

namespace {

// Nested dialogs whose edits keep histories (the default layer settings,
// the operation dialogs) open with their drop-down lists, those with a
// colour combo with the owner-drawn one; the colour order dialog with its
// owner-drawn layer list.
const bool g_historyWindows = [] {
    // Runs during static initialisation. The colour order model is tested first, as it alone
    // supplies a colour column; a null result declines the model.
    platform::ui::registerModelWindow([](platform::CDialogModel& model) -> std::unique_ptr<CModelDialog> {
        if (auto* order = dynamic_cast<CKOrderColorModel*>(&model))
            return std::make_unique<CKHistoryModelDialog>(&model, order->list().m_iColorColumn);
        if (dynamic_cast<IKEditHistoryOwner*>(&model) == nullptr && colourComboOf(model.getTemplateId()) < 0)
            return nullptr;
        return std::make_unique<CKHistoryModelDialog>(&model);
    });
    return true;
}();

} // namespace

// CKListCtrl: the owner-drawn list control window over a list control of a
// dialog model. It paints the header and the model's rows through CDC (each
// cell in its own text and background colours when the model gives them, bold cells, check cells, the selection colours by
// focus, the colour column keeping its colour, "no items..." for an empty
// list) and hands clicks to the model: a click selects the row, and on an
// enabled row's check cell toggles it (the owner hears of it as the model's
// check-cell event); a double click is the model's double click.
//
// The rows scroll under the header when they do not all fit: a vertical
// scroll bar, the mouse wheel (three rows a notch), and the keys Up, Down,
// Page Up, Page Down, Home and End, which select a row as a click does. The
// selected row is kept in view whenever the model selects another one.
//
// A list that takes row drags (setDragHandlers) captures the mouse once a
// pressed row is dragged past the system's drag distance: its owner hears
// the begin-drag of that row, each move and the release, with the rows' tops
// as the control reports them and the cursor's client y. The capture lost
// or Escape ends the drag without a drop.
//
// CKListCtrlWindow<Model>: a model window whose list controls are these,
// whose history edits have their drop-down lists (list_wnd_window.h) and
// whose template's colour combo is a CKColorComboBox (colour_boxes.h).
#pragma once

#include "orvex/controls/list_ctrl_rows.h"
#include "orvex/controls/ui/colour_boxes.h"
#include "orvex/controls/ui/list_wnd_window.h"
#include "platform/ui/model_dialog.h"

#include <wx/window.h>

class wxScrollWinEvent;

#include <functional>
#include <memory>
#include <vector>

class CImageDC;

class CKListCtrl : public wxWindow, public platform::ui::ModelMirror {
public:
    static constexpr int HEADER_HEIGHT = 20;
    static constexpr int ROW_HEIGHT = 18;

    CKListCtrl(wxWindow* parent, const wxPoint& pos, const wxSize& size, platform::CDialogModel* model, int id);
    // A drag in progress gives the mouse back.
    ~CKListCtrl() override
    {
        if (HasCapture())
            ReleaseMouse();
    }

    // The column whose cells always show their own background.
    void setColorColumn(int column) { m_iColorColumn = column; }
    int getColorColumn() const { return m_iColorColumn; }
    // The columns' widths from the left; without them (or for columns
    // past them) the columns share the width, the last one taking what is
    // left.
    void setColumnWidths(std::vector<int> widths);
    // The height of a row (ROW_HEIGHT unless set) and the font of the
    // cells.
    void setRowHeight(int height);
    int getRowHeight() const { return m_iRowHeight; }
    void setCellFont(const LOGFONTW& font);
    // The rectangle of a cell in client coordinates; empty outside the
    // rows and columns.
    RECT cellRect(int row, int column) const;
    // The layout the control draws with at its present size and focus.
    ListLayout layout() const;
    // The row and column at a client point; -1 for none.
    int rowAt(int y) const;
    int columnAt(int x) const;
    // Draws the control into a picture of its client size.
    void paintInto(CImageDC& dc) const;
    // A left click at a client point, as the window takes it.
    void click(int x, int y);

    // Header formats by column (0 left, 1 right, 2 centred).
    void setColumnFormats(const std::vector<int>& formats) { m_ColumnFormats = formats; }

    // The owner's side of a row drag.
    struct DragHandlers {
        std::function<void(int row)> begin;
        std::function<void(const std::vector<int>& rowTops, int y)> move;
        std::function<void(const std::vector<int>& rowTops, int y)> drop;
        std::function<void()> cancel;
    };
    void setDragHandlers(DragHandlers handlers) { m_Drag = std::move(handlers); }
    bool isDragging() const { return m_bDragging; }
    // The top of each row in client coordinates (negative above the list).
    std::vector<int> rowTops() const;

    // Mirrors the model: the scrolling follows the rows and a newly
    // selected row, and the control is drawn again.
    void mirrorModel() override;

    // The first row shown below the header, and how many rows fit whole.
    int firstVisibleRow() const { return m_Scroll.first(); }
    int visibleRowCount() const;
    // Scrolls so that the row is the first one shown (as far as the rows
    // allow).
    void scrollToRow(int row);
    // A navigation key (VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END)
    // as the window takes it: the row it names is selected and shown.
    bool navigate(UINT key);

private:
    const platform::ModelControl* control() const;
    void onPaint(wxPaintEvent& event);
    void onDragMotion(wxMouseEvent& event);
    void onDragRelease(wxMouseEvent& event);
    // Ends a drag without a drop (capture lost, Escape).
    void cancelDrag();
    void endCapture();
    void showModel();
    int rowCount() const;
    // Clamps the scrolling to the rows and sets the scroll bar.
    void updateScrolling();
    void onScroll(wxScrollWinEvent& event);

    platform::CDialogModel* m_pModel;
    int m_iId;
    int m_iColorColumn = -1;
    std::vector<int> m_ColumnWidths;
    int m_iRowHeight = ROW_HEIGHT;
    bool m_bCellFont = false;
    LOGFONTW m_CellFont{};
    std::vector<int> m_ColumnFormats;
    DragHandlers m_Drag;
    int m_iPressRow = -1;
    wxPoint m_PressPoint;
    bool m_bDragging = false;
    CKListScroll m_Scroll;
    int m_iShownSel = -1;
};

// Replaces the list control of the id under root (made from the template)
// by a CKListCtrl at its place; null when there is none.
CKListCtrl* replaceListControl(wxWindow* root, platform::CDialogModel* model, int id);

// The colour column of a dialog's layer list (-1: none); the layer dialogs
// name theirs (layer_dialogs.h).
template <class Model>
struct ListColorColumn {
    static constexpr int value = -1;
};

template <class Model>
class CKListCtrlWindow : public CModelWindow<Model> {
public:
    using CModelWindow<Model>::CModelWindow;
    // The drop-downs go while the model they show is still there.
    ~CKListCtrlWindow() { m_pHistoryLists.reset(); }
    BOOL OnInitDialog() override
    {
        const BOOL result = CModelWindow<Model>::OnInitDialog();
        for (const platform::ModelControl* c : this->model().allControls())
            if (c->kind == platform::ControlKind::ListCtrl)
                if (CKListCtrl* list = replaceListControl(this->GetWx(), &this->model(), c->id))
                    list->setColorColumn(ListColorColumn<Model>::value);
        m_pHistoryLists = std::make_unique<CKHistoryLists>(this->GetWx(), &this->model(),
                                                           this->Guarded([this] { this->ShowModel(); }));
        m_pColourCombo = replaceColourCombo(this->GetWx(), &this->model());
        return result;
    }
    // The drop-down lists of the history edits.
    CKHistoryLists* historyLists() const { return m_pHistoryLists.get(); }
    // The colour combo of the template (null when it has none).
    CKColorComboBox* colourCombo() const { return m_pColourCombo; }

private:
    std::unique_ptr<CKHistoryLists> m_pHistoryLists;
    CKColorComboBox* m_pColourCombo = nullptr;
};

// A model window over a model it does not own (a nested dialog run by the
// model layer) whose list controls are CKListCtrl (with the colour column
// given), whose history edits have their drop-down lists and whose
// template's colour combo is a CKColorComboBox.
class CKHistoryModelDialog : public CModelDialog {
public:
    explicit CKHistoryModelDialog(platform::CDialogModel* model, int colorColumn = -1)
        : CModelDialog(model), m_iColorColumn(colorColumn)
    {
    }
    ~CKHistoryModelDialog() { m_pHistoryLists.reset(); }
    BOOL OnInitDialog() override;
    CKHistoryLists* historyLists() const { return m_pHistoryLists.get(); }
    CKColorComboBox* colourCombo() const { return m_pColourCombo; }

private:
    int m_iColorColumn;
    std::unique_ptr<CKHistoryLists> m_pHistoryLists;
    CKColorComboBox* m_pColourCombo = nullptr;
};

/*
 * Joins three table dialogs to their models: input goes to the model and the model's state comes
 * back to the controls. The distribution window measures placeholder controls, gives their
 * rectangles to the model and lets the model paint them all; repaints, beeps and timers come back
 * through hooks that live from OnInitDialog to the destructor. The table control window lays one
 * reused edit box over its list and hands typed text on before a command reads it, then refits the
 * dialog. The registration at the end ties each dialog id to its window, which runs modally around
 * a model that already exists.
 */
#include "orvex/lgp/ui/lgp_table_wnd.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "orvex/controls/control_text.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

using platform::ui::toWx;
using platform::ui::toWxId;

namespace {

// The height of a row of the value table (and of its header's room).
constexpr int kRowHeight = 21;

// Ids are translated to the toolkit's numbering before the search. A null root or an id that is
// not found gives null, so callers test the result.
wxWindow* child(wxWindow* root, int id)
{
    return root != nullptr ? root->FindWindow(toWxId(static_cast<UINT>(id))) : nullptr;
}

// A control that is missing gives an all-zero rectangle.
RECT rectOf(wxWindow* root, int id)
{
    RECT r{0, 0, 0, 0};
    if (wxWindow* w = child(root, id)) {
        const wxRect g = w->GetRect();
        // GetRight and GetBottom name the last pixel inside, while a RECT ends one past it: a
        // control at x 10 with width 100 has GetRight 109 and becomes right = 110.
        r = RECT{g.GetLeft(), g.GetTop(), g.GetRight() + 1, g.GetBottom() + 1};
    }
    return r;
}

} // namespace

// ------------------------------------------------------- Table Distribution

CKLGPTableWnd::CKLGPTableWnd(CKLGPTableDlg& model, CWnd* parent) : CModelDialog(&model, parent), m_Model(model) {}

// The model outlives this window, and its hooks hold pointers to it. They must be taken back here,
// or the next repaint, beep or timer request of the model would call into a destroyed window.
CKLGPTableWnd::~CKLGPTableWnd()
{
    m_Model.setTimerSink(nullptr);
    m_Model.setRepaintHook({});
    m_Model.setBeepHook({});
}

// Runs at the start and after each resize. The placeholder controls are hidden by then, but a
// hidden control still reports its place, so they go on serving as the measure; they must not be
// destroyed.
void CKLGPTableWnd::takeLayout()
{
    wxWindow* w = GetWx();
    if (w == nullptr)
        return;
    CKLGPTableDlg::Layout l;
    const wxSize client = w->GetClientSize();
    l.client = RECT{0, 0, client.GetWidth(), client.GetHeight()};
    l.frame = rectOf(w, CKLGPTableDlg::ID_FRAME);
    l.preview = rectOf(w, CKLGPTableDlg::ID_PREVIEW);
    l.xDist = rectOf(w, CKLGPTableDlg::ID_STRIP_X_DIST);
    l.xSize = rectOf(w, CKLGPTableDlg::ID_STRIP_X_SIZE);
    l.yDist = rectOf(w, CKLGPTableDlg::ID_STRIP_Y_DIST);
    l.ySize = rectOf(w, CKLGPTableDlg::ID_STRIP_Y_SIZE);
    m_Model.setLayout(l);
}

// The base call comes first because everything after it looks up controls of the finished window.
// The hooks are set last, when the layout and the handlers they lead to are in place.
BOOL CKLGPTableWnd::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    wxWindow* w = GetWx();
    if (w == nullptr)
        return result;
    takeLayout();
    // The frames are painted by the dialog itself, so their controls go.
    for (int id : {CKLGPTableDlg::ID_FRAME, CKLGPTableDlg::ID_PREVIEW, CKLGPTableDlg::ID_STRIP_X_DIST,
                   CKLGPTableDlg::ID_STRIP_X_SIZE, CKLGPTableDlg::ID_STRIP_Y_DIST, CKLGPTableDlg::ID_STRIP_Y_SIZE})
        if (wxWindow* c = child(w, id))
            c->Hide();
    // A width of 0 leaves the width to the font; only the pixel height of 31 is asked for.
    if (wxWindow* count = child(w, CKLGPTableDlg::ID_COUNT))
        count->SetFont(wxFont(wxFontInfo(wxSize(0, 31)).Bold().FaceName(L"MS Shell Dlg")));
    // The paint handler covers the whole client area, so the system must not erase the background
    // first; that would flicker.
    w->SetBackgroundStyle(wxBG_STYLE_PAINT);
    BindWx(w, wxEVT_PAINT, [this, w](wxPaintEvent&) {
        // The paint DC is made before any early return: a paint event has to be answered with one
        // even if nothing is drawn, or the area may stay marked for painting.
        wxPaintDC dc(w);
        const RECT& client = m_Model.getLayout().client;
        // The model draws into an off-screen picture of the client's size, which then goes to the
        // screen in one piece.
        CImageDC picture(client.right - client.left, client.bottom - client.top);
        if (!picture.IsValid())
            return;
        picture.setRecording(false);
        m_Model.paint(&picture);
        dc.DrawBitmap(platform::ui::imageBitmap(picture), 0, 0);
    });
    BindWx(w, wxEVT_SIZE, [this, w](wxSizeEvent& e) {
        // The new layout has to reach the model before the repaint, which takes its size from
        // there. Skip lets the toolkit's own size handling run too.
        takeLayout();
        w->Refresh(false);
        e.Skip();
    });
    BindWx(w, wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        const wxPoint p = e.GetPosition();
        // One event counts as one step whatever its size: a rotation of 240 or 30 passes 120, one
        // of -30 passes -120, and 0 counts as up.
        m_Model.onMouseWheel(e.GetWheelRotation() >= 0 ? 120 : -120, POINT{p.x, p.y});
    });
    BindWx(w, wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        const wxPoint p = e.GetPosition();
        m_Model.onDoubleClickAt(POINT{p.x, p.y});
        // The double click may change values in the model, so the controls are filled again; the
        // count needs its own call because ShowModel leaves static texts alone.
        ShowModel();
        showCount();
    });
    // A null area repaints the whole window. Otherwise the edges become a position and a size: 10,
    // 20, 110, 70 gives 100 by 50 at 10, 20.
    m_Model.setRepaintHook([w](const RECT* area) {
        if (area != nullptr)
            w->RefreshRect(wxRect(area->left, area->top, area->right - area->left, area->bottom - area->top), false);
        else
            w->Refresh(false);
    });
    m_Model.setBeepHook([] { wxBell(); });
    // From here on the model's timer requests reach setTimer and killTimer; those made earlier are
    // caught up below, where a period of 0 means there is nothing to start.
    m_Model.setTimerSink(this);
    // The timers the first regeneration started before the window was
    // there.
    for (UINT id : {CKLGPTableDlg::TIMER_COUNT, CKLGPTableDlg::TIMER_STOP})
        if (const UINT period = m_Model.timerPeriod(id))
            setTimer(id, period);
    showCount();
    return result;
}

BOOL CKLGPTableWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The base lets the model act on the command first; only then is the count up to date.
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    showCount();
    return handled;
}

// The id is the one the model gave to setTimer, so it can tell its timers apart without a
// translation.
void CKLGPTableWnd::OnTimer(UINT_PTR id)
{
    m_Model.onTimer(static_cast<UINT>(id));
    showCount();
}

void CKLGPTableWnd::setTimer(UINT id, UINT periodMs)
{
    SetTimer(id, periodMs);
}

void CKLGPTableWnd::killTimer(UINT id)
{
    KillTimer(id);
}

// Called after every step that may change the count: commands, timer ticks and double clicks. A
// missing control, or one that is not a static text, is passed over.
void CKLGPTableWnd::showCount()
{
    // Static texts are not mirrored by the model window: the count is.
    if (auto* count = dynamic_cast<wxStaticText*>(child(GetWx(), CKLGPTableDlg::ID_COUNT))) {
        const wxString text = toWx(m_Model.getText(CKLGPTableDlg::ID_COUNT));
        // Setting a label redraws it, so an unchanged text is left alone.
        if (count->GetLabel() != text)
            count->SetLabel(text);
    }
}

// ------------------------------------------------------------ Table Control

CKLGPTableSettingDlg::CKLGPTableSettingDlg(CKLGPTableControlModel& model, CWnd* parent)
    : CModelDialog(&model, parent), m_Model(model)
{
}

// If the list cannot be replaced, the window stays without the cell editing; fitList and beginEdit
// test for the null list themselves.
BOOL CKLGPTableSettingDlg::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    // The list is owner-drawn, so the cells that take no typing show grey
    // (their own colours from the model).
    m_pList = replaceListControl(GetWx(), &m_Model, CKLGPTableControlModel::ID_LIST);
    if (m_pList == nullptr)
        return result;
    LOGFONTW font = defaultGuiLogFont();
    // The letters, 19 high, must stay below the row height of 21.
    font.lfHeight = 19;
    m_pList->setCellFont(font);
    m_pList->setRowHeight(kRowHeight);
    fitList();
    // Bound after the list's own double-click, so it comes first: the cell
    // under the pointer is edited.
    BindWx(m_pList, wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        // A negative row or column means the pointer is on no cell, and no edit starts.
        const int row = m_pList->rowAt(e.GetY());
        const int column = m_pList->columnAt(e.GetX());
        if (row >= 0 && column >= 0)
            beginEdit(row, column);
    });
    // A click into the list ends an open edit.
    BindWx(m_pList, wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        if (m_pEdit != nullptr && m_pEdit->IsShown())
            endEdit();
        e.Skip();
    });
    return result;
}

// Sizes the list by the model's mode, then the dialog around it. Mode 1 with 16 or more columns
// gives 55 + 15 * 45 = 730 wide and three rows, 63 high. The other mode gives 25 + 60 + 45 = 130
// wide and one row more than its values: 4 rows make 105, and from 15 rows on it stays at 336.
void CKLGPTableSettingDlg::fitList()
{
    wxWindow* w = GetWx();
    CKListCtrl* list = m_pList;
    const platform::ModelControl* c = m_Model.findControl(CKLGPTableControlModel::ID_LIST);
    if (w == nullptr || list == nullptr || c == nullptr)
        return;
    const int columns = static_cast<int>(c->columns.size());
    std::vector<int> widths;
    int width = 0, height = 0;
    if (m_Model.getMode() == 1) {
        for (int k = 0; k < columns; ++k) {
            widths.push_back(k == 0 ? 55 : 45);
            // Columns after the first 16 get a width but do not widen the dialog.
            if (k <= 15)
                width += widths.back();
        }
        height = 3 * kRowHeight;
    } else {
        const int fixed[] = {25, 60, 45};
        for (int k = 0; k < columns && k < 3; ++k) {
            widths.push_back(fixed[k]);
            width += fixed[k];
        }
        height = (std::min(static_cast<int>(c->rows.size()), 15) + 1) * kRowHeight;
    }
    list->setColumnWidths(widths);
    // Room for the borders and a scroll bar.
    width += 24;
    height += 8;
    const wxPoint at = list->GetPosition();
    const wxSize old = w->GetClientSize();
    int buttonsWidth = 0;
    for (int id : {CKLGPTableControlModel::ID_APPLY, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
        if (wxWindow* b = child(w, id))
            buttonsWidth += b->GetSize().GetWidth() + 6;
    // The wider of list and button row decides, with the list's left margin on both sides. A list
    // 154 wide at x 10 needs 174, three buttons of 60 need 198 + 20 = 218, so 218 is taken.
    const int clientWidth = std::max(at.x * 2 + width, buttonsWidth + at.x * 2);
    list->SetSize(width, height);
    const int buttonTop = at.y + height + 6;
    int x = clientWidth - at.x;
    int bottom = buttonTop;
    // Placed from the right edge leftwards, hence Cancel first. With the width of 218 Cancel lands
    // at 148, OK at 82 and Apply at 16. A button that is missing leaves no gap.
    for (int id : {static_cast<int>(IDCANCEL), static_cast<int>(IDOK), CKLGPTableControlModel::ID_APPLY})
        if (wxWindow* b = child(w, id)) {
            x -= b->GetSize().GetWidth();
            b->Move(x, buttonTop);
            x -= 6;
            bottom = std::max(bottom, buttonTop + b->GetSize().GetHeight());
        }
    // This runs after every command, so the window is only resized when its size really changes.
    if (old.GetWidth() != clientWidth || old.GetHeight() != bottom + 6)
        w->SetClientSize(clientWidth, bottom + 6);
}

// The model decides whether the cell takes typing; when it refuses, no box is made or moved.
bool CKLGPTableSettingDlg::beginEdit(int row, int column)
{
    if (m_pList == nullptr || !m_Model.beginEdit(row, column))
        return false;
    if (m_pEdit == nullptr) {
        // Made at the first edit and reused afterwards. As a child of the list it uses the list's
        // coordinates, and the list destroys it.
        m_pEdit = new wxTextCtrl(m_pList, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PROCESS_ENTER);
        m_pEdit->SetFont(wxFont(wxFontInfo(wxSize(0, 19)).FaceName(L"MS Shell Dlg")));
        BindWx(m_pEdit, wxEVT_TEXT, [this](wxCommandEvent&) {
            m_Model.typeText(CKLGPTableControlModel::ID_CELL_EDIT, CString(m_pEdit->GetValue().wc_str()));
        });
        BindWx(m_pEdit, wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { endEdit(); });
        BindWx(m_pEdit, wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            // Escape is caught before the dialog can take it as Cancel, and it is not skipped: it
            // drops the edit and leaves the dialog open.
            if (e.GetKeyCode() == WXK_ESCAPE) {
                m_Model.cancelEdit();
                hideEdit();
                return;
            }
            e.Skip();
        });
    }
    const RECT cell = m_pList->cellRect(row, column);
    m_pEdit->SetSize(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    // ChangeValue sends no text event, so the model's own text does not come back to it as typing.
    m_pEdit->ChangeValue(toWx(m_Model.getText(CKLGPTableControlModel::ID_CELL_EDIT)));
    m_pEdit->Show();
    m_pEdit->SelectAll();
    m_pEdit->SetFocus();
    return true;
}

// Hands over the final text, lets the model store or refuse it, and closes the box in both cases.
// ShowModel then brings the list in line with the model; the result tells whether the value was
// stored.
bool CKLGPTableSettingDlg::endEdit()
{
    if (m_pEdit != nullptr)
        m_Model.typeText(CKLGPTableControlModel::ID_CELL_EDIT, CString(m_pEdit->GetValue().wc_str()));
    const bool stored = m_Model.endEdit();
    hideEdit();
    ShowModel();
    return stored;
}

// Only the box is hidden. The model's edit must have been ended or cancelled by the caller.
void CKLGPTableSettingDlg::hideEdit()
{
    if (m_pEdit != nullptr && m_pEdit->IsShown())
        m_pEdit->Hide();
}

BOOL CKLGPTableSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The typed text reaches the model before Apply or the count reads it.
    if (m_pEdit != nullptr && m_pEdit->IsShown())
        m_Model.typeText(CKLGPTableControlModel::ID_CELL_EDIT, CString(m_pEdit->GetValue().wc_str()));
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    // The command may have ended the edit in the model, and it may have changed the mode or the
    // number of rows, so both the box and the sizes are brought up to date.
    if (!m_Model.isEditing())
        hideEdit();
    fitList();
    return handled;
}

// Reached by the OK button and by Enter. With the focus elsewhere the open cell's text still goes
// to the model before the base handles OK; if the model is still editing afterwards, the box stays
// open.
void CKLGPTableSettingDlg::OnOK()
{
    if (m_pEdit != nullptr && m_pEdit->IsShown()) {
        // Enter in the edit box ends the edit, not the dialog.
        if (m_pEdit->HasFocus()) {
            endEdit();
            return;
        }
        m_Model.typeText(CKLGPTableControlModel::ID_CELL_EDIT, CString(m_pEdit->GetValue().wc_str()));
    }
    CModelDialog::OnOK();
    if (!m_Model.isEditing())
        hideEdit();
}

// ----------------------------------------------------------- Engrave Setting

CKLGPTableEngraveSettingDlg::CKLGPTableEngraveSettingDlg(CKLGPTableEngraveModel& model, CWnd* parent)
    : CModelDialog(&model, parent)
{
}

BOOL CKLGPTableEngraveSettingDlg::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    if (wxWindow* w = GetWx())
        w->CentreOnParent();
    return result;
}

// ---------------------------------------------------------------- register

void registerLgpTableWindows()
{
    // The cast is unchecked, so an id may only be used by models of that one type. The window
    // lives just for the modal loop, and its destructor frees the model of the hooks before the
    // result is returned.
    platform::ui::registerModelWindow(IDD_LGP_TABLE, [](platform::CDialogModel& model) {
        CKLGPTableWnd window(static_cast<CKLGPTableDlg&>(model));
        return static_cast<int>(window.DoModal());
    });
    platform::ui::registerModelWindow(IDD_LGP_TABLE_CONTROL, [](platform::CDialogModel& model) {
        CKLGPTableSettingDlg window(static_cast<CKLGPTableControlModel&>(model));
        return static_cast<int>(window.DoModal());
    });
    platform::ui::registerModelWindow(IDD_LGP_TABLE_ENGRAVE, [](platform::CDialogModel& model) {
        CKLGPTableEngraveSettingDlg window(static_cast<CKLGPTableEngraveModel&>(model));
        return static_cast<int>(window.DoModal());
    });
}

namespace {

// Registers while the program's statics are set up, so nobody has to call the function; the
// registry it fills must already be usable then.
[[maybe_unused]] const bool registered = [] {
    registerLgpTableWindows();
    return true;
}();

} // namespace

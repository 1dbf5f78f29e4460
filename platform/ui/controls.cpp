// Controls over wx widgets, and the notifications they send their parent.
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

#include "platform/dialog_model.h"

#include <memory>

#include "platform/ui/wx_support.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

using namespace platform::ui;

namespace platform::ui {

namespace {

// Gives a control at least the size the toolkit gives it by itself, from
// its top left corner.
void growToOwnSize(wxWindow* w)
{
    const wxSize size = w->GetSize(), best = w->GetBestSize();
    // Each side is compared by itself and does not shrink: a 40 by 10 control whose best size is
    // 60 by 8 becomes 60 by 10. Setting only the size leaves the position alone.
    if (size.x < best.x || size.y < best.y)
        w->SetSize(wxSize(std::max(size.x, best.x), std::max(size.y, best.y)));
}

// The window that gets a control's notifications: its nearest ancestor
// with an object of the layer, inside the control's own top-level window.
// None once that window's object has let it go (a dialog destroyed, which
// the toolkit deletes later): the notification is not handed on to the
// window's owner (the main frame), which would take the control's id for
// one of its commands.
CWnd* notifyTarget(wxWindow* control)
{
    for (wxWindow* p = control->GetParent(); p != nullptr; p = p->GetParent()) {
        if (CWnd* wnd = windowOf(p))
            return wnd;
        // Tested after the lookup, so the top-level window itself can still be the target; only
        // what lies above it is out of reach.
        if (p->IsTopLevel())
            break;
    }
    return nullptr;
}

// The id as the program knows it. Controls are made with toWxId(id), so the id is turned back
// before it goes into a message the parent compares with its own numbers.
int programId(wxWindow* control)
{
    return static_cast<int>(fromWxId(control->GetId()));
}

void sendCommand(wxWindow* control, UINT code)
{
    CWnd* target = notifyTarget(control);
    if (target == nullptr)
        return;
    int id = programId(control);
    // The id travels in the low word and the notification code in the high word, each cut to 16
    // bits. The wx window pointer itself serves as the control's handle in lParam.
    target->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                        reinterpret_cast<LPARAM>(control));
}

// The control lost the focus: reported as its dialog lets it (a dialog
// being cancelled checks no value).
void reportLeft(wxWindow* control, UINT code)
{
    // ReportControlLeft decides when the callback runs, and the control may be destroyed by then.
    // The weak reference turns null with the window, so the report is dropped instead of using a
    // dead pointer.
    wxWeakRef<wxWindow> alive(control);
    CDialog::ReportControlLeft(control, [alive, code] {
        if (alive)
            sendCommand(alive.get(), code);
    });
}

// Answers the parent's answer (0 when there is no parent to tell).
LRESULT sendNotify(wxWindow* control, NMHDR* header)
{
    CWnd* target = notifyTarget(control);
    if (target == nullptr)
        return 0;
    // The sender's fields are filled here, so callers set only the code and the fields of their
    // own structure. The header lives on the caller's stack: the receiver may use its address only
    // during the call.
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(programId(control));
    return target->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// The position goes into the high word and keeps only 16 bits, so -1 arrives as 0xFFFF; GetPos and
// GetPos32 give the whole value. Sliders use the default code, while an up-down control passes
// SB_THUMBPOSITION.
void sendScroll(wxWindow* control, UINT message, int pos, UINT code = SB_THUMBTRACK)
{
    CWnd* target = notifyTarget(control);
    if (target == nullptr)
        return;
    target->SendMessage(message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                        reinterpret_cast<LPARAM>(control));
}

// An up-down control: the toolkit's spin button gives the two arrows, and
// this keeps the platform's position and range, whose range may run
// downward (the default, 100 to 0, does: its up arrow lowers the position).
// The spin button itself runs over a range far wider than any click count
// and goes back to its middle after each press, so that it reports every
// press of either arrow (at an end of its own range it would report
// nothing; a press with another button may jump to that end).
class UpDownButton : public wxSpinButton {
public:
    // Half the width of the spin button's own range: 16,777,216 steps to each side of 0. It has
    // nothing to do with `lower` and `upper`, which are the range the program sees.
    static constexpr int SPAN = 1 << 24;

    UpDownButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : wxSpinButton(parent, id, pos, size, wxSP_VERTICAL | wxSP_ARROW_KEYS)
    {
        wxSpinButton::SetRange(-SPAN, SPAN);
        // Starting in the middle leaves room both ways, so the first press of either arrow is
        // already reported.
        wxSpinButton::SetValue(0);
    }

    // These three fields are the program's view of the control, shared with setUpDownRange and
    // CSpinButtonCtrl. `lower` may be the greater number, and each later change of `position` or
    // of the range passes the position through clamped(), so it stays between the two ends.
    int lower = 100;
    int upper = 0;
    int position = 0;

    // std::clamp needs its smaller bound first, so the ends are sorted here. With lower 100 and
    // upper 0, a position of 120 gives 100 and one of -5 gives 0.
    int clamped(int pos) const { return std::clamp(pos, std::min(lower, upper), std::max(lower, upper)); }

    // An arrow pressed: the parent hears the proposed change (UDN_DELTAPOS)
    // and may refuse it; otherwise the position moves, within the range,
    // and the parent hears the new position.
    void arrow(bool up)
    {
        // Queued because this runs inside the spin button's own event; the value goes back once
        // that event is over. It is queued before the parent is asked, so it also happens when the
        // change is refused.
        CallAfter([this] { wxSpinButton::SetValue(0); });
        NMUPDOWN nm;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = position;
        nm.iDelta = platform::upDownStep(lower, upper, up);
        // Any answer but 0 refuses the change. sendNotify also gives 0 when there is no parent to
        // tell, so such a control still moves.
        if (sendNotify(this, &nm.hdr) != 0)
            return;
        // The delta is read again after the notification, so a parent that altered it gets its own
        // step. With a range of 0 to 10, position 9 and a delta of 5 the result is 10. The scroll
        // message follows even when clamping left the position where it was.
        position = clamped(position + nm.iDelta);
        sendScroll(this, WM_VSCROLL, position, SB_THUMBPOSITION);
    }
};

// Only the code and the drawing stage are set here, and the parent's answer is dropped, so asking
// for further drawing stages has no effect.
void sendCustomDraw(wxWindow* control)
{
    NMCUSTOMDRAW draw;
    draw.hdr.code = NM_CUSTOMDRAW;
    draw.dwDrawStage = CDDS_PREPAINT;
    sendNotify(control, &draw.hdr);
}

} // namespace

// The first branch that fits the window's dynamic type wins, so the order of the tests matters.
// Windows that fit none, such as static texts, group boxes and gauges, send nothing. The handlers
// hold the raw pointer, which is sound because they are bound to that same window and go with it.
// Bind a window once: handlers that skip their event would report twice after a second call.
void bindControlEvents(wxWindow* control)
{
    if (dynamic_cast<wxButton*>(control) != nullptr) {
        // The command event is not skipped, so it ends here and does not climb to the parent
        // windows as a wx event; the parent hears only the WM_COMMAND.
        control->Bind(wxEVT_BUTTON, [control](wxCommandEvent&) { sendCommand(control, BN_CLICKED); });
    } else if (dynamic_cast<wxCheckBox*>(control) != nullptr) {
        control->Bind(wxEVT_CHECKBOX, [control](wxCommandEvent&) { sendCommand(control, BN_CLICKED); });
    } else if (dynamic_cast<wxRadioButton*>(control) != nullptr) {
        control->Bind(wxEVT_RADIOBUTTON, [control](wxCommandEvent&) { sendCommand(control, BN_CLICKED); });
    } else if (dynamic_cast<wxComboBox*>(control) != nullptr) {
        // Tested before wxChoice because wxGTK derives wxComboBox from it: in the other order an
        // editable combo box would lose its text and focus reports.
        control->Bind(wxEVT_COMBOBOX, [control](wxCommandEvent&) { sendCommand(control, CBN_SELCHANGE); });
        control->Bind(wxEVT_TEXT, [control](wxCommandEvent&) { sendCommand(control, CBN_EDITCHANGE); });
        control->Bind(wxEVT_KILL_FOCUS, [control](wxFocusEvent& e) {
            // Focus events must be skipped, or the toolkit's own focus handling for the control
            // does not run.
            e.Skip();
            reportLeft(control, CBN_KILLFOCUS);
        });
    } else if (dynamic_cast<wxChoice*>(control) != nullptr) {
        control->Bind(wxEVT_CHOICE, [control](wxCommandEvent&) { sendCommand(control, CBN_SELCHANGE); });
    } else if (dynamic_cast<wxTextCtrl*>(control) != nullptr) {
        // wxTextCtrl::SetValue raises this event as typing does, so a parent also hears EN_CHANGE
        // for text the program sets itself and must expect it while it fills its controls.
        control->Bind(wxEVT_TEXT, [control](wxCommandEvent&) { sendCommand(control, EN_CHANGE); });
        control->Bind(wxEVT_SET_FOCUS, [control](wxFocusEvent& e) {
            e.Skip();
            sendCommand(control, EN_SETFOCUS);
        });
        // Gaining the focus is sent directly, but losing it goes through the dialog, which may
        // hold the report back.
        control->Bind(wxEVT_KILL_FOCUS, [control](wxFocusEvent& e) {
            e.Skip();
            reportLeft(control, EN_KILLFOCUS);
        });
    } else if (dynamic_cast<wxListBox*>(control) != nullptr) {
        control->Bind(wxEVT_LISTBOX, [control](wxCommandEvent&) { sendCommand(control, LBN_SELCHANGE); });
        control->Bind(wxEVT_LISTBOX_DCLICK, [control](wxCommandEvent&) { sendCommand(control, LBN_DBLCLK); });
    } else if (auto* slider = dynamic_cast<wxSlider*>(control)) {
        auto moved = [slider](wxScrollEvent& e) {
            e.Skip();
            // The slider's direction picks the message. Each kind of move is sent with the default
            // SB_THUMBTRACK code, so the parent cannot tell a page step from a drag and should go
            // by the position.
            sendScroll(slider, (slider->GetWindowStyle() & wxSL_VERTICAL) != 0 ? WM_VSCROLL : WM_HSCROLL,
                       slider->GetValue());
            // A native slider does not report its painting; a move repaints
            // it, so the parent hears of the drawing here.
            sendCustomDraw(slider);
        };
        // One movement can raise more than one of these events, so a parent may hear the same
        // position twice.
        slider->Bind(wxEVT_SCROLL_CHANGED, moved);
        slider->Bind(wxEVT_SCROLL_THUMBTRACK, moved);
        slider->Bind(wxEVT_SCROLL_LINEUP, moved);
        slider->Bind(wxEVT_SCROLL_LINEDOWN, moved);
        slider->Bind(wxEVT_SCROLL_PAGEUP, moved);
        slider->Bind(wxEVT_SCROLL_PAGEDOWN, moved);
        slider->Bind(wxEVT_SCROLL_TOP, moved);
        slider->Bind(wxEVT_SCROLL_BOTTOM, moved);
        // Its first drawing, and each drawing after it was hidden, is
        // reported when it appears on screen. A slider created visible in a
        // frame that is shown later gets no show event of its own, so the
        // idle pass looks for the moment it is first on screen; a show
        // event of the slider itself reports at once. One report per
        // appearance either way.
        auto onScreen = std::make_shared<bool>(false);
        // The show and idle handlers share the flag: each holds a copy of the shared pointer,
        // which keeps it alive after this function returns.
        slider->Bind(wxEVT_SHOW, [slider, onScreen](wxShowEvent& e) {
            e.Skip();
            if (!e.IsShown()) {
                *onScreen = false;
                return;
            }
            // The flag records what is really on screen, not just the slider's own state. If a
            // window above it is still hidden the flag stays false, and the idle pass reports when
            // the slider does appear.
            sendCustomDraw(slider);
            *onScreen = slider->IsShownOnScreen();
        });
        slider->Bind(wxEVT_IDLE, [slider, onScreen](wxIdleEvent& e) {
            e.Skip();
            // Only the change from hidden to visible sends a report; further idle events with the
            // slider still in view are silent. Hiding a window above the slider clears the flag
            // here, although the slider gets no show event of its own.
            const bool shown = slider->IsShownOnScreen();
            if (shown && !*onScreen)
                sendCustomDraw(slider);
            *onScreen = shown;
        });
    } else if (auto* spin = dynamic_cast<UpDownButton*>(control)) {
        // Only the direction is taken from the event. Its position belongs to the spin button's
        // wide inner range and means nothing to the program.
        spin->Bind(wxEVT_SPIN_UP, [spin](wxSpinEvent&) { spin->arrow(true); });
        spin->Bind(wxEVT_SPIN_DOWN, [spin](wxSpinEvent&) { spin->arrow(false); });
    } else if (auto* tabs = dynamic_cast<wxNotebook*>(control)) {
        tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [tabs](wxBookCtrlEvent& e) {
            e.Skip();
            // Page events climb from child windows, so without this test a notebook nested in one
            // of the pages would be reported as a change of this one.
            if (e.GetEventObject() != tabs)
                return;
            NMHDR nm;
            nm.code = TCN_SELCHANGE;
            sendNotify(tabs, &nm);
        });
    } else if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
        // Moving the selection from one row to another can send two notifications, one for the row
        // left and one for the row taken. Each carries a bare NMHDR without a row number, so the
        // parent must read the selection from the control and not cast to a larger structure.
        auto changed = [list](wxListEvent& e) {
            e.Skip();
            NMHDR nm;
            nm.code = LVN_ITEMCHANGED;
            sendNotify(list, &nm);
        };
        list->Bind(wxEVT_LIST_ITEM_SELECTED, changed);
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, changed);
        // wx raises this for a double click and for Enter on a row, so the parent gets NM_DBLCLK
        // for both.
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [list](wxListEvent& e) {
            e.Skip();
            NMHDR nm;
            nm.code = NM_DBLCLK;
            sendNotify(list, &nm);
        });
    }
}

// Makes the wx window for one template entry: position and size are converted from dialog units
// for this parent, the kind picks the class, and the events are bound. The parent window owns the
// result. Call it in template order, since radio groups depend on the control made just before.
wxWindow* createControl(wxWindow* parent, const platform::ControlTemplate& c)
{
    wxPoint pos(dluX(parent, c.x), dluY(parent, c.y));
    wxSize size(dluX(parent, c.cx), dluY(parent, c.cy));
    // A negative id lets wx choose one, instead of going through the unsigned conversion.
    int id = c.id < 0 ? wxID_ANY : toWxId(static_cast<UINT>(c.id));
    wxString text = toWx(c.text);
    wxWindow* w = nullptr;
    switch (c.kind) {
    // The low five bits of a static's style hold one type number, not separate flags, so they are
    // compared as a whole.
    case platform::ControlKind::Static:
        // A picture static shows the icon its model sets.
        if ((c.style & 0x1F) == platform::SS_ICON)
            w = new wxStaticBitmap(parent, id, wxBitmapBundle(), pos, size);
        else
            w = new wxStaticText(parent, id, text, pos, size);
        break;
    case platform::ControlKind::Edit: {
        long style = 0;
        if ((c.style & ES_READONLY) != 0)
            style |= wxTE_READONLY;
        if ((c.style & ES_PASSWORD) != 0)
            style |= wxTE_PASSWORD;
        if ((c.style & ES_MULTILINE) != 0)
            style |= wxTE_MULTILINE;
        auto* edit = new wxTextCtrl(parent, id, text, pos, size, style);
        w = edit;
        break;
    }
    case platform::ControlKind::Button:
    case platform::ControlKind::DefButton: {
        auto* button = new wxButton(parent, id, text, pos, size);
        if (c.kind == platform::ControlKind::DefButton)
            button->SetDefault();
        w = button;
        break;
    }
    case platform::ControlKind::CheckBox:
        w = new wxCheckBox(parent, id, text, pos, size);
        break;
    case platform::ControlKind::Radio: {
        // Consecutive radios form a group, as in the dialog's model: a group
        // start, or any other control before the radio, begins a new one
        // (the toolkit would join it to the last radio of the parent).
        const bool afterRadio =
            !parent->GetChildren().empty() && dynamic_cast<wxRadioButton*>(parent->GetChildren().back()) != nullptr;
        // Example: radio, radio, edit, radio. The first starts a group, the second joins it, and
        // the last starts another because the edit was the parent's latest child. Making any
        // control between two radios of one group would split it.
        w = new wxRadioButton(parent, id, text, pos, size,
                              (c.style & platform::CONTROL_GROUP_START) != 0 || !afterRadio ? wxRB_GROUP : 0);
        break;
    }
    case platform::ControlKind::GroupBox:
        w = new wxStaticBox(parent, id, text, pos, size);
        break;
    case platform::ControlKind::ComboDropList:
        // A template's combo height includes the dropped list, while wx wants the height of the
        // closed box; -1 lets wx use its own. The same holds for the editable combo below and for
        // CComboBox::Create.
        w = new wxChoice(parent, id, pos, wxSize(size.x, -1));
        break;
    case platform::ControlKind::ComboDropDown:
        w = new wxComboBox(parent, id, wxEmptyString, pos, wxSize(size.x, -1));
        break;
    case platform::ControlKind::ListBox:
        w = new wxListBox(parent, id, pos, size, 0, nullptr,
                          (c.style & platform::LBS_EXTENDEDSEL) != 0 ? wxLB_EXTENDED : 0);
        break;
    case platform::ControlKind::ListCtrl:
        w = new wxListCtrl(parent, id, pos, size,
                           wxLC_REPORT | ((c.style & LVS_SINGLESEL) != 0 ? wxLC_SINGLE_SEL : 0));
        break;
    case platform::ControlKind::Progress:
        w = new wxGauge(parent, id, 100, pos, size);
        break;
    case platform::ControlKind::Slider:
        w = new wxSlider(parent, id, 0, 0, 100, pos, size,
                         (c.style & TBS_VERT) != 0 ? wxSL_VERTICAL : wxSL_HORIZONTAL);
        break;
    case platform::ControlKind::Spin:
        w = new UpDownButton(parent, id, pos, size);
        break;
    case platform::ControlKind::Tab:
        w = new wxNotebook(parent, id, pos, size);
        break;
    }
    // A check box or radio button narrower or lower than its box and label,
    // or spin buttons smaller than their two buttons, would be given less
    // room than GTK allows them (which GTK reports on standard error): they
    // get at least their own size, from the template's top left corner.
    if (c.kind == platform::ControlKind::Radio || c.kind == platform::ControlKind::CheckBox ||
        c.kind == platform::ControlKind::Spin)
        growToOwnSize(w);
    // Bound last, so events raised while the control was made or resized reach no handler. A kind
    // outside the switch leaves `w` null; the casts then all fail, nothing is bound and the caller
    // gets null.
    bindControlEvents(w);
    return w;
}

// Returns the window to use from now on, which may be a new one: the caller must replace any
// pointer it kept. A window that is no edit, is masked already or has several lines comes back
// unchanged.
wxWindow* maskEdit(wxWindow* control)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    if (edit == nullptr || edit->HasFlag(wxTE_PASSWORD) || edit->IsMultiLine())
        return control;
    // The toolkit takes the masked style only when it makes an edit: a new
    // one at the old one's place, with its text, state and place in the tab
    // order.
    auto* masked = new wxTextCtrl(edit->GetParent(), edit->GetId(), edit->GetValue(), edit->GetPosition(),
                                  edit->GetSize(), edit->GetWindowStyleFlag() | wxTE_PASSWORD);
    masked->Enable(edit->IsEnabled());
    masked->Show(edit->IsShown());
    // A new window is added at the end of the tab order, so it is moved next to the old edit while
    // that one still exists to mark the place.
    masked->MoveAfterInTabOrder(edit);
    bindControlEvents(masked);
    // This has to come last, as the lines above read from the old edit. wx deletes a child window
    // at once, so `edit` and `control` are dangling pointers afterwards.
    edit->Destroy();
    return masked;
}

// `lower` may be greater than `upper`. The position is pulled into the new range without telling
// the parent: at 0, a new range of 5 to 20 moves it to 5. Any window but an up-down control, or
// null, gives false.
bool setUpDownRange(wxWindow* control, int lower, int upper)
{
    auto* spin = dynamic_cast<UpDownButton*>(control);
    if (spin == nullptr)
        return false;
    spin->lower = lower;
    spin->upper = upper;
    spin->position = spin->clamped(spin->position);
    return true;
}

} // namespace platform::ui

namespace {

// Null both for a missing parent and for a parent object that has no wx window yet; the Create
// methods below return FALSE in either case.
wxWindow* parentWx(CWnd* parent)
{
    return parent != nullptr ? parent->GetWx() : nullptr;
}

wxPoint posOf(const RECT& r)
{
    return wxPoint(r.left, r.top);
}

// A RECT's right and bottom edges lie just outside it, so the plain difference is the full size:
// left 10 and right 60 give a width of 50.
wxSize sizeOf(const RECT& r)
{
    return wxSize(r.right - r.left, r.bottom - r.top);
}

// Null when the window is missing or of another class. The methods below rely on this to do
// nothing, or to give their fallback value, before Create or on the wrong kind of control.
template <typename T>
T* as(wxWindow* w)
{
    return dynamic_cast<T*>(w);
}

// wxItemContainer is a second base beside wxWindow in wx's choice, combo and list boxes, so only a
// dynamic cast gets from one to the other. It lets the same code serve all three.
wxItemContainer* items(wxWindow* w)
{
    return dynamic_cast<wxItemContainer*>(w);
}

} // namespace

// The other Create methods follow the same order: refuse without a parent window, make the wx
// control, keep the style, attach the window and then apply visibility. A static text and a
// progress bar have no notifications to bind.
BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new wxStaticText(parentWx(parent), toWxId(id), toWx(text), posOf(rect), sizeOf(rect));
    m_dwStyle = style;
    AttachWx(w, true);
    // wx makes child windows visible, so a control without WS_VISIBLE has to be hidden explicitly.
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    wxWindow* w;
    // The low four bits are the button type as one number. Only BS_AUTOCHECKBOX gives a check box
    // here; each other type becomes a push button.
    if ((style & 0xF) == BS_AUTOCHECKBOX)
        w = new wxCheckBox(parentWx(parent), toWxId(id), toWx(text), posOf(rect), sizeOf(rect));
    else
        w = new wxButton(parentWx(parent), toWxId(id), toWx(text), posOf(rect), sizeOf(rect));
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

// A push button, or an object without a window, has no check state and reads as unchecked.
int CButton::GetCheck() const
{
    if (auto* box = as<wxCheckBox>(m_pWx))
        return box->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    if (auto* radio = as<wxRadioButton>(m_pWx))
        return radio->GetValue() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

// Any value but 0 checks the button. wx sends no event for SetValue on these classes, so the
// parent gets no BN_CLICKED for it.
void CButton::SetCheck(int check)
{
    if (auto* box = as<wxCheckBox>(m_pWx))
        box->SetValue(check != 0);
    else if (auto* radio = as<wxRadioButton>(m_pWx))
        radio->SetValue(check != 0);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    long wxStyle = ((style & ES_READONLY) != 0 ? wxTE_READONLY : 0) | ((style & ES_MULTILINE) != 0 ? wxTE_MULTILINE : 0) |
                   ((style & ES_PASSWORD) != 0 ? wxTE_PASSWORD : 0);
    auto* w = new wxTextCtrl(parentWx(parent), toWxId(id), wxEmptyString, posOf(rect), sizeOf(rect), wxStyle);
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CEdit::SetSel(int start, int end, BOOL /*noScroll*/)
{
    if (auto* edit = as<wxTextCtrl>(m_pWx))
        edit->SetSelection(start, end);
}

// wx takes a length of 0 as removing the limit.
void CEdit::LimitText(int maxChars)
{
    if (auto* edit = as<wxTextCtrl>(m_pWx))
        edit->SetMaxLength(static_cast<unsigned long>(maxChars));
}

void CEdit::SetReadOnly(BOOL readOnly)
{
    if (auto* edit = as<wxTextCtrl>(m_pWx))
        edit->SetEditable(readOnly == FALSE);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    wxWindow* w;
    // The low two bits are one number too: CBS_DROPDOWNLIST is 3, so testing it as a flag would
    // also catch the simple and the editable type.
    if ((style & 0x3) == CBS_DROPDOWNLIST)
        w = new wxChoice(parentWx(parent), toWxId(id), posOf(rect), wxSize(rect.right - rect.left, -1));
    else
        w = new wxComboBox(parentWx(parent), toWxId(id), wxEmptyString, posOf(rect),
                           wxSize(rect.right - rect.left, -1));
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CComboBox::AddString(LPCTSTR text)
{
    wxItemContainer* c = items(m_pWx);
    return c != nullptr ? c->Append(toWx(text)) : CB_ERR;
}

int CComboBox::InsertString(int index, LPCTSTR text)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return CB_ERR;
    // A negative index, or one beyond the count, appends. With three items, 3 is passed to Insert
    // as the end position and 4 goes to Append; either way the new item is last.
    if (index < 0 || static_cast<unsigned>(index) > c->GetCount())
        return c->Append(toWx(text));
    return c->Insert(toWx(text), static_cast<unsigned>(index));
}

int CComboBox::DeleteString(UINT index)
{
    wxItemContainer* c = items(m_pWx);
    // The index is unsigned, so a negative number passed by a caller becomes a huge one and fails
    // the same test. On success the answer is the number of items left, not the index.
    if (c == nullptr || index >= c->GetCount())
        return CB_ERR;
    c->Delete(index);
    return static_cast<int>(c->GetCount());
}

void CComboBox::ResetContent()
{
    if (wxItemContainer* c = items(m_pWx))
        c->Clear();
}

int CComboBox::GetCount() const
{
    wxItemContainer* c = items(m_pWx);
    return c != nullptr ? static_cast<int>(c->GetCount()) : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return CB_ERR;
    int sel = c->GetSelection();
    return sel == wxNOT_FOUND ? CB_ERR : sel;
}

// An index outside the list clears the selection and gives CB_ERR, so a caller that clears on
// purpose with -1 gets that value as well.
int CComboBox::SetCurSel(int index)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return CB_ERR;
    if (index < 0 || static_cast<unsigned>(index) >= c->GetCount()) {
        c->SetSelection(wxNOT_FOUND);
        return CB_ERR;
    }
    c->SetSelection(index);
    return index;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    wxItemContainer* c = items(m_pWx);
    // Emptied first, so a bad index gives an empty text and not whatever the caller's string held
    // before.
    text.Empty();
    if (c != nullptr && index >= 0 && static_cast<unsigned>(index) < c->GetCount())
        text = fromWx(c->GetString(static_cast<unsigned>(index)));
}

int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return CB_ERR;
    int n = static_cast<int>(c->GetCount());
    for (int k = 1; k <= n; ++k) {
        // The search starts after `startAfter`, wraps round and looks at that item last: with
        // three items and 1 it visits 2, 0, 1, and with -1 it visits 0, 1, 2. C++ keeps the sign
        // of a remainder, so a value below -1 may need n added. An empty list skips the loop and
        // so the division by zero. Case is ignored.
        int i = (startAfter + k) % n;
        if (i < 0)
            i += n;
        if (c->GetString(static_cast<unsigned>(i)).IsSameAs(toWx(text), false))
            return i;
    }
    return CB_ERR;
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr || index < 0 || static_cast<unsigned>(index) >= c->GetCount())
        return CB_ERR;
    // The number is stored in the bytes of an untyped pointer. wx does not own or free what it may
    // point to; that stays with the caller.
    c->SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    wxItemContainer* c = items(m_pWx);
    // wx complains when untyped data is asked of a list that was given none, hence the last test.
    // An answer of 0 can therefore mean a bad index, no data or a stored 0.
    if (c == nullptr || index < 0 || static_cast<unsigned>(index) >= c->GetCount() || !c->HasClientUntypedData())
        return 0;
    return reinterpret_cast<DWORD_PTR>(c->GetClientData(static_cast<unsigned>(index)));
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new wxListBox(parentWx(parent), toWxId(id), posOf(rect), sizeOf(rect));
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CListBox::AddString(LPCTSTR text)
{
    wxItemContainer* c = items(m_pWx);
    return c != nullptr ? c->Append(toWx(text)) : LB_ERR;
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return LB_ERR;
    // The same rule as in the combo box: an index outside the list appends, and the return value
    // tells where the item went.
    if (index < 0 || static_cast<unsigned>(index) > c->GetCount())
        return c->Append(toWx(text));
    return c->Insert(toWx(text), static_cast<unsigned>(index));
}

int CListBox::DeleteString(UINT index)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr || index >= c->GetCount())
        return LB_ERR;
    c->Delete(index);
    return static_cast<int>(c->GetCount());
}

void CListBox::ResetContent()
{
    if (wxItemContainer* c = items(m_pWx))
        c->Clear();
}

int CListBox::GetCount() const
{
    wxItemContainer* c = items(m_pWx);
    return c != nullptr ? static_cast<int>(c->GetCount()) : LB_ERR;
}

int CListBox::GetCurSel() const
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return LB_ERR;
    int sel = c->GetSelection();
    return sel == wxNOT_FOUND ? LB_ERR : sel;
}

int CListBox::SetCurSel(int index)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr)
        return LB_ERR;
    if (index < 0 || static_cast<unsigned>(index) >= c->GetCount()) {
        c->SetSelection(wxNOT_FOUND);
        // Any index outside the list clears the selection, but only -1 counts as doing so on
        // purpose and gives 0; other values give LB_ERR. The combo box gives its error value in
        // both cases.
        return index == -1 ? 0 : LB_ERR;
    }
    c->SetSelection(index);
    return index;
}

void CListBox::GetText(int index, CString& text) const
{
    wxItemContainer* c = items(m_pWx);
    text.Empty();
    if (c != nullptr && index >= 0 && static_cast<unsigned>(index) < c->GetCount())
        text = fromWx(c->GetString(static_cast<unsigned>(index)));
}

int CListBox::SetItemData(int index, DWORD_PTR data)
{
    wxItemContainer* c = items(m_pWx);
    if (c == nullptr || index < 0 || static_cast<unsigned>(index) >= c->GetCount())
        return LB_ERR;
    c->SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const
{
    wxItemContainer* c = items(m_pWx);
    // The same guard as in the combo box: untyped data is read only once some has been set.
    if (c == nullptr || index < 0 || static_cast<unsigned>(index) >= c->GetCount() || !c->HasClientUntypedData())
        return 0;
    return reinterpret_cast<DWORD_PTR>(c->GetClientData(static_cast<unsigned>(index)));
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    // The list is made in report view whatever the rest of the style says, as createControl does
    // it; the column and subitem methods below depend on that view.
    auto* w = new wxListCtrl(parentWx(parent), toWxId(id), posOf(rect), sizeOf(rect),
                             wxLC_REPORT | ((style & LVS_SINGLESEL) != 0 ? wxLC_SINGLE_SEL : 0));
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int /*format*/, int width)
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr)
        return -1;
    return static_cast<int>(list->InsertColumn(column, toWx(heading), wxLIST_FORMAT_LEFT, width));
}

int CListCtrl::GetColumnCount() const
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr ? list->GetColumnCount() : 0;
}

int CListCtrl::InsertItem(int index, LPCTSTR text)
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr)
        return -1;
    // An index outside the rows appends: with 4 rows, both -1 and 99 become 4. Use the returned
    // row for SetItemText and SetItemData, not the index passed in.
    if (index < 0 || index > list->GetItemCount())
        index = list->GetItemCount();
    return static_cast<int>(list->InsertItem(index, toWx(text)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    auto* list = as<wxListCtrl>(m_pWx);
    // Both the row and the column must exist already, so columns are inserted before any text is
    // set in them. Column 0 is the text given to InsertItem.
    if (list == nullptr || item < 0 || item >= list->GetItemCount() || subItem < 0 || subItem >= list->GetColumnCount())
        return FALSE;
    list->SetItem(item, subItem, toWx(text));
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr || item < 0 || item >= list->GetItemCount() || subItem < 0 || subItem >= list->GetColumnCount())
        return {};
    return fromWx(list->GetItemText(item, subItem));
}

int CListCtrl::GetItemCount() const
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr ? list->GetItemCount() : 0;
}

// The rows below move up by one, so a caller that deletes several should go from the last to the
// first.
BOOL CListCtrl::DeleteItem(int item)
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr && item >= 0 && item < list->GetItemCount() && list->DeleteItem(item);
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr && list->DeleteAllItems();
}

// The search begins after `start`, so -1 begins at the top and each answer can be passed back in.
// With rows 2 and 5 selected, the calls give 2, 5 and then -1. Without LVNI_SELECTED each row
// counts; other flags are ignored.
int CListCtrl::GetNextItem(int start, UINT flags) const
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr)
        return -1;
    return static_cast<int>(
        list->GetNextItem(start, wxLIST_NEXT_ALL, (flags & LVNI_SELECTED) != 0 ? wxLIST_STATE_SELECTED : wxLIST_STATE_DONTCARE));
}

// The first selected row from the top, or -1 when none is selected.
int CListCtrl::GetSelectionMark() const
{
    return GetNextItem(-1, LVNI_SELECTED);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr || item < 0 || item >= list->GetItemCount())
        return FALSE;
    // The mask says which bits are meant and the state gives their value, so the selected bit in
    // the mask with a state of 0 deselects the row. Other bits are ignored, and the answer is
    // still TRUE.
    if ((mask & LVIS_SELECTED) != 0)
        list->SetItemState(item, (state & LVIS_SELECTED) != 0 ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr || item < 0 || item >= list->GetItemCount())
        return 0;
    UINT state = 0;
    if ((mask & LVIS_SELECTED) != 0 && list->GetItemState(item, wxLIST_STATE_SELECTED) != 0)
        state |= LVIS_SELECTED;
    return state;
}

// SetItemPtrData takes a pointer-sized value, while wx's SetItemData takes a long, so an address
// fits whatever the width of a long.
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr && item >= 0 && item < list->GetItemCount() && list->SetItemPtrData(item, data);
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    auto* list = as<wxListCtrl>(m_pWx);
    if (list == nullptr || item < 0 || item >= list->GetItemCount())
        return 0;
    return static_cast<DWORD_PTR>(list->GetItemData(item));
}

BOOL CListCtrl::EnsureVisible(int item, BOOL /*partialOk*/)
{
    auto* list = as<wxListCtrl>(m_pWx);
    return list != nullptr && item >= 0 && item < list->GetItemCount() && list->EnsureVisible(item);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new wxGauge(parentWx(parent), toWxId(id), 100, posOf(rect), sizeOf(rect));
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    // An empty or reversed range is made one step wide, so the gauge's range is not 0: 5 to 5
    // becomes 5 to 6.
    m_upper = upper > lower ? upper : lower + 1;
    if (auto* gauge = as<wxGauge>(m_pWx))
        gauge->SetRange(m_upper - m_lower);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

// A wxGauge counts from 0, so the lower end is taken off before the value is set and added again
// in GetPos. In a range of 50 to 250, position 80 is gauge value 30. Positions outside the range
// go to the nearer end.
int CProgressCtrl::SetPos(int pos)
{
    int previous = GetPos();
    if (pos < m_lower)
        pos = m_lower;
    if (pos > m_upper)
        pos = m_upper;
    if (auto* gauge = as<wxGauge>(m_pWx))
        gauge->SetValue(pos - m_lower);
    return previous;
}

// The position is kept in the gauge alone; without a window the lower end is reported, whatever
// SetPos was given.
int CProgressCtrl::GetPos() const
{
    auto* gauge = as<wxGauge>(m_pWx);
    return gauge != nullptr ? gauge->GetValue() + m_lower : m_lower;
}

int CProgressCtrl::SetStep(int step)
{
    int previous = m_step;
    m_step = step;
    return previous;
}

int CProgressCtrl::StepIt()
{
    // Past the upper end the bar starts again from the lower end.
    int previous = GetPos();
    int next = previous + m_step;
    // In a range of 0 to 100 with a step of 10, 95 leads to 105 and so to 5, while 90 leads to 100
    // and stays there. A negative step does not wrap: SetPos stops it at the lower end.
    if (next > m_upper)
        next = m_lower + (next - m_upper);
    SetPos(next);
    return previous;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new wxSlider(parentWx(parent), toWxId(id), 0, 0, 100, posOf(rect), sizeOf(rect),
                           (style & TBS_VERT) != 0 ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    m_dwStyle = style;
    AttachWx(w, true);
    bindControlEvents(w);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL /*redraw*/)
{
    if (auto* slider = as<wxSlider>(m_pWx))
        slider->SetRange(minimum, maximum);
}

int CSliderCtrl::GetRangeMin() const
{
    auto* slider = as<wxSlider>(m_pWx);
    return slider != nullptr ? slider->GetMin() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    auto* slider = as<wxSlider>(m_pWx);
    return slider != nullptr ? slider->GetMax() : 0;
}

void CSliderCtrl::SetPos(int pos)
{
    if (auto* slider = as<wxSlider>(m_pWx)) {
        // The range in force now decides, so set the range first: on a new slider, which runs from
        // 0 to 100, a position of 150 becomes 100 and does not come back when the range is widened
        // later.
        pos = std::max(slider->GetMin(), std::min(slider->GetMax(), pos));
        slider->SetValue(pos);
    }
}

int CSliderCtrl::GetPos() const
{
    auto* slider = as<wxSlider>(m_pWx);
    return slider != nullptr ? slider->GetValue() : 0;
}

// Sends the parent the same drawing notification as a move or a first appearance does, at the
// caller's request.
void CSliderCtrl::NotifyDrawn()
{
    if (m_pWx != nullptr)
        platform::ui::sendCustomDraw(m_pWx);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new UpDownButton(parentWx(parent), toWxId(id), posOf(rect), sizeOf(rect));
    // The rectangle may be smaller than the two arrows need; the same correction is made for
    // controls from a template.
    growToOwnSize(w);
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    platform::ui::setUpDownRange(m_pWx, lower, upper);
}

// The ends come back as they were set, so `lower` may be the greater one. Without the control both
// are 0.
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    auto* spin = as<UpDownButton>(m_pWx);
    lower = spin != nullptr ? spin->lower : 0;
    upper = spin != nullptr ? spin->upper : 0;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    auto* spin = as<UpDownButton>(m_pWx);
    if (spin == nullptr)
        return 0;
    const int previous = spin->position;
    // Setting the position from the program sends neither UDN_DELTAPOS nor WM_VSCROLL; those come
    // only from arrow().
    spin->position = spin->clamped(pos);
    return previous;
}

int CSpinButtonCtrl::GetPos32(BOOL* error) const
{
    auto* spin = as<UpDownButton>(m_pWx);
    // The flag tells a missing control from a true position of 0, which the return value alone
    // cannot.
    if (error != nullptr)
        *error = spin == nullptr;
    return spin != nullptr ? spin->position : 0;
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (parentWx(parent) == nullptr)
        return FALSE;
    auto* w = new wxNotebook(parentWx(parent), toWxId(id), posOf(rect), sizeOf(rect));
    bindControlEvents(w);
    m_dwStyle = style;
    AttachWx(w, true);
    w->Show((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CTabCtrl::InsertItem(int index, LPCTSTR text)
{
    auto* tabs = as<wxNotebook>(m_pWx);
    if (tabs == nullptr)
        return -1;
    // A tab strip carries tabs only; each tab gets an empty page.
    auto* page = new wxPanel(tabs);
    // The page is made as a child of the notebook, which owns it from then on. An index outside
    // the tabs appends, and the place really used is returned.
    if (index < 0 || static_cast<size_t>(index) > tabs->GetPageCount())
        index = static_cast<int>(tabs->GetPageCount());
    tabs->InsertPage(static_cast<size_t>(index), page, toWx(text));
    return index;
}

int CTabCtrl::GetItemCount() const
{
    auto* tabs = as<wxNotebook>(m_pWx);
    return tabs != nullptr ? static_cast<int>(tabs->GetPageCount()) : 0;
}

int CTabCtrl::GetCurSel() const
{
    auto* tabs = as<wxNotebook>(m_pWx);
    return tabs != nullptr ? tabs->GetSelection() : -1;
}

int CTabCtrl::SetCurSel(int index)
{
    auto* tabs = as<wxNotebook>(m_pWx);
    // An answer of -1 means a bad index or a missing control, but also that no tab was selected
    // before.
    if (tabs == nullptr || index < 0 || static_cast<size_t>(index) >= tabs->GetPageCount())
        return -1;
    int previous = tabs->GetSelection();
    tabs->ChangeSelection(static_cast<size_t>(index));  // no notification, as the platform does
    return previous;
}

BOOL CTabCtrl::DeleteAllItems()
{
    auto* tabs = as<wxNotebook>(m_pWx);
    return tabs != nullptr && tabs->DeleteAllPages();
}

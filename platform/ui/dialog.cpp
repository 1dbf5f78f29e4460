// Dialogs from templates, modal through the dialog hook, and the data
// exchange with the framework's prompts.
#include "platform/ui/dialog.h"
#include "platform/button_icons.h"
#include "platform/ui/face_bitmap.h"

#include "platform/afx_format.h"
#include "platform/data_exchange.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "platform/ui/wx_support.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cwctype>

using namespace platform::ui;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog()
{
    OnCommandId(IDOK, [this] { OnOK(); });
    OnCommandId(IDCANCEL, [this] { OnCancel(); });
}

CDialog::CDialog(UINT templateId, CWnd* parent) : CDialog()
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
}

CDialog::~CDialog()
{
    if (m_pWx != nullptr)
        DestroyWindow();
}

namespace {

// A button registered with an icon shows the icon in place of its text.
void showIcon(wxWindow* control, UINT templateId, int id)
{
    auto* button = dynamic_cast<wxButton*>(control);
    const UINT icon = button != nullptr ? platform::findButtonIcon(templateId, id) : 0;
    if (icon == 0)
        return;
    button->SetBitmap(platform::ui::faceBitmap(icon));
    button->SetBitmapDisabled(platform::ui::faceBitmap(icon).ConvertToDisabled());
    button->SetLabel(wxString());
}

} // namespace

BOOL CDialog::CreateFromTemplate(CWnd* parent)
{
    const platform::DialogTemplate* tmpl = platform::findDialogTemplate(m_nIDTemplate);
    if (tmpl == nullptr || m_pWx != nullptr)
        return FALSE;
    wxWindow* parentWx = parent != nullptr ? parent->GetWx() : nullptr;
    if (m_bChildForm && parentWx != nullptr) {
        auto* panel = new wxPanel(parentWx, wxID_ANY);
        panel->SetClientSize(dluX(panel, tmpl->cx), dluY(panel, tmpl->cy));
        for (const platform::ControlTemplate& control : tmpl->controls)
            showIcon(createControl(panel, control), m_nIDTemplate, control.id);
        BindCancelButton(panel);
        m_dwStyle = WS_CHILD;
        AttachWx(panel, true);
        return TRUE;
    }
    long style = tmpl->caption_bar ? wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX : wxBORDER_SIMPLE;
    auto* dialog = new wxDialog(parentWx, wxID_ANY, toWx(tmpl->caption), wxDefaultPosition, wxDefaultSize, style);
    dialog->SetClientSize(dluX(dialog, tmpl->cx), dluY(dialog, tmpl->cy));
    for (const platform::ControlTemplate& control : tmpl->controls)
        showIcon(createControl(dialog, control), m_nIDTemplate, control.id);
    BindCancelButton(dialog);
    dialog->Centre();
    // Enter, Escape and the close box come here, not to wx's defaults.
    BindWx(dialog, wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        MSG msg;
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(e.GetKeyCode());
        if (e.GetKeyCode() == WXK_ESCAPE) {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            wxWindow* focus = wxWindow::FindFocus();
            auto* text = dynamic_cast<wxTextCtrl*>(focus);
            if (dynamic_cast<wxButton*>(focus) == nullptr && (text == nullptr || !text->IsMultiLine())) {
                // Return confirms as a click on OK does, and that click
                // takes the focus from the edit first: the owner hears the
                // edit left (what it does then, e.g. choosing the option the
                // typed value implies, is part of confirming) before OK.
                if (text != nullptr)
                    for (wxWindow* p = text->GetParent(); p != nullptr; p = p->GetParent())
                        if (CWnd* owner = platform::ui::windowOf(p)) {
                            owner->SendMessage(WM_COMMAND,
                                               MAKEWPARAM(static_cast<WORD>(platform::ui::fromWxId(text->GetId())),
                                                          static_cast<WORD>(EN_KILLFOCUS)),
                                               reinterpret_cast<LPARAM>(text));
                            break;
                        }
                if (!m_bEnded)
                    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return;
            }
        }
        e.Skip();
    });
    BindWx(dialog, wxEVT_CLOSE_WINDOW,
           [this](wxCloseEvent&) { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    // A modeless dialog shown again is open again: its buttons, Escape and
    // the close box end it once more. (A window hidden while its object lets
    // it go no longer reaches the object.)
    BindWx(dialog, wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (!m_bModal)
            OnShowModeless(e.IsShown());
    });
    m_dwStyle = WS_POPUP | (tmpl->caption_bar ? WS_CAPTION : 0);
    AttachWx(dialog, true);
    return TRUE;
}

void CDialog::BindCancelButton(wxWindow* container)
{
    wxWindow* cancel = container->FindWindow(toWxId(IDCANCEL));
    if (dynamic_cast<wxButton*>(cancel) == nullptr)
        return;
    // The dialog is looked up through its window at each event: the button
    // may report after the dialog's object is gone.
    auto dialogOf = [container]() { return dynamic_cast<CDialog*>(platform::ui::windowOf(container)); };
    // A press takes the focus from the control being edited before the
    // click: the leave it causes waits (ReportControlLeft).
    cancel->Bind(wxEVT_LEFT_DOWN, [dialogOf](wxMouseEvent& e) {
        e.Skip();
        if (CDialog* d = dialogOf())
            d->m_bCancelPressed = true;
    });
    cancel->Bind(wxEVT_LEFT_UP, [dialogOf](wxMouseEvent& e) {
        e.Skip();
        if (CDialog* d = dialogOf())
            d->m_bCancelPressed = false;
    });
    // The focus goes on from Cancel and the dialog is still open (the
    // press was not a click, or the dialog stayed): the held leave is
    // reported now.
    cancel->Bind(wxEVT_KILL_FOCUS, [dialogOf](wxFocusEvent& e) {
        e.Skip();
        CDialog* d = dialogOf();
        if (d == nullptr || !d->m_PendingLeave)
            return;
        std::function<void()> report = std::move(d->m_PendingLeave);
        d->m_PendingLeave = nullptr;
        if (!d->m_bEnded)
            report();
    });
}

void CDialog::ReportControlLeft(wxWindow* control, std::function<void()> report)
{
    CDialog* dialog = nullptr;
    wxWindow* frame = nullptr;
    for (wxWindow* p = control->GetParent(); p != nullptr && dialog == nullptr; p = p->GetParent())
        if ((dialog = dynamic_cast<CDialog*>(platform::ui::windowOf(p))) != nullptr)
            frame = p;
    if (dialog == nullptr) {
        report();
        return;
    }
    // Ending (hidden or being destroyed) or ended: Cancel, Escape or the
    // close box never check a value.
    if (dialog->m_bEnded || frame->IsBeingDeleted() || !frame->IsShown())
        return;
    if (dialog->m_bCancelPressed) {
        dialog->m_PendingLeave = std::move(report);
        return;
    }
    report();
}

INT_PTR CDialog::DoModal()
{
    if (!CreateFromTemplate(m_pParentWnd))
        return -1;
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    OnInitDialog();
    if (!m_bEnded) {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::Modal;
        request.resourceId = m_nIDTemplate;
        request.dialog = this;
        GetWindowText(request.text);
        request.runReal = [this]() -> int {
            auto* dialog = dynamic_cast<wxDialog*>(m_pWx);
            if (!m_bEnded && dialog != nullptr) {
                // Above the program's modeless dialogs, whatever its parent.
                dialog->SetWindowStyleFlag(dialog->GetWindowStyleFlag() | wxSTAY_ON_TOP);
                dialog->ShowModal();
            }
            return m_bEnded ? m_nModalResult : IDCANCEL;
        };
        platform::DialogAnswer answer = platform::runDialog(request);
        if (!m_bEnded) {
            m_nModalResult = answer.result;
            m_bEnded = true;
        }
    }
    int result = m_nModalResult;
    // The window goes with the run, not at the toolkit's next idle time:
    // the object (often on the caller's stack) ends right after, and a
    // window left for later would still hear the window manager (its
    // configure events after the close).
    DestroyWindowNow();
    m_bModal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    if (!CreateFromTemplate(parent))
        return FALSE;
    m_bModal = false;
    m_bEnded = false;
    OnInitDialog();
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnShowModeless(bool shown)
{
    if (shown) {
        m_bEnded = false;
        m_nModalResult = -1;
        m_bCancelPressed = false;
        m_PendingLeave = nullptr;
    }
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEnded = true;
    auto* dialog = dynamic_cast<wxDialog*>(m_pWx);
    if (dialog == nullptr)
        return;
    if (dialog->IsModal())
        dialog->EndModal(result);
    else if (!m_bModal)
        dialog->Hide();
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

void CDialog::ClickButton(int id)
{
    CWnd* button = GetDlgItem(id);
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button != nullptr ? button->m_hWnd : nullptr));
}

void CDialog::KillFocus(int id)
{
    CWnd* edit = GetDlgItem(id);
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_KILLFOCUS),
                reinterpret_cast<LPARAM>(edit != nullptr ? edit->m_hWnd : nullptr));
}

void CDialog::PressEscape()
{
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    return CWnd::PreTranslateMessage(msg);
}

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id)
{
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    return control != nullptr ? control->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND h = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            control->SetFocus();
            if (m_bEditLastControl)
                if (auto* text = dynamic_cast<wxTextCtrl*>(control->GetWx()))
                    text->SelectAll();
        }
    }
    throw CUserException{};
}

namespace {

void failWith(CDataExchange* pDX, const CString& prompt, UINT type)
{
    AfxMessageBox(prompt, type);
    pDX->Fail();
}

wxWindow* controlWx(CDataExchange* pDX, int id)
{
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
    return control != nullptr ? control->GetWx() : nullptr;
}

// Text to number through the one conversion the dialog models share; a
// text that does not convert shows the framework's prompt and fails.
template <typename Value>
void exchangeNumber(CDataExchange* pDX, int id, Value& value, platform::ExchangeType type)
{
    pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CString text;
        pDX->m_pDlgWnd->GetDlgItemText(id, text);
        double v = 0;
        CString prompt = platform::readExchangeValue(text, type, v);
        if (!prompt.IsEmpty())
            failWith(pDX, prompt, platform::EXCHANGE_PARSE_BOX);
        value = static_cast<Value>(v);
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(id, platform::formatExchangeValue(type, static_cast<double>(value)));
    }
}

void checkRange(CDataExchange* pDX, platform::ExchangeType type, double value, double minimum, double maximum)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    CString prompt = platform::checkExchangeRange(type, value, minimum, maximum);
    if (!prompt.IsEmpty())
        failWith(pDX, prompt, platform::EXCHANGE_RANGE_BOX);
}

} // namespace

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate)
        pDX->m_pDlgWnd->GetDlgItemText(id, value);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    exchangeNumber(pDX, id, value, platform::ExchangeType::Int);
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value)
{
    exchangeNumber(pDX, id, value, platform::ExchangeType::UInt);
}

void DDX_Text(CDataExchange* pDX, int id, long long& value)
{
    exchangeNumber(pDX, id, value, platform::ExchangeType::LongLong);
}

void DDX_Text(CDataExchange* pDX, int id, double& value)
{
    exchangeNumber(pDX, id, value, platform::ExchangeType::Double);
}

void DDX_Text(CDataExchange* pDX, int id, float& value)
{
    exchangeNumber(pDX, id, value, platform::ExchangeType::Float);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(pDX->m_pDlgWnd->IsDlgButtonChecked(id));
    else
        pDX->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    pDX->PrepareCtrl(id);
    wxWindow* first = controlWx(pDX, id);
    if (first == nullptr)
        return;
    // The group: the radio buttons from this one to the next group start,
    // in the order they were made.
    std::vector<wxRadioButton*> group;
    bool inGroup = false;
    for (wxWindow* child : first->GetParent()->GetChildren()) {
        if (child == first)
            inGroup = true;
        if (!inGroup)
            continue;
        auto* radio = dynamic_cast<wxRadioButton*>(child);
        if (radio == nullptr || (child != first && (radio->GetWindowStyle() & wxRB_GROUP) != 0))
            break;
        group.push_back(radio);
    }
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->GetValue())
                value = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i)
            group[i]->SetValue(static_cast<int>(i) == value);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index)
{
    pDX->PrepareCtrl(id);
    auto* items = dynamic_cast<wxItemContainer*>(controlWx(pDX, id));
    if (items == nullptr)
        return;
    if (pDX->m_bSaveAndValidate) {
        int sel = items->GetSelection();
        index = sel == wxNOT_FOUND ? -1 : sel;
    } else {
        items->SetSelection(index >= 0 && static_cast<unsigned>(index) < items->GetCount() ? index : wxNOT_FOUND);
    }
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value)
{
    pDX->PrepareCtrl(id);
    wxWindow* w = controlWx(pDX, id);
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (pDX->m_bSaveAndValidate)
            value = fromWx(combo->GetValue());
        else
            combo->SetValue(toWx(value));
    } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        if (pDX->m_bSaveAndValidate)
            value = fromWx(choice->GetStringSelection());
        else
            choice->SetStringSelection(toWx(value));
    }
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index)
{
    DDX_CBIndex(pDX, id, index);
}

void DDX_Slider(CDataExchange* pDX, int id, int& value)
{
    pDX->PrepareCtrl(id);
    auto* slider = dynamic_cast<wxSlider*>(controlWx(pDX, id));
    if (slider == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = slider->GetValue();
    else
        slider->SetValue(value);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd == nullptr)
        control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum)
{
    checkRange(pDX, platform::ExchangeType::Int, value, minimum, maximum);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minimum, UINT maximum)
{
    checkRange(pDX, platform::ExchangeType::UInt, value, minimum, maximum);
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minimum, double maximum)
{
    checkRange(pDX, platform::ExchangeType::Double, value, minimum, maximum);
}

void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minimum, float maximum)
{
    checkRange(pDX, platform::ExchangeType::Float, value, minimum, maximum);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count)
{
    // Checked when the data are read back (a GTK entry would cut text set
    // by the program at the limit, so no limit is put on the control).
    if (!pDX->m_bSaveAndValidate)
        return;
    CString prompt = platform::checkExchangeLength(value, count);
    if (!prompt.IsEmpty())
        failWith(pDX, prompt, platform::EXCHANGE_RANGE_BOX);
}

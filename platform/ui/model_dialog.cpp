// The window of a dialog model (see model_dialog.h).
#include "platform/ui/model_dialog.h"

#include "platform/ui/controls.h"
#include "platform/ui/wx_support.h"

#include <algorithm>
#include <cstdint>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/artprov.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>
#include <vector>

using namespace platform::ui;

namespace {

// A check cell shown in a list control's text.
wxString cellText(const platform::ModelCell& cell)
{
    wxString text = toWx(cell.text);
    // A negative check means the cell has no box and its text stays bare. With a check of 0,
    // "Speed" becomes "[ ] Speed"; with 1 it becomes "[x] Speed".
    if (cell.check >= 0)
        text = (cell.check == 1 ? wxString(L"[x] ") : wxString(L"[ ] ")) + text;
    return text;
}

// The caption of a label, frame, button or check box as the model has it
// (set only when it changed, so an unchanged label is not laid out again).
void showLabel(wxWindow* w, const CString& text)
{
    const wxString label = toWx(text);
    if (w->GetLabel() != label)
        w->SetLabel(label);
}

// The caption of a control: a text without an id of its own just before it
// in the template, on its row and to its left. It is shown and hidden with
// the control (a caption of nothing would mislead).
wxWindow* captionOf(wxWindow* w)
{
    wxWindow* parent = w->GetParent();
    if (parent == nullptr)
        return nullptr;
    // Stays null when w is the first child; the cast below then gives null too, so that case ends
    // in "no caption".
    wxWindow* before = nullptr;
    for (wxWindow* child : parent->GetChildren()) {
        if (child == w)
            break;
        before = child;
    }
    if (dynamic_cast<wxStaticText*>(before) == nullptr || before->GetId() >= 0)
        return nullptr;
    const wxRect text = before->GetRect(), control = w->GetRect();
    // The two vertical spans must overlap; equal tops are not needed. A text from 10 to 22 beside
    // a control from 8 to 30 passes, as 10 <= 30 and 22 >= 8.
    const bool sameRow = text.GetTop() <= control.GetBottom() && text.GetBottom() >= control.GetTop();
    return sameRow && text.GetRight() < control.GetLeft() ? before : nullptr;
}

// The system icon's picture: the desktop's own, or a drawn one where the
// desktop has none.
wxBitmapBundle iconPicture(UINT icon)
{
    const wxSize size(32, 32);
    wxArtID art;
    const char* drawn = nullptr;
    switch (icon) {
    case IDI_ERROR:
        art = wxART_ERROR;
        drawn = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="14" fill="#d42020"/><path d="M10 10 L22 22 M22 10 L10 22" stroke="#fff" stroke-width="4"/></svg>)";
        break;
    case IDI_QUESTION:
        art = wxART_QUESTION;
        drawn = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="14" fill="#2060c8"/><path d="M11 12 C11 6 21 6 21 12 C21 16 16 16 16 20" stroke="#fff" stroke-width="3.5" fill="none"/><circle cx="16" cy="25" r="2.2" fill="#fff"/></svg>)";
        break;
    case IDI_WARNING:
        art = wxART_WARNING;
        drawn = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><path d="M16 2 L31 29 L1 29 Z" fill="#f0c000" stroke="#806000" stroke-width="1.5"/><path d="M16 10 L16 20" stroke="#000" stroke-width="3.5"/><circle cx="16" cy="24.5" r="2" fill="#000"/></svg>)";
        break;
    case IDI_INFORMATION:
        art = wxART_INFORMATION;
        drawn = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="14" fill="#2060c8"/><circle cx="16" cy="9" r="2.4" fill="#fff"/><path d="M16 14 L16 25" stroke="#fff" stroke-width="4"/></svg>)";
        break;
    default:
        // An empty bundle, which also clears the picture when the model's icon goes back to 0.
        return {};
    }
    wxBitmapBundle own = wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX, size);
    return own.IsOk() ? own : wxBitmapBundle::FromSVG(drawn, size);
}

// A picture static shows its model's icon (nothing for none); the icon
// shown is kept with the control, so an unchanged one is not set again.
void showPicture(wxStaticBitmap* picture, UINT icon)
{
    // The client data holds the icon number itself, not an address, so it must not be dereferenced
    // or used for anything else on this control. A new control has null there, which reads as icon
    // 0.
    const auto shown = static_cast<UINT>(reinterpret_cast<uintptr_t>(picture->GetClientData()));
    if (shown == icon && (icon == 0 || picture->GetBitmap().IsOk()))
        return;
    picture->SetClientData(reinterpret_cast<void*>(static_cast<uintptr_t>(icon)));
    picture->SetBitmap(iconPicture(icon));
}

} // namespace

namespace platform::ui {

// FindWindow searches all descendants, so controls on the notebook's panels are reached from the
// root. A model control without a window is skipped.
void showModelControls(wxWindow* root, platform::CDialogModel* model)
{
    for (const platform::ModelControl* c : model->allControls())
        if (wxWindow* w = root->FindWindow(toWxId(static_cast<UINT>(c->id))))
            showModelControl(w, *c);
}

// Brings one window in line with the model and writes mostly where the two differ, because this
// runs again after each event passed to the model and needless writes would disturb what the user
// is doing.
void showModelControl(wxWindow* w, const platform::ModelControl& control)
{
    const platform::ModelControl* c = &control;
    if (w->IsEnabled() != c->enabled)
        w->Enable(c->enabled);
    // IsShown tells the window's own flag, not whether its parents are visible, so controls on a
    // notebook page that is not in front still compare correctly. The caption has no id to be
    // looked up by, so it has to be switched here.
    if (w->IsShown() != c->visible) {
        w->Show(c->visible);
        if (wxWindow* caption = captionOf(w))
            caption->Show(c->visible);
    }
    // Enabled and shown states are already applied; the content is left to the window itself, and
    // the return keeps the class tests below from writing to it.
    if (auto* mirror = dynamic_cast<ModelMirror*>(w)) {
        mirror->mirrorModel();
        return;
    }
    if (c->kind == platform::ControlKind::Spin) {
        // The range sets the way the arrows step.
        setUpDownRange(w, c->spinLower, c->spinUpper);
        return;
    }
    if (auto* picture = dynamic_cast<wxStaticBitmap*>(w)) {
        showPicture(picture, c->icon);
    } else if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        // An edit reports each change to the model, which leads back here while the user is still
        // typing. Rewriting an equal text would lose the caret and selection. ChangeValue, unlike
        // SetValue, sends no text event, so the model does not hear its own text again.
        if (text->GetValue() != toWx(c->text))
            text->ChangeValue(toWx(c->text));
    } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetValue(c->check == 1);
        showLabel(check, c->text);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        // Only switching on is needed: wx clears the other buttons of the group. When no radio of
        // the group is checked in the model, the window keeps its choice.
        if (c->check == 1 && !radio->GetValue())
            radio->SetValue(true);
        showLabel(radio, c->text);
    } else if (dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxStaticBox*>(w) != nullptr) {
        showLabel(w, c->text);
    } else if (auto* button = dynamic_cast<wxButton*>(w)) {
        // A button showing a picture keeps it; an empty text leaves the
        // template's caption.
        if (!button->GetBitmap().IsOk() && !c->text.IsEmpty())
            showLabel(button, c->text);
    } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        // Columns are compared by count, not by heading, and stay in place over refreshes, which
        // keeps the widths the user has set.
        if (list->GetColumnCount() != static_cast<int>(c->columns.size())) {
            list->ClearAll();
            for (size_t k = 0; k < c->columns.size(); ++k)
                list->InsertColumn(static_cast<long>(k), toWx(c->columns[k]));
        }
        // Rows are rebuilt at each showing, which drops the selection; it is set again from the
        // model below.
        list->DeleteAllItems();
        for (size_t r = 0; r < c->rows.size(); ++r) {
            const auto& cells = c->rows[r].cells;
            long item = list->InsertItem(static_cast<long>(r), cells.empty() ? wxString() : cellText(cells[0]));
            // Cells past the last column are dropped and missing ones stay blank: with 3 columns
            // and 5 cells, k runs over 1 and 2 after cell 0 was inserted.
            for (size_t k = 1; k < cells.size() && k < c->columns.size(); ++k)
                list->SetItem(item, static_cast<int>(k), cellText(cells[k]));
        }
        if (c->sel >= 0 && c->sel < list->GetItemCount())
            list->SetItemState(c->sel, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    } else if (auto* items = dynamic_cast<wxItemContainer*>(w)) {
        if (dynamic_cast<wxNotebook*>(w) == nullptr) {
            wxArrayString strings;
            for (const CString& s : c->items)
                strings.Add(toWx(s));
            // Set discards the selection, so it is called only for a changed list and comes before
            // the selection is restored.
            if (items->GetStrings() != strings)
                items->Set(strings);
            // With single selection, a negative or out-of-range sel clears a list box, while a
            // choice or combo box keeps what it shows.
            auto* listBox = dynamic_cast<wxListBox*>(w);
            if (listBox != nullptr && listBox->HasMultipleSelection()) {
                // Every selected row of the model, and no other.
                for (unsigned k = 0; k < listBox->GetCount(); ++k) {
                    // Rows that already agree are not touched. If the window has 1 and 3 selected
                    // and the model 2 and 3, row 1 is deselected, row 2 selected and row 3 left
                    // alone.
                    const bool on = std::find(c->sels.begin(), c->sels.end(), static_cast<int>(k)) !=
                                    c->sels.end();
                    if (listBox->IsSelected(static_cast<int>(k)) != on) {
                        if (on)
                            listBox->SetSelection(static_cast<int>(k));
                        else
                            listBox->Deselect(static_cast<int>(k));
                    }
                }
            } else if (c->sel >= 0 && static_cast<unsigned>(c->sel) < items->GetCount())
                items->SetSelection(c->sel);
            else if (listBox != nullptr)
                listBox->SetSelection(wxNOT_FOUND);
            // Has to follow SetSelection, which puts the item's text into the edit part; the
            // model's text, perhaps typed and in no item, gets the last word.
            if (auto* combo = dynamic_cast<wxComboBox*>(w); combo != nullptr && combo->GetValue() != toWx(c->text))
                combo->ChangeValue(toWx(c->text));
        }
    }
}

void showMaskedEdits(wxWindow* root, platform::CDialogModel* model)
{
    for (const platform::ModelControl* c : model->allControls())
        if (c->kind == platform::ControlKind::Edit && c->password)
            if (wxWindow* w = root->FindWindow(toWxId(static_cast<UINT>(c->id))))
                maskEdit(w);
}

bool passCommandToModel(wxWindow* root, platform::CDialogModel* model, WPARAM wParam)
{
    // The low word is the id and the high word the notification code: 0x030003E9 splits into id
    // 1001 and code 0x0300.
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (model->findAnyControl(id) == nullptr)
        return false;
    const platform::ModelControl* c = model->findAnyControl(id);
    wxWindow* w = root->FindWindow(toWxId(static_cast<UINT>(id)));
    // The model's kind picks the event and the window supplies the value. A null w makes the casts
    // below null, so a missing window yields no text or a selection of -1.
    switch (c->kind) {
    case platform::ControlKind::Edit:
        if (code == EN_CHANGE) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(w))
                model->typeText(id, fromWx(text->GetValue()));
        } else if (code == EN_KILLFOCUS) {
            // No text goes along: the model has had it from the changes before.
            model->leave(id);
        }
        break;
    case platform::ControlKind::Button:
    case platform::ControlKind::DefButton:
    case platform::ControlKind::CheckBox:
    case platform::ControlKind::Radio:
        if (code == BN_CLICKED)
            model->click(id);
        break;
    case platform::ControlKind::ListBox:
    case platform::ControlKind::ComboDropList:
    case platform::ControlKind::ComboDropDown: {
        auto* items = dynamic_cast<wxItemContainer*>(w);
        auto* listBox = dynamic_cast<wxListBox*>(w);
        if (listBox != nullptr && listBox->HasMultipleSelection()) {
            // Several rows: the selection as a whole (a double click acts on
            // the first selected row).
            wxArrayInt chosen;
            listBox->GetSelections(chosen);
            std::vector<int> rows(chosen.begin(), chosen.end());
            // Sorted so that the model gets ascending rows and front() is the topmost one: rows 5
            // and 2 become 2 and 5, and a double click acts on 2.
            std::sort(rows.begin(), rows.end());
            if (code == LBN_SELCHANGE)
                model->selectItems(id, rows);
            else if (code == LBN_DBLCLK)
                model->doubleClick(id, rows.empty() ? -1 : rows.front());
            break;
        }
        // -1 covers both an empty selection and a window that holds no items.
        const int sel = items != nullptr && items->GetSelection() != wxNOT_FOUND ? items->GetSelection() : -1;
        // The LBN_ codes serve combo boxes too, as Win32 gives CBN_SELCHANGE and CBN_DBLCLK the
        // same values. There CBN_EDITCHANGE also equals LBN_KILLFOCUS, so the cast to wxComboBox
        // is what keeps a list box losing focus out of the last branch.
        if (code == LBN_SELCHANGE)
            model->select(id, sel);
        else if (code == LBN_DBLCLK)
            model->doubleClick(id, sel);
        else if (code == CBN_EDITCHANGE)
            if (auto* combo = dynamic_cast<wxComboBox*>(w))
                model->typeText(id, fromWx(combo->GetValue()));
        break;
    }
    default:
        break;
    }
    // True says that the control belongs to the model, not that this code led to an event.
    return true;
}

} // namespace platform::ui

// A null model is allowed for CModelWindow, whose model is a member and so is built after this
// base class. AttachModel must then supply the model and template id before the dialog is opened.
CModelDialog::CModelDialog(platform::CDialogModel* model, CWnd* parent)
    : CDialog(model != nullptr ? model->getTemplateId() : 0, parent)
{
    if (model != nullptr)
        AttachModel(model);
}

// The model must not be null. Only the pointer is kept, so the model has to outlive the window.
void CModelDialog::AttachModel(platform::CDialogModel* model)
{
    m_pModel = model;
    m_nIDTemplate = model->getTemplateId();
}

BOOL CModelDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The model is initialised before its caption, pages and values are read below.
    m_pModel->init();
    if (!m_pModel->getCaption().IsEmpty())
        SetWindowText(m_pModel->getCaption());
    // The pages come before the masking, since their edits can be found only once they exist, and
    // the masking before ShowModel, so that a password is first written into an edit already
    // masked.
    addPages();
    platform::ui::showMaskedEdits(GetWx(), m_pModel);
    ShowModel();
    return TRUE;
}

// Fills one notebook, the first tab control that findControl confirms. Without pages or without a
// notebook window, nothing is added.
void CModelDialog::addPages()
{
    const auto& pages = m_pModel->pages();
    if (pages.empty())
        return;
    wxNotebook* tabs = nullptr;
    int tabId = 0;
    for (const platform::ModelControl* c : m_pModel->allControls())
        if (c->kind == platform::ControlKind::Tab && m_pModel->findControl(c->id) != nullptr) {
            tabId = c->id;
            tabs = dynamic_cast<wxNotebook*>(GetWx()->FindWindow(toWxId(static_cast<UINT>(c->id))));
            break;
        }
    if (tabs == nullptr)
        return;
    for (size_t i = 0; i < pages.size(); ++i) {
        // The notebook is the parent and so deletes the panel.
        auto* panel = new wxPanel(tabs);
        // A page whose template is not found still gets its empty panel, which keeps notebook
        // index and model page index equal; OnNotify passes the notebook's index to the model as
        // the selection.
        if (const platform::DialogTemplate* t = platform::findDialogTemplate(pages[i]->getTemplateId()))
            for (const platform::ControlTemplate& c : t->controls)
                createControl(panel, c);
        tabs->AddPage(panel, toWx(m_pModel->getItem(tabId, static_cast<int>(i))), i == 0);
    }
}

void CModelDialog::ShowModel()
{
    if (m_pModel == nullptr || GetWx() == nullptr)
        return;
    // Filling the controls can raise notifications, such as the one for selecting a list row.
    // While this is set, OnCommand and OnNotify hand them to CDialog, so that they do not reach
    // the model as user events.
    m_bShowing = true;
    platform::ui::showModelControls(GetWx(), m_pModel);
    m_bShowing = false;
}

// Run after each event given to the model. The window is refreshed first, then closed with the
// model's result if there is one; the IsEnded test prevents ending it a second time.
void CModelDialog::followResult()
{
    ShowModel();
    const int result = m_pModel->getResult();
    if (result != platform::CDialogModel::RESULT_OPEN && !IsEnded())
        EndDialog(result);
}

BOOL CModelDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // IDOK and IDCANCEL are left to CDialog, as the OnOK and OnCancel overrides click them in the
    // model.
    if (m_bShowing || m_pModel == nullptr || m_pModel->findAnyControl(id) == nullptr || id == IDOK ||
        id == IDCANCEL)
        return CDialog::OnCommand(wParam, lParam);
    platform::ui::passCommandToModel(GetWx(), m_pModel, wParam);
    followResult();
    return TRUE;
}

BOOL CModelDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    const int id = static_cast<int>(wParam);
    if (m_bShowing || m_pModel == nullptr || header == nullptr || m_pModel->findAnyControl(id) == nullptr)
        return CDialog::OnNotify(wParam, lParam, result);
    wxWindow* w = GetWx()->FindWindow(toWxId(static_cast<UINT>(id)));
    if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        // The first selected row, or -1 when there is none.
        const long sel = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        // Moving from one row to another can raise several of these. Comparing with the model's
        // selection passes on only a real change; the rest go to CDialog without a refresh.
        if (header->code == LVN_ITEMCHANGED && sel != m_pModel->getSel(id))
            m_pModel->select(id, static_cast<int>(sel));
        else if (header->code == NM_DBLCLK)
            m_pModel->doubleClick(id, static_cast<int>(sel));
        else
            return CDialog::OnNotify(wParam, lParam, result);
    } else if (auto* tabs = dynamic_cast<wxNotebook*>(w); tabs != nullptr && header->code == TCN_SELCHANGE) {
        m_pModel->select(id, tabs->GetSelection());
    } else if (header->code == UDN_DELTAPOS) {
        // NMUPDOWN starts with an NMHDR, so the same lParam can be read as the larger structure
        // once the code is known. The sign of iDelta gives the direction.
        m_pModel->spin(id, reinterpret_cast<NMUPDOWN*>(lParam)->iDelta);
    } else {
        return CDialog::OnNotify(wParam, lParam, result);
    }
    // Reached only when the model got an event; the other paths have returned by now.
    followResult();
    return TRUE;
}

void CModelDialog::OnShowModeless(bool shown)
{
    CDialog::OnShowModeless(shown);
    if (m_pModel == nullptr)
        return;
    // The model is told first, so that ShowModel then reads the values it has after being shown.
    // Hiding needs no refresh.
    m_pModel->showWindow(shown);
    if (shown)
        ShowModel();
}

// CDialog::OnOK is not called: the dialog closes only if the click gives the model a result. A
// model that refuses the input stays at RESULT_OPEN and the window stays up.
void CModelDialog::OnOK()
{
    m_pModel->click(IDOK);
    followResult();
}

// As with OnOK, the model decides, so it can keep the window open on a cancel too.
void CModelDialog::OnCancel()
{
    m_pModel->click(IDCANCEL);
    followResult();
}

namespace platform::ui {

namespace {

// A static inside the function is built at first use, so windows may be registered from other
// static initialisers whatever their order.
std::map<UINT, ModelWindowShow>& modelWindows()
{
    static std::map<UINT, ModelWindowShow> table;
    return table;
}

std::vector<ModelWindowMaker>& modelWindowMakers()
{
    static std::vector<ModelWindowMaker> makers;
    return makers;
}

} // namespace

void registerModelWindow(UINT templateId, ModelWindowShow show)
{
    // A second registration for the same template replaces the first, whereas makers add up.
    modelWindows()[templateId] = std::move(show);
}

void registerModelWindow(ModelWindowMaker maker)
{
    modelWindowMakers().push_back(std::move(maker));
}

void installModelWindows()
{
    // The tables are read at each run, so registrations made after this call count as well. An
    // entry for the template id wins over the makers, and those over the plain window.
    platform::setModelWindowRunner([](platform::CDialogModel& model) {
        if (auto it = modelWindows().find(model.getTemplateId()); it != modelWindows().end())
            return it->second(model);
        // The first maker to return a window ends the search. The window is destroyed after
        // DoModal has given its result.
        for (const ModelWindowMaker& maker : modelWindowMakers())
            if (std::unique_ptr<CModelDialog> own = maker(model))
                return static_cast<int>(own->DoModal());
        CModelDialog window(&model);
        return static_cast<int>(window.DoModal());
    });
}

} // namespace platform::ui
